/*
 * Keeps brush tips and named pages of presets, and moves brush parameters between a live
 * BrushSettings and a preset's map. Capturing reads the writable properties by name through the
 * meta-object; applying selects the tip by id and then writes the values back through the same
 * properties. Presets hold a tip's id instead of a pointer, so the manager has to exist for a tip
 * to be found. It creates its round tips on construction.
 */
#include "BrushPresets.h"

#include "BrushSettings.h"
#include "Dab.h"
#include "ImageProvider.h"
#include "ImageSurface.h"
#include "ObjectModel.h"

#include <QImage>
#include <QMetaProperty>

namespace {

constexpr int iconSide = 48;

// The QImage built on the surface's memory only borrows it, so copy() detaches the result and the
// surface may be freed afterwards. Rows are taken as tightly packed, four bytes a pixel.
QImage greyImageOf(const ImageSurfaceBase *s)
{
    return QImage(reinterpret_cast<const uchar *>(s->constPixels()), s->width(), s->height(), qsizetype(s->width()) * 4,
                  QImage::Format_ARGB32)
        .copy();
}

} // namespace

// ---------------------------------------------------------------------------

BrushDabSurface::BrushDabSurface(const ImageSurfaceBase *source)
    : id(QUuid::createUuid())
{
    const int w = source ? source->width() : 0;
    const int h = source ? source->height() : 0;
    // A null source still makes a 0 by 0 surface, so image is not null and the tip counts as an
    // image tip, with a null icon image and size 0.
    image = new ImageSurfaceBase(w, h);
    if (source)
        image->flattenOnWhiteToGrey(source);
    QImage icon;
    if (!image->isEmpty()) {
        const QImage grey = greyImageOf(image);
        // Fits the longer side to at most 48 and never enlarges: a 200 by 100 tip gives a 48 by 24
        // icon, a 20 by 10 tip keeps its size.
        icon = w > h ? grey.scaledToWidth(std::min(w, iconSide), Qt::SmoothTransformation)
                     : grey.scaledToHeight(std::min(h, iconSide), Qt::SmoothTransformation);
    }
    m_icon = new IconProvider(icon);
    m_size = float(std::max(w, h));
    hardness = 1.0f;
}

// Leaves image null, which is what marks the tip as procedural; only the icon is rendered here.
BrushDabSurface::BrushDabSurface(float size, float hardness_)
    : id(QUuid::createUuid())
    , hardness(hardness_)
{
    QImage icon(iconSide, iconSide, QImage::Format_ARGB32_Premultiplied);
    renderRoundBrushTip(icon, hardness_);
    m_icon = new IconProvider(icon);
    m_size = size;
}

BrushDabSurface::~BrushDabSurface()
{
    delete m_icon;
    delete image;
}

// ---------------------------------------------------------------------------

BrushPreset::BrushPreset()
    : m_settings(new BrushSettings)
{
}

BrushPreset::~BrushPreset()
{
    delete m_settings;
}

float BrushPreset::size() const
{
    return params.value(QStringLiteral("size"), 0.0f).toFloat();
}

QObject *BrushPreset::dabSurface() const
{
    BrushPresetManager *manager = BrushPresetManager::instance();
    return manager ? manager->findDab(dabId) : nullptr;
}

void BrushPreset::applyTo(BrushSettings *target) const
{
    if (!target)
        return;
    // The tip goes first because selecting a round tip overwrites the target's hardness; a stored
    // hardness written by the loop then wins.
    target->setBrush(dabId);
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        const QString &key = it.key();
        if (key == QLatin1String("blendMode") || key == QLatin1String("opacity") || key == QLatin1String("baseCol"))
            continue;
        target->setProperty(key.toLatin1().constData(), it.value());
    }
}

void BrushPreset::captureFrom(BrushSettings *source)
{
    if (!source)
        return;
    dabId = source->brushDab() ? source->brushDab()->id : QUuid();
    params.clear();
    const QMetaObject *meta = source->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        // Properties without a setter, such as brushDab and surfaceTexture, are left out: the tip
        // travels as dabId and the texture is acquired again from surfaceType.
        if (!p.isReadable() || !p.isWritable() || qstrcmp(p.name(), "objectName") == 0)
            continue;
        params.insert(QString::fromLatin1(p.name()), p.read(source));
    }
    // The map holds opacity, blend mode and colour too, but applyTo skips them, so the preset's
    // own settings keep their defaults for these three.
    applyTo(m_settings);
}

