#ifndef DAUBRICK_DECODERSANDBOX_H
#define DAUBRICK_DECODERSANDBOX_H

#include <QString>

// What confining a decoder achieved.
struct DecoderConfinement
{
    // No new privileges and the system-call filter are in force.
    bool confined = false;
    // The kernel's Landlock also denies all access through the filesystem.
    bool landlock = false;
    // Why it is not confined, when it is not.
    QString failure;
};

// Confines the calling process for good, and whatever it starts after, to
// the descriptors it already holds: a decoder calls it before it reads a
// byte of its file, since a crafted file may take over the libraries that
// parse it. From then on the process cannot gain privileges (set-user-id
// programs, file capabilities), execute a program, start another process
// (threads of its own still start), open, create, change or remove anything
// by path, make sockets, debug, read or signal any process but itself, start
// a session or group, create namespaces or use the kernel's rarer
// interfaces; those calls fail with an error (EPERM) rather than end it, so
// that a library that tries something harmless on its own (a time zone, a
// locale file) carries on without it. Where the kernel offers Landlock, it
// denies every filesystem access, TCP port, abstract socket and signal
// beyond the process as well, a second wall behind the filter.
//
// Call it while the process has a single thread, once; it cannot be undone.
// A decoder that is not confined (confined false) must not decode. In a
// sanitizer build it first loads what the address sanitizer needs to name
// the functions, files and lines of a report, which it could not open later
// (see prepareDecoderConfinement).
DecoderConfinement confineDecoder();

// Does once what confineDecoder would do every time: compiles the
// system-call filter (a couple of milliseconds, where loading it takes a few
// microseconds) and, in a sanitizer build, loads the symbols that name the
// frames of a report (most of a second). A launcher that forks its decoders
// calls it once, before the first, so that each decoder, a copy of it,
// finds them ready; confineDecoder does the work itself where this was not
// called.
void prepareDecoderConfinement();

// The version of the Landlock interface the running kernel offers, 0 when
// it offers none.
int landlockVersion();

#endif
