#ifndef DAUBRICK_FREEIMAGEQTIO_H
#define DAUBRICK_FREEIMAGEQTIO_H

#include <FreeImage.h>

// FreeImage reads and writes through these callbacks; the handle is a
// QIODevice (a file, a save file or an in-memory buffer).
unsigned DLL_CALLCONV qtIoRead(void *buffer, unsigned size, unsigned count, fi_handle handle);
unsigned DLL_CALLCONV qtIoWrite(void *buffer, unsigned size, unsigned count, fi_handle handle);
int DLL_CALLCONV qtIoSeek(fi_handle handle, long offset, int origin);
long DLL_CALLCONV qtIoTell(fi_handle handle);

FreeImageIO qtFreeImageIO();

// The TIFF library under FreeImage prints its warnings and errors to the
// console unless told otherwise; this silences it once per process.
void silenceCodecMessages();

#endif
