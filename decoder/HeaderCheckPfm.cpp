#include "HeaderCheckReaders.h"

namespace HeaderCheck {

// PFM (portable float map). The decoder allocates the picture from the
// header, 4 or 12 bytes a pixel, before it reads a sample, and refuses the
// file only once a row is missing. Its header: "PF" (colour) or "Pf" (grey),
// then the width and the height, each found by passing over anything but a
// digit (a '#' passing over everything through the next line feed), read as
// digits into a 32-bit int that wraps, and ended by the one character after
// them, which is taken with the number; then the scale, on a line of at most
// 256 bytes through its line feed. The samples follow that line feed:
// height rows of width x channels 32-bit floats. A file shorter than that is
// refused before the decoder allocates; a header it reads otherwise is left
// to it, and it refuses it.

void readPfm(HeaderSource &source, Verdict &v)
{
    v.result.checked = false;
    Cursor c(source, 0, false);
    const uchar *magic = c.take(2);
    if (!magic || magic[0] != 'P' || (magic[1] != 'F' && magic[1] != 'f'))
        return;
    const qint64 channels = magic[1] == 'F' ? 3 : 1;
    qint64 sides[2] = {};
    for (qint64 &side : sides) {
        quint32 ch = 0;
        for (;;) {
            if (c.left() == 0)
                return;
            ch = c.u8();
            if (ch >= '0' && ch <= '9')
                break;
            if (ch == '#') {
                while (c.left() > 0 && c.u8() != '\n') {
                }
            }
        }
        quint32 value = 0;
        while (ch >= '0' && ch <= '9') {
            value = value * 10 + (ch - '0');
            if (c.left() == 0)
                return;
            ch = c.u8();
        }
        side = qint32(value);
        if (side <= 0)
            return;
    }
    for (int n = 0;; ++n) {
        if (n == 256 || c.left() == 0)
            return;
        if (c.u8() == '\n')
            break;
    }
    v.claim(sides[0], sides[1]);
    if (!v.refused() && product({sides[0], sides[1], channels, 4}) > c.left())
        v.damaged();
}

} // namespace HeaderCheck
