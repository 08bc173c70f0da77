#include "DecoderProtocol.h"

#include <QFile>

#include <QList>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/falloc.h>
#include <poll.h>
// This glibc declares the pidfd calls without C linkage of their own.
extern "C" {
#include <sys/pidfd.h>
}
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr quint32 RequestMagic = 0x5144424b; // "KBDQ"
constexpr quint32 StartedMagic = 0x5344424b; // "KBDS"
// The file and the report pipe with a request; the pidfd and the result's
// file with a reply.
constexpr int MessageFds = 2;
constexpr quint32 PixelsFromDecoderMemory = 1;
constexpr quint32 AheadInOwnMemory = 2;
constexpr quint32 AheadThroughFile = 4;
constexpr quint32 KnownFlags = PixelsFromDecoderMemory | AheadInOwnMemory | AheadThroughFile;
// A file name, as long as any the system takes.
constexpr qsizetype MaxNameBytes = 4096;

struct RequestHeader
{
    quint32 magic;
    quint32 flags;
    qint64 maxBytes;
    qint64 start;
    quint32 nameBytes;
    quint32 megabytesAhead;
    qint32 formatAhead;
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
    alignas(cmsghdr) char control[CMSG_SPACE(MessageFds * sizeof(int))] = {};
    msghdr header = {};
};

// Sends n bytes as one message, with copies of the descriptors given (none
// where fds is null); false unless all of it went.
bool sendMessage(int socket, const char *bytes, qsizetype n, const int (*fds)[MessageFds])
{
    Message out(const_cast<char *>(bytes), n);
    if (fds) {
        cmsghdr *control = CMSG_FIRSTHDR(&out.header);
        control->cmsg_level = SOL_SOCKET;
        control->cmsg_type = SCM_RIGHTS;
        control->cmsg_len = CMSG_LEN(MessageFds * sizeof(int));
        std::memcpy(CMSG_DATA(control), *fds, sizeof *fds);
    } else {
        out.header.msg_control = nullptr;
        out.header.msg_controllen = 0;
    }
    for (;;) {
        const ssize_t sent = sendmsg(socket, &out.header, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        return sent == n;
    }
}

} // namespace

bool sendDecodeRequest(int socket, const DecodeRequest &request)
{
    const QByteArray name = QFile::encodeName(request.fileName).left(MaxNameBytes);
    const quint32 flags = (request.pixelsFromDecoderMemory ? PixelsFromDecoderMemory : 0u)
                          | (request.ahead.ownMemory ? AheadInOwnMemory : 0u)
                          | (request.ahead.throughFile ? AheadThroughFile : 0u);
    RequestHeader header{RequestMagic, flags, request.maxBytes, request.start, quint32(name.size()),
                         request.ahead.megabytes, request.ahead.format, 0};
    QByteArray message(reinterpret_cast<const char *>(&header), sizeof header);
    message.append(name);
    const int fds[MessageFds] = {request.imageFd, request.reportFd};
    return sendMessage(socket, message.constData(), message.size(), &fds);
}

