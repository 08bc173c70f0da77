#include "ImageDecoderProcess.h"

#include "DecodeDestination.h"
#include "DecodeLimits.h"
#include "DecoderProtocol.h"
#include "DecoderReportReader.h"
#include "DecoderWatch.h"
#include "DecodedImageTransfer.h"
#include "DescriptorIo.h"
#include "ImageImportHeaders.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QIODevice>
#include <QSize>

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
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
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
// bytes from its current position on. Only a regular file is handed over as
// it is; data in memory is copied, and data that comes from no file
// (dropped data read as it comes) as long as it stays within the import
// limit and arrives within the time a header may take. What is handed over
// cannot be written, grown or shrunk: a decoder could otherwise grow it and
// map it shared, memory the watch of the decoder does not count. -1 when
// there is nothing to hand over.
int imageDescriptor(QIODevice *device, qint64 maxBytes, qint64 &start, qint64 &bytes)
{
    const auto sealed = [](Descriptor &copy) {
        constexpr int Seals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
        return fcntl(copy.get(), F_ADD_SEALS, Seals) == 0 ? copy.release() : -1;
    };
    if (auto *file = qobject_cast<QFileDevice *>(device); file && file->handle() >= 0) {
        struct stat info;
        if (fstat(file->handle(), &info) != 0 || !S_ISREG(info.st_mode) || device->isSequential())
            return -1;
        start = device->pos();
        bytes = qMax<qint64>(0, info.st_size - start);
        // Read-only whatever the device was opened for: a decoder that may
        // write the user's file may also spoil it, or grow it and map it
        // shared.
        if ((fcntl(file->handle(), F_GETFL) & O_ACCMODE) == O_RDONLY)
            return fcntl(file->handle(), F_DUPFD_CLOEXEC, FirstFreeFd);
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", file->handle());
        return above(::open(path, O_RDONLY | O_CLOEXEC));
    }
    Descriptor copy(above(memfd_create("daubrick-image", MFD_CLOEXEC | MFD_ALLOW_SEALING)));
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
        return sealed(copy);
    }
    QElapsedTimer clock;
    clock.start();
    QByteArray chunk;
    for (;;) {
        if (clock.elapsed() > DecodeLimits::HeaderMilliseconds)
            return -1;
        chunk = device->read(qMin(qint64(1) << 20, maxBytes + 1 - bytes));
        if (chunk.isEmpty())
            break;
        if (!writeAt(copy.get(), chunk.constData(), chunk.size(), bytes))
            return -1;
        bytes += chunk.size();
        if (bytes > maxBytes)
            return -1;
    }
    return sealed(copy);
}

DecodedImage failure(const QString &error)
{
    DecodedImage result;
    result.error = error;
    return result;
}

// The decoder's environment carries what it needs and nothing else of the
// program's: its allocator asking for large pages, as a decoder's bitmaps
// are fresh memory of many megabytes, each small page of which costs a
// fault, and in a sanitizer build the sanitizers' options and the search
// path of their symboliser. A sanitized
// decoder ends without the leak check (it leaves through _exit), and a
// sanitizer set up to check leaks doubles the cost of its start.
QList<QByteArray> decoderEnvironment()
{
    QByteArray tunables = "GLIBC_TUNABLES=glibc.malloc.hugetlb=1";
    // Every symbol of its libraries bound as the launcher loads them, once,
    // rather than as each decoder, a copy of it, first calls it.
    QList<QByteArray> environment{"LD_BIND_NOW=1"};
    for (char **entry = environ; *entry; ++entry) {
        const QByteArray variable(*entry);
        if (variable.startsWith("GLIBC_TUNABLES="))
            tunables = variable + ":glibc.malloc.hugetlb=1";
#ifdef DAUBRICK_DECODER_REPORTS
        // The options, and where a symboliser that runs as a program of its
        // own is found.
        else if (variable.startsWith("ASAN_OPTIONS=") || variable.startsWith("UBSAN_OPTIONS=")
                 || variable.startsWith("LSAN_OPTIONS=") || variable.startsWith("ASAN_SYMBOLIZER_PATH=")
                 || variable.startsWith("PATH="))
            environment.append(variable);
#endif
    }
    environment.append(tunables);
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
    // Since it was started: it answers once it has loaded and warmed its
    // libraries.
    QElapsedTimer age;
    // Whether this process may read the memory of the launcher, and so of
    // the decoders it starts (a system may allow a process to read only its
    // descendants, or none).
    bool memoryReadable = false;
};

