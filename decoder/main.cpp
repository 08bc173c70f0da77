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
#include "DescriptorIo.h"
#include "ImageDecode.h"
#include "ImageImportHeaders.h"

#include <FreeImage.h>
#include <QBuffer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>
#include <utility>
#include <vector>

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

// Whether a decoder is confined, set before its file comes; and, read once
// by the launcher for all its decoders, how much the libraries map (the
// address-space bound comes on top of it) and the memory the machine has,
// which no bound exceeds.
DecoderConfinement confinement;
#ifndef DECODER_UNDER_SANITIZER
qint64 mappedBeforeFile = 0;
qint64 machineBytes = 0;

qint64 machineMemory()
{
    struct sysinfo machine;
    return sysinfo(&machine) == 0 ? qint64(machine.totalram) * qint64(qMax(machine.mem_unit, 1u)) : 0;
}
#endif

#ifndef DECODER_UNDER_SANITIZER
constexpr quintptr HugePageBytes = quintptr(2) << 20;

qint64 mappedBytes()
{
    StatmPages pages;
    return readStatm("/proc/self/statm", pages) ? pages.mapped * sysconf(_SC_PAGESIZE) : 0;
}

// The first write to a page costs a fault, at a few microseconds a small
// page on the machines we measure on. A decoder, a fresh copy of the
// launcher, has no memory of its own yet: the picture's bitmaps would be
// written into pages never touched. So, before its file comes, a decoder
// makes ready memory for a picture the size of the last one, in the form
// its decoding took it: memory of its own for a colour JPEG, which is
// decoded into it (PixelMemory::reserve), else its heap, which FreeImage
// allocates its bitmaps from, grown by what a bitmap and its conversion to
// 32 bits take, and by what a codec allocates for its own work before the
// bitmap (a GIF's decoder takes megabytes of tables), and kept for the
// decode. A larger bitmap than the heap keeps is mapped on its own, in huge
// pages (glibc.malloc.hugetlb), whose first touch costs little. Nothing is
// made ready for a picture of a megabyte or less (the size comes in whole
// megabytes, rounded up), whose pages cost less than making them ready
// would.
// The largest block a decoder's allocator takes from its heap rather than
// mapping on its own, the most it allows, set by the launcher for all its
// decoders (setDecoderHeap); the heap made ready stays below it, or it
// would be mapped and given back as it is freed.
constexpr qint64 HeapBlockBytes = qint64(32) << 20;
constexpr qint64 MaxHeapAheadBytes = HeapBlockBytes - (qint64(1) << 20);
constexpr qint64 CodecWorkBytes = qint64(8) << 20;

// In the launcher, for every decoder: blocks up to HeapBlockBytes come
// from the heap, and the heap is not given back while a decoder runs, as
// the allocator would come to on its own once blocks that large had been
// freed, had the warm-up not fixed its bounds (runOnAHeapOfItsOwn).
void setDecoderHeap()
{
    mallopt(M_MMAP_THRESHOLD, int(HeapBlockBytes));
    mallopt(M_TRIM_THRESHOLD, int(2 * HeapBlockBytes));
}

// In the launcher, for every decoder: what a decoder allocates beyond the
// launcher's own heap starts on a huge page. A heap grows up from wherever
// the launcher's own use of it ended, mid-way through a huge page's span,
// and the rest of that span can only ever be small pages (its first pages
// are the launcher's): every decoder would take its first megabytes there,
// a codec's tables and structures among them, at a fault of over ten
// microseconds a page, made ready or not. So the launcher takes that rest
// for itself, as a block it never touches but for its header, and leaves
// free below it a cushion for what it and its decoders allocate a little
// at a time: the heap's free end (the top chunk, whose size the allocator
// gives as keepcost) then starts a header's length before a huge page,
// which nothing of the launcher's touches, and the first large block a
// decoder takes starts on one.
constexpr quintptr HeapCushionBytes = quintptr(256) << 10;

