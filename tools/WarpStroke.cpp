/*
 * Turns a pointer drag into warp parameters and resamples an image through them. update stores the
 * movement as a displaced point, a scale or an angle, and sourcePoint maps an output pixel back to
 * the place it is read from. warpRect walks the destination on the step grid, copying pixels
 * outside the gesture's bounds and handing the columns inside to warpRowSpan. warpComposite either
 * warps straight into dst or cuts, warps and blends the selected pixels. Centre, radius and mode
 * must be set before update, which divides by the radius for Scale.
 */
#include "WarpStroke.h"

#include "BlendModes.h"
#include "ColourTables.h"
#include "ImageSurface.h"
#include "StencilOps.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;
// The pointer must leave this circle about the press point before a
// rotation starts, so that its first direction is well defined.
constexpr float kRotateDeadZone = 20.0f;

// The colour tables as the engine defines them, built here once so that a
// warp never depends on the start-up having built the shared ones.
struct WarpTables {
    std::array<float, 256> byteToFloat;
    std::array<unsigned char, 1024> tenBitToByte;
    WarpTables()
    {
        for (int i = 0; i < 256; ++i)
            byteToFloat[size_t(i)] = float(i) * (1.0f / 255.0f);
        // Pins the top entry to exactly 1, whatever the product above rounds to, so opaque pixels
        // keep their plain colours when premultiplied.
        byteToFloat[255] = 1.0f;
        for (int i = 0; i < 1024; ++i)
            tenBitToByte[size_t(i)] = ::tenBitToByte(i);
    }
};

const WarpTables &warpTables()
{
    static const WarpTables tables;
    return tables;
}

// A pixel as premultiplied floats: alpha, red, green, blue.
struct Premultiplied {
    float a, r, g, b;
};

inline Premultiplied premultiplied(unsigned int p, const float *toFloat)
{
    const float a = toFloat[p >> 24];
    return {a, toFloat[(p >> 16) & 0xff] * a, toFloat[(p >> 8) & 0xff] * a, toFloat[p & 0xff] * a};
}

inline unsigned int channelByte(float c, float scale, const unsigned char *toByte)
{
    // With scale at 1023 / alpha, one product both undoes the premultiplication and gives the
    // 10-bit index: c 0.25 at alpha 0.5 becomes int(0.25 * 2046 + 0.5) = 512. The clamp keeps
    // rounding excess inside the 1024 entries.
    int i = int(c * scale + 0.5f);
    i = i < 0 ? 0 : (i > 1023 ? 1023 : i);
    return toByte[i];
}

// The four pixels about a sample point, the source's default pixel beyond
// its edges (or its wrapped pixels, when it wraps).
struct Neighbours {
    unsigned int p00, p10, p01, p11;
};

inline Neighbours neighbours(const ImageSurfaceBase *source, int x0, int y0)
{
    const QRect b = source->bounds();
    // QRect's right() and bottom() are inclusive, so the strict comparisons keep x0 + 1 and y0 + 1
    // inside as well and the four pixels can be read through pointers.
    if (!source->wrapMode() && x0 >= b.left() && x0 < b.right() && y0 >= b.top() && y0 < b.bottom()) {
        const unsigned int *top = source->constPixelPtr(x0, y0);
        const unsigned int *bottom = top + source->width();
        return {top[0], top[1], bottom[0], bottom[1]};
    }
    return {source->pixelAt(x0, y0), source->pixelAt(x0 + 1, y0), source->pixelAt(x0, y0 + 1),
            source->pixelAt(x0 + 1, y0 + 1)};
}

