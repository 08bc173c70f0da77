/*
 * Paints a region with pixels borrowed from a source, picking for each the source spot whose
 * surroundings look most like its own. patchSearchFill clips the region and hands it to a
 * PatchSearch, whose init gives the open pixels random source positions and whose run improves
 * them in four passes. Both work on three grids with one cell per region pixel: chosen position,
 * distance and colour. run needs an init that returned true, and dst is written only by the final
 * blend, so the search reads it unchanged.
 */
#include "PatchSearchFill.h"

#include "BlendModes.h"
#include "ImageSurface.h"
#include "KissRandom.h"

#include <QPoint>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>

namespace {

// A distance no real match reaches.
constexpr float unmatched = 9.999999933815813e36f;
// Matches this close are good enough to stop looking.
constexpr float closeEnough = 80.0f;
constexpr int sampleCount = 36;

// Where a patch is compared: 36 spots in a disc of radius 10, the same for
// every fill of the run.
std::array<QPoint, sampleCount> patchSampleOffsets;
std::once_flag patchSampleOffsetsBuilt;

double uniform(KissRandom &random)
{
    return double(random.nextInt()) * 2.3283064359965952e-10;
}

void buildPatchSampleOffsets(KissRandom &random)
{
    bool taken[21][21] = {};
    int n = 0;
    for (int b = 0; b < 6; ++b)
        for (int a = 0; a < 6; ++a) {
            int x = 0;
            int y = 0;
            // The cut to int can put two draws on one spot, so a taken spot is drawn again.
            // Coordinates stay within -9 to 9, and adding 10 makes them valid indexes.
            do {
                const double u1 = uniform(random);
                const double u2 = uniform(random);
                const int radius = int(std::sqrt((u1 + a) / 6.0) * 10.0);
                const double angle = (u2 + b) / 6.0 * 2.0 * M_PI;
                x = int(std::cos(angle) * radius);
                y = int(std::sin(angle) * radius);
            } while (taken[y + 10][x + 10]);
            taken[y + 10][x + 10] = true;
            patchSampleOffsets[size_t(n++)] = QPoint(x, y);
        }
}

// Sums the squared differences of the four bytes, at most 4 * 255 * 255 = 260100, so 36 samples
// still fit an int.
int channelDistance(unsigned int a, unsigned int b)
{
    int sum = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int d = int((a >> shift) & 0xffu) - int((b >> shift) & 0xffu);
        sum += d * d;
    }
    return sum;
}

// The working state of one fill. Source positions are in the source's own
// coordinates (0 .. width - 1, 0 .. height - 1), result positions in the
// fill region's.
class PatchSearch {
public:
    bool init(const ImageSurfaceBase *dst, const ImageSurfaceBase *src, const ImageSurfaceBase *mask,
              const QRect &region);
    void run();
    ImageSurfaceBase *takeResult() { return result.release(); }

private:
    float patchDistance(QPoint t, QPoint s);
    void tryCandidate(QPoint t, QPoint s);
    // A position on one axis of the source within r + 1 below and r - 1
    // above centre, drawn until it lies inside.
    int drawInside(int centre, int r, int size);
    unsigned int sourceAt(QPoint s) const { return source->constPixelPtr(origin.x() + s.x(), origin.y() + s.y())[0]; }
    qsizetype index(QPoint t) const { return qsizetype(t.y()) * width + t.x(); }

    int width = 0;
    int height = 0;
    const ImageSurfaceBase *source = nullptr;
    QPoint origin;
    int sourceWidth = 0;
    int sourceHeight = 0;
    std::unique_ptr<ImageSurfaceBase> result;
    std::unique_ptr<float[]> distances;
    std::unique_ptr<QPoint[]> offsets;
    KissRandom random;
};

// Needs r of at least 1 and a centre inside the source, so that centre itself can be drawn and the
// loop can end. Centre 10 with r = 4 draws 5 to 13; a size of 12 rejects 12 and 13.
int PatchSearch::drawInside(int centre, int r, int size)
{
    int v = 0;
    do {
        v = centre - r - 1 + int(std::floor(uniform(random) * double(2 * r + 1)));
    } while (v < 0 || v >= size);
    return v;
}

bool PatchSearch::init(const ImageSurfaceBase *dst, const ImageSurfaceBase *src, const ImageSurfaceBase *mask,
                       const QRect &region)
{
    random.z = random.jsr = 0x5ace171u;
    random.w = random.jcong = 0xac2221a3u;
    width = region.width();
    height = region.height();
    source = src;
    origin = src->origin();
    sourceWidth = src->width();
    sourceHeight = src->height();
    result = std::make_unique<ImageSurfaceBase>(width, height);
    const qsizetype cells = qsizetype(width) * height;
    distances.reset(new (std::nothrow) float[size_t(cells)]);
    offsets.reset(new (std::nothrow) QPoint[size_t(cells)]);
    // A failed allocation stops the fill here, with dst still untouched.
    if (result->isEmpty() || !distances || !offsets)
        return false;
    const int d = std::max(sourceWidth, sourceHeight) / 2;
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j) {
            const QPoint p(region.left() + j, region.top() + i);
            const qsizetype k = qsizetype(i) * width + j;
            unsigned int *out = result->pixelPtr(j, i);
            // Distance 0 makes run pass over a pixel whose mask byte is 255, yet its dst colour
            // still counts when neighbouring patches are compared.
            if (mask && (mask->pixelAt(p.x(), p.y()) & 0xffu) == 255u) {
                distances[k] = 0.0f;
                offsets[k] = p;
                *out = dst->pixelAt(p.x(), p.y());
                continue;
            }
            const int x = drawInside((sourceWidth - 1) / 2, d, sourceWidth);
            const int y = drawInside((sourceHeight - 1) / 2, d, sourceHeight);
            // The random start is not measured, so the first candidate off the source's edge
            // replaces it.
            distances[k] = unmatched;
            offsets[k] = QPoint(x, y);
            *out = sourceAt(QPoint(x, y));
        }
    return true;
}