void startHeapTopOnHugePage()
{
    constexpr quintptr SizeField = sizeof(size_t);
    constexpr quintptr ChunkHeader = 2 * SizeField;
    constexpr quintptr SmallestChunk = 4 * SizeField;
    const auto topChunk = [] { return quintptr(sbrk(0)) - quintptr(mallinfo2().keepcost); };
    const quintptr top = topChunk();
    // At or above the heap's present end: the huge page's span then lies
    // whole in the heap as the allocator extends it (to a huge page's
    // boundary, glibc.malloc.hugetlb), and nothing of the launcher's is in it.
    const quintptr lowest = qMax(top + HeapCushionBytes + SmallestChunk + ChunkHeader, quintptr(sbrk(0)));
    const quintptr boundary = (lowest + HugePageBytes - 1) / HugePageBytes * HugePageBytes;
    // Requests of these sizes make chunks of exactly the sizes wanted.
    void *cushion = std::malloc(size_t(HeapCushionBytes - SizeField));
    if (!cushion || quintptr(cushion) != top + ChunkHeader) {
        // A free chunk elsewhere served it: the top is not where it seemed.
        std::free(cushion);
        return;
    }
    void *rest = std::malloc(size_t(boundary - ChunkHeader - (top + HeapCushionBytes) - SizeField));
    const bool placed = rest && topChunk() == boundary - ChunkHeader;
    std::free(cushion);
    if (!placed) {
        std::free(rest);
        return;
    }
    // Huge pages from there on, in the part of the heap mapped already
    // too: the allocator asks for them only in what it maps from here on,
    // and a huge page's span must lie whole in memory that asked for them.
    const quintptr end = quintptr(sbrk(0));
    if (end > boundary)
        madvise(reinterpret_cast<void *>(boundary), end - boundary, MADV_HUGEPAGE);
}

void growHeapAhead(qint64 bytes, const std::function<bool()> &keepGoing)
{
    const size_t length = size_t(qMin(bytes, MaxHeapAheadBytes));
    char *heap = static_cast<char *>(std::malloc(length));
    if (!heap)
        return;
    // Whole huge pages where the block holds some.
    const quintptr from = (quintptr(heap) + HugePageBytes - 1) / HugePageBytes * HugePageBytes;
    const quintptr to = (quintptr(heap) + length) / HugePageBytes * HugePageBytes;
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
    populateWhile(heap, length, keepGoing);
    std::free(heap);
}
#endif

// The most a decoder holds ready for a picture it may never be given.
constexpr quint32 MaxMegabytesAhead = 256;
// How long a decoder waits for its file before it makes memory ready or
// rehearses: a file that comes as soon as the one before it has been
// opened (one small picture after another) finds its decoder without
// either, rather than busy with them, or with what it made ready
// meanwhile, for a picture the size of the last, at the cost of its CPU and
// of tearing it down.
constexpr int QuietMillisecondsBeforeReady = 20;

// A small picture of the launcher's own in each format it warmed, made by
// FreeImage's writer for the warm-up.
struct RehearsalPicture
{
    int format;
    QString name;
    QByteArray file;
};
std::vector<RehearsalPicture> rehearsalPictures;

// The whole of an import of one of them, as of a file; whether it decoded.
bool decodeOwnPicture(const RehearsalPicture &picture)
{
    QByteArray file = picture.file;
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    const DecodedImage image = decodeImage(&buffer, picture.name, MaxImportBytes);
    if (!image.bitmap)
        return false;
    FreeImage_Unload(image.bitmap);
    return true;
}

// A decoder is a copy of the launcher, but not of what the launcher's
// decoding touched: each page of the libraries' code and tables that a
// decode reaches faults anew in every decoder (the launcher's own page
// tables are not copied for them), at several microseconds a page. So a
// decoder that waits for its file decodes the launcher's small picture of
// the format of the last file opened, the likeliest next, and its decode of
// the file finds those pages in place.
void rehearse(int format)
{
    for (const RehearsalPicture &picture : rehearsalPictures) {
        if (picture.format == format) {
            decodeOwnPicture(picture);
            return;
        }
    }
}

