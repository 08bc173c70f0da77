/*
 * Turns pointer samples into dabs and hands them to a surface. begin resets the state and feeds
 * the first point through addPoint, which cuts a move into steps and passes each to emitDabs;
 * there dabs are spaced, jittered, coloured with the help of pickUpColour and submitted. The
 * carried distance, pressure, position and colour link one segment to the next, so points must
 * come in path order after begin. dirtyRect gathers the bounds of what was submitted, for the
 * owner to read and clear. strokeStrips stands apart and works on a plain rectangle.
 */
#include "BrushStroke.h"

#include "BrushPresets.h"
#include "BrushSettings.h"
#include "BrushSurface.h"
#include "ColourTables.h"
#include "Dab.h"
#include "ImageSurface.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The engine has no speed or tilt input: those controllers read 0.
float controllerValue(BrushSettings::Controller c, float pressure)
{
    switch (c) {
    case BrushSettings::Constant:
        return 1.0f;
    case BrushSettings::Pressure:
        return pressure;
    default:
        return 0.0f;
    }
}

// Dab centres beyond this are not drawn: their bounds would not fit an int.
constexpr double farCoordinate = 1.0e9;

// Segments are cut into at most this many steps, so that a wild pointer
// position costs a bounded number of calls rather than an overflow.
constexpr float maxSteps = 1.0e6f;

} // namespace

void BrushStroke::begin(BrushSettings *settings, BrushSurface *surface, const ImageSurfaceBase *sample,
                        const float pos[2], float pressure)
{
    dirtyRect = QRect();
    segmentStart[0] = prevDabPos[0] = lastPoint[0] = pos[0];
    segmentStart[1] = prevDabPos[1] = lastPoint[1] = pos[1];
    lastPressure = dabPressure = pressure;
    sampleSurface = sample;
    colourToFloat(settings->baseCol(), carriedColour);
    // An oriented dab needs a direction, which the first point cannot give: a carry of 1 exceeds
    // the zero-length first segment, so the first dab waits for that much travel. With a carry of
    // 0 the addPoint below places a dab at once.
    carry = settings->orientAlongPath() ? 1.0f : 0.0f;
    addPoint(settings, surface, pos, pressure);
}

bool BrushStroke::addPoint(BrushSettings *settings, BrushSurface *surface, const float pos[2], float pressure)
{
    if (pressure == 0.0f) {
        // An oriented stroke that ends before any dab was submitted, such as a click without a
        // move, still leaves a mark: with carry at 0 emitDabs draws at the segment start.
        if (settings->orientAlongPath() && dirtyRect.isEmpty()) {
            carry = 0.0f;
            if (lastPressure != 0.0f)
                emitDabs(settings, surface, lastPressure, pos);
        }
        return false;
    }
    // A point that is not a number goes nowhere; the stroke goes on.
    if (!std::isfinite(pos[0]) || !std::isfinite(pos[1]) || std::isnan(pressure))
        return true;

    const float dx = pos[0] - lastPoint[0];
    const float dy = pos[1] - lastPoint[1];
    const float length = std::sqrt(dx * dx + dy * dy);
    // A move of 100 at size 20 gives 100 / 40 = 2.5, so two steps, with position and pressure
    // interpolated at 0.5 and 1. Size 0 without movement gives 0 / 0, which the finite check turns
    // into one step.
    const float steps = std::min(length / (2.0f * settings->size()), maxSteps);
    const int count = std::max(1, std::isfinite(steps) ? int(steps) : 1);
    for (int i = 1; i <= count; ++i) {
        const float f = float(i) / float(count);
        const float point[2] = {lastPoint[0] + f * dx, lastPoint[1] + f * dy};
        const float p = lastPressure + f * (pressure - lastPressure);
        if (p == 0.0f || !emitDabs(settings, surface, p, point))
            return false;
    }
    lastPoint[0] = pos[0];
    lastPoint[1] = pos[1];
    lastPressure = pressure;
    return true;
}

