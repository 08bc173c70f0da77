#include "ImageDecoderProcess.h"

#include "DecodeLimits.h"
#include "DecoderProtocol.h"
#include "DecodedImageTransfer.h"
#include "DescriptorIo.h"
#include "ImageImportHeaders.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QIODevice>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
// This glibc declares the pidfd calls without C linkage of their own.
extern "C" {
#include <sys/pidfd.h>
}
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <utility>

extern char **environ;

#if defined(__SANITIZE_ADDRESS__)
#define DAUBRICK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DAUBRICK_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

// Descriptors 0 to 3 of a decoder are set up from the program's own, which
// are kept above them.
constexpr int FirstFreeFd = 4;
constexpr int ControlFd = 3;
// How often the decoder's memory is looked at while it runs.
constexpr int WatchMilliseconds = 10;

class Descriptor
{
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// A copy of fd that a decoder's descriptors cannot collide with.
int above(int fd)
{
    if (fd < 0)
        return -1;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, FirstFreeFd);
    ::close(fd);
    return moved;
}

// The descriptor the decoder reads the image from, and where in it the
// image starts: the file's own, or an anonymous file holding the device's
// bytes from its current position on.
int imageDescriptor(QIODevice *device, qint64 &start, qint64 &bytes)
{
    auto *file = qobject_cast<QFileDevice *>(device);
    if (file && file->handle() >= 0 && !device->isSequential()) {
        struct stat info;
        if (fstat(file->handle(), &info) != 0 || !S_ISREG(info.st_mode))
            return -1;
        start = device->pos();
        bytes = qMax<qint64>(0, info.st_size - start);
        return fcntl(file->handle(), F_DUPFD_CLOEXEC, FirstFreeFd);
    }
    Descriptor copy(above(memfd_create("daubrick-image", MFD_CLOEXEC)));
    if (!copy.valid())
        return -1;
    start = 0;
    bytes = 0;
    if (auto *buffer = qobject_cast<QBuffer *>(device)) {
        const QByteArray &data = buffer->data();
        const qint64 from = qBound<qint64>(0, buffer->pos(), data.size());
        bytes = data.size() - from;
        if (!writeAt(copy.get(), data.constData() + from, bytes, 0))
            return -1;
    } else {
        QByteArray chunk;
        for (;;) {
            chunk = device->read(qint64(1) << 20);
            if (chunk.isEmpty())
                break;
            if (!writeAt(copy.get(), chunk.constData(), chunk.size(), bytes))
                return -1;
            bytes += chunk.size();
        }
    }
    return copy.release();
}

// Resident memory of a process, or -1 once it is gone.
qint64 residentBytes(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/statm", int(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[128];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return -1;
    text[n] = '\0';
    long long size = 0, resident = 0;
    if (std::sscanf(text, "%lld %lld", &size, &resident) != 2)
        return -1;
    return qint64(resident) * sysconf(_SC_PAGESIZE);
}

DecodedImage failure(const QString &error)
{
    DecodedImage result;
    result.error = error;
    return result;
}

// The decoder's environment: the program's own, with its allocator asking
// for large pages, as a decoder's bitmaps are fresh memory of many
// megabytes, each small page of which costs a fault. A sanitized decoder
// ends without the leak check (it leaves through _exit), and a sanitizer set
// up to check leaks doubles the cost of its start.
QList<QByteArray> decoderEnvironment()
{
    QList<QByteArray> environment;
    bool tuned = false;
    for (char **entry = environ; *entry; ++entry) {
        environment.append(QByteArray(*entry));
        if (environment.last().startsWith("GLIBC_TUNABLES=")) {
            environment.last() += ":glibc.malloc.hugetlb=1";
            tuned = true;
        }
    }
    if (!tuned)
        environment.append("GLIBC_TUNABLES=glibc.malloc.hugetlb=1");
#ifdef DAUBRICK_ADDRESS_SANITIZER
    bool found = false;
    for (QByteArray &entry : environment) {
        if (entry.startsWith("ASAN_OPTIONS=")) {
            entry += ":detect_leaks=0";
            found = true;
        }
    }
    if (!found)
        environment.append("ASAN_OPTIONS=detect_leaks=0");
#endif
    return environment;
}

