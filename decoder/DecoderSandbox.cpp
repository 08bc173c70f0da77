#include "DecoderSandbox.h"

#include <seccomp.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define DECODER_SANDBOX_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DECODER_SANDBOX_SANITIZED 1
#endif
#endif

#ifdef DECODER_SANDBOX_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

// Landlock as the kernel defines it. The system's headers may be older than
// the kernel they run on (Debian 12's know only the first two versions), so
// the later fields and rights are spelt out here; the kernel's interface
// keeps them as they are.
struct LandlockRulesetAttributes
{
    quint64 handledAccessFs = 0;
    quint64 handledAccessNet = 0; // version 4 on
    quint64 scoped = 0;           // version 6 on
};
// Execute, write, read, read a folder, remove a folder or file, make a
// character device, folder, file, socket, pipe, block device or link.
constexpr quint64 LandlockFsRightsOfVersion1 = (quint64(1) << 13) - 1;
constexpr quint64 LandlockFsRefer = quint64(1) << 13;    // version 2 on
constexpr quint64 LandlockFsTruncate = quint64(1) << 14; // version 3 on
constexpr quint64 LandlockFsIoctlDev = quint64(1) << 15; // version 5 on
constexpr quint64 LandlockNetBindTcp = quint64(1) << 0;  // version 4 on
constexpr quint64 LandlockNetConnectTcp = quint64(1) << 1;
constexpr quint64 LandlockScopeAbstractUnixSocket = quint64(1) << 0; // version 6 on
constexpr quint64 LandlockScopeSignal = quint64(1) << 1;

QString confinementFailure(const char *what, int error)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), qt_error_string(error));
}

// A domain that handles every right the kernel knows and grants none. It
// applies to descriptors opened from now on: those the decoder was handed
// keep the access they were opened with.
bool restrictWithLandlock()
{
    const int version = landlockVersion();
    if (version <= 0)
        return false;
    LandlockRulesetAttributes attributes;
    attributes.handledAccessFs = LandlockFsRightsOfVersion1;
    if (version >= 2)
        attributes.handledAccessFs |= LandlockFsRefer;
    if (version >= 3)
        attributes.handledAccessFs |= LandlockFsTruncate;
    if (version >= 4)
        attributes.handledAccessNet = LandlockNetBindTcp | LandlockNetConnectTcp;
    if (version >= 5)
        attributes.handledAccessFs |= LandlockFsIoctlDev;
    if (version >= 6)
        attributes.scoped = LandlockScopeAbstractUnixSocket | LandlockScopeSignal;
    // A kernel of an earlier version reads only the fields it knows, and
    // takes the longer structure as long as the rest is zero.
    const long ruleset = syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0);
    if (ruleset < 0)
        return false;
    const bool restricted = syscall(SYS_landlock_restrict_self, int(ruleset), 0) == 0;
    close(int(ruleset));
    return restricted;
}

// The calls a confined process makes while it decodes, seen with strace in
// decoders of the optimised and the sanitizer builds over every format the
// tests open, and nothing more: reading and writing what it holds, its
// result's file grown and mapped, the request it receives, memory, signal
// handling of its own, the time and resources it has used, sleeping and
// ending. No thread starts: clone and clone3 are refused, so a decoder holds
// no process id but its own and cannot spend the user's count of processes.
// A codec that asks for a thread is told it cannot have one and decodes on
// the thread it has, or fails as any decode fails. futex stays: the C
// library's locks and once-only set-ups may wait on it in a process of one
// thread too.
constexpr const char *AllowedCalls[] = {
    "read", "readv", "pread64", "write", "writev", "pwrite64", "lseek", "close", "fstat", "ftruncate", "recvmsg",
    "munmap", "mremap", "mprotect", "madvise", "brk", "rt_sigaction", "rt_sigprocmask", "rt_sigreturn",
    "sigaltstack", "restart_syscall", "getpid", "gettid", "getrusage", "sysinfo", "clock_gettime", "clock_getres",
    "gettimeofday", "time", "clock_nanosleep", "nanosleep", "sched_yield", "futex", "pause", "exit", "exit_group",
#ifdef DECODER_SANDBOX_SANITIZED
    // The sanitizers tell whether memory may be read by writing it into a
    // pipe of their own (the undefined-behaviour sanitizer's check of an
    // object's type does, before a virtual call).
    "pipe2",
#endif
};

