/*
 * Stores a brush's parameters, bounding outside values before they are kept, and prepares what an
 * image tip or a paper texture needs for painting. Setters share one pattern: correct the value,
 * return if nothing changes, store it, then emit the specific signal and paramChanged if
 * notification is on. Choosing a tip frees the old chain of reduced copies, looks the id up in the
 * preset manager, and then builds a new chain or takes over the round tip's hardness. Before a
 * chain or texture goes, tipAboutToBeFreed lets holders of pointers finish with them.
 */
#include "BrushSettings.h"

#include "BrushPresets.h"
#include "ImageSurface.h"
#include "TextureCache.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Layer blend modes run from 0 to this.
constexpr int lastBrushBlendMode = 19;

// Indexed by SurfaceType, so the order here must match the enum: entry 2 is RoughPaper. The first
// entry stays empty for NoTexture.
const std::array<QString, 4> &brushTexturePaths()
{
    static const std::array<QString, 4> paths = {
        QString(),
        QStringLiteral(":/Textures/Images/Patterns/Paper.png"),
        QStringLiteral(":/Textures/Images/Patterns/RoughPaper.png"),
        QStringLiteral(":/Textures/Images/Patterns/Canvas.png"),
    };
    return paths;
}

// Relies on the controllers being numbered without gaps from Constant to YTilt; one added after
// YTilt would be turned into Constant until this bound moves.
bool isBrushController(int c)
{
    return c >= BrushSettings::Constant && c <= BrushSettings::YTilt;
}

// A surface's pixels as an image, without a copy.
QImage tipImageOf(const ImageSurfaceBase *s)
{
    return QImage(reinterpret_cast<const uchar *>(s->constPixels()), s->width(), s->height(), qsizetype(s->width()) * 4,
                  QImage::Format_ARGB32);
}

} // namespace

// ---------------------------------------------------------------------------

QString BrushSettings::texturePath(SurfaceType type)
{
    const int i = int(type);
    return i >= 0 && i < int(brushTexturePaths().size()) ? brushTexturePaths()[size_t(i)] : QString();
}

BrushSettings::BrushSettings(QObject *parent)
    : QObject(parent)
{
    flowParam.value = 1.0f;
    sizeParam.value = 16.0f;
    // The null id selects the default tip. If that tip is found, its hardness replaces the 0 that
    // BrushParam starts with; without a manager the tip stays null and hardness stays 0.
    setBrush(QUuid());
}

BrushSettings::~BrushSettings()
{
    // Announced before anything is freed, because a brush with a round tip has no mips, and
    // freeMips would then stay silent about the texture. With mips present the signal comes twice.
    if (!m_dabMips.isEmpty() || m_surfaceTexture)
        emit tipAboutToBeFreed();
    freeMips();
    if (m_surfaceTexture && TextureCache::instance())
        TextureCache::instance()->release(m_surfaceTexture);
}

QObject *BrushSettings::brushDabObject() const
{
    return m_brushDab;
}

QObject *BrushSettings::surfaceTextureObject() const
{
    return m_surfaceTexture;
}

// A NaN compares unequal to everything but is never stored: the comparison
// below is written so that it returns for NaN as for an equal value.
void BrushSettings::setFloat(float &field, float v, void (BrushSettings::*changed)())
{
    if (!(v < field || v > field))
        return;
    field = v;
    // The field has changed by now: turning notify off silences the signals but not the change.
    if (m_notify) {
        emit(this->*changed)();
        emit paramChanged();
    }
}

void BrushSettings::setSize(float v)
{
    setFloat(sizeParam.value, std::isnan(v) ? v : std::clamp(v, 1.0f, m_maxSize), &BrushSettings::sizeChanged);
}

void BrushSettings::setMaxSize(float v)
{
    if (std::isnan(v))
        return;
    m_maxSize = std::max(1.0f, v);
    // Pulls the current size under the new bound: size 300 with a maximum of 200 becomes 200, and
    // raising the maximum later does not bring 300 back.
    setSize(size());
}

void BrushSettings::setSpacing(float v)
{
    setFloat(m_spacing, std::isnan(v) ? v : std::clamp(v, 0.01f, 10.0f), &BrushSettings::spacingChanged);
}

