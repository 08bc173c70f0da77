#include "FilterStrokeTextures.h"

#include "TextureNoise.h"

#include <QImage>

#include <cmath>
#include <functional>

namespace {

constexpr int tipSide = 256;

// A tip from its paint coverage (0 none .. 1 full) at the centre of each
// pixel, in coordinates from -1 to 1 across the tip.
QImage coverageTip(const std::function<float(float, float)> &coverage)
{
    QImage image(tipSide, tipSide, QImage::Format_ARGB32);
    for (int y = 0; y < tipSide; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < tipSide; ++x) {
            const float u = (x + 0.5f) / tipSide * 2.0f - 1.0f;
            const float v = (y + 0.5f) / tipSide * 2.0f - 1.0f;
            const float c = std::clamp(coverage(u, v), 0.0f, 1.0f);
            const int g = int(255.0f - c * 255.0f + 0.5f);
            row[x] = qRgb(g, g, g);
        }
    }
    return image;
}

// Coverage of an edge at signed distance d (negative inside), about a pixel
// and a half soft.
float edge(float d)
{
    return std::clamp(0.5f - d * tipSide / 3.0f, 0.0f, 1.0f);
}

QImage circleTip()
{
    return coverageTip([](float u, float v) { return edge(std::sqrt(u * u + v * v) - 0.92f); });
}

QImage squareTip()
{
    return coverageTip([](float u, float v) { return edge(std::max(std::fabs(u), std::fabs(v)) - 0.9f); });
}

// A splash: a lumpy blob with droplets thrown around it.
QImage splatterTip()
{
    const QList<float> rim = lattice(12, 61);
    struct Drop
    {
        float x, y, r;
    };
    QList<Drop> drops;
    QRandomGenerator rng(62);
    for (int i = 0; i < 14; ++i) {
        const float angle = float(rng.generateDouble() * 2.0 * M_PI);
        const float distance = 0.6f + 0.3f * float(rng.generateDouble());
        drops.append({distance * std::cos(angle), distance * std::sin(angle), 0.03f + 0.06f * float(rng.generateDouble())});
    }
    return coverageTip([&](float u, float v) {
        const float angle = std::atan2(v, u);
        const float lump = periodicNoise(rim, 12, float(angle / (2.0 * M_PI) + 0.5), 0.5f);
        float c = edge(std::sqrt(u * u + v * v) - (0.35f + 0.25f * lump));
        for (const Drop &d : drops)
            c = std::max(c, edge(std::hypot(u - d.x, v - d.y) - d.r));
        return c;
    });
}

// A stroke along the horizontal axis with tapered ends, streaked by bristles
// that run along it; grain breaks the paint up.
QImage strokeTip(float halfWidth, int bristles, float grainAmount, quint32 seed)
{
    const QList<float> bristle = lattice(bristles, seed);
    const QList<float> grain = lattice(48, seed + 1);
    return coverageTip([&](float u, float v) {
        const float length = 0.95f;
        const float ends = std::clamp((length - std::fabs(u)) * 6.0f, 0.0f, 1.0f);
        const float width = halfWidth * std::sqrt(ends);
        const float body = edge(std::fabs(v) - width);
        const float streak = 0.6f + 0.4f * periodicNoise(bristle, bristles, 0.05f * u + 0.5f, v * 0.5f + 0.5f);
        const float breakUp = 1.0f - grainAmount * periodicNoise(grain, 48, u * 0.5f + 0.5f, v * 0.5f + 0.5f);
        return body * ends * streak * breakUp;
    });
}

// Pencil hatching that tiles: red holds sparse light strokes, green denser
// medium ones, blue dark cross-hatching. Paper is white in every channel.
QImage pencilHatching()
{
    constexpr int side = 512;
    const QList<float> wobble = lattice(16, 71);
    const QList<float> pressure = lattice(32, 72);
    // Strokes along a diagonal, `period` pixels apart (period divides the
    // side so that the texture tiles), darkness 0..1.
    const auto lines = [&](float s, float period, float thickness) {
        const float phase = std::fmod(s, period) / period;
        const float d = std::fabs(phase - 0.5f) * period;
        return std::clamp(1.0f - (d - thickness) / 1.2f, 0.0f, 1.0f);
    };
    QImage image(side, side, QImage::Format_ARGB32);
    for (int y = 0; y < side; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const float u = float(x) / side, v = float(y) / side;
            const float jitter = 3.0f * periodicNoise(wobble, 16, u, v);
            const float p = 0.6f + 0.4f * periodicNoise(pressure, 32, u, v);
            const float a = float(x + y + side) + jitter;
            const float b = float(x - y + 2 * side) + jitter;
            const float light = 0.35f * p * lines(a, 16.0f, 0.4f);
            const float medium = std::max(0.6f * p * lines(a, 8.0f, 0.7f), 0.3f * p * lines(b, 16.0f, 0.4f));
            const float dark = std::max(0.85f * p * lines(a, 4.0f, 0.8f), 0.75f * p * lines(b, 4.0f, 0.6f));
            const auto level = [](float ink) { return std::clamp(int(255.0f * (1.0f - ink) + 0.5f), 0, 255); };
            row[x] = qRgb(level(light), level(medium), level(dark));
        }
    }
    return image;
}

} // namespace

bool writeFilterStrokeTextures(const QString &folder, const TextureWriter &save)
{
    bool ok = save(folder + QStringLiteral("/PencilSketch.png"), pencilHatching());
    ok = save(folder + QStringLiteral("/PaintDropCircle.png"), circleTip()) && ok;
    ok = save(folder + QStringLiteral("/PaintDropSquare.png"), squareTip()) && ok;
    ok = save(folder + QStringLiteral("/PaintDrop.png"), splatterTip()) && ok;
    ok = save(folder + QStringLiteral("/CharcoalStroke.png"), strokeTip(0.18f, 40, 0.8f, 81)) && ok;
    ok = save(folder + QStringLiteral("/StrokeBroad.png"), strokeTip(0.4f, 24, 0.3f, 91)) && ok;
    ok = save(folder + QStringLiteral("/StrokeDetail.png"), strokeTip(0.22f, 16, 0.2f, 95)) && ok;
    return ok;
}
