#ifndef DAUBRICK_IMAGEDECODERPROCESS_H
#define DAUBRICK_IMAGEDECODERPROCESS_H

#include "ImageDecode.h"

#include <QString>

class QIODevice;

// The decoder program, found beside the running one.
QString defaultImageDecoder();

// Starts the decoder program ahead of need, so that the first file opened
// does not wait for its libraries to load. decoder is the program to run;
// empty for the default one.
void prepareImageDecoder(const QString &decoder = QString());

// Decodes the image that starts at the device's current position, as
// decodeImage does, in a decoder process of its own: one fresh process for
// this one file, launched by the decoder program from a copy of itself with
// its libraries loaded, handed the file (a regular file's own descriptor,
// else a copy of the device's bytes, within the import limit) and its name. The calling thread waits for it, with
// no event loop, while it stays within the time and memory that the
// picture's declared size allows; a decoder that crashes, runs out of
// either or ends without handing back an image gives an error and no
// bitmap. decoder is the program to run; empty for the default one.
// What a decoded picture's pixels are for: a layer, which takes memory of
// huge pages over as it is, or a bitmap of FreeImage's own that the caller
// keeps. Either is made ready while the decoder works only as far as the
// decoder already holds as much memory of its own, never on its word, and
// else once it is done.
enum class PixelTarget { Layer, Bitmap };

DecodedImage decodeInDecoderProcess(QIODevice *device, const QString &fileName, qint64 maxBytes,
                                    const QString &decoder = QString(), PixelTarget target = PixelTarget::Layer);

#endif
