/*
 * Renders grey clouds from summed octaves of noise, shifts pixels vertically by a fixed noise
 * field, and replaces brightness with pencil strokes. The setters clamp where a range applies,
 * store the value and signal only if it changed. For the clouds and the wave, setupPass copies the
 * parameters into a table object that processTile then reads, so later edits to the members do not
 * alter tables already built. The pencil effect has no parameters: its texture is acquired on
 * construction and held until destruction.
 */
#include "NoiseFilters.h"

#include "AreaKernel.h"
#include "ColourMath.h"
#include "ColourTables.h"
#include "FilterSeed.h"
#include "FilterTextures.h"
#include "ParameterRange.h"
#include "PointKernel.h"
#include "PremultipliedPixel.h"
#include "SimplexNoise.h"

#include <cmath>

namespace {

// Carries the seeded noise along with the numbers, so tiles that share a pass need not seed it
// again.
struct FractalNoiseTables : FilterPassTables
{
    SimplexNoise noise;
    float inverseSize = 0.02f;
    float detail = 0.6f;
};

struct WaveTables : FilterPassTables
{
    float amplitude = 0.0f;
    float frequency = 1.0f;
    float variation = 1.0f;
};

// The wave field is fixed: every tile of every run sees the same one.
const SimplexNoise &waveNoise()
{
    // A function-local static is initialised once even when several threads arrive together, and
    // it is only read afterwards.
    static const SimplexNoise noise = [] {
        SimplexNoise n;
        n.init(23787157u);
        return n;
    }();
    return noise;
}

// Eases from 0 at t = 0 to 1 at t = 1 with no slope at either end, so the stroke weights in
// hatching() join smoothly. Callers keep t within 0..1; t = 0.25 gives 0.0625 * 2.5 = 0.15625.
double hatchSmoothStep(double t)
{
    return t * t * (3.0 - 2.0 * t);
}

} // namespace

GenerateFractalNoise::GenerateFractalNoise()
    : GeneratorFilter(tr("Fractal Noise"))
{
}

void GenerateFractalNoise::setSize(float size)
{
    // Clamped before the comparison so that the reciprocal below comes from the stored value; the
    // minimum of 1 also rules out a division by zero.
    size = clampParameter(size, 1.0f, 10000.0f);
    if (!storeIfChanged(m_size, size))
        return;
    writeParameters([&] { m_inverseSize = 1.0f / size; });
    emit sizeChanged();
    emit parameterChanged();
}

void GenerateFractalNoise::setDetail(float detail)
{
    if (!storeIfChanged(m_detail, clampParameter(detail, 0.0f, 1.0f)))
        return;
    emit detailChanged();
    emit parameterChanged();
}

void GenerateFractalNoise::setSeed(int seed)
{
    if (!storeIfChanged(m_seed, seed))
        return;
    emit seedChanged();
    emit parameterChanged();
}

QString GenerateFractalNoise::controls()
{
    return QStringLiteral("FilterDialogs/FractalNoiseControls.qml");
}

void GenerateFractalNoise::initForTarget(Project *, ImageSurfaceBase *)
{
    // An adjustment layer keeps the seed it was saved or copied with.
    if (!isAdjustmentLayer())
        setSeed(int(nextFilterSeed()));
}

// Used by setupPass and by the builder lambda in processTile, so both routes give the same clouds
// for the same parameters. The seed is converted to unsigned, so negative seeds are valid too.
FilterPassTablesPtr GenerateFractalNoise::makeTables() const
{
    auto tables = std::make_shared<FractalNoiseTables>();
    tables->noise.init(quint32(m_seed));
    tables->inverseSize = m_inverseSize;
    tables->detail = m_detail;
    return tables;
}

FilterPassTablesPtr GenerateFractalNoise::setupPass(int)
{
    return makeTables();
}

