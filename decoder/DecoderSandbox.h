#ifndef DAUBRICK_DECODERSANDBOX_H
#define DAUBRICK_DECODERSANDBOX_H

#include <QList>
#include <QString>

// What confining a decoder achieved.
struct DecoderConfinement
{
    // No capabilities, no new privileges, fixed limits and the system-call
    // filter are in force.
    bool confined = false;
    // The kernel's Landlock also denies all access through the filesystem.
    bool landlock = false;
    // Why it is not confined, when it is not.
    QString failure;
};

// Whether a confinement adds the kernel's Landlock to the filter. A decoder
// always asks for it; the filter has to hold without it as well, where the
// kernel is older (Debian 12's offers no signal scope) or has none.
enum class LandlockUse { WhereOffered, Never };

// Confines the calling process for good to the descriptors it already
// holds: a decoder calls it before it reads a byte of its file, since a
// crafted file may take over the libraries that parse it. In this order, it:
// - makes every hard resource limit equal to its soft one, so that no limit
//   can be raised again, only lowered;
// - drops every capability: effective, permitted, inheritable, ambient, and
//   the bounding set where the process may (as root);
// - sets no new privileges;
// - restricts itself with Landlock where the kernel offers it (no access
//   through the filesystem, no TCP, no abstract socket or signal beyond
//   itself, as far as the kernel's version goes);
// - loads a system-call filter that lets through only what decoding needs
//   (confinedSystemCalls): reading, writing, seeking and mapping what it
//   holds, memory of its own, signals to itself, its own limits and
//   clocks. Every other call, known to this system's headers or not, fails
//   with ENOSYS, so that a library that tries something on its own (a time
//   zone, a newer call, a thread) carries on without it. No thread or
//   process starts (clone and clone3 are refused): the process keeps the
//   one process id it has. Of the calls let through, fcntl takes only the
//   commands that read or set a descriptor's own flags (no owner, signal,
//   lease, lock or notification), mmap maps a file or memory private to the
//   process, never anonymous memory shared, kill and tgkill signal only the
//   process itself, prlimit64 names only itself, and newfstatat works only
//   in its descriptor form (an empty path and AT_EMPTY_PATH), which is
//   carried out as fstat; one that names a path fails with EPERM. A call
//   through another architecture's numbers ends the process.
//
// Call it while the process has a single thread, once; it cannot be undone.
// A decoder that is not confined (confined false) must not decode. In a
// sanitizer build it first loads what the address sanitizer needs to name
// the functions, files and lines of a report, which it could not open later
// (see prepareDecoderConfinement).
DecoderConfinement confineDecoder(LandlockUse landlock = LandlockUse::WhereOffered);

// Does once what confineDecoder would do every time: compiles the
// system-call filter (a couple of milliseconds, where loading it takes a few
// microseconds) and, in a sanitizer build, loads the symbols that name the
// frames of a report (most of a second). A launcher that forks its decoders
// calls it once, before the first, so that each decoder, a copy of it,
// finds them ready; confineDecoder does the work itself where this was not
// called.
void prepareDecoderConfinement();

// What confineDecoder does first and a launcher may do once for all the
// decoders it forks, which inherit it: every hard limit lowered to its soft
// limit, every capability given up, and no new privileges. A process that
// did this has nothing left for confineDecoder to drop, which then only
// checks. False, with errno set, where one of them failed.
bool dropPrivileges();

// The system calls, by number, that the filter lets a confined process make
// (some of them only with the arguments it checks); every other number is
// refused.
QList<int> confinedSystemCalls();

// The version of the Landlock interface the running kernel offers, 0 when
// it offers none.
int landlockVersion();

#endif
