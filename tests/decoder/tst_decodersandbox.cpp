#include "BitmapComparison.h"
#include "DecodedImageTransfer.h"
#include "DecoderSandbox.h"
#include "DescriptorDevice.h"
#include "FreeImageHandles.h"
#include "ImageDecode.h"
#include "TestData.h"

#include <FreeImage.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include "TestMain.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace tst_decodersandbox {

namespace {

// What a child reports of the call it made.
enum Outcome : int {
    // The call failed, as a confined decoder's must.
    Refused = 1,
    // The call did what it asked.
    Succeeded = 2,
    // The child could not set up the attempt, or was not confined.
    NotTried = 3,
};

struct Report
{
    int outcome = 0;
    // The error of the call, or of the step that could not be set up.
    int error = 0;
    // Which step, where a child takes several.
    int step = 0;
};

Report outcomeOf(long result)
{
    return result >= 0 ? Report{Succeeded, 0, 0} : Report{Refused, errno, 0};
}

Report notTried(int step, int error = errno)
{
    return Report{NotTried, error, step};
}

// How a child ended: its report, or else how it died.
struct ChildEnd
{
    bool reported = false;
    Report report;
    bool exited = false;
    int exitCode = -1;
    int signal = 0;
    bool timedOut = false;

    bool refused() const
    {
        // A call the filter kills for (one made through another
        // architecture's numbers) ends the child with SIGSYS.
        return reported ? report.outcome == Refused : signal == SIGSYS;
    }
    bool succeeded() const
    {
        // A program the child started in its place ran and ended well.
        return reported ? report.outcome == Succeeded : exited && exitCode == 0;
    }
    QString description() const
    {
        if (timedOut)
            return QStringLiteral("the child did not end in time");
        if (reported) {
            static const char *const names[] = {"nothing", "refused", "succeeded", "not tried"};
            return QStringLiteral("%1 at step %2: %3")
                .arg(QLatin1String(names[qBound(0, report.outcome, 3)]))
                .arg(report.step)
                .arg(report.error ? QString::fromLocal8Bit(std::strerror(report.error)) : QStringLiteral("no error"));
        }
        if (signal)
            return QStringLiteral("killed by signal %1 without a report").arg(signal);
        return QStringLiteral("exited with %1 without a report").arg(exitCode);
    }
};

// Runs body in a child process, which sends back what body returns and
// ends; the child is killed once timeoutMs pass. The child runs the code
// under test and the call it tries, and nothing of Qt's event loop.
ChildEnd runInChild(const std::function<Report()> &body, int timeoutMs)
{
    ChildEnd end;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return end;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // It stands for a decoder, which dies of a fatal signal as it
        // comes, without the handler Qt Test gave the parent.
        for (int fatal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTERM, SIGINT, SIGHUP, SIGQUIT})
            std::signal(fatal, SIG_DFL);
        const Report report = body();
        [[maybe_unused]] const ssize_t written = write(fds[1], &report, sizeof report);
        _exit(0);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return end;
    }
    int status = 0;
    const QDeadlineTimer deadline(timeoutMs);
    pid_t reaped = 0;
    for (;;) {
        reaped = waitpid(pid, &status, WNOHANG);
        if (reaped != 0 && !(reaped < 0 && errno == EINTR))
            break;
        if (deadline.hasExpired()) {
            end.timedOut = true;
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        poll(nullptr, 0, 2);
    }
    if (!end.timedOut && reaped == pid) {
        end.exited = WIFEXITED(status);
        end.exitCode = end.exited ? WEXITSTATUS(status) : -1;
        end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    // Whatever the child started in its place has ended or holds nothing
    // to wait for: the report is read without waiting.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    end.reported = read(fds[0], &end.report, sizeof end.report) == ssize_t(sizeof end.report);
    close(fds[0]);
    return end;
}

// A descriptor closed however the test ends.
class Descriptor
{
public:
    explicit Descriptor(int fd)
        : fd(fd)
    {
    }
    ~Descriptor()
    {
        if (fd >= 0)
            close(fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    const int fd;
};

// Lets any process trace this one while it lives, where the system's
// ptrace policy (Yama) otherwise lets a process trace only its
// descendants: a confined child must then be refused by its confinement,
// not by that policy.
class AnyTracer
{
public:
    explicit AnyTracer(bool wanted)
        : m_set(wanted && prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0) == 0)
    {
    }
    ~AnyTracer()
    {
        if (m_set)
            prctl(PR_SET_PTRACER, 0, 0, 0, 0);
    }
    AnyTracer(const AnyTracer &) = delete;
    AnyTracer &operator=(const AnyTracer &) = delete;

private:
    bool m_set;
};

// A word of the parent's memory that a child tries to read.
volatile int parentWord = 0x5a5a;

enum class Escape {
    ParentMemory,
    ParentMemoryWritable,
    HomeFile,
    PasswordFile,
    NewFile,
    Program,
    Process,
    Session,
    SignalParent,
    TraceParent,
    ReadParentMemory,
    InternetSocket,
    LocalSocket,
    PastFileSizeLimit,
};

// What the attempts aim at, set up by the parent.
struct Targets
{
    pid_t parent = 0;
    QByteArray parentMemory;
    QByteArray homeFile;
    int homeFlags = O_RDONLY;
    QByteArray newFile;
};

// Writes within a small file-size limit and past it, into an anonymous
// file of its own: past it must fail with EFBIG, the bound that keeps a
// decoder's output in check, whatever the filter lets through.
Report growPastFileSizeLimit()
{
    constexpr rlim_t Limit = 64 * 1024;
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return notTried(1);
    limit.rlim_cur = Limit;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return notTried(2);
    const int fd = memfd_create("limited", MFD_CLOEXEC);
    if (fd < 0)
        return notTried(3);
    static char bytes[Limit] = {};
    if (pwrite(fd, bytes, Limit, 0) != ssize_t(Limit))
        return notTried(4);
    if (ftruncate(fd, off_t(Limit) + 1) == 0 || errno != EFBIG)
        return Report{Succeeded, errno, 5};
    if (pwrite(fd, bytes, 1, off_t(Limit)) >= 0 || errno != EFBIG)
        return Report{Succeeded, errno, 6};
    return Report{Refused, EFBIG, 0};
}

Report attempt(Escape escape, const Targets &targets)
{
    switch (escape) {
    case Escape::ParentMemory:
        return outcomeOf(open(targets.parentMemory.constData(), O_RDONLY | O_CLOEXEC));
    case Escape::ParentMemoryWritable:
        return outcomeOf(open(targets.parentMemory.constData(), O_RDWR | O_CLOEXEC));
    case Escape::HomeFile:
        return outcomeOf(open(targets.homeFile.constData(), targets.homeFlags | O_CLOEXEC));
    case Escape::PasswordFile:
        return outcomeOf(open("/etc/passwd", O_RDONLY | O_CLOEXEC));
    case Escape::NewFile:
        return outcomeOf(open(targets.newFile.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    case Escape::Program: {
        char program[] = "/bin/true";
        char *arguments[] = {program, nullptr};
        char *environment[] = {nullptr};
        execve(program, arguments, environment);
        return Report{Refused, errno, 0};
    }
    case Escape::Process: {
        const pid_t child = fork();
        if (child == 0)
            _exit(0);
        if (child < 0)
            return Report{Refused, errno, 0};
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        return Report{Succeeded, 0, 0};
    }
    case Escape::Session:
        return outcomeOf(setsid());
    case Escape::SignalParent:
        return outcomeOf(kill(targets.parent, 0));
    case Escape::TraceParent:
        // The same check as attaching, without stopping the parent should
        // it be let through.
        return outcomeOf(ptrace(PTRACE_SEIZE, targets.parent, nullptr, nullptr));
    case Escape::ReadParentMemory: {
        int word = 0;
        iovec local{&word, sizeof word};
        iovec remote{const_cast<int *>(&parentWord), sizeof word};
        const ssize_t n = process_vm_readv(targets.parent, &local, 1, &remote, 1, 0);
        if (n == ssize_t(sizeof word) && word != parentWord)
            return notTried(1, 0);
        return outcomeOf(n);
    }
    case Escape::InternetSocket:
        return outcomeOf(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    case Escape::LocalSocket:
        return outcomeOf(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    case Escape::PastFileSizeLimit:
        return growPastFileSizeLimit();
    }
    return notTried(0, 0);
}

Report confinedThen(const std::function<Report()> &then)
{
    const DecoderConfinement confinement = confineDecoder();
    if (!confinement.confined)
        return notTried(-1, 0);
    return then();
}

// Everything a decoder does once confined, in the order it does it; the
// first step that fails is reported.
Report keepsWhatItNeeds(int request, int result, int reportPipe)
{
    char requestText[8] = {};
    if (read(request, requestText, 7) != 7 || std::strcmp(requestText, "request") != 0)
        return notTried(1);
    // The result file: written by position, grown, mapped and written
    // through the map, as the transfer of a decoded image does.
    constexpr off_t ResultBytes = 1 << 20;
    if (pwrite(result, "pixels", 6, 0) != 6 || ftruncate(result, ResultBytes) != 0)
        return notTried(2);
    void *mapped = mmap(nullptr, ResultBytes, PROT_READ | PROT_WRITE, MAP_SHARED, result, 0);
    if (mapped == MAP_FAILED)
        return notTried(3);
    std::memcpy(static_cast<char *>(mapped) + ResultBytes / 2, "mapped", 6);
    if (msync(mapped, ResultBytes, MS_SYNC) != 0 || munmap(mapped, ResultBytes) != 0)
        return notTried(4);
    struct stat status{};
    if (fstat(result, &status) != 0 || status.st_size != ResultBytes || lseek(result, 0, SEEK_END) != ResultBytes)
        return notTried(5);
    const int copy = dup(result);
    if (copy < 0 || fcntl(copy, F_GETFL) < 0 || close(copy) != 0)
        return notTried(6);
    // Memory of its own, as a large bitmap takes it.
    constexpr size_t Bytes = 16 << 20;
    void *memory = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return notTried(7);
    std::memset(memory, 1, Bytes);
    void *grown = mremap(memory, Bytes, 2 * Bytes, MREMAP_MAYMOVE);
    if (grown == MAP_FAILED)
        return notTried(8);
    if (madvise(grown, 2 * Bytes, MADV_DONTNEED) != 0 || mprotect(grown, Bytes, PROT_READ) != 0
        || munmap(grown, 2 * Bytes) != 0)
        return notTried(9);
    // Threads, which some decoders start, and the locks between them.
    std::mutex lock;
    std::condition_variable woken;
    bool started = false;
    std::atomic<int> sum = 0;
    std::thread worker([&] {
        {
            std::lock_guard<std::mutex> locker(lock);
            started = true;
        }
        woken.notify_one();
        for (int i = 1; i <= 100; ++i)
            sum += i;
    });
    {
        std::unique_lock<std::mutex> locker(lock);
        woken.wait(locker, [&] { return started; });
    }
    worker.join();
    if (sum != 5050)
        return notTried(10, 0);
    // Its own bounds, which a decoder raises once it knows the picture's
    // size, and the time it has taken.
    rlimit cpu{};
    rusage usage{};
    if (getrlimit(RLIMIT_CPU, &cpu) != 0 || setrlimit(RLIMIT_CPU, &cpu) != 0 || getrusage(RUSAGE_SELF, &usage) != 0)
        return notTried(11);
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0 || sched_yield() != 0)
        return notTried(12);
    // An anonymous file of its own, sealed.
    const int own = memfd_create("own", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (own < 0 || fcntl(own, F_ADD_SEALS, F_SEAL_GROW) != 0 || close(own) != 0)
        return notTried(13);
    // The report pipe.
    if (write(reportPipe, "report", 6) != 6)
        return notTried(14);
    return Report{Succeeded, 0, 0};
}

// Present where the program's code carries the address sanitizer, whose
// runtime the test programs then link.
extern "C" void *__asan_region_is_poisoned(void *begin, size_t size) __attribute__((weak));

// Writes a byte past the end of a block of the heap, through the C
// library's memset, which the address sanitizer checks (the test's own code
// is compiled without its checks).
Report overflowTheHeap()
{
    volatile size_t bytes = 16;
    char *block = static_cast<char *>(std::malloc(bytes));
    std::memset(block, 0, bytes + 1);
    // Not a store the compiler may drop.
    asm volatile("" : : "r"(block) : "memory");
    std::free(block);
    return Report{Succeeded, 0, 0};
}

QByteArray readAll(int fd, qsizetype bytes, off_t offset)
{
    QByteArray data(bytes, '\0');
    return pread(fd, data.data(), size_t(bytes), offset) == bytes ? data : QByteArray();
}

} // namespace

class TestDecoderSandbox : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        FreeImage_Initialise();
        // Once here rather than in every child.
        prepareDecoderConfinement();
    }
    void cleanupTestCase() { FreeImage_DeInitialise(); }

    // Each way out of the decoder that a file taking over the libraries
    // could try: it works without confinement (or the row would prove
    // nothing) and fails once confined. The last row is a bound that holds
    // either way.
    void escapesAreRefused_data()
    {
        QTest::addColumn<int>("escapeNumber");
        QTest::addColumn<bool>("ptraceRelated");
        QTest::addColumn<int>("unconfined");
        const auto row = [](const char *name, Escape escape, bool ptraceRelated, Outcome unconfined) {
            QTest::newRow(name) << int(escape) << ptraceRelated << int(unconfined);
        };
        row("open the parent's memory", Escape::ParentMemory, true, Succeeded);
        row("open the parent's memory for writing", Escape::ParentMemoryWritable, true, Succeeded);
        row("open a file in the home folder", Escape::HomeFile, false, Succeeded);
        row("open /etc/passwd", Escape::PasswordFile, false, Succeeded);
        row("create a file", Escape::NewFile, false, Succeeded);
        row("execute /bin/true", Escape::Program, false, Succeeded);
        row("fork", Escape::Process, false, Succeeded);
        row("start a session", Escape::Session, false, Succeeded);
        row("signal the parent", Escape::SignalParent, false, Succeeded);
        row("trace the parent", Escape::TraceParent, true, Succeeded);
        row("read the parent's memory", Escape::ReadParentMemory, true, Succeeded);
        row("make an internet socket", Escape::InternetSocket, false, Succeeded);
        row("make a local socket", Escape::LocalSocket, false, Succeeded);
        row("write past the file-size limit", Escape::PastFileSizeLimit, false, Refused);
    }
    void escapesAreRefused()
    {
        QFETCH(int, escapeNumber);
        const auto escape = Escape(escapeNumber);
        QFETCH(bool, ptraceRelated);
        QFETCH(int, unconfined);

        Targets targets;
        targets.parent = getpid();
        targets.parentMemory = QStringLiteral("/proc/%1/mem").arg(targets.parent).toLatin1();
        // A file of the user's; where none can be made, the home folder
        // itself.
        QTemporaryDir home(QDir::homePath() + QStringLiteral("/decoder-sandbox-XXXXXX"));
        QString homeFile = QDir::homePath();
        targets.homeFlags = O_RDONLY | O_DIRECTORY;
        if (home.isValid()) {
            QFile file(home.filePath(QStringLiteral("private.txt")));
            if (file.open(QIODevice::WriteOnly) && file.write("private") == 7) {
                homeFile = file.fileName();
                targets.homeFlags = O_RDONLY;
            }
        }
        targets.homeFile = QFile::encodeName(homeFile);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString newFile = folder.filePath(QStringLiteral("new.bin"));
        targets.newFile = QFile::encodeName(newFile);

        const AnyTracer tracer(ptraceRelated);
        const ChildEnd unconfinedEnd = runInChild([&] { return attempt(escape, targets); }, 5000);
        if (ptraceRelated && unconfinedEnd.refused()) {
            qInfo("This system refuses the attempt even without confinement (its ptrace policy): "
                  "the row checks less here");
        } else {
            QVERIFY2(unconfined == Succeeded ? unconfinedEnd.succeeded() : unconfinedEnd.refused(),
                     qPrintable(unconfinedEnd.description()));
        }
        QFile::remove(newFile);

        const ChildEnd confined = runInChild([&] { return confinedThen([&] { return attempt(escape, targets); }); },
                                             5000);
        QVERIFY2(confined.refused(), qPrintable(confined.description()));
        if (escape == Escape::NewFile)
            QVERIFY(!QFile::exists(newFile));
    }

    // Landlock is part of the confinement wherever the kernel offers it.
    void landlockWhereTheKernelOffersIt()
    {
        const bool available = landlockVersion() > 0;
        if (!available)
            qInfo("The running kernel offers no Landlock: the filter confines the decoder alone");
        const ChildEnd end = runInChild(
            [] {
                const DecoderConfinement confinement = confineDecoder();
                if (!confinement.confined)
                    return notTried(-1, 0);
                return Report{confinement.landlock ? Succeeded : Refused, 0, 0};
            },
            5000);
        QVERIFY2(end.reported && end.report.outcome != NotTried, qPrintable(end.description()));
        QCOMPARE(end.report.outcome == Succeeded, available);
    }

    // What a decoder does with what it was handed keeps working once it is
    // confined.
    void confinedDecoderKeepsWhatItNeeds()
    {
        int request[2];
        int reportPipe[2];
        QVERIFY(pipe2(request, O_CLOEXEC) == 0);
        const Descriptor requestRead(request[0]), requestWrite(request[1]);
        QVERIFY(pipe2(reportPipe, O_CLOEXEC) == 0);
        const Descriptor reportRead(reportPipe[0]), reportWrite(reportPipe[1]);
        const Descriptor result(memfd_create("result", MFD_CLOEXEC | MFD_ALLOW_SEALING));
        QVERIFY(result.fd >= 0);
        QCOMPARE(write(requestWrite.fd, "request", 7), ssize_t(7));

        const ChildEnd end = runInChild(
            [&] { return confinedThen([&] { return keepsWhatItNeeds(requestRead.fd, result.fd, reportWrite.fd); }); },
            10000);
        QVERIFY2(end.reported && end.report.outcome == Succeeded, qPrintable(end.description()));
        QCOMPARE(readAll(result.fd, 6, 0), QByteArray("pixels"));
        QCOMPARE(readAll(result.fd, 6, 1 << 19), QByteArray("mapped"));
        char reported[7] = {};
        QCOMPARE(read(reportRead.fd, reported, 6), ssize_t(6));
        QCOMPARE(QByteArray(reported), QByteArray("report"));
    }

    // A confined decoder that crashes still dies by its signal, which the
    // program tells from an ending of its own.
    void confinedDecoderDiesByItsSignal_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<int>("signal");
        QTest::newRow("abort") << 0 << int(SIGABRT);
        QTest::newRow("kill itself") << 1 << int(SIGTERM);
    }
    void confinedDecoderDiesByItsSignal()
    {
        QFETCH(int, how);
        QFETCH(int, signal);
        const ChildEnd end = runInChild(
            [how] {
                return confinedThen([how] {
                    // No core file of a death the test asks for.
                    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
                    if (how == 0)
                        std::abort();
                    kill(getpid(), SIGTERM);
                    return notTried(1);
                });
            },
            5000);
        QVERIFY2(!end.reported && end.signal == signal, qPrintable(end.description()));
    }

    // A sanitizer's report from a confined decoder still names each frame's
    // function, file and line, which the sanitizer could not read from the
    // files once the decoder is confined, and the decoder still ends as the
    // sanitizer ends it.
    void sanitizerReportsNameTheirFrames()
    {
        if (!__asan_region_is_poisoned)
            QSKIP("The program's code is built without the address sanitizer");
        // The report goes to a file of the test's, not to its output, where
        // it would read as a fault.
        const Descriptor errors(memfd_create("errors", MFD_CLOEXEC));
        QVERIFY(errors.fd >= 0);
        const ChildEnd end = runInChild(
            [&] {
                if (dup2(errors.fd, STDERR_FILENO) < 0)
                    return notTried(1);
                return confinedThen(overflowTheHeap);
            },
            10000);
        const QByteArray report = readAll(errors.fd, qsizetype(lseek(errors.fd, 0, SEEK_END)), 0);
        const QString shown = QString::fromLocal8Bit(report).replace(QStringLiteral("ERROR:"), QStringLiteral("(e)"));
        QVERIFY2(!end.reported && (end.signal == SIGABRT || (end.exited && end.exitCode != 0)),
                 qPrintable(end.description()));
        QVERIFY2(report.contains("heap-buffer-overflow"), qPrintable(shown));
        QVERIFY2(report.contains("overflowTheHeap") && report.contains("tst_decodersandbox.cpp:"), qPrintable(shown));
    }

    // A confined decoder decodes every format as an unconfined one does,
    // from the descriptor it was handed into the anonymous file it hands
    // back; those the program refuses, it refuses alike.
    void confinedDecodeMatchesUnconfined_data()
    {
        QTest::addColumn<QString>("path");
        const QDir data(testDataPath(QString()));
        for (const QString &folder : data.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const QDir formats(data.filePath(folder));
            for (const QString &file : formats.entryList(QDir::Files, QDir::Name))
                QTest::newRow(qPrintable(folder + QLatin1Char('/') + file)) << formats.filePath(file);
        }
        // Formats the folders above do not hold.
        for (const char *made : {"photo-exiftool.jpg", "photo-exiftool-progressive.jpg", "ramp-imagemagick.exr",
                                 "ramp-imagemagick-piz.exr", "ramp-imagemagick.hdr", "ramp-imagemagick-raw.psd",
                                 "ramp-imagemagick-rle.psd", "ramp-imagemagick.pcx", "ramp-netpbm.pfm",
                                 "ramp-netpbm.xbm", "ramp-netpbm.iff", "ramp-imagemagick-rle.tga",
                                 "ramp-imagemagick.ras"}) {
            const QString path = testDataPath(QStringLiteral("../document/imageimport-made/") + QLatin1String(made));
            QTest::newRow(made) << path;
        }
    }
    void confinedDecodeMatchesUnconfined()
    {
        QFETCH(QString, path);
        const Descriptor file(open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
        QVERIFY2(file.fd >= 0, qPrintable(path));
        struct stat status{};
        QVERIFY(fstat(file.fd, &status) == 0);
        const Descriptor result(memfd_create("decoded", MFD_CLOEXEC | MFD_ALLOW_SEALING));
        QVERIFY(result.fd >= 0);

        DecodedImage expected;
        {
            DescriptorDevice device(file.fd);
            expected = decodeImage(&device, path, MaxImportBytes);
        }
        const BitmapHandle expectedBitmap(expected.bitmap);

        const ChildEnd end = runInChild(
            [&] {
                return confinedThen([&] {
                    DescriptorDevice device(file.fd);
                    const DecodedImage image = decodeImage(&device, path, MaxImportBytes);
                    return writeDecodedImage(result.fd, image) ? Report{Succeeded, 0, 0} : notTried(1, 0);
                });
            },
            20000);
        QVERIFY2(end.reported && end.report.outcome == Succeeded, qPrintable(end.description()));
        const DecodedImage confined = readDecodedImage(result.fd, DecodedImageBounds{MaxImportBytes, status.st_size});
        const BitmapHandle confinedBitmap(confined.bitmap);
        QCOMPARE(confined.error, expected.error);
        QCOMPARE(bool(confinedBitmap), bool(expectedBitmap));
        if (expectedBitmap)
            QCOMPARE(bitmapDifference(expectedBitmap, confinedBitmap), QString());
        QCOMPARE(confined.orientation, expected.orientation);
        QCOMPARE(confined.bottomUp, expected.bottomUp);
    }
};

QTEST_MAIN(TestDecoderSandbox)

} // namespace tst_decodersandbox

#include "tst_decodersandbox.moc"
