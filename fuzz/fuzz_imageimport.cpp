// Image import from memory: every format FreeImage detects by content, and
// DDS through SOIL. The fuzzer's first byte picks the file name the reader is
// given, so that both the SOIL path and FreeImage's name fallback are reached.
#include "ImageImport.h"

#include <FreeImage.h>
#include <QBuffer>
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {
// Small enough that no accepted header makes the decoders allocate more
// than the fuzzer's memory limit.
constexpr qint64 FuzzImportBytes = qint64(64) << 20;
// The second half names the formats FreeImage knows only by name, or
// reaches through its name fallback; byte values 0-7 and 0xff pick what they
// picked when the table had eight names.
const char *const names[] = {"input.dds", "input.png", "input.jpg", "input.tif",  "input.bmp", "input.tga",
                             "input.gif", "input.DDS", "input.wbmp", "input.sgi", "input.xbm", "input.iff",
                             "input.koa", "input.j2k", "input.mng", "input.DDS"};
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FreeImage_Initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QString name = QString::fromLatin1(names[data[0] % (sizeof(names) / sizeof(names[0]))]);
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    buffer.open(QIODevice::ReadOnly);
    if (FIBITMAP *bitmap = loadImageFromDevice(&buffer, name, FuzzImportBytes))
        FreeImage_Unload(bitmap);
    return 0;
}