// Whether this process may read another's memory: asked for one byte at an
// address nothing is mapped at, the kernel says whether it is allowed before
// it finds nothing there.
bool memoryReadable(pid_t pid)
{
    char byte = 0;
    iovec local{&byte, 1};
    iovec remote{nullptr, 1};
    return process_vm_readv(pid, &local, 1, &remote, 1, 0) < 0 && errno == EFAULT;
}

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
    launcher.age.start();
    launcher.memoryReadable = memoryReadable(pid);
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

// The one launcher, kept from file to file, and ended when the program
// ends. It watches the program, not the thread that started it, so any
// thread may open files.
class LauncherKeeper
{
public:
    ~LauncherKeeper()
    {
        std::lock_guard<std::mutex> locker(m_lock);
        stopLauncher(m_launcher);
    }

    // A decoder started for the request: its pid, its pidfd and the file
    // its result goes to. False, with
    // nothing started, when no launcher answers in time: a launcher that
    // runs answers within a second or two, one just started once it has
    // loaded its libraries. One found gone is started again once; one that
    // does not answer is ended, and the next file starts another.
    bool launch(const QString &program, DecodeRequest &request, pid_t &pid, int &pidfd, int &resultFd)
    {
        std::lock_guard<std::mutex> locker(m_lock);
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (m_launcher.pid > 0 && m_launcher.program != program)
                stopLauncher(m_launcher);
            if (m_launcher.pid <= 0)
                m_launcher = startLauncher(program);
            if (m_launcher.pid <= 0)
                return false;
            const qint64 timeoutMs =
                qMax(DecodeLimits::LaunchMilliseconds, DecodeLimits::StartMilliseconds - m_launcher.age.elapsed());
            request.pixelsFromDecoderMemory = m_launcher.memoryReadable;
            request.ahead = m_ahead;
            if (!sendDecodeRequest(m_launcher.socket, request)) {
                stopLauncher(m_launcher);
                continue;
            }
            const Reply reply = replyWithin(timeoutMs);
            qint64 started = -1;
            if (reply == Reply::Ready && receiveDecoderStarted(m_launcher.socket, started, pidfd, resultFd)) {
                pid = pid_t(started);
                return true;
            }
            stopLauncher(m_launcher);
            if (reply == Reply::Late)
                return false;
        }
        return false;
    }

    // What the decoder after the next is to have ready.
    void rememberAhead(const ReadyAhead &ahead)
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_ahead = ahead;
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
    enum class Reply { Ready, Gone, Late };

    Reply replyWithin(qint64 timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            pollfd reply{m_launcher.socket, POLLIN, 0};
            const qint64 left = timeoutMs - clock.elapsed();
            if (left <= 0)
                return Reply::Late;
            const int ready = poll(&reply, 1, int(left));
            if (ready > 0)
                return reply.revents & POLLIN ? Reply::Ready : Reply::Gone;
            if (ready < 0 && errno != EINTR)
                return Reply::Gone;
        }
    }

    std::mutex m_lock;
    Launcher m_launcher;
    ReadyAhead m_ahead;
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

