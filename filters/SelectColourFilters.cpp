/*
 * Turns a composite into a selection mask of opaque grey pixels, by distance to a target colour or
 * from one channel. Binding through initForTarget stores a copy, setupPass puts that copy and the
 * current parameters into the pass tables, and processTile maps a tile's pixels from those tables.
 * Binding and pass preparation share the copy, so a lock guards it. A pass prepared before any
 * bind reads its own source.
 */
#include "SelectColourFilters.h"

#include "ColourMath.h"
#include "PointKernel.h"
#include "Project.h"

namespace {

struct CompositeRead : FilterPassTables
{
    // Holding the pointer here keeps the use count above one while the pass lives, so a new bind
    // cannot write over pixels still being read.
    std::shared_ptr<const ImageSurfaceBase> composite;
};

struct SelectColourParameters : CompositeRead
{
    QRgb target;
    float tolerance;
    float softness;
};

struct ChannelParameters : CompositeRead
{
    int channel;
};

// The read of a pass: the bound composite, else the pass source.
const ImageSurfaceBase *compositeOrSource(const CompositeRead &p, const ImageSurfaceBase *src)
{
    return p.composite ? p.composite.get() : src;
}

} // namespace

void CompositeSelectionFilter::initForTarget(Project *project, ImageSurfaceBase *target)
{
    std::shared_ptr<ImageSurfaceBase> copy;
    // An adjustment layer binds without a target; it has no use for a copy.
    if (project && target) {
        const ImageSurfaceBase *composite = project->compositeSurface();
        if (composite && !composite->isEmpty()) {
            {
                // The last bind's copy is written over when no pass holds
                // it any more: a dialog opened again then asks the system
                // for no fresh memory of the image's size.
                QMutexLocker locker(&m_compositeLock);
                // Further holders come from composite(), which takes this same lock, so a count of
                // one cannot rise between the test and the take.
                if (m_composite && m_composite.use_count() == 1 && m_composite->bounds() == composite->bounds())
                    copy = std::const_pointer_cast<ImageSurfaceBase>(std::move(m_composite));
            }
            if (!copy)
                copy = std::make_shared<ImageSurfaceBase>(composite->bounds());
            if (copy->size() == composite->size())
                copy->copyFrom(composite);
            else
                copy.reset();
        }
    }
    // The project mutex is taken above and never under this lock: a pass
    // being prepared under the project mutex takes this lock.
    QMutexLocker locker(&m_compositeLock);
    // Reached on every path: without a project, target or usable composite it stores null, so no
    // later pass reads an earlier bind's picture. Passes already prepared keep theirs through
    // their own pointer.
    m_composite = std::move(copy);
}

// Returns by value under the lock, so the caller counts as a holder before a bind can test the
// count.
std::shared_ptr<const ImageSurfaceBase> CompositeSelectionFilter::composite() const
{
    QMutexLocker locker(&m_compositeLock);
    return m_composite;
}

// ---------------------------------------------------------------------------

SelectColourFilter::SelectColourFilter()
    : CompositeSelectionFilter(tr("Select By Color"))
{
}

void SelectColourFilter::setTargetCol(const QColor &c)
{
    storeParameter(m_targetCol, c, &SelectColourFilter::targetColChanged);
}

void SelectColourFilter::setTolerance(float v)
{
    if (!storeIfChanged(m_tolerance, v))
        return;
    emit toleranceChanged();
    emit parameterChanged();
}

void SelectColourFilter::setSoftness(float v)
{
    if (!storeIfChanged(m_softness, v))
        return;
    emit softnessChanged();
    emit parameterChanged();
}

