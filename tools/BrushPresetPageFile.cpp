// Brush preset page files: one "PrP" element of the tagged stream holding the
// page name, the tips its presets use (image tips as PNG, round tips as size
// and hardness, each with its id) and the presets with their parameter maps.
//
// Page files are shared between users, so the reader trusts nothing: it reads
// the whole file first, checks every declared count and picture size before
// anything is allocated for it, and only then adds tips and the page. A file
// that fails leaves the manager as it was.

#include "BrushPresets.h"

#include "BrushSettings.h"
#include "ImageSurface.h"
#include "ObjectModel.h"
#include "TaggedStream.h"

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMetaProperty>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace {

const quint32 pageOpenTag = TaggedStream::elementTag("PrP");
const quint32 pageCloseTag = TaggedStream::closingTag("PrP");
const quint32 tipOpenTag = TaggedStream::elementTag("Dab");
const quint32 tipCloseTag = TaggedStream::closingTag("Dab");
const quint32 presetOpenTag = TaggedStream::elementTag("Pre");
const quint32 presetCloseTag = TaggedStream::closingTag("Pre");
const quint32 paramsOpenTag = TaggedStream::elementTag("Par");
const quint32 pageNameTag = TaggedStream::tag("Name");
const quint32 presetCountTag = TaggedStream::tag("PreC");
const quint32 tipCountTag = TaggedStream::tag("DabC");
const quint32 tipIdTag = TaggedStream::tag("DbId");
const quint32 tipDataTag = TaggedStream::tag("Data");
const quint32 tipSizeTag = TaggedStream::tag("Size");
const quint32 tipHardnessTag = TaggedStream::tag("Hard");

// The fewest bytes an element takes: its opening and closing tags.
constexpr qint64 smallestPageElement = 8;

struct PageTip {
    QUuid id;
    float size = 32.0f;
    float hardness = 1.0f;
    QImage image; // null for a round tip
};

struct PagePreset {
    QString name;
    QUuid dabId;
    QVariantMap params;
};

qint64 pageBytesLeft(const TaggedStream &s)
{
    QIODevice *device = s.stream() ? s.stream()->device() : nullptr;
    if (!device || device->isSequential())
        return -1;
    return std::max<qint64>(0, device->size() - device->pos());
}

// A declared count must be one the remaining bytes can hold.
PresetPageResult checkPageCount(qint32 count, qint64 bytesLeft, int limit)
{
    if (count < 0 || (bytesLeft >= 0 && qint64(count) * smallestPageElement > bytesLeft))
        return PresetPageResult::Damaged;
    return count > limit ? PresetPageResult::TooLarge : PresetPageResult::Ok;
}

float clampedTipValue(float v, float lo, float hi, float fallback)
{
    return std::isnan(v) ? fallback : std::clamp(v, lo, hi);
}

// Decodes a tip's PNG once its header has shown a size the page may hold.
PresetPageResult decodeTipImage(const QByteArray &png, QImage &out, qint64 &pixelsLeft)
{
    QByteArray bytes = png;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "PNG");
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return PresetPageResult::Damaged;
    if (size.width() > BrushPresetManager::MaxTipSide || size.height() > BrushPresetManager::MaxTipSide)
        return PresetPageResult::TooLarge;
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels > pixelsLeft)
        return PresetPageResult::TooLarge;
    pixelsLeft -= pixels;
    QImage image = reader.read();
    if (image.isNull() || image.size() != size)
        return PresetPageResult::Damaged;
    out = image.convertToFormat(QImage::Format_ARGB32);
    return out.isNull() ? PresetPageResult::TooLarge : PresetPageResult::Ok;
}

PresetPageResult readPageTip(TaggedStream &s, QList<PageTip> &tips, qint64 &pixelsLeft)
{
    PageTip tip;
    QByteArray png;
    while (!s.error()) {
        const quint32 t = s.readTag();
        if (s.error())
            break;
        if (t == tipCloseTag) {
            if (!png.isEmpty()) {
                const PresetPageResult decoded = decodeTipImage(png, tip.image, pixelsLeft);
                if (decoded != PresetPageResult::Ok)
                    return decoded;
            }
            tip.size = clampedTipValue(tip.size, 1.0f, float(BrushPresetManager::MaxTipSide), 32.0f);
            tip.hardness = clampedTipValue(tip.hardness, 0.0f, 1.0f, 1.0f);
            tips.append(tip);
            return PresetPageResult::Ok;
        }
        if (t == tipIdTag)
            tip.id = QUuid::fromString(s.readString());
        else if (t == tipDataTag)
            png = s.readBytes();
        else if (t == tipSizeTag)
            tip.size = s.readFloat();
        else if (t == tipHardnessTag)
            tip.hardness = s.readFloat();
        else
            s.skip(t);
    }
    return PresetPageResult::Damaged;
}

