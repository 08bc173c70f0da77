#ifndef DAUBRICK_DECODELIMITS_H
#define DAUBRICK_DECODELIMITS_H

#include <FreeImage.h>
#include <QtGlobal>

// What one decoder process may take, set by the decoder on itself and
// watched by the program. Until the picture's size is known it may read the
// file's header; once the header declares a size, the bounds grow with that
// size, so that any picture that may be opened is decoded, on a slow machine
// too, while one that declares little cannot take much.
namespace DecodeLimits {

// Reaching a decoder, which is not charged to the file: a launcher that
// runs starts one at once, and one just started answers once it has loaded
// and warmed its libraries, which takes a fraction of a second.
constexpr qint64 LaunchMilliseconds = 2000;
constexpr qint64 StartMilliseconds = 5000;

// Reading headers, and the structures some checks walk from end to end: a
// few seconds, whatever the file's length, as a long file is no reason to
// wait long (a few seconds walk gigabytes of a real file). A header that
// declares its picture has the bound of that picture from then on.
constexpr qint64 HeaderMilliseconds = 5000;

// Decoding a picture of this many pixels, from the moment it was declared,
// on a machine four times slower than the one these were measured on (one
// core of a shared x86-64 server, 3-megapixel files, the slowest kind of
// each format): ten seconds and two a megapixel. The slowest decoders take
// well under a quarter of that: lossless JPEG 2000 0.28 s a megapixel,
// Radiance and OpenEXR (read, then tone-mapped) 0.19, plain-text PPM 0.18,
// lossless WebP and XPM 0.07, the rest of the formats less; a progressive
// JPEG whose frame declares 144 megapixels 0.04. Camera raw is developed
// (demosaiced) by LibRaw, which took 0.85 s a megapixel for a 9-megapixel
// DNG on a loaded machine: five seconds a megapixel.
constexpr qint64 decodeMilliseconds(qint64 pixels, int format = FIF_UNKNOWN)
{
    const qint64 perMegapixel = format == FIF_RAW ? 5000 : 2000;
    return 10000 + qMax<qint64>(0, pixels) * perMegapixel / 1000000;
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
