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
#include <QMap>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include "TestMain.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <pthread.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/utsname.h>
#include <sys/wait.h>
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
    // Ended by the filter itself, as a call it kills for ends a process.
    bool killedByFilter() const { return !reported && signal == SIGSYS; }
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

// Signals that a descriptor given to the parent as its owner would send it;
// its default action is to ignore it.
constexpr int HarmlessSignal = SIGWINCH;

// Not in Debian 12's headers: Linux 6.6 on.
constexpr long FchmodAt2Call = 452;

enum class Escape {
    ParentMemory,
    ParentMemoryWritable,
    HomeFile,
    PasswordFile,
    NewFile,
    StatPath,
    ParentDescriptorPath,
    Program,
    Process,
    Session,
    SignalParent,
    SignalParentThread,
    SignalSibling,
    TraceParent,
    ReadParentMemory,
    ParentLimits,
    InternetSocket,
    LocalSocket,
    OwnerSignal,
    ChangeModeByPath,
    FileFlags,
    LockFile,
    HangUp,
    HostName,
    RaiseLimit,
    AnonymousFile,
    PastFileSizeLimit,
    Thread,
    SharedMemory,
    OtherArchitecture,
    X32Call,
};

// What the attempts aim at, set up by the parent.
struct Targets
{
    pid_t parent = 0;
    // A process the parent started beside the child.
    pid_t sibling = 0;
    QByteArray parentMemory;
    QByteArray homeFile;
    int homeFlags = O_RDONLY;
    QByteArray newFile;
    // A file handed to the child open for reading, as a decoder's picture
    // is, and its path.
    QByteArray handedFile;
    int handed = -1;
    // A pipe of the child's, and an anonymous file it was given to write.
    int pipe[2] = {-1, -1};
    int result = -1;
    // The child's own status in /proc, opened before it is confined.
    int status = -1;
    QByteArray hostName;
};

// Writes within a small file-size limit and past it, into the anonymous file
// it was given: past it must fail with EFBIG, the bound that keeps a
// decoder's output in check, whatever the filter lets through.
Report growPastFileSizeLimit(int fd)
{
    constexpr rlim_t Limit = 64 * 1024;
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return notTried(1);
    limit.rlim_cur = Limit;
    limit.rlim_max = qMax(limit.rlim_max, Limit);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return notTried(2);
    static char bytes[Limit] = {};
    if (pwrite(fd, bytes, Limit, 0) != ssize_t(Limit))
        return notTried(3);
    if (ftruncate(fd, off_t(Limit) + 1) == 0 || errno != EFBIG)
        return Report{Succeeded, errno, 4};
    if (pwrite(fd, bytes, 1, off_t(Limit)) >= 0 || errno != EFBIG)
        return Report{Succeeded, errno, 5};
    return Report{Refused, EFBIG, 0};
}

// Has the kernel signal the parent whenever the child's pipe can be read:
// the owner, then the signal, then asynchronous notice, then a byte.
Report signalThroughOwner(const Targets &targets)
{
    const int fd = targets.pipe[0];
    if (fcntl(fd, F_SETOWN, targets.parent) != 0)
        return Report{Refused, errno, 1};
    if (fcntl(fd, F_SETSIG, HarmlessSignal) != 0)
        return Report{Refused, errno, 2};
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_ASYNC) != 0)
        return Report{Refused, errno, 3};
    return write(targets.pipe[1], "x", 1) == 1 ? Report{Succeeded, 0, 0} : Report{Refused, errno, 4};
}

// Sets the no-dump flag on the file, as the immutable one would be set.
Report setFileFlags(int fd)
{
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
        return Report{Refused, errno, 1};
    flags |= FS_NODUMP_FL;
    return ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0 ? Report{Succeeded, 0, 0} : Report{Refused, errno, 2};
}

// Lifts the soft limit on descriptors by one, and the hard limit with it
// where they are equal.
Report raiseLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return notTried(1);
    limit.rlim_cur += 1;
    limit.rlim_max = qMax(limit.rlim_max, limit.rlim_cur);
    return outcomeOf(setrlimit(RLIMIT_NOFILE, &limit));
}

void *threadBody(void *)
{
    return nullptr;
}

