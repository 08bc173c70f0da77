#ifndef DAUBRICK_DESCRIPTORIO_H
#define DAUBRICK_DESCRIPTORIO_H

#include <QtGlobal>

// Reads and writes of whole runs of bytes at positions of a file's own,
// through interruptions and short transfers, leaving the descriptor's
// shared offset alone.

// The bytes read, fewer than n only where the file ends; -1 on an error
// before any was read.
qint64 readAt(int fd, void *data, qint64 n, qint64 offset);

// Whether all n bytes were written.
bool writeAt(int fd, const void *data, qint64 n, qint64 offset);

// A process's pages as its /proc/<pid>/statm counts them: mapped, resident,
// and of the resident those shared with files or shared memory.
struct StatmPages
{
    qint64 mapped = 0;
    qint64 resident = 0;
    qint64 shared = 0;
};

// Reads them from path ("/proc/self/statm", "/proc/<pid>/statm"); false
// where it cannot be read, the process having ended, say.
bool readStatm(const char *path, StatmPages &pages);

#endif