void GenerateFractalNoise::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *, FilterProcess *job)
{
    const auto tables = passTables<FractalNoiseTables>(job, [this] {
        return std::static_pointer_cast<const FractalNoiseTables>(makeTables());
    });
    const SimplexNoise &noise = tables->noise;
    const float inverseSize = tables->inverseSize;
    // A detail of 0.5 gives 3.5 octaves: three at full weight (1, 0.5, 0.25) and a fourth at half
    // of its 0.125. The fraction fades an octave in as detail grows instead of switching it on.
    const float octaves = 5.0f * tables->detail + 1.0f;
    const int whole = int(octaves);
    const float part = octaves - float(whole);
    // For a whole number of octaves norm equals the sum of the weights: three give 2 * (1 - 1/8) =
    // 1.75. For 3.5 octaves it is about 1.823 against a sum of 1.8125, so contrast stays nearly
    // steady as detail changes.
    const double d = std::pow(2.0, -double(octaves));
    const double norm = 2.0 * (1.0 - d);
    computeTilePixels(dst, job, [&](int x, int y) {
        float u = float(x) * inverseSize;
        float v = float(y) * inverseSize;
        float sum = 0.0f;
        float weight = 1.0f;
        for (int o = 0; o < whole; ++o) {
            sum += noise.noise(u, v) * weight;
            u *= 2.0f;
            v *= 2.0f;
            weight *= 0.5f;
        }
        if (part > 0.0f)
            sum += noise.noise(u, v) * weight * part;
        // Clamped: the noise may reach a little beyond -1..1, which must not
        // wrap round to the other end of the grey scale.
        const unsigned g = unsigned(std::clamp(int((double(sum) / norm + 1.0) * 127.5), 0, 255));
        return 0xff000000u | g << 16 | g << 8 | g;
    });
}

WaveFilter::WaveFilter()
    : AreaFilter(tr("Wave"))
{
}

void WaveFilter::setAmplitude(float amplitude)
{
    if (!storeIfChanged(m_amplitude, clampParameter(amplitude, 0.0f, 200.0f)))
        return;
    emit amplitudeChanged();
    emit parameterChanged();
}

void WaveFilter::setFrequency(float frequency)
{
    if (!storeIfChanged(m_frequency, clampParameter(frequency, 1.0f, 1000.0f)))
        return;
    emit frequencyChanged();
    emit parameterChanged();
}

void WaveFilter::setVariation(float variation)
{
    if (!storeIfChanged(m_variation, clampParameter(variation, 0.01f, 2.0f)))
        return;
    emit variationChanged();
    emit parameterChanged();
}

// Noise of about -1..1 times the amplitude moves a pixel by up to roughly that many rows, rounded
// up here: 20.5 gives 21. The sides grow as well, although the displacement is only vertical.
QRect WaveFilter::affectedRect(const QRect &input)
{
    const int grow = int(std::ceil(readParameters([this] { return m_amplitude; })));
    return input.adjusted(-grow, -grow, grow, grow);
}

QString WaveFilter::controls()
{
    return QStringLiteral("FilterDialogs/WaveControls.qml");
}

FilterPassTablesPtr WaveFilter::setupPass(int)
{
    auto tables = std::make_shared<WaveTables>();
    tables->amplitude = m_amplitude;
    tables->frequency = m_frequency;
    tables->variation = m_variation;
    return tables;
}

void WaveFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const auto tables = passTables<WaveTables>(job, [this] {
        return std::static_pointer_cast<const WaveTables>(setupPass(0));
    });
    const SimplexNoise &noise = waveNoise();
    const float inverseFrequency = 1.0f / tables->frequency;
    const float amplitude = tables->amplitude;
    const float variation = tables->variation;
    // The bounds hold the last column and row, so one is added to get the sizes for edge clamping.
    const int imageWidth = job->imageBounds[2] + 1;
    const int imageHeight = job->imageBounds[3] + 1;
    computeTilePixels(dst, job, [&](int x, int y) {
        const float n = noise.noise(float(x) * inverseFrequency, float(y) * variation * inverseFrequency);
        const float sy = float(y) + n * amplitude;
        // floor, not truncation, keeps f within 0..1 above the image: sy = -0.25 gives row -1 and
        // f = 0.75, where truncation would give row 0 and a negative f.
        const float top = std::floor(sy);
        const float f = sy - top;
        const int row = int(top);
        const unsigned int p0 = pixelAtEdgeClamped(src, x, row, imageWidth, imageHeight);
        const unsigned int p1 = pixelAtEdgeClamped(src, x, row + 1, imageWidth, imageHeight);
        // Each row's weight includes its alpha, so a transparent neighbour adds no colour. Opaque
        // red mixed half and half with a transparent pixel keeps full red at alpha 0.5, because
        // the sum is divided by alpha below.
        const float a0 = float(p0 >> 24) * kInv255 * (1.0f - f);
        const float a1 = float(p1 >> 24) * kInv255 * f;
        const float alpha = a0 + a1;
        // Nothing visible in either row; returning here also avoids dividing by zero.
        if (!(alpha > 0.0f))
            return 0u;
        unsigned int out = unsigned(std::clamp(int(alpha * 255.0f + 0.5f), 0, 255)) << 24;
        for (int shift = 0; shift < 24; shift += 8) {
            const float c = float((p0 >> shift) & 0xff) * kInv255 * a0
                + float((p1 >> shift) & 0xff) * kInv255 * a1;
            out |= unsigned(tenBitToByte(std::clamp(int(c / alpha * 1023.0f + 0.5f), 0, 1023))) << shift;
        }
        return out;
    });
}

SketchFilter::SketchFilter()
    : PointFilter(tr("Sketch"))
{
    m_texture = acquireFilterTexture(QStringLiteral(":/Textures/Images/Filters/PencilSketch.png"), true);
}

SketchFilter::~SketchFilter()
{
    releaseFilterTexture(m_texture);
}

// Mixes the three stroke channels by weights that depend on luma, then divides by their sum, since
// the weights need not add up to 1. At luma 170 light is about 0.074 and medium 0.156, so the
// result is roughly 32% red channel and 68% green.
int SketchFilter::hatching(int luma, unsigned int texturePixel)
{
    const double l = luma;
    const double light = luma <= 160 ? 0.0 : luma >= 220 ? 1.0 : hatchSmoothStep((l - 160.0) / 60.0);
    const double ramp = luma <= 60 ? 0.0 : luma >= 110 ? 1.0 : hatchSmoothStep((l - 60.0) / 50.0);
    // Medium strokes fade in over 60..110 through ramp, hold to 140 and fade out by 180.
    const double medium = luma <= 140 ? ramp : luma >= 180 ? 0.0 : (1.0 - hatchSmoothStep((l - 140.0) / 40.0)) * ramp;
    const double dark = luma <= 20 ? 1.0 : luma >= 90 ? 0.0 : 1.0 - hatchSmoothStep((l - 20.0) / 70.0);
    const double total = light + medium + dark;
    if (!(total > 0.0))
        return 255;
    const double tr = (texturePixel >> 16) & 0xff;
    const double tg = (texturePixel >> 8) & 0xff;
    const double tb = texturePixel & 0xff;
    return int((tb * dark + tg * medium + tr * light) / total);
}

void SketchFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const ImageSurfaceBase *texture = m_texture;
    if (!isUsableTexture(texture)) {
        mapTilePixels(dst, src, job, [](unsigned int p) { return p; });
        return;
    }
    mapTilePixelsAt(dst, src, job, [texture](unsigned int p, int x, int y) {
        // The limit of 250 leaves room for the tint: v + 3 is at most 253, so no channel carries
        // into the next. Alpha comes from the source pixel.
        const unsigned v = unsigned(std::clamp(hatching(lumaOf(p), texture->pixelAt(x, y)), 10, 250));
        return (p & 0xff000000u) | v << 16 | (v + 1) << 8 | (v + 3);
    });
}