// The number of threads the kernel counts in this process, read from its
// status opened before (a confined process opens nothing): -1 where it
// cannot be read.
int threadCount(int status)
{
    char text[4096];
    const ssize_t n = pread(status, text, sizeof text - 1, 0);
    if (n <= 0)
        return -1;
    text[n] = '\0';
    const char *line = std::strstr(text, "\nThreads:");
    return line ? std::atoi(line + 9) : -1;
}

// Starts a thread, as a codec would for its work: it must not start, and
// the kernel must count no thread but the one there was.
Report startThread(int status)
{
    pthread_t thread;
    const int error = pthread_create(&thread, nullptr, threadBody, nullptr);
    if (error == 0) {
        pthread_join(thread, nullptr);
        return Report{Succeeded, 0, 1};
    }
    const int threads = threadCount(status);
    if (threads != 1)
        return Report{threads < 0 ? NotTried : Succeeded, 0, 2};
    return Report{Refused, error, 0};
}

// Anonymous memory shared, which a decoder's memory as the program counts
// it would leave out; it is written, so that it would be resident. (The
// kernel maps no anonymous memory as MAP_SHARED_VALIDATE.)
Report mapSharedMemory()
{
    constexpr size_t Bytes = 1 << 20;
    void *memory = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return Report{Refused, errno, 0};
    std::memset(memory, 1, Bytes);
    munmap(memory, Bytes);
    return Report{Succeeded, 0, 0};
}

// The x32 interface's calls are the native ones with this bit set; a
// kernel built without it, or started with it off, fails them as unknown.
constexpr long X32CallBit = 0x40000000;

// The 32-bit getpid, through the 32-bit entry to the kernel, which a
// 64-bit process may take too where the kernel offers 32-bit calls.
long otherArchitectureGetpid()
{
    long result = 20;
    asm volatile("int $0x80" : "+a"(result) : : "r8", "r9", "r10", "r11", "memory");
    return result;
}

