// Makes the built-in brush preset pages and the textures at build time:
// procedural round and image tips, presets built from brush settings and
// written through the page writer, tileable grey paper images and the film
// grain of the grain filter.
//
// Everything is drawn from fixed seeds and tip ids are derived from names, so
// the output is the same at every build and user pages that use a built-in
// tip keep finding it.

#include "BrushPresets.h"
#include "BrushSettings.h"
#include "FilterStrokeTextures.h"
#include "ImageSurface.h"
#include "TextureNoise.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <cmath>
#include <cstdio>
#include <functional>

// EffectTextures.cpp: the filter textures and the light-effect looks.
bool writeEffectTextures(const QString &out);

namespace {

// Hashed together with the tip's name, this decides the id, so a change here moves the built-in
// tips to new ids at once.
const QUuid tipNamespace = QUuid::fromString(QStringLiteral("{6f1d3c52-8a40-4b7e-9c55-2e0a7d41b9c3}"));

// A version 5 UUID is a hash of namespace and name, so the name works as a key: renaming a tip
// gives it another id, and two tips with one name would share an id.
QUuid tipId(const char *name)
{
    return QUuid::createUuidV5(tipNamespace, QByteArray(name));
}

// Samples value at x / side and y / side, which run from 0 up to just below 1. With 256 pixels the
// last column lies at 255/256 and the next tile starts at 1, where a periodic function equals its
// value at 0, so the picture tiles.
QImage greyImage(int side, const std::function<float(float, float)> &value)
{
    QImage image(side, side, QImage::Format_ARGB32);
    for (int y = 0; y < side; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            // Adding 0.5 before the cast rounds to the nearest level, so 0.5 becomes 128. The
            // clamp lets value stray outside 0..1, which roughPaper relies on.
            const int g = std::clamp(int(value(float(x) / side, float(y) / side) * 255.0f + 0.5f), 0, 255);
            row[x] = qRgb(g, g, g);
        }
    }
    return image;
}

// Paper textures: light where the surface stands high.
QImage finePaper()
{
    // On 256 pixels a cell of the first lattice is 4 pixels wide and one of the second 2. The sum
    // below stays within 0.35..0.8, or grey 89 to 204, so this paper reaches neither black nor
    // white.
    const QList<float> a = lattice(64, 11), b = lattice(128, 12);
    return greyImage(256, [&](float u, float v) {
        return 0.55f + 0.3f * periodicNoise(a, 64, u, v) + 0.15f * periodicNoise(b, 128, u, v) - 0.2f;
    });
}

QImage roughPaper()
{
    const QList<float> a = lattice(8, 21), b = lattice(24, 22), c = lattice(96, 23);
    return greyImage(512, [&](float u, float v) {
        // The weights add up to 1 and the noise lies in 0..1, so n is never negative and the
        // fractional power below is defined.
        const float n =
            0.5f * periodicNoise(a, 8, u, v) + 0.3f * periodicNoise(b, 24, u, v) + 0.2f * periodicNoise(c, 96, u, v);
        // The power pushes middle values down and the factor lifts the peaks: n = 0.5 gives about
        // 0.46, while anything above about 0.81 exceeds 1 and is clamped to white by greyImage.
        return std::pow(n, 1.6f) * 1.4f;
    });
}

// Film grain: fine clumped noise around mid grey (128), tileable. Each pixel
// mixes its own random value with a little of its wrapped neighbours', so
// that grains are a pixel or two across rather than single dots.
QImage filmGrain()
{
    constexpr int side = 512;
    QRandomGenerator rng(41);
    QList<float> white(side * side);
    for (float &v : white)
        v = float(rng.generateDouble()) - 0.5f;
    // Adding side before the remainder keeps an index of -1 valid: it becomes 511, so the pixels
    // on opposite edges are neighbours and the grain tiles.
    const auto at = [&](int x, int y) { return white[((y + side) % side) * side + (x + side) % side]; };
    const QList<float> clouds = lattice(32, 42);
    QImage image(side, side, QImage::Format_ARGB32);
    for (int y = 0; y < side; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            // The pixel counts half and its four neighbours an eighth each. The weights add up to
            // 1, so n stays within -0.5..0.5.
            const float n = 0.5f * at(x, y) + 0.125f * (at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1));
            // The grain is a little stronger in some places than others.
            const float strength = 0.8f + 0.4f * periodicNoise(clouds, 32, float(x) / side, float(y) / side);
            // The largest swing is 0.5 * 1.2 * 220 = 132, slightly more than the room on either
            // side of 128, so the clamp is needed at the extremes.
            const int g = std::clamp(int(128.0f + n * strength * 220.0f + 0.5f), 0, 255);
            row[x] = qRgb(g, g, g);
        }
    }
    return image;
}

