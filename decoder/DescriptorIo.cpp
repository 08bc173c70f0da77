/*
 * Loops pread and pwrite until a whole run of bytes has moved, and parses the first three numbers
 * of a statm file.
 */
#include "DescriptorIo.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A gigabyte a call, well within what one call may move.
constexpr qint64 MaxTransfer = qint64(1) << 30;

} // namespace

qint64 readAt(int fd, void *data, qint64 n, qint64 offset)
{
    char *p = static_cast<char *>(data);
    qint64 done = 0;
    while (done < n) {
        const ssize_t got = pread(fd, p + done, size_t(qMin(n - done, MaxTransfer)), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        // Bytes already read win over a later error: 4096 read before a failure returns 4096,
        // which looks to the caller like the file's end.
        if (got < 0)
            return done > 0 ? done : -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

bool writeAt(int fd, const void *data, qint64 n, qint64 offset)
{
    const char *p = static_cast<const char *>(data);
    qint64 done = 0;
    while (done < n) {
        const ssize_t put = pwrite(fd, p + done, size_t(qMin(n - done, MaxTransfer)), off_t(offset + done));
        if (put < 0 && errno == EINTR)
            continue;
        // A write that moves nothing ends the loop, which could otherwise spin for ever; earlier
        // bytes stay written.
        if (put <= 0)
            return false;
        done += put;
    }
    return true;
}

bool readStatm(const char *path, StatmPages &pages)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[128];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0)
        return false;
    text[n] = '\0';
    char *at = text;
    qint64 fields[3];
    for (qint64 &field : fields) {
        char *end = nullptr;
        field = std::strtoll(at, &end, 10);
        // No number was found here, so the call fails and pages keeps its old values.
        if (end == at)
            return false;
        at = end;
    }
    pages = {fields[0], fields[1], fields[2]};
    return true;
}