// The premultiplied bilinear sample of source at (qx, qy).
inline unsigned int sampleBilinear(const ImageSurfaceBase *source, float qx, float qy, const WarpTables &t)
{
    // floor, unlike a plain int cast, keeps the fraction in 0 to 1 left of the origin: qx -0.25
    // gives x0 -1 and fx 0.75.
    const float fx0 = std::floor(qx);
    const float fy0 = std::floor(qy);
    const int x0 = int(fx0);
    const int y0 = int(fy0);
    const float fx = qx - fx0;
    const float fy = qy - fy0;
    const float *toFloat = t.byteToFloat.data();
    const Neighbours n = neighbours(source, x0, y0);
    const Premultiplied p00 = premultiplied(n.p00, toFloat);
    const Premultiplied p10 = premultiplied(n.p10, toFloat);
    const Premultiplied p01 = premultiplied(n.p01, toFloat);
    const Premultiplied p11 = premultiplied(n.p11, toFloat);
    const auto lerp = [](float a, float b, float f) { return a + (b - a) * f; };
    const auto mix = [&](float Premultiplied::*c) {
        return lerp(lerp(p00.*c, p10.*c, fx), lerp(p01.*c, p11.*c, fx), fy);
    };
    const float alpha = mix(&Premultiplied::a);
    // Returning here avoids the division by alpha below. Mixing premultiplied values keeps the
    // colour of transparent pixels out of the result: halfway between opaque red and full
    // transparency, alpha and red are both 0.5, which gives full red at alpha byte 128.
    if (alpha <= 0.0f)
        return 0;
    const float scale = 1023.0f / alpha;
    const unsigned char *toByte = t.tenBitToByte.data();
    const int ab = int(alpha * 255.0f + 0.5f);
    const unsigned int alphaByte = ab > 255 ? 255u : (ab <= 0 ? 0u : unsigned(ab));
    return alphaByte << 24 | channelByte(mix(&Premultiplied::r), scale, toByte) << 16
        | channelByte(mix(&Premultiplied::g), scale, toByte) << 8 | channelByte(mix(&Premultiplied::b), scale, toByte);
}

// One row of warped samples from x0 to x1 at step n; the mode is a template
// argument so that the row's loop carries no switch.
template <int Mode>
void warpRowSpan(unsigned int *out, const ImageSurfaceBase *source, const WarpStroke &g, int x0, int x1, int n, int y,
                 const WarpTables &tables)
{
    for (int x = x0, o = 0; x <= x1; x += n, o += n) {
        float qx, qy;
        g.sourcePoint<Mode>(float(x), float(y), qx, qy);
        out[o] = sampleBilinear(source, qx, qy, tables);
    }
}

} // namespace

void WarpStroke::update(const float p[2], float damping)
{
    // p may be current itself, as when WarpTool::setRadius reruns the update, because both
    // coordinates are read before Pull rewrites them.
    current[0] = p[0];
    current[1] = p[1];
    const float dx = current[0] - centre[0];
    const float dy = current[1] - centre[1];
    switch (mode) {
    case Pull:
        current[0] = centre[0] + damping * dx;
        current[1] = centre[1] + damping * dy;
        // Twice the pull distance keeps the pulled point within half of the falloff circle, which
        // sourcePoint widens to reach when that exceeds the radius. A pull of 50 at radius 60
        // gives a circle of 100.
        reach = 2.0f * std::hypot(current[0] - centre[0], current[1] - centre[1]);
        break;
    case Scale:
        // A drag of one radius to the right gives 0.5, and two radii reach the limit of 1;
        // dragging left gives negative values.
        scale = std::clamp(0.5f * damping * dx / radius, -1.0f, 1.0f);
        break;
    case Rotate: {
        if (!angleStarted && std::hypot(dx, dy) > kRotateDeadZone) {
            startAngle = -std::atan2(dy, dx);
            angleStarted = true;
        }
        if (angleStarted) {
            // startAngle is stored negated, so t is the start direction minus the present one.
            // Both lie within -pi to pi, so a single turn added or removed suffices: from 170 to
            // -170 degrees t is 340, which wraps to -20.
            float t = -(std::atan2(dy, dx) + startAngle);
            if (t > kPi)
                t -= 2.0f * kPi;
            else if (t < -kPi)
                t += 2.0f * kPi;
            rotation = t * damping;
        }
        break;
    }
    default:
        break;
    }
}

QPointF WarpStroke::sourcePoint(float x, float y) const
{
    float qx = x, qy = y;
    switch (mode) {
    case Pull:
        sourcePoint<Pull>(x, y, qx, qy);
        break;
    case Scale:
        sourcePoint<Scale>(x, y, qx, qy);
        break;
    case Rotate:
        sourcePoint<Rotate>(x, y, qx, qy);
        break;
    default:
        break;
    }
    return QPointF(qx, qy);
}

