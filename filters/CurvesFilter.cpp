#include "CurvesFilter.h"

#include "ColourMath.h"
#include "PointKernel.h"

#include <QPointF>

namespace {

const char *const curveKeys[CurvesFilter::NumChannelTypes] = {"RGBCurve", "RCurve", "GCurve", "BCurve"};

QVariant identityCurve()
{
    return QVariantList{QPointF(0, 0), QPointF(1, 1)};
}

} // namespace

unsigned int saturatePixel(unsigned int pixel, float saturation)
{
    const int r = int((pixel >> 16) & 0xff);
    const int g = int((pixel >> 8) & 0xff);
    const int b = int(pixel & 0xff);
    const LumaChroma lc = lumaChroma(r, g, b);
    const int v = chromaGain(r, g, b, saturation);
    return fromLumaChroma(pixel, lc.y, (lc.cb * v) >> 16, (lc.cr * v) >> 16);
}

unsigned int curvesPixel(unsigned int pixel, const CurveTables &tables)
{
    if (tables.saturation != 0.0f)
        pixel = saturatePixel(pixel, tables.saturation);
    return unsigned(tables.alpha[pixel >> 24]) << 24
        | unsigned(tables.red[(pixel >> 16) & 0xff]) << 16
        | unsigned(tables.green[(pixel >> 8) & 0xff]) << 8
        | unsigned(tables.blue[pixel & 0xff]);
}

CurvesFilter::CurvesFilter()
    : CurvesFilter(tr("Curves Adjustment"))
{
}

CurvesFilter::CurvesFilter(const QString &displayName)
    : PointFilter(displayName)
{
    for (Spline1D *&curve : m_curves) {
        curve = new Spline1D(this);
        curve->fromVariant(identityCurve());
        connect(curve, &Spline1D::shapeChanged, this, &Filter::parameterChanged);
    }
}

CurvesFilter::~CurvesFilter()
{
    // Deleted here, not with the children, so that no curve signals into a
    // half-destroyed filter.
    for (Spline1D *&curve : m_curves) {
        delete curve;
        curve = nullptr;
    }
}

Spline1D *CurvesFilter::getCurve(int curve) const
{
    if (curve < 0 || curve >= NumChannelTypes)
        return nullptr;
    return m_curves[curve];
}

void CurvesFilter::setSaturation(float saturation)
{
    // A NaN would compare unequal forever and could not be saved.
    if (!(saturation == saturation))
        saturation = 0.0f;
    if (!replaceParameter(m_saturation, saturation))
        return;
    emit saturationChanged();
    emit parameterChanged();
}

QString CurvesFilter::controls()
{
    return QStringLiteral("FilterDialogs/CurveControls.qml");
}

QVariant CurvesFilter::parameters()
{
    QVariantMap map;
    map.insert(QStringLiteral("Base"), Filter::parameters());
    Tsan::ReadLocker locker(&m_curvesLock);
    for (int c = 0; c < NumChannelTypes; ++c)
        map.insert(QString::fromLatin1(curveKeys[c]), m_curves[c]->toVariant());
    return map;
}

// A key that is absent empties its curve, as stored adjustment layers
// expect; but a value naming none of the curves (another filter's preset, an
// empty or broken file) is no set of curves at all and leaves them alone.
void CurvesFilter::setParameters(const QVariant &value)
{
    const QVariantMap map = value.toMap();
    const auto base = map.constFind(QStringLiteral("Base"));
    if (base != map.constEnd())
        Filter::setParameters(base.value());

    bool anyCurve = false;
    for (const char *key : curveKeys)
        anyCurve = anyCurve || map.contains(QString::fromLatin1(key));
    if (!anyCurve)
        return;
    {
        Tsan::WriteLocker locker(&m_curvesLock);
        for (int c = 0; c < NumChannelTypes; ++c)
            m_curves[c]->fromVariant(map.value(QString::fromLatin1(curveKeys[c])));
    }
    // Each curve announces its new shape too (once the lock is released), so
    // that an editor showing it redraws after a preset or an undo.
    for (Spline1D *curve : m_curves)
        emit curve->shapeChanged();
    emit curveChanged();
    emit parameterChanged();
}

void CurvesFilter::initForTarget(Project *, ImageSurfaceBase *)
{
    m_saturation = 0.0f;
    {
        Tsan::WriteLocker locker(&m_curvesLock);
        for (Spline1D *curve : m_curves)
            curve->fromVariant(identityCurve());
    }
    // Announced only once the lock is released: a listener may prepare a
    // pass at once, which reads the curves.
    for (Spline1D *curve : m_curves)
        emit curve->shapeChanged();
}

std::shared_ptr<CurveTables> CurvesFilter::buildTables() const
{
    auto tables = std::make_shared<CurveTables>();
    tables->saturation = m_saturation;
    // Each curve's points are copied under its own lock, so a point being
    // moved in the editor is never read half-written. The copy is made a
    // deep one before the lock is let go: an editor seeing the list no
    // longer shared changes it in place.
    QList<Spline1DPoint> points[NumChannelTypes];
    {
        Tsan::ReadLocker locker(&m_curvesLock);
        for (int c = 0; c < NumChannelTypes; ++c) {
            Tsan::ReadLocker curveLocker(m_curves[c]->lock());
            points[c] = m_curves[c]->points();
            points[c].detach();
        }
    }
    std::array<unsigned char, 256> *out[3] = {&tables->red, &tables->green, &tables->blue};
    for (int i = 0; i < 256; ++i) {
        const float v = float(i) * 0.003921569f;
        for (int c = 0; c < 3; ++c) {
            const float channel = Spline1D::evaluateAt(points[c + 1], v);
            (*out[c])[i] = (unsigned char)toneToByte(Spline1D::evaluateAt(points[Rgb], channel));
        }
        tables->alpha[i] = (unsigned char)i;
    }
    return tables;
}

FilterPassTablesPtr CurvesFilter::setupPass(int)
{
    return buildTables();
}

void CurvesFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    std::shared_ptr<const CurveTables> own;
    const CurveTables *tables = job->tablesAs<CurveTables>();
    if (!tables) {
        own = buildTables();
        tables = own.get();
    }
    const CurveTables &t = *tables;
    mapTilePixels(dst, src, job, [&t](unsigned int p) { return curvesPixel(p, t); });
}