QByteArray processRoot()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? QByteArray(path, n) : QByteArray();
}

// The launcher of decoders, started with its socket.
struct Launcher
{
    pid_t pid = 0;
    int socket = -1;
    QString program;
};

Launcher startLauncher(const QString &program)
{
    Launcher launcher;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return launcher;
    Descriptor ours(pair[0]);
    Descriptor theirs(above(pair[1]));
    if (!theirs.valid())
        return launcher;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
#ifndef DAUBRICK_DECODER_REPORTS
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
#endif
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), ControlFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, FirstFreeFd);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t signalSet;
    sigemptyset(&signalSet);
    posix_spawnattr_setsigmask(&attributes, &signalSet);
    sigfillset(&signalSet);
    posix_spawnattr_setsigdefault(&attributes, &signalSet);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    QByteArray path = QFile::encodeName(program);
    QByteArray editor = QByteArray::number(qint64(getpid()));
    char *argv[] = {path.data(), editor.data(), nullptr};
    QList<QByteArray> environment = decoderEnvironment();
    QList<char *> envp;
    for (QByteArray &entry : environment)
        envp.append(entry.data());
    envp.append(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.constData(), &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        return launcher;
    launcher.pid = pid;
    launcher.socket = ours.release();
    launcher.program = program;
    return launcher;
}

// Ends the launcher, with the decoders it started, and reaps it.
void stopLauncher(Launcher &launcher)
{
    if (launcher.pid <= 0)
        return;
    ::close(launcher.socket);
    ::kill(-launcher.pid, SIGKILL);
    ::kill(launcher.pid, SIGKILL);
    while (waitpid(launcher.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    launcher = Launcher();
}

// The one launcher, kept from file to file. It dies with the thread that
// started it, so it is started by the thread that opens files, and ended
// when the program ends.
class LauncherKeeper
{
public:
    ~LauncherKeeper()
    {
        std::lock_guard<std::mutex> locker(m_lock);
        stopLauncher(m_launcher);
    }

    // A decoder started for the request: its pid and pidfd. False, with
    // nothing started, when no launcher answers within the time allowed.
    bool launch(const QString &program, const DecodeRequest &request, qint64 timeoutMs, pid_t &pid, int &pidfd)
    {
        std::lock_guard<std::mutex> locker(m_lock);
        // One that has ended meanwhile takes no request; a fresh one does.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (m_launcher.pid > 0 && m_launcher.program != program)
                stopLauncher(m_launcher);
            if (m_launcher.pid <= 0)
                m_launcher = startLauncher(program);
            if (m_launcher.pid <= 0)
                return false;
            qint64 started = -1;
            if (sendDecodeRequest(m_launcher.socket, request) && replyWithin(timeoutMs)
                && receiveDecoderStarted(m_launcher.socket, started, pidfd)) {
                pid = pid_t(started);
                return true;
            }
            stopLauncher(m_launcher);
        }
        return false;
    }

    // Has the launcher started ahead of need.
    void prepare(const QString &program)
    {
        std::lock_guard<std::mutex> locker(m_lock);
        if (m_launcher.pid > 0 && m_launcher.program != program)
            stopLauncher(m_launcher);
        if (m_launcher.pid <= 0)
            m_launcher = startLauncher(program);
    }

private:
    bool replyWithin(qint64 timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            pollfd reply{m_launcher.socket, POLLIN, 0};
            const qint64 left = timeoutMs - clock.elapsed();
            if (left <= 0)
                return false;
            const int ready = poll(&reply, 1, int(left));
            if (ready > 0)
                return true;
            if (ready < 0 && errno != EINTR)
                return false;
        }
    }

    std::mutex m_lock;
    Launcher m_launcher;
};

LauncherKeeper &launcherKeeper()
{
    static LauncherKeeper keeper;
    return keeper;
}

} // namespace

QString defaultImageDecoder()
{
    const QString program = QFile::decodeName(processRoot());
    if (program.isEmpty())
        return QString();
    return QFileInfo(program).absolutePath() + QStringLiteral("/daubrick-decoder");
}

void prepareImageDecoder(const QString &decoder)
{
    launcherKeeper().prepare(decoder.isEmpty() ? defaultImageDecoder() : decoder);
}

