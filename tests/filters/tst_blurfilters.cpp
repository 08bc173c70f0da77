/*
 * Checks the tent blur, the Gaussian blur and the selection feathering in three ways: bit for bit
 * against scalar references, against checksums of known results, and through properties such as
 * flat areas staying flat. The references in ref repeat the arithmetic one value at a time, so the
 * order of their float operations is part of what they check and must not be simplified. Tent
 * tests call runTile through runOneTile with a hand-built job, while the Gaussian ones mostly go
 * through Filter::runPasses, which needs a second surface for the result between its passes.
 * Random sources come from fixed seeds, which makes each run repeatable.
 */
#include "BlurFilter.h"
#include "FilterFuture.h"
#include "GaussianBlurFilter.h"
#include "ImageSurface.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace tst_blurfilters {

// Scalar references of the kernels: the same operations in the same order,
// one lane at a time, so that the vector code must match them bit for bit.
namespace ref {

using F4 = std::array<float, 4>; // b, g, r, a; colour premultiplied

// The single-precision value nearest to 1/255. A byte of 255 times it rounds to exactly 1.0f, so
// opaque pixels load with an alpha of exactly 1.
const float k = 0.003921568859368563f;

// Splits a pixel with blue in the low byte and alpha in the high byte, scales to 0..1 and
// multiplies colour by alpha. For 0x80ff0000 alpha is about 0.502, and red becomes 1 times that.
// Colour under zero alpha is lost here, so load followed by store does not return every pixel
// unchanged.
F4 load(unsigned int p)
{
    F4 f{float(p & 0xff) * k, float((p >> 8) & 0xff) * k, float((p >> 16) & 0xff) * k, float(p >> 24) * k};
    const float a = f[3];
    return F4{f[0] * a, f[1] * a, f[2] * a, f[3] * 1.0f};
}

// Undoes load: colour is divided by alpha, scaled to 255, clamped, rounded and packed. The
// division is done as one reciprocal and a multiplication, because a direct division could round
// differently in the last bit.
unsigned int store(const F4 &v)
{
    const float a = v[3];
    const float inverse = 1.0f / a;
    unsigned int out = 0;
    for (int c = 0; c < 4; ++c) {
        float o = (v[c] * (c == 3 ? 1.0f : inverse)) * 255.0f;
        // With alpha 0 the reciprocal is infinite and 0 times infinity is NaN, so colour is forced
        // to 0 here. The negated comparison also catches an alpha that is itself NaN.
        if (c < 3 && !(a > 0.0f))
            o = 0.0f;
        // The operand order matters for NaN: the comparison is false, so 0 is chosen and the
        // conversion to an integer below stays defined.
        o = o > 0.0f ? o : 0.0f;
        o = o < 255.0f ? o : 255.0f;
        // Rounds in the current floating-point mode, by default halves to even: 126.5 gives 126
        // and 127.5 gives 128. A rounding that takes halves away from zero would give 127 for the
        // first.
        out |= unsigned(std::nearbyint(o)) << (8 * c);
    }
    return out;
}

// The left operand is taken by value and serves as the result, so the caller's vector is left as
// it was.
F4 add(F4 a, const F4 &b) { for (int i = 0; i < 4; ++i) a[i] = a[i] + b[i]; return a; }
F4 sub(F4 a, const F4 &b) { for (int i = 0; i < 4; ++i) a[i] = a[i] - b[i]; return a; }
F4 mul(float s, F4 a) { for (int i = 0; i < 4; ++i) a[i] = s * a[i]; return a; }
F4 mul(F4 a, float s) { for (int i = 0; i < 4; ++i) a[i] = a[i] * s; return a; }

// Tent blur of one line by running sums, so the work per sample does not grow with r. The input
// needs count + 2 * r samples, with output i centred on in[i + r]. A sample at distance d weighs r
// - |d|, and the weights add up to r * r: for r = 2 they are 1, 2, 1 over 4.
std::vector<F4> tent(const std::vector<F4> &in, int count, int r)
{
    std::vector<F4> out(static_cast<size_t>(count));
    // A radius of 1 has the single weight 1 and is a plain copy. Radius 0 takes the same path,
    // which also keeps norm from dividing by zero.
    if (r <= 1) {
        for (int i = 0; i < count; ++i)
            out[size_t(i)] = in[size_t(i + r)];
        return out;
    }
    const float norm = 1.0f / float(r * r);
    F4 s1{}, s2{};
    // s1 is the slope of the tent's sum and s2 the sum itself. Output lead - r is written before
    // s2 takes in the sample at lead; writing after the update would shift the line by one sample.
    // The first 2 * r turns only fill the sums, and the loop ends right after the last output,
    // before any further read.
    for (int lead = -r;; ++lead) {
        if (lead >= r)
            out[size_t(lead - r)] = mul(s2, norm);
        if (lead == count - 1 + r)
            break;
        s1 = add(s1, in[size_t(lead + r)]);
        if (lead >= 0) {
            // Two separate subtractions round twice. Subtracting the doubled value once could
            // differ in the last bit from the code under test.
            s1 = sub(s1, in[size_t(lead)]);
            s1 = sub(s1, in[size_t(lead)]);
        }
        if (lead >= r)
            s1 = add(s1, in[size_t(lead - r)]);
        s2 = add(s2, s1);
    }
    return out;
}

// Turns a blur size into a radius in pixels that is a multiple of the step m. At step 1 the
// fraction is dropped, so 3.7 gives 3 and 0.5 gives 0. At larger steps a positive size reaches at
// least two samples, since a radius of one sample would not blur: size 1 at step 4 gives 8, size 9
// at step 2 gives 8.
int reach(float size, int m)
{
    if (m == 1)
        return int(size);
    return size <= 0.0f ? 0 : std::max(2 * m, m * (int(size) / m));
}

// The tent blur of one tile.
void blurTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, const StepRect &t, float blur,
              int imageWidth, int imageHeight)
{
    const int m = t.step;
    // From here on radii count samples, not pixels: a reach of 8 pixels at step 2 is a radius of
    // 4.
    const int rx = reach(blur, m) / m, ry = rx;
    // x1 and y1 are inclusive, hence the + 1. From 0 to 71 at step 4 there are 71 / 4 + 1 = 18
    // columns, at 0, 4 and so on up to 68.
    const int nx = (t.x1 - t.x0) / m + 1, ny = (t.y1 - t.y0) / m + 1;
    // The horizontal pass also covers ry rows above and below the tile, which the vertical pass
    // needs as its margin. Inside the loops k is a row number and hides the byte scale of the same
    // name.
    const int rows = ny + 2 * ry;
    std::vector<std::vector<F4>> across(static_cast<size_t>(rows));
    for (int k = 0; k < rows; ++k) {
        std::vector<F4> line;
        for (int q = 0; q < nx + 2 * rx; ++q)
            line.push_back(load(AreaFilter::pixelAtEdgeClamped(src, t.x0 + (q - rx) * m, t.y0 + (k - ry) * m,
                                                               imageWidth, imageHeight)));
        across[size_t(k)] = tent(line, nx, rx);
    }
    // The vertical pass works on the unrounded floats of the horizontal one, so the tent rounds to
    // bytes once, in store.
    for (int i = 0; i < nx; ++i) {
        std::vector<F4> line;
        for (int k = 0; k < rows; ++k)
            line.push_back(across[size_t(k)][size_t(i)]);
        const std::vector<F4> out = tent(line, ny, ry);
        for (int j = 0; j < ny; ++j)
            *dst->pixelPtr(t.x0 + i * m, t.y0 + j * m) = store(out[size_t(j)]);
    }
}

