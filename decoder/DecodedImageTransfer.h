#ifndef DAUBRICK_DECODEDIMAGETRANSFER_H
#define DAUBRICK_DECODEDIMAGETRANSFER_H

#include "ImageDecode.h"

#include <functional>
#include <optional>

// How a decoded image crosses from the decoder process to the program: one
// anonymous shared file that the decoder writes and the program reads once
// the decoder has ended. It carries everything the program takes from the
// bitmap: its type, size, pixels, palette and transparency, background,
// resolution, colour profile and every metadata tag, and what is left to be
// done to it.

// Memory for a picture's pixels, which whoever asks for it fills, in huge
// pages where the system gives them: on the machines we run on, first
// touching memory a small page at a time, and streaming through small
// pages, costs many times what it costs in huge pages. A layer may take it
// over (take) rather than copy it once more.
class PixelMemory
{
public:
    // Null when there is not enough memory.
    static std::shared_ptr<PixelMemory> allocate(qint64 bytes);
    ~PixelMemory();
    PixelMemory(const PixelMemory &) = delete;
    PixelMemory &operator=(const PixelMemory &) = delete;

    void *data() const { return m_data; }
    qint64 size() const { return m_bytes; }
    // Hands the memory over to the caller, who frees it with std::free; null
    // for memory that cannot be handed over (a decoder's reserve).
    void *take();
    // Touches the pages of bytes [from, to) now, which a copy into them
    // faults in several times slower.
    void populate(qint64 from, qint64 to);

    // In a decoder started ahead of need: memory for the picture to come,
    // touched now, while nothing waits for it, as far as populateWhile gets
    // before the file comes, and handed out by the first allocate that it
    // holds.
    static void reserve(qint64 bytes, const std::function<bool()> &keepGoing);

private:
    PixelMemory(void *data, qint64 bytes, bool reserved);
    void *m_data;
    qint64 m_bytes;
    bool m_reserved;
};

// Touches the pages of [data, data + bytes) a few megabytes at a time, for
// as long as keepGoing says; a decoder started ahead of need makes memory
// ready so only until its file comes, so that a small file after a large
// one costs it no more than the memory made ready by then.
void populateWhile(void *data, size_t bytes, const std::function<bool()> &keepGoing);

// Memory for bytes a decoder reads from its file, null where there is not
// enough: from a megabyte on, whole huge pages mapped apart, where the
// system gives them. A decoder is a fresh process whose heap has no pages
// yet, or pages shared with its launcher, and reading a photo's few
// megabytes into small pages costs a fault each.
std::shared_ptr<char> fileMemory(qint64 bytes);

// Room for bytes of pixels where the file will carry them, mapped for
// writing, so that a decoder writes a picture's pixels there once; null when
// the file cannot take them. The file grows to hold them.
std::shared_ptr<void> mapResultPixels(int fd, qint64 bytes);

// How a result's pixels cross to the program: written into the file, or
// left in the decoder's memory, from where the program reads them itself
// while the decoder waits to be ended (the file then carries where they
// lie). The program reads a decoder's memory where the system lets it,
// which is far quicker than anything written through a file.
enum class PixelCrossing { ThroughFile, FromDecoderMemory };

// Writes the image into the file. Pixels that lie in the room
// mapResultPixels gave (pixelsInFile) are not written again. False when the
// file cannot take it.
bool writeDecodedImage(int fd, const DecodedImage &image, PixelCrossing crossing = PixelCrossing::ThroughFile,
                       const void *pixelsInFile = nullptr);

// What the program accepts from a decoder: a picture within the import
// limit, and metadata in proportion to the file it handed over.
struct DecodedImageBounds
{
    qint64 maxBytes = MaxImportBytes;
    qint64 inputBytes = 0;
    // Where given, the picture the decoder reported it hands back, by which
    // its bounds were set: a bitmap of other sides, type or bits a pixel is
    // refused.
    std::optional<DeclaredSize> reported = std::nullopt;
};

// The decoder whose memory holds the pixels of a result that leaves them
// there: its pid, and a pidfd that tells whether it still runs, so that
// pixels read from a pid that a decoder ended before the read finished, and
// may have been given to another process, are not taken.
struct DecoderProcess
{
    qint64 pid = 0;
    int pidfd = -1;
    // Whether the pixels go into a bitmap of FreeImage's own, for a caller
    // that keeps the bitmap, rather than into memory a layer may take over.
    bool bitmapOwnsPixels = false;
    // Where they go, where it was made ready while the decoder worked:
    // memory a layer may take over, used where it holds them, or a bitmap of
    // FreeImage's own, which readDecodedImage takes over and which becomes
    // the result where it is of the pixels' kind, sides and pitch (and is
    // freed otherwise). Else they are allocated as they are read.
    std::shared_ptr<PixelMemory> memory = {};
    FIBITMAP *bitmap = nullptr;
    // The first bytes of the pixels at this address in the decoder's
    // memory, copied into that memory or bitmap while the decoder worked
    // (readDecoderMemory), which are not read again where the result's
    // pixels lie there.
    quint64 copiedFrom = 0;
    quint64 copiedBytes = 0;
};

// Copies bytes of the decoder's memory from address; false when they could
// not be read, or the decoder ended before they were all read (its pid may
// then name another process).
bool readDecoderMemory(const DecoderProcess &decoder, quint64 address, void *into, quint64 bytes);

// The most bytes a transfer of a picture whose pixels take pixelBytes may
// take, for a file of inputBytes: what readDecodedImage accepts.
qint64 largestTransfer(qint64 pixelBytes, qint64 inputBytes);

// Seals the file against any further change, which fails while anything
// may still write it (a writable mapping of it): true when it is sealed.
bool sealDecodedImage(int fd);

// Reads what a decoder wrote, sealing the file first against any further
// writes: the file has to allow sealing. The decoder has parsed a hostile
// file and may have been subverted by it, so nothing here is trusted:
// anything malformed, out of bounds or other than reported gives an error
// and no bitmap. A standard bitmap (palette, 24 or 32 bits) whose pixels
// are in the file reads them where they lie, mapped (a page copied only if
// written; see DecodedImage::pixelStore), so that they are copied only as
// the program converts them; one whose pixels are in the decoder's memory
// gets them copied once into PixelMemory, which DecodedImage::pixelStore
// keeps and DecodedImage::pixelMemory offers to take over, or, for a bitmap
// that owns its pixels, into the bitmap's own; a palette's pixels go to
// memory of their own, and the memory made ready for them at 32 bits is
// offered as DecodedImage::layerMemory. Other kinds get pixels of
// their own. Memory for the pixels is allocated only here, once they exist.
DecodedImage readDecodedImage(int fd, const DecodedImageBounds &bounds, const DecoderProcess &decoder = {});

#endif
