// The start-up version question: what is sent (and when nothing is), and
// which replies bring up the new-version notice. Replies are canned bytes;
// nothing here touches the network.
#include "WindowFixture.h"

#include "NewVersionDialog.h"
#include "VersionCheck.h"

#include <QNetworkRequest>
#include <QTest>
#include "TestMain.h"
#include <QUrlQuery>

namespace tst_versioncheck {

namespace {

// Collects the requests the window would send while it lives.
class SentRequests
{
public:
    // Puts its own sender in place of the one in use and keeps that one for the destructor. It has
    // to be created before the window, whose construction may already send the request.
    SentRequests()
    {
        m_previous = VersionCheck::setSender([this](const QNetworkRequest &request) { urls << request.url(); });
    }
    // Restores the earlier sender, since the one installed above holds a pointer to this object
    // and must not outlive it.
    ~SentRequests() { VersionCheck::setSender(m_previous); }
    QList<QUrl> urls;

private:
    VersionCheck::Sender m_previous;
};

// What the notice showed, or nothing.
struct Notice
{
    int shown = 0;
    QString latest;
    QString info;
};

} // namespace

class TestVersionCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { fixture::initApplication("DaubrickVersionCheckTest"); }
    // Runs before each data row as well, so no endpoint or identifier stored by an earlier one
    // remains.
    void init() { QSettings().clear(); }
    void cleanup() { appWindow = nullptr; }

    void replies_data()
    {
        // An empty "latest" means that no notice may appear. "items" are the expected list
        // entries, written as they stand in the notice's markup, with special characters escaped.
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QStringList>("items");

        const QStringList none;
        // The texts used when the reply names no features. A feature attribute replaces the entry
        // at its number: feature2 puts "Layer groups" where "Improved UI" stands.
        const QStringList defaults = {"Enhanced Filters", "Improved UI", "Many Optimisations &amp; bugfixes"};
        // The running version is 1.6.0. With the same major and minor number a bugfix release is
        // announced only if it is marked important, and the case of "TRUE" does not matter.
        QTest::newRow("important bugfix") << true << QByteArray("<version major='1' minor='6' bugfix='1' important='TRUE'/>")
                                          << "1.6.1" << defaults;
        QTest::newRow("bugfix, not important")
            << true << QByteArray("<version major='1' minor='6' bugfix='1'/>") << QString() << none;
        QTest::newRow("important, no bugfix")
            << true << QByteArray("<version major='1' minor='6' bugfix='0' important='true'/>") << QString() << none;
        // A missing number counts as 0, so major 1 and minor 7 are shown as 1.7.0.
        QTest::newRow("newer minor, one feature")
            << true << QByteArray("<info><version major='1' minor='7' feature2='Layer groups'/></info>") << "1.7.0"
            << QStringList{"Enhanced Filters", "Layer groups", "Many Optimisations &amp; bugfixes"};
        // A new major version gets a text of its own without list entries, hence no items.
        QTest::newRow("major only") << true << QByteArray("<version major='2'/>") << "2.0.0" << none;
        QTest::newRow("older major") << true << QByteArray("<version major='0' minor='9'/>") << QString() << none;
        QTest::newRow("same version") << true << QByteArray("<version major='1' minor='6' bugfix='0'/>") << QString()
                                      << none;
        QTest::newRow("not numbers") << true << QByteArray("<version major='x' minor='y'/>") << QString() << none;
        // The last version element counts: 3 is replaced by 1.5, which is older than 1.6, so
        // nothing is shown.
        QTest::newRow("later element wins")
            << true << QByteArray("<r><version major='3'/><version major='1' minor='5'/></r>") << QString() << none;
        // What was read before the error still counts, although the document breaks off after it.
        QTest::newRow("version before an XML error")
            << true << QByteArray("<r><version major='1' minor='8'/><broken") << "1.8.0" << defaults;
        QTest::newRow("not XML") << true << QByteArray("\x89PNG\r\n\x1a\n garbage") << QString() << none;
        QTest::newRow("no version element") << true << QByteArray("<r><release major='9'/></r>") << QString()
                                            << none;
        QTest::newRow("failed reply") << false << QByteArray("<version major='2'/>") << QString() << none;
        // The element alone would announce 2.0.0. With the padding the body is 20 bytes over the
        // limit, and the reply is ignored.
        QTest::newRow("oversized reply")
            << true << QByteArray("<version major='2'/>") + QByteArray(VersionCheck::maxReplyBytes, ' ') << QString()
            << none;
        // What the server says is text, never markup of the notice.
        QTest::newRow("markup in a feature")
            << true << QByteArray("<version major='1' minor='9' feature1='&lt;img src=&quot;x&quot;&gt;&lt;a href=x&gt;'/>")
            << "1.9.0"
            << QStringList{"&lt;img src=&quot;x&quot;&gt;&lt;a href=x&gt;", "Improved UI",
                           "Many Optimisations &amp; bugfixes"};
    }

    void replies()
    {
        QFETCH(bool, ok);
        QFETCH(QByteArray, body);
        QFETCH(QString, latest);
        QFETCH(QStringList, items);

        fixture::Window window;
        Notice notice;
        // Stands in for the user: the callback reads the controller's texts while the notice is
        // up, then accepts it.
        fixture::DialogAnswers answers([&](QObject *controller) {
            auto *c = qobject_cast<NewVersionController *>(controller);
            // Null for a dialog of another kind, whose texts are then not taken as the notice's.
            if (c) {
                notice.latest = c->latestVersion();
                notice.info = c->infoStr();
            }
            return int(DialogView::Accept);
        });
        window.handleVersionReply(ok, body);
        QCOMPARE(answers.shown, latest.isEmpty() ? 0 : 1);
        QCOMPARE(notice.latest, latest);
        for (const QString &item : items)
            QVERIFY2(notice.info.contains(QStringLiteral("<li>%1</li>").arg(item)), qPrintable(notice.info));
        // Rules out extra entries beside the expected ones. Where no notice appears the text is
        // empty and both sides are 0.
        QCOMPARE(notice.info.count(QStringLiteral("<li>")), items.size());
        if (latest.startsWith(QLatin1Char('2')))
            QVERIFY(notice.info.contains(QStringLiteral("major new version")));
        QVERIFY(!notice.info.contains(QStringLiteral("<img")));
    }

