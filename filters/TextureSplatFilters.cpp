/*
 * Paints generated layers over an image: light spots, coloured leaks and grunge made of random
 * splats, and a bokeh texture scaled to the image. The splat filters draw on a cleared layer in
 * pass 0 and blend it over the run's source in pass 1. Each tile seeds its own generator alike and
 * replays the whole sequence, so a splat that crosses tiles lands in the same place in each. The
 * number and order of random draws are therefore part of the result, and changing them changes the
 * picture for a given seed.
 */
#include "TextureSplatFilters.h"

#include "FilterSeed.h"

#include "Dab.h"
#include "KissRandom.h"
#include "ParameterRange.h"
#include "PointKernel.h"
#include "Project.h"
#include "Spline1D.h"
#include "TextureCache.h"

#include <QMutex>

#include <cmath>
#include <numbers>

namespace {

constexpr double twoPi = 2.0 * std::numbers::pi;

// Copied in setupPass, so that a setter running between two tiles cannot alter the splats halfway
// across the image.
struct SplatTables : FilterPassTables
{
    TextureSplatFilter::SplatSettings settings;
};

struct BokehTables : FilterPassTables
{
    // 256 output levels made by toneTable, one for each channel level.
    QByteArray table;
    float opacity = 0.0f;
};

// Rounds to the nearest byte, so 0.5 gives 128. randomLeakColour truncates and gets 127, so
// swapping one for the other would shift colours.
int byteOfFraction(double f)
{
    return std::clamp(int(std::lround(f * 255.0)), 0, 255);
}

// Null when there is no cache. Each texture obtained here is owed one releaseTexture.
ImageSurfaceBase *acquireTexture(const QString &path)
{
    TextureCache *cache = TextureCache::instance();
    return cache ? cache->acquire(path) : nullptr;
}

// The cache is looked up again, so a filter destroyed when none exists does nothing here.
void releaseTexture(ImageSurfaceBase *texture)
{
    if (TextureCache *cache = TextureCache::instance())
        cache->release(texture);
}

QString filterTexture(const char *name)
{
    return QStringLiteral(":/Textures/Images/Filters/") + QLatin1String(name);
}

} // namespace

SeededOverlayGenerator::SeededOverlayGenerator(const QString &displayName)
    : GeneratorFilter(displayName)
{
    randomiseSeed();
}

void SeededOverlayGenerator::setDensity(float density)
{
    storeParameter(m_density, clampParameter(density, 0.0f, 1.0f), &SeededOverlayGenerator::densityChanged);
}

void SeededOverlayGenerator::setOpacity(float opacity)
{
    storeParameter(m_opacity, clampParameter(opacity, 0.0f, 1.0f), &SeededOverlayGenerator::opacityChanged);
}

void SeededOverlayGenerator::setSeed(int seed)
{
    storeParameter(m_seed, seed, &SeededOverlayGenerator::seedChanged);
}

void SeededOverlayGenerator::randomiseSeed()
{
    // The mask clears the top bit, which keeps the seed non-negative as an int.
    setSeed(int(nextFilterSeed() & 0x7fffffffu));
}

// Maps a draw onto 0 up to just under 1: the largest gives 1 - 2^-31, so the result times a count,
// cut to an int, stays below the count.
double TextureSplatFilter::unitOf(quint32 d)
{
    return double(d) * 4294967295.0 / 18446744073709551616.0;
}

// Twice unitOf less 1, so from -1 up to just under 1; a draw of 2^31 falls a hair below 0.
double TextureSplatFilter::signedOf(quint32 d)
{
    return double(d) * 4294967295.0 / 9223372036854775808.0 - 1.0;
}

int TextureSplatFilter::passCount(bool)
{
    return 2;
}

// The values shared by the splat filters. LightSpotsFilter starts from these and adds its size,
// size variation and softness.
TextureSplatFilter::SplatSettings TextureSplatFilter::splatSettings() const
{
    SplatSettings settings;
    settings.density = density();
    settings.opacity = opacity();
    settings.seed = seed();
    return settings;
}

FilterPassTablesPtr TextureSplatFilter::setupPass(int)
{
    auto tables = std::make_shared<SplatTables>();
    tables->settings = splatSettings();
    return tables;
}

void TextureSplatFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const SplatTables *tables = job->tablesAs<SplatTables>();
    const SplatSettings settings = tables ? tables->settings : splatSettings();
    const StepRect &tile = job->tile;
    job->rowsDone = 0;
    if (tile.isEmpty()) {
        job->rowsTotal = 0;
        return;
    }
    // src is now the finished layer of splats, and the opacity applies to that layer as a whole.
    if (job->pass == 1) {
        job->rowsTotal = 1;
        if (!job->nextUnit())
            return;
        blendOp()->blend(dst, job->runSource, src, tile, settings.opacity);
        return;
    }

    const int width = job->imageBounds[2] + 1;
    const int height = job->imageBounds[3] + 1;
    const float n = splatCount(settings.density, width, height);
    // A count that is zero, negative or NaN gives no full splats. The cap bounds the work, since
    // each tile runs through the entire list.
    const int k = (n > 0.0f) ? int(std::min(n, float(maxSplats))) : 0;
    // The layer must start transparent, or what dst held before would be blended in pass 1.
    dst->fillRect(0, tile);
    job->rowsTotal = k + 1;
    KissRandom random;
    random.seed(quint32(settings.seed));
    const ImageSurfaceBase *source = job->runSource;
    // makeSplat runs even for splats that miss this tile, as skipping one would shift the random
    // numbers of those after it.
    for (int i = 1; i <= k; ++i) {
        Dab dab;
        dab.colour = QColor(255, 255, 100);
        if (makeSplat(random, dab, settings, width, height, source))
            dst->renderDab(dab, tile, nullptr);
        // No unit is taken after the last full splat; the extra splat below accounts for the rest.
        if (i < k && !job->nextUnit())
            return;
    }
    // The fraction of the count is the strength of one more splat.
    Dab last;
    last.colour = QColor(255, 255, 100);
    if (makeSplat(random, last, settings, width, height, source)) {
        // With n = 3.4 three splats are drawn in full and a fourth at 0.4 of its alpha, so a
        // rising density fades splats in one by one. When n is above maxSplats by 1 or more, the
        // clamp leaves the extra splat at full strength.
        const float fraction = std::clamp(n - float(k), 0.0f, 1.0f);
        last.colour.setAlphaF(last.colour.alphaF() * fraction);
        dst->renderDab(last, tile, nullptr);
    }
    job->rowsDone = job->rowsTotal;
}

LightSpotsFilter::LightSpotsFilter()
    : TextureSplatFilter(tr("Light Spots"))
{
    setOpacity(0.5f);
}

void LightSpotsFilter::setSize(float size)
{
    storeParameter(m_size, clampParameter(size, 1.0f, 2000.0f), &LightSpotsFilter::sizeChanged);
}

void LightSpotsFilter::setSizeVariation(float v)
{
    storeParameter(m_sizeVariation, clampParameter(v, 0.0f, 1.0f), &LightSpotsFilter::sizeVariationChanged);
}

void LightSpotsFilter::setSoftness(float softness)
{
    storeParameter(m_softness, clampParameter(softness, 0.0f, 1.0f), &LightSpotsFilter::softnessChanged);
}

TextureSplatFilter::SplatSettings LightSpotsFilter::splatSettings() const
{
    SplatSettings settings = TextureSplatFilter::splatSettings();
    settings.size = m_size;
    settings.sizeVariation = m_sizeVariation;
    settings.softness = m_softness;
    return settings;
}

QString LightSpotsFilter::controls()
{
    return QStringLiteral("FilterDialogs/LightSpotsControls.qml");
}

void LightSpotsFilter::initForTarget(Project *, ImageSurfaceBase *)
{
    // A fresh seed for each target, so the spots differ from one use to the next.
    randomiseSeed();
}

// Grows with the cube of the density and with the image's sides, not its area: density 0.5 on 1920
// x 1080 gives 0.125 * 0.25 * 3000 = 93.75.
float LightSpotsFilter::splatCount(float density, int width, int height)
{
    return density * density * density * 0.25f * float(width + height);
}

