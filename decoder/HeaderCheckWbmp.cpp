#include "HeaderCheckReaders.h"

namespace HeaderCheck {

// WBMP, which only its name makes: multi-byte integers and extension
// headers. The decoder loops on a stale byte when an extension header runs
// out of file, and reads the pixels a byte a call.

namespace {

bool wbmpInteger(Cursor &c, quint32 &value)
{
    quint64 v = 0;
    for (int i = 0; i < 5; ++i) {
        const quint32 b = c.u8();
        if (!c.ok())
            return false;
        v = (v << 7) | (b & 0x7f);
        if (!(b & 0x80)) {
            value = quint32(v);
            return true;
        }
    }
    return false;
}

} // namespace

void readWbmp(HeaderSource &source, Verdict &v)
{
    Cursor c(source, 0, true);
    quint32 type = 0, width = 0, height = 0;
    if (!wbmpInteger(c, type) || type != 0)
        return v.damaged();
    if (c.u8() & 0x80) {
        quint32 extension = 0x80;
        while (c.ok() && (extension & 0x80)) {
            extension = c.u8();
            quint32 ignored;
            if ((extension & 0x60) == 0x00 && !wbmpInteger(c, ignored))
                return v.damaged();
            if ((extension & 0x60) == 0x60)
                c.skip(((extension & 0x70) >> 4) + (extension & 0x0f));
        }
    }
    // The decoder keeps 16 bits of each.
    if (!wbmpInteger(c, width) || !wbmpInteger(c, height) || width > 0xffff || height > 0xffff)
        return v.damaged();
    v.claim(width, height);
    if (!v.refused() && ceilDiv(width, 8) * qint64(height) > c.left())
        v.damaged();
}

} // namespace HeaderCheck
