#include "HeaderCheckReaders.h"

#include <limits>

namespace HeaderCheck {

// Netpbm (PBM, PGM, PPM, plain and raw). The decoder reads the samples one
// at a time, and keeps asking for them once the file has ended, so a header
// of a large image over a few bytes takes minutes. The samples have to be in
// the file: raw ones whole, plain ones at least a digit and a separator each.

namespace {

// A header number: whitespace and comments before it; false for anything
// else, or a number beyond what any side can be. The decoder reads a header
// its own way, and a header it would read differently is refused too: it
// ends a comment only at a line feed, where the format ends it at a carriage
// return as well, and it takes the character after a number as part of the
// number, so a comment that starts right there is read as numbers.
bool pnmNumber(Cursor &c, qint64 &value)
{
    int ch = int(c.u8());
    for (;;) {
        if (!c.ok())
            return false;
        if (ch == '#') {
            while (c.ok() && ch != '\n') {
                ch = int(c.u8());
                // A carriage return and line feed end the comment for both.
                if (ch == '\r') {
                    ch = int(c.u8());
                    if (c.ok() && ch != '\n')
                        return false;
                }
            }
        } else if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f') {
            ch = int(c.u8());
        } else {
            break;
        }
    }
    if (ch < '0' || ch > '9')
        return false;
    value = 0;
    while (ch >= '0' && ch <= '9') {
        value = value * 10 + (ch - '0');
        if (value > std::numeric_limits<qint32>::max())
            return false;
        if (c.left() == 0)
            return true;
        ch = int(c.u8());
    }
    if (ch == '#')
        return false;
    // Leave the character after the number unread.
    c.seek(c.pos() - 1);
    return true;
}

} // namespace

void readPnm(HeaderSource &source, Verdict &v)
{
    Cursor c(source, 0, false);
    if (c.u8() != 'P')
        return v.damaged();
    const int kind = int(c.u8()) - '0';
    if (!c.ok() || kind < 1 || kind > 6)
        return v.damaged();
    static const char *const names[] = {"PBM", "PGM", "PPM"};
    v.setFormat(names[(kind - 1) % 3]);
    qint64 width = 0, height = 0, maxValue = 1;
    if (!pnmNumber(c, width) || !pnmNumber(c, height))
        return v.damaged();
    const bool bitmap = kind == 1 || kind == 4;
    if (!bitmap && (!pnmNumber(c, maxValue) || maxValue < 1 || maxValue > 65535))
        return v.damaged();
    v.claim(width, height);
    if (v.refused())
        return;
    const qint64 channels = kind == 3 || kind == 6 ? 3 : 1;
    const qint64 samples = product({width, height, channels});
    qint64 needed;
    if (kind >= 4) {
        c.skip(1); // the one whitespace character before the samples
        needed = bitmap ? product({ceilDiv(width, 8), height}) : product({samples, maxValue > 255 ? 2 : 1});
    } else {
        needed = bitmap ? samples : product({samples, 2}) - 1;
    }
    if (!c.ok() || needed > c.left())
        v.damaged();
}

} // namespace HeaderCheck