float PatchSearch::patchDistance(QPoint t, QPoint s)
{
    // Edge positions score the same as an unmeasured start, and tryCandidate wants a smaller
    // distance, so they never replace anything.
    if (s.x() == 0 || s.y() == 0 || s.x() == sourceWidth - 1 || s.y() == sourceHeight - 1)
        return unmatched;
    std::call_once(patchSampleOffsetsBuilt, [this] { buildPatchSampleOffsets(random); });
    int sum = 0;
    for (const QPoint &o : patchSampleOffsets) {
        const QPoint a(std::clamp(t.x() + o.x(), 0, width - 1), std::clamp(t.y() + o.y(), 0, height - 1));
        const QPoint b(std::clamp(s.x() + o.x(), 0, sourceWidth - 1), std::clamp(s.y() + o.y(), 0, sourceHeight - 1));
        sum += channelDistance(*result->constPixelPtr(a.x(), a.y()), sourceAt(b));
    }
    return float(sum);
}

void PatchSearch::tryCandidate(QPoint t, QPoint s)
{
    // A neighbour's position plus a step can leave the source: with width 10, -1 wraps to 9. The
    // second remainder is needed because % keeps the sign.
    s.setX(((s.x() % sourceWidth) + sourceWidth) % sourceWidth);
    s.setY(((s.y() % sourceHeight) + sourceHeight) % sourceHeight);
    const float d = patchDistance(t, s);
    const qsizetype k = index(t);
    if (d < distances[k]) {
        distances[k] = d;
        offsets[k] = s;
        *result->pixelPtr(t.x(), t.y()) = sourceAt(s);
    }
}

void PatchSearch::run()
{
    const int maxRadius = std::max(sourceWidth, sourceHeight);
    for (int pass = 0; pass < 4; ++pass) {
        // Even passes carry good matches right and down, odd passes left and up.
        const int e = pass % 2 == 0 ? 1 : -1;
        const double probability = 0.01 + 0.02 * pass;
        for (int n = 0; n < height; ++n) {
            const int i = e > 0 ? n : height - 1 - n;
            for (int m = 0; m < width; ++m) {
                const int j = e > 0 ? m : width - 1 - m;
                const QPoint t(j, i);
                if (!(distances[index(t)] > closeEnough))
                    continue;
                // The pixel at j - e was handled just before this one. If it holds (12, 7) and e
                // is 1, this pixel tries (13, 7), which continues the same piece of source.
                if (m > 0)
                    tryCandidate(t, offsets[index(QPoint(j - e, i))] + QPoint(e, 0));
                if (n > 0)
                    tryCandidate(t, offsets[index(QPoint(j, i - e))] + QPoint(0, e));
                const double u = uniform(random);
                if (u >= probability || maxRadius <= 1 || !(distances[index(t)] > closeEnough))
                    continue;
                // A source 64 wide and no taller is searched with radii 64, 32, 16, 8, 4 and 2,
                // each draw centred on the best position so far.
                for (int r = maxRadius; r > 1 && distances[index(t)] > closeEnough; r /= 2) {
                    const QPoint o = offsets[index(t)];
                    const int x = drawInside(o.x(), r, sourceWidth);
                    const int y = drawInside(o.y(), r, sourceHeight);
                    tryCandidate(t, QPoint(x, y));
                }
            }
        }
    }
}

} // namespace

void patchSearchFill(ImageSurfaceBase *dst, const ImageSurfaceBase *source, const ImageSurfaceBase *mask,
                     const StepRect &rect)
{
    // A source of one pixel or none has nothing to search (and no draw
    // could ever land inside it).
    if (!dst || !source || qint64(source->width()) * source->height() < 2)
        return;
    const QRect region = alignToStep(rect, rect.rect() & dst->bounds());
    if (region.isEmpty())
        return;
    PatchSearch search;
    if (!search.init(dst, source, mask, region))
        return;
    search.run();
    const std::unique_ptr<ImageSurfaceBase> result(search.takeResult());
    // The search counts from (0, 0), so the result is moved to the region's place before the
    // blend.
    result->setOrigin(region.topLeft());
    const BlendNormal normal;
    normal.blendMasked(dst, dst, result.get(), mask, rect, 1.0f);
}
