// The textures of the light, texture and displacement filters and the
// built-in light-effect looks, made at build time: displacement maps, grain,
// leak, grunge and bokeh images, and the iris shapes, all drawn from fixed
// seeds with hashed lattice noise and simple shapes.

#include "FilterPresets.h"
#include "LensFlareFilter.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>

namespace {

// Every picture starts as a function of (u, v) that displacementMap or greyField samples once per
// pixel and turns into bytes through toByte; only bokeh paints with QPainter instead. The noise is
// layered: latticeValue hashes a grid point, tiledNoise blends four such points, and tiledOctaves
// sums several noises. The iris shapes pair a distance measure with a brightness profile in
// shapeTip. writeEffectTextures drives it all and must create the folders before anything is
// saved. A failed write is reported and turns the result false, but the remaining files are still
// written. Seeds are constants and no state is shared, so the order of the pictures does not
// affect their content.
constexpr float tau = float(2.0 * std::numbers::pi);

// A well mixed 32-bit hash of a lattice point and a seed, as a fraction.
float latticeValue(int i, int j, quint32 seed)
{
    // The arithmetic is unsigned, so the products wrap without undefined behaviour, also for a
    // negative i or j. Changing any constant here or in the mixing steps below changes every noise
    // picture, bokeh disc and leak position.
    quint32 h = quint32(i) * 0x8da6b343u ^ quint32(j) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    // The top 24 bits fit a float exactly, so the result runs from 0 up to 16777215/16777216 and
    // never reaches 1.
    return float(h >> 8) * (1.0f / 16777216.0f);
}

// Lattice noise over the unit square with cx x cy cells, repeating at its
// edges, smooth between lattice points.
float tiledNoise(float u, float v, int cx, int cy, quint32 seed)
{
    const float x = u * float(cx), y = v * float(cy);
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    // Wrapping the index makes the noise repeat: with cx = 4, the point right of cell 3 is point 0
    // again. Adding cx before the second remainder keeps negative indices in range, as % in C++
    // keeps the sign. Both cell counts must be above zero.
    const auto at = [&](int i, int j) { return latticeValue(((i % cx) + cx) % cx, ((j % cy) + cy) % cy, seed); };
    // The smoothed weights have zero slope at 0 and 1, which hides the creases that plain linear
    // blending would show along the grid lines.
    const float sx = fx * fx * (3.0f - 2.0f * fx), sy = fy * fy * (3.0f - 2.0f * fy);
    const float top = at(x0, y0) * (1.0f - sx) + at(x0 + 1, y0) * sx;
    const float bottom = at(x0, y0 + 1) * (1.0f - sx) + at(x0 + 1, y0 + 1) * sx;
    return top * (1.0f - sy) + bottom * sy;
}

// Octaves of tiled noise, each twice as fine and half as strong; 0..1.
float tiledOctaves(float u, float v, int cx, int cy, int octaves, quint32 seed)
{
    float sum = 0.0f, weight = 1.0f, total = 0.0f;
    for (int o = 0; o < octaves; ++o) {
        // Cell counts double as whole numbers, so each octave still repeats at the edges and so
        // does the sum. The seed step gives each octave its own lattice values instead of a finer
        // copy of the same ones.
        sum += weight * tiledNoise(u, v, cx << o, cy << o, seed + quint32(o) * 7919u);
        total += weight;
        weight *= 0.5f;
    }
    // Dividing by the summed weights keeps the result within 0..1: three octaves weigh 1 + 0.5 +
    // 0.25 = 1.75. At least one octave is needed, or this is 0 / 0.
    return sum / total;
}

int toByte(float v)
{
    // Adding a half rounds to nearest, so 0.5 gives 128, the neutral value of the displacement
    // maps, and 1.0 gives 255. The clamp absorbs values slightly outside 0..1.
    return std::clamp(int(v * 255.0f + 0.5f), 0, 255);
}

// A displacement map: red and green around 128 from two fields of (u, v).
QImage displacementMap(int side, const std::function<float(float, float, int)> &field)
{
    QImage image(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            // Samples sit at pixel corners, not centres, so u stops one pixel short of 1, where a
            // tiled field starts over. The frosted glass field also relies on this to get whole
            // pixel indices back from u and v.
            const float u = float(x) / float(side), v = float(y) / float(side);
            // The third argument tells the field which channel it fills: 0 for red, 1 for green.
            // Blue stays constant.
            row[x] = qRgb(toByte(field(u, v, 0)), toByte(field(u, v, 1)), 128);
        }
    }
    return image;
}

