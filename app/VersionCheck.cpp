/*
 * Builds the version request, reads the XML answer and decides whether it deserves a notice.
 * requestUrl takes the id that requestId keeps in the settings, parseReply turns a body into a
 * Reply, and qualifies compares that with the running version. The sender sits in one process-wide
 * slot that setSender swaps. VersionNotice shows a posted Reply at once or, while a mouse button
 * is down, watches the application's events until the last button is released.
 */
#include "VersionCheck.h"

#include "AboutDialog.h"
#include "DialogView.h"
#include "NewVersionDialog.h"

#include <QDialog>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSettings>
#include <QTimer>
#include <QUrlQuery>
#include <QXmlStreamReader>

namespace {

VersionCheck::Sender &installedSender()
{
    static VersionCheck::Sender instance;
    return instance;
}

int intAttribute(const QXmlStreamAttributes &attributes, const char *name)
{
    return attributes.value(QLatin1String(name)).toInt();
}

} // namespace

namespace VersionCheck {

Reply parseReply(const QByteArray &body)
{
    Reply reply;
    reply.features = {QStringLiteral("Enhanced Filters"), QStringLiteral("Improved UI"),
                      QStringLiteral("Many Optimisations & bugfixes")};
    // An oversized body is not parsed at all; hasVersion stays false, so qualifies turns the reply
    // down.
    if (body.size() > maxReplyBytes)
        return reply;
    static const char *const featureNames[] = {"feature1", "feature2", "feature3"};
    QXmlStreamReader xml(body);
    // atEnd is also true after an XML error, so a broken body ends the loop instead of spinning.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("version"))
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        // A missing or malformed number reads as 0.
        reply.major = intAttribute(attributes, "major");
        reply.minor = intAttribute(attributes, "minor");
        reply.bugfix = intAttribute(attributes, "bugfix");
        reply.important = attributes.value(QLatin1String("important")).toString().toLower() == QLatin1String("true");
        for (int i = 0; i < 3; ++i) {
            // A feature this element leaves out keeps its default text, or the text of an earlier
            // version element.
            if (attributes.hasAttribute(QLatin1String(featureNames[i])))
                reply.features[i] = attributes.value(QLatin1String(featureNames[i])).toString();
        }
        reply.hasVersion = true;
    }
    return reply;
}

bool qualifies(const Reply &reply)
{
    if (!reply.hasVersion)
        return false;
    // With 4.2.1 running, 5.0.0 qualifies and 4.1.9 does not; 4.2.2 does only when marked
    // important.
    if (reply.major != ProgramVersionMajor)
        return reply.major > ProgramVersionMajor;
    if (reply.minor != ProgramVersionMinor)
        return reply.minor > ProgramVersionMinor;
    return reply.important && reply.bugfix > ProgramVersionBugfix;
}

bool isRequestId(const QString &text)
{
    // QString::number writes no leading zeros, so "0" passes but "0a" does not.
    if (text.isEmpty() || text.size() > 8 || (text.size() > 1 && text.startsWith(QLatin1Char('0'))))
        return false;
    for (QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    // At most eight hex digits fit 32 bits, so toUInt cannot overflow here; 7fffffff passes,
    // 80000000 does not.
    return text.toUInt(nullptr, 16) < 0x80000000u;
}

QString requestId(QSettings &settings)
{
    const QString kept = settings.value(QLatin1String(requestIdKey)).toString();
    if (isRequestId(kept))
        return kept;
    // The bound is exclusive, so isRequestId accepts the stored id next time.
    const quint32 value = QRandomGenerator::system()->bounded(0x80000000u);
    const QString id = QString::number(value, 16);
    settings.setValue(QLatin1String(requestIdKey), id);
    return id;
}

bool isEndpoint(const QString &endpoint)
{
    const QUrl base(endpoint.trimmed(), QUrl::StrictMode);
    return base.isValid() && base.scheme() == QLatin1String("https") && !base.host().isEmpty() && !base.hasQuery()
           && !base.hasFragment();
}

QUrl requestUrl(const QString &endpoint, const QString &id)
{
    if (!isEndpoint(endpoint))
        return QUrl();
    QUrl base(endpoint.trimmed(), QUrl::StrictMode);
    QString path = base.path();
    // Paths "/a" and "/a/" both end up as "/a/versioninfo.php".
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    base.setPath(path + QStringLiteral("versioninfo.php"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("req"), id);
    query.addQueryItem(QStringLiteral("vers"), programVersion());
    base.setQuery(query);
    return base;
}

Sender setSender(Sender sender)
{
    Sender previous = installedSender();
    installedSender() = std::move(sender);
    return previous;
}

const Sender &sender()
{
    return installedSender();
}

} // namespace VersionCheck

VersionNotice::VersionNotice(QWidget *window)
    : QObject(window)
    , m_window(window)
{
}

VersionNotice::~VersionNotice()
{
    if (m_waiting)
        qApp->removeEventFilter(this);
}

void VersionNotice::post(const VersionCheck::Reply &reply)
{
    m_reply = reply;
    if (QGuiApplication::mouseButtons() == Qt::NoButton) {
        show();
        return;
    }
    // A second post while waiting only replaces the reply; the filter is already installed.
    if (!m_waiting) {
        m_waiting = true;
        qApp->installEventFilter(this);
    }
}

bool VersionNotice::eventFilter(QObject *, QEvent *event)
{
    // On a release, buttons() leaves out the button just let go, so with two held only the second
    // release passes.
    if (m_waiting && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->buttons() == Qt::NoButton) {
        m_waiting = false;
        qApp->removeEventFilter(this);
        // Not from inside the release's delivery: the drag's owner sees
        // its release first.
        QTimer::singleShot(0, this, &VersionNotice::show);
    }
    // The notice only watches; the event still reaches its target.
    return false;
}

void VersionNotice::show()
{
    NewVersionController controller(m_reply.major, m_reply.minor, m_reply.bugfix, m_reply.features);
    DialogView::runController(m_window, &controller);
}
