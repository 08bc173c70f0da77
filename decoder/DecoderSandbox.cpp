#include "DecoderSandbox.h"

#include <seccomp.h>

#include <cerrno>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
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

// The calls a decoder is refused outright, by name: libseccomp of another
// version may not know every one, and those it does not are left out.
constexpr const char *RefusedCalls[] = {
    // Another program, another process.
    "execve", "execveat", "fork", "vfork",
    // Other processes' memory and processes by descriptor (the signals and
    // thread starts it may make to itself are let through below).
    "ptrace", "process_vm_readv", "process_vm_writev", "kcmp", "tkill", "pidfd_send_signal", "pidfd_open",
    "pidfd_getfd",
    // Leaving the process group that is ended with it.
    "setsid", "setpgid",
    // Sockets and connections of its own.
    "socket", "socketpair", "connect", "bind", "listen", "accept", "accept4",
    // Anything by path: the files it needs it was handed open. Reading what
    // a path names without opening it (stat, access, readlink) tells little
    // and is left alone.
    "open", "openat", "openat2", "creat", "open_by_handle_at", "name_to_handle_at", "mknod", "mknodat", "mkdir",
    "mkdirat", "rmdir", "unlink", "unlinkat", "rename", "renameat", "renameat2", "link", "linkat", "symlink",
    "symlinkat", "truncate", "chmod", "fchmodat", "chown", "lchown", "fchownat", "utimes", "utimensat", "futimesat",
    "chdir", "chroot", "pivot_root", "mount", "umount2", "move_mount", "open_tree", "fsopen", "fsmount",
    "fsconfig", "fspick", "mount_setattr", "setxattr", "lsetxattr", "removexattr", "lremovexattr",
    "inotify_add_watch", "fanotify_init", "fanotify_mark", "uselib", "acct", "swapon", "swapoff", "quotactl",
    "mq_open", "mq_unlink",
    // Changes to the files it was handed, which are the user's.
    "fchmod", "fchown", "fsetxattr", "fremovexattr",
    // Memory and queues other processes of the user share by key (the
    // window system's shared images among them).
    "shmget", "shmat", "shmctl", "msgget", "msgsnd", "msgrcv", "msgctl", "semget", "semop", "semtimedop",
    "semctl",
    // Namespaces and the kernel's rarer interfaces, where its faults have
    // been found most.
    "unshare", "setns", "io_uring_setup", "io_uring_enter", "io_uring_register", "userfaultfd", "bpf",
    "perf_event_open", "keyctl", "add_key", "request_key", "personality", "kexec_load", "kexec_file_load",
    "init_module", "finit_module", "delete_module", "reboot", "syslog", "lookup_dcookie", "process_madvise",
    "memfd_secret",
    // The priority of other processes of the user.
    "ioprio_set"};

// Calls that may name any process of the user, let through only where they
// name the caller (0 as the first argument, as the C library passes).
constexpr const char *CallsOnItselfOnly[] = {"prlimit64", "sched_setaffinity", "sched_setscheduler",
                                             "sched_setparam", "sched_setattr", "migrate_pages", "move_pages",
                                             "get_robust_list"};

// Refuses the call when the comparison holds; a name this libseccomp does
// not know is passed over.
int refuseCall(scmp_filter_ctx filter, const char *name, uint32_t action, unsigned int comparisons = 0,
               const scmp_arg_cmp *comparison = nullptr)
{
    const int call = seccomp_syscall_resolve_name(name);
    if (call == __NR_SCMP_ERROR)
        return 0;
    return seccomp_rule_add_array(filter, action, call, comparisons, comparison);
}

// A comparison of the call's argument with one value, or under a mask.
scmp_arg_cmp argument(unsigned int index, scmp_compare op, scmp_datum_t a, scmp_datum_t b = 0)
{
    return scmp_arg_cmp{index, op, a, b};
}