// Recursive Gaussian along one line: a forward run over earlier samples plus a backward run over
// later ones, added together. The cost per sample does not depend on the radius. The line must
// hold at least one sample, because the end samples seed both runs.
std::vector<F4> gaussianLine(const std::vector<F4> &s, const GaussianCoefficients &g)
{
    const float a0 = float(g.a0), a1 = float(g.a1), a2 = float(g.a2), a3 = float(g.a3);
    const float b1 = float(g.b1), b2 = float(g.b2);
    // For a constant input the recursion settles at input * (a0 + a1) / (1 + b1 + b2), and
    // likewise with a2 and a3 backwards. Starting the history at that level acts as if the end
    // sample went on for ever, so lines do not fade at their ends. The quotients are formed in
    // double and narrowed afterwards.
    const double feedback = 1.0 + g.b1 + g.b2;
    const float gf = float((g.a0 + g.a1) / feedback), gb = float((g.a2 + g.a3) / feedback);
    const int n = int(s.size());
    std::vector<F4> y(s.size()), out(s.size());
    F4 xp = s[0], yp = mul(s[0], gf), yb = yp;
    for (int i = 0; i < n; ++i) {
        F4 v = add(mul(a0, s[size_t(i)]), mul(a1, xp));
        v = sub(v, mul(b1, yp));
        v = sub(v, mul(b2, yb));
        // The history moves on after v is computed, and yb must take the old yp before yp is
        // overwritten.
        xp = s[size_t(i)];
        yb = yp;
        yp = v;
        y[size_t(i)] = v;
    }
    F4 xn = s[size_t(n - 1)], xa = xn, yn = mul(xn, gb), ya = yn;
    for (int i = n - 1; i >= 0; --i) {
        // xn and xa are the samples at i + 1 and i + 2, so the backward run leaves out sample i
        // itself. The forward run has already counted it, and including it again would weigh the
        // centre twice.
        F4 z = add(mul(a2, xn), mul(a3, xa));
        z = sub(z, mul(b1, yn));
        z = sub(z, mul(b2, ya));
        out[size_t(i)] = add(y[size_t(i)], z);
        xa = xn;
        xn = s[size_t(i)];
        ya = yn;
        yn = z;
    }
    return out;
}