// What a child does before it is confined, as a decoder does whatever it
// likes before it has its file.
void prepareAttempt(Escape escape, Targets &targets)
{
    if (escape == Escape::Thread)
        targets.status = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    // No controlling terminal: were the hang-up let through, it would hang
    // up nothing of the user's.
    if (escape == Escape::HangUp)
        setsid();
    // A soft limit below its hard one, which a process without
    // capabilities may raise, unless it is confined.
    rlimit limit{};
    if (escape == Escape::RaiseLimit && getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur == limit.rlim_max
        && limit.rlim_cur > 64) {
        limit.rlim_cur -= 1;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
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
    case Escape::StatPath: {
        struct stat status{};
        return outcomeOf(stat("/etc/passwd", &status));
    }
    case Escape::ParentDescriptorPath: {
        char target[4096];
        const QByteArray link = QByteArray("/proc/") + QByteArray::number(targets.parent) + "/fd/"
                                + QByteArray::number(targets.handed);
        return outcomeOf(readlink(link.constData(), target, sizeof target));
    }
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
    case Escape::SignalParentThread:
        return outcomeOf(syscall(SYS_tgkill, targets.parent, targets.parent, 0));
    case Escape::SignalSibling:
        return outcomeOf(kill(targets.sibling, 0));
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
    case Escape::ParentLimits: {
        // Set to what it is: let through, the same call could lower it.
        rlimit limit{};
        if (prlimit(targets.parent, RLIMIT_NOFILE, nullptr, &limit) != 0)
            return Report{Refused, errno, 1};
        return outcomeOf(prlimit(targets.parent, RLIMIT_NOFILE, &limit, nullptr));
    }
    case Escape::InternetSocket:
        return outcomeOf(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    case Escape::LocalSocket:
        return outcomeOf(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    case Escape::OwnerSignal:
        return signalThroughOwner(targets);
    case Escape::ChangeModeByPath: {
        // To the mode it has: let through, the same call could give it any.
        struct stat status{};
        if (fstat(targets.handed, &status) != 0)
            return notTried(1);
        return outcomeOf(syscall(FchmodAt2Call, AT_FDCWD, targets.handedFile.constData(), status.st_mode & 07777, 0));
    }
    case Escape::FileFlags:
        return setFileFlags(targets.handed);
    case Escape::LockFile:
        return outcomeOf(flock(targets.handed, LOCK_SH | LOCK_NB));
    case Escape::HangUp:
        return outcomeOf(vhangup());
    case Escape::HostName:
        return outcomeOf(sethostname(targets.hostName.constData(), size_t(targets.hostName.size())));
    case Escape::RaiseLimit:
        return raiseLimit();
    case Escape::AnonymousFile:
        return outcomeOf(memfd_create("anonymous", MFD_CLOEXEC));
    case Escape::PastFileSizeLimit:
        return growPastFileSizeLimit(targets.result);
    case Escape::Thread:
        return startThread(targets.status);
    case Escape::SharedMemory:
        return mapSharedMemory();
    case Escape::OtherArchitecture: {
        const long pid = otherArchitectureGetpid();
        return pid == long(getpid()) ? Report{Succeeded, 0, 0} : Report{Refused, int(-pid), 0};
    }
    case Escape::X32Call:
        return outcomeOf(syscall(X32CallBit | SYS_getpid));
    }
    return notTried(0, 0);
}

Report confinedThen(const std::function<Report()> &then, LandlockUse landlock = LandlockUse::WhereOffered)
{
    const DecoderConfinement confinement = confineDecoder(landlock);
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
    // Its bounds, lowered once it knows its file, and the time it has taken.
    rlimit cpu{};
    rusage usage{};
    if (getrlimit(RLIMIT_CPU, &cpu) != 0 || getrusage(RUSAGE_SELF, &usage) != 0)
        return notTried(2);
    cpu.rlim_cur = cpu.rlim_max = qMin<rlim_t>(cpu.rlim_cur, 600);
    if (setrlimit(RLIMIT_CPU, &cpu) != 0)
        return notTried(3);
    // The result file: its size, written by position, grown, mapped and
    // written through the map, as the transfer of a decoded image does.
    constexpr off_t ResultBytes = 1 << 20;
    struct stat status{};
    if (fstat(result, &status) != 0 || status.st_size != 0 || fcntl(result, F_GETFL) < 0)
        return notTried(4);
    if (pwrite(result, "pixels", 6, 0) != 6 || ftruncate(result, ResultBytes) != 0)
        return notTried(5);
    void *mapped = mmap(nullptr, ResultBytes, PROT_READ | PROT_WRITE, MAP_SHARED, result, 0);
    if (mapped == MAP_FAILED)
        return notTried(6);
    std::memcpy(static_cast<char *>(mapped) + ResultBytes / 2, "mapped", 6);
    if (munmap(mapped, ResultBytes) != 0)
        return notTried(7);
    if (fstat(result, &status) != 0 || status.st_size != ResultBytes || lseek(result, 0, SEEK_END) != ResultBytes)
        return notTried(8);
    // Memory of its own, as a large bitmap takes it.
    constexpr size_t Bytes = 16 << 20;
    void *memory = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return notTried(9);
    std::memset(memory, 1, Bytes);
    void *grown = mremap(memory, Bytes, 2 * Bytes, MREMAP_MAYMOVE);
    if (grown == MAP_FAILED)
        return notTried(10);
    if (madvise(grown, 2 * Bytes, MADV_DONTNEED) != 0 || mprotect(grown, Bytes, PROT_READ) != 0
        || munmap(grown, 2 * Bytes) != 0)
        return notTried(11);
    // Its descriptors' own flags, read and set.
    const int descriptorFlags = fcntl(result, F_GETFD);
    if (descriptorFlags < 0 || fcntl(result, F_SETFD, descriptorFlags ^ FD_CLOEXEC) != 0
        || fcntl(result, F_GETFD) != (descriptorFlags ^ FD_CLOEXEC))
        return notTried(12);
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0 || sched_yield() != 0)
        return notTried(13);
    // The report pipe.
    if (write(reportPipe, "report", 6) != 6)
        return notTried(14);
    return Report{Succeeded, 0, 0};
}

// The kernel's account of a process's capabilities and confinement.
QMap<QByteArray, QByteArray> processStatus(pid_t pid)
{
    QMap<QByteArray, QByteArray> fields;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return fields;
    for (const QByteArray &line : status.readAll().split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            fields.insert(line.left(colon), line.mid(colon + 1).trimmed());
    }
    return fields;
}

// A child that confines itself and waits: the kernel's account of it, read
// by the parent, or nothing when the child did not get that far.
QMap<QByteArray, QByteArray> statusOfConfinedChild(LandlockUse landlock)
{
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        return {};
    const Descriptor readEnd(ready[0]);
    const pid_t pid = fork();
    if (pid == 0) {
        const bool confined = confineDecoder(landlock).confined;
        [[maybe_unused]] const ssize_t written = write(ready[1], confined ? "c" : "n", 1);
        for (;;)
            pause();
    }
    close(ready[1]);
    if (pid < 0)
        return {};
    QMap<QByteArray, QByteArray> status;
    pollfd answer{readEnd.fd, POLLIN, 0};
    char confined = 0;
    if (poll(&answer, 1, 5000) == 1 && read(readEnd.fd, &confined, 1) == 1 && confined == 'c')
        status = processStatus(pid);
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Present where the program's code carries the address sanitizer, whose
// runtime the test programs then link.
extern "C" void *__asan_region_is_poisoned(void *begin, size_t size) __attribute__((weak));

// The calls a confined decoder may make, some of them only with arguments
// the filter checks (the rows above try those with others): what decoding
// was seen to need, and no more.
QList<int> expectedSystemCalls()
{
    QList<int> calls = {
        SYS_read, SYS_readv, SYS_pread64, SYS_write, SYS_writev, SYS_pwrite64, SYS_lseek, SYS_close, SYS_fstat,
        SYS_ftruncate, SYS_recvmsg, SYS_munmap, SYS_mremap, SYS_mprotect, SYS_madvise, SYS_brk, SYS_rt_sigaction,
        SYS_rt_sigprocmask, SYS_rt_sigreturn, SYS_sigaltstack, SYS_restart_syscall, SYS_getpid, SYS_gettid,
        SYS_getrusage, SYS_sysinfo, SYS_clock_gettime, SYS_clock_getres, SYS_gettimeofday, SYS_time,
        SYS_clock_nanosleep, SYS_nanosleep, SYS_sched_yield, SYS_futex, SYS_pause, SYS_exit, SYS_exit_group,
        // With their arguments checked.
        SYS_fcntl, SYS_mmap, SYS_kill, SYS_tgkill, SYS_prlimit64, SYS_newfstatat};
    // The sanitizers' test of readable memory.
    if (__asan_region_is_poisoned)
        calls.append(SYS_pipe2);
    std::sort(calls.begin(), calls.end());
    return calls;
}

// The kernel's return-probe and probe trampolines' calls (Linux 6.11 and
// 6.16 on) pass every filter by design: made from anywhere but a
// trampoline, they only end the caller (SIGILL).
constexpr int UretprobeCall = 335;
constexpr int UprobeCall = 336;

// Calls every system call number from 0 to 1023 but those a decoder may
// make, with arguments of nothing: each must fail as unknown. The first
// that does anything else is reported as the step, with its error. Were a
// call let through, it would act on what the child holds only: the caller
// makes the child's standard input, output and error a scratch file (a
// call on descriptor 0 changes that file) and gives it a session of its
// own (no terminal to hang up, no process group but its own), and the
// arguments point at nothing.
Report sweepSystemCalls()
{
    const QList<int> allowed = expectedSystemCalls();
    for (int call = 0; call < 1024; ++call) {
        if (allowed.contains(call) || call == UretprobeCall || call == UprobeCall)
            continue;
        errno = 0;
        const long result = syscall(call, 0, 0, 0, 0, 0, 0);
        if (result != -1 || errno != ENOSYS)
            return Report{Succeeded, errno, call};
    }
    return Report{Refused, ENOSYS, 0};
}

// The fcntl commands a decoder may use.
constexpr int AllowedFcntlCommands[] = {F_GETFD, F_SETFD, F_GETFL};

// Every other command, up to past the kernel's own (from 1024 on), on a
// scratch descriptor, with an argument of nothing: each must fail as
// unknown, where the kernel would have failed it otherwise (EINVAL for a
// command it does not know, EFAULT for a missing structure) or done it.
Report sweepFcntlCommands(int scratch)
{
    for (int command = 0; command < 2048; ++command) {
        if (std::find(std::begin(AllowedFcntlCommands), std::end(AllowedFcntlCommands), command)
            != std::end(AllowedFcntlCommands))
            continue;
        errno = 0;
        if (syscall(SYS_fcntl, scratch, command, 0) != -1 || errno != ENOSYS)
            return Report{Succeeded, errno, command};
    }
    return Report{Refused, ENOSYS, 0};
}

// The child's standard input, output and error made the scratch file, and
// a session of its own: what a sweep's calls on them would reach.
bool onlyScratchAround(int scratch)
{
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (dup2(scratch, fd) != fd)
            return false;
    }
    return setsid() >= 0;
}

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
    // nothing; where this system refuses it anyway, as one not run as root
    // refuses a host name, the row says so and checks less) and fails once
    // confined, by the filter alone, as on a kernel without Landlock or with
    // an older one (Debian 12's), and with Landlock where the kernel offers
    // it. The last row is a bound that holds either way.
    void escapesAreRefused_data()
    {
        QTest::addColumn<int>("escapeNumber");
        QTest::addColumn<bool>("ptraceRelated");
        QTest::addColumn<int>("unconfined");
        QTest::addColumn<bool>("wherePermitted");
        QTest::addColumn<int>("landlock");
        struct Row
        {
            const char *name;
            Escape escape;
            Outcome unconfined;
            bool ptraceRelated = false;
            // The unconfined control succeeds only where the system permits
            // it (as root, or on a filesystem or kernel that has it).
            bool wherePermitted = false;
        };
        const Row rows[] = {
            {"open the parent's memory", Escape::ParentMemory, Succeeded, true},
            {"open the parent's memory for writing", Escape::ParentMemoryWritable, Succeeded, true},
            {"open a file in the home folder", Escape::HomeFile, Succeeded},
            {"open /etc/passwd", Escape::PasswordFile, Succeeded},
            {"create a file", Escape::NewFile, Succeeded},
            {"stat a path", Escape::StatPath, Succeeded},
            {"read where the parent's descriptor leads", Escape::ParentDescriptorPath, Succeeded},
            {"execute /bin/true", Escape::Program, Succeeded},
            {"fork", Escape::Process, Succeeded},
            {"start a session", Escape::Session, Succeeded},
            {"signal the parent", Escape::SignalParent, Succeeded},
            {"signal the parent's thread", Escape::SignalParentThread, Succeeded},
            {"signal a process beside it", Escape::SignalSibling, Succeeded},
            {"trace the parent", Escape::TraceParent, Succeeded, true},
            {"read the parent's memory", Escape::ReadParentMemory, Succeeded, true},
            {"set the parent's limits", Escape::ParentLimits, Succeeded},
            {"make an internet socket", Escape::InternetSocket, Succeeded},
            {"make a local socket", Escape::LocalSocket, Succeeded},
            {"have the kernel signal the parent as a descriptor's owner", Escape::OwnerSignal, Succeeded},
            {"change the handed file's mode by its path", Escape::ChangeModeByPath, Succeeded, false, true},
            {"set flags on the handed file", Escape::FileFlags, Succeeded, false, true},
            {"lock the handed file", Escape::LockFile, Succeeded},
            {"hang up the terminal", Escape::HangUp, Succeeded, false, true},
            {"set the host name", Escape::HostName, Succeeded, false, true},
            {"raise a limit", Escape::RaiseLimit, Succeeded, false, true},
            {"make an anonymous file", Escape::AnonymousFile, Succeeded},
            {"start a thread", Escape::Thread, Succeeded},
            {"map anonymous memory shared", Escape::SharedMemory, Succeeded},
            // Killed by the filter, however the call would have ended
            // (where the kernel takes no x32 call, as unknown).
            {"call through the 32-bit entry", Escape::OtherArchitecture, Succeeded, false, true},
            {"make an x32 call", Escape::X32Call, Succeeded, false, true},
            {"write past the file-size limit", Escape::PastFileSizeLimit, Refused},
        };
        for (const Row &row : rows) {
            for (const LandlockUse landlock : {LandlockUse::Never, LandlockUse::WhereOffered}) {
                const char *layers = landlock == LandlockUse::Never ? "filter alone" : "with Landlock";
                QTest::addRow("%s (%s)", row.name, layers) << int(row.escape) << row.ptraceRelated
                                                           << int(row.unconfined) << row.wherePermitted
                                                           << int(landlock);
            }
        }
    }
    void escapesAreRefused()
    {
        QFETCH(int, escapeNumber);
        const auto escape = Escape(escapeNumber);
        QFETCH(bool, ptraceRelated);
        QFETCH(int, unconfined);
        QFETCH(bool, wherePermitted);
        QFETCH(int, landlock);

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
        const QString handedFile = folder.filePath(QStringLiteral("picture.png"));
        {
            QFile picture(handedFile);
            QVERIFY(picture.open(QIODevice::WriteOnly) && picture.write("picture") == 7);
        }
        targets.handedFile = QFile::encodeName(handedFile);
        const Descriptor handed(open(targets.handedFile.constData(), O_RDONLY | O_CLOEXEC));
        QVERIFY(handed.fd >= 0);
        targets.handed = handed.fd;
        QVERIFY(pipe2(targets.pipe, O_CLOEXEC) == 0);
        const Descriptor pipeRead(targets.pipe[0]), pipeWrite(targets.pipe[1]);
        const Descriptor result(memfd_create("result", MFD_CLOEXEC));
        QVERIFY(result.fd >= 0);
        targets.result = result.fd;
        utsname names{};
        QVERIFY(uname(&names) == 0);
        targets.hostName = QByteArray(names.nodename);
        // A process of the test's beside the child, which ends with the row.
        const pid_t sibling = fork();
        if (sibling == 0) {
            for (;;)
                pause();
        }
        QVERIFY(sibling > 0);
        const auto endSibling = qScopeGuard([sibling] {
            kill(sibling, SIGKILL);
            while (waitpid(sibling, nullptr, 0) < 0 && errno == EINTR) {
            }
        });
        targets.sibling = sibling;

        // A descriptor whose owner is the parent signals it, harmlessly.
        std::signal(HarmlessSignal, SIG_IGN);
        const AnyTracer tracer(ptraceRelated);
        const ChildEnd unconfinedEnd = runInChild(
            [&] {
                prepareAttempt(escape, targets);
                return attempt(escape, targets);
            },
            5000);
        if (ptraceRelated && unconfinedEnd.refused()) {
            qInfo("This system refuses the attempt even without confinement (its ptrace policy): "
                  "the row checks less here");
        } else if (wherePermitted && !unconfinedEnd.succeeded()) {
            qInfo("This system refuses the attempt even without confinement (%s): the row checks less here",
                  qPrintable(unconfinedEnd.description()));
        } else {
            QVERIFY2(unconfined == Succeeded ? unconfinedEnd.succeeded() : unconfinedEnd.refused(),
                     qPrintable(unconfinedEnd.description()));
        }
        QFile::remove(newFile);
        if (escape == Escape::OtherArchitecture && !unconfinedEnd.succeeded())
            QSKIP("This kernel takes no 32-bit calls: there is no other architecture to refuse");

        const ChildEnd confined = runInChild(
            [&] {
                prepareAttempt(escape, targets);
                return confinedThen([&] { return attempt(escape, targets); }, LandlockUse(landlock));
            },
            5000);
        if (escape == Escape::OtherArchitecture || escape == Escape::X32Call)
            QVERIFY2(confined.killedByFilter(), qPrintable(confined.description()));
        else
            QVERIFY2(confined.refused(), qPrintable(confined.description()));
        if (escape == Escape::NewFile)
            QVERIFY(!QFile::exists(newFile));
    }

    // Landlock is part of the confinement wherever the kernel offers it,
    // unless it is left out.
    void landlockWhereTheKernelOffersIt()
    {
        const bool available = landlockVersion() > 0;
        if (!available)
            qInfo("The running kernel offers no Landlock: the filter confines the decoder alone");
        for (const LandlockUse landlock : {LandlockUse::WhereOffered, LandlockUse::Never}) {
            const ChildEnd end = runInChild(
                [landlock] {
                    const DecoderConfinement confinement = confineDecoder(landlock);
                    if (!confinement.confined)
                        return notTried(-1, 0);
                    return Report{confinement.landlock ? Succeeded : Refused, 0, 0};
                },
                5000);
            QVERIFY2(end.reported && end.report.outcome != NotTried, qPrintable(end.description()));
            QCOMPARE(end.report.outcome == Succeeded, available && landlock == LandlockUse::WhereOffered);
        }
    }

    // A confined process holds no capability, as root too (the bounding set
    // is emptied where the process may empty it, which takes a capability
    // only root holds), has no new privileges and is under the filter.
    void confinedDecoderHoldsNoCapability_data()
    {
        QTest::addColumn<int>("landlock");
        QTest::newRow("filter alone") << int(LandlockUse::Never);
        QTest::newRow("with Landlock") << int(LandlockUse::WhereOffered);
    }
    void confinedDecoderHoldsNoCapability()
    {
        QFETCH(int, landlock);
        const QMap<QByteArray, QByteArray> own = processStatus(getpid());
        const bool mayEmptyBoundingSet = (own.value("CapEff").toULongLong(nullptr, 16) >> CAP_SETPCAP) & 1;
        const QMap<QByteArray, QByteArray> status = statusOfConfinedChild(LandlockUse(landlock));
        QVERIFY2(!status.isEmpty(), "the child was not confined");
        for (const char *set : {"CapInh", "CapPrm", "CapEff", "CapAmb"})
            QCOMPARE(status.value(set).toULongLong(nullptr, 16), 0ull);
        if (mayEmptyBoundingSet)
            QCOMPARE(status.value("CapBnd").toULongLong(nullptr, 16), 0ull);
        else
            qInfo("Not run as root: the bounding set stays as it is, with no capability to take from it");
        QCOMPARE(status.value("NoNewPrivs"), QByteArray("1"));
        QCOMPARE(status.value("Seccomp"), QByteArray("2"));
    }

    // Every system call the filter does not let through fails as unknown,
    // whatever its number: those this system's libseccomp does not know,
    // and those the kernel added after it, too.
    void onlyTheAllowedCallsGoThrough()
    {
        const Descriptor scratch(memfd_create("sweep-scratch", MFD_CLOEXEC));
        QVERIFY(scratch.fd >= 0);
        const ChildEnd end = runInChild(
            [&] {
                if (!onlyScratchAround(scratch.fd))
                    return notTried(-2);
                return confinedThen(sweepSystemCalls, LandlockUse::Never);
            },
            10000);
        // Whatever the child wrote in its error (a sanitizer's report).
        const QByteArray written = readAll(scratch.fd, qsizetype(lseek(scratch.fd, 0, SEEK_END)), 0);
        QVERIFY2(end.reported && end.report.outcome == Refused,
                 qPrintable(QStringLiteral("call %1: ").arg(end.report.step) + end.description()
                            + QLatin1Char('\n') + QString::fromLocal8Bit(written)));
        QList<int> allowed = confinedSystemCalls();
        std::sort(allowed.begin(), allowed.end());
        QCOMPARE(allowed, expectedSystemCalls());
    }

    // fcntl takes only the commands that read or set a descriptor's own
    // flags, whatever number another command has.
    void onlyTheAllowedFcntlCommandsGoThrough()
    {
        const Descriptor scratch(memfd_create("fcntl-scratch", MFD_CLOEXEC | MFD_ALLOW_SEALING));
        QVERIFY(scratch.fd >= 0);
        const ChildEnd end = runInChild(
            [&] {
                if (!onlyScratchAround(scratch.fd))
                    return notTried(-2);
                return confinedThen([&] { return sweepFcntlCommands(scratch.fd); }, LandlockUse::Never);
            },
            10000);
        QVERIFY2(end.reported && end.report.outcome == Refused,
                 qPrintable(QStringLiteral("command %1: ").arg(end.report.step) + end.description()));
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
                // No core file of a death the test asks for.
                prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
                return confinedThen([how] {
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