DecodedImage decodeInDecoderProcess(QIODevice *device, const QString &fileName, qint64 maxBytes,
                                    const QString &decoder, PixelTarget target)
{
    if (!device || !device->isReadable())
        return failure(importText("The file cannot be read."));
    const QString program = decoder.isEmpty() ? defaultImageDecoder() : decoder;
    const QString notStarted = importText("The image decoder could not be started.");

    DecodeRequest request;
    request.maxBytes = maxBytes;
    request.fileName = fileName;
    qint64 inputBytes = 0;
    Descriptor input(imageDescriptor(device, maxBytes, request.start, inputBytes));
    if (!input.valid())
        return failure(importText("The file cannot be read."));
    // The program reads the reports without waiting; the decoder writes
    // each whole, waiting if it must (each end has a file status of its
    // own).
    int reportPipe[2];
    if (pipe2(reportPipe, O_CLOEXEC) != 0)
        return failure(notStarted);
    Descriptor reports(reportPipe[0]);
    Descriptor reportWriter(above(reportPipe[1]));
    if (!reportWriter.valid() || fcntl(reports.get(), F_SETFL, O_NONBLOCK) != 0)
        return failure(notStarted);
    request.imageFd = input.get();
    request.reportFd = reportWriter.get();

    pid_t pid = 0;
    int pidfdValue = -1, resultValue = -1;
    if (!launcherKeeper().launch(program, request, pid, pidfdValue, resultValue))
        return failure(notStarted);
    Descriptor pidfd(pidfdValue);
    Descriptor result(resultValue);
    reportWriter.reset();
    input.reset();

    // Watched from its start on; nothing of the program's is committed to
    // a size it reports (see DecodeDestination).
    DecoderWatch watch(pid, result.get());
    DecoderReportReader reader(reports.get(), maxBytes);
    DecodeDestination destination(target, request.pixelsFromDecoderMemory, pid, pidfd.get());
    const auto readReports = [&] {
        reader.read([&](const DecoderReport &report) { destination.copyPixelsDone(report, watch.held()); });
        watch.boundBy(reader.declared());
    };
    DecoderWatch::Verdict verdict = DecoderWatch::Verdict::Going;
    bool ended = false;
    while (!reader.done() && !ended) {
        verdict = watch.look();
        if (verdict != DecoderWatch::Verdict::Going)
            break;
        destination.prepare(reader.declared(), watch.held());
        pollfd events[2] = {{reports.get(), POLLIN, 0}, {pidfd.get(), POLLIN, 0}};
        if (poll(events, 2, watch.waitMilliseconds()) <= 0)
            continue;
        readReports();
        // Once it has ended, what it reported last is all there is.
        if (events[1].revents)
            ended = true;
    }
    if (ended && !reader.done())
        readReports();
    const bool done = reader.done();
    // Ended, once it is through (its launcher then ends whatever it
    // started): at once where it failed, and else once its result, which
    // may leave the pixels in its memory, has been read.
    const auto end = [&pidfd] { pidfd_send_signal(pidfd.get(), SIGKILL, nullptr, 0); };
    if (!done)
        end();
    if (verdict == DecoderWatch::Verdict::TooSlow)
        return failure(importText("Decoding the image took longer than a picture of its size may take."));
    if (verdict == DecoderWatch::Verdict::TooLarge)
        return failure(importText("Decoding the image took more memory than a picture of its size may take."));
    if (!done)
        return failure(importText("The image decoder stopped on this file."));
    // A decoder unmaps its result before it reports it complete; one that
    // did not is ended and waited for, as its end unmaps it.
    if (!sealDecodedImage(result.get())) {
        end();
        pollfd gone{pidfd.get(), POLLIN, 0};
        while (poll(&gone, 1, int(DecodeLimits::LaunchMilliseconds)) < 0 && errno == EINTR) {
        }
    }
    const DecoderReport &last = reader.declared().last;
    const DeclaredSize reported{last.pixels, last.bytes, int(last.format), int(last.width), int(last.height),
                                int(last.type), int(last.bpp)};
    DecodedImage decoded = readDecodedImage(result.get(), {maxBytes, inputBytes, reported}, destination.handOver());
    end();
    // The decoder after the next has memory ready for a picture of this
    // one's size, in the form its decoding took: a colour JPEG comes
    // upright, top row first and at 32 bits, the one kind the decoder
    // decodes into memory of its own rather than FreeImage's; and has
    // rehearsed its format's decoder.
    ReadyAhead ahead;
    ahead.throughFile = !request.pixelsFromDecoderMemory;
    if (decoded.bitmap) {
        ahead.format = qint32(reader.declared().format);
        const qint64 bytes = qint64(FreeImage_GetPitch(decoded.bitmap)) * FreeImage_GetHeight(decoded.bitmap);
        ahead.megabytes = quint32(qBound<qint64>(0, (bytes + (qint64(1) << 20) - 1) >> 20, qint64(1) << 20));
        ahead.ownMemory = !reader.declared().upright.isEmpty() && decoded.orientation == 1 && !decoded.bottomUp
                          && FreeImage_GetBPP(decoded.bitmap) == 32;
    }
    launcherKeeper().rememberAhead(ahead);
    return decoded;
}
