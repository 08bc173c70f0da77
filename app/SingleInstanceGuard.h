#ifndef DAUBRICK_SINGLEINSTANCEGUARD_H
#define DAUBRICK_SINGLEINSTANCEGUARD_H

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// Keeps one instance of the program per user. The first instance listens on
// a local socket named from the key and the user, reachable only by that user;
// a later start connects, hands over its message and waits for the first
// instance to confirm it.
//
// A message travels in blocks of at most 4096 bytes. Its last block is the
// byte '1', the text in UTF-8 and a 0 byte. A text too long for one block
// first sends full blocks of 4096 bytes, each the byte '2', the next 4094
// bytes of the text and a 0 byte; the receiver joins the bytes before it
// reads them as characters, so nothing is cut, not even a character split
// between two blocks. The receiver answers '1' once it has the whole
// message. A message of more than maxBlocks blocks is not sent: the start
// then goes on as an instance of its own.
//
// A socket file left behind by an instance that died is removed, but only
// after a connect to it has failed, so a live instance is never cut off. A
// start that finds an instance which does not confirm, and cannot listen
// itself, reports neither running nor serving: it goes on as a first
// instance without a guard rather than exiting unseen.
class SingleInstanceGuard : public QObject
{
    Q_OBJECT
public:
    static constexpr int blockSize = 4096;
    // Far more than a command line can hold, and little enough memory for
    // the receiver to set aside.
    static constexpr int maxBlocks = 1024;

    explicit SingleInstanceGuard(const QString &key, QObject *parent = nullptr);
    ~SingleInstanceGuard() override;

    // Another instance answered at the key.
    bool isRunning() const { return m_running; }
    // This instance listens for messages.
    bool isServing() const { return m_server != nullptr; }

    // Hands the message to the running instance; true once it has confirmed
    // receipt. False when no instance runs or none confirmed in time.
    bool sendMessage(const QString &message);

    // How long sendMessage waits for the confirmation.
    void setReplyTimeout(int ms) { m_replyTimeout = ms; }

    // The socket path of a key for the current user.
    static QString serverNameForKey(const QString &key);
    // The blocks of a message, and the text of a run of blocks (each up to
    // its first 0 byte, without its leading state byte).
    static QByteArray encodeMessage(const QString &message);
    static QString decodeMessage(const QByteArray &blocks);

signals:
    void messageAvailable(const QString &message);

public slots:
    // Emits messageAvailable for every message received and not yet handed
    // on, in order of arrival. Re-entry (a handler running a nested event
    // loop) only queues: the outer call delivers what arrives meanwhile.
    void checkForMessage();

private slots:
    void onNewConnection();
    void onReadyRead();
    void onClientGone();

private:
    void tryToServe(const QString &name);
    void readFrom(QLocalSocket *socket);

    QLocalServer *m_server = nullptr;
    QLocalSocket *m_client = nullptr;
    QHash<QLocalSocket *, QByteArray> m_incoming;
    QStringList m_pending;
    bool m_running = false;
    bool m_delivering = false;
    int m_replyTimeout = 5000;
};

#endif