    // The request goes only to a configured https endpoint, with the kept
    // random identifier and the running version.
    void requests_data()
    {
        // "expected" is the address without its query; empty means that nothing may be sent.
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("expected");

        QTest::newRow("none configured") << QString() << QString();
        QTest::newRow("blank") << QStringLiteral("  ") << QString();
        QTest::newRow("plain http") << QStringLiteral("http://updates.daubrick.example/") << QString();
        QTest::newRow("ftp") << QStringLiteral("ftp://updates.daubrick.example/") << QString();
        QTest::newRow("no host") << QStringLiteral("https:///versions/") << QString();
        QTest::newRow("not a URL") << QStringLiteral("https://exa mple/%%") << QString();
        QTest::newRow("https") << QStringLiteral("https://updates.daubrick.example/")
                               << QStringLiteral("https://updates.daubrick.example/versioninfo.php");
        // The scheme is accepted in capitals, and the missing slash is added so that "v" stays in
        // the path as a folder.
        QTest::newRow("https folder without slash") << QStringLiteral("HTTPS://updates.daubrick.example/v")
                                                    << QStringLiteral("https://updates.daubrick.example/v/versioninfo.php");
    }

    void requests()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, expected);

        // A null string leaves the key unset, which differs from the "blank" row, where spaces are
        // stored. The setting has to be in place before the window is built, because the request
        // goes out during construction.
        if (!endpoint.isNull())
            QSettings().setValue(QLatin1String(VersionCheck::endpointKey), endpoint);
        SentRequests sent;
        fixture::Window window;
        QCOMPARE(sent.urls.size(), expected.isEmpty() ? 0 : 1);
        if (expected.isEmpty()) {
            // No identifier is made for a request never sent.
            QVERIFY(!QSettings().contains(QLatin1String(VersionCheck::requestIdKey)));
            return;
        }
        const QUrl url = sent.urls.first();
        // The query holds a random identifier, so it is cut off here and its parts are checked one
        // by one below.
        QCOMPARE(url.adjusted(QUrl::RemoveQuery).toString(), expected);
        const QUrlQuery query(url);
        const QString req = query.queryItemValue(QStringLiteral("req"));
        QCOMPARE(query.queryItemValue(QStringLiteral("vers")), QStringLiteral("1.6.0"));
        // The identifier sent is the one stored, so the next start can send the same one again.
        QCOMPARE(req, QSettings().value(QLatin1String(VersionCheck::requestIdKey)).toString());
        QVERIFY2(VersionCheck::isRequestId(req), qPrintable(req));
    }

    // The identifier stays until the user clears it (or it is not of the
    // form), then a new random one is made.
    void identifierIsKeptUntilCleared()
    {
        QSettings settings;
        // With nothing stored yet, the first call makes an identifier and saves it, and the second
        // has to return the same one.
        const QString first = VersionCheck::requestId(settings);
        QVERIFY(VersionCheck::isRequestId(first));
        QCOMPARE(VersionCheck::requestId(settings), first);
        QSet<QString> made{first};
        // None of these has the accepted form: empty, with leading zeros, in capitals, one above
        // the highest value 7fffffff, and with colons. Each has to be replaced by a new
        // identifier, which is stored in its place.
        for (const QString &cleared : {QString(), QStringLiteral("00ab"), QStringLiteral("ABC"),
                                       QStringLiteral("80000000"), QStringLiteral("12:34:56:78:9a:bc")}) {
            settings.setValue(QLatin1String(VersionCheck::requestIdKey), cleared);
            const QString id = VersionCheck::requestId(settings);
            QVERIFY2(VersionCheck::isRequestId(id), qPrintable(id));
            QCOMPARE(settings.value(QLatin1String(VersionCheck::requestIdKey)).toString(), id);
            made.insert(id);
        }
        // Random, not derived from anything of the machine.
        QVERIFY(made.size() >= 5);
        // The accepted ends of the range and a value between them: a lone 0 is fine although
        // leading zeros are not.
        for (const char *good : {"0", "7fffffff", "1a2b"})
            QVERIFY(VersionCheck::isRequestId(QLatin1String(good)));
    }

    // A reply that comes while a button is held waits for its release.
    void noticeWaitsForThePointerRelease()
    {
        fixture::Window window;
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        fixture::DialogAnswers answers([](QObject *) { return int(DialogView::Accept); });
        QWidget *target = window.mainView();
        QTest::mousePress(target, Qt::LeftButton, {}, QPoint(50, 50));
        // Makes sure the application really sees the button as held, as the rest of the test
        // depends on it.
        QCOMPARE(QGuiApplication::mouseButtons(), Qt::LeftButton);
        window.handleVersionReply(true, "<version major='2'/>");
        QTest::mouseMove(target, QPoint(80, 60));
        // Gives a notice that did not wait the chance to appear, so the 0 below means something.
        QCoreApplication::processEvents();
        QCOMPARE(answers.shown, 0);
        QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(80, 60));
        // Retried, since the notice may come up only after the event loop has run again.
        QTRY_COMPARE(answers.shown, 1);
    }
};

QTEST_MAIN(TestVersionCheck)

} // namespace tst_versioncheck

#include "tst_versioncheck.moc"