namespace {

// A selection by distance to a target colour, as a pass uses it.
struct ColourSelection
{
    // Both parameters become squares on the scale of colourDistance: tolerance 0.25 gives 25 * 25
    // = 625. The added one avoids a division by zero; softness 0 then gives scale 1, a hard edge
    // where distance inside + 1 is already black.
    ColourSelection(QRgb target, float tolerance, float softness)
        : t(colourTerms(target)),
          // Past 10 every distance there is lies inside; the bound keeps the
          // squares inside int.
          inside(sq(int(std::clamp(finiteOr(tolerance, 0.0f), 0.0f, 10.0f) * 100.0f))),
          scale(1.0f / float(sq(int(std::clamp(finiteOr(softness, 0.0f), 0.0f, 10.0f) * 100.0f)) + 1))
    {
    }
    static int sq(int v) { return v * v; }

    [[gnu::always_inline]] unsigned int operator()(unsigned int pixel) const
    {
        const int d = colourDistance(t, colourTerms(pixel));
        if (d <= inside)
            return 0xffffffffu;
        // Fades linearly to black past the inner bound. With both parameters at 0.25, distance 938
        // gives (938 - 625) / 626 = 0.5, a middle grey, and from 1251 on the pixel is black.
        const float l = std::min(float(d - inside) * scale, 1.0f);
        return 0xff000000u | unsigned(truncToByte((1.0f - l) * 255.0f)) * 0x010101u;
    }

    ColourTerms t;
    int inside;
    float scale;
};

} // namespace

unsigned int SelectColourFilter::selectPixel(unsigned int pixel, QRgb target, float tolerance, float softness)
{
    return ColourSelection(target, tolerance, softness)(pixel);
}

QString SelectColourFilter::controls()
{
    return QStringLiteral("FilterDialogs/SelectColourControls.qml");
}

void SelectColourFilter::mousePress(ImageCanvas *, Project *project, const float pos[2], float)
{
    if (project)
        setTargetCol(project->compositeColourAt(pos));
}

// Copies the parameters, so a setter called during the pass does not change tiles that read these
// tables.
FilterPassTablesPtr SelectColourFilter::setupPass(int)
{
    auto p = std::make_shared<SelectColourParameters>();
    p->composite = composite();
    p->target = m_targetCol.rgba();
    p->tolerance = m_tolerance;
    p->softness = m_softness;
    return p;
}

void SelectColourFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const auto p = passTables<SelectColourParameters>(
        job, [this] { return std::static_pointer_cast<const SelectColourParameters>(setupPass(0)); });
    // Built once per tile, which keeps the target's terms and the squares out of the pixel loop.
    const ColourSelection select(p->target, p->tolerance, p->softness);
    mapTilePixels(dst, compositeOrSource(*p, src), job, [&select](unsigned int px) { return select(px); });
}

// ---------------------------------------------------------------------------

SelectFromChannelFilter::SelectFromChannelFilter()
    : CompositeSelectionFilter(tr("Select From Channel"))
{
}

void SelectFromChannelFilter::setChannel(Channels c)
{
    if (!storeIfChanged(m_channel, c))
        return;
    emit channelChanged();
    emit parameterChanged();
}

unsigned int SelectFromChannelFilter::channelPixel(unsigned int pixel, int channel)
{
    // Indexed by the values of Channels, so the two must stay in step; the range check comes
    // before the lookup because any int may arrive. Pixel 0x80402010 gives 0xff404040 for Red and
    // 0xff808080 for Alpha.
    static constexpr int shifts[4] = {16, 8, 0, 24};
    if (channel < 0 || channel > 3)
        return 0xff000000u;
    return 0xff000000u | ((pixel >> shifts[channel]) & 0xffu) * 0x010101u;
}

QString SelectFromChannelFilter::controls()
{
    return QStringLiteral("FilterDialogs/SelectFromChannelControls.qml");
}

FilterPassTablesPtr SelectFromChannelFilter::setupPass(int)
{
    auto p = std::make_shared<ChannelParameters>();
    p->composite = composite();
    p->channel = int(m_channel);
    return p;
}

void SelectFromChannelFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const auto p =
        passTables<ChannelParameters>(job, [this] { return std::static_pointer_cast<const ChannelParameters>(setupPass(0)); });
    const int channel = p->channel;
    mapTilePixels(dst, compositeOrSource(*p, src), job, [channel](unsigned int px) { return channelPixel(px, channel); });
}
