#include "DescriptorDevice.h"

#include "DescriptorIo.h"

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
    if (at >= m_size)
        return 0;
    return readAt(m_fd, data, qMin(maxSize, m_size - at), at);
}
