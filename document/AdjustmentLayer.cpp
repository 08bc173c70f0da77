#include "AdjustmentLayer.h"

#include "Filter.h"
#include "FilterRegistry.h"
#include "ImageSurface.h"
#include "Project.h"

AdjustmentLayer::AdjustmentLayer(Project *project, PointFilter *filter, QObject *parent)
    : Layer(LayerType_Adjustment, project, parent),
      m_icon(new IconProvider(QStringLiteral(":/UI/Qml/Images/Icons/FxLayer.png"), this))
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
    m_passTables.reset();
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

void AdjustmentLayer::prepareForComposite()
{
    if (m_filter)
        m_passTables = m_filter->beginPass(0);
}

ImageSurfaceBase *AdjustmentLayer::sourceSurface(ImageSurfaceBase *scratch, const ImageSurfaceBase *below,
                                                 const StepRect &r)
{
    // Without a filter, or a scratch that covers the rectangle, the layer
    // shows nothing rather than writing outside a buffer.
    if (!m_filter || !below || !scratch || !scratch->bounds().contains(r.rect()))
        return nullptr;
    const QRect whole = m_project ? QRect(0, 0, m_project->width, m_project->height) : scratch->bounds();
    FilterProcess job(m_project, m_filter, below, below, scratch, r, true, 0, whole);
    job.tables = m_passTables;
    m_filter->runTile(scratch, below, &job);
    return scratch;
}
