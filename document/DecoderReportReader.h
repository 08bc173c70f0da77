#ifndef DAUBRICK_DECODERREPORTREADER_H
#define DAUBRICK_DECODERREPORTREADER_H

#include "DecoderProtocol.h"

#include <QByteArray>
#include <QSize>

#include <functional>

// What a decoder has declared of its picture so far, as the program counts
// it: each figure only ever grows, and none grows past what a picture that
// may be opened takes, whatever the decoder said.
struct DeclaredPicture
{
    // Whether any size has been reported: until then the decoder is still
    // reading a header.
    bool reported = false;
    // The largest picture declared, in pixels, at most maxBytes / 4.
    qint64 pixels = 0;
    // The most bytes a bitmap or buffer of the decoder's was declared to
    // take, counted at no more than sixteen bytes a pixel of the picture it
    // came with.
    qint64 bytes = 0;
    // Camera raw is developed far more slowly than anything else decodes.
    int slowestFormat = FIF_UNKNOWN;
    // The format the decoder first named, which its header check found the
    // file to be in (the picture it hands back is reported without one).
    int format = FIF_UNKNOWN;
    // Sides declared ahead, of a picture the decoder decodes upright itself
    // (the picture it hands back is reported with its type).
    QSize upright;
    // The last size reported: the picture the decoder says it hands back.
    DecoderReport last;
};

// Reads a decoder's reports from the pipe, which the program reads without
// waiting: a whole record at a time however the bytes arrive, until the
// decoder says its result is complete. Nothing after that is read.
class DecoderReportReader
{
public:
    DecoderReportReader(int fd, qint64 maxBytes);

    // Reads all that has arrived. Each report of pixels done goes to
    // pixelsDone as it comes, in its place among the others.
    void read(const std::function<void(const DecoderReport &)> &pixelsDone);

    bool done() const { return m_done; }
    const DeclaredPicture &declared() const { return m_declared; }

private:
    void take(const DecoderReport &report);

    int m_fd;
    qint64 m_maxBytes;
    QByteArray m_pending;
    bool m_done = false;
    DeclaredPicture m_declared;
};

#endif