// Both passes over the whole rectangle, the rows' result held at 8 bits.
void gaussian(ImageSurfaceBase *dst, const ImageSurfaceBase *src, const StepRect &r, float radius)
{
    const int m = r.step;
    // The recursion runs over samples, so the radius is expressed in samples too: 6 pixels at step
    // 2 become 3.
    const GaussianCoefficients g = gaussianCoefficients(radius / float(m));
    ImageSurfaceBase between(r.rect());
    for (int y = r.y0; y <= r.y1; y += m) {
        std::vector<F4> line;
        for (int x = r.x0; x <= r.x1; x += m)
            line.push_back(load(src->pixelAt(x, y)));
        const std::vector<F4> out = gaussianLine(line, g);
        for (size_t i = 0; i < out.size(); ++i)
            *between.pixelPtr(r.x0 + int(i) * m, y) = store(out[i]);
    }
    for (int x = r.x0; x <= r.x1; x += m) {
        std::vector<F4> line;
        for (int y = r.y0; y <= r.y1; y += m)
            line.push_back(load(between.pixelAt(x, y)));
        const std::vector<F4> out = gaussianLine(line, g);
        for (size_t i = 0; i < out.size(); ++i)
            *dst->pixelPtr(x, r.y0 + int(i) * m) = store(out[i]);
    }
}

} // namespace ref

namespace {

// Fills row by row from a seeded generator, with two draws per pixel. Changing the number or order
// of the draws changes the test images and with them the stored checksums.
void fillRandom(ImageSurfaceBase &s, quint32 seed)
{
    QRandomGenerator rng(seed);
    for (int y = s.bounds().top(); y <= s.bounds().bottom(); ++y)
        for (int x = s.bounds().left(); x <= s.bounds().right(); ++x) {
            unsigned int p = rng.generate();
            // About a quarter of the pixels become fully transparent with their colour bits left
            // in, a quarter opaque, and the rest keep a random alpha. The first kind shows whether
            // hidden colour leaks into a blur.
            const int kind = rng.bounded(4);
            if (kind == 0)
                p &= 0x00ffffffu;
            else if (kind == 1)
                p |= 0xff000000u;
            *s.pixelPtr(x, y) = p;
        }
}

// Runs a filter on a single tile directly, without the pass handling of runPasses, so the caller
// decides the tile and the finalRender flag.
void runOneTile(Filter &f, ImageSurfaceBase *dst, const ImageSurfaceBase *src, const StepRect &tile,
                const QRect &image, bool finalRender = true)
{
    FilterProcess job(nullptr, &f, src, src, dst, tile, finalRender, 0, QRect(0, 0, 0, 0));
    // The bounds are inclusive, as QRect::right() is left + width - 1: a 72 by 48 image gives 0,
    // 0, 71, 47. They replace what the empty rectangle passed to the constructor set up.
    job.imageBounds[0] = image.left();
    job.imageBounds[1] = image.top();
    job.imageBounds[2] = image.right();
    job.imageBounds[3] = image.bottom();
    f.runTile(dst, src, &job);
}

int maxChannelDifference(unsigned int a, unsigned int b)
{
    int d = 0;
    // c is a bit shift and steps over the four bytes. The bytes are cast to int before
    // subtracting, as an unsigned difference would wrap when b is larger.
    for (int c = 0; c < 32; c += 8)
        d = std::max(d, std::abs(int((a >> c) & 0xff) - int((b >> c) & 0xff)));
    return d;
}

// FNV-1a over every pixel of a surface.
quint64 checksum(const ImageSurfaceBase &s)
{
    // Each step takes in a whole 32-bit pixel instead of a byte, so the values differ from a
    // byte-wise hash of the same memory. Products wrap modulo 2^64. Pixels that a filter leaves
    // alone are hashed too, so the surface must start from known contents.
    quint64 h = 14695981039346656037ull;
    const qsizetype count = qsizetype(s.width()) * s.height();
    for (qsizetype i = 0; i < count; ++i) {
        h ^= s.constPixels()[i];
        h *= 1099511628211ull;
    }
    return h;
}

} // namespace