// Each draw has a statement of its own, because C++ does not fix the order in which operands or
// arguments are evaluated. All eleven are made whichever branch sets the colour, so each spot
// moves the sequence on equally.
bool LightSpotsFilter::makeSplat(KissRandom &random, Dab &dab, const SplatSettings &settings, int width, int height,
                                 const ImageSurfaceBase *source)
{
    const double y = unitOf(random.nextInt()) * height;
    const double x = unitOf(random.nextInt()) * width;
    // The colour is picked up to 2 * size away from the spot on each axis, so a light can carry
    // the tint of something beside it.
    const double sy = y + signedOf(random.nextInt()) * 2.0 * settings.size;
    const double sx = x + signedOf(random.nextInt()) * 2.0 * settings.size;
    const unsigned int p = source ? source->pixelAt(int(sx), int(sy)) : 0u;
    // The value is dropped, but the draw holds its place: without it all later numbers would move
    // up by one.
    random.nextInt();
    const double ub = unitOf(random.nextInt());
    const double ug = unitOf(random.nextInt());
    const double ur = unitOf(random.nextInt());
    const double op = double(settings.opacity);
    // Alpha lies between 0.75 * opacity and 1, so an opacity of 0.5 gives 0.375..1.
    const double ua = 0.75 * op + (1.0 - 0.75 * op) * unitOf(random.nextInt());
    const int a = int(p >> 24);
    // A transparent sample has no colour to borrow, so the spot becomes a pale light with channels
    // of 0.75..1. Otherwise three quarters of the colour come from the sample, and its alpha
    // scales the spot's.
    if (a == 0) {
        dab.colour = QColor(byteOfFraction(0.25 * ur + 0.75), byteOfFraction(0.25 * ug + 0.75),
                            byteOfFraction(0.25 * ub + 0.75), byteOfFraction(ua));
    } else {
        dab.colour =
            QColor(byteOfFraction(0.25 * ur + 0.75 * double((p >> 16) & 0xffu) / 255.0),
                   byteOfFraction(0.25 * ug + 0.75 * double((p >> 8) & 0xffu) / 255.0),
                   byteOfFraction(0.25 * ub + 0.75 * double(p & 0xffu) / 255.0), byteOfFraction(ua * a / 255.0));
    }
    dab.x = float(x);
    dab.y = float(y);
    dab.hardness = 1.0f - settings.softness;
    // With size 100, softness 0.5 and variation 0.5 this is 1.25 * (0.6..1.4) * 100, or 75..175.
    // The middle factor does not fall below 0.2, so the size stays positive.
    dab.size = float((settings.softness * settings.softness + 1.0)
                     * (signedOf(random.nextInt()) * 0.8 * settings.sizeVariation + 1.0) * settings.size);
    dab.angle = float(unitOf(random.nextInt()) * twoPi);
    return true;
}

LightLeaksFilter::LightLeaksFilter()
    : TextureSplatFilter(tr("Light Leaks"))
{
}

// One release per entry, since a texture listed twice was also acquired twice.
LightLeaksFilter::~LightLeaksFilter()
{
    for (const Leak &leak : m_leaks)
        releaseTexture(leak.texture);
}

// Chooses one of four colour ranges: palette 0 holds red at 0.7 or more and blue at 0.3 or less,
// palette 2 holds blue at 0.75 or more. The five draws come before the switch, so the palette does
// not affect how far the sequence moves.
QColor LightLeaksFilter::randomLeakColour(KissRandom &random)
{
    const int palette = std::min(int(unitOf(random.nextInt()) * 4.0), 3);
    const double r = unitOf(random.nextInt());
    const double g = unitOf(random.nextInt());
    const double b = unitOf(random.nextInt());
    const double a = 0.5 * (unitOf(random.nextInt()) + 1.0);
    double rgb[3];
    switch (palette) {
    case 0:
        rgb[0] = 0.7 + 0.3 * r, rgb[1] = 0.3 + 0.7 * g, rgb[2] = 0.3 * b;
        break;
    case 1:
        rgb[0] = 0.3 + 0.7 * r, rgb[1] = 0.5 * (g + 1.0), rgb[2] = b;
        break;
    case 2:
        rgb[0] = 0.6 * r, rgb[1] = 0.5 * g, rgb[2] = 0.75 + 0.25 * b;
        break;
    default:
        rgb[0] = 0.5 * (r + 1.0), rgb[1] = 0.5 * (g + 1.0), rgb[2] = 0.25 + 0.5 * b;
        break;
    }
    auto byte = [](double f) { return std::clamp(int(f * 255.0), 0, 255); };
    return QColor(byte(rgb[0]), byte(rgb[1]), byte(rgb[2]), byte(a));
}

QString LightLeaksFilter::controls()
{
    return QStringLiteral("FilterDialogs/LightLeaksControls.qml");
}

void LightLeaksFilter::initForTarget(Project *, ImageSurfaceBase *)
{
    // Loaded for the first target and reused for later ones; if nothing loaded, the next call
    // tries again.
    if (m_leaks.isEmpty()) {
        const char *names[] = {"Leak1.png", "Leak2.png", "Leak3.png", "Leak4.png",
                               "Leak5.png", "Leak6.png", "Leak6.png"};
        // The first five are marked large. The sixth name appears twice, which gives it two
        // chances in seven when all load. A texture that fails is left out, and the smaller count
        // changes which leaks a seed picks.
        for (int i = 0; i < 7; ++i) {
            ImageSurfaceBase *texture = acquireTexture(filterTexture(names[i]));
            if (texture && !texture->isEmpty())
                m_leaks.append(Leak {texture, i < 5});
            else
                releaseTexture(texture);
        }
    }
    randomiseSeed();
}

