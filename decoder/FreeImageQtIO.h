#ifndef DAUBRICK_FREEIMAGEQTIO_H
#define DAUBRICK_FREEIMAGEQTIO_H

#include <FreeImage.h>
#include <QtGlobal>

#include <cstdio>

// FreeImage reads and writes through these callbacks; the handle is a
// QIODevice (a file, a save file or an in-memory buffer).
unsigned DLL_CALLCONV qtIoRead(void *buffer, unsigned size, unsigned count, fi_handle handle);
unsigned DLL_CALLCONV qtIoWrite(void *buffer, unsigned size, unsigned count, fi_handle handle);
int DLL_CALLCONV qtIoSeek(fi_handle handle, long offset, int origin);
long DLL_CALLCONV qtIoTell(fi_handle handle);

FreeImageIO qtFreeImageIO();

// The reading and seeking of FreeImage's callbacks over a device that reads
// (read, pos, size, seek, isWritable as QIODevice has them).
template<class Device>
unsigned readThroughHandle(Device *device, void *buffer, unsigned size, unsigned count)
{
    if (size == 0 || count == 0)
        return 0;
    // The product of two unsigned values may not fit in 32 bits. Like fread,
    // only the bytes read are written: a decoder may ask for more than its
    // buffer holds when it trusts a size from the file. Decoders that go on
    // after a short read are kept from the end of the data by the header
    // checks of image import.
    const qint64 got = device->read(static_cast<char *>(buffer), qint64(size) * qint64(count));
    return got > 0 ? unsigned(got / size) : 0;
}

template<class Device>
int seekThroughHandle(Device *device, long offset, int origin)
{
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

// The TIFF library under FreeImage prints its warnings and errors to the
// console unless told otherwise; this silences it once per process.
void silenceCodecMessages();

#endif
