#include "SingleApplication.h"
#include "SingleInstanceGuard.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QSignalSpy>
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

    static QProcess *startChild(const QString &mode, const QString &key, const QStringList &args)
    {
        auto *p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DAUBRICK_GUARD_CHILD"), mode);
        env.insert(QStringLiteral("DAUBRICK_GUARD_KEY"), key);
        p->setProcessEnvironment(env);
        p->start(QCoreApplication::applicationFilePath(), args);
        return p;
    }

    // Waits for a child while this process's event loop runs, as the running
    // instance's does.
    static bool finishes(QProcess *p, int ms = 10000)
    {
        QSignalSpy done(p, &QProcess::finished);
        return p->state() == QProcess::NotRunning || done.wait(ms);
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

    void longMessageIsCutToTheBlock()
    {
        const QByteArray block = SingleInstanceGuard::encodeMessage(QString(5000, QLatin1Char('x')));
        QCOMPARE(block.size(), SingleInstanceGuard::blockSize);
        QCOMPARE(block.back(), '\0');
        QCOMPARE(SingleInstanceGuard::decodeMessage(block).size(), 4094);
        // A character cut in half decodes as a replacement character.
        const QByteArray cut = SingleInstanceGuard::encodeMessage(QString(4093, QLatin1Char('x')) + QChar(0xe9));
        QCOMPARE(cut.size(), SingleInstanceGuard::blockSize);
        QCOMPARE(SingleInstanceGuard::decodeMessage(cut).back(), QChar(QChar::ReplacementCharacter));
    }

    void secondStartHandsOverAndExitsZero()
    {
        const QString key = freshKey();
        SingleInstanceGuard first(key);
        QVERIFY(first.isServing());
        QVERIFY(!first.isRunning());
        QSignalSpy messages(&first, &SingleInstanceGuard::messageAvailable);

        std::unique_ptr<QProcess> second(startChild(QStringLiteral("send"), key, {"a.png", "/tmp/b c.dkw"}));
        QVERIFY(finishes(second.get()));
        QCOMPARE(second->exitCode(), 0);
        QVERIFY(messages.count() == 1 || messages.wait(5000));
        QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("a.png;/tmp/b c.dkw;"));
    }

    void secondStartWithoutArgumentsSendsEmptyText()
    {
        const QString key = freshKey();
        SingleInstanceGuard first(key);
        QSignalSpy messages(&first, &SingleInstanceGuard::messageAvailable);
        std::unique_ptr<QProcess> second(startChild(QStringLiteral("send"), key, {}));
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
        std::unique_ptr<QProcess> a(startChild(QStringLiteral("send"), key, {"one.png"}));
        std::unique_ptr<QProcess> b(startChild(QStringLiteral("send"), key, {"two.png"}));
        QVERIFY(finishes(a.get()));
        QVERIFY(finishes(b.get()));
        QCOMPARE(a->exitCode(), 0);
        QCOMPARE(b->exitCode(), 0);
        QTRY_COMPARE(messages.count(), 2);
        QStringList texts{messages.at(0).at(0).toString(), messages.at(1).at(0).toString()};
        texts.sort();
        QCOMPARE(texts, (QStringList{"one.png;", "two.png;"}));
    }

    void guardOfAKilledInstanceDoesNotBlock()
    {
        const QString key = freshKey();
        std::unique_ptr<QProcess> crashed(startChild(QStringLiteral("serve"), key, {}));
        QVERIFY(crashed->waitForReadyRead(10000));
        QCOMPARE(crashed->readLine().trimmed(), QByteArray("serving"));
        crashed->kill();
        QVERIFY(crashed->waitForFinished(5000));
        QVERIFY2(QFile::exists(SingleInstanceGuard::serverNameForKey(key)), "the killed instance left no socket");

        SingleInstanceGuard next(key);
        QVERIFY(!next.isRunning());
        QVERIFY(next.isServing());

        // And it is a working guard: a later start hands over to it.
        QSignalSpy messages(&next, &SingleInstanceGuard::messageAvailable);
        std::unique_ptr<QProcess> later(startChild(QStringLiteral("send"), key, {"x.png"}));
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
        std::unique_ptr<QProcess> b;
        connect(&first, &SingleInstanceGuard::messageAvailable, this, [&](const QString &m) {
            log << QStringLiteral("begin ") + m;
            if (m == QLatin1String("one;")) {
                b.reset(startChild(QStringLiteral("send"), key, {"two"}));
                QVERIFY(finishes(b.get()));
                QTest::qWait(50);
            }
            log << QStringLiteral("end ") + m;
        });
        std::unique_ptr<QProcess> a(startChild(QStringLiteral("send"), key, {"one"}));
        QVERIFY(finishes(a.get()));
        QTRY_COMPARE(log.size(), 4);
        QCOMPARE(log, (QStringList{"begin one;", "end one;", "begin two;", "end two;"}));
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