// The fcntl commands let through: reading a descriptor's flags and setting
// its close-on-exec flag. Not F_SETFL (O_ASYNC, or O_DIRECT on a file
// description the program shares), nor an owner, a signal, a lease, a lock
// or a notification: an owner and a signal have the kernel signal any
// process of the user's on the decoder's behalf.
constexpr scmp_datum_t AllowedFcntlCommands[] = {F_GETFD, F_SETFD, F_GETFL};

// The program bounds a decoder by the memory only it holds: resident pages
// not shared, and its result's file. An anonymous mapping shared (the
// decoder has no process to share it with) would be resident and shared
// alike, held outside that count, so only private anonymous mappings are
// let through. A mapping of a file is the file's: of the result, counted by
// its size, or of the picture, which the program made and sealed.
constexpr scmp_datum_t MappingKind = MAP_ANONYMOUS | MAP_TYPE;
constexpr scmp_datum_t PrivateAnonymous = MAP_ANONYMOUS | MAP_PRIVATE;

// A comparison of the call's argument with one value, or under a mask.
scmp_arg_cmp argument(unsigned int index, scmp_compare op, scmp_datum_t a, scmp_datum_t b = 0)
{
    return scmp_arg_cmp{index, op, a, b};
}

// Lets the call through where every comparison holds; a name this
// libseccomp does not know stays refused.
int allowCall(scmp_filter_ctx filter, const char *name, std::initializer_list<scmp_arg_cmp> comparisons = {},
              uint32_t action = SCMP_ACT_ALLOW)
{
    const int call = seccomp_syscall_resolve_name(name);
    if (call == __NR_SCMP_ERROR)
        return 0;
    return seccomp_rule_add_array(filter, action, call, unsigned(comparisons.size()), comparisons.begin());
}

int addConfinementRules(scmp_filter_ctx filter, pid_t self)
{
    const scmp_datum_t ownPid = scmp_datum_t(self);
    int error = 0;
    for (const char *name : AllowedCalls) {
        if (!error)
            error = allowCall(filter, name);
    }
    for (scmp_datum_t command : AllowedFcntlCommands) {
        if (!error)
            error = allowCall(filter, "fcntl", {argument(1, SCMP_CMP_EQ, command)});
    }
    if (!error)
        error = allowCall(filter, "mmap", {argument(3, SCMP_CMP_MASKED_EQ, MAP_ANONYMOUS, 0)});
    if (!error)
        error = allowCall(filter, "mmap", {argument(3, SCMP_CMP_MASKED_EQ, MappingKind, PrivateAnonymous)});
    // Signals to itself only: raise() and abort() signal the thread that
    // calls them by its own process id, so a decoder that crashes still
    // dies by its signal. (The kernel sends tgkill's signal only to a
    // thread of the process named, and the process has no other.)
    for (const char *name : {"kill", "tgkill"}) {
        if (!error)
            error = allowCall(filter, name, {argument(0, SCMP_CMP_EQ, ownPid)});
    }
    // Its own limits, read or lowered: every hard limit equals its soft one
    // by now, and without capabilities none can be raised.
    if (!error)
        error = allowCall(filter, "prlimit64", {argument(0, SCMP_CMP_EQ, 0)});
    // fstat, as the C library makes it: handed to trappedFstatAt.
    if (!error)
        error = allowCall(filter, "newfstatat", {}, SCMP_ACT_TRAP);
    return error;
}