PresetPageResult readPagePreset(TaggedStream &s, QList<PagePreset> &presets)
{
    PagePreset preset;
    while (!s.error()) {
        const quint32 t = s.readTag();
        if (s.error())
            break;
        if (t == presetCloseTag) {
            presets.append(preset);
            return PresetPageResult::Ok;
        }
        if (t == pageNameTag)
            preset.name = s.readString();
        else if (t == tipIdTag)
            preset.dabId = QUuid::fromString(s.readString());
        else if (t == paramsOpenTag)
            preset.params = s.readVariant("Par", nullptr).toMap();
        else
            s.skip(t);
    }
    return PresetPageResult::Damaged;
}

// Keeps the entries that are settable brush settings, each as the settings
// hold it after their setters have clamped it to its range (an enumeration
// value outside its enumeration becomes the default).
QVariantMap clampedPresetParams(const QVariantMap &params)
{
    BrushSettings scratch;
    scratch.setNotify(false);
    const QMetaObject *meta = scratch.metaObject();
    QVariantMap out;
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        const int index = meta->indexOfProperty(it.key().toLatin1().constData());
        if (index < 0)
            continue;
        const QMetaProperty p = meta->property(index);
        if (!p.isReadable() || !p.isWritable() || qstrcmp(p.name(), "objectName") == 0)
            continue;
        // An entry without a value would write the property's default-made
        // value, for the colour an invalid one no file can carry.
        if (!it.value().isValid() || !p.write(&scratch, it.value()))
            continue;
        const QVariant value = p.read(&scratch);
        if (value.metaType() == QMetaType::fromType<QColor>() && !value.value<QColor>().isValid())
            continue;
        out.insert(it.key(), value);
    }
    return out;
}

// Pixels a preset's own settings hold for an image tip: a square of its
// longer side and the smaller copies below it.
qint64 presetTipPixels(int width, int height)
{
    const qint64 side = std::max(width, height);
    return side * side * 4 / 3;
}

} // namespace

QString presetPageErrorText(PresetPageResult result)
{
    switch (result) {
    case PresetPageResult::Ok:
        return QString();
    case PresetPageResult::NoAccess:
        return QCoreApplication::translate("BrushPresets", "The file could not be opened");
    case PresetPageResult::NotAPage:
        return QCoreApplication::translate("BrushPresets", "The file is not a brush preset page");
    case PresetPageResult::Damaged:
        return QCoreApplication::translate("BrushPresets", "The brush preset page is damaged or incomplete");
    case PresetPageResult::TooLarge:
        return QCoreApplication::translate("BrushPresets", "The brush preset page holds more than can be loaded");
    case PresetPageResult::WriteFailed:
        return QCoreApplication::translate("BrushPresets", "The file could not be written");
    case PresetPageResult::Unstorable:
        return QCoreApplication::translate("BrushPresets", "The brush preset page holds values that cannot be saved");
    }
    return QString();
}

PresetPageResult BrushPresetManager::readPresetPage(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return PresetPageResult::NoAccess;
    return readPresetPage(&file);
}