// Walks from segmentStart to pos, with carry as the distance of the next dab from the start. With
// carry 0, length 10 and a step of 4, dabs fall at 0, 4 and 8 and carry reaches 12; taking off the
// length leaves 2 for the next segment, so spacing runs on across the cuts.
bool BrushStroke::emitDabs(BrushSettings *settings, BrushSurface *surface, float pressure, const float pos[2])
{
    const float sx = segmentStart[0];
    const float sy = segmentStart[1];
    const float ex = pos[0] - sx;
    const float ey = pos[1] - sy;
    const float dist = std::sqrt(ex * ex + ey * ey);
    float base[4];
    colourToFloat(settings->baseCol(), base);

    BrushSettings::BrushParam &size = settings->sizeParam;
    BrushSettings::BrushParam &hardness = settings->hardnessParam;
    BrushSettings::BrushParam &position = settings->positionParam;
    BrushSettings::BrushParam &smudge = settings->smudgeParam;
    BrushSettings::BrushParam &colour = settings->colourParam;
    BrushSettings::BrushParam &flow = settings->flowParam;
    BrushSettings::BrushParam &angle = settings->angleParam;
    const QRect bounds = surface->bounds();
    const QList<ImageSurfaceBase *> &mips = settings->dabMips();
    const bool hasTip = settings->brushDab() && settings->brushDab()->image && !mips.isEmpty();

    while (carry <= dist) {
        const float t = dist > 0.0f ? carry / dist : 0.0f;
        const float p = (1.0f - t) * dabPressure + t * pressure;
        auto C = [p](BrushSettings::Controller c) { return controllerValue(c, p); };

        // Size 20 under Constant control with scatter 0.5 and a draw of 0.75 gives 0.5 * (20 + 0.5
        // * 0.5 * 20) = 12.5.
        const float radius = 0.5f
            * (size.value * C(size.control)
               + size.scatter * (2.0f * C(size.scatterControl) * size.random.next() - 1.0f) * size.value);
        const float h = hardness.value * C(hardness.control)
            + hardness.scatter * C(hardness.scatterControl) * hardness.random.next();
        // The lower bound of 1 keeps carry moving when spacing or radius is 0.
        const float step = std::max(1.0f, 2.0f * settings->spacing() * radius);
        // Softness widens the dab: hardness 1 keeps the radius, hardness 0 doubles it.
        const float R = std::max(0.75f, radius * (2.0f - h));
        const float cx = sx + t * ex;
        const float cy = sy + t * ey;
        const float x =
            cx + (4.0f * R * C(position.scatterControl) * position.random.next() - 2.0f * R) * position.scatter;
        const float y =
            cy + (4.0f * R * C(position.scatterControl) * position.random.next() - 2.0f * R) * position.scatter;

        const float at[2] = {x, y};
        float pick[4];
        pickUpColour(settings, surface, at, R, pick);
        // The carried colour first drifts a tenth of the way back to the brush colour, then moves
        // towards the canvas by the smudge amount. From 0.5 with base 1, pick 0 and smudge 0.5 it
        // goes to 0.55, then 0.275. Without smudge it stays at the brush colour.
        for (int i = 0; i < 4; ++i)
            carriedColour[i] += (base[i] - carriedColour[i]) * 0.1f;
        const float m =
            smudge.value * C(smudge.control) + smudge.scatter * C(smudge.scatterControl) * smudge.random.next();
        for (int i = 0; i < 4; ++i)
            carriedColour[i] += (pick[i] - carriedColour[i]) * m;

        float rgba[4];
        for (int i = 2; i >= 0; --i)
            rgba[i] =
                carriedColour[i] + (2.0f * C(colour.scatterControl) * colour.random.next() - 1.0f) * colour.scatter;
        rgba[3] = flow.value * C(flow.control) + flow.scatter * C(flow.scatterControl) * flow.random.next();

        float a = ((360.0f * C(angle.scatterControl) * angle.random.next() - 180.0f) * angle.scatter
                   + angle.value * C(angle.control))
            * 0.017453292519943295f;
        // The direction is taken between unscattered centres, so position jitter does not turn the
        // dab. Equal centres have no direction and add nothing.
        if (settings->orientAlongPath() && (cx != prevDabPos[0] || cy != prevDabPos[1]))
            a += std::atan2(cy - prevDabPos[1], cx - prevDabPos[0]);
        const float dabAngle = -a;

        // Half the side of the upright box around a square of half side R turned by dabAngle. At
        // 45 degrees and R = 10 this is 14.14, so K is 15 and the box is 31 wide.
        const double e = double(R)
            * std::max(std::fabs(std::cos(dabAngle) + std::sin(dabAngle)),
                       std::fabs(std::cos(dabAngle) - std::sin(dabAngle)));
        const double K = std::ceil(e);
        const double x0 = std::trunc(double(x) - K);
        const double y0 = std::trunc(double(y) - K);
        const double n = std::trunc(2.0 * K + 1.0);
        // Checked in double before the casts below, as converting an out-of-range float to int is
        // undefined. A dab that fails is skipped, but carry still advances past it.
        const bool placeable = std::isfinite(x0) && std::isfinite(y0) && std::isfinite(n)
            && std::fabs(x0) < farCoordinate && std::fabs(y0) < farCoordinate && n < farCoordinate;

        if (placeable) {
            Dab dab;
            dab.colour = floatToColour(rgba);
            dab.x = x;
            dab.y = y;
            dab.size = 2.0f * R;
            dab.angle = dabAngle;
            dab.hardness = h;
            dab.texture = settings->surfaceTexture();
            dab.textureDepth = settings->surfaceHeight();
            dab.bounds = QRect(int(x0), int(y0), int(n), int(n));
            if (hasTip) {
                const float w0 = float(mips.first()->width());
                // Picks the mip level by how far the tip must shrink: a 256 wide tip for a dab 60
                // wide gives log2(4.27), floored to level 2. Dabs larger than the tip clamp to
                // level 0.
                const float level = std::floor(std::log2(w0 / (2.0f * R)));
                const int last = int(mips.size()) - 1;
                const int index = std::isnan(level) ? 0 : int(std::clamp(level, 0.0f, float(last)));
                dab.tip = mips.at(index);
            }
            if (dab.bounds.intersects(bounds)) {
                // Each submission gets its own heap copy, which is not touched again here.
                surface->submitDab(new Dab(dab));
                dirtyRect |= dab.bounds;
            }
            // A dab crossing an edge shows again at the opposite one: on a surface 100 wide, a box
            // covering 95 to 105 is repeated at -5 to 5. Copies that miss the surface are dropped.
            if (settings->wrapEdges()) {
                const int W = bounds.width();
                const int H = bounds.height();
                const QPoint shifts[4] = {{-W, 0}, {W, 0}, {0, -H}, {0, H}};
                for (const QPoint &shift : shifts) {
                    const QRect moved = dab.bounds.translated(shift);
                    if (!moved.intersects(bounds))
                        continue;
                    auto *copy = new Dab(dab);
                    copy->x += float(shift.x());
                    copy->y += float(shift.y());
                    copy->bounds = moved;
                    surface->submitDab(copy);
                    dirtyRect |= moved;
                }
            }
        }
        carry += step;
        prevDabPos[0] = cx;
        prevDabPos[1] = cy;
    }
    carry -= dist;
    dabPressure = pressure;
    segmentStart[0] = pos[0];
    segmentStart[1] = pos[1];
    return true;
}