// A grey picture from a field of (u, v) with the alpha it gives.
QImage greyField(int width, int height, bool withAlpha, const std::function<float(float, float)> &grey,
                 const std::function<float(float, float)> &alpha = {})
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const float u = (float(x) + 0.5f) / float(width), v = (float(y) + 0.5f) / float(height);
            const int g = toByte(grey(u, v));
            // alpha is called only when withAlpha is set, so it may be left out otherwise. Passing
            // true without it would throw, because an empty std::function cannot be called.
            row[x] = qRgba(g, g, g, withAlpha ? toByte(alpha(u, v)) : 255);
        }
    }
    return image;
}

float smoothStep(float a, float b, float x)
{
    // Needs a < b, as equal limits divide by zero. The clamp holds the result at 0 below a and at
    // 1 above b.
    const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// A leak: a soft lobe of light off the centre with a noisy edge. Tips paint
// where their grey is dark, so the grey is the inverse of the coverage.
QImage leak(quint32 seed, bool small)
{
    // A small leak keeps its centre within 0.45..0.55, while the others wander over 0.25..0.75.
    // The index pairs here and below only pick different hash values from the same seed.
    const float cx = 0.5f + (latticeValue(1, 2, seed) - 0.5f) * (small ? 0.1f : 0.5f);
    const float cy = 0.5f + (latticeValue(3, 4, seed) - 0.5f) * (small ? 0.1f : 0.5f);
    const float sx = small ? 0.35f : 0.25f + 0.3f * latticeValue(5, 6, seed);
    const float sy = small ? 0.35f : 0.2f + 0.3f * latticeValue(7, 8, seed);
    auto coverage = [=](float u, float v) {
        const float du = (u - cx) / sx, dv = (v - cy) / sy;
        // The noise shifts the distance by at most 0.175 either way, which makes the outline
        // ragged. Near the centre d can fall below zero, where smoothStep clamps and the coverage
        // is simply 1.
        const float d = std::sqrt(du * du + dv * dv) + 0.35f * (tiledOctaves(u, v, 4, 4, 3, seed) - 0.5f);
        return 1.0f - smoothStep(0.0f, 1.0f, d);
    };
    return greyField(
        512, 512, true, [=](float u, float v) { return 1.0f - coverage(u, v); }, coverage);
}

// Grunge: white paper with dark stains, specks and scratches.
QImage grunge(quint32 seed)
{
    return greyField(512, 512, false, [=](float u, float v) {
        // Only noise above the lower threshold leaves a mark, so most of the paper stays white and
        // the stains appear as separate patches.
        const float stains = smoothStep(0.55f, 0.8f, tiledOctaves(u, v, 6, 6, 4, seed));
        const float specks = smoothStep(0.82f, 0.95f, tiledNoise(u, v, 96, 96, seed + 17u));
        // Three cells across and 160 down stretch the noise into long, thin horizontal marks.
        const float scratches = smoothStep(0.9f, 0.98f, tiledNoise(u, v, 3, 160, seed + 29u));
        // Taking the strongest mark instead of the sum keeps overlaps from going below black.
        // Specks can reach full black, while stains stop at a grey of 0.2 and scratches at 0.3.
        return 1.0f - std::max({0.8f * stains, specks, 0.7f * scratches});
    });
}

// The iris shapes: the distance measure of a shape as 1 at its edge.
using ShapeMeasure = std::function<float(float, float)>;

// Takes the largest projection of the point onto the side normals, which is the distance towards
// the nearest side. turn is the angle of the first normal in radians, and sides must be at least
// 3.
ShapeMeasure polygonMeasure(int sides, float turn)
{
    return [=](float x, float y) {
        float d = 0.0f;
        for (int k = 0; k < sides; ++k) {
            const float a = turn + tau * float(k) / float(sides);
            d = std::max(d, x * std::cos(a) + y * std::sin(a));
        }
        // Scales the measure so that the corners lie on the unit circle. For a hexagon the middle
        // of a side is cos(30 degrees) = 0.866 from the centre, and 0.866 / 0.866 gives 1 there.
        return d / std::cos(std::numbers::pi_v<float> / float(sides));
    };
}

ShapeMeasure circleMeasure()
{
    return [](float x, float y) { return std::sqrt(x * x + y * y); };
}

// A 256 x 256 tip of a shape: coverage from the measure d through `profile`.
QImage shapeTip(const ShapeMeasure &measure, const std::function<float(float)> &profile)
{
    return greyField(256, 256, false, [&](float u, float v) {
        // Maps the picture to -1..1 around its centre and enlarges that by 1 / 0.96, so the edge d
        // = 1 falls at 0.48 * 256 = 122.9 pixels and leaves about 5 pixels of margin.
        const float d = measure((u - 0.5f) * 2.0f / 0.96f, (v - 0.5f) * 2.0f / 0.96f);
        // Inverted like the leaks: full coverage becomes black and the ground white.
        return 1.0f - std::clamp(profile(d), 0.0f, 1.0f);
    });
}

float hardEdge(float d)
{
    // Coverage falls from 1 at d = 63/64 to 0 at d = 1, a ramp about two pixels wide in a 256
    // pixel tip, which smooths the edge.
    return std::clamp((1.0f - d) * 64.0f, 0.0f, 1.0f);
}

float softEdge(float d)
{
    return 1.0f - smoothStep(0.2f, 1.0f, d);
}

// The bokeh photograph: soft discs of coloured light on a dark ground.
QImage bokeh()
{
    QImage image(1024, 683, QImage::Format_RGB32);
    image.fill(QColor(6, 6, 10));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Discs add their light, so overlaps grow brighter. The black at the rim of each gradient then
    // adds nothing, and the disc fades out without a dark border.
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    for (int i = 0; i < 90; ++i) {
        const float x = latticeValue(i, 1, 401u) * 1024.0f;
        const float y = latticeValue(i, 2, 401u) * 683.0f;
        // Squaring the fraction favours small discs: 0.5 gives a radius of 12 + 70 * 0.25 = 29.5,
        // within a range of 12 to 82.
        const float r = 12.0f + 70.0f * std::pow(latticeValue(i, 3, 401u), 2.0f);
        const float hue = 0.05f + 0.6f * latticeValue(i, 4, 401u);
        QColor colour = QColor::fromHsvF(hue, 0.55f, 0.25f + 0.5f * latticeValue(i, 5, 401u));
        QRadialGradient gradient(QPointF(x, y), r);
        // The centre is slightly dimmer than the band at 85% of the radius, so each disc looks
        // brighter towards its rim.
        gradient.setColorAt(0.0, colour.darker(115));
        gradient.setColorAt(0.85, colour);
        gradient.setColorAt(1.0, QColor(0, 0, 0));
        painter.setBrush(gradient);
        painter.drawEllipse(QPointF(x, y), r, r);
    }
    return image;
}

// A plain aggregate filled by position from the table in writeLooks, so fields and array entries
// must keep the order the table uses. name also becomes the file name of the preset.
struct Look
{
    const char *name;
    float glow[2];
    QColor glowCol;
    float sparkle[3];
    QColor sparkleCol;
    float streak[3];
    QColor streakCol;
    float iris[5];
    QColor irisCol;
    int irisSeed;
    float globalOpacity;
};

bool writeLooks(const QString &folder)
{
    // glow strength, size; sparkle strength, size, density; streak strength,
    // size, height; iris strength, size, density, size and colour variation.
    const Look looks[] = {
        {"Basic",
         {0.2f, 0.5f},
         QColor(250, 240, 210),
         {0.3f, 0.2f, 0.25f},
         QColor(250, 240, 210),
         {0.5f, 0.75f, 0.3f},
         QColor(200, 200, 250),
         {0.7f, 0.3f, 0.6f, 0.4f, 0.4f},
         QColor(160, 160, 160),
         246781,
         1.0f},
        {"StarBurst",
         {0.3f, 0.3f},
         QColor(255, 250, 235),
         {0.8f, 0.5f, 0.6f},
         QColor(255, 245, 220),
         {0.2f, 0.4f, 0.2f},
         QColor(220, 220, 255),
         {0.4f, 0.2f, 0.3f, 0.5f, 0.3f},
         QColor(140, 150, 170),
         1187,
         1.0f},
        {"HeadLight",
         {0.6f, 0.35f},
         QColor(240, 245, 255),
         {0.2f, 0.15f, 0.1f},
         QColor(240, 245, 255),
         {0.9f, 1.0f, 0.15f},
         QColor(180, 200, 255),
         {0.3f, 0.2f, 0.2f, 0.3f, 0.2f},
         QColor(120, 130, 160),
         5521,
         1.0f},
        {"SciFi",
         {0.25f, 0.4f},
         QColor(170, 220, 255),
         {0.4f, 0.3f, 0.8f},
         QColor(150, 210, 255),
         {1.0f, 1.0f, 0.05f},
         QColor(90, 160, 255),
         {0.8f, 0.25f, 0.7f, 0.6f, 0.6f},
         QColor(80, 140, 220),
         90210,
         1.0f},
        {"Sunny",
         {0.7f, 0.8f},
         QColor(255, 230, 170),
         {0.4f, 0.4f, 0.3f},
         QColor(255, 220, 160),
         {0.1f, 0.5f, 0.4f},
         QColor(255, 230, 200),
         {0.5f, 0.35f, 0.5f, 0.5f, 0.3f},
         QColor(200, 170, 110),
         31337,
         0.9f},
        {"Alien",
         {0.35f, 0.45f},
         QColor(170, 255, 170),
         {0.5f, 0.35f, 0.5f},
         QColor(200, 255, 150),
         {0.4f, 0.6f, 0.25f},
         QColor(150, 255, 200),
         {0.9f, 0.4f, 0.8f, 0.7f, 0.7f},
         QColor(110, 200, 120),
         4242,
         1.0f},
        {"Fat",
         {0.8f, 1.0f},
         QColor(255, 245, 225),
         {0.5f, 0.6f, 0.15f},
         QColor(255, 240, 220),
         {0.3f, 0.9f, 0.8f},
         QColor(230, 220, 255),
         {0.6f, 0.6f, 0.4f, 0.3f, 0.2f},
         QColor(170, 160, 150),
         777,
         1.0f},
        {"Beam",
         {0.15f, 0.2f},
         QColor(255, 255, 255),
         {0.2f, 0.1f, 0.2f},
         QColor(255, 255, 255),
         {1.0f, 1.0f, 0.0f},
         QColor(255, 255, 255),
         {0.2f, 0.15f, 0.1f, 0.2f, 0.1f},
         QColor(150, 150, 150),
         2024,
         1.0f},
        {"Cool",
         {0.3f, 0.55f},
         QColor(200, 225, 255),
         {0.35f, 0.25f, 0.35f},
         QColor(190, 215, 255),
         {0.6f, 0.8f, 0.25f},
         QColor(160, 190, 255),
         {0.75f, 0.3f, 0.65f, 0.45f, 0.5f},
         QColor(120, 150, 200),
         65537,
         0.85f},
    };
    bool ok = true;
    for (const Look &look : looks) {
        // A new filter for each look, so no setting carries over from the one before.
        LensFlareFilter f;
        f.setGlowStrength(look.glow[0]);
        f.setGlowSize(look.glow[1]);
        f.setGlowCol(look.glowCol);
        f.setSparkleStrength(look.sparkle[0]);
        f.setSparkleSize(look.sparkle[1]);
        f.setSparkleDensity(look.sparkle[2]);
        f.setSparkleCol(look.sparkleCol);
        f.setStreakStrength(look.streak[0]);
        f.setStreakSize(look.streak[1]);
        f.setStreakHeight(look.streak[2]);
        f.setStreakCol(look.streakCol);
        f.setIrisStrength(look.iris[0]);
        f.setIrisSize(look.iris[1]);
        f.setIrisDensity(look.iris[2]);
        f.setIrisSizeVariation(look.iris[3]);
        f.setIrisColVariation(look.iris[4]);
        f.setIrisCol(look.irisCol);
        f.setIrisSeed(look.irisSeed);
        f.setGlobalOpacity(look.globalOpacity);
        QString error;
        const QString path = folder + QStringLiteral("/%1.plf").arg(QLatin1String(look.name));
        if (!saveFilterPreset(&f, path, &error)) {
            std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(error));
            ok = false;
        }
    }
    return ok;
}

