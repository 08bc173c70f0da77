#include "VignetteBlurFilter.h"

#include "AlignedBuffer.h"
#include "ImageCanvas.h"
#include "PremultipliedPixel.h"

#include <algorithm>

namespace {

struct VignetteTables : GaussianTables
{
    QPoint centre;
    std::shared_ptr<const VignetteSigmaTable> sigmas;
};

std::shared_ptr<const VignetteSigmaTable> makeSigmaTable(float radius)
{
    auto table = std::make_shared<VignetteSigmaTable>(VignetteBlurFilter::tableSize);
    for (int i = 0; i < VignetteBlurFilter::tableSize; ++i) {
        const GaussianCoefficients g = gaussianCoefficients(double(radius * (float(i) * (1.0f / 4096.0f))));
        const double feedback = 1.0 + g.b1 + g.b2;
        (*table)[size_t(i)] = VignetteCoefficients{float(g.a0), float(g.a1), float(g.a2), float(g.a3),
                                                   float(g.b1), float(g.b2),
                                                   float((g.a0 + g.a1) / feedback),
                                                   float((g.a2 + g.a3) / feedback)};
    }
    return table;
}

// The recursive Gaussian along one line whose every sample has its own
// coefficients; out receives the sum of both directions.
void vignetteLine(const __m128 *s, const VignetteCoefficients *const *c, int n, __m128 *forward, __m128 *out)
{
    __m128 xp = s[0];
    __m128 yp = _mm_mul_ps(s[0], _mm_set1_ps(c[0]->forwardGain));
    __m128 yb = yp;
    for (int i = 0; i < n; ++i) {
        const VignetteCoefficients &k = *c[i];
        __m128 y = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(k.a0), s[i]), _mm_mul_ps(_mm_set1_ps(k.a1), xp));
        y = _mm_sub_ps(y, _mm_mul_ps(_mm_set1_ps(k.b1), yp));
        y = _mm_sub_ps(y, _mm_mul_ps(_mm_set1_ps(k.b2), yb));
        xp = s[i];
        yb = yp;
        yp = y;
        forward[i] = y;
    }
    __m128 xn = s[n - 1];
    __m128 xa = xn;
    __m128 yn = _mm_mul_ps(xn, _mm_set1_ps(c[n - 1]->backwardGain));
    __m128 ya = yn;
    for (int i = n - 1; i >= 0; --i) {
        const VignetteCoefficients &k = *c[i];
        __m128 z = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(k.a2), xn), _mm_mul_ps(_mm_set1_ps(k.a3), xa));
        z = _mm_sub_ps(z, _mm_mul_ps(_mm_set1_ps(k.b1), yn));
        z = _mm_sub_ps(z, _mm_mul_ps(_mm_set1_ps(k.b2), ya));
        out[i] = _mm_add_ps(forward[i], z);
        xa = xn;
        xn = s[i];
        ya = yn;
        yn = z;
    }
}

} // namespace

VignetteBlurFilter::VignetteBlurFilter()
    : GaussianBlurFilter(tr("Vignette Blur"))
{
    setRadius(20.0f);
}

void VignetteBlurFilter::setCentre(const QPoint &centre)
{
    if (centre == m_centre)
        return;
    m_centre = centre;
    emit centreChanged();
    emit parameterChanged();
}

QString VignetteBlurFilter::controls()
{
    return QStringLiteral("FilterDialogs/VignetteBlurControls.qml");
}

void VignetteBlurFilter::initForTarget(Project *project, ImageSurfaceBase *)
{
    m_centre = CentreMarker::imageMiddle(project);
}

void VignetteBlurFilter::mousePress(ImageCanvas *canvas, Project *, const float pos[2], float)
{
    setCentre(CentreMarker::pixelAt(pos));
    if (canvas)
        canvas->redrawAll();
}

void VignetteBlurFilter::mouseMove(ImageCanvas *canvas, Project *project, const float pos[2], float pressure)
{
    if (pressure > 0.0f)
        mousePress(canvas, project, pos, pressure);
}

void VignetteBlurFilter::paintOverlay(QPainter *painter, ImageCanvas *canvas)
{
    m_marker.paint(painter, canvas, m_centre);
}

FilterPassTablesPtr VignetteBlurFilter::setupPass(int)
{
    if (radius() != m_cachedRadius || !m_sigmaTable) {
        m_sigmaTable = makeSigmaTable(radius());
        m_cachedRadius = radius();
    }
    auto tables = std::make_shared<VignetteTables>();
    tables->radius = radius();
    tables->centre = m_centre;
    tables->sigmas = m_sigmaTable;
    return tables;
}

void VignetteBlurFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const StepRect &t = job->tile;
    if (t.isEmpty())
        return;
    const int m = t.step;
    const VignetteTables *tables = job->tablesAs<VignetteTables>();
    const std::shared_ptr<const VignetteSigmaTable> sigmas = tables ? tables->sigmas : makeSigmaTable(radius());
    const QPoint centre = tables ? tables->centre : m_centre;

    // Table index from the squared distance to the centre, scaled so that
    // the image's corners reach the last entry of this step. The centre may
    // lie anywhere, so the distance is taken in floats and the index capped.
    const qint64 hw = (job->imageBounds[2] - job->imageBounds[0] + 1) / 2;
    const qint64 hh = (job->imageBounds[3] - job->imageBounds[1] + 1) / 2;
    const float q = 4096.0f * (1.0f / (float(std::max<qint64>(1, hw * hw + hh * hh)) * float(m)));
    const int lastIndex = (tableSize - 1) / m;
    auto coefficientsAt = [&](int x, int y) {
        const float dx = float(centre.x()) - float(x);
        const float dy = float(centre.y()) - float(y);
        const float v = (dx * dx + dy * dy) * q;
        const int index = v < float(lastIndex) ? int(v) : lastIndex;
        return &(*sigmas)[size_t(index)];
    };

    const int nx = (t.x1 - t.x0) / m + 1;
    const int ny = (t.y1 - t.y0) / m + 1;
    const bool rows = job->pass == 0;
    const int lines = rows ? ny : nx;
    const int n = rows ? nx : ny;
    job->rowsDone = 0;
    job->rowsTotal = lines;

    VectorBuffer samples{n};
    VectorBuffer forward{n};
    VectorBuffer out{n};
    std::vector<const VignetteCoefficients *> coefficients(static_cast<size_t>(n));
    if (!samples || !forward || !out)
        return;
    const QRect target = dst->bounds();
    for (int l = 0; l < lines; ++l) {
        if (!job->nextUnit())
            return;
        const int fixed = (rows ? t.y0 : t.x0) + l * m;
        for (int i = 0; i < n; ++i) {
            const int x = rows ? t.x0 + i * m : fixed;
            const int y = rows ? fixed : t.y0 + i * m;
            samples.data()[i] = loadPremultiplied(src->pixelAt(x, y));
            coefficients[size_t(i)] = coefficientsAt(x, y);
        }
        vignetteLine(samples.data(), coefficients.data(), n, forward.data(), out.data());
        for (int i = 0; i < n; ++i) {
            const int x = rows ? t.x0 + i * m : fixed;
            const int y = rows ? fixed : t.y0 + i * m;
            if (target.contains(x, y))
                *dst->pixelPtr(x, y) = storePremultiplied(out.data()[i]);
        }
    }
}