// Averages 25 samples on a five by five grid; at radius 10 the offsets are -10, -6, -2, 2 and 6 on
// each axis. Without a sample surface the result is opaque black.
void BrushStroke::pickUpColour(BrushSettings *, BrushSurface *, const float pos[2], float radius, float rgba[4]) const
{
    if (!sampleSurface) {
        rgba[0] = rgba[1] = rgba[2] = 0.0f;
        rgba[3] = 1.0f;
        return;
    }
    float sumA = 0.0f;
    float sum[3] = {0.0f, 0.0f, 0.0f};
    auto coordinate = [](float v) {
        // Far outside every surface: read as the default pixel (or wrapped).
        return std::isfinite(v) && std::fabs(v) < 2.0e9f ? int(v) : INT_MIN / 2;
    };
    for (int i = 0; i < 5; ++i) {
        const int sy = coordinate(pos[1] - radius + float(i) * 0.4f * radius);
        for (int j = 0; j < 5; ++j) {
            const int sx = coordinate(pos[0] - radius + float(j) * 0.4f * radius);
            const unsigned int px = sampleSurface->pixelAt(sx, sy);
            const float a = float(px >> 24) / 255.0f;
            if (a > 0.0f) {
                sumA += a;
                sum[0] += a * float((px >> 16) & 0xffu);
                sum[1] += a * float((px >> 8) & 0xffu);
                sum[2] += a * float(px & 0xffu);
            }
        }
    }
    // Weighting by alpha keeps clear pixels from darkening the colour: 5 opaque red samples among
    // 25 give full red with alpha 0.2. If all are clear the sums are 0 and the division is
    // skipped.
    for (int c = 0; c < 3; ++c)
        rgba[c] = (sumA > 0.0f ? sum[c] / sumA : sum[c]) / 255.0f;
    rgba[3] = sumA * 0.04f;
}

// Continues from segmentStart under the same carry as a stroke, so nothing is placed if the next
// dab lies beyond pos. lastPoint and lastPressure are left alone.
void BrushStroke::stampAt(BrushSettings *settings, BrushSurface *surface, const float pos[2], float pressure)
{
    if (pressure != 0.0f)
        emitDabs(settings, surface, pressure, pos);
}

QList<QRect> strokeStrips(const QRect &region, int rows)
{
    QList<QRect> strips;
    if (region.isEmpty() || rows < 1)
        return strips;
    // Rows 0 to 599 at 256 per strip give 0-255, 256-511 and 512-599, ends included. The 64-bit
    // counter keeps top + rows from overflowing near the int limit.
    for (qint64 top = region.top(); top <= region.bottom(); top += rows) {
        const qint64 bottom = std::min<qint64>(top + rows - 1, region.bottom());
        strips.append(QRect(QPoint(region.left(), int(top)), QPoint(region.right(), int(bottom))));
    }
    return strips;
}