// Independent of the image's size: density 0.3 gives 2.4, two full leaks and one at 0.4 strength.
float LightLeaksFilter::splatCount(float density, int, int)
{
    return m_leaks.isEmpty() ? 0.0f : 8.0f * density;
}

// Large and small leaks both take four draws after the colour, so the next splat's numbers do not
// depend on which kind was picked.
bool LightLeaksFilter::makeSplat(KissRandom &random, Dab &dab, const SplatSettings &, int width, int height,
                                 const ImageSurfaceBase *)
{
    if (m_leaks.isEmpty())
        return false;
    const int count = int(m_leaks.size());
    const Leak &leak = m_leaks.at(std::min(int(unitOf(random.nextInt()) * count), count - 1));
    dab.tip = leak.texture;
    dab.colour = randomLeakColour(random);
    if (leak.large) {
        // The size is 1 to 1.8 times the longer side, and the centre moves only as far as a square
        // of that size still covers the image. For a width of 1000 and a size of 1600, x lies in
        // 200..800, and the square spans -600..1000 at one end and 0..1600 at the other.
        const double size = (1.0 + 0.8 * unitOf(random.nextInt())) * std::max(width, height);
        const double x = width / 2.0 + (size - width) / 2.0 * signedOf(random.nextInt());
        const double y = height / 2.0 + (size - height) / 2.0 * signedOf(random.nextInt());
        dab.size = float(size);
        dab.x = float(x);
        dab.y = float(y);
        // Quarter turns only: 0, 90, 180 or 270 degrees. A square keeps its coverage under these,
        // while other angles could uncover a corner.
        dab.angle = float(int(unitOf(random.nextInt()) * 4.0) * std::numbers::pi / 2.0);
    } else {
        const double y = unitOf(random.nextInt()) * height;
        const double x = unitOf(random.nextInt()) * width;
        dab.x = float(x);
        dab.y = float(y);
        // One to three times the texture's own width, at any place and angle.
        dab.size = float((1.0 + 2.0 * unitOf(random.nextInt())) * leak.texture->width());
        dab.angle = float(unitOf(random.nextInt()) * twoPi);
    }
    return true;
}

GrungifyFilter::GrungifyFilter()
    : TextureSplatFilter(tr("Generate Grunge"))
{
}

GrungifyFilter::~GrungifyFilter()
{
    for (ImageSurfaceBase *texture : m_textures)
        releaseTexture(texture);
}

QString GrungifyFilter::controls()
{
    return QStringLiteral("FilterDialogs/GrungifyControls.qml");
}

void GrungifyFilter::initForTarget(Project *, ImageSurfaceBase *)
{
    if (m_textures.isEmpty()) {
        // Only textures with pixels are kept, which splatCount needs because it divides by the
        // first one's area.
        for (const char *name : {"Grunge1.png", "Grunge2.png", "Grunge3.png"}) {
            ImageSurfaceBase *texture = acquireTexture(filterTexture(name));
            if (texture && !texture->isEmpty())
                m_textures.append(texture);
            else
                releaseTexture(texture);
        }
    }
    randomiseSeed();
}

// Five times the density for each time the first texture's area fits into the image: a 2048 x 2048
// image, a 1024 x 1024 texture and density 0.5 give 4 * 2.5 = 10. The products are taken in
// double, so large images do not overflow an int.
float GrungifyFilter::splatCount(float density, int width, int height)
{
    if (m_textures.isEmpty())
        return 0.0f;
    const ImageSurfaceBase *first = m_textures.first();
    return float(double(width) * height / (double(first->width()) * first->height()) * (density * 5.0));
}

bool GrungifyFilter::makeSplat(KissRandom &random, Dab &dab, const SplatSettings &, int width, int height,
                               const ImageSurfaceBase *)
{
    if (m_textures.isEmpty())
        return false;
    const int count = int(m_textures.size());
    const ImageSurfaceBase *texture = m_textures.at(std::min(int(unitOf(random.nextInt()) * count), count - 1));
    dab.tip = texture;
    dab.colour = QColor(0, 0, 0);
    const double y = unitOf(random.nextInt()) * height;
    const double x = unitOf(random.nextInt()) * width;
    dab.x = float(x);
    dab.y = float(y);
    // 0.8 to 1.2 times the texture's width.
    dab.size = float((signedOf(random.nextInt()) * 0.2 + 1.0) * texture->width());
    dab.angle = float(unitOf(random.nextInt()) * twoPi);
    return true;
}

