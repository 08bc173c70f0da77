#ifndef DAUBRICK_JPEGSCANWORK_H
#define DAUBRICK_JPEGSCANWORK_H

#include <QList>
#include <QtGlobal>

// What decoding a JPEG's scans costs, against the bytes that code them.
//
// libjpeg decodes every scan over every block of the components it names,
// whatever the scan holds: a scan whose data ends early, or codes long runs
// of empty blocks, costs it as much as a full one. A few kilobytes of short
// scans, repeated, held a decoder for minutes on a picture of 12000 x 12000,
// and a few hundred bytes of arithmetic-coded data opened as a blank picture
// of 23170 x 23170. Real files spend bytes on their blocks, so a file's
// scans may cost only in proportion to the bytes that code them, beyond
// what a small picture takes whatever it holds.

namespace JpegScanWork {

// A colour component of a frame: its identifier and how many of its samples
// go to one of the largest across and down (1 to 4 each).
struct Component {
    int id = 0;
    int across = 1, down = 1;
};

// The picture's frame as libjpeg sizes its scans. Empty components where
// libjpeg refuses the frame, and so decodes no scan of it.
struct Frame {
    qint64 width = 0, height = 0;
    bool arithmetic = false;
    QList<Component> components;
};

// One scan: the identifiers of the components it names, and the bytes of
// its coded data, from the end of its header to the marker that ends it.
struct Scan {
    QList<int> components;
    qint64 codedBytes = 0;
};

// Blocks the decoder may decode whatever the data, and how many more each
// coded byte buys, for Huffman and arithmetic coding alike.
//
// The allowance is ten scans of three full components of a picture of 2^22
// pixels, twice what the progressive coding libjpeg writes takes for such a
// picture in 4:4:4: a small picture opens however little its scans hold
// (plain colour, or cut short) and decodes in a fraction of a second.
//
// The ratio stands far above what pictures spend: camera photos code about
// 0.15 blocks a byte, a photo written progressive by libjpeg up to 6.6 at a
// quality of 10, and a blurred picture of 3600 x 2400 written progressive at
// a quality of 30, nearly all of it runs of empty blocks, 19. The repeated
// scans above ask for hundreds of thousands of blocks a byte.
constexpr qint64 AllowanceBlocks = qint64(10) * 3 * ((qint64(1) << 22) / 64);
constexpr qint64 BlocksPerByte = 64;

// The blocks of one component of the frame: ceil(w / 8) x ceil(h / 8) for
// its w x h samples.
qint64 componentBlocks(const Frame &frame, const Component &component);

// The blocks the decoder decodes for a scan of the given components: a scan
// of one component its blocks; one of several whole units of each
// component's blocks (h x v of them a unit), padding past the picture's
// edges included. libjpeg takes the first of the frame's components with a
// scan's identifier; one it does not know it refuses, and costs nothing.
qint64 scanBlocks(const Frame &frame, const QList<int> &components);

// Whether the scans cost more than their bytes buy.
bool costsMoreThanItsBytes(const Frame &frame, const QList<Scan> &scans);

// The most bytes of coded data a scan of this many blocks can take up; the
// decoder never reads further into a scan while decoding its blocks, only
// past what it cannot use on to the next marker. So the decoder is shown
// no more of a scan than this, and a small picture padded with a long run
// of data ends as soon as a short one.
//
// A Huffman-coded block holds at most 64 codes of at most 16 bits, each
// with at most 16 bits of its value (a refining scan a further bit for
// each of its coefficients), 272 bytes; doubled, as every 0xff is followed
// by a stuffed zero, and with a restart marker and its byte of padding after
// every block, 547. An arithmetic-coded block takes at most about 2100
// binary decisions (for each of its 63 coefficients whether the block ends,
// whether it is zero, its sign, up to 15 of its magnitude's category and 14
// of its bits; fewer for its DC value), each narrowing the coder's interval
// by at most 15 bits: 3.9 KB, twice that stuffed. Both are taken with room
// to spare, and every scan gets a few kilobytes more, for the bytes the
// arithmetic decoder reads ahead and for fill bytes before markers.
qint64 scanByteBound(qint64 blocks, bool arithmetic);

// Where coded data ends in p[0, n): the offset of the byte after 0xff that
// makes a marker which ends a scan, anything but a stuffed zero, another
// 0xff (a fill byte) or a restart marker; -1 when none is in the bytes.
// afterFf tells whether the bytes before p ended on a 0xff, and is left
// telling whether these do.
qint64 codedDataEnd(const uchar *p, qint64 n, bool &afterFf);

} // namespace JpegScanWork

#endif