PresetPageResult BrushPresetManager::readPresetPage(QIODevice *device)
{
    if (!device)
        return PresetPageResult::NoAccess;
    QDataStream stream(device);
    TaggedStream s;
    s.attach(&stream);
    if (s.readElementTag() != pageOpenTag || s.error())
        return PresetPageResult::NotAPage;

    QString name;
    QList<PageTip> tips;
    QList<PagePreset> presets;
    qint64 tipPixelsLeft = MaxPageTipPixels;
    PresetPageResult result = PresetPageResult::Ok;
    bool closed = false;
    while (!s.error() && result == PresetPageResult::Ok) {
        const quint32 t = s.readTag();
        if (s.error())
            break;
        if (t == pageCloseTag) {
            closed = true;
            break;
        }
        if (t == pageNameTag) {
            name = s.readString();
        } else if (t == presetCountTag || t == tipCountTag) {
            const qint32 count = s.readInt();
            if (!s.error())
                result = checkPageCount(count, pageBytesLeft(s), t == presetCountTag ? MaxPagePresets : MaxPageTips);
        } else if (t == tipOpenTag) {
            result = tips.size() < MaxPageTips ? readPageTip(s, tips, tipPixelsLeft) : PresetPageResult::TooLarge;
        } else if (t == presetOpenTag) {
            result = presets.size() < MaxPagePresets ? readPagePreset(s, presets) : PresetPageResult::TooLarge;
        } else {
            s.skip(t);
        }
    }
    if (result != PresetPageResult::Ok)
        return result;
    if (s.error() || !closed)
        return PresetPageResult::Damaged;

    // Each preset's settings keep a copy of an image tip, so the page's
    // presets together are held to a budget before any is made. A tip the
    // manager holds already wins over the file's, as adding it would.
    qint64 presetPixels = 0;
    for (const PagePreset &preset : presets) {
        qint64 pixels = 0;
        if (const BrushDabSurface *held = findDab(preset.dabId)) {
            if (held->image)
                pixels = presetTipPixels(held->image->width(), held->image->height());
        } else {
            const auto tip =
                std::find_if(tips.cbegin(), tips.cend(), [&](const PageTip &t) { return t.id == preset.dabId; });
            if (tip != tips.cend())
                pixels = presetTipPixels(tip->image.width(), tip->image.height());
        }
        presetPixels += pixels;
        if (presetPixels > MaxPagePresetPixels)
            return PresetPageResult::TooLarge;
    }

    for (const PageTip &tip : tips) {
        BrushDabSurface *dab = nullptr;
        if (!tip.image.isNull()) {
            const ImageSurfaceBase source(tip.image);
            dab = new BrushDabSurface(&source);
        } else {
            dab = new BrushDabSurface(tip.size, tip.hardness);
        }
        dab->id = tip.id;
        addDab(dab);
    }
    auto *page = new BrushPresetPage(name);
    for (const PagePreset &p : presets) {
        auto *preset = new BrushPreset;
        preset->set(p.name, clampedPresetParams(p.params), p.dabId);
        page->addPreset(preset);
    }
    m_pages.append(page);
    m_pagesModel->append(page);
    emit pagesChanged();
    return PresetPageResult::Ok;
}

PresetPageResult BrushPresetManager::writePresetPage(const BrushPresetPage *page, QIODevice *device) const
{
    if (!page || !device)
        return PresetPageResult::WriteFailed;
    QDataStream stream(device);
    TaggedStream s;
    s.attach(&stream);
    const QList<BrushPreset *> presets = page->presetList();
    QList<QUuid> ids;
    for (const BrushPreset *preset : presets) {
        if (!preset->dabId.isNull() && !ids.contains(preset->dabId))
            ids.append(preset->dabId);
    }

    bool storable = true;
    s.openElement("PrP");
    s.writeString("Name", page->name());
    s.writeInt("PreC", qint32(presets.size()));
    s.writeInt("DabC", qint32(ids.size()));
    for (const QUuid &id : ids) {
        const BrushDabSurface *dab = findDab(id);
        if (!dab)
            continue;
        s.openElement("Dab");
        s.writeString("DbId", id.toString());
        if (dab->image) {
            s.writeBytes("Data", dab->image->toPng());
        } else {
            s.writeFloat("Size", dab->size());
            s.writeFloat("Hard", dab->hardness);
        }
        s.closeElement("Dab");
    }
    for (const BrushPreset *preset : presets) {
        s.openElement("Pre");
        s.writeString("Name", preset->name);
        s.writeString("DbId", preset->dabId.toString());
        if (!s.writeVariant("Par", QVariant(preset->params)))
            storable = false;
        s.closeElement("Pre");
    }
    s.closeElement("PrP");
    if (!storable)
        return PresetPageResult::Unstorable;
    if (s.error() || stream.status() != QDataStream::Ok)
        return PresetPageResult::WriteFailed;
    return PresetPageResult::Ok;
}

PresetPageResult BrushPresetManager::writePresetPage(const BrushPresetPage *page, const QString &path) const
{
    QSaveFile file(path);
    // Never write over the old file in place: a failed save must leave it whole.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return PresetPageResult::NoAccess;
    const PresetPageResult result = writePresetPage(page, &file);
    if (result != PresetPageResult::Ok) {
        file.cancelWriting();
        return result;
    }
    if (!file.commit())
        return file.error() == QFileDevice::RenameError ? PresetPageResult::NoAccess : PresetPageResult::WriteFailed;
    return PresetPageResult::Ok;
}