// Fractions: opacity, hardness, flow, smudge, the jitter amounts and the
// texture depth. Values from outside (preset files, QML) beyond them would
// make the engine paint with negative or runaway amounts.
#define DAUBRICK_UNIT_SETTER(setter, field, signal)                                                                    \
    void BrushSettings::setter(float v)                                                                                \
    {                                                                                                                  \
        setFloat(field, std::isnan(v) ? v : std::clamp(v, 0.0f, 1.0f), &BrushSettings::signal);                        \
    }

DAUBRICK_UNIT_SETTER(setOpacity, m_opacity, opacityChanged)
DAUBRICK_UNIT_SETTER(setHardness, hardnessParam.value, hardnessChanged)
DAUBRICK_UNIT_SETTER(setFlow, flowParam.value, flowChanged)
DAUBRICK_UNIT_SETTER(setPosScatter, positionParam.scatter, posScatterChanged)
DAUBRICK_UNIT_SETTER(setAngleScatter, angleParam.scatter, angleScatterChanged)
DAUBRICK_UNIT_SETTER(setSizeScatter, sizeParam.scatter, sizeScatterChanged)
DAUBRICK_UNIT_SETTER(setColScatter, colourParam.scatter, colScatterChanged)
DAUBRICK_UNIT_SETTER(setSmudge, smudgeParam.value, smudgeChanged)
DAUBRICK_UNIT_SETTER(setSurfaceHeight, m_surfaceHeight, surfaceHeightChanged)

#undef DAUBRICK_UNIT_SETTER

void BrushSettings::setAngle(float v)
{
    // Any finite angle in degrees; an infinite one has no direction.
    if (std::isinf(v))
        return;
    setFloat(angleParam.value, v, &BrushSettings::angleChanged);
}

void BrushSettings::setBaseCol(const QColor &c)
{
    if (c == m_baseCol)
        return;
    m_baseCol = c;
    if (m_notify) {
        emit baseColChanged();
        emit paramChanged();
    }
}

void BrushSettings::setBlendMode(int mode)
{
    // An unknown mode becomes 0 and not the nearest one: 25 gives 0, not 19.
    if (mode < 0 || mode > lastBrushBlendMode)
        mode = 0;
    if (mode == m_blendMode)
        return;
    m_blendMode = mode;
    if (m_notify) {
        emit blendModeChanged();
        emit paramChanged();
    }
}

void BrushSettings::setOrientAlongPath(bool on)
{
    if (on == m_orientAlongPath)
        return;
    m_orientAlongPath = on;
    if (m_notify) {
        emit orientAlongPathChanged();
        emit paramChanged();
    }
}

void BrushSettings::setWrapEdges(bool on)
{
    if (on == m_wrapEdges)
        return;
    m_wrapEdges = on;
    if (m_notify) {
        emit wrapEdgesChanged();
        emit paramChanged();
    }
}

void BrushSettings::setSurfaceType(SurfaceType type)
{
    if (int(type) < NoTexture || int(type) > Canvas)
        type = NoTexture;
    if (type == m_surfaceType)
        return;
    TextureCache *cache = TextureCache::instance();
    if (m_surfaceTexture) {
        // Listeners must paint while the texture is still held, so this comes before the release.
        emit tipAboutToBeFreed();
        if (cache)
            cache->release(m_surfaceTexture);
        m_surfaceTexture = nullptr;
    }
    m_surfaceType = type;
    if (type != NoTexture && cache) {
        m_surfaceTexture = cache->acquire(texturePath(type));
        if (m_surfaceTexture)
            m_surfaceTexture->setWrapMode(1);
    }
    if (m_notify) {
        emit surfaceTypeChanged();
        emit surfaceTextureChanged();
        emit paramChanged();
    }
}

void BrushSettings::setController(Controller &field, Controller c)
{
    if (!isBrushController(int(c)))
        c = Constant;
    if (c == field)
        return;
    field = c;
    if (m_notify) {
        emit controllerChanged();
        emit paramChanged();
    }
}