QImage canvasWeave()
{
    // With 32 threads on 256 pixels, each thread is 8 pixels wide and spans one full sine period.
    // The grain only varies the brightness of the threads.
    const QList<float> grain = lattice(64, 31);
    constexpr float threads = 32.0f; // per side, so the weave tiles
    const float pi = float(M_PI);
    return greyImage(256, [&](float u, float v) {
        const float warp = 0.5f + 0.5f * std::sin(u * threads * 2 * pi);
        const float weft = 0.5f + 0.5f * std::sin(v * threads * 2 * pi);
        // Over-under: the raised thread alternates from cell to cell.
        const bool over = (int(u * threads) + int(v * threads)) % 2 == 0;
        // The thread count has to be even for the checkerboard to tile: cell 31 is odd and cell 0
        // of the next tile is even, so the alternation carries on over the border.
        const float thread = over ? warp : weft;
        // The grain scales the thread by 0.8 to 1 and leaves the gaps at 0.25, so the result stays
        // within 0.25..0.85 without clamping.
        return 0.25f + 0.6f * thread * (0.8f + 0.2f * periodicNoise(grain, 64, u, v));
    });
}

// Image tips: black marks on transparency.
QImage tipCanvas(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels. charcoalTip reads a pixel before writing it, and the
    // painted tips leave much of the canvas untouched, so the clearing is required.
    image.fill(Qt::transparent);
    return image;
}

// Multiplies a soft elliptical mask by thresholded noise, so the mark breaks up into grains inside
// a fading outline.
QImage chalkTip()
{
    const int side = 64;
    const QList<float> grain = lattice(16, 41);
    QImage image = tipCanvas(side);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const float dx = (x + 0.5f) / side * 2 - 1, dy = (y + 0.5f) / side * 2 - 1;
            // The factor 1.3 narrows the ellipse: r reaches 1 at about 0.88 of the half width, but
            // at the full half height.
            const float r = std::sqrt(dx * dx * 1.3f + dy * dy);
            const float n = periodicNoise(grain, 16, float(x) / side, float(y) / side);
            // The mask is full up to r = 2/3 and fades to nothing at 1. Noise below 0.35 leaves a
            // hole and noise above about 0.68 is solid; n = 0.5 gives 0.45.
            const float a = std::clamp((1.0f - r) * 3.0f, 0.0f, 1.0f) * std::clamp((n - 0.35f) * 3.0f, 0.0f, 1.0f);
            // setPixel stores the value as given, and the canvas format is premultiplied, so the
            // colour has to be premultiplied first.
            image.setPixel(x, y, qPremultiply(qRgba(0, 0, 0, int(a * 255))));
        }
    }
    return image;
}

QImage charcoalTip()
{
    const int side = 96;
    QRandomGenerator rng(51);
    QImage image = tipCanvas(side);
    for (int i = 0; i < 2600; ++i) {
        // Grains thicken towards the middle of a flat, slanted stick.
        const double t = rng.generateDouble() * 2 - 1, s = (rng.generateDouble() * 2 - 1) * 0.35;
        // t runs along the stick and s across it; the -0.25 * t term makes the slant. x stays
        // within about 4.5..91.5 and y within about 19..77, so the clamp and the remainder below
        // pick the same pixel.
        const double x = side / 2 + (t * 0.8 + s * 0.3) * side / 2, y = side / 2 + (s - t * 0.25) * side / 2;
        // Grains grow fainter towards the ends, where t nears -1 or 1. When several land on one
        // pixel the darkest is kept, so a later faint grain does not erase an earlier one.
        const int alpha = int(255 * (1.0 - std::abs(t)) * rng.generateDouble());
        image.setPixel(
            std::clamp(int(x), 0, side - 1), std::clamp(int(y), 0, side - 1),
            qPremultiply(qRgba(0, 0, 0, std::max(qAlpha(image.pixel(int(x) % side, int(y) % side)), alpha))));
    }
    return image;
}

QImage bristleTip()
{
    const int side = 80;
    QRandomGenerator rng(61);
    QImage image = tipCanvas(side);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 40; ++i) {
        // Centres keep 8 pixels from the left and right sides and the widest radius is 4, so no
        // bristle is cut off there. Vertically they lie within 12 pixels of the middle.
        const double x = 8 + rng.generateDouble() * (side - 16);
        const double y = side / 2 + (rng.generateDouble() - 0.5) * side * 0.3;
        const double r = 1.5 + rng.generateDouble() * 2.5;
        // The bound is exclusive, so alpha runs from 120 to 254; overlapping bristles build up
        // darker.
        painter.setBrush(QColor(0, 0, 0, 120 + rng.bounded(135)));
        painter.drawEllipse(QPointF(x, y), r, r * 1.6);
    }
    return image;
}