class TestBlurFilters : public QObject
{
    Q_OBJECT
private slots:
    void sizesAreClamped_data()
    {
        // Sizes are held to 0..1000. Infinities go to the nearer end and NaN becomes 0, so no
        // later size arithmetic sees a value that is not finite.
        QTest::addColumn<float>("value");
        QTest::addColumn<float>("expected");
        QTest::newRow("inside") << 3.5f << 3.5f;
        QTest::newRow("negative") << -5.0f << 0.0f;
        QTest::newRow("too large") << 2000.0f << 1000.0f;
        QTest::newRow("infinite") << std::numeric_limits<float>::infinity() << 1000.0f;
        QTest::newRow("minus infinite") << -std::numeric_limits<float>::infinity() << 0.0f;
        QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << 0.0f;
    }

    void sizesAreClamped()
    {
        QFETCH(float, value);
        QFETCH(float, expected);
        GaussianBlurFilter gaussian;
        gaussian.setRadius(value);
        QCOMPARE(gaussian.radius(), expected);
        BlurFilter blur;
        // Setting X alone must also move Y, which is why both are compared.
        blur.setBlurX(value);
        QCOMPARE(blur.blurX(), expected);
        QCOMPARE(blur.blurY(), expected);
        BlurFilter sized;
        sized.setBlurSize(value);
        QCOMPARE(sized.blurX(), expected);
        // Values from files and logs go through the same setters.
        FeatherSelectionFilter feather;
        feather.setParameters(QVariantMap{{"radius", value}});
        QCOMPARE(feather.radius(), expected);
    }

    void blurYFollowsBlurX()
    {
        BlurFilter f;
        QSignalSpy size(&f, &BlurFilter::blurSizeChanged);
        QSignalSpy any(&f, &Filter::parameterChanged);
        // A separate Y is ignored: 9 is dropped and blurY stays at 4, the starting size. The next
        // two calls set that same value again, so no signal may be counted up to that point.
        f.setBlurY(9.0f);
        QCOMPARE(f.blurY(), 4.0f);
        f.setBlurX(4.0f);
        f.setBlurSize(4.0f);
        QCOMPARE(size.count(), 0);
        // Two real changes, to 7 and then to 2, give two of each signal: X and Y moving together
        // count as one change.
        f.setBlurX(7.0f);
        QCOMPARE(f.blurY(), 7.0f);
        f.setBlurSize(2.0f);
        QCOMPARE(size.count(), 2);
        QCOMPARE(any.count(), 2);
        QCOMPARE(f.parameters().toMap().keys(),
                 QStringList({"blurX", "blurY", "showPreview", "showSelectionMask"}));
    }

    void descriptions()
    {
        BlurFilter blur;
        GaussianBlurFilter gaussian;
        FeatherSelectionFilter feather;
        QCOMPARE(blur.name(), QString("Blur"));
        QCOMPARE(gaussian.name(), QString("Gaussian Blur"));
        QCOMPARE(feather.name(), QString("Feather Selection"));
        QCOMPARE(blur.controls(), QString("FilterDialogs/BlurControls.qml"));
        QCOMPARE(gaussian.controls(), QString("FilterDialogs/GaussianBlurControls.qml"));
        QCOMPARE(feather.controls(), QString("FilterDialogs/FeatherControls.qml"));
        QVERIFY(feather.isSelectionFilter() && !gaussian.isSelectionFilter());
        QVERIFY(blur.isAreaFilter() && gaussian.isAreaFilter());
        // The tent runs as one pass with tile mode 0. The Gaussian needs two passes, each with a
        // tile mode of its own.
        QCOMPARE(blur.passCount(true), 1);
        QCOMPARE(blur.tileMode(0), 0);
        QCOMPARE(gaussian.passCount(false), 2);
        QCOMPARE(gaussian.tileMode(0), 1);
        QCOMPARE(gaussian.tileMode(1), 2);
        QCOMPARE(feather.radius(), 4.0f);
    }

