#include "BlurFilter.h"

#include "AlignedBuffer.h"
#include "PremultipliedPixel.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Reach in image pixels for a sampling step: at a coarse step the preview
// blurs at least two samples each way and always a whole number of samples.
int blurReach(float size, int step)
{
    if (step == 1)
        return int(size);
    if (size <= 0.0f)
        return 0;
    return std::max(2 * step, step * (int(size) / step));
}

// The tent of half-width r samples (weights r - |j|, divided by r * r) over
// count outputs. in holds the samples -r .. count - 1 + r. Two running sums:
// the first takes each sample as it leads, loses it twice when it is the
// centre and regains it once it trails by r; the second sums the first.
// A tent of half-width 1 is the identity and is copied.
void tentLine(const __m128 *in, int count, int r, __m128 *out, qsizetype outStride)
{
    if (r <= 1) {
        for (int i = 0; i < count; ++i)
            out[i * outStride] = in[i + r];
        return;
    }
    const __m128 norm = _mm_set1_ps(1.0f / float(r * r));
    __m128 s1 = _mm_setzero_ps();
    __m128 s2 = _mm_setzero_ps();
    const int last = count - 1 + r;
    for (int lead = -r;; ++lead) {
        if (lead >= r)
            out[(lead - r) * outStride] = _mm_mul_ps(s2, norm);
        if (lead == last)
            break;
        s1 = _mm_add_ps(s1, in[lead + r]);
        if (lead >= 0) {
            s1 = _mm_sub_ps(s1, in[lead]);
            s1 = _mm_sub_ps(s1, in[lead]);
        }
        if (lead >= r)
            s1 = _mm_add_ps(s1, in[lead - r]);
        s2 = _mm_add_ps(s2, s1);
    }
}

} // namespace

float clampBlurSize(float size)
{
    if (!(size > 0.0f))
        return 0.0f;
    return std::min(size, 1000.0f);
}

BlurFilter::BlurFilter()
    : AreaFilter(tr("Blur"))
{
}

BlurFilter::BlurFilter(const QString &displayName)
    : AreaFilter(displayName)
{
}

void BlurFilter::setBlurX(float size)
{
    size = clampBlurSize(size);
    if (size == m_blurX)
        return;
    writeParameters([&] { m_blurX = m_blurY = size; });
    emit blurSizeChanged();
    emit parameterChanged();
}

void BlurFilter::setBlurY(float) {}

void BlurFilter::setBlurSize(float size)
{
    size = clampBlurSize(size);
    if (m_blurX == size && m_blurY == m_blurX)
        return;
    writeParameters([&] { m_blurX = m_blurY = size; });
    emit blurSizeChanged();
    emit parameterChanged();
}

QRect BlurFilter::affectedRect(const QRect &input)
{
    const auto [blurX, blurY] = readParameters([this] { return std::pair(m_blurX, m_blurY); });
    const int dx = int(std::ceil(blurX));
    const int dy = int(std::ceil(blurY));
    return input.adjusted(-dx, -dy, dx, dy);
}

QString BlurFilter::controls()
{
    return QStringLiteral("FilterDialogs/BlurControls.qml");
}

FilterPassTablesPtr BlurFilter::setupPass(int)
{
    auto tables = std::make_shared<BlurTables>();
    tables->blurX = m_blurX;
    tables->blurY = m_blurY;
    return tables;
}

void BlurFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const StepRect &t = job->tile;
    if (t.isEmpty())
        return;
    const int m = t.step;
    const BlurTables *tables = job->tablesAs<BlurTables>();
    const int rx = blurReach(tables ? tables->blurX : m_blurX, m);
    const int ry = blurReach(tables ? tables->blurY : m_blurY, m);
    const int samplesX = rx / m;
    const int samplesY = ry / m;
    const int nx = (t.x1 - t.x0) / m + 1;
    const int ny = (t.y1 - t.y0) / m + 1;
    const int rows = ny + 2 * samplesY;
    const int imageWidth = job->imageBounds[2] + 1;
    const int imageHeight = job->imageBounds[3] + 1;

    job->rowsDone = 0;
    job->rowsTotal = rows + nx;

    VectorBuffer line{qint64(std::max(nx + 2 * samplesX, rows))};
    VectorBuffer column{qint64(ny)};
    VectorBuffer across{qint64(nx) * rows};
    if (!line || !column || !across)
        return;

    const QRect inside = src->bounds();
    const QRect target = dst->bounds();
    auto sample = [&](int x, int y) {
        const unsigned int p = inside.contains(x, y)
            ? *src->constPixelPtr(x, y)
            : AreaFilter::pixelAtEdgeClamped(src, x, y, imageWidth, imageHeight);
        return loadPremultiplied(p);
    };

    for (int k = 0; k < rows; ++k) {
        if (!job->nextUnit())
            return;
        const int y = t.y0 + (k - samplesY) * m;
        __m128 *in = line.data();
        for (int q = 0; q < nx + 2 * samplesX; ++q)
            in[q] = sample(t.x0 + (q - samplesX) * m, y);
        tentLine(in, nx, samplesX, across.data() + qsizetype(k) * nx, 1);
    }

    for (int i = 0; i < nx; ++i) {
        if (!job->nextUnit())
            return;
        __m128 *in = line.data();
        for (int k = 0; k < rows; ++k)
            in[k] = across.data()[qsizetype(k) * nx + i];
        tentLine(in, ny, samplesY, column.data(), 1);
        const int x = t.x0 + i * m;
        for (int j = 0; j < ny; ++j) {
            const int y = t.y0 + j * m;
            if (target.contains(x, y))
                *dst->pixelPtr(x, y) = storePremultiplied(column.data()[j]);
        }
    }
}
