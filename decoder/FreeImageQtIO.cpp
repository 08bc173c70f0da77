#include "FreeImageQtIO.h"

#include <QIODevice>
#include <cstdio>
#include <dlfcn.h>

unsigned DLL_CALLCONV qtIoRead(void *buffer, unsigned size, unsigned count, fi_handle handle)
{
    if (size == 0 || count == 0)
        return 0;
    auto *device = static_cast<QIODevice *>(handle);
    // The product of two unsigned values may not fit in 32 bits.
    const qint64 wanted = qint64(size) * qint64(count);
    // Like fread, only the bytes read are written: a decoder may ask for more
    // than its buffer holds when it trusts a size from the file. Decoders
    // that go on after a short read are kept from the end of the data by
    // the header checks of image import.
    const qint64 got = qMax<qint64>(0, device->read(static_cast<char *>(buffer), wanted));
    return unsigned(got / size);
}

unsigned DLL_CALLCONV qtIoWrite(void *buffer, unsigned size, unsigned count, fi_handle handle)
{
    if (size == 0 || count == 0)
        return 0;
    auto *device = static_cast<QIODevice *>(handle);
    const qint64 wanted = qint64(size) * qint64(count);
    const qint64 written = device->write(static_cast<const char *>(buffer), wanted);
    if (written <= 0)
        return 0;
    return unsigned(written / size);
}

int DLL_CALLCONV qtIoSeek(fi_handle handle, long offset, int origin)
{
    auto *device = static_cast<QIODevice *>(handle);
    qint64 target;
    switch (origin) {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = device->pos() + offset;
        break;
    case SEEK_END:
        target = device->size() + offset;
        break;
    default:
        return -1;
    }
    // Past the end of something being read there is nothing to find, and a
    // read-only buffer would complain about it. Only a seek forward can get
    // there: the size of a file is a system call, and some decoders seek
    // back a few bytes for every pixel.
    if (target < 0 || (!device->isWritable() && target > device->pos() && target > device->size()))
        return -1;
    return device->seek(target) ? 0 : -1;
}

long DLL_CALLCONV qtIoTell(fi_handle handle)
{
    return long(static_cast<QIODevice *>(handle)->pos());
}

FreeImageIO qtFreeImageIO()
{
    FreeImageIO io;
    io.read_proc = qtIoRead;
    io.write_proc = qtIoWrite;
    io.seek_proc = qtIoSeek;
    io.tell_proc = qtIoTell;
    return io;
}

namespace {

using TiffHandlerSetter = void *(*)(void *);

void clearHandler(const char *setterName)
{
    // Looked up at run time: the TIFF library comes with FreeImage, without
    // headers of its own to build against.
    if (void *symbol = dlsym(RTLD_DEFAULT, setterName))
        reinterpret_cast<TiffHandlerSetter>(symbol)(nullptr);
}

bool silence()
{
    clearHandler("TIFFSetWarningHandler");
    clearHandler("TIFFSetErrorHandler");
    return true;
}

} // namespace

void silenceCodecMessages()
{
    static const bool silenced = silence();
    Q_UNUSED(silenced);
}
