#ifndef DAUBRICK_DECODELIMITS_H
#define DAUBRICK_DECODELIMITS_H

#include <QtGlobal>

// What one decoder process may take, set by the decoder on itself and
// watched by the program. Until the picture's size is known it may read the
// file's header; once the header declares a size, the bounds grow with that
// size, so that any picture that may be opened is decoded, on a slow machine
// too, while one that declares little cannot take much.
namespace DecodeLimits {

// Reading headers: a few seconds, and a little more for a large file, which
// some checks walk from end to end.
constexpr qint64 headerMilliseconds(qint64 fileBytes)
{
    return 5000 + qMax<qint64>(0, fileBytes) / (20 * 1000);
}

// Decoding a picture of this many pixels, from the moment it was declared:
// two seconds a megapixel, which the slowest decoders (camera raw, JPEG 2000)
// stay well within.
constexpr qint64 decodeMilliseconds(qint64 pixels)
{
    return 10000 + qMax<qint64>(0, pixels) / 500;
}

// Memory before a size is declared: the decoder's libraries and a header's
// worth of buffers.
constexpr qint64 BaseBytes = qint64(1) << 30;

// Memory once a picture whose decoded form takes this many bytes is
// declared: the decoded form, its conversion to 32 bits and its copy for
// the program, and the decoders' own buffers beside them.
constexpr qint64 decodeBytes(qint64 declaredBytes)
{
    return BaseBytes + 4 * qMax<qint64>(0, declaredBytes);
}

} // namespace DecodeLimits

#endif
