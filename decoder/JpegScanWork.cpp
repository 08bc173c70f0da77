/*
 * Weighs the blocks a JPEG's scans make the decoder work through against the bytes that code them,
 * and finds where coded data ends. Block counts come from the frame's size and sampling alone;
 * summed over the scans, they are set against an allowance plus a rate per coded byte. The marker
 * search stands apart: it takes data buffer by buffer, with one flag carried between calls.
 */
#include "JpegScanWork.h"

#include <QPair>

#include <cstring>
#include <utility>

namespace JpegScanWork {

namespace {

// The bounds of scanByteBound, with room to spare.
constexpr qint64 HuffmanBytesPerBlock = 1024;
constexpr qint64 ArithmeticBytesPerBlock = 16 * 1024;
constexpr qint64 ScanSpareBytes = 8 * 1024;

// Gives the quotient rounded up, not a multiple of b: 17 samples in blocks of 8 make 3.
qint64 roundUp(qint64 a, qint64 b)
{
    return (a + b - 1) / b;
}

// The largest sampling of the frame's components across and down.
QPair<int, int> mostSampling(const Frame &frame)
{
    int across = 1, down = 1;
    for (const Component &c : frame.components) {
        across = qMax(across, c.across);
        down = qMax(down, c.down);
    }
    return {across, down};
}

} // namespace

qint64 componentBlocks(const Frame &frame, const Component &component)
{
    const auto [across, down] = mostSampling(frame);
    const qint64 width = roundUp(frame.width * component.across, across);
    const qint64 height = roundUp(frame.height * component.down, down);
    return roundUp(width, 8) * roundUp(height, 8);
}

qint64 scanBlocks(const Frame &frame, const QList<int> &components)
{
    QList<const Component *> named;
    for (int id : components) {
        for (const Component &c : frame.components) {
            if (c.id == id) {
                named.append(&c);
                break;
            }
        }
    }
    if (named.isEmpty())
        return 0;
    if (components.size() == 1)
        return componentBlocks(frame, *named.first());
    // Units cover the whole picture, so a scan can cost more than its components one by one: 17 x
    // 17 sampled 2x2, 1x1 and 1x1 has 2 x 2 units of 6 blocks, 24, against 9 + 4 + 4.
    const auto [across, down] = mostSampling(frame);
    qint64 unit = 0;
    for (const Component *c : std::as_const(named))
        unit += qint64(c->across) * c->down;
    return roundUp(frame.width, 8 * across) * roundUp(frame.height, 8 * down) * unit;
}

bool costsMoreThanItsBytes(const Frame &frame, const QList<Scan> &scans)
{
    // A scan codes fewer than 2^36 blocks, but a long file may hold
    // millions of scans: the sum stops where no file's bytes could buy it.
    constexpr qint64 Beyond = qint64(1) << 60;
    qint64 blocks = 0, bytes = 0;
    for (const Scan &scan : scans) {
        blocks = qMin(Beyond, blocks + scanBlocks(frame, scan.components));
        // Capped at 2^54, so that the product with BlocksPerByte below stays within 2^60.
        bytes = qMin(Beyond / BlocksPerByte, bytes + scan.codedBytes);
    }
    return blocks > AllowanceBlocks && blocks - AllowanceBlocks > BlocksPerByte * bytes;
}

qint64 scanByteBound(qint64 blocks, bool arithmetic)
{
    return blocks * (arithmetic ? ArithmeticBytesPerBlock : HuffmanBytesPerBlock) + ScanSpareBytes;
}

qint64 codedDataEnd(const uchar *p, qint64 n, bool &afterFf)
{
    qint64 i = 0;
    while (i < n) {
        if (!afterFf) {
            const void *ff = std::memchr(p + i, 0xff, size_t(n - i));
            if (!ff)
                return -1;
            i = static_cast<const uchar *>(ff) - p + 1;
            afterFf = true;
            continue;
        }
        const uchar code = p[i];
        // A second 0xff leaves the flag set, as the byte after it may still make the marker: ff ff
        // d9 gives 2.
        if (code != 0xff) {
            afterFf = false;
            if (code != 0 && (code < 0xd0 || code > 0xd7))
                return i;
        }
        ++i;
    }
    return -1;
}

} // namespace JpegScanWork
