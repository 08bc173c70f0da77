/*
 * Serves reads of a regular file from its descriptor, small ones out of one cached window and
 * larger ones directly, both through readAt.
 */
#include "DescriptorDevice.h"

#include "DescriptorIo.h"

#include <cstring>

#include <sys/stat.h>

DescriptorDevice::DescriptorDevice(int fd)
    : m_fd(fd)
{
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        m_size = info.st_size;
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
}

qint64 DescriptorDevice::readData(char *data, qint64 maxSize)
{
    const qint64 at = pos();
    if (at >= m_size || maxSize <= 0)
        return 0;
    const qint64 n = qMin(maxSize, m_size - at);
    if (n >= WindowBytes)
        return readAt(m_fd, data, n, at);
    // With a 16384-byte window at 0, a 100-byte read at 16380 runs past its end and refills it
    // from 16380.
    if (at < m_windowAt || at + n > m_windowAt + m_windowBytes) {
        if (!m_window)
            m_window.reset(new char[WindowBytes]);
        const qint64 got = readAt(m_fd, m_window.get(), qMin(WindowBytes, m_size - at), at);
        m_windowAt = at;
        // A failed read leaves the window empty, so the next small read tries the file again.
        m_windowBytes = qMax<qint64>(got, 0);
        if (got < 0)
            return -1;
    }
    const qint64 served = qMin(n, m_windowAt + m_windowBytes - at);
    std::memcpy(data, m_window.get() + (at - m_windowAt), size_t(served));
    return served;
}
