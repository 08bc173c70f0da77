#ifndef DAUBRICK_SPLICEDDEVICE_H
#define DAUBRICK_SPLICEDDEVICE_H

#include <FreeImage.h>
#include <QByteArray>
#include <QList>
#include <QPair>

class QIODevice;

// Bytes a decoder is shown in place of a file's own, at offsets from where
// the image starts.
using BytePatches = QList<QPair<qint64, QByteArray>>;

// A file as a decoder is to see it: pieces of it, with a few of its bytes
// replaced, and an ending of its own after them when the pieces leave out
// the rest; read through FreeImage's callbacks (io()) with this as the
// handle.
//
// Several of FreeImage's decoders read a byte or a few at a time through
// their read callback (the Netpbm, XPM and XBM readers, the run-length
// readers of SGI, IFF and BMP, LibRaw's lossless JPEG), so reads are served
// from a window of the view held in memory, which a read of the source
// refills only when a read leaves it, and the callbacks reach it without
// anything in between; a read larger than the window goes to the source
// straight.
class SplicedDevice
{
public:
    // The whole of the source from start on, or the pieces [from, to) of it
    // (offsets from start), one after another.
    SplicedDevice(QIODevice *source, qint64 start, const BytePatches &patches,
                  const QList<QPair<qint64, qint64>> &pieces = {}, const QByteArray &ending = {});
    SplicedDevice(const SplicedDevice &) = delete;
    SplicedDevice &operator=(const SplicedDevice &) = delete;

    qint64 size() const { return m_size; }
    qint64 pos() const { return m_pos; }
    bool isWritable() const { return false; }
    // False for a position before the start.
    bool seek(qint64 pos);
    // Up to maxSize bytes from the position on, fewer only where the view
    // ends; -1 when the source fails before any is read.
    qint64 read(char *data, qint64 maxSize);
    QByteArray read(qint64 maxSize);

    // FreeImage's callbacks over a SplicedDevice handle.
    static FreeImageIO io();

private:
    struct Piece {
        qint64 from, to; // in the source, from where the image starts
        qint64 at;       // where it lies in the view
    };

    qint64 readSlowly(char *data, qint64 maxSize);
    // Up to n bytes of the view from at, read from the source.
    qint64 readView(qint64 at, char *data, qint64 n);
    // What lies at `at` in the view, up to the end of its piece.
    qint64 readPiece(qint64 at, char *data, qint64 maxSize);

    QIODevice *m_source;
    qint64 m_start;
    BytePatches m_patches;
    QList<Piece> m_pieces;
    QByteArray m_ending;
    qint64 m_size = 0;
    qint64 m_pos = 0;
    QByteArray m_window;
    qint64 m_windowAt = 0;
};

#endif
