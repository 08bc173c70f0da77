#include "SingleApplication.h"
#include "SingleInstanceGuard.h"
#include "SpawnedProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <cstdio>

// The single-instance guard, with second starts played by child processes of
// this executable (see childMain at the end).
class TestSingleInstance : public QObject
{
    Q_OBJECT
private:
    static QString freshKey() { return QStringLiteral("DaubrickTest_") + QUuid::createUuid().toString(QUuid::Id128).left(12); }

    static SpawnedProcess *startChild(const QString &mode, const QString &key, const QStringList &args,
                                      const QString &folder = QString())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DAUBRICK_GUARD_CHILD"), mode);
        env.insert(QStringLiteral("DAUBRICK_GUARD_KEY"), key);
        return new SpawnedProcess(QCoreApplication::applicationFilePath(), args, env, folder);
    }

    // The text a start in this process's folder hands over for the names.
    static QString handedOver(const QStringList &names)
    {
        QStringList absolute;
        for (const QString &name : names)
            absolute << QDir::current().absoluteFilePath(name);
        return joinHandOverNames(absolute);
    }

    // Waits for a child while this process's event loop runs, as the running
    // instance's does.
    static bool finishes(SpawnedProcess *p, int ms = 10000)
    {
        return QTest::qWaitFor([p] { return !p->running(); }, ms);
    }

