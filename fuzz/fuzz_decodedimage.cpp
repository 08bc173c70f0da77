// What a decoder process hands back, as a subverted decoder might write it:
// the program's reading of it must refuse anything malformed or beyond its
// bounds without crashing, allocating without end or trusting a size.
#include "BitmapComparison.h"
#include "DecodedImageTransfer.h"

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace {
// Small enough that no accepted picture takes more than the fuzzer's memory
// limit.
constexpr qint64 FuzzImportBytes = qint64(64) << 20;

// Every byte of what is accepted is read, so that anything accepted that
// reaches past what the decoder wrote is a finding. The sum keeps the reads
// from being left out.
volatile quint64 touched;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FreeImage_Initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const int fd = memfd_create("transfer", MFD_ALLOW_SEALING);
    if (fd < 0)
        return 0;
    if (write(fd, data, size) == ssize_t(size)) {
        // The size of the file the decoder was handed: what patches and
        // metadata are bounded by.
        const DecodedImage image = readDecodedImage(fd, {FuzzImportBytes, qint64(size % 65536)});
        if (image.bitmap) {
            touched = everyByteSum(image.bitmap);
            FreeImage_Unload(image.bitmap);
        }
    }
    close(fd);
    return 0;
}
