#include "SingleInstanceGuard.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {
// How long a start waits for another start that is setting up the guard at
// the same moment.
constexpr int setupLockWait = 5000;
constexpr int connectTimeout = 1000;
constexpr char waitingState = '1';
constexpr char moreState = '2';
constexpr char receipt = '1';
constexpr qsizetype streamLimit = qsizetype(SingleInstanceGuard::blockSize) * SingleInstanceGuard::maxBlocks;

// How much of a stream of blocks makes one whole message: its length in
// bytes, 0 while more must come, -1 when the stream is no message.
qsizetype wholeMessageLength(const QByteArray &stream)
{
    qsizetype at = 0;
    for (int blocks = 1;; ++blocks) {
        if (blocks > SingleInstanceGuard::maxBlocks)
            return -1;
        if (stream.size() <= at)
            return 0;
        const char state = stream.at(at);
        if (state == moreState) {
            if (stream.size() - at < SingleInstanceGuard::blockSize)
                return 0;
            at += SingleInstanceGuard::blockSize;
            continue;
        }
        if (state != waitingState)
            return -1;
        // A last block without its 0 byte ends at the block size.
        const qsizetype end = stream.indexOf('\0', at);
        if (end >= 0 && end < at + SingleInstanceGuard::blockSize)
            return end + 1;
        return stream.size() - at >= SingleInstanceGuard::blockSize ? at + SingleInstanceGuard::blockSize : 0;
    }
}
} // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString &key, QObject *parent)
    : QObject(parent)
{
    const QString name = serverNameForKey(key);
    // Two starts at once must not both decide the name is stale.
    QLockFile setupLock(name + QStringLiteral(".lock"));
    const bool locked = setupLock.tryLock(setupLockWait);

    m_client = new QLocalSocket(this);
    m_client->connectToServer(name);
    if (m_client->waitForConnected(connectTimeout)) {
        m_running = true;
        return;
    }
    delete m_client;
    m_client = nullptr;
    tryToServe(name);
    if (locked)
        setupLock.unlock();
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    if (m_server)
        m_server->close();
}

void SingleInstanceGuard::tryToServe(const QString &name)
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) {
        // Nothing answered there, so whatever holds the name was left by an
        // instance that ended without closing it.
        QLocalServer::removeServer(name);
        if (!m_server->listen(name)) {
            delete m_server;
            m_server = nullptr;
            return;
        }
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceGuard::onNewConnection);
}

namespace {
// A folder only this user can enter: the session's runtime folder, else one
// of our own in the temporary folder. Another user must not be able to take
// the name first and receive the files handed over.
bool isPrivateFolder(const QByteArray &path)
{
    struct stat info;
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()
           && (info.st_mode & 077) == 0;
}

QString privateFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(runtime))
        return QFile::decodeName(runtime);
    const QByteArray own = QFile::encodeName(QStringLiteral("%1/daubrick-%2").arg(QDir::tempPath()).arg(uint(::getuid())));
    ::mkdir(own.constData(), 0700);
    if (isPrivateFolder(own))
        return QFile::decodeName(own);
    return QDir::tempPath();
}
} // namespace

QString SingleInstanceGuard::serverNameForKey(const QString &key)
{
    // The user id in the name keeps users apart should the last fallback, the
    // shared temporary folder, be all there is.
    return QStringLiteral("%1/%2-%3").arg(privateFolder(), key).arg(uint(::getuid()));
}

QByteArray SingleInstanceGuard::encodeMessage(const QString &message)
{
    const QByteArray text = message.toUtf8();
    constexpr qsizetype piece = blockSize - 2;
    QByteArray blocks;
    qsizetype at = 0;
    for (; text.size() - at > piece; at += piece) {
        blocks += moreState;
        blocks += text.mid(at, piece);
        blocks += '\0';
    }
    blocks += waitingState;
    blocks += text.mid(at);
    blocks += '\0';
    return blocks;
}

QString SingleInstanceGuard::decodeMessage(const QByteArray &blocks)
{
    QByteArray text;
    for (qsizetype at = 0; at < blocks.size(); at += blockSize) {
        const QByteArray block = blocks.mid(at + 1, blockSize - 1);
        const qsizetype end = block.indexOf('\0');
        text += end >= 0 ? block.left(end) : block;
    }
    return QString::fromUtf8(text);
}

bool SingleInstanceGuard::sendMessage(const QString &message)
{
    if (!m_running || !m_client)
        return false;
    const QByteArray block = encodeMessage(message);
    if (block.size() > streamLimit) {
        // Beyond what the receiver takes; this start opens its files itself.
        m_client->disconnectFromServer();
        return false;
    }
    if (m_client->write(block) != block.size())
        return false;
    while (m_client->bytesToWrite() > 0) {
        if (!m_client->waitForBytesWritten(m_replyTimeout))
            return false;
    }
    if (!m_client->bytesAvailable() && !m_client->waitForReadyRead(m_replyTimeout))
        return false;
    char answer = 0;
    const bool confirmed = m_client->getChar(&answer) && answer == receipt;
    m_client->disconnectFromServer();
    return confirmed;
}

void SingleInstanceGuard::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        m_incoming.insert(socket, QByteArray());
        connect(socket, &QLocalSocket::readyRead, this, &SingleInstanceGuard::onReadyRead);
        connect(socket, &QLocalSocket::disconnected, this, &SingleInstanceGuard::onClientGone);
        if (socket->bytesAvailable())
            readFrom(socket);
    }
}

void SingleInstanceGuard::onReadyRead()
{
    if (auto *socket = qobject_cast<QLocalSocket *>(sender()))
        readFrom(socket);
}

void SingleInstanceGuard::readFrom(QLocalSocket *socket)
{
    auto it = m_incoming.find(socket);
    if (it == m_incoming.end())
        return;
    QByteArray &stream = it.value();
    stream += socket->read(streamLimit - stream.size());
    const qsizetype length = wholeMessageLength(stream);
    if (length == 0)
        return;
    const bool valid = length > 0;
    const QString message = valid ? decodeMessage(stream.left(length)) : QString();
    m_incoming.erase(it);
    disconnect(socket, &QLocalSocket::readyRead, this, &SingleInstanceGuard::onReadyRead);
    if (valid) {
        socket->putChar(receipt);
        socket->flush();
        m_pending.append(message);
        QMetaObject::invokeMethod(this, &SingleInstanceGuard::checkForMessage, Qt::QueuedConnection);
    }
    socket->disconnectFromServer();
}

void SingleInstanceGuard::onClientGone()
{
    auto *socket = qobject_cast<QLocalSocket *>(sender());
    if (!socket)
        return;
    m_incoming.remove(socket);
    socket->deleteLater();
}

void SingleInstanceGuard::checkForMessage()
{
    if (m_delivering)
        return;
    m_delivering = true;
    while (!m_pending.isEmpty())
        emit messageAvailable(m_pending.takeFirst());
    m_delivering = false;
}