void BrushPreset::set(const QString &name_, const QMap<QString, QVariant> &params_, const QUuid &dabId_)
{
    name = name_;
    params = params_;
    dabId = dabId_;
    applyTo(m_settings);
}

// ---------------------------------------------------------------------------

BrushPresetPage::BrushPresetPage(const QString &name, QObject *parent)
    : QObject(parent)
    , m_name(name)
    , m_presets(new ObjectModel(this))
{
}

BrushPresetPage::~BrushPresetPage()
{
    m_presets->deleteAll();
}

void BrushPresetPage::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit nameChanged();
}

QObject *BrushPresetPage::presetsObject() const
{
    return m_presets;
}

void BrushPresetPage::addPreset(BrushPreset *preset)
{
    if (!preset || containsPreset(preset))
        return;
    m_presets->append(preset);
    emit presetsChanged();
}

void BrushPresetPage::removePreset(BrushPreset *preset)
{
    if (!preset || !containsPreset(preset))
        return;
    // Out of the model before the delete, and the signal last, so a listener that reads the list
    // finds no dead pointer. A preset of another page never gets here and stays alive.
    m_presets->remove(preset);
    delete preset;
    emit presetsChanged();
}

bool BrushPresetPage::containsPreset(BrushPreset *preset) const
{
    return preset && presetList().contains(preset);
}

QList<BrushPreset *> BrushPresetPage::presetList() const
{
    QList<BrushPreset *> list;
    for (int i = 0; i < m_presets->count(); ++i) {
        if (auto *p = qobject_cast<BrushPreset *>(m_presets->get(i)))
            list.append(p);
    }
    return list;
}

// ---------------------------------------------------------------------------

BrushPresetManager *BrushPresetManager::s_instance = nullptr;

void BrushPresetManager::createInstance()
{
    if (!s_instance)
        s_instance = new BrushPresetManager;
}

void BrushPresetManager::destroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

BrushPresetManager::BrushPresetManager()
    : m_pagesModel(new ObjectModel(this))
    , m_dabsModel(new ObjectModel(this))
{
    const float hardnesses[] = {1.0f, 0.6f, 0.3f, 0.15f, 0.07f, 0.0f};
    bool first = true;
    for (float h : hardnesses) {
        auto *dab = new BrushDabSurface(20.0f, h);
        // The hardest round tip takes the null id, which makes it the default:
        // BrushSettings::setBrush falls back to that id when the requested one is not found.
        if (first)
            dab->id = QUuid();
        first = false;
        m_dabs.append(dab);
        m_dabsModel->append(dab);
    }
}

BrushPresetManager::~BrushPresetManager()
{
    // Pages first: their presets' settings point at tips.
    m_pagesModel->clear();
    qDeleteAll(m_pages);
    m_dabsModel->clear();
    qDeleteAll(m_dabs);
}

QObject *BrushPresetManager::pagesObject() const
{
    return m_pagesModel;
}

QObject *BrushPresetManager::dabsObject() const
{
    return m_dabsModel;
}

BrushPresetPage *BrushPresetManager::page(int index) const
{
    return index >= 0 && index < m_pages.size() ? m_pages.at(index) : nullptr;
}

BrushDabSurface *BrushPresetManager::dab(int index) const
{
    return index >= 0 && index < m_dabs.size() ? m_dabs.at(index) : nullptr;
}

BrushDabSurface *BrushPresetManager::findDab(const QUuid &id) const
{
    for (BrushDabSurface *dab : m_dabs) {
        if (dab->id == id)
            return dab;
    }
    return nullptr;
}

void BrushPresetManager::addDab(BrushDabSurface *dab)
{
    if (!dab)
        return;
    if (findDab(dab->id)) {
        delete dab;
        return;
    }
    m_dabs.append(dab);
    m_dabsModel->append(dab);
    emit dabsChanged();
}

BrushPresetPage *BrushPresetManager::newPage(const QString &name)
{
    auto *page = new BrushPresetPage(name);
    m_pages.append(page);
    m_pagesModel->append(page);
    emit pagesChanged();
    return page;
}

BrushDabSurface *BrushPresetManager::defineDab(const ImageSurfaceBase *source)
{
    // The constructor gives a fresh id, so the duplicate check of addDab is not needed.
    auto *dab = new BrushDabSurface(source);
    m_dabs.append(dab);
    m_dabsModel->append(dab);
    emit dabsChanged();
    return dab;
}
