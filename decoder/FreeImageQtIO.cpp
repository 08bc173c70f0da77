/*
 * Adapts a QIODevice to FreeImage's table of callbacks and mutes the TIFF library's messages. Each
 * callback casts the handle straight back to QIODevice, so it has to be made from a QIODevice
 * pointer, not from one to another base or type.
 */
#include "FreeImageQtIO.h"

#include <QIODevice>
#include <cstdio>
#include <dlfcn.h>

unsigned DLL_CALLCONV qtIoRead(void *buffer, unsigned size, unsigned count, fi_handle handle)
{
    return readThroughHandle(static_cast<QIODevice *>(handle), buffer, size, count);
}

unsigned DLL_CALLCONV qtIoWrite(void *buffer, unsigned size, unsigned count, fi_handle handle)
{
    if (size == 0 || count == 0)
        return 0;
    auto *device = static_cast<QIODevice *>(handle);
    // Widened before multiplying: 65536 items of 65536 bytes would wrap to 0 in 32 bits.
    const qint64 wanted = qint64(size) * qint64(count);
    const qint64 written = device->write(static_cast<const char *>(buffer), wanted);
    if (written <= 0)
        return 0;
    // Counts whole items, as fwrite does: 10 bytes written in items of 4 give 2.
    return unsigned(written / size);
}

int DLL_CALLCONV qtIoSeek(fi_handle handle, long offset, int origin)
{
    return seekThroughHandle(static_cast<QIODevice *>(handle), offset, origin);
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

// A null handler turns the messages off; where the symbol is not found, nothing is called.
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
    // The static's initialiser runs once, even when several threads arrive together.
    static const bool silenced = silence();
    Q_UNUSED(silenced);
}
