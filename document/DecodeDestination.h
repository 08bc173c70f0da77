#ifndef DAUBRICK_DECODEDESTINATION_H
#define DAUBRICK_DECODEDESTINATION_H

#include "DecodedImageTransfer.h"
#include "ImageDecoderProcess.h"

#include <memory>

struct DeclaredPicture;
struct DecoderReport;

// Where a decoded picture's pixels are read to, made ready while the
// decoder works so that they cost little once it is done, without
// committing anything of the program's on a decoder's word: only as far as
// the decoder already holds as much memory of its own (measured by the
// watch, not taken from its word), so that whatever a decoder says of its
// picture, it holds the memory first and it is the process the
// out-of-memory killer finds.
//
// For a layer, memory of huge pages with room for the declared picture at
// 32 bits a pixel, the most a picture the program converts itself takes,
// mapped once the decoder holds the fewest bytes its picture's bitmap can
// take (one a pixel, a palette's), and touched in step with what the
// decoder holds, whatever depth its picture comes back in: a picture of 24
// bits, which never holds 4 bytes a pixel, has its memory ready by the time
// it is decoded, as one of 32 bits has. Mapping commits none of it: the
// system gives a page only as it is first touched, and the program touches
// no more of it than the decoder holds when last measured, whether it
// populates it ahead or copies pixels the decoder reported done into it;
// what a room of 4 bytes a pixel has beyond that stays address space the
// system has given no page (a system that charges every writable mapping
// as it is made, under strict overcommit, charges it then, and still gives
// it no page). Nothing is made ready for a bitmap of FreeImage's (Open
// Onto Layer): FreeImage clears it whole as it allocates it, a small page
// at a time, and doing that while the decoder works, and copying rows into
// it as they are done, cost more than the bitmap read once the decoder is
// through.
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
    // Touches the memory up to bytes, from where it was last touched to.
    void populate(qint64 bytes);

    PixelTarget m_target;
    bool m_fromDecoderMemory;
    std::shared_ptr<PixelMemory> m_memory;
    qint64 m_populated = 0;
    DecoderProcess m_process;
};

#endif
