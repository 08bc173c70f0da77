/*
 * Replaces a painted area with pixels from elsewhere on the same surface. apply() checks that
 * there is something to work on, calls capture() before any layer pixel is healed, and rewrites
 * the stroke buffer as a grey mask. heal() then tries random shifts of the stroke's rectangle,
 * keeps the one whose histograms lie nearest to those of the soft edge, spreads the edge's colour
 * differences over the rectangle and blends the corrected copy in through the mask. The buffer is
 * both stroke and mask, so it can be cleared only after heal() returns.
 */
#include "SpotHealCommand.h"

#include "BlendModes.h"
#include "ConvolutionPyramid.h"
#include "ImageSurface.h"
#include "Layer.h"
#include "Paint16Surface.h"
#include "Project.h"
#include "ScopedWaitCursor.h"
#include "Selection.h"

#include <algorithm>
#include <cmath>

namespace {

// The search draws at most this many shifts and compares at most
// maxCandidates of those that fit.
constexpr int maxAttempts = 256;
constexpr int maxCandidates = 64;

bool isPartial(unsigned int maskPixel)
{
    // The mask holds the same grey in each colour byte, so the lowest byte is enough. 0 lies
    // outside the stroke and 255 is fully covered; neither belongs to the soft edge.
    const unsigned int m = maskPixel & 0xffu;
    return m >= 1 && m <= 254;
}

// A draw in [-1, 1).
float signedDraw(KissRandom &random)
{
    // The factor is about 2^-31, so a raw draw of 0 gives -1 and one of 2^31 gives about 0.
    return float(double(random.nextInt()) * 4.6566128719931904e-10 - 1.0);
}

int channel(unsigned int pixel, int shift)
{
    return int((pixel >> shift) & 0xffu);
}

} // namespace

float HealHistograms::redMass() const
{
    // add() puts each pixel into exactly one red bin, so before any scaling this sum is the number
    // of pixels added.
    float sum = 0.0f;
    for (float v : red)
        sum += v;
    return sum;
}

HealHistograms ringHistograms(const ImageSurfaceBase *target, const ImageSurfaceBase *greyMask, const QRect &r)
{
    HealHistograms ring;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (isPartial(greyMask->pixelAt(x, y)))
                ring.add(target->pixelAt(x, y));
    const float mass = ring.redMass();
    if (mass <= 0.0f)
        return ring;
    // With 20 partial pixels in a 10 by 8 rectangle the scale is 80 / 20 = 4. Each channel then
    // sums to 80, like a candidate that counts all its pixels.
    const float scale = float(qint64(r.width()) * r.height()) / mass;
    for (auto *bins : {&ring.red, &ring.green, &ring.blue})
        for (float &v : *bins)
            v *= scale;
    return ring;
}

float histogramDistance(const HealHistograms &ring, const HealHistograms &candidate)
{
    float distance = 0.0f;
    const std::array<float, 32> *a[3] = {&ring.red, &ring.green, &ring.blue};
    const std::array<float, 32> *b[3] = {&candidate.red, &candidate.green, &candidate.blue};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 32; ++i) {
            const float p = (*a[c])[size_t(i)];
            const float q = (*b[c])[size_t(i)];
            // Bins that are equal, two empty ones above all, are skipped, which keeps 0 / 0 out of
            // the sum. Bins of 4 and 1 add 9 / 4 = 2.25.
            if (p != q)
                distance += (p - q) * (p - q) / std::max(p, q);
        }
    return distance;
}

KissRandom &spotHealRandom()
{
    static KissRandom random = [] {
        KissRandom r;
        r.z = r.jsr = 0x942fa3dau;
        r.w = r.jcong = 0x2b853bc9u;
        return r;
    }();
    return random;
}

void initSpotHealRandom()
{
    // Puts back the seeds of the first use, so the draws that follow repeat from the start of the
    // sequence.
    KissRandom &r = spotHealRandom();
    r.z = r.jsr = 0x942fa3dau;
    r.w = r.jcong = 0x2b853bc9u;
}

SpotHealCommand::SpotHealCommand()
{
    setName(tr("Spot Heal"));
}

SpotHealCommand::SpotHealCommand(SpotHealTool *healTool)
    : SpotHealCommand()
{
    tool = healTool;
}