    void affectedRects()
    {
        GaussianBlurFilter gaussian;
        // The expected rectangle grows by 10 pixels on each side. The QRect built from two points
        // includes both corners.
        gaussian.setRadius(2.6f);
        QCOMPARE(gaussian.affectedRect(QRect(QPoint(10, 10), QPoint(20, 20))), QRect(QPoint(0, 0), QPoint(30, 30)));
        BlurFilter blur;
        // A size of 2.2 grows the rectangle by 3 on each side, from 10 to 7 and from 20 to 23.
        // Rounding up covers the reach, which drops the fraction.
        blur.setBlurSize(2.2f);
        QCOMPARE(blur.affectedRect(QRect(QPoint(10, 10), QPoint(20, 20))), QRect(QPoint(7, 7), QPoint(23, 23)));
        blur.setBlurSize(0.0f);
        QCOMPARE(blur.affectedRect(QRect(1, 2, 3, 4)), QRect(1, 2, 3, 4));
    }

    void gaussianCoefficientsSumToOne()
    {
        const GaussianCoefficients identity = gaussianCoefficients(0.0);
        QCOMPARE(identity.a0, 1.0);
        QCOMPARE(identity.a1 + identity.a2 + identity.a3 + identity.b1 + identity.b2, 0.0);
        // The single-precision steps leave the gain a little off 1 where
        // the poles come close to 1 (large sigma).
        for (double sigma : {0.5, 4.0, 100.0, 1000.0}) {
            const GaussianCoefficients c = gaussianCoefficients(sigma);
            // The forward part contributes (a0 + a1) / (1 + b1 + b2) and the backward part the
            // same with a2 and a3. Their sum is the gain on a flat area and has to be 1, or
            // blurring would change brightness.
            QVERIFY(std::abs((c.a0 + c.a1 + c.a2 + c.a3) / (1.0 + c.b1 + c.b2) - 1.0) < (sigma < 10 ? 1e-6 : 3e-3));
        }
        // 1e-40 lies below the smallest normal float and its reciprocal is beyond the largest, so
        // the result has to fall back to a0 = 1 instead of infinity or NaN.
        const GaussianCoefficients tiny = gaussianCoefficients(1e-40);
        QCOMPARE(tiny.a0, 1.0);
    }

    void tentMatchesScalarReference_data()
    {
        QTest::addColumn<float>("blur");
        QTest::addColumn<int>("step");
        QTest::addColumn<QRect>("layer");
        const QRect whole(0, 0, 72, 48);
        const QRect inner(10, 6, 40, 30);
        QTest::newRow("below one pixel") << 0.5f << 1 << whole;
        QTest::newRow("5 pixels") << 5.0f << 1 << whole;
        QTest::newRow("3.7 pixels, inner layer") << 3.7f << 1 << inner;
        QTest::newRow("1 at step 4") << 1.0f << 4 << whole;
        QTest::newRow("9 at step 2, inner layer") << 9.0f << 2 << inner;
        // The reach nearly equals the image height: the reference reads 48 + 2 * 40 = 128 rows,
        // most of them outside the image.
        QTest::newRow("40 pixels") << 40.0f << 1 << whole;
    }

    void tentMatchesScalarReference()
    {
        QFETCH(float, blur);
        QFETCH(int, step);
        QFETCH(QRect, layer);
        const QRect image(0, 0, 72, 48);
        ImageSurfaceBase src(layer);
        fillRandom(src, 7);
        // At larger steps the pixels between the grid are compared as well. That works as long as
        // both surfaces start with equal contents and the filter writes nothing off the grid.
        ImageSurfaceBase got(image), want(image);
        BlurFilter f;
        f.setBlurSize(blur);
        const StepRect tile(image, step);
        runOneTile(f, &got, &src, tile, image);
        ref::blurTile(&want, &src, tile, blur, image.width(), image.height());
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                QCOMPARE(*got.pixelPtr(x, y), *want.pixelPtr(x, y));
    }

