/*
 * Builds the whole notice as rich text once, in the constructor, and the getters then hand out the
 * stored strings.
 */
#include "NewVersionDialog.h"

#include "AboutDialog.h"

NewVersionController::NewVersionController(int major, int minor, int bugfix, const QStringList &features)
    : m_latestVersion(QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(bugfix))
{
    m_infoStr = QStringLiteral("<html><style type='text/css'>a:link { color:'#c0c0f0' }</style>");
    const QString link = QStringLiteral("<a href='%1'>%2</a>");
    // The feature list and download link are for the same or a lower major version; a higher one
    // gets only the upgrade link.
    if (major <= ProgramVersionMajor) {
        m_infoStr += tr("<b>New in Version %1 of Daubrick:</b>").arg(m_latestVersion) + QStringLiteral("<ul>");
        for (const QString &feature : features)
            m_infoStr += QStringLiteral("<li>%1</li>").arg(feature.toHtmlEscaped());
        // The two-argument arg fills the address and the visible text in one pass.
        m_infoStr += QStringLiteral("</ul>")
                     + tr("Download it from %1").arg(link.arg(makerDownloadPage(), makerDownloadPage()));
    } else {
        m_infoStr += tr("There is a major new version of Daubrick") + QStringLiteral("<br/>")
                     + tr("Visit %1 to upgrade").arg(link.arg(makerWebSite(), makerWebSite()));
    }
    m_infoStr += QStringLiteral("</html>");
}

QString NewVersionController::yourVersion() const
{
    return programVersion();
}