void SpotHealCommand::apply(Project *project)
{
    const QRect image = project ? QRect(0, 0, project->width, project->height) : QRect();
    if (!project || !dirtyRegion.intersects(image)) {
        failed = true;
        return;
    }
    ScopedWaitCursor waitCursor;
    Layer *layer = project->selectedLayer();
    ImageSurfaceBase *surface = layer ? layer->editSurface() : nullptr;
    Paint16Surface *buffer = project->strokeBuffer;
    // Healed or not, the stroke leaves the buffer.
    const auto clearStroke = [&] {
        if (buffer)
            buffer->clearRect(StepRect(dirtyRegion & buffer->bounds(), 1));
    };
    if (!surface || !buffer) {
        clearStroke();
        failed = true;
        return;
    }
    target = surface;
    growTargetToRegion(project, target);
    // The mask loop below walks a raw pointer along each buffer row, so the region has to lie
    // inside the buffer as well as the image.
    dirtyRegion &= image & buffer->bounds();
    if (dirtyRegion.isEmpty() || !capture(target)) {
        clearStroke();
        failed = true;
        return;
    }

    // The stroke's coverage, limited by the selection, becomes a grey mask
    // in the stroke buffer's own pixels.
    const Selection *selection = project->selection;
    const ImageSurfaceBase *selected = selection && !selection->isClear() ? selection->mask() : nullptr;
    for (int y = dirtyRegion.top(); y <= dirtyRegion.bottom(); ++y) {
        unsigned int *p = buffer->pixelPtr(dirtyRegion.left(), y);
        for (int x = dirtyRegion.left(); x <= dirtyRegion.right(); ++x, ++p) {
            // Coverage is the top byte. A coverage of 200 under a selection value of 128 becomes
            // 128 * 200 / 255 = 100, stored as 0xff646464.
            unsigned int a = *p >> 24;
            if (selected)
                a = ((selected->pixelAt(x, y) & 0xffu) * a) / 255u;
            *p = 0xff000000u + a * 0x010101u;
        }
    }
    heal(target, buffer);
    clearStroke();
    cropTarget(target);
    emit target->dataChanged();
}

bool SpotHealCommand::heal(ImageSurfaceBase *surface, ImageSurfaceBase *greyMask)
{
    const QRect r = dirtyRegion;
    const int w = r.width();
    const int h = r.height();
    // A single pixel has no surroundings to blend into, and a stroke
    // without a soft edge has no colours to match: both leave the layer.
    if (qint64(w) * h < 2)
        return false;
    const HealHistograms ring = ringHistograms(surface, greyMask, r);
    if (!(ring.redMass() > 0.0f))
        return false;

    KissRandom &random = spotHealRandom();
    const QRect bounds = surface->bounds();
    float best = 1000000.0f;
    int dx = 0;
    int dy = 0;
    int valid = 0;
    for (int attempts = 0; valid < maxCandidates && attempts < maxAttempts; ++attempts) {
        const float r1 = signedDraw(random);
        const float r2 = signedDraw(random);
        // A shift reaches up to four times the region's size either way. For a width of 20, a draw
        // of 0.5 moves the candidate 40 pixels to the right.
        const int ty = int(r1 * float(4 * h));
        const int tx = int(r2 * float(4 * w));
        const QRect candidate = r.translated(tx, ty);
        // An overlapping candidate would copy part of the blemish itself, and one beyond the
        // bounds would be read outside the surface. Either costs an attempt but does not count as
        // valid.
        if (candidate.intersects(r) || !bounds.contains(candidate))
            continue;
        HealHistograms seen;
        for (int y = candidate.top(); y <= candidate.bottom(); ++y) {
            const unsigned int *p = surface->constPixelPtr(candidate.left(), y);
            for (int x = 0; x < w; ++x)
                seen.add(p[x]);
        }
        const float distance = histogramDistance(ring, seen);
        if (distance < best) {
            best = distance;
            dx = tx;
            dy = ty;
        }
        ++valid;
    }
    // No copy of the region fitted beside it, for instance on a layer hardly larger than the
    // stroke. No pixel has been changed yet.
    if (valid == 0)
        return false;

    // The colour differences on the soft edge, spread over the region.
    CellImage difference;
    if (!difference.allocate(w, h))
        return false;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            if (!isPartial(greyMask->pixelAt(x, y)))
                continue;
            const unsigned int t = surface->pixelAt(x, y);
            const unsigned int s = surface->pixelAt(x + dx, y + dy);
            float *cell = difference.cell(x - r.left(), y - r.top());
            // A cell holds a weight, then the blue, green and red differences. A target value of
            // 120 over a source value of 100 is stored as 20 / 255, about 0.078.
            cell[0] = 1.0f;
            for (int c = 0; c < 3; ++c)
                cell[c + 1] = float(channel(t, 8 * c) - channel(s, 8 * c)) / 255.0f;
        }
    if (!membraneInterpolate(difference))
        return false;

    ImageSurfaceBase patch(r);
    if (patch.isEmpty())
        return false;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        unsigned int *out = patch.pixelPtr(r.left(), y);
        for (int x = r.left(); x <= r.right(); ++x, ++out) {
            const unsigned int s = surface->pixelAt(x + dx, y + dy);
            const float *cell = difference.cell(x - r.left(), y - r.top());
            const float weight = cell[0];
            // Opacity stays that of the healed pixel; only the colours come from the source.
            unsigned int pixel = surface->pixelAt(x, y) & 0xff000000u;
            for (int c = 0; c < 3; ++c) {
                // Where nothing reached a cell it keeps the source colour.
                const float shift = weight > 0.0f ? 255.0f * cell[c + 1] / weight : 0.0f;
                // A source value of 100 with a cell value of 0.04 at weight 0.5 moves by 20.4 and
                // rounds to 120. The clamp keeps a channel from spilling into its neighbour's
                // bits.
                const float v = std::clamp(float(channel(s, 8 * c)) + shift, 0.0f, 255.0f);
                pixel |= unsigned(std::lrintf(v)) << (8 * c);
            }
            *out = pixel;
        }
    }
    const BlendNormal normal;
    normal.blendMasked(surface, surface, &patch, greyMask, StepRect(r, 1), 1.0f);
    return true;
}
