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
// A message travels as one block of at most 4096 bytes: the byte '1', the
// text in UTF-8 (cut to fit) and a 0 byte. The receiver answers '1' once it
// has the whole block.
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
    // The block for a message, and the text of a block (up to its first 0
    // byte, without the leading state byte).
    static QByteArray encodeMessage(const QString &message);
    static QString decodeMessage(const QByteArray &block);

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
