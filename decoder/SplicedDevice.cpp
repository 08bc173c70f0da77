/*
 * Presents pieces of a source, patched and followed by an ending, as one continuous read-only view
 * with its own position. A read is served from the window in memory if that holds all of it;
 * otherwise the slow path refills the window or, for a large request, reads past it. Both end at a
 * single piece, where the source is positioned, read and patched, so the window holds bytes
 * already patched. FreeImage comes in through callbacks that take the device as their handle.
 */
#include "SplicedDevice.h"

#include "FreeImageQtIO.h"

#include <QIODevice>

#include <cstdio>
#include <cstring>

namespace {

// A window of the view: large enough that a decoder reading byte by byte
// costs one read of the source every 64 KiB, small enough to stay in the
// cache. Windows start on a boundary of 4 KiB, so that a decoder that steps
// back a few bytes at a time stays inside its window.
constexpr qint64 WindowBytes = 64 * 1024;
constexpr qint64 WindowAlignment = 4 * 1024;

} // namespace

SplicedDevice::SplicedDevice(QIODevice *source, qint64 start, const BytePatches &patches,
                             const QList<QPair<qint64, qint64>> &pieces, const QByteArray &ending)
    : m_source(source)
    , m_start(start)
    , m_patches(patches)
    , m_ending(ending)
{
    if (pieces.isEmpty()) {
        m_pieces.append({0, qMax<qint64>(0, source->size() - start), 0});
    } else {
        // Pieces [0, 100) and [300, 350) lie at 0 and 100 in the view; with an ending of 10 bytes
        // the size is 160.
        qint64 at = 0;
        for (const auto &[from, to] : pieces) {
            m_pieces.append({from, to, at});
            at += to - from;
        }
    }
    m_size = m_pieces.last().at + m_pieces.last().to - m_pieces.last().from + m_ending.size();
}

bool SplicedDevice::seek(qint64 pos)
{
    // A position past the end is accepted; reads from there give 0 bytes.
    if (pos < 0)
        return false;
    m_pos = pos;
    return true;
}

qint64 SplicedDevice::read(char *data, qint64 maxSize)
{
    // Most reads are of a few bytes that the window holds, many of one: a
    // call of the C library's copy costs more than the copy then.
    if (m_pos >= m_windowAt && maxSize >= 0 && maxSize <= m_windowAt + m_window.size() - m_pos) {
        const char *from = m_window.constData() + (m_pos - m_windowAt);
        if (maxSize <= 8) {
            for (qint64 i = 0; i < maxSize; ++i)
                data[i] = from[i];
        } else {
            std::memcpy(data, from, size_t(maxSize));
        }
        m_pos += maxSize;
        return maxSize;
    }
    const qint64 got = readSlowly(data, maxSize);
    if (got > 0)
        m_pos += got;
    return got;
}

QByteArray SplicedDevice::read(qint64 maxSize)
{
    // Bounded by what is left of the view, so that a huge maxSize allocates no more than that.
    QByteArray bytes(qsizetype(qBound<qint64>(0, qMin(maxSize, m_size - m_pos), m_size)), Qt::Uninitialized);
    const qint64 got = read(bytes.data(), bytes.size());
    bytes.resize(qsizetype(qMax<qint64>(0, got)));
    return bytes;
}

// Leaves m_pos alone: the caller moves it by the count returned.
qint64 SplicedDevice::readSlowly(char *data, qint64 maxSize)
{
    const qint64 at = m_pos;
    const qint64 n = qMin(maxSize, m_size - at);
    qint64 done = 0;
    while (done < n) {
        const qint64 p = at + done;
        const qint64 windowEnd = m_windowAt + m_window.size();
        if (p >= m_windowAt && p < windowEnd) {
            const qint64 served = qMin(n - done, windowEnd - p);
            std::memcpy(data + done, m_window.constData() + (p - m_windowAt), size_t(served));
            done += served;
            continue;
        }
        if (n - done >= WindowBytes) {
            const qint64 got = readView(p, data + done, n - done);
            if (got < 0)
                return done > 0 ? done : -1;
            return done + got;
        }
        // In a long view, position 10000 gives a window from 8192 to 73728, so 65000 bytes from
        // there take a second window on the next turn.
        const qint64 windowAt = p - p % WindowAlignment;
        m_window.resize(qsizetype(qMin(WindowBytes, m_size - windowAt)));
        const qint64 got = readView(windowAt, m_window.data(), m_window.size());
        // Cut to what was read, so that bytes the source did not give are not served later; after
        // a failure the window is empty.
        m_window.resize(qsizetype(qMax<qint64>(0, got)));
        m_windowAt = windowAt;
        // The window does not reach p, and another turn would repeat the same read. A failure is
        // told only when no byte was served before it.
        if (got <= p - windowAt)
            return done > 0 || got >= 0 ? done : -1;
    }
    return done;
}

qint64 SplicedDevice::readView(qint64 at, char *data, qint64 n)
{
    qint64 done = 0;
    while (done < n) {
        const qint64 got = readPiece(at + done, data + done, n - done);
        if (got < 0)
            return done > 0 ? done : -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

qint64 SplicedDevice::readPiece(qint64 at, char *data, qint64 maxSize)
{
    for (const Piece &piece : std::as_const(m_pieces)) {
        if (at < piece.at || at >= piece.at + piece.to - piece.from)
            continue;
        const qint64 from = piece.from + at - piece.at;
        const qint64 n = qMin(maxSize, piece.to - from);
        if (!m_source->seek(m_start + from))
            return -1;
        const qint64 got = m_source->read(data, n);
        if (got <= 0)
            return got;
        // Patches go by offsets in the source, not in the view, and only over bytes just read: 10
        // bytes from 100 with a patch of 4 at 108 take its first two, in data[8] and data[9].
        for (const auto &[offset, bytes] : std::as_const(m_patches)) {
            const qint64 first = qMax(from, offset);
            const qint64 last = qMin(from + got, offset + bytes.size());
            for (qint64 i = first; i < last; ++i)
                data[i - from] = bytes[i - offset];
        }
        return got;
    }
    // No piece holds this offset, so it lies in the ending or outside the view.
    const qint64 endingAt = m_size - m_ending.size();
    if (at < endingAt || at >= m_size)
        return 0;
    const qint64 n = qMin(maxSize, m_size - at);
    std::memcpy(data, m_ending.constData() + (at - endingAt), size_t(n));
    return n;
}

namespace {

unsigned DLL_CALLCONV splicedRead(void *buffer, unsigned size, unsigned count, fi_handle handle)
{
    return readThroughHandle(static_cast<SplicedDevice *>(handle), buffer, size, count);
}

unsigned DLL_CALLCONV splicedWrite(void *, unsigned, unsigned, fi_handle)
{
    return 0;
}

int DLL_CALLCONV splicedSeek(fi_handle handle, long offset, int origin)
{
    return seekThroughHandle(static_cast<SplicedDevice *>(handle), offset, origin);
}

long DLL_CALLCONV splicedTell(fi_handle handle)
{
    return long(static_cast<SplicedDevice *>(handle)->pos());
}

} // namespace

FreeImageIO SplicedDevice::io()
{
    // The callbacks keep no device of their own: the handle passed along with them must be a
    // SplicedDevice pointer, which they cast back to that type.
    FreeImageIO io;
    io.read_proc = splicedRead;
    io.write_proc = splicedWrite;
    io.seek_proc = splicedSeek;
    io.tell_proc = splicedTell;
    return io;
}