int refuseCallWhen(scmp_filter_ctx filter, const char *name, scmp_arg_cmp comparison,
                   uint32_t action = SCMP_ACT_ERRNO(EPERM))
{
    return refuseCall(filter, name, action, 1, &comparison);
}

int addConfinementRules(scmp_filter_ctx filter, pid_t self)
{
    const scmp_datum_t ownPid = scmp_datum_t(self);
    for (const char *name : RefusedCalls) {
        if (const int error = refuseCall(filter, name, SCMP_ACT_ERRNO(EPERM)))
            return error;
    }
    // clone3 passes its flags in memory the filter cannot read: taken for
    // missing, it makes the C library start threads by clone instead.
    if (const int error = refuseCall(filter, "clone3", SCMP_ACT_ERRNO(ENOSYS)))
        return error;
    // clone starts threads, which may share this process and nothing else:
    // no new process, no new namespace.
    const scmp_datum_t namespaces[] = {CLONE_NEWNS, CLONE_NEWCGROUP, CLONE_NEWUTS, CLONE_NEWIPC,
                                       CLONE_NEWUSER, CLONE_NEWPID, CLONE_NEWNET};
    int error = refuseCallWhen(filter, "clone", argument(0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0));
    for (scmp_datum_t flag : namespaces) {
        if (!error)
            error = refuseCallWhen(filter, "clone", argument(0, SCMP_CMP_MASKED_EQ, flag, flag));
    }
    // Signals to itself only: raise() and abort() signal the thread that
    // calls them by its own process id, so a decoder that crashes still dies
    // by its signal.
    if (!error)
        error = refuseCallWhen(filter, "kill", argument(0, SCMP_CMP_NE, ownPid));
    for (const char *name : {"tgkill", "rt_sigqueueinfo", "rt_tgsigqueueinfo"}) {
        if (!error)
            error = refuseCallWhen(filter, name, argument(0, SCMP_CMP_NE, ownPid));
    }
    for (const char *name : CallsOnItselfOnly) {
        if (!error)
            error = refuseCallWhen(filter, name, argument(0, SCMP_CMP_NE, 0));
    }
    // The niceness of itself only: who 0 names all of the user's processes
    // when which is not a process.
    if (!error)
        error = refuseCallWhen(filter, "setpriority", argument(0, SCMP_CMP_NE, PRIO_PROCESS));
    if (!error)
        error = refuseCallWhen(filter, "setpriority", argument(1, SCMP_CMP_NE, 0));
    // Typing into the terminal its error output may go to, as if the user
    // had typed it. The kernel reads the request as 32 bits, so the filter
    // compares no more.
    if (!error)
        error = refuseCallWhen(filter, "ioctl", argument(1, SCMP_CMP_MASKED_EQ, 0xffffffffu, TIOCSTI));
    return error;
}

// The filter a decoder of this process id loads; null when it cannot be
// built.
scmp_filter_ctx confinementFilter(pid_t self)
{
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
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

// Loads the system-call filter; 0, or the negative error of what failed.
int loadConfinementFilter()
{
    if (compiledFilter.empty())
        compileFilter();
    if (compiledFilter.empty())
        return -ENOMEM;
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
    __sanitizer_symbolize_pc(reinterpret_cast<void *>(&confineDecoder), "%p %F %L", text, sizeof text);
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

int landlockVersion()
{
    const long version = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return version > 0 ? int(version) : 0;
}

DecoderConfinement confineDecoder()
{
    DecoderConfinement result;
#ifdef DECODER_SANDBOX_SANITIZED
    loadSymbolsForReports();
#endif
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        result.failure = confinementFailure("no new privileges", errno);
        return result;
    }
    result.landlock = restrictWithLandlock();
    if (const int error = loadConfinementFilter()) {
        result.failure = confinementFailure("system-call filter", -error);
        return result;
    }
    result.confined = true;
    return result;
}

#undef DECODER_SANDBOX_SANITIZED
