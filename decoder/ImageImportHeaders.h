#ifndef DAUBRICK_IMAGEIMPORTHEADERS_H
#define DAUBRICK_IMAGEIMPORTHEADERS_H

#include <FreeImage.h>
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

class QIODevice;

// What a file's own header says, read before FreeImage decodes the file.
// Several of FreeImage's decoders allocate whatever size a header claims,
// cannot read their header alone, loop for ever once the data ends early, or
// write past their buffers on values no real file holds. For those formats
// the header, and the structure the decoder will walk, are read here first,
// every read bounded by the file's size.
struct ImageHeaderCheck
{
    // Whether the size has been checked here; without that the caller has
    // to learn it some other way before decoding.
    bool checked = false;
    // Why the file must not be decoded; empty when it may be.
    QString error;
    // The file stores its colours multiplied by alpha (TIFF ExtraSamples 1),
    // which FreeImage hands on as they are.
    bool premultipliedAlpha = false;
    // Bytes the decoder must see replaced, at their offsets from where the
    // check started, and a colour profile hidden from the decoder that way,
    // to be attached to the decoded bitmap.
    QList<QPair<qint64, QByteArray>> patches;
    QByteArray iccProfile;
    // The largest picture the header declares, in pixels, and the most bytes
    // a decoder's own buffers take for it; 0 where the check read no size.
    qint64 declaredPixels = 0;
    qint64 declaredBytes = 0;
    // The stretches of the file, [from, to) from where the check started,
    // that the decoder's header pass is shown, ended by an end marker of the
    // format's; empty for the whole file.
    QList<QPair<qint64, qint64>> headerPassPieces;
    // Where the decoder's view of the file ends, from where the check
    // started, an end marker of the format's after it; -1 for the whole
    // file. Past it lies nothing the decoder could use but more of a run
    // it would only read through.
    qint64 decodeEnd = -1;
};

// Checks the file of the given format that starts at the device's current
// position, and leaves the device there. maxBytes is the import limit: no
// bitmap of width x height x 4 bytes at or beyond it is decoded.
// The text of an import message, translated in the one context of image import.
QString importText(const char *text);

ImageHeaderCheck checkImageHeader(FREE_IMAGE_FORMAT format, QIODevice *device, qint64 maxBytes);

#endif