namespace {

// Receives a request's bytes into the buffer given, with the descriptors
// that travel with it, and checks its header: the number of bytes, or -1
// when none came or they are not a request, whose descriptors are then
// closed.
ssize_t receiveRequestBytes(int socket, char *bytes, qsizetype capacity, RequestHeader &header,
                            int (&received)[MessageFds])
{
    Message in(bytes, capacity);
    ssize_t n;
    do {
        n = recvmsg(socket, &in.header, MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    received[0] = received[1] = -1;
    cmsghdr *fds = CMSG_FIRSTHDR(&in.header);
    const bool hasFds = fds && fds->cmsg_level == SOL_SOCKET && fds->cmsg_type == SCM_RIGHTS
                        && fds->cmsg_len == CMSG_LEN(MessageFds * sizeof(int));
    if (hasFds)
        std::memcpy(received, CMSG_DATA(fds), sizeof received);
    header = RequestHeader{};
    if (n >= ssize_t(sizeof header))
        std::memcpy(&header, bytes, sizeof header);
    const bool valid = hasFds && !(in.header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) && n >= ssize_t(sizeof header)
                       && header.magic == RequestMagic && (header.flags & ~KnownFlags) == 0 && header.maxBytes > 0
                       && header.start >= 0 && qint64(header.nameBytes) == qint64(n) - qint64(sizeof header);
    if (!valid) {
        for (int fd : received) {
            if (fd >= 0)
                close(fd);
        }
        return -1;
    }
    return n;
}

ReadyAhead aheadOf(const RequestHeader &header)
{
    return {header.megabytesAhead, bool(header.flags & AheadInOwnMemory), bool(header.flags & AheadThroughFile),
            header.formatAhead};
}

} // namespace

bool receiveDecodeRequest(int socket, DecodeRequest &request)
{
    QByteArray message(qsizetype(sizeof(RequestHeader)) + MaxNameBytes, '\0');
    RequestHeader header;
    int received[MessageFds];
    const ssize_t n = receiveRequestBytes(socket, message.data(), message.size(), header, received);
    if (n < 0)
        return false;
    request.pixelsFromDecoderMemory = header.flags & PixelsFromDecoderMemory;
    request.ahead = aheadOf(header);
    request.maxBytes = header.maxBytes;
    request.start = header.start;
    request.fileName = QFile::decodeName(message.mid(sizeof header, header.nameBytes));
    request.imageFd = received[0];
    request.reportFd = received[1];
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

bool sendDecoderStarted(int socket, qint64 pid, int pidfd, int resultFd)
{
    const bool started = pidfd >= 0 && resultFd >= 0;
    StartedReply reply{StartedMagic, started ? 1u : 0u, started ? pid : -1};
    const int fds[MessageFds] = {pidfd, resultFd};
    return sendMessage(socket, reinterpret_cast<const char *>(&reply), sizeof reply, started ? &fds : nullptr);
}

bool receiveDecoderStarted(int socket, qint64 &pid, int &pidfd, int &resultFd)
{
    StartedReply reply{};
    Message in(reinterpret_cast<char *>(&reply), sizeof reply);
    ssize_t n;
    do {
        n = recvmsg(socket, &in.header, MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    pid = -1;
    int received[MessageFds] = {-1, -1};
    cmsghdr *fds = CMSG_FIRSTHDR(&in.header);
    if (fds && fds->cmsg_level == SOL_SOCKET && fds->cmsg_type == SCM_RIGHTS
        && fds->cmsg_len == CMSG_LEN(MessageFds * sizeof(int)))
        std::memcpy(received, CMSG_DATA(fds), sizeof received);
    const bool valid = n == ssize_t(sizeof reply) && reply.magic == StartedMagic && reply.started == 1
                       && reply.pid > 0 && received[0] >= 0 && received[1] >= 0
                       && !(in.header.msg_flags & (MSG_TRUNC | MSG_CTRUNC));
    if (!valid) {
        for (int fd : received) {
            if (fd >= 0)
                close(fd);
        }
        pidfd = resultFd = -1;
        return false;
    }
    pid = reply.pid;
    pidfd = received[0];
    resultFd = received[1];
    return true;
}

namespace {

// Whole: the program reads a record only once all of it is there.
void writeReport(int reportFd, const DecoderReport &report)
{
    const char *bytes = reinterpret_cast<const char *>(&report);
    for (size_t done = 0; done < sizeof report;) {
        const ssize_t n = write(reportFd, bytes + done, sizeof report - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

} // namespace

void reportSize(int reportFd, const DeclaredSize &size)
{
    writeReport(reportFd, {size.pixels, size.bytes, size.format, size.width, size.height, size.type, size.bpp});
}

void reportPixelsDone(int reportFd, const void *address, qint64 bytes)
{
    DecoderReport report;
    report.pixels = DecoderReport::PixelsDoneMark;
    report.bytes = bytes;
    report.address = qint64(quintptr(address));
    writeReport(reportFd, report);
}

DeclaredSize handedBackSize(FIBITMAP *bitmap)
{
    const qint64 width = FreeImage_GetWidth(bitmap);
    const qint64 height = FreeImage_GetHeight(bitmap);
    return {width * height, qint64(FreeImage_GetPitch(bitmap)) * height, FIF_UNKNOWN, int(width), int(height),
            int(FreeImage_GetImageType(bitmap)), int(FreeImage_GetBPP(bitmap))};
}

void reportHandedBack(int reportFd, const DecodedImage &image)
{
    if (image.bitmap)
        reportSize(reportFd, handedBackSize(image.bitmap));
}

void reportDone(int reportFd)
{
    reportSize(reportFd, {DecoderReport::DoneMark, 0, FIF_UNKNOWN, 0, 0});
}

namespace {

// A decoder that is running: its pid, and a pidfd that tells when it ends.
struct RunningDecoder
{
    pid_t pid;
    int pidfd;
};

// The kernel reaps the launcher's decoders itself as each ends, so that
// none is left a zombie and the launcher need not wake for one: it learns
// of their ends by their pidfds when it next wakes. (A confined decoder
// starts no process, so nothing of one outlives it.)
void reapDecodersAsTheyEnd()
{
    struct sigaction children = {};
    children.sa_handler = SIG_DFL;
    children.sa_flags = SA_NOCLDWAIT;
    sigemptyset(&children.sa_mask);
    sigaction(SIGCHLD, &children, nullptr);
}

bool ended(const RunningDecoder &decoder)
{
    pollfd gone{decoder.pidfd, POLLIN, 0};
    return poll(&gone, 1, 0) > 0;
}

// Ends a decoder, by its pidfd, which no other process can come to hold,
// and waits until it has ended.
void reap(const RunningDecoder &decoder)
{
    pidfd_send_signal(decoder.pidfd, SIGKILL, nullptr, 0);
    pollfd gone{decoder.pidfd, POLLIN, 0};
    while (poll(&gone, 1, -1) < 0 && errno == EINTR) {
    }
    close(decoder.pidfd);
}

// The kernel's out-of-memory killer picks a decoder before anything else,
// the editor with the user's work least of all: every decoder starts as a
// copy of the launcher, with its score. A process may always raise its own.
void offerToOutOfMemoryKiller()
{
    const int fd = open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t written = write(fd, "1000", 4);
    close(fd);
}

// Shared memory for the pixels of the decoder started next, where they
// cross through its result's file, allocated now, while the launcher waits,
// so that they are written into pages that are there already; at most this
// many. Pages the result does not use are given back when its file is
// closed. Where the program reads the pixels from the decoder's memory, the
// file holds only what is said of them, and nothing is made ready.
constexpr qint64 MaxResultRoomBytes = qint64(256) << 20;

// A request as the launcher holds it from its arrival until it is handed
// to a decoder: its bytes as they came, the file's name among them, and
// its descriptors. Every decoder starts as a copy of the launcher, so a
// name the launcher kept, even in memory it had freed, would be there for
// a decoder taken over by the next file to read. The name is therefore
// never decoded into objects of the heap, and the one buffer that held it
// is wiped once it is handed over, before the next decoder starts; it is
// static, as a buffer on the stack would leave its bytes below the stack's
// end.
struct HeldRequest
{
    char bytes[sizeof(RequestHeader) + MaxNameBytes];
    ssize_t length = 0;
    int fds[MessageFds] = {-1, -1};
    ReadyAhead ahead;
};
HeldRequest heldRequest;

bool receiveHeldRequest(int socket, HeldRequest &request)
{
    RequestHeader header;
    request.length = receiveRequestBytes(socket, request.bytes, sizeof request.bytes, header, request.fds);
    if (request.length < 0)
        return false;
    request.ahead = aheadOf(header);
    return true;
}

// Hands the request on as it came, with its descriptors.
bool forwardHeldRequest(int socket, const HeldRequest &request)
{
    return sendMessage(socket, request.bytes, request.length, &request.fds);
}

// Nothing of the request is left in the launcher: its bytes zeroed in a
// way the compiler may not leave out (those it came with, or the whole
// buffer where it was refused), and its descriptors closed. The rest of the
// buffer holds zeros already, and writing it would only cost the launcher a
// fresh copy of a page it shares with the decoder it forked last.
void forgetHeldRequest(HeldRequest &request)
{
    explicit_bzero(request.bytes, request.length > 0 ? size_t(request.length) : sizeof request.bytes);
    for (int &fd : request.fds) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    request.length = 0;
}

// The launcher's own descriptors, of which its decoders hold none.
struct LauncherState
{
    int socket = -1;
    int editorFd = -1;
    pid_t pid = 0;
    QList<RunningDecoder> running;
};

// The decoder started ahead of need: its process, the socket its request
// comes on and the file its result goes to.
struct ReadyDecoder
{
    RunningDecoder process{0, -1};
    int socket = -1;
    int resultFd = -1;
    bool valid() const { return process.pid > 0; }
};

void forget(ReadyDecoder &ready)
{
    for (int fd : {ready.socket, ready.resultFd}) {
        if (fd >= 0)
            close(fd);
    }
    ready = ReadyDecoder();
}

// Starts a decoder that prepares itself and then waits for its request.
ReadyDecoder startDecoder(const LauncherState &launcher, const DecoderWork &work, const ReadyAhead &ahead)
{
    ReadyDecoder ready;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return ready;
    ready.socket = pair[0];
    ready.resultFd = memfd_create("daubrick-decoded", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (ready.resultFd < 0) {
        close(pair[1]);
        forget(ready);
        return ready;
    }
    if (ahead.throughFile && ahead.megabytes > 0)
        fallocate(ready.resultFd, FALLOC_FL_KEEP_SIZE, 0,
                  off_t(qMin(qint64(ahead.megabytes) << 20, MaxResultRoomBytes)));
    const pid_t pid = fork();
    if (pid == 0) {
        // Dies with the launcher, which dies with the editor.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != launcher.pid)
            _exit(2);
        // Nothing of the launcher's: its sockets, the editor's pidfd and
        // its other decoders'.
        close(launcher.socket);
        close(launcher.editorFd);
        close(ready.socket);
        for (const RunningDecoder &decoder : std::as_const(launcher.running))
            close(decoder.pidfd);
        // A group of its own: nothing meant for the launcher's group (the
        // editor ends the launcher so) reaches it but the launcher's end.
        setpgid(0, 0);
        if (work.prepare)
            work.prepare(ahead, pair[1]);
        DecodeRequest request;
        if (!receiveDecodeRequest(pair[1], request))
            _exit(2);
        close(pair[1]);
        request.resultFd = ready.resultFd;
        _exit(work.decode(request));
    }
    close(pair[1]);
    const int pidfd = pid > 0 ? pidfd_open(pid, 0) : -1;
    if (pid > 0 && pidfd < 0) {
        kill(pid, SIGKILL);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (pidfd < 0) {
        forget(ready);
        return ready;
    }
    ready.process = {pid, pidfd};
    return ready;
}

} // namespace

bool requestWaiting(int socket, int withinMilliseconds)
{
    pollfd request{socket, POLLIN, 0};
    int ready;
    while ((ready = poll(&request, 1, withinMilliseconds)) < 0 && errno == EINTR) {
    }
    return ready > 0;
}

int runDecoderLauncher(int socket, qint64 editor, DecoderWork work)
{
    LauncherState launcher;
    launcher.socket = socket;
    launcher.pid = getpid();
    // Ends with the editor, whichever of its threads started it, and also
    // when the editor ended before this line.
    launcher.editorFd = pidfd_open(pid_t(editor), 0);
    if (launcher.editorFd < 0 || getppid() != pid_t(editor))
        return 2;
    offerToOutOfMemoryKiller();
    reapDecodersAsTheyEnd();
    ReadyAhead ahead;
    ReadyDecoder ready = startDecoder(launcher, work, ahead);
    const auto endAll = [&] {
        if (ready.valid())
            reap(ready.process);
        forget(ready);
        for (const RunningDecoder &decoder : std::as_const(launcher.running))
            reap(decoder);
        launcher.running.clear();
        return 0;
    };
    // Whether the next decoder is to start once the last one handed a file
    // has ended (see below).
    bool startOnceEnded = false;
    for (;;) {
        pollfd watched[4] = {
            {socket, POLLIN, 0},
            {launcher.editorFd, POLLIN, 0},
            {ready.valid() ? ready.process.pidfd : -1, POLLIN, 0},
            {startOnceEnded && !launcher.running.isEmpty() ? launcher.running.last().pidfd : -1, POLLIN, 0}};
        if (poll(watched, 4, -1) < 0) {
            if (errno == EINTR)
                continue;
            return endAll();
        }
        if (watched[1].revents)
            return endAll();
        // The decoders that have ended are forgotten; the editor watches
        // each by its own pidfd, not by its exit status. A spare that ended
        // before its request came is replaced.
        for (qsizetype i = launcher.running.size() - 1; i >= 0; --i) {
            if (ended(launcher.running[i])) {
                close(launcher.running[i].pidfd);
                launcher.running.removeAt(i);
            }
        }
        if (ready.valid() && watched[2].revents) {
            reap(ready.process);
            forget(ready);
        }
        if (startOnceEnded && !ready.valid() && launcher.running.isEmpty()) {
            ready = startDecoder(launcher, work, ahead);
            startOnceEnded = false;
        }
        if (!watched[0].revents)
            continue;
        HeldRequest &request = heldRequest;
        if (!receiveHeldRequest(socket, request)) {
            forgetHeldRequest(request);
            return endAll();
        }
        ahead = request.ahead;
        // A decoder started now is the one the request goes to: the name
        // it finds in its copy of the launcher is its own file's.
        if (!ready.valid())
            ready = startDecoder(launcher, work, ahead);
        const bool handed = ready.valid() && forwardHeldRequest(ready.socket, request);
        forgetHeldRequest(request);
        const bool replied = handed ? sendDecoderStarted(socket, ready.process.pid, ready.process.pidfd, ready.resultFd)
                                    : sendDecoderStarted(socket, -1, -1, -1);
        if (ready.valid()) {
            if (handed)
                launcher.running.append(ready.process);
            else
                reap(ready.process);
        }
        forget(ready);
        if (!replied)
            return endAll();
        // After a small picture a decoder that waits has nothing to make
        // ready or rehearse, and one started beside the decoder still at
        // work costs more than one started alone: with one started at once,
        // one small picture opened after another took about a fifth more
        // CPU, most of it in the decoders. So it starts once the decoder
        // of that picture has ended, before the editor asks for the next.
        startOnceEnded = !ahead.worthWaitingFor();
        if (!startOnceEnded)
            ready = startDecoder(launcher, work, ahead);
    }
}
