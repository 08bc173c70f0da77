// The image decoder: the program that decodes image files for the editor,
// each in a process of its own, so that whatever a damaged or hostile file
// makes the decoders do (crash, loop, allocate without end) ends that
// process and never the editor, which holds the user's work.
//
//     daubrick-decoder <editor's pid>
//
// Started by the editor with a socket as descriptor 3, it loads its
// libraries, warms them on a small picture of its own, and then launches a
// fresh decoder for each request (DecoderProtocol.h), until the editor
// closes the socket or ends.
#include "DecodeLimits.h"
#include "DecoderProtocol.h"
#include "DecodedImageTransfer.h"
#include "DecoderSandbox.h"
#include "DescriptorDevice.h"
#include "ImageDecode.h"
#include "ImageImportHeaders.h"

#include <FreeImage.h>
#include <QBuffer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

// A sanitizer reserves terabytes of address space for itself, so an
// address-space limit would stop it at once; the editor's watch of the
// memory in use bounds a sanitized decoder instead.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DECODER_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define DECODER_UNDER_SANITIZER 1
#endif
#endif

namespace {

constexpr int ControlFd = 3;

void discardFreeImageMessage(FREE_IMAGE_FORMAT, const char *) {}

bool parseNumber(const char *text, qint64 &value)
{
    char *end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < 0)
        return false;
    value = v;
    return true;
}

void setLimit(int resource, rlim_t soft, rlim_t hard)
{
    const rlimit limit{soft, hard};
    setrlimit(resource, &limit);
}

qint64 cpuSecondsUsed()
{
    rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1;
}

// What a decoder has done before its file comes: whether it is confined,
// and how much the libraries map (the address-space bound comes on top of
// it).
DecoderConfinement confinement;
#ifndef DECODER_UNDER_SANITIZER
qint64 mappedBeforeFile = 0;
#endif

#ifndef DECODER_UNDER_SANITIZER
qint64 mappedBytes()
{
    qint64 mapped = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        long long pages = 0;
        if (std::fscanf(statm, "%lld", &pages) == 1)
            mapped = qint64(pages) * sysconf(_SC_PAGESIZE);
        std::fclose(statm);
    }
    return mapped;
}

// The first write to a page costs a fault, and a decoder, a copy of the
// launcher, starts sharing every page it has with the launcher: each page a
// decode writes would be copied or cleared then, page by page, at a few
// microseconds a fault on the machines we measure on. So, before the file
// comes, a decoder makes its own copy of the pages it may write (its heap
// and the writable data of the program and its libraries) and grows its
// heap by what a picture of a few megapixels takes, which the allocator
// keeps for the decode rather than returning it.
constexpr size_t HeapAheadBytes = size_t(16) << 20;

void writePagesAhead()
{
    mallopt(M_MMAP_THRESHOLD, int(2 * HeapAheadBytes));
    mallopt(M_TRIM_THRESHOLD, int(4 * HeapAheadBytes));
    free(std::malloc(HeapAheadBytes));
    FILE *maps = std::fopen("/proc/self/maps", "r");
    if (!maps)
        return;
    char line[4096];
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long from = 0, to = 0;
        char permissions[5] = {};
        int nameAt = 0;
        if (std::sscanf(line, "%lx-%lx %4s %*s %*s %*s %n", &from, &to, permissions, &nameAt) < 3)
            continue;
        const bool privateWritable = permissions[1] == 'w' && permissions[3] == 'p';
        // The heap and what a file maps writable; not the stack, nor
        // anonymous reservations, which may be far larger than they hold.
        const bool owned = line[nameAt] == '/' || std::strncmp(line + nameAt, "[heap]", 6) == 0;
        if (privateWritable && owned && to - from <= 4 * HeapAheadBytes)
            madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);
    }
    std::fclose(maps);
}
#endif

// The most a decoder holds ready for a picture it may never be given.
constexpr quint32 MaxMegabytesAhead = 256;

// Everything a decoder does before its file comes, in the decoder started
// ahead of need, while the editor has not asked for it yet.
void prepareDecoder(quint32 megabytesAhead)
{
#ifndef DECODER_UNDER_SANITIZER
    mappedBeforeFile = mappedBytes();
    writePagesAhead();
    PixelMemory::reserve(qint64(qMin(megabytesAhead, MaxMegabytesAhead)) << 20);
#else
    Q_UNUSED(megabytesAhead);
#endif
    // Before a byte of any file is read: from here on a file that takes
    // the decoder over can reach nothing but what it was handed.
    confinement = confineDecoder();
}

