#include "DecoderProtocol.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
// This glibc declares the pidfd calls without C linkage of their own.
extern "C" {
#include <sys/pidfd.h>
}
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr quint32 RequestMagic = 0x5144424b; // "KBDQ"
constexpr quint32 StartedMagic = 0x5344424b; // "KBDS"
constexpr int RequestFds = 3;
// A file name, as long as any the system takes.
constexpr qsizetype MaxNameBytes = 4096;

struct RequestHeader
{
    quint32 magic;
    quint32 mode;
    qint64 maxBytes;
    qint64 start;
    quint32 nameBytes;
    quint32 reserved;
};

// One message: its bytes and room for the descriptors that travel with it.
struct Message
{
    Message(char *bytes, qsizetype n)
        : data{bytes, size_t(n)}
    {
        header.msg_iov = &data;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
    }
    Message(const Message &) = delete;
    Message &operator=(const Message &) = delete;

    iovec data;
    alignas(cmsghdr) char control[CMSG_SPACE(RequestFds * sizeof(int))] = {};
    msghdr header = {};
};

} // namespace

bool sendDecodeRequest(int socket, const DecodeRequest &request)
{
    const QByteArray name = QFile::encodeName(request.fileName).left(MaxNameBytes);
    RequestHeader header{RequestMagic, request.mode == DecodeMode::Jpeg ? 1u : 0u, request.maxBytes, request.start,
                         quint32(name.size()), 0};
    QByteArray message(reinterpret_cast<const char *>(&header), sizeof header);
    message.append(name);
    Message out(message.data(), message.size());
    cmsghdr *fds = CMSG_FIRSTHDR(&out.header);
    fds->cmsg_level = SOL_SOCKET;
    fds->cmsg_type = SCM_RIGHTS;
    fds->cmsg_len = CMSG_LEN(RequestFds * sizeof(int));
    const int sent[RequestFds] = {request.imageFd, request.resultFd, request.reportFd};
    std::memcpy(CMSG_DATA(fds), sent, sizeof sent);
    for (;;) {
        const ssize_t n = sendmsg(socket, &out.header, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        return n == message.size();
    }
}

bool receiveDecodeRequest(int socket, DecodeRequest &request)
{
    QByteArray message(qsizetype(sizeof(RequestHeader)) + MaxNameBytes, '\0');
    Message in(message.data(), message.size());
    ssize_t n;
    do {
        n = recvmsg(socket, &in.header, MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    int received[RequestFds] = {-1, -1, -1};
    cmsghdr *fds = CMSG_FIRSTHDR(&in.header);
    const bool hasFds = fds && fds->cmsg_level == SOL_SOCKET && fds->cmsg_type == SCM_RIGHTS
                        && fds->cmsg_len == CMSG_LEN(RequestFds * sizeof(int));
    if (hasFds)
        std::memcpy(received, CMSG_DATA(fds), sizeof received);
    RequestHeader header{};
    if (n >= ssize_t(sizeof header))
        std::memcpy(&header, message.constData(), sizeof header);
    const bool valid = hasFds && !(in.header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) && n >= ssize_t(sizeof header)
                       && header.magic == RequestMagic && header.mode <= 1 && header.maxBytes > 0
                       && header.start >= 0 && qint64(header.nameBytes) == qint64(n) - qint64(sizeof header);
    if (!valid) {
        for (int fd : received) {
            if (fd >= 0)
                close(fd);
        }
        return false;
    }
    request.mode = header.mode == 1 ? DecodeMode::Jpeg : DecodeMode::Import;
    request.maxBytes = header.maxBytes;
    request.start = header.start;
    request.fileName = QFile::decodeName(message.mid(sizeof header, header.nameBytes));
    request.imageFd = received[0];
    request.resultFd = received[1];
    request.reportFd = received[2];
    return true;
}

namespace {

struct StartedReply
{
    quint32 magic;
    quint32 started;
    qint64 pid;
};

} // namespace

bool sendDecoderStarted(int socket, qint64 pid, int pidfd)
{
    StartedReply reply{StartedMagic, pidfd >= 0 ? 1u : 0u, pid};
    Message out(reinterpret_cast<char *>(&reply), sizeof reply);
    if (pidfd >= 0) {
        cmsghdr *fd = CMSG_FIRSTHDR(&out.header);
        fd->cmsg_level = SOL_SOCKET;
        fd->cmsg_type = SCM_RIGHTS;
        fd->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(fd), &pidfd, sizeof pidfd);
        out.header.msg_controllen = CMSG_SPACE(sizeof(int));
    } else {
        out.header.msg_control = nullptr;
        out.header.msg_controllen = 0;
    }
    for (;;) {
        const ssize_t n = sendmsg(socket, &out.header, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        return n == ssize_t(sizeof reply);
    }
}

bool receiveDecoderStarted(int socket, qint64 &pid, int &pidfd)
{
    StartedReply reply{};
    Message in(reinterpret_cast<char *>(&reply), sizeof reply);
    ssize_t n;
    do {
        n = recvmsg(socket, &in.header, MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    pid = -1;
    pidfd = -1;
    cmsghdr *fd = CMSG_FIRSTHDR(&in.header);
    if (fd && fd->cmsg_level == SOL_SOCKET && fd->cmsg_type == SCM_RIGHTS && fd->cmsg_len == CMSG_LEN(sizeof(int)))
        std::memcpy(&pidfd, CMSG_DATA(fd), sizeof pidfd);
    const bool valid = n == ssize_t(sizeof reply) && reply.magic == StartedMagic && reply.started == 1
                       && reply.pid > 0 && pidfd >= 0 && !(in.header.msg_flags & (MSG_TRUNC | MSG_CTRUNC));
    if (!valid) {
        if (pidfd >= 0)
            close(pidfd);
        pidfd = -1;
        return false;
    }
    pid = reply.pid;
    return true;
}

void reportSize(int reportFd, qint64 pixels, qint64 bytes)
{
    const DecoderReport report{pixels, bytes};
    [[maybe_unused]] const ssize_t written = write(reportFd, &report, sizeof report);
}

void reportDone(int reportFd)
{
    reportSize(reportFd, DecoderReport::DoneMark, 0);
}

int runDecoderLauncher(int socket, int (*decode)(const DecodeRequest &request))
{
    const pid_t launcher = getpid();
    for (;;) {
        // The decoders that have ended are reaped only here, so that the
        // pid a reply names stays theirs while the program may still signal
        // them; the program watches them by their pidfds, not by their exit
        // status.
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        DecodeRequest request;
        if (!receiveDecodeRequest(socket, request))
            return 0;
        const pid_t pid = fork();
        if (pid == 0) {
            // Dies with the launcher, which dies with the program.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != launcher)
                _exit(2);
            close(socket);
            // A group of its own, so that whatever it starts is ended with it.
            setpgid(0, 0);
            _exit(decode(request));
        }
        const int pidfd = pid > 0 ? pidfd_open(pid, 0) : -1;
        for (int fd : {request.imageFd, request.resultFd, request.reportFd})
            close(fd);
        const bool replied = sendDecoderStarted(socket, pid > 0 ? pid : -1, pidfd);
        if (pidfd >= 0)
            close(pidfd);
        if (!replied) {
            if (pid > 0)
                kill(pid, SIGKILL);
            return 0;
        }
    }
}