// The filter a decoder of this process id loads; null when it cannot be
// built.
scmp_filter_ctx confinementFilter(pid_t self)
{
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(ENOSYS));
    if (!filter)
        return nullptr;
    // The native architecture only: a call made through another (32-bit
    // calls from a 64-bit process) ends the process instead of slipping
    // past rules written in the native numbers.
    if (seccomp_attr_set(filter, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS) != 0)
        seccomp_attr_set(filter, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL);
    // A decoder makes a system call for every block it reads: a tree finds
    // the call's rule in a few steps rather than past every rule.
    seccomp_attr_set(filter, SCMP_FLTATR_CTL_OPTIMIZE, 2);
    if (addConfinementRules(filter, self) != 0) {
        seccomp_release(filter);
        return nullptr;
    }
    return filter;
}

// The C library makes fstat as newfstatat(fd, "", buffer, AT_EMPTY_PATH),
// which the filter cannot tell from a call that names a path, as it cannot
// read the path. So the filter traps every newfstatat, and this handler,
// which can, carries out the descriptor form as fstat and refuses the rest.
// A handler that a subverted decoder replaces only stops fstat working: the
// trapped call itself is never made.
void trappedFstatAt(int, siginfo_t *info, void *context)
{
    const int savedErrno = errno;
    greg_t *registers = static_cast<ucontext_t *>(context)->uc_mcontext.gregs;
    long result = -EPERM;
    if (info->si_syscall == __NR_newfstatat) {
        const auto *path = reinterpret_cast<const char *>(registers[REG_RSI]);
        if (path && *path == '\0' && (registers[REG_R10] & AT_EMPTY_PATH)) {
            result = syscall(SYS_fstat, registers[REG_RDI], registers[REG_RDX]);
            if (result < 0)
                result = -errno;
        }
    }
    registers[REG_RAX] = result;
    errno = savedErrno;
}

// Every hard limit lowered to its soft limit: the decoder may lower its
// bounds further once it knows its file, and never raise one.
bool fixLimits()
{
    for (int resource = 0; resource < RLIM_NLIMITS; ++resource) {
        const auto which = __rlimit_resource_t(resource);
        rlimit limit;
        if (getrlimit(which, &limit) != 0)
            return false;
        if (limit.rlim_max == limit.rlim_cur)
            continue;
        limit.rlim_max = limit.rlim_cur;
        if (setrlimit(which, &limit) != 0)
            return false;
    }
    return true;
}

// No capability left, as root too: the bounding set first (dropping from it
// takes CAP_SETPCAP; a process without it has none to lose, and cannot gain
// one from it once it has no new privileges), up to the first capability
// the kernel does not know, then the ambient set, and the effective,
// permitted and inheritable sets.
bool dropCapabilities()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct held[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, held) != 0)
        return false;
    if (held[CAP_TO_INDEX(CAP_SETPCAP)].effective & CAP_TO_MASK(CAP_SETPCAP)) {
        for (int capability = 0; prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) == 0; ++capability) {
        }
        if (errno != EINVAL)
            return false;
    }
    if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL)
        return false;
    const __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    return syscall(SYS_capset, &header, none) == 0;
}

// Gives up what a decoder may not hold; null, or what could not be given
// up.
const char *privilegesLeft()
{
    if (!fixLimits())
        return "resource limits";
    if (!dropCapabilities())
        return "capabilities";
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return "no new privileges";
    return nullptr;
}

// Building the filter takes a couple of milliseconds, loading one a few
// microseconds: a launcher compiles it once for all its decoders, with a
// stand-in for the process id they compare with, which each decoder
// replaces with its own. No process id is this large (they stay below
// 2^22), nor is any other value the filter compares with.
constexpr scmp_datum_t ProcessStandIn = 0x7ffffffe;
std::vector<sock_filter> compiledFilter;

