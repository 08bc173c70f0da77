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
    int i = int(c * scale + 0.5f);
    i = i < 0 ? 0 : (i > 1023 ? 1023 : i);
    return toByte[i];
}

// The premultiplied bilinear sample of source at q.
unsigned int sampleBilinear(const ImageSurfaceBase *source, const QPointF &q, const WarpTables &t)
{
    const float qx = float(q.x());
    const float qy = float(q.y());
    const float fx0 = std::floor(qx);
    const float fy0 = std::floor(qy);
    const int x0 = int(fx0);
    const int y0 = int(fy0);
    const float fx = qx - fx0;
    const float fy = qy - fy0;
    const float *toFloat = t.byteToFloat.data();
    const Premultiplied p00 = premultiplied(source->pixelAt(x0, y0), toFloat);
    const Premultiplied p10 = premultiplied(source->pixelAt(x0 + 1, y0), toFloat);
    const Premultiplied p01 = premultiplied(source->pixelAt(x0, y0 + 1), toFloat);
    const Premultiplied p11 = premultiplied(source->pixelAt(x0 + 1, y0 + 1), toFloat);
    const auto lerp = [](float a, float b, float f) { return a + (b - a) * f; };
    const auto mix = [&](float Premultiplied::*c) {
        return lerp(lerp(p00.*c, p10.*c, fx), lerp(p01.*c, p11.*c, fx), fy);
    };
    const float alpha = mix(&Premultiplied::a);
    if (alpha <= 0.0f)
        return 0;
    const float scale = 1023.0f / alpha;
    const unsigned char *toByte = t.tenBitToByte.data();
    const int ab = int(alpha * 255.0f + 0.5f);
    const unsigned int alphaByte = ab > 255 ? 255u : (ab <= 0 ? 0u : unsigned(ab));
    return alphaByte << 24 | channelByte(mix(&Premultiplied::r), scale, toByte) << 16
        | channelByte(mix(&Premultiplied::g), scale, toByte) << 8 | channelByte(mix(&Premultiplied::b), scale, toByte);
}

} // namespace

void WarpStroke::update(const float p[2], float damping)
{
    current[0] = p[0];
    current[1] = p[1];
    const float dx = current[0] - centre[0];
    const float dy = current[1] - centre[1];
    switch (mode) {
    case Pull:
        current[0] = centre[0] + damping * dx;
        current[1] = centre[1] + damping * dy;
        reach = 2.0f * std::hypot(current[0] - centre[0], current[1] - centre[1]);
        break;
    case Scale:
        scale = std::clamp(0.5f * damping * dx / radius, -1.0f, 1.0f);
        break;
    case Rotate: {
        if (!angleStarted && std::hypot(dx, dy) > kRotateDeadZone) {
            startAngle = -std::atan2(dy, dx);
            angleStarted = true;
        }
        if (angleStarted) {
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
    switch (mode) {
    case Pull: {
        const float r = std::max(reach, radius);
        const float cx = x - centre[0];
        const float cy = y - centre[1];
        const float s = std::max(0.0f, r * r - (cx * cx + cy * cy));
        const float px = x - current[0];
        const float py = y - current[1];
        const float d2 = px * px + py * py + s;
        float w = d2 > 0.0f ? s / d2 : 0.0f;
        w *= w;
        w *= w;
        return QPointF(x + w * (centre[0] - current[0]), y + w * (centre[1] - current[1]));
    }
    case Scale: {
        const float vx = x - centre[0];
        const float vy = y - centre[1];
        const float g = std::sqrt(vx * vx + vy * vy);
        if (g >= radius || g < 0.01f)
            return QPointF(x, y);
        const float f = 1.0f - g / radius;
        const float k = 1.0f + f * f * (2.0f * f - 3.0f) * scale;
        return QPointF(centre[0] + vx * k, centre[1] + vy * k);
    }
    case Rotate: {
        const float vx = x - centre[0];
        const float vy = y - centre[1];
        const float g2 = vx * vx + vy * vy;
        const float r2 = radius * radius;
        if (g2 >= r2)
            return QPointF(x, y);
        const float u = 1.0f - g2 / r2;
        const float angle = u * u * rotation;
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        return QPointF(centre[0] + c * vx - s * vy, centre[1] + s * vx + c * vy);
    }
    default:
        return QPointF(x, y);
    }
}

QRect WarpStroke::bounds() const
{
    const float e = mode == Pull ? std::max(reach, radius) : radius;
    const int n = int(std::ceil(e));
    const int x0 = int(centre[0] - float(n));
    const int y0 = int(centre[1] - float(n));
    return QRect(QPoint(x0, y0), QPoint(x0 + 2 * n - 1, y0 + 2 * n - 1));
}

void warpRect(ImageSurfaceBase *dst, const ImageSurfaceBase *source, const WarpStroke &gesture, const StepRect &r)
{
    const QRect v = alignToStep(r, r.rect() & dst->bounds());
    if (v.isEmpty())
        return;
    const int n = r.step;
    const QRect inside = gesture.bounds();
    const WarpTables &tables = warpTables();
    for (int y = v.top(); y <= v.bottom(); y += n) {
        unsigned int *row = dst->pixelPtr(v.left(), y);
        const bool rowInside = y >= inside.top() && y <= inside.bottom();
        for (int x = v.left(), o = 0; x <= v.right(); x += n, o += n) {
            if (!rowInside || x < inside.left() || x > inside.right())
                row[o] = source->pixelAt(x, y);
            else
                row[o] = sampleBilinear(source, gesture.sourcePoint(float(x), float(y)), tables);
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
    cut.blend(dst, lower, selectionCopy, r, 1.0f);
    scratch->clearRect(r);
    warpRect(scratch, source, gesture, r);
    normal.blend(dst, dst, scratch, r, 1.0f);
    if (maskOut) {
        maskOut->clearRect(r);
        maskOut->copyAlphaAsGreyRect(scratch, r);
        maskOut->fillStepGaps(r);
    }
}