// Sets this process's bounds for the file it was given, and tells the
// editor each size the file declares: the editor watches the time and
// memory that size allows from outside, and ends a decoder that outgrows
// them. Confinement left every hard limit equal to its soft limit, so that
// nothing a decoder runs can raise one; here they are only lowered, to what
// the largest picture the editor allows may take.
class Limits : public DecodeMonitor
{
public:
    Limits(const DecodeRequest &request, qint64 inputBytes)
        : m_request(request)
    {
        lowerLimit(RLIMIT_CPU, rlim_t(cpuSecondsUsed()
                                      + (DecodeLimits::HeaderMilliseconds
                                         + DecodeLimits::decodeMilliseconds(request.maxBytes / 4, FIF_RAW))
                                            / 1000));
#ifndef DECODER_UNDER_SANITIZER
        // On top of what the libraries already map.
        lowerLimit(RLIMIT_AS, rlim_t(mappedBeforeFile + DecodeLimits::decodeBytes(4 * request.maxBytes)));
#endif
        // The result: the pixels of the largest picture, with a handful of
        // bytes a pixel as the hand-back's types take, and what is said of
        // them.
        lowerLimit(RLIMIT_FSIZE, rlim_t(largestTransfer(4 * request.maxBytes, inputBytes)));
    }

    void sizeDeclared(const DeclaredSize &size) override { reportSize(m_request.reportFd, size); }

    std::shared_ptr<void> pixelRoom(qint64 bytes) override
    {
        if (m_request.pixelsFromDecoderMemory) {
            const std::shared_ptr<PixelMemory> memory = PixelMemory::allocate(bytes);
            m_room = memory ? std::shared_ptr<void>(memory, memory->data()) : nullptr;
        } else {
            m_room = mapResultPixels(m_request.resultFd, bytes);
        }
        return m_room;
    }
    const void *room() const { return m_room.get(); }
    void releaseRoom() { m_room.reset(); }

private:
    // Soft and hard alike, and only ever down.
    static void lowerLimit(int resource, rlim_t bound)
    {
        rlimit limit;
        if (getrlimit(resource, &limit) != 0 || bound >= limit.rlim_cur)
            return;
        limit.rlim_cur = limit.rlim_max = bound;
        setrlimit(resource, &limit);
    }

    const DecodeRequest &m_request;
    std::shared_ptr<void> m_room;
};

// One file, in a process of its own, confined already: bounded, decoded,
// handed back.
int decodeOne(const DecodeRequest &request)
{
    DescriptorDevice input(request.imageFd);
    if (!input.isOpen() || !input.seek(request.start))
        return 3;
    Limits limits(request, input.size() - request.start);
    DecodedImage image;
    if (confinement.confined)
        image = decodeImage(&input, request.fileName, request.maxBytes, &limits);
    else
        image.error = importText("The image decoder could not be confined: %1").arg(confinement.failure);
    const PixelCrossing crossing =
        request.pixelsFromDecoderMemory ? PixelCrossing::FromDecoderMemory : PixelCrossing::ThroughFile;
    reportHandedBack(request.reportFd, image);
    if (!writeDecodedImage(request.resultFd, image, crossing, limits.room()))
        return 4;
    if (crossing == PixelCrossing::ThroughFile || !image.bitmap) {
        // The editor seals the result against writes before it reads it,
        // which no writable mapping of it may outlive.
        image.pixelStore.reset();
        limits.releaseRoom();
        reportDone(request.reportFd);
        // Nothing of this process outlives it: no need to free what it holds.
        return 0;
    }
    // The editor reads the pixels from here, and then ends this process.
    reportDone(request.reportFd);
    for (;;)
        pause();
}

// A picture of the launcher's own through the whole of a colour JPEG's
// import, so that the code and tables every decoder needs are loaded before
// the first file comes: each decoder starts as a copy of the launcher.
void warmUp()
{
    FIBITMAP *picture = FreeImage_Allocate(16, 16, 24);
    FIMEMORY *memory = FreeImage_OpenMemory();
    BYTE *bytes = nullptr;
    DWORD size = 0;
    if (picture && memory && FreeImage_SaveToMemory(FIF_JPEG, picture, memory, 90)
        && FreeImage_AcquireMemory(memory, &bytes, &size)) {
        QByteArray jpeg(reinterpret_cast<const char *>(bytes), qsizetype(size));
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::ReadOnly);
        const DecodedImage image = decodeImage(&buffer, QStringLiteral("warm-up.jpg"), MaxImportBytes);
        if (image.bitmap)
            FreeImage_Unload(image.bitmap);
    }
    if (memory)
        FreeImage_CloseMemory(memory);
    if (picture)
        FreeImage_Unload(picture);
}

} // namespace

int main(int argc, char **argv)
{
    qint64 editor = 0;
    if (argc != 2 || !parseNumber(argv[1], editor) || getppid() != pid_t(editor))
        return 2;
    setLimit(RLIMIT_CORE, 0, 0);
    FreeImage_Initialise(FALSE);
    FreeImage_SetOutputMessage(discardFreeImageMessage);
    warmUp();
    // Once here rather than in every decoder, each of which starts as a
    // copy of this process.
    prepareDecoderConfinement();
    return runDecoderLauncher(ControlFd, editor, {prepareDecoder, decodeOne});
}