QImage splatterTip()
{
    const int side = 128;
    QRandomGenerator rng(71);
    QImage image = tipCanvas(side);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (int i = 0; i < 60; ++i) {
        const double angle = rng.generateDouble() * 2 * M_PI;
        // An exponent of 0.5 would spread the drops evenly over the disc; 0.7 draws them in
        // towards the centre. The distance stays below 57.6 pixels.
        const double dist = std::pow(rng.generateDouble(), 0.7) * side * 0.45;
        // The largest possible radius shrinks with distance: up to 7 at the centre and 3.5 halfway
        // out. The floor of 0.8 keeps far drops visible.
        const double r = std::max(0.8, 7.0 * (1.0 - dist / (side * 0.45)) * rng.generateDouble());
        painter.drawEllipse(QPointF(side / 2 + std::cos(angle) * dist, side / 2 + std::sin(angle) * dist), r, r);
    }
    return image;
}

BrushDabSurface *addImageTip(BrushPresetManager *m, const char *name, const QImage &picture)
{
    // The tips are drawn premultiplied, so they are converted to plain ARGB before becoming a
    // surface.
    const ImageSurfaceBase source(picture.convertToFormat(QImage::Format_ARGB32));
    auto *dab = new BrushDabSurface(&source);
    // The id has to be set before the tip is added, because the lookup below searches for it.
    dab->id = tipId(name);
    m->addDab(dab);
    return m->findDab(dab->id);
}

BrushDabSurface *addRoundTip(BrushPresetManager *m, const char *name, float size, float hardness)
{
    auto *dab = new BrushDabSurface(size, hardness);
    dab->id = tipId(name);
    m->addDab(dab);
    return m->findDab(dab->id);
}

// One row of the preset tables in main, which fill it by position: a new field belongs at the end,
// or the values in the rows shift to other settings.
struct PresetDef {
    const char *name;
    // Must not be null; writePage reads the id through it.
    const BrushDabSurface *tip;
    float size;
    float spacing;
    float flow;
    float hardness = -1; // below 0: the tip's own
    BrushSettings::SurfaceType surface = BrushSettings::NoTexture;
    float sizeScatter = 0;
    float angleScatter = 0;
    float posScatter = 0;
    float smudge = 0;
    // By default pressure drives the size and the flow is constant. Airbrush is the one row that
    // swaps the two.
    BrushSettings::Controller sizeControl = BrushSettings::Pressure;
    BrushSettings::Controller flowControl = BrushSettings::Constant;
};

bool writePage(BrushPresetManager *m, const QString &path, const char *name, const QList<PresetDef> &defs)
{
    BrushPresetPage *page = m->newPage(QString::fromLatin1(name));
    for (const PresetDef &d : defs) {
        // Settings start afresh for each preset, so a hardness set for one row cannot carry over
        // to the next row that leaves it out.
        BrushSettings s;
        s.setBrush(d.tip->id);
        s.setSize(d.size);
        s.setSpacing(d.spacing);
        s.setFlow(d.flow);
        if (d.hardness >= 0)
            s.setHardness(d.hardness);
        s.setSurfaceType(d.surface);
        s.setSizeScatter(d.sizeScatter);
        s.setAngleScatter(d.angleScatter);
        s.setPosScatter(d.posScatter);
        s.setSmudge(d.smudge);
        s.setSizeControl(d.sizeControl);
        s.setFlowControl(d.flowControl);
        auto *preset = new BrushPreset;
        preset->captureFrom(&s);
        preset->name = QString::fromLatin1(d.name);
        page->addPreset(preset);
    }
    const PresetPageResult result = m->writePresetPage(page, path);
    if (result != PresetPageResult::Ok)
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(presetPageErrorText(result)));
    return result == PresetPageResult::Ok;
}