TextureOverlayFilter::TextureOverlayFilter()
    : SeededOverlayGenerator(tr("Lens Bokeh"))
{
    m_texture = acquireTexture(filterTexture("Bokeh/Bokeh1.jpg"));
    if (m_texture)
        m_texture->setWrapMode(0);
}

TextureOverlayFilter::~TextureOverlayFilter()
{
    releaseTexture(m_texture);
}

// Raises or lowers the texture's brightness by density: 0.5 puts the curve's points at (0, 0),
// (0.5, 0.375) and (1, 1), and 0.1 at (0, 0), (0.5, 0.075) and (1, 0.4). From 0.25 up the end
// point stays at 1 and only the middle still rises.
QByteArray TextureOverlayFilter::toneTable(float density)
{
    Spline1D curve;
    curve.addPoint(0.0f, 0.0f);
    curve.addPoint(0.5f, 0.75f * density);
    curve.addPoint(1.0f, std::min(4.0f * density, 1.0f));
    QByteArray table(256, '\0');
    for (int i = 0; i < 256; ++i)
        table[i] = char(toneToByte(curve.evaluate(float(i) / 255.0f)));
    return table;
}

QString TextureOverlayFilter::controls()
{
    return QStringLiteral("FilterDialogs/BokehControls.qml");
}

void TextureOverlayFilter::initForTarget(Project *, ImageSurfaceBase *)
{
    randomiseSeed();
}

// The density goes into the table here, so tiles need just the table and the opacity.
FilterPassTablesPtr TextureOverlayFilter::setupPass(int)
{
    auto tables = std::make_shared<BokehTables>();
    tables->table = toneTable(density());
    tables->opacity = opacity();
    return tables;
}

void TextureOverlayFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const ImageSurfaceBase *texture = m_texture;
    if (!texture || texture->isEmpty()) {
        mapTilePixels(dst, src, job, [](unsigned int p) { return p; });
        return;
    }
    // The shared pointer keeps the table's bytes alive for the whole tile. A job without these
    // tables gets a set made from the current values.
    auto tables = std::dynamic_pointer_cast<const BokehTables>(job->tables);
    if (!tables) {
        auto made = std::make_shared<BokehTables>();
        made->table = toneTable(density());
        made->opacity = opacity();
        tables = made;
    }
    // Read as unsigned char, because levels above 127 would be negative where char is signed.
    const auto *table = reinterpret_cast<const unsigned char *>(tables->table.constData());
    const float opacity = tables->opacity;
    const double W = job->imageBounds[2] + 1;
    const double H = job->imageBounds[3] + 1;
    if (W <= 0 || H <= 0) {
        mapTilePixels(dst, src, job, [](unsigned int p) { return p; });
        return;
    }
    const double tw = texture->width();
    const double th = texture->height();
    const double ia = W / H;
    const double ta = tw / th;
    // The share of the texture's height used when the image is the wider of the two, with A as the
    // margin above it. A 2000 x 1000 image and a 1000 x 1000 texture give w = 0.5 and A = 0.25, so
    // texture rows 250..749 are shown.
    const double w = ta / ia;
    const double A = (1.0 - w) / 2.0;
    const BlendScreen &screen = m_screen;
    mapTilePixelsAt(dst, src, job, [&](unsigned int p, int x, int y) {
        int tx;
        int ty;
        // A relatively narrower image uses the texture's full height and part of its width, a
        // wider one the reverse; both keep the texture's proportions.
        if (ia <= ta) {
            ty = int((y / H) * th);
            tx = int(((x / W) * (ia / ta)) * tw);
        } else {
            ty = int(((y / H) * w + A) * th);
            tx = int((x / W) * tw);
        }
        const unsigned int t = texture->pixelAt(tx, ty);
        // The table changes the three colour channels only; the texture's alpha goes to the blend
        // as it is.
        const unsigned int toned = (t & 0xff000000u) | (unsigned(table[(t >> 16) & 0xffu]) << 16)
            | (unsigned(table[(t >> 8) & 0xffu]) << 8) | unsigned(table[t & 0xffu]);
        return screen.blendPixel(p, toned, opacity);
    });
}
