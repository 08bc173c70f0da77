#ifndef DAUBRICK_HEADERCHECKJPEG_H
#define DAUBRICK_HEADERCHECKJPEG_H

#include "HeaderCheckSupport.h"
#include "JpegScanWork.h"

#include <QByteArray>
#include <QList>
#include <QPair>

// The walk of a JPEG's segments and of an EXIF block as FreeImage reads
// them (HeaderCheckJpeg.cpp), which the checks of formats that carry EXIF
// the same way (Photoshop, WebP) follow too.

namespace HeaderCheck {

using JpegComponent = JpegScanWork::Component;

struct JpegWalk
{
    HeaderSource &source;
    qint64 thumbnailPixels = 0;
    qint64 exifEntries = 0;
    // The picture's own frame, the first the decoder meets; 0 x 0 when the
    // walk met none. Its marker's code, and its components, which stay
    // empty where the decoder refuses them.
    quint32 frameCode = 0;
    JpegScanWork::Frame frame = {};
    // The frame's scans as the decoder meets them, and where the decoder's
    // view of the file ends, an end marker after it; -1 for the whole file.
    QList<JpegScanWork::Scan> scans = {};
    qint64 decodeEnd = -1;
    // What a header pass needs of the picture: everything up to the end of
    // its first scan's header, then the segments after it that FreeImage
    // would read metadata from; empty when the walk met no scan.
    QList<QPair<qint64, qint64>> headerPieces = {};
};

// What the EXIF reader keeps of one block for the next, in the same bitmap:
// the camera's make and model, which pick how it reads a maker note.
struct ExifCamera
{
    bool hasMake = false, makeIsText = false;
    QByteArray make;
    bool hasModel = false, modelIsText = false;
    qint64 modelBytes = 0;
};

// The block after "Exif\0\0": a TIFF header and its directories, with every
// offset taken from the start of the header.
class ExifBlock
{
public:
    ExifBlock(HeaderSource &source, qint64 start, qint64 length)
        : m_source(source)
        , m_start(start)
        , length(length)
    {
    }
    // Callers keep offset + bytes within the block.
    quint32 u16(qint64 offset) const { return Cursor(m_source, m_start + offset, bigEndian).u16(); }
    quint32 u32(qint64 offset) const { return quint32(Cursor(m_source, m_start + offset, bigEndian).u32()); }
    QByteArray bytes(qint64 offset, qint64 n) const
    {
        const uchar *p = m_source.at(m_start + offset, n);
        return p ? QByteArray(reinterpret_cast<const char *>(p), n) : QByteArray(int(n), '\0');
    }
    qint64 start() const { return m_start; }

private:
    HeaderSource &m_source;
    qint64 m_start;

public:
    const qint64 length;
    bool bigEndian = false;
};

// The block after "Exif\0\0": its TIFF header, then its directories, walked
// as the EXIF reader walks them; false where it would read outside the
// block or do unbounded work. Thumbnails are walked as JPEGs, one level
// deeper.
bool exifIsSafe(JpegWalk &w, ExifBlock block, int depth, ExifCamera &camera);

} // namespace HeaderCheck

#endif // DAUBRICK_HEADERCHECKJPEG_H
