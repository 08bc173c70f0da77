#ifndef DAUBRICK_VERSIONCHECK_H
#define DAUBRICK_VERSIONCHECK_H

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QNetworkRequest;
class QSettings;
class QWidget;

// The start-up question to the maker's version endpoint and its answer.
//
// Nothing is sent unless the settings name an endpoint ("VersionCheckUrl",
// an https address; none by default). The request identifies the
// installation only by a random number kept in the settings
// ("VersionCheckId"), made anew whenever it is missing or cleared.
namespace VersionCheck {

inline constexpr char endpointKey[] = "VersionCheckUrl";
inline constexpr char requestIdKey[] = "VersionCheckId";
// A reply larger than this is no version reply.
inline constexpr qint64 maxReplyBytes = 64 * 1024;

struct Reply
{
    int major = 0;
    int minor = 0;
    int bugfix = 0;
    bool important = false;
    QStringList features;
    bool hasVersion = false;
};

// Every "version" element of the body, the last one winning; what comes
// before an XML error still counts.
Reply parseReply(const QByteArray &body);
// Whether the reply names a version the running one should be told about.
bool qualifies(const Reply &reply);

// The kept identifier, or a new one (stored) when there is none or it is not
// of the form: lower-case hexadecimal of a value below 0x80000000.
QString requestId(QSettings &settings);
bool isRequestId(const QString &text);
// Whether requests may go there: an https address with a host.
bool isEndpoint(const QString &endpoint);
// The query for that endpoint; invalid unless it is one.
QUrl requestUrl(const QString &endpoint, const QString &id);

// Where requests go; tests put their own here. Returns the one installed
// before; an empty one restores the window's network access.
using Sender = std::function<void(const QNetworkRequest &request)>;
Sender setSender(Sender sender);
const Sender &sender();

} // namespace VersionCheck

// Shows the new-version notice once no pointer button is held, so that it
// never takes the pointer in the middle of a drag.
class VersionNotice : public QObject
{
    Q_OBJECT
public:
    explicit VersionNotice(QWidget *window);
    ~VersionNotice() override;

    void post(const VersionCheck::Reply &reply);
    bool isWaiting() const { return m_waiting; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show();

    QWidget *m_window;
    VersionCheck::Reply m_reply;
    bool m_waiting = false;
};

#endif
