/*
 * Assembles the strings the About box can show, and supplies the version and web addresses they
 * use. versionStr() joins programVersion() and makerWebSite() into one link. Nothing is cached, so
 * the "Website" setting is read again at each call.
 */
#include "AboutDialog.h"

#include <QSettings>
#include <QThread>
#include <QUrl>

namespace {
const char *const linkStyle = "<html><style type='text/css'>a:link { color:'#c0c0f0' }</style>";
}

QString programVersion()
{
    return QStringLiteral("%1.%2.%3").arg(ProgramVersionMajor).arg(ProgramVersionMinor).arg(ProgramVersionBugfix);
}

// The site's address is a setting ("Website"), so that a build for another
// distributor can point elsewhere.
QString makerWebSite()
{
    return QSettings().value(QStringLiteral("Website"), QStringLiteral("https://daubrick.example/")).toString();
}

QString makerDownloadPage()
{
    // The last path segment of the site is replaced unless it ends in a slash: a site path "/app/"
    // gives "/app/download", but "/app" gives "/download".
    return QUrl(makerWebSite()).resolved(QUrl(QStringLiteral("download"))).toString();
}

QString AboutController::versionStr() const
{
    // linkStyle opens the html element that this text closes. The inner arg() fills its lone %2
    // with "1.6.0" first; the outer call then fills %1 and %2.
    return QLatin1String(linkStyle)
           + QStringLiteral("<a href='%1'><b>%2</b></a><br/></html>")
                 .arg(makerWebSite(), tr("Daubrick Version %2").arg(programVersion()));
}

QString AboutController::infoStr() const
{
    return tr("Logical Cores: %1").arg(QThread::idealThreadCount());
}

QString AboutController::creditStr() const
{
    static const struct
    {
        const char *name;
        const char *address;
    } libraries[] = {
        {"Qt 4.8", "https://www.qt.io/"},
        {"FreeImage 3.15", "https://freeimage.sourceforge.io/"},
        {"CrashRpt 1.4.2", "https://crashrpt.sourceforge.net/"},
    };
    QString text = QStringLiteral("<html>") + tr("Daubrick also makes use of the following open source software")
                   + QStringLiteral("<ul>");
    for (const auto &library : libraries)
        text += QStringLiteral("<li><a href='%1'>%2</a></li>")
                    .arg(QLatin1String(library.address), QLatin1String(library.name));
    return text + QStringLiteral("</ul></html>");
}