QRect WarpStroke::bounds() const
{
    // Only Pull can act beyond the radius. The rectangle is 2 * n pixels wide: centre 100 and
    // radius 60 give columns 40 to 159, and column 160, a full radius away, has no displacement.
    const float e = mode == Pull ? std::max(reach, radius) : radius;
    const int n = int(std::ceil(e));
    const int x0 = int(centre[0] - float(n));
    const int y0 = int(centre[1] - float(n));
    return QRect(QPoint(x0, y0), QPoint(x0 + 2 * n - 1, y0 + 2 * n - 1));
}

void warpRect(ImageSurfaceBase *dst, const ImageSurfaceBase *source, const WarpStroke &gesture, const StepRect &r)
{
    // dst and source must not share pixels, since a warped pixel reads from other positions that
    // an earlier write could already have changed.
    const QRect v = alignToStep(r, r.rect() & dst->bounds());
    if (v.isEmpty())
        return;
    const int n = r.step;
    const QRect inside = gesture.bounds();
    const WarpTables &tables = warpTables();
    // The columns of v inside the gesture's bounds, on v's grid.
    int first = v.left();
    // Stepping from v.left() instead of jumping to inside.left() keeps first on the grid. With v
    // from 0 to 25, step 4 and bounds starting at 10 and ending beyond 25, first is 12 and last is
    // 24.
    while (first <= v.right() && first < inside.left())
        first += n;
    int last = first;
    while (last + n <= v.right() && last + n <= inside.right())
        last += n;
    // A coarse step can jump right over narrow bounds, so first is tested against both right
    // edges.
    const bool columnsInside = first <= v.right() && first <= inside.right();
    for (int y = v.top(); y <= v.bottom(); y += n) {
        unsigned int *row = dst->pixelPtr(v.left(), y);
        const bool rowInside = columnsInside && y >= inside.top() && y <= inside.bottom();
        for (int x = v.left(), o = 0; x <= v.right(); x += n, o += n) {
            if (rowInside && x == first) {
                unsigned int *out = row + (first - v.left());
                switch (gesture.mode) {
                case WarpStroke::Pull:
                    warpRowSpan<WarpStroke::Pull>(out, source, gesture, first, last, n, y, tables);
                    break;
                case WarpStroke::Scale:
                    warpRowSpan<WarpStroke::Scale>(out, source, gesture, first, last, n, y, tables);
                    break;
                case WarpStroke::Rotate:
                    warpRowSpan<WarpStroke::Rotate>(out, source, gesture, first, last, n, y, tables);
                    break;
                default:
                    warpRowSpan<-1>(out, source, gesture, first, last, n, y, tables);
                    break;
                }
                // x and o advance together to the last warped column, and the loop's own increment
                // then moves both past it.
                o += last - first;
                x = last;
                continue;
            }
            row[o] = source->pixelAt(x, y);
        }
    }
}

void warpComposite(ImageSurfaceBase *dst, const ImageSurfaceBase *lower, const ImageSurfaceBase *source,
                   ImageSurfaceBase *scratch, ImageSurfaceBase *maskOut, const ImageSurfaceBase *selectionCopy,
                   const WarpStroke &gesture, bool wholeLayer, const StepRect &r)
{
    if (wholeLayer) {
        // The warped copy laid over a cleared surface is the warped copy:
        // it is written straight into dst.
        warpRect(dst, source, gesture, r);
        return;
    }
    const BlendNormal normal;
    const BlendStencilInvStepLuma cut;
    // The cut uses the selection as it was at the press, because the preview overwrites the live
    // mask with the warped one.
    cut.blend(dst, lower, selectionCopy, r, 1.0f);
    scratch->clearRect(r);
    warpRect(scratch, source, gesture, r);
    normal.blend(dst, dst, scratch, r, 1.0f);
    if (maskOut) {
        maskOut->clearRect(r);
        maskOut->copyAlphaAsGreyRect(scratch, r);
        // Only pixels on the step grid were warped, but the preview copies the mask at step 1, so
        // the pixels between must be filled too.
        maskOut->fillStepGaps(r);
    }
}