void compileFilter()
{
    scmp_filter_ctx filter = confinementFilter(pid_t(ProcessStandIn));
    if (!filter)
        return;
    const int fd = memfd_create("decoder-filter", MFD_CLOEXEC);
    if (fd >= 0 && seccomp_export_bpf(filter, fd) == 0) {
        const off_t bytes = lseek(fd, 0, SEEK_END);
        std::vector<sock_filter> program(size_t(qMax<off_t>(0, bytes)) / sizeof(sock_filter));
        const ssize_t length = ssize_t(program.size() * sizeof(sock_filter));
        if (length > 0 && length == bytes && pread(fd, program.data(), size_t(length), 0) == length)
            compiledFilter.swap(program);
    }
    if (fd >= 0)
        close(fd);
    seccomp_release(filter);
}

// Loads the system-call filter, with the handler of the calls it traps;
// 0, or the negative error of what failed.
int loadConfinementFilter()
{
    if (compiledFilter.empty())
        compileFilter();
    if (compiledFilter.empty())
        return -ENOMEM;
    struct sigaction trap = {};
    trap.sa_sigaction = trappedFstatAt;
    trap.sa_flags = SA_SIGINFO;
    sigemptyset(&trap.sa_mask);
    if (sigaction(SIGSYS, &trap, nullptr) != 0)
        return -errno;
    std::vector<sock_filter> program = compiledFilter;
    for (sock_filter &instruction : program) {
        if (instruction.k == ProcessStandIn)
            instruction.k = quint32(getpid());
    }
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    return syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0 ? 0 : -errno;
}

#ifdef DECODER_SANDBOX_SANITIZED
// The address sanitizer names the frames of a report from the debug
// information of every module loaded, which it opens on its first report:
// a confined process could not, and its reports would give bare addresses.
// Naming one address now loads all of it, so that a report in the confined
// process reads only memory.
bool sanitizerSymbolsLoaded = false;

void loadSymbolsForReports()
{
    if (sanitizerSymbolsLoaded)
        return;
    char text[512];
    __sanitizer_symbolize_pc(reinterpret_cast<void *>(&confinementFilter), "%p %F %L", text, sizeof text);
    sanitizerSymbolsLoaded = true;
}
#endif

} // namespace

#ifdef DECODER_SANDBOX_SANITIZED
// GCC's undefined-behaviour sanitizer is a library of its own that reads
// its options (UBSAN_OPTIONS) only when it first reports, from
// /proc/self/environ, which a confined decoder cannot open, and nothing it
// offers has it read them sooner. A decoder's report then still names the
// fault, its file and line, and ends the decoder; with this default it also
// shows the stack, as addresses within their modules (its symboliser cannot
// open them either). The environment's options still win where they can be
// read.
extern "C" __attribute__((visibility("default"))) const char *__ubsan_default_options()
{
    return "print_stacktrace=1";
}
#endif

void prepareDecoderConfinement()
{
#ifdef DECODER_SANDBOX_SANITIZED
    loadSymbolsForReports();
#endif
    if (compiledFilter.empty())
        compileFilter();
}

bool dropPrivileges()
{
    return privilegesLeft() == nullptr;
}

QList<int> confinedSystemCalls()
{
    QList<int> calls;
    for (const char *name : AllowedCalls)
        calls.append(seccomp_syscall_resolve_name(name));
    for (const char *name : {"fcntl", "mmap", "kill", "tgkill", "prlimit64", "newfstatat"})
        calls.append(seccomp_syscall_resolve_name(name));
    calls.removeAll(__NR_SCMP_ERROR);
    return calls;
}

int landlockVersion()
{
    const long version = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return version > 0 ? int(version) : 0;
}

DecoderConfinement confineDecoder(LandlockUse landlock)
{
    DecoderConfinement result;
#ifdef DECODER_SANDBOX_SANITIZED
    loadSymbolsForReports();
#endif
    if (const char *failed = privilegesLeft()) {
        result.failure = confinementFailure(failed, errno);
        return result;
    }
    result.landlock = landlock == LandlockUse::WhereOffered && restrictWithLandlock();
    if (const int error = loadConfinementFilter()) {
        result.failure = confinementFailure("system-call filter", -error);
        return result;
    }
    result.confined = true;
    return result;
}

#undef DECODER_SANDBOX_SANITIZED