    void smallBlurIsTheConvertedSource()
    {
        const QRect image(0, 0, 20, 10);
        ImageSurfaceBase src(image), got(image);
        fillRandom(src, 3);
        BlurFilter f;
        // Half a pixel truncates to radius 0. The result still goes through load and store, so it
        // is compared with the converted source: 0x00ffffff, for example, comes out as 0.
        f.setBlurSize(0.5f);
        runOneTile(f, &got, &src, StepRect(image), image);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x)
                QCOMPARE(*got.pixelPtr(x, y), ref::store(ref::load(*src.pixelPtr(x, y))));
    }

    void gaussianMatchesScalarReference_data()
    {
        QTest::addColumn<float>("radius");
        QTest::addColumn<int>("step");
        QTest::newRow("identity") << 0.0f << 1;
        QTest::newRow("0.7") << 0.7f << 1;
        QTest::newRow("3") << 3.0f << 1;
        QTest::newRow("25") << 25.0f << 1;
        QTest::newRow("6 at step 2") << 6.0f << 2;
    }

    void gaussianMatchesScalarReference()
    {
        QFETCH(float, radius);
        QFETCH(int, step);
        const QRect image(0, 0, 300, 160);
        ImageSurfaceBase src(image);
        fillRandom(src, 11);
        ImageSurfaceBase got(image), scratch(image), want(image);
        GaussianBlurFilter f;
        f.setRadius(radius);
        Filter::runPasses(&f, nullptr, &got, &scratch, &src, StepRect(image, step), true, nullptr);
        ref::gaussian(&want, &src, StepRect(image, step), radius);
        // Only pixels on the step grid are compared here, since the reference writes no others.
        for (int y = 0; y < image.height(); y += step)
            for (int x = 0; x < image.width(); x += step)
                QCOMPARE(*got.pixelPtr(x, y), *want.pixelPtr(x, y));
        // With radius 0 both passes reduce to load and store. The pixels must equal one
        // conversion, so the second pass may not change what the first one stored.
        if (radius == 0.0f)
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    QCOMPARE(*got.pixelPtr(x, y), ref::store(ref::load(*src.pixelPtr(x, y))));
    }

    // Today's results of both passes, fixed as checksums of the pass's
    // destination and of the final result: odd sizes, selections inside
    // the image, previews at larger steps, layers smaller than the image
    // (the default pixel beyond them), a wrapping source and destinations
    // that clip the rectangle.
    void gaussianKeepsItsResults_data()
    {
        // layer is the area the source covers, rect the region to blur and target the bounds of
        // both destinations. between is the checksum of the scratch surface after the first pass,
        // result that of the final one.
        QTest::addColumn<float>("radius");
        QTest::addColumn<int>("step");
        QTest::addColumn<QRect>("layer");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QRect>("target");
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<quint64>("between");
        QTest::addColumn<quint64>("result");
        const QRect image(0, 0, 131, 77);
        const QRect inner(19, 11, 61, 43);
        const QRect selection(7, 5, 101, 63);
        QTest::newRow("5") << 5.0f << 1 << image << image << image << false << 0x3ad7a5f23951ec7cull
                           << 0x94c8d3cc0c9c097bull;
        QTest::newRow("0.7") << 0.7f << 1 << image << image << image << false << 0x5c6b71c76e749359ull
                             << 0x629ee5fc16a95c3bull;
        QTest::newRow("20 in a selection")
            << 20.0f << 1 << image << selection << image << false << 0xaf554ba8fe45ea8eull << 0xc589413cd845cbeull;
        QTest::newRow("100") << 100.0f << 1 << image << image << image << false << 0x2777f64eddb12ea6ull
                             << 0x810ba8cae17bb244ull;
        QTest::newRow("12 at step 2") << 12.0f << 2 << image << image << image << false << 0x8563aec5355c6c28ull
                                      << 0x8ec4c755cd94aeb4ull;
        QTest::newRow("12 at step 3") << 12.0f << 3 << image << selection << image << false << 0x8898946195c4ffdaull
                                      << 0x681695d111af97a4ull;
        QTest::newRow("9 at step 4") << 9.0f << 4 << image << image << image << false << 0x7c5fc7f9ce34fe41ull
                                     << 0xfd245d40118eb74full;
        QTest::newRow("40 at step 8") << 40.0f << 8 << image << image << image << false << 0xace7592d089fa96eull
                                      << 0xb890c7fb190bed3bull;
        QTest::newRow("inner layer") << 6.0f << 1 << inner << image << image << false << 0xfcd94ebf1ffd1785ull
                                     << 0xd8635440ca43fea4ull;
        QTest::newRow("inner layer at step 2")
            << 6.0f << 2 << inner << image << image << false << 0xef4432dd71a5e94full << 0x9a2b372c7312d62dull;
        QTest::newRow("wrapping layer") << 8.0f << 1 << inner << image << image << true << 0x5d08ab4e3090657ull
                                        << 0x148a006b74b36bd0ull;
        QTest::newRow("clipped target") << 7.0f << 1 << image << image << inner << false << 0x8405117e9dc16ac1ull
                                        << 0x7ac645c1abfd393bull;
        QTest::newRow("clipped target at step 2")
            << 7.0f << 2 << image << selection << inner << false << 0xe1578617cb50503full << 0x2283c1235d031872ull;
        // The strips have 9 rows and 5 columns, one more than a group of eight or four, so single
        // lines are left over beside the full groups.
        QTest::newRow("wide strip") << 3.0f << 1 << QRect(0, 0, 700, 9) << QRect(0, 0, 700, 9) << QRect(0, 0, 700, 9)
                                    << false << 0xed0c6882ac45a859ull << 0xd8f192c862deb38eull;
        QTest::newRow("tall strip") << 3.0f << 1 << QRect(0, 0, 5, 600) << QRect(0, 0, 5, 600) << QRect(0, 0, 5, 600)
                                    << false << 0xa24131e391fecd52ull << 0x708f8ce3d7acd6c7ull;
    }

    void gaussianKeepsItsResults()
    {
        QFETCH(float, radius);
        QFETCH(int, step);
        QFETCH(QRect, layer);
        QFETCH(QRect, rect);
        QFETCH(QRect, target);
        QFETCH(bool, wrap);
        QFETCH(quint64, between);
        QFETCH(quint64, result);
        ImageSurfaceBase src(layer);
        fillRandom(src, 23);
        src.setWrapMode(wrap ? 1 : 0);
        // Four lines at a time, then eight where the processor allows.
        for (bool wide : {false, true}) {
            // Both vector widths are held to the same checksums, so they have to agree in every
            // bit. The last turn leaves the wide setting switched on.
            setGaussianBlurWideVectors(wide);
            ImageSurfaceBase got(target), scratch(target);
            // Two different marker fills give unwritten pixels known values: those between the
            // steps and outside rect enter the checksums, so a stray write changes them.
            got.fill(0x12345678u);
            scratch.fill(0x9abcdef0u);
            GaussianBlurFilter f;
            f.setRadius(radius);
            // Step 1 runs as a final render, larger steps as previews.
            Filter::runPasses(&f, nullptr, &got, &scratch, &src, StepRect(rect, step), step == 1, nullptr);
            QCOMPARE(checksum(scratch), between);
            QCOMPARE(checksum(got), result);
        }
    }

    // Colours never darken towards transparent neighbours: the spread red
    // stays pure red while its alpha falls off.
    void transparentNeighboursStayColourless()
    {
        const QRect image(0, 0, 9, 9);
        ImageSurfaceBase src(image);
        src.fill(0x00000000u);
        *src.pixelPtr(4, 4) = 0xffff0000u;
        ImageSurfaceBase tent(image), gaussian(image), scratch(image);
        BlurFilter blur;
        blur.setBlurSize(3.0f);
        runOneTile(blur, &tent, &src, StepRect(image), image);
        GaussianBlurFilter g;
        g.setRadius(1.0f);
        Filter::runPasses(&g, nullptr, &gaussian, &scratch, &src, StepRect(image), true, nullptr);
        for (const ImageSurfaceBase *out : {&tent, &gaussian}) {
            // By the tent of radius 3 this neighbour weighs 2/9 across and 3/9 down, so its alpha
            // is about 255 * 6 / 81 = 19. Red carries the same factor, and dividing by alpha
            // brings it back to 255.
            const unsigned int near = *out->constPixelPtr(5, 4);
            QVERIFY(near >> 24 > 0);
            QVERIFY((near >> 24) < 255);
            QCOMPARE(near & 0x00ffffffu, 0x00ff0000u);
        }
    }

    void edgesOfImageAndLayer()
    {
        const QRect image(0, 0, 40, 30);
        BlurFilter blur;
        blur.setBlurSize(5.0f);
        // A layer covering the image is extended by its edge pixels.
        ImageSurfaceBase whole(image), out(image);
        whole.fill(0xff336699u);
        runOneTile(blur, &out, &whole, StepRect(image), image);
        QCOMPARE(*out.pixelPtr(0, 0), 0xff336699u);
        QCOMPARE(*out.pixelPtr(39, 29), 0xff336699u);
        // A layer inside the image blurs into transparency at its edges.
        ImageSurfaceBase inner(QRect(10, 10, 20, 10));
        inner.fill(0xff336699u);
        runOneTile(blur, &out, &inner, StepRect(image), image);
        // At the layer's left column the tent of radius 5 has 10 of its 25 weight units outside
        // the layer, which leaves an alpha of about 153.
        QVERIFY((*out.pixelPtr(10, 15) >> 24) < 255);
        // Two pixels outside the layer, weights 3, 2 and 1 still fall on it: 6/25 of 255 is about
        // 61.
        QVERIFY((*out.pixelPtr(8, 15) >> 24) > 0);
        // Here the tent reads columns 16 to 24 and rows 11 to 19, all inside the layer, so the
        // colour is unchanged. At (2, 2) it ends at column 6, short of the layer, and gives 0.
        QCOMPARE(*out.pixelPtr(20, 15), 0xff336699u);
        QCOMPARE(*out.pixelPtr(2, 2), 0u);
    }

    // Ends of a line are extended, so a flat area stays flat up to the
    // rectangle's edge.
    void gaussianKeepsAFlatAreaFlat()
    {
        const QRect image(0, 0, 64, 48);
        ImageSurfaceBase src(image), out(image), scratch(image);
        src.fill(0xff4080c0u);
        GaussianBlurFilter g;
        // The coefficients' gain is slightly off 1 at larger radii, so one level of difference per
        // channel is allowed.
        g.setRadius(20.0f);
        Filter::runPasses(&g, nullptr, &out, &scratch, &src, StepRect(image), true, nullptr);
        for (int y = 0; y < 48; y += 3)
            for (int x = 0; x < 64; x += 3)
                QVERIFY2(maxChannelDifference(*out.pixelPtr(x, y), 0xff4080c0u) <= 1,
                         qPrintable(QString::number(*out.pixelPtr(x, y), 16)));
    }

    void featherKeepsTheMaskGrey()
    {
        const QRect image(0, 0, 50, 50);
        ImageSurfaceBase mask(image), out(image), scratch(image);
        mask.fill(0xff000000u);
        for (int y = 10; y < 40; ++y)
            for (int x = 10; x < 40; ++x)
                *mask.pixelPtr(x, y) = 0xffffffffu;
        FeatherSelectionFilter f;
        f.setRadius(3.0f);
        Filter::runPasses(&f, nullptr, &out, &scratch, &mask, StepRect(image), true, nullptr);
        // Some pixel has to be partly selected, as an unblurred mask would also pass the grey
        // checks.
        bool partial = false;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 50; ++x) {
                const unsigned int p = *out.pixelPtr(x, y);
                QCOMPARE(p >> 24, 255u);
                QCOMPARE(p & 0xff, (p >> 8) & 0xff);
                QCOMPARE(p & 0xff, (p >> 16) & 0xff);
                partial = partial || ((p & 0xff) > 0 && (p & 0xff) < 255);
            }
        QVERIFY(partial);
        // The centre is 15 pixels from the edge of the white square, five times the radius, so it
        // stays fully white.
        QCOMPARE(*out.pixelPtr(25, 25), 0xffffffffu);
    }

    void stopChecks_data()
    {
        QTest::addColumn<bool>("aborted");
        QTest::addColumn<bool>("finalRender");
        QTest::addColumn<bool>("stops");
        // An abort stops previews, while a cancel stops a final render but lets a preview finish.
        QTest::newRow("aborted preview") << true << false << true;
        QTest::newRow("cancelled final render") << false << true << true;
        QTest::newRow("cancelled preview") << false << false << false;
    }

    void stopChecks()
    {
        QFETCH(bool, aborted);
        QFETCH(bool, finalRender);
        QFETCH(bool, stops);
        const QRect image(0, 0, 16, 16);
        ImageSurfaceBase src(image), out(image);
        src.fill(0xffffffffu);
        BlurFilter blur;
        GaussianBlurFilter gaussian;
        for (Filter *f : {static_cast<Filter *>(&blur), static_cast<Filter *>(&gaussian)}) {
            out.fill(0x12345678u);
            // Exactly one of the two flags is set in each row, so a stop can be traced to it. The
            // marker filled in before survives only if the tile stopped, as the source is white.
            f->cancelled = !aborted;
            f->aborted = aborted;
            runOneTile(*f, &out, &src, StepRect(image), image, finalRender);
            QCOMPARE(*out.pixelPtr(8, 8) == 0x12345678u, stops);
        }
    }
};

QTEST_GUILESS_MAIN(TestBlurFilters)

} // namespace tst_blurfilters

#include "tst_blurfilters.moc"
