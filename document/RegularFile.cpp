#include "RegularFile.h"

#include "ImageImportHeaders.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void setOpenError(QString *error, const QString &message)
{
    if (error)
        *error = message;
}

} // namespace

bool openRegularFile(QFile &file, const QString &path, QString *error)
{
    // Opened without waiting, then looked at: a pipe with no writer opens
    // at once this way, and what was looked at is what is read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        setOpenError(error, importText("The file cannot be opened: %1").arg(why));
        return false;
    }
    struct stat info;
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        setOpenError(error, importText("The file cannot be read."));
        return false;
    }
    return true;
}
