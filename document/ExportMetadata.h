#ifndef DAUBRICK_EXPORTMETADATA_H
#define DAUBRICK_EXPORTMETADATA_H

#include <FreeImage.h>
#include <QtGlobal>

// The text written into the Software tag of every export.
extern const char *const ExportSoftwareName;

// Marks a bitmap about to be written as made by this program and upright:
// the EXIF Software and Orientation tags, and the same in the raw EXIF block
// that JPEG export writes out. A raw block that cannot be patched safely is
// dropped.
void stampExportMetadata(FIBITMAP *bitmap, const char *software);

// Patches the raw EXIF block in place: Orientation becomes 1, Software the
// given text where the old value has room, and the embedded thumbnail of the
// original picture is cut off. False when the block is missing or malformed.
bool patchExifBlock(FIBITMAP *bitmap, const char *software);

// Four bytes at an offset in the given byte order; the caller checks bounds.
quint32 readExifLong(const unsigned char *block, int offset, bool bigEndian);

#endif