// Everything a decoder does before its file comes. After a picture of more
// than a megabyte (ReadyAhead::worthWaitingFor), once the editor has let
// it wait, it rehearses the last file's format and makes memory ready,
// only until the file comes: the file may be small, and memory made ready
// for nothing costs the CPU it took and its tearing down. It rehearses
// first, as memory made ready would else serve the rehearsal's picture,
// and before it confines itself: the picture is the launcher's own. After
// a smaller picture, or none, it only confines itself: a small picture's
// decode reaches few pages, and waiting for a quiet moment would leave the
// confinement until the file had come.
void prepareDecoder(const ReadyAhead &ahead, int requestSocket)
{
    const bool large = ahead.worthWaitingFor();
    const bool toRehearse = large && ahead.format != FIF_UNKNOWN;
#ifndef DECODER_UNDER_SANITIZER
    const bool toMakeReady = large;
#else
    const bool toMakeReady = false;
#endif
    if ((toRehearse || toMakeReady) && !requestWaiting(requestSocket, QuietMillisecondsBeforeReady)) {
        if (toRehearse)
            rehearse(ahead.format);
#ifndef DECODER_UNDER_SANITIZER
        const qint64 bytes = qint64(qMin(ahead.megabytes, MaxMegabytesAhead)) << 20;
        const auto beforeTheFile = [requestSocket] { return !requestWaiting(requestSocket); };
        if (toMakeReady && ahead.ownMemory)
            PixelMemory::reserve(bytes, beforeTheFile);
        else if (toMakeReady)
            growHeapAhead(2 * bytes + CodecWorkBytes, beforeTheFile);
#endif
    }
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
        // On top of what the libraries already map, the most the editor
        // lets a decoder hold: the bound of the largest picture it opens,
        // at the sixteen bytes a pixel the widest type takes; and never
        // more than the machine's memory, which a decoder could only take
        // from the user's other work. What was mapped before stays out of
        // the cap: it is the libraries' files and, where a sanitizer's
        // runtime is linked into a decoder built without its checks (the
        // fuzzing build), the terabytes of address space it reserves.
        qint64 forTheFile = DecodeLimits::decodeBytes(4 * request.maxBytes);
        if (machineBytes > 0)
            forTheFile = qMin(forTheFile, machineBytes);
        lowerLimit(RLIMIT_AS, rlim_t(mappedBeforeFile + forTheFile));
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
    // The program reads pixels left in the decoder's memory as they are
    // done, while the rest are decoded.
    void pixelsDone(const void *room, qint64 bytes) override
    {
        if (m_request.pixelsFromDecoderMemory && room && room == m_room.get())
            reportPixelsDone(m_request.reportFd, room, bytes);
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

// The formats whose decoders are warmed: those opened most, whose writers
// FreeImage has (a writer of its own makes the picture each is warmed on).
constexpr FREE_IMAGE_FORMAT WarmedFormats[] = {FIF_JPEG, FIF_PNG, FIF_TIFF, FIF_GIF, FIF_BMP, FIF_TARGA, FIF_WEBP,
                                               FIF_JP2, FIF_J2K, FIF_EXR, FIF_HDR, FIF_PPMRAW, FIF_PFM, FIF_PSD,
                                               FIF_ICO, FIF_XPM};

// A picture of the launcher's own in each of those formats, through the
// whole of its import, so that what each format's decoder loads, binds and
// sets up on its first use is done once here: each decoder starts as a copy
// of the launcher.
void warmUp()
{
    FIBITMAP *colour = FreeImage_Allocate(16, 16, 24);
    FIBITMAP *grey = colour ? FreeImage_ConvertToGreyscale(colour) : nullptr;
    FIBITMAP *floats = colour ? FreeImage_ConvertToRGBF(colour) : nullptr;
    for (const FREE_IMAGE_FORMAT fif : WarmedFormats) {
        if (!FreeImage_FIFSupportsWriting(fif))
            continue;
        FIBITMAP *picture = nullptr;
        for (FIBITMAP *candidate : {colour, grey, floats}) {
            if (!picture && candidate
                && FreeImage_FIFSupportsExportType(fif, FreeImage_GetImageType(candidate))
                && (FreeImage_GetImageType(candidate) != FIT_BITMAP
                    || FreeImage_FIFSupportsExportBPP(fif, int(FreeImage_GetBPP(candidate)))))
                picture = candidate;
        }
        FIMEMORY *memory = picture ? FreeImage_OpenMemory() : nullptr;
        BYTE *bytes = nullptr;
        DWORD size = 0;
        if (memory && FreeImage_SaveToMemory(fif, picture, memory, 0) && FreeImage_AcquireMemory(memory, &bytes, &size)) {
            RehearsalPicture own{
                int(fif), QStringLiteral("warm-up.") + QString::fromLatin1(FreeImage_GetFormatFromFIF(fif)).toLower(),
                QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(size))};
            if (decodeOwnPicture(own))
                rehearsalPictures.push_back(std::move(own));
        }
        if (memory)
            FreeImage_CloseMemory(memory);
    }
    for (FIBITMAP *picture : {colour, grey, floats}) {
        if (picture)
            FreeImage_Unload(picture);
    }
}

// The warm-up frees most of what it allocates, between what its libraries
// keep; done on the launcher's own heap, it would leave that heap in
// pieces, and every decoder, a copy of the launcher, would allocate from
// them, walking and splitting chunks all over it: each page of the heap a
// decoder touches, if only to read a chunk's header, costs it a fault. So
// the warm-up runs in a thread of its own, whose allocations the allocator
// serves from a heap of the thread's (an arena), with a stack that is
// unmapped once it has ended: the launcher's heap, which its decoders
// allocate from, stays as compact as before the warm-up, and what the
// libraries keep stays valid in the other.
struct AsideWork
{
    void (*work)();
};

void *runAsideWork(void *aside)
{
    static_cast<AsideWork *>(aside)->work();
    return nullptr;
}

void runOnAHeapOfItsOwn(void (*work)())
{
    // The allocator gives back the free end of a thread's heap as the
    // thread frees, once it exceeds this; malloc_trim would leave it whole
    // (it trims the end of the main heap only). This fixes the allocator's
    // bounds, which it no longer adapts to the blocks it frees.
    mallopt(M_TRIM_THRESHOLD, 128 << 10);
    constexpr size_t StackBytes = size_t(8) << 20;
    void *stack = mmap(nullptr, StackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    AsideWork aside{work};
    pthread_t thread;
    const bool started = stack != MAP_FAILED && pthread_attr_setstack(&attributes, stack, StackBytes) == 0
                         && pthread_create(&thread, &attributes, runAsideWork, &aside) == 0;
    pthread_attr_destroy(&attributes);
    if (started)
        pthread_join(thread, nullptr);
    else
        work();
    if (stack != MAP_FAILED)
        munmap(stack, StackBytes);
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
    // Each once here rather than in every decoder, each of which starts as
    // a copy of this process.
    runOnAHeapOfItsOwn([] {
        warmUp();
        prepareDecoderConfinement();
    });
    // Nothing the launcher does needs a privilege, and each decoder, a copy
    // of it, then finds none left to drop.
    dropPrivileges();
    // What is free in the launcher's heap goes back to the system: a page
    // the launcher keeps is one more to copy into the table of every
    // decoder forked from it and to tear down when that decoder ends.
    malloc_trim(0);
#ifndef DECODER_UNDER_SANITIZER
    setDecoderHeap();
    startHeapTopOnHugePage();
    machineBytes = machineMemory();
    // What the libraries map, read once: each decoder starts as a copy.
    mappedBeforeFile = mappedBytes();
#endif
    return runDecoderLauncher(ControlFd, editor, {prepareDecoder, decodeOne});
}
