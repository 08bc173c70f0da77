#include "HeaderCheckReaders.h"

#include <cstdio>
#include <cstring>

namespace HeaderCheck {

// XBM: text. The decoder reads the header a line at a time, then the C array
// after the declaration a character a call and, once the file ends, loops on
// whatever its last read left, so every value it reads has to be in the file.
// Its lines are read here as it reads them: up to 512 characters through the
// first line feed, the first that names the array being the declaration
// whatever follows the name.

namespace {

int hexDigit(int ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

} // namespace

void readXbm(HeaderSource &source, Verdict &v)
{
    constexpr int LineBytes = 512; // the decoder's line buffer
    Cursor c(source, 0, false);
    int width = -1, height = -1;
    bool shorts = false;
    for (;;) {
        char line[LineBytes + 1];
        int n = 0;
        bool ended = false;
        while (n < LineBytes && c.left() > 0) {
            line[n++] = char(c.u8());
            if (line[n - 1] == '\n') {
                ended = true;
                break;
            }
        }
        // A full buffer leaves no room for the decoder's terminator, which it
        // writes past the end; a line the file ends inside it never reads,
        // and so it finds no declaration.
        if (n == LineBytes || !ended)
            return v.damaged();
        line[n] = '\0';
        if (std::strlen(line) == LineBytes - 1)
            return v.damaged();
        char name[LineBytes];
        int value = 0;
        if (std::sscanf(line, "#define %511s %d", name, &value) == 2) {
            const char *suffix = std::strrchr(name, '_');
            suffix = suffix ? suffix + 1 : name;
            if (std::strcmp(suffix, "width") == 0)
                width = value;
            else if (std::strcmp(suffix, "height") == 0)
                height = value;
            continue;
        }
        if (std::sscanf(line, "static short %511s = {", name) == 1) {
            shorts = true;
            break;
        }
        if (std::sscanf(line, "static char %511s = {", name) == 1
            || std::sscanf(line, "static unsigned char %511s = {", name) == 1)
            break;
    }
    if (width <= 0 || height <= 0)
        return v.damaged();
    v.claim(width, height);
    if (v.refused())
        return;
    const qint64 rowBytes = (qint64(width) + 7) / 8 + (shorts && width % 16 >= 1 && width % 16 <= 8 ? 1 : 0);
    const qint64 values = rowBytes * height;
    // Each value takes at least one character.
    if (values > c.left())
        return v.damaged();

    auto next = [&c]() { return c.left() > 0 ? int(c.u8()) : -1; };
    if (shorts) {
        for (qint64 done = 0; done < values; done += 2) {
            int ch;
            while ((ch = next()) != 'x') {
                if (ch < 0)
                    return v.damaged();
            }
            for (int digit = 0; digit < 4; ++digit) {
                ch = next();
                if (ch < 0)
                    return v.damaged();
                if (hexDigit(ch) < 0)
                    return; // the decoder stops there with an error
            }
        }
        return;
    }
    for (qint64 done = 0; done < values; ++done) {
        int ch, value;
        do {
            ch = next();
            if (ch < 0)
                return v.damaged();
            value = hexDigit(ch);
        } while (value < 0);
        for (;;) {
            ch = next();
            if (ch < 0)
                return v.damaged();
            const int digit = hexDigit(ch);
            if (digit >= 0) {
                value = value << 4 | digit;
                if (value >= 256)
                    return;
            } else if (ch == 'x' || ch == 'X') {
                if (value != 0)
                    return;
            } else {
                break;
            }
        }
    }
}

} // namespace HeaderCheck
