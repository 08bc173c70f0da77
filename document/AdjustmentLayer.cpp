#include "AdjustmentLayer.h"

#include "Filter.h"
#include "FilterRegistry.h"
#include "ImageSurface.h"
#include "Project.h"

#include <algorithm>

AdjustmentLayer::AdjustmentLayer(Project *project, PointFilter *filter, QObject *parent)
    : Layer(LayerType_Adjustment, project, parent)
    , m_icon(new IconProvider(QStringLiteral(":/UI/Qml/Images/Icons/FxLayer.png"), this))
{
    if (filter)
        setFilter(filter);
}

AdjustmentLayer::~AdjustmentLayer()
{
    releaseFilter();
}

void AdjustmentLayer::releaseFilter()
{
    if (!m_filter)
        return;
    if (m_project)
        disconnect(m_filter, nullptr, m_project, nullptr);
    m_passTables.clear();
    destroyFilter(m_filter);
    m_filter = nullptr;
}

void AdjustmentLayer::setFilter(PointFilter *filter)
{
    if (filter == m_filter)
        return;
    // The layer owns its filter: a replaced one would otherwise leak.
    releaseFilter();
    m_filter = filter;
    if (!filter)
        return;
    filter->setIsAdjustmentLayer(true);
    filter->setTarget(m_project, nullptr);
    if (m_project)
        connect(filter, &Filter::parameterChanged, m_project, &Project::filterParamChanged);
}

ImageProvider *AdjustmentLayer::layerThumbnail()
{
    ImageProvider *icon = m_filter ? m_filter->layerIcon() : nullptr;
    return icon ? icon : m_icon;
}

void AdjustmentLayer::resizeCanvas(const QRect &rect, bool clip)
{
    const QRect before = bounds();
    Layer::resizeCanvas(rect, clip);
    if (m_filter)
        m_filter->resizeCanvas(before, rect);
}

void AdjustmentLayer::resizeImage(const QRect &oldRect, const QRect &newRect)
{
    Layer::resizeImage(oldRect, newRect);
    if (m_filter)
        m_filter->resizeImage(oldRect, newRect);
}

void AdjustmentLayer::rotateFlip(int code)
{
    const QRect before = bounds();
    Layer::rotateFlip(code);
    if (m_filter)
        m_filter->rotateFlip(before, code);
}

Layer *AdjustmentLayer::duplicate()
{
    PointFilter *filter = nullptr;
    if (m_filter) {
        Filter *made = createFilter(QString::fromLatin1(m_filter->metaObject()->className()));
        filter = qobject_cast<PointFilter *>(made);
        if (!filter) {
            destroyFilter(made);
            return nullptr;
        }
        filter->setIsAdjustmentLayer(true);
    }
    auto *copy = new AdjustmentLayer(m_project, filter);
    // Binding a filter to its layer prepares it for the target, which may
    // reset its settings (curves do), so the settings follow the binding.
    if (filter)
        filter->setParameters(m_filter->parameters());
    copy->copyPropertiesFrom(this);
    return copy;
}

namespace {

// A filter of an adjustment layer runs its first pass only, unless it
// generates content in several passes: those run whole inside each block.
int adjustmentPassCount(PointFilter *filter)
{
    return filter->coversWholeImage() ? std::max(filter->passCount(false), 1) : 1;
}

} // namespace

void AdjustmentLayer::prepareForComposite()
{
    m_passTables.clear();
    if (!m_filter)
        return;
    const int passes = adjustmentPassCount(m_filter);
    for (int pass = 0; pass < passes; ++pass)
        m_passTables.push_back(m_filter->beginPass(pass));
}

ImageSurfaceBase *AdjustmentLayer::sourceSurface(ImageSurfaceBase *scratch, const ImageSurfaceBase *below,
                                                 const StepRect &r)
{
    // Without a filter, or a scratch that covers the rectangle, the layer
    // shows nothing rather than writing outside a buffer.
    if (!m_filter || !below || !scratch || !scratch->bounds().contains(r.rect()))
        return nullptr;
    const QRect whole = m_project ? QRect(0, 0, m_project->width, m_project->height) : scratch->bounds();
    const int passes = std::max(int(m_passTables.size()), 1);
    // Earlier passes write a surface of the block's own; the last one writes
    // the scratch.
    std::unique_ptr<ImageSurfaceBase> intermediate;
    if (passes > 1) {
        intermediate = std::make_unique<ImageSurfaceBase>(r.rect());
        if (intermediate->bounds() != r.rect())
            return nullptr;
    }
    const ImageSurfaceBase *passSource = below;
    for (int pass = 0; pass < passes; ++pass) {
        ImageSurfaceBase *destination = ((passes - 1 - pass) % 2 == 0) ? scratch : intermediate.get();
        FilterProcess job(m_project, m_filter, below, passSource, destination, r, true, pass, whole);
        job.imageBounds[0] = whole.left();
        job.imageBounds[1] = whole.top();
        job.imageBounds[2] = whole.right();
        job.imageBounds[3] = whole.bottom();
        if (pass < int(m_passTables.size()))
            job.tables = m_passTables[size_t(pass)];
        m_filter->runTile(destination, passSource, &job);
        passSource = destination;
    }
    return scratch;
}
