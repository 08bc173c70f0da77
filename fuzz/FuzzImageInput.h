#ifndef DAUBRICK_FUZZIMAGEINPUT_H
#define DAUBRICK_FUZZIMAGEINPUT_H

#include <QBuffer>
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// An input of the image harnesses: its first byte picks the file name the
// decoder is given, so that both the SOIL path and FreeImage's name fallback
// are reached, and the rest is the file. The second half of the names are
// the formats FreeImage knows only by name, or reaches through its name
// fallback; byte values 0-7 and 0xff pick what they picked when the table
// had eight names, so that old inputs keep their meaning.
struct FuzzImageInput
{
    FuzzImageInput(const uint8_t *data, size_t size)
    {
        static const char *const names[] = {"input.dds",  "input.png", "input.jpg", "input.tif",
                                            "input.bmp",  "input.tga", "input.gif", "input.DDS",
                                            "input.wbmp", "input.sgi", "input.xbm", "input.iff",
                                            "input.koa",  "input.j2k", "input.mng", "input.DDS"};
        name = QString::fromLatin1(names[data[0] % (sizeof(names) / sizeof(names[0]))]);
        file.setData(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
        file.open(QIODevice::ReadOnly);
    }
    QString name;
    QBuffer file;
};

#endif