void BrushSettings::setSizeControl(Controller c)
{
    setController(sizeParam.control, c);
}

void BrushSettings::setHardnessControl(Controller c)
{
    setController(hardnessParam.control, c);
}

void BrushSettings::setFlowControl(Controller c)
{
    setController(flowParam.control, c);
}

void BrushSettings::setPosScatterControl(Controller c)
{
    setController(positionParam.scatterControl, c);
}

void BrushSettings::setAngleScatterControl(Controller c)
{
    setController(angleParam.scatterControl, c);
}

void BrushSettings::setSizeScatterControl(Controller c)
{
    setController(sizeParam.scatterControl, c);
}

void BrushSettings::setColScatterControl(Controller c)
{
    setController(colourParam.scatterControl, c);
}

void BrushSettings::setSmudgeControl(Controller c)
{
    setController(smudgeParam.control, c);
}

void BrushSettings::setBrush(const QString &idStr)
{
    // Text that is not a UUID parses to the null id and so selects the default tip.
    setBrush(QUuid::fromString(idStr));
}

void BrushSettings::setBrush(const QUuid &id)
{
    // Runs even when the same tip is chosen again, and before m_brushDab changes, so listeners of
    // tipAboutToBeFreed still see the old tip.
    freeMips();
    BrushDabSurface *dab = nullptr;
    if (BrushPresetManager *manager = BrushPresetManager::instance()) {
        dab = manager->findDab(id);
        if (!dab)
            dab = manager->findDab(QUuid());
    }
    m_brushDab = dab;
    if (dab && dab->image) {
        buildMips(dab->image);
    } else if (dab) {
        // A round tip has its own hardness and imposes it on the brush, where an image tip leaves
        // hardness alone.
        const float h = std::clamp(dab->hardness, 0.0f, 1.0f);
        if (h < hardnessParam.value || h > hardnessParam.value) {
            hardnessParam.value = h;
            if (!m_notify)
                return;
            emit hardnessChanged();
            emit paramChanged();
        }
    }
    if (m_notify) {
        emit brushDabChanged();
        emit paramChanged();
    }
}

void BrushSettings::seedRandom(quint32 seed)
{
    // Pointers, so that the members' own generators are seeded and not copies. A new BrushParam
    // member has to be added to this list.
    for (BrushParam *p :
         {&positionParam, &hardnessParam, &flowParam, &angleParam, &sizeParam, &colourParam, &smudgeParam})
        p->random.seed(seed);
}

void BrushSettings::freeMips()
{
    if (m_dabMips.isEmpty())
        return;
    // Signal, delete, clear, in this order: listeners can still read the levels, and no deleted
    // level stays in the list.
    emit tipAboutToBeFreed();
    qDeleteAll(m_dabMips);
    m_dabMips.clear();
}

void BrushSettings::buildMips(const ImageSurfaceBase *image)
{
    const int w = image->width();
    const int h = image->height();
    const int n = std::max(w, h);
    if (n <= 1)
        return;
    // Counts the full-size level too: a 100 by 60 tip has n = 100 and 6 levels, with sides 100,
    // 50, 25, 12, 6 and 3.
    const int levels = int(std::log2(double(n)));
    QImage level(n, n, QImage::Format_ARGB32);
    if (level.isNull())
        return;
    // White stands for no paint, so the margins around a tip that is not square add none.
    level.fill(Qt::white);
    {
        QPainter painter(&level);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // At its own size in the middle: a tip that is not square keeps its
        // proportions.
        painter.drawImage(QRect((n - w) / 2, (n - h) / 2, w, h), tipImageOf(image));
    }
    m_dabMips.append(new ImageSurfaceBase(level));
    for (int i = 1; i < levels; ++i) {
        const int side = level.width() / 2;
        QImage next(side, side, QImage::Format_ARGB32);
        if (side < 1 || next.isNull())
            break;
        next.fill(Qt::white);
        QPainter painter(&next);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, side, side), level);
        // Ended before the assignment, because Qt makes a deep copy of an image that is still
        // being painted on.
        painter.end();
        level = next;
        m_dabMips.append(new ImageSurfaceBase(level));
    }
}
