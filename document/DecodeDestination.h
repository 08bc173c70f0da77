#ifndef DAUBRICK_DECODEDESTINATION_H
#define DAUBRICK_DECODEDESTINATION_H

#include "DecodedImageTransfer.h"
#include "ImageDecoderProcess.h"

#include <FreeImage.h>

#include <memory>

struct DeclaredPicture;
struct DecoderReport;

// Where a decoded picture's pixels are read to, made ready while the
// decoder works so that they cost little once it is done, without
// committing anything of the program's on a decoder's word: only once the
// decoder holds as much memory of its own (measured by the watch, not taken
// from its word), so that whatever a decoder says of its picture, it holds
// the memory first and it is the process the out-of-memory killer finds.
// For a layer, memory of huge pages for a picture of 32 bits a pixel, as
// most come back, touched as the pixels the decoder reports done are copied
// into it; a bitmap of FreeImage's, which is cleared whole as it is
// allocated, only where its sides are known ahead, as a colour JPEG's are.
class DecodeDestination
{
public:
    // pixelsFromDecoderMemory: whether the program reads the pixels from
    // the decoder's memory, the only way they cross into what is made ready
    // here.
    DecodeDestination(PixelTarget target, bool pixelsFromDecoderMemory, pid_t pid, int pidfd);

    // Makes ready what the picture declared so far needs, as far as the
    // decoder holds held bytes of its own.
    void prepare(const DeclaredPicture &declared, qint64 held);
    // Copies the pixels a report says are done, while the decoder goes on.
    void copyPixelsDone(const DecoderReport &report, qint64 held);
    // The decoder, with what was made ready for its pixels and what was
    // copied into it, for readDecodedImage, which takes the bitmap over.
    DecoderProcess handOver();

private:
    PixelTarget m_target;
    bool m_fromDecoderMemory;
    std::shared_ptr<PixelMemory> m_memory;
    std::unique_ptr<FIBITMAP, void (*)(FIBITMAP *)> m_bitmap;
    bool m_bitmapAllocated = false;
    DecoderProcess m_process;
};

#endif
