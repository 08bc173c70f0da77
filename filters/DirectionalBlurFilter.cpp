/*
 * Blurs an image by averaging samples taken along a path through each pixel. DirectionalBlurFilter
 * holds the centre and the sampling loop, while its subclasses define the path: an arc around the
 * centre for the radial blur, a line through it for the zoom blur. setupPass copies the centre and
 * strength into tables, and processTile hands that copy to blurLength and pathPoint, so edits made
 * during a pass do not mix into it. Mouse input moves the centre, which the overlay marks.
 */
#include "DirectionalBlurFilter.h"

#include "AreaKernel.h"
#include "CanvasView.h"
#include "ParameterRange.h"
#include "StepGrid.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

namespace {

struct DirectionalTables : FilterPassTables
{
    DirectionalPath path;
};

constexpr float maxRadialAngle = 0.2617994f; // 15 degrees

// 0xAARRGGBB to (B, G, R, A) / 255, straight alpha.
__m128 loadStraight(unsigned int pixel)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i v = _mm_cvtsi32_si128(int(pixel));
    v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(v, zero), zero);
    return _mm_mul_ps(_mm_cvtepi32_ps(v), _mm_set1_ps(0.003921568859368563f));
}

} // namespace

DirectionalBlurFilter::DirectionalBlurFilter(const QString &displayName)
    : AreaFilter(displayName)
{
}

void DirectionalBlurFilter::setCentre(const QPoint &centre)
{
    storeParameter(m_centre, centre, &DirectionalBlurFilter::centreChanged);
}

DirectionalPath DirectionalBlurFilter::currentPath() const
{
    return DirectionalPath{float(m_centre.x()), float(m_centre.y()), strength()};
}

// A preview runs only the widest pass. The two that follow in a final render cover shorter spans
// and smooth the gaps between its samples.
int DirectionalBlurFilter::passCount(bool finalRender)
{
    return finalRender ? 3 : 1;
}

QRect DirectionalBlurFilter::affectedRect(const QRect &input)
{
    const DirectionalPath path = readParameters([this] { return currentPath(); });
    // QRect's right() and bottom() are inclusive, so 1 is added to reach the outer edge: left 0
    // and width 10 give right() 9 and edge 10.
    const float corners[4][2] = {{float(input.left()), float(input.top())},
                                 {float(input.right() + 1), float(input.top())},
                                 {float(input.right() + 1), float(input.bottom() + 1)},
                                 {float(input.left()), float(input.bottom() + 1)}};
    double minX = 1000000.0, minY = 1000000.0, maxX = -1000000.0, maxY = -1000000.0;
    // The passes sample up to t = 1, 0.5 and 0.25 either way, 1.75 in sum; 2 lies beyond that.
    for (const auto &c : corners)
        for (const float t : {2.0f, -2.0f}) {
            const QPointF q = pathPoint(path, c[0], c[1], t);
            minX = std::min(minX, q.x());
            minY = std::min(minY, q.y());
            maxX = std::max(maxX, q.x());
            maxY = std::max(maxY, q.y());
        }
    const QRect bounds(clampedCoordinate(std::floor(minX)), clampedCoordinate(std::floor(minY)),
                       clampedCoordinate(std::ceil(maxX - minX)), clampedCoordinate(std::ceil(maxY - minY)));
    return bounds | input;
}

void DirectionalBlurFilter::initForTarget(Project *project, ImageSurfaceBase *)
{
    // Worked out before writeParameters is entered, so that only the assignment happens inside it.
    const QPoint centre = CentreMarker::imageMiddle(project);
    writeParameters([&] { m_centre = centre; });
}

void DirectionalBlurFilter::mousePress(ImageCanvas *canvas, Project *, const float pos[2], float)
{
    setCentre(CentreMarker::pixelAt(pos));
    if (CanvasView *view = CanvasView::of(canvas))
        view->redrawAll();
}

void DirectionalBlurFilter::mouseMove(ImageCanvas *canvas, Project *project, const float pos[2], float pressure)
{
    // A move without pressure leaves the centre alone; with pressure it acts as a repeated press,
    // so the centre follows the drag.
    if (pressure > 0.0f)
        mousePress(canvas, project, pos, pressure);
}

void DirectionalBlurFilter::paintOverlay(QPainter *painter, ImageCanvas *canvas)
{
    m_marker.paint(painter, canvas, m_centre);
}

FilterPassTablesPtr DirectionalBlurFilter::setupPass(int)
{
    auto tables = std::make_shared<DirectionalTables>();
    tables->path = currentPath();
    return tables;
}

void DirectionalBlurFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const StepRect &t = job->tile;
    if (t.isEmpty())
        return;
    const int s = t.step;
    const DirectionalTables *tables = job->tablesAs<DirectionalTables>();
    const DirectionalPath path = tables ? tables->path : currentPath();
    // The clamp keeps the shift and the sample count valid. Passes 0, 1 and 2 get n = 7, 5 and 3,
    // that is 15, 11 and 7 samples, over spans of 1, 0.5 and 0.25.
    const int k = std::clamp(job->pass, 0, 2);
    const int n = 7 - 2 * k;
    const float span = 1.0f / float(1 << k);
    const float limit = k == 0 ? 100000.0f : 16.0f;
    // Averages the samples and returns them from fractions to the 0..255 scale in one
    // multiplication.
    const __m128 scale = _mm_set1_ps(255.0f / float(2 * n + 1));
    const int width = job->imageBounds[2] + 1;
    const int height = job->imageBounds[3] + 1;
    computeTilePixels(dst, job, [&](int x, int y) {
        const float len = blurLength(path, float(x), float(y));
        // Later passes shorten dt on long paths: in pass 1 a length of 64 gives 16 / 64 = 0.25
        // instead of 0.5. A length of 0, as at the centre, takes the first branch and is not
        // divided by.
        const float dt = len < limit ? span : std::min(limit / len, span);
        __m128 sum = _mm_setzero_ps();
        for (int i = -n; i <= n; ++i) {
            const QPointF q = pathPoint(path, float(x), float(y), float(i) * dt / float(n));
            const int qx = gridCoordinate(float(q.x()), s);
            const int qy = gridCoordinate(float(q.y()), s);
            sum = _mm_add_ps(sum, loadStraight(AreaFilter::pixelAtEdgeClamped(src, qx, qy, width, height)));
        }
        __m128 out = _mm_mul_ps(sum, scale);
        out = _mm_min_ps(_mm_max_ps(out, _mm_setzero_ps()), _mm_set1_ps(255.0f));
        // Rounds to integers, then narrows them to bytes. The lanes are still in B, G, R, A order,
        // so the low 32 bits form 0xAARRGGBB again.
        __m128i v = _mm_cvtps_epi32(out);
        v = _mm_packs_epi32(v, v);
        v = _mm_packus_epi16(v, v);
        return unsigned(_mm_cvtsi128_si32(v));
    });
}

RadialBlurFilter::RadialBlurFilter()
    : DirectionalBlurFilter(tr("Radial Blur"))
{
}

void RadialBlurFilter::setAngle(float angle)
{
    storeParameter(m_angle, clampParameter(angle, 0.0f, maxRadialAngle), &RadialBlurFilter::angleChanged);
}

QString RadialBlurFilter::controls()
{
    return QStringLiteral("FilterDialogs/RadialBlurControls.qml");
}

float RadialBlurFilter::blurLength(const DirectionalPath &path, float x, float y) const
{
    // The arc from t = 0 to t = 1: radius 100 at 0.2 radians gives 20 pixels. It has to match
    // pathPoint, because processTile derives dt from it.
    return std::hypot(x - path.cx, y - path.cy) * path.strength;
}

QPointF RadialBlurFilter::pathPoint(const DirectionalPath &path, float x, float y, float t) const
{
    // Strength is an angle in radians here. Turning the offset keeps its distance from the centre,
    // and at the centre itself all samples fall on one pixel.
    const float a = t * path.strength;
    const float c = std::cos(a);
    const float s = std::sin(a);
    const float ux = x - path.cx;
    const float uy = y - path.cy;
    return QPointF(path.cx + ux * c - uy * s, path.cy + uy * c + ux * s);
}

ZoomBlurFilter::ZoomBlurFilter()
    : DirectionalBlurFilter(tr("Zoom Blur"))
{
}

void ZoomBlurFilter::setAmount(float amount)
{
    storeParameter(m_amount, clampParameter(amount, 0.0f, 1.0f), &ZoomBlurFilter::amountChanged);
}

QString ZoomBlurFilter::controls()
{
    return QStringLiteral("FilterDialogs/ZoomBlurControls.qml");
}

float ZoomBlurFilter::blurLength(const DirectionalPath &path, float x, float y) const
{
    // pathPoint moves a pixel by 0.1 of its distance each way at strength 1, hence 0.2 for both:
    // 100 pixels out gives 20.
    return std::hypot(x - path.cx, y - path.cy) * path.strength * 0.2f;
}

QPointF ZoomBlurFilter::pathPoint(const DirectionalPath &path, float x, float y, float t) const
{
    // At strength 1, a pixel 100 to the right of the centre is sampled from 90 at t = -1 to 110 at
    // t = 1.
    const float f = 0.1f * path.strength * t;
    return QPointF(x + (x - path.cx) * f, y + (y - path.cy) * f);
}
