#include "HeaderCheckReaders.h"

#include <QByteArray>

#include <limits>

namespace HeaderCheck {

// Radiance HDR. The decoder allocates the picture from the header, 12 bytes
// a pixel, before it reads a scanline, and refuses the file only once one is
// missing. Its header: lines of at most 256 bytes through their line feed,
// the first starting "#?", up to one that starts with a line feed or a NUL
// byte, then the resolution line. The decoder reads each line as a C string,
// so up to its first NUL byte, and the resolution with sscanf: "-Y %d +X %d",
// else "+X %d +Y %d", both of which it takes as height, then width. The
// scanlines follow that line's line feed, each of one of two forms. Flat: 4
// bytes a pixel. Run-length, which the decoder tries only for widths of 8 to
// 32767: a 4-byte head, then each of the 4 components in packets, the
// shortest of which is a run of up to 127 pixels in 2 bytes. The fewest
// bytes a scanline can take are therefore 4 + 4 x 2 x ceil(width / 127) for
// those widths and 4 x width for the others, and a file that cannot hold
// height of them is refused before the decoder allocates, as is a side of no
// pixels or fewer (a number past an int is cut to one, as sscanf leaves it).
// A header the decoder cannot read is left to it.

namespace {

// The next header line of the decoder's reading, through its line feed.
bool hdrLine(Cursor &c, QByteArray &line)
{
    line.clear();
    while (line.size() < 256 && c.left() > 0) {
        line.append(char(c.u8()));
        if (line.endsWith('\n'))
            return true;
    }
    return false;
}

bool hdrSpace(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

// A number as sscanf's %d reads it: spaces, a sign, digits, held to a long
// and then cut to an int. False without a digit.
bool hdrNumber(const QByteArray &line, qsizetype &i, qint64 &value)
{
    while (i < line.size() && hdrSpace(line[i]))
        ++i;
    const bool negative = i < line.size() && line[i] == '-';
    if (i < line.size() && (line[i] == '-' || line[i] == '+'))
        ++i;
    if (i >= line.size() || line[i] < '0' || line[i] > '9')
        return false;
    constexpr quint64 Beyond = quint64(1) << 63; // beyond any long, either way
    quint64 magnitude = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
        magnitude = magnitude > Beyond / 10 ? Beyond : qMin(Beyond, magnitude * 10 + quint64(line[i] - '0'));
    const qint64 held = negative ? (magnitude == Beyond ? std::numeric_limits<qint64>::min() : -qint64(magnitude))
                                 : qint64(qMin(magnitude, Beyond - 1));
    value = qint32(quint32(quint64(held)));
    return true;
}

// The two numbers of a resolution line in one of its forms, as sscanf reads
// "<first> %d <second> %d" from the line's text.
bool hdrSides(const QByteArray &text, const char *first, const char *second, qint64 &a, qint64 &b)
{
    if (!text.startsWith(first))
        return false;
    qsizetype i = 2;
    if (!hdrNumber(text, i, a))
        return false;
    while (i < text.size() && hdrSpace(text[i]))
        ++i;
    if (text.mid(i, 2) != second)
        return false;
    i += 2;
    return hdrNumber(text, i, b);
}

} // namespace

void readHdr(HeaderSource &source, Verdict &v)
{
    v.result.checked = false;
    Cursor c(source, 0, false);
    QByteArray line;
    if (!hdrLine(c, line) || !line.startsWith("#?"))
        return;
    do {
        if (!hdrLine(c, line))
            return;
    } while (!line.startsWith('\n') && !line.startsWith('\0'));
    if (!hdrLine(c, line))
        return;
    const QByteArray text = line.left(line.indexOf('\0') < 0 ? line.size() : line.indexOf('\0'));
    qint64 height = 0, width = 0;
    if (!hdrSides(text, "-Y", "+X", height, width) && !hdrSides(text, "+X", "+Y", height, width))
        return;
    // No picture has a side of none or fewer pixels; the decoder, given one,
    // allocates from it all the same and writes wherever that leads.
    if (width <= 0 || height <= 0) {
        v.damaged();
        return;
    }
    v.claim(width, height);
    const qint64 scanline = width >= 8 && width <= 32767 ? 4 + 4 * 2 * ceilDiv(width, 127) : 4 * width;
    if (!v.refused() && product({height, scanline}) > c.left())
        v.damaged();
}

} // namespace HeaderCheck
