#ifndef DAUBRICK_HEADERCHECKSUPPORT_H
#define DAUBRICK_HEADERCHECKSUPPORT_H

#include "ImageImportHeaders.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QPair>
#include <QString>

#include <initializer_list>

// What every format's header check reads a file through and reports to.
// Each format's check has a file of its own (HeaderCheck<Format>.cpp); the
// dispatch by format is checkImageHeader's.

namespace HeaderCheck {

// The file from where the check started, read through a window so that
// walking many small blocks costs few device reads. Nothing past the end of
// the file can be read.
class HeaderSource
{
public:
    explicit HeaderSource(QIODevice *device)
        : m_device(device)
        , m_start(device->pos())
        , m_size(qMax<qint64>(0, device->size() - device->pos()))
    {
    }
    ~HeaderSource() { m_device->seek(m_start); }
    HeaderSource(const HeaderSource &) = delete;
    HeaderSource &operator=(const HeaderSource &) = delete;

    qint64 size() const { return m_size; }

    // The n bytes at offset, or null when the file ends before them.
    const uchar *at(qint64 offset, qint64 n)
    {
        if (offset < 0 || n < 0 || n > m_size || offset > m_size - n)
            return nullptr;
        if (offset < m_windowStart || offset + n > m_windowStart + m_window.size()) {
            m_window.clear();
            m_windowStart = offset;
            if (!m_device->seek(m_start + offset))
                return nullptr;
            m_window = m_device->read(qMin(m_size - offset, qMax(n, WindowBytes)));
            if (m_window.size() < n)
                return nullptr;
        }
        return reinterpret_cast<const uchar *>(m_window.constData()) + (offset - m_windowStart);
    }

private:
    static constexpr qint64 WindowBytes = 64 * 1024;
    QIODevice *m_device;
    qint64 m_start;
    qint64 m_size;
    qint64 m_windowStart = 0;
    QByteArray m_window;
};

// Reads numbers one after another. A read past the end of the file fails
// the cursor for good and gives zeros, so that a header is read straight
// through and checked once.
class Cursor
{
public:
    Cursor(HeaderSource &source, qint64 pos, bool bigEndian)
        : m_source(source)
        , m_pos(pos)
        , m_bigEndian(bigEndian)
    {
    }

    bool ok() const { return m_ok; }
    qint64 pos() const { return m_pos; }
    qint64 left() const { return m_source.size() - m_pos; }
    void seek(qint64 pos) { m_pos = pos; }
    void setBigEndian(bool bigEndian) { m_bigEndian = bigEndian; }

    // Moves on without reading; failing when that leaves the file.
    void skip(qint64 n)
    {
        if (n < 0 || n > left())
            m_ok = false;
        else
            m_pos += n;
    }

    const uchar *take(qint64 n)
    {
        const uchar *p = m_ok ? m_source.at(m_pos, n) : nullptr;
        if (!p) {
            m_ok = false;
            return nullptr;
        }
        m_pos += n;
        return p;
    }

    quint64 number(int bytes)
    {
        const uchar *p = take(bytes);
        if (!p)
            return 0;
        quint64 v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= quint64(p[m_bigEndian ? bytes - 1 - i : i]) << (8 * i);
        return v;
    }
    quint32 u8() { return quint32(number(1)); }
    quint32 u16() { return quint32(number(2)); }
    quint32 u32() { return quint32(number(4)); }
    quint64 u64() { return number(8); }

private:
    HeaderSource &m_source;
    qint64 m_pos;
    bool m_bigEndian;
    bool m_ok = true;
};

// Collects what a header reader found: the first reason to refuse wins.
class Verdict
{
public:
    Verdict(const char *format, qint64 maxBytes);

    bool refused() const { return !result.error.isEmpty(); }
    // For a family of formats, the member the file turned out to be.
    void setFormat(const char *format) { m_format = QString::fromLatin1(format); }

    // A bitmap the decoder allocates. A zero side is left to the decoder,
    // which refuses it without allocating.
    void claim(qint64 width, qint64 height);

    // Buffers of the decoder's own, which may hold up to four times what
    // the 32-bit result holds (128-bit float pixels).
    void claimBytes(qint64 bytes);

    // A buffer of the decoder's own far larger than the picture needs.
    void tooMuchMemory();

    // The structure the decoder walks is broken, or the file ends inside it.
    void damaged();

    void refuse(const QString &message);

    ImageHeaderCheck result;

private:
    QString m_format;
    qint64 m_maxBytes;
};

// Bytes the decoder must see replaced, at their offsets in the file.
using Patches = QList<QPair<qint64, QByteArray>>;

constexpr quint32 tag4(char a, char b, char c, char d)
{
    return quint32(quint8(a)) << 24 | quint32(quint8(b)) << 16 | quint32(quint8(c)) << 8 | quint32(quint8(d));
}

inline qint64 ceilDiv(qint64 a, qint64 b)
{
    return (a + b - 1) / b;
}

// The product of sizes read from a file, which may not fit: the largest
// value stands for anything beyond it.
qint64 product(std::initializer_list<qint64> factors);

} // namespace HeaderCheck

#endif // DAUBRICK_HEADERCHECKSUPPORT_H