private slots:
    void messageBlock_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("block");
        QTest::newRow("empty") << QString() << QByteArray("1\0", 2);
        QTest::newRow("two files") << QStringLiteral("a.png;b.png;") << QByteArray("1a.png;b.png;\0", 14);
        QTest::newRow("UTF-8") << QString::fromUtf8("\xc3\xa9;") << QByteArray("1\xc3\xa9;\0", 5);
    }

    void messageBlock()
    {
        QFETCH(QString, message);
        QFETCH(QByteArray, block);
        QCOMPARE(SingleInstanceGuard::encodeMessage(message), block);
        QCOMPARE(SingleInstanceGuard::decodeMessage(block), message);
    }

    // A text longer than a block goes in several, none of it cut, even a
    // character whose bytes fall either side of a block's end.
    void longMessageTravelsWhole()
    {
        // 4093 + 2 + 3000 bytes: the first block ends inside the accent.
        const QString message = QString(4093, QLatin1Char('x')) + QChar(0xe9) + QString(3000, QLatin1Char('y'));
        const QByteArray blocks = SingleInstanceGuard::encodeMessage(message);
        QCOMPARE(blocks.size(), SingleInstanceGuard::blockSize + 1 + 3001 + 1);
        QCOMPARE(blocks.at(0), '2');
        QCOMPARE(blocks.at(SingleInstanceGuard::blockSize - 1), '\0');
        QCOMPARE(blocks.at(SingleInstanceGuard::blockSize), '1');
        QCOMPARE(blocks.back(), '\0');
        QCOMPARE(SingleInstanceGuard::decodeMessage(blocks), message);
        // The most a single block holds still goes as one.
        QCOMPARE(SingleInstanceGuard::encodeMessage(QString(4094, QLatin1Char('x'))).size(),
                 SingleInstanceGuard::blockSize);
    }

    // File names framed for the hand-over: every name followed by ";", a
    // ";" or backslash inside a name escaped by a backslash. Rows without a
    // text to make only read one.
    void handOverNames_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("joined");
        QTest::newRow("none") << QStringList() << QString() << true;
        QTest::newRow("plain") << QStringList{"/a.png", "/b c.dkw"} << "/a.png;/b c.dkw;" << true;
        QTest::newRow("semicolon and accent") << QStringList{QString::fromUtf8("/caf\xc3\xa9;1.png")}
                                              << QString::fromUtf8("/caf\xc3\xa9\\;1.png;") << true;
        QTest::newRow("backslashes") << QStringList{"/a\\", "\\;b"} << "/a\\\\;\\\\\\;b;" << true;
        QTest::newRow("empty parts") << QStringList{"a", "b"} << ";;a;;b" << false;
        QTest::newRow("a lone backslash at the end") << QStringList{"a\\"} << "a\\" << false;
    }
    void handOverNames()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, text);
        QFETCH(bool, joined);
        if (joined)
            QCOMPARE(joinHandOverNames(names), text);
        QCOMPARE(splitHandOverText(text), names);
    }

    // The names reach the running instance as they were meant, relative
    // ones against the folder of the start that sent them, however they are
    // spelled and however many there are.
    void namesArriveWhole_data()
    {
        QTest::addColumn<QStringList>("args");
        QStringList many;
        for (int i = 0; i < 300; ++i)
            many << QString::fromUtf8("\xd0\x9a\xd0\xb0\xd1\x80\xd1\x82\xd0\xb8\xd0\xbd\xd0\xb0-%1;.png").arg(i);
        QTest::newRow("accent, semicolon and Cyrillic")
            << QStringList{QString::fromUtf8("caf\xc3\xa9;1.png"),
                           QString::fromUtf8("/tmp/\xd0\xa4\xd0\xbe\xd1\x82\xd0\xbe.png")};
        QTest::newRow("more than a block") << many;
    }
    void namesArriveWhole()
    {
        QFETCH(QStringList, args);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString key = freshKey();
        SingleInstanceGuard first(key);
        QSignalSpy messages(&first, &SingleInstanceGuard::messageAvailable);
        std::unique_ptr<SpawnedProcess> second(startChild(QStringLiteral("send"), key, args, folder.path()));
        QVERIFY(finishes(second.get()));
        QCOMPARE(second->exitCode(), 0);
        QVERIFY(messages.count() == 1 || messages.wait(5000));
        QStringList expected;
        for (const QString &arg : args)
            expected << QDir(folder.path()).absoluteFilePath(arg);
        QCOMPARE(splitHandOverText(messages.at(0).at(0).toString()), expected);
    }

    void secondStartHandsOverAndExitsZero()
    {
        const QString key = freshKey();
        SingleInstanceGuard first(key);
        QVERIFY(first.isServing());
        QVERIFY(!first.isRunning());
        QSignalSpy messages(&first, &SingleInstanceGuard::messageAvailable);

        std::unique_ptr<SpawnedProcess> second(startChild(QStringLiteral("send"), key, {"a.png", "/tmp/b c.dkw"}));
        QVERIFY(finishes(second.get()));
        QCOMPARE(second->exitCode(), 0);
        QVERIFY(messages.count() == 1 || messages.wait(5000));
        QCOMPARE(messages.at(0).at(0).toString(), handedOver({"a.png", "/tmp/b c.dkw"}));
    }

    void secondStartWithoutArgumentsSendsEmptyText()
    {
        const QString key = freshKey();
        SingleInstanceGuard first(key);
        QSignalSpy messages(&first, &SingleInstanceGuard::messageAvailable);
        std::unique_ptr<SpawnedProcess> second(startChild(QStringLiteral("send"), key, {}));
        QVERIFY(finishes(second.get()));
        QCOMPARE(second->exitCode(), 0);
        QVERIFY(messages.count() == 1 || messages.wait(5000));
        QCOMPARE(messages.at(0).at(0).toString(), QString());
    }

    void twoQuickStartsBothArrive()
    {
        const QString key = freshKey();
        SingleInstanceGuard first(key);
        QSignalSpy messages(&first, &SingleInstanceGuard::messageAvailable);
        std::unique_ptr<SpawnedProcess> a(startChild(QStringLiteral("send"), key, {"one.png"}));
        std::unique_ptr<SpawnedProcess> b(startChild(QStringLiteral("send"), key, {"two.png"}));
        QVERIFY(finishes(a.get()));
        QVERIFY(finishes(b.get()));
        QCOMPARE(a->exitCode(), 0);
        QCOMPARE(b->exitCode(), 0);
        QTRY_COMPARE(messages.count(), 2);
        QStringList texts{messages.at(0).at(0).toString(), messages.at(1).at(0).toString()};
        texts.sort();
        QCOMPARE(texts, (QStringList{handedOver({"one.png"}), handedOver({"two.png"})}));
    }

    void guardOfAKilledInstanceDoesNotBlock()
    {
        const QString key = freshKey();
        std::unique_ptr<SpawnedProcess> crashed(startChild(QStringLiteral("serve"), key, {}));
        QVERIFY2(crashed->waitForOutput("serving\n", 10000), crashed->output().constData());
        crashed->kill();
        QVERIFY(crashed->waitForExit(5000));
        QVERIFY2(QFile::exists(SingleInstanceGuard::serverNameForKey(key)), "the killed instance left no socket");

        SingleInstanceGuard next(key);
        QVERIFY(!next.isRunning());
        QVERIFY(next.isServing());

        // And it is a working guard: a later start hands over to it.
        QSignalSpy messages(&next, &SingleInstanceGuard::messageAvailable);
        std::unique_ptr<SpawnedProcess> later(startChild(QStringLiteral("send"), key, {"x.png"}));
        QVERIFY(finishes(later.get()));
        QCOMPARE(later->exitCode(), 0);
        QVERIFY(messages.count() == 1 || messages.wait(5000));
    }

    // An instance that accepts but never confirms (hung) cannot be handed
    // to; the start must not vanish, and must not steal the live name.
    void unansweredInstanceLeavesTheStartToRunAlone()
    {
        const QString key = freshKey();
        const QString name = SingleInstanceGuard::serverNameForKey(key);
        QLocalServer hung;
        QVERIFY(hung.listen(name));

        SingleInstanceGuard start(key);
        start.setReplyTimeout(200);
        QVERIFY(start.isRunning());
        QVERIFY(!start.sendMessage(QStringLiteral("a.png;")));
        QVERIFY(!start.isServing());
        QVERIFY(QFile::exists(name));
    }

    void sendingWithoutARunningInstanceDoesNothing()
    {
        SingleInstanceGuard only(freshKey());
        QVERIFY(only.isServing());
        QVERIFY(!only.sendMessage(QStringLiteral("a.png;")));
    }

    // A handler may run a nested event loop (a message box for a file that
    // cannot be opened); a message arriving then waits for it to return.
    void messagesAreHandedOnOneAtATime()
    {
        const QString key = freshKey();
        SingleInstanceGuard first(key);
        QStringList log;
        std::unique_ptr<SpawnedProcess> b;
        connect(&first, &SingleInstanceGuard::messageAvailable, this, [&](const QString &m) {
            log << QStringLiteral("begin ") + m;
            if (m == handedOver({"one"})) {
                b.reset(startChild(QStringLiteral("send"), key, {"two"}));
                QVERIFY(finishes(b.get()));
                // "two" has arrived and must not be handed on inside this
                // handler: the events it queued get a short while to run,
                // ending at once should they deliver it.
                QVERIFY(!QTest::qWaitFor([&] { return log.size() > 1; }, 50));
            }
            log << QStringLiteral("end ") + m;
        });
        std::unique_ptr<SpawnedProcess> a(startChild(QStringLiteral("send"), key, {"one"}));
        QVERIFY(finishes(a.get()));
        QTRY_COMPARE(log.size(), 4);
        const QString one = handedOver({"one"});
        const QString two = handedOver({"two"});
        QCOMPARE(log, (QStringList{"begin " + one, "end " + one, "begin " + two, "end " + two}));
        QCOMPARE(b->exitCode(), 0);
    }
};

// A second start as the program makes it: send when an instance runs, else
// report what it became. "serve" stays up as a first instance until killed.
static int childMain(int argc, char **argv, const QByteArray &mode)
{
    QCoreApplication app(argc, argv);
    SingleInstanceGuard guard(qEnvironmentVariable("DAUBRICK_GUARD_KEY"));
    if (mode == "send") {
        if (guard.isRunning() && guard.sendMessage(handOverText(argc, argv)))
            return 0;
        return guard.isServing() ? 3 : 4;
    }
    if (!guard.isServing())
        return 5;
    std::printf("serving\n");
    std::fflush(stdout);
    return app.exec();
}

int main(int argc, char **argv)
{
    const QByteArray mode = qgetenv("DAUBRICK_GUARD_CHILD");
    if (!mode.isEmpty())
        return childMain(argc, argv, mode);
    QCoreApplication app(argc, argv);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