// Has the signature of TextureWriter, so main also hands it to writeFilterStrokeTextures. QImage
// does not create folders, so the target folder must exist beforehand.
bool saveTexture(const QString &path, const QImage &image)
{
    if (image.save(path, "PNG"))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

// Returns 2 for wrong usage, 1 when a folder or file could not be written and 0 otherwise, so that
// a build step can stop on failure.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    // Has to be set before the application object is made, since the platform plugin is loaded
    // there. Offscreen lets the program run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString patterns = out + QStringLiteral("/Textures/Images/Patterns");
    const QString filters = out + QStringLiteral("/Textures/Images/Filters");
    const QString presets = out + QStringLiteral("/Presets");
    if (!QDir().mkpath(patterns) || !QDir().mkpath(filters) || !QDir().mkpath(presets)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(out));
        return 1;
    }
    bool ok = saveTexture(patterns + QStringLiteral("/Paper.png"), finePaper());
    // The call stands left of && so that it still runs after an earlier failure: one run reports
    // each file that failed, and ok stays false once it has been.
    ok = saveTexture(patterns + QStringLiteral("/RoughPaper.png"), roughPaper()) && ok;
    ok = saveTexture(patterns + QStringLiteral("/Canvas.png"), canvasWeave()) && ok;
    ok = saveTexture(filters + QStringLiteral("/FilmGrain.png"), filmGrain()) && ok;
    ok = writeFilterStrokeTextures(filters, saveTexture) && ok;
    ok = writeEffectTextures(out) && ok;

    BrushPresetManager::createInstance();
    BrushPresetManager *m = BrushPresetManager::instance();
    // Looked up under the null id before any tip is added here. The Basic page dereferences the
    // result, so the manager has to hold a tip under that id.
    const BrushDabSurface *hard = m->findDab(QUuid());
    const BrushDabSurface *round60 = addRoundTip(m, "round-60", 60, 0.6f);
    const BrushDabSurface *round30 = addRoundTip(m, "round-30", 30, 0.3f);
    const BrushDabSurface *soft = addRoundTip(m, "soft-100", 100, 0.0f);
    const BrushDabSurface *fine = addRoundTip(m, "fine-8", 8, 0.9f);
    const BrushDabSurface *chalk = addImageTip(m, "chalk", chalkTip());
    const BrushDabSurface *charcoal = addImageTip(m, "charcoal", charcoalTip());
    const BrushDabSurface *bristle = addImageTip(m, "bristle", bristleTip());
    const BrushDabSurface *splatter = addImageTip(m, "splatter", splatterTip());
    using S = BrushSettings;

    // Fields left off the end of a row keep the defaults of PresetDef; -1 fills the hardness place
    // where a later field is needed.
    ok = writePage(m, presets + QStringLiteral("/Basic.abr"), "Basic",
                   {
                       {"Hard Round", hard, 12, 0.1f, 1.0f},
                       {"Hard Round Large", hard, 60, 0.1f, 1.0f},
                       {"Medium Round", round60, 30, 0.12f, 1.0f},
                       {"Soft Round", round30, 40, 0.15f, 0.8f},
                       {"Airbrush", soft, 100, 0.1f, 0.15f, -1, S::NoTexture, 0, 0, 0, 0, S::Constant, S::Pressure},
                       {"Fine Liner", fine, 4, 0.05f, 1.0f},
                   })
        && ok;
    ok = writePage(m, presets + QStringLiteral("/Paint.abr"), "Paint",
                   {
                       {"Bristle", bristle, 40, 0.05f, 0.7f, -1, S::NoTexture, 0, 0.05f},
                       {"Bristle on Canvas", bristle, 50, 0.05f, 0.6f, -1, S::Canvas, 0, 0.05f},
                       {"Wet Blend", round30, 45, 0.08f, 0.5f, -1, S::NoTexture, 0, 0, 0, 0.6f},
                       {"Smudge Bristle", bristle, 40, 0.05f, 0.4f, -1, S::NoTexture, 0, 0.05f, 0, 0.85f},
                       {"Splatter", splatter, 80, 0.6f, 1.0f, -1, S::NoTexture, 0.4f, 1.0f, 0.3f},
                       {"Canvas Round", round60, 35, 0.1f, 0.8f, -1, S::Canvas},
                   })
        && ok;
    ok = writePage(m, presets + QStringLiteral("/DryMedia.abr"), "Dry Media",
                   {
                       {"Chalk", chalk, 30, 0.15f, 0.8f, -1, S::RoughPaper, 0.1f, 1.0f},
                       {"Chalk on Paper", chalk, 20, 0.15f, 0.9f, -1, S::Paper, 0.1f, 1.0f},
                       {"Charcoal", charcoal, 40, 0.12f, 0.8f, -1, S::RoughPaper, 0, 0.1f},
                       {"Charcoal Fine", charcoal, 16, 0.1f, 0.9f, -1, S::Paper},
                       {"Pencil", fine, 3, 0.05f, 0.7f, -1, S::Paper},
                       {"Pastel", round30, 35, 0.1f, 0.7f, -1, S::RoughPaper, 0.15f},
                   })
        && ok;
    // The tip pointers above come from the manager and are not used after this point.
    BrushPresetManager::destroyInstance();
    return ok ? 0 : 1;
}
