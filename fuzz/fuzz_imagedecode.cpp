// The decoder's own work, in the harness's process, where the fuzzer sees
// its coverage and the sanitizers its faults: the header checks, FreeImage,
// SOIL and libjpeg on the input, and the writing of what a decoder hands
// back into the file it goes to, pixels decoded in place included. The
// first byte picks the file name the decoder is given, as in
// fuzz_imageimport, whose corpus this harness shares.
//
// With DAUBRICK_FUZZ_TRANSFERS set to a folder, each hand-back is also
// written there, as seeds for fuzz_decodedimage.
#include "DecodedImageTransfer.h"
#include "FuzzImageInput.h"
#include "ImageDecode.h"

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {
// Small enough that no accepted header makes the decoders allocate more
// than the fuzzer's memory limit.
constexpr qint64 FuzzImportBytes = qint64(64) << 20;

// Pixels decoded in place go where the decoder process puts them: into the
// file the result is handed back in.
class ResultRoom : public DecodeMonitor
{
public:
    explicit ResultRoom(int fd)
        : m_fd(fd)
    {
    }
    void sizeDeclared(const DeclaredSize &) override {}
    std::shared_ptr<void> pixelRoom(qint64 bytes) override
    {
        m_room = mapResultPixels(m_fd, bytes);
        return m_room;
    }
    const void *room() const { return m_room.get(); }

private:
    int m_fd;
    std::shared_ptr<void> m_room;
};

void keepTransfer(int fd, const uint8_t *data, size_t size)
{
    const char *folder = std::getenv("DAUBRICK_FUZZ_TRANSFERS");
    if (!folder || !*folder)
        return;
    const off_t bytes = lseek(fd, 0, SEEK_END);
    if (bytes <= 0)
        return;
    std::string transfer(size_t(bytes), '\0');
    if (pread(fd, transfer.data(), transfer.size(), 0) != bytes)
        return;
    char name[64];
    std::snprintf(name, sizeof name, "/from-%016zx", std::hash<std::string>()(std::string(
                                                             reinterpret_cast<const char *>(data), size)));
    if (FILE *file = std::fopen((std::string(folder) + name).c_str(), "wb")) {
        std::fwrite(transfer.data(), 1, transfer.size(), file);
        std::fclose(file);
    }
}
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
    FuzzImageInput input(data, size);
    const int fd = memfd_create("result", MFD_ALLOW_SEALING);
    if (fd < 0)
        return 0;
    {
        ResultRoom room(fd);
        DecodedImage image = decodeImage(&input.file, input.name, FuzzImportBytes, &room);
        if (writeDecodedImage(fd, image, PixelCrossing::ThroughFile, room.room()))
            keepTransfer(fd, data, size);
        if (image.bitmap)
            FreeImage_Unload(image.bitmap);
    }
    close(fd);
    return 0;
}
