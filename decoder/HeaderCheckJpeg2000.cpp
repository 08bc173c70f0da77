#include "HeaderCheckReaders.h"

namespace HeaderCheck {

// JPEG 2000. The codestream's size marker sets what OpenJPEG allocates: a
// plane of 32-bit samples per component, and coding parameters for every
// component of every tile.

namespace {

void readJ2kCodestream(HeaderSource &source, qint64 start, Verdict &v, qint64 paletteChannels)
{
    Cursor c(source, start, true);
    if (c.u16() != 0xff4f || c.u16() != 0xff51)
        return v.damaged();
    c.skip(4); // length, capabilities
    const qint64 x1 = c.u32(), y1 = c.u32(), x0 = c.u32(), y0 = c.u32();
    const qint64 tileWidth = c.u32(), tileHeight = c.u32(), tileX0 = c.u32(), tileY0 = c.u32();
    const qint64 components = c.u16();
    if (!c.ok() || x1 <= x0 || y1 <= y0 || tileWidth == 0 || tileHeight == 0 || tileX0 > x0 || tileY0 > y0
        || components == 0)
        return v.damaged();
    const qint64 width = x1 - x0;
    const qint64 height = y1 - y0;
    v.claim(width, height);
    if (v.refused())
        return;
    qint64 samples = 0;
    for (qint64 i = 0; i < components; ++i) {
        c.u8();
        const qint64 dx = c.u8();
        const qint64 dy = c.u8();
        if (!c.ok() || dx == 0 || dy == 0)
            return v.damaged();
        samples += (ceilDiv(width, dx) + 1) * (ceilDiv(height, dy) + 1);
    }
    samples += paletteChannels * width * height;
    v.claimBytes(product({samples, 4}));
    if (!v.refused())
        v.claimBytes(product({ceilDiv(x1 - tileX0, tileWidth), ceilDiv(y1 - tileY0, tileHeight), components, 2048}));
}

} // namespace

void readJ2k(HeaderSource &source, Verdict &v)
{
    readJ2kCodestream(source, 0, v, 0);
}

// The boxes of a JP2 file: the codestream, and a palette that OpenJPEG
// expands into a plane per palette column.
void readJp2(HeaderSource &source, Verdict &v)
{
    qint64 paletteChannels = 0;
    struct Range { qint64 pos, end; };
    Range ranges[2] = {{0, source.size()}, {0, 0}};
    int depth = 0;
    while (depth >= 0) {
        Range &r = ranges[depth];
        if (r.pos >= r.end) {
            --depth;
            continue;
        }
        Cursor c(source, r.pos, true);
        qint64 length = c.u32();
        const quint32 type = c.u32();
        qint64 header = 8;
        if (length == 1) {
            const quint64 large = c.u64();
            length = large > quint64(r.end - r.pos) ? -1 : qint64(large);
            header = 16;
        } else if (length == 0) {
            length = r.end - r.pos;
        }
        if (!c.ok() || length < header || length > r.end - r.pos)
            return v.damaged();
        const qint64 data = r.pos + header;
        r.pos += length;
        if (type == tag4('j', 'p', '2', 'c'))
            return readJ2kCodestream(source, data, v, paletteChannels);
        if (type == tag4('j', 'p', '2', 'h') && depth == 0) {
            ranges[1] = {data, data + length - header};
            depth = 1;
        } else if (type == tag4('p', 'c', 'l', 'r')) {
            Cursor palette(source, data + 2, true);
            paletteChannels = palette.u8();
        }
    }
    v.damaged(); // no codestream
}

} // namespace HeaderCheck
