/*
 * Cuts the byte stream of a pipe into fixed-size records and folds the sizes they report into one
 * running declaration. read() gathers bytes in m_pending and sends each whole record one of three
 * ways: to the end flag, to the callback or to take(). Both m_pending and m_done outlast a call,
 * so a record split between two calls is put together by the second.
 */
#include "DecoderReportReader.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

DecoderReportReader::DecoderReportReader(int fd, qint64 maxBytes)
    : m_fd(fd)
    , m_maxBytes(maxBytes)
{
}

void DecoderReportReader::read(const std::function<void(const DecoderReport &)> &pixelsDone)
{
    char bytes[16 * sizeof(DecoderReport)];
    while (!m_done) {
        const ssize_t n = ::read(m_fd, bytes, sizeof bytes);
        if (n < 0 && errno == EINTR)
            continue;
        // An empty non-blocking pipe (EAGAIN) ends the call here just as end of file does; a
        // partial record stays in m_pending.
        if (n <= 0)
            return;
        m_pending.append(bytes, n);
        while (!m_done && m_pending.size() >= qsizetype(sizeof(DecoderReport))) {
            DecoderReport report;
            std::memcpy(&report, m_pending.constData(), sizeof report);
            m_pending.remove(0, sizeof report);
            if (report.done())
                m_done = true;
            else if (report.pixelsDone())
                pixelsDone(report);
            else
                take(report);
        }
    }
}

void DecoderReportReader::take(const DecoderReport &report)
{
    DeclaredPicture &d = m_declared;
    d.reported = true;
    d.last = report;
    // No picture that may be opened takes more than sixteen bytes a pixel,
    // and the bounds only ever grow to what the largest size reported
    // allows, its buffers counted at no more than that.
    d.pixels = qBound<qint64>(d.pixels, report.pixels, m_maxBytes / 4);
    if (report.type == FIT_UNKNOWN && report.width > 0 && report.height > 0 && report.width * report.height <= d.pixels)
        d.upright = QSize(int(report.width), int(report.height));
    if (report.format == FIF_RAW)
        d.slowestFormat = FIF_RAW;
    if (d.format == FIF_UNKNOWN && report.format > FIF_UNKNOWN && report.format < FreeImage_GetFIFCount())
        d.format = int(report.format);
    // With maxBytes 400 at most 100 pixels count, so a report of 50 pixels and 1000 bytes is
    // counted as 800 bytes.
    d.bytes = qMax(d.bytes, qBound<qint64>(0, report.bytes, 16 * qBound<qint64>(0, report.pixels, m_maxBytes / 4)));
}