DecodedImage decodeInDecoderProcess(QIODevice *device, const QString &fileName, qint64 maxBytes, DecodeMode mode,
                                    const QString &decoder)
{
    if (!device || !device->isReadable())
        return failure(importText("The file cannot be read."));
    const QString program = decoder.isEmpty() ? defaultImageDecoder() : decoder;
    const QString notStarted = importText("The image decoder could not be started.");

    DecodeRequest request;
    request.mode = mode;
    request.maxBytes = maxBytes;
    request.fileName = fileName;
    qint64 inputBytes = 0;
    Descriptor input(imageDescriptor(device, request.start, inputBytes));
    Descriptor result(above(memfd_create("daubrick-decoded", MFD_CLOEXEC | MFD_ALLOW_SEALING)));
    int reportPipe[2];
    if (!input.valid() || !result.valid() || pipe2(reportPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return failure(notStarted);
    Descriptor reports(reportPipe[0]);
    Descriptor reportWriter(above(reportPipe[1]));
    if (!reportWriter.valid())
        return failure(notStarted);
    request.imageFd = input.get();
    request.resultFd = result.get();
    request.reportFd = reportWriter.get();

    // Watched from the request on: the time and memory of a header's
    // reading at first, then what the size the decoder reports allows.
    QElapsedTimer clock;
    clock.start();
    const qint64 headerMs = DecodeLimits::headerMilliseconds(inputBytes);
    pid_t pid = 0;
    int pidfdValue = -1;
    if (!launcherKeeper().launch(program, request, headerMs, pid, pidfdValue))
        return failure(notStarted);
    Descriptor pidfd(pidfdValue);
    reportWriter.reset();
    input.reset();

    qint64 deadline = headerMs;
    qint64 memoryLimit = DecodeLimits::BaseBytes;
    qint64 declaredPixels = 0;
    char record[sizeof(DecoderReport)];
    qint64 recordBytes = 0;
    bool done = false, ended = false;
    enum class Ending { Finished, TooSlow, TooLarge } ending = Ending::Finished;
    // Reads what the decoder has reported so far.
    const auto readReports = [&] {
        for (;;) {
            const ssize_t n = ::read(reports.get(), record + recordBytes, sizeof record - size_t(recordBytes));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            recordBytes += n;
            if (recordBytes < qint64(sizeof record))
                continue;
            recordBytes = 0;
            DecoderReport report;
            std::memcpy(&report, record, sizeof report);
            if (report.done()) {
                done = true;
                return;
            }
            // No picture that may be opened takes more than sixteen bytes a
            // pixel, and the bounds only ever grow to what the largest size
            // reported allows.
            declaredPixels = qBound<qint64>(declaredPixels, report.pixels, maxBytes / 4);
            deadline = headerMs + DecodeLimits::decodeMilliseconds(declaredPixels);
            memoryLimit =
                qMax(memoryLimit, DecodeLimits::decodeBytes(qBound<qint64>(0, report.bytes, 4 * maxBytes)));
        }
    };
    while (!done && !ended) {
        if (clock.elapsed() > deadline) {
            ending = Ending::TooSlow;
            break;
        }
        if (residentBytes(pid) > memoryLimit) {
            ending = Ending::TooLarge;
            break;
        }
        pollfd watch[2] = {{reports.get(), POLLIN, 0}, {pidfd.get(), POLLIN, 0}};
        const int ready = poll(watch, 2, int(qBound(qint64(1), deadline - clock.elapsed(), qint64(WatchMilliseconds))));
        if (ready <= 0)
            continue;
        readReports();
        // Once it has ended, what it reported last is all there is.
        if (watch[1].revents)
            ended = true;
    }
    if (ended && !done)
        readReports();
    // Ended, with whatever it may have started, however it finished; a
    // decoder that reported done is through with its result.
    ::kill(-pid, SIGKILL);
    pidfd_send_signal(pidfd.get(), SIGKILL, nullptr, 0);
    if (ending == Ending::TooSlow)
        return failure(importText("Decoding the image took longer than a picture of its size may take."));
    if (ending == Ending::TooLarge)
        return failure(importText("Decoding the image took more memory than a picture of its size may take."));
    if (!done)
        return failure(importText("The image decoder stopped on this file."));
    return readDecodedImage(result.get(), {maxBytes, inputBytes});
}