bool save(const QString &path, const QImage &image, const char *format = "PNG")
{
    // The first letter of the format picks the quality: 92 for JPEG, and -1, Qt's default, for the
    // rest.
    if (image.save(path, format, format[0] == 'J' ? 92 : -1))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

bool writeEffectTextures(const QString &out)
{
    const QString filters = out + QStringLiteral("/Textures/Images/Filters");
    const QString looks = out + QStringLiteral("/Presets/LensFlare");
    // Making the Bokeh folder also makes its parent, which holds the other textures. This is the
    // one failure that stops the whole run, since nothing could be saved without the folders.
    if (!QDir().mkpath(filters + QStringLiteral("/Bokeh")) || !QDir().mkpath(looks)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(out));
        return false;
    }
    auto file = [&](const char *name) { return filters + QLatin1Char('/') + QLatin1String(name); };
    // Red and green use neighbouring seeds, 101 and 102, so the two directions of displacement
    // differ. The other maps do the same with their own seeds.
    bool ok = save(file("Distort_Noise.png"), displacementMap(256, [](float u, float v, int c) {
                       return tiledOctaves(u, v, 16, 16, 3, 101u + quint32(c));
                   }));
    // save stands before && ok here and below, so it runs even after an earlier failure. Swapping
    // the operands would skip every file after the first that failed.
    ok = save(file("Distort_FrostedGlass.png"),
              displacementMap(256,
                              [](float u, float v, int c) {
                                  // One hash per pixel without any blending. The factor 256 must
                                  // match the side of the map, so that u * 256 is the pixel column
                                  // again.
                                  return latticeValue(int(u * 256.0f), int(v * 256.0f), 211u + quint32(c));
                              }))
        && ok;
    ok = save(file("Distort_Wrinkle.png"),
              displacementMap(512,
                              [](float u, float v, int c) { return tiledOctaves(u, v, 2, 48, 3, 307u + quint32(c)); }))
        && ok;
    ok = save(file("Distort_Marble.png"),
              displacementMap(512,
                              [](float u, float v, int c) {
                                  const float turbulence = tiledOctaves(u, v, 4, 4, 4, 401u + quint32(c));
                                  // Three whole waves across the picture let the sine meet itself
                                  // at the edges, and the turbulence tiles too, so the marble
                                  // repeats without a seam.
                                  const float wave = c == 0 ? u * 3.0f : v * 3.0f;
                                  return 0.5f + 0.5f * std::sin(tau * (wave + 2.0f * turbulence));
                              }))
        && ok;
    ok = save(file("Distort_Sketch.png"),
              displacementMap(512,
                              [](float u, float v, int c) {
                                  // Strokes along the diagonal: fine across it, long along it.
                                  const float along = u + v - std::floor(u + v);
                                  // Subtracting the floor wraps negative differences into 0..1:
                                  // -0.25 becomes 0.75. The jump from 1 back to 0 does not show,
                                  // as the noise repeats there.
                                  const float across = u - v - std::floor(u - v);
                                  return tiledOctaves(across, along, 128, 4, 2, 503u + quint32(c));
                              }))
        && ok;
    ok = save(file("CharcoalOverlay.png"),
              greyField(1024, 1024, false,
                        [](float u, float v) {
                            const float grain = tiledOctaves(u, v, 256, 256, 2, 601u);
                            const float fibre =
                                tiledOctaves(u - v - std::floor(u - v), u + v - std::floor(u + v), 512, 16, 2, 607u);
                            // The weights add up to 1 with a floor of 0.35, so the overlay runs
                            // from a mid-dark grey of about 89 up to white.
                            return 0.35f + 0.4f * grain + 0.25f * fibre;
                        }))
        && ok;
    // Seeds run from 701 to 706, and the last leak is the small, nearly centred one.
    for (int i = 1; i <= 6; ++i)
        ok = save(filters + QStringLiteral("/Leak%1.png").arg(i), leak(700u + quint32(i), i == 6)) && ok;
    for (int i = 1; i <= 3; ++i)
        ok = save(filters + QStringLiteral("/Grunge%1.png").arg(i), grunge(800u + quint32(i) * 13u)) && ok;
    ok = save(filters + QStringLiteral("/Bokeh/Bokeh1.jpg"), bokeh(), "JPG") && ok;

    // Profiles of d, with 1 as full coverage. This ring peaks at 0.85 and is gone at 0.73 and
    // 0.97, just inside the edge of the shape.
    const auto ring = [](float d) { return 1.0f - smoothStep(0.0f, 0.12f, std::fabs(d - 0.85f)); };
    const auto softRing = [](float d) { return 1.0f - smoothStep(0.0f, 0.35f, std::fabs(d - 0.7f)); };
    // A filled disc with a brighter rim: 0.45 up to d = 0.6, rising to full at 0.95, then cut by
    // the hard edge. hex2 does the same with a fainter contrast, from 0.6.
    const auto circleRing = [](float d) { return hardEdge(d) * (0.45f + 0.55f * smoothStep(0.6f, 0.95f, d)); };
    const auto hex2 = [](float d) { return hardEdge(d) * (0.6f + 0.4f * smoothStep(0.75f, 0.95f, d)); };
    ok = save(file("Circle.png"), shapeTip(circleMeasure(), hardEdge)) && ok;
    ok = save(file("CircleSoft.png"), shapeTip(circleMeasure(), softEdge)) && ok;
    ok = save(file("CircleRing.png"), shapeTip(circleMeasure(), circleRing)) && ok;
    ok = save(file("Hex1.png"), shapeTip(polygonMeasure(6, 0.0f), hardEdge)) && ok;
    ok = save(file("Hex1Soft.png"), shapeTip(polygonMeasure(6, 0.0f), softEdge)) && ok;
    // A twelfth of a turn, 30 degrees, moves the corners to the left and right, where Hex1 has
    // flat sides.
    ok = save(file("Hex2.png"), shapeTip(polygonMeasure(6, tau / 12.0f), hex2)) && ok;
    ok = save(file("Nontagon.png"), shapeTip(polygonMeasure(9, 0.0f), hardEdge)) && ok;
    ok = save(file("Ring.png"), shapeTip(circleMeasure(), ring)) && ok;
    ok = save(file("RingSoft.png"), shapeTip(circleMeasure(), softRing)) && ok;
    // The call comes first here too, so the presets are written even if a texture failed.
    return writeLooks(looks) && ok;
}
