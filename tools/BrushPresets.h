#ifndef DAUBRICK_BRUSHPRESETS_H
#define DAUBRICK_BRUSHPRESETS_H

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariant>

#include "BrushSettings.h"
#include "ImageProvider.h"

class ImageSurfaceBase;
class ObjectModel;
class QIODevice;

// Outcome of reading or writing a brush preset page file.
enum class PresetPageResult {
    Ok,
    NoAccess, // the file could not be opened
    NotAPage, // the file holds no preset page
    Damaged, // truncated or malformed
    TooLarge, // more presets or larger tips than a page may hold
    WriteFailed, // the new file could not be completed; the old one is kept
    Unstorable, // the page holds a value the file cannot carry
};

QString presetPageErrorText(PresetPageResult result);

// A brush tip: an opaque grey image (black paints) or, without an image, the
// round procedural tip of a hardness.
class BrushDabSurface : public QObject {
    Q_OBJECT
    Q_PROPERTY(ImageProvider *icon READ icon CONSTANT)
    Q_PROPERTY(QString id READ idString CONSTANT)
    Q_PROPERTY(bool isProcedural READ isProcedural CONSTANT)
    Q_PROPERTY(float size READ size CONSTANT)
public:
    // An image tip: the source composited on white, as grey.
    explicit BrushDabSurface(const ImageSurfaceBase *source);
    BrushDabSurface(float size, float hardness);
    ~BrushDabSurface() override;

    ImageProvider *icon() const { return m_icon; }
    QString idString() const { return id.toString(); }
    bool isProcedural() const { return image == nullptr; }
    float size() const { return m_size; }

    QUuid id;
    ImageSurfaceBase *image = nullptr;
    float hardness = 1.0f;

private:
    ImageProvider *m_icon = nullptr;
    float m_size = 0.0f;
};

// A named set of brush parameter values and the tip they use.
class BrushPreset : public QObject {
    Q_OBJECT
    Q_PROPERTY(float size READ size CONSTANT)
    Q_PROPERTY(QObject *dabSurface READ dabSurface CONSTANT)
    Q_PROPERTY(BrushSettings *settings READ settings CONSTANT)
public:
    BrushPreset();
    ~BrushPreset() override;

    float size() const;
    QObject *dabSurface() const;
    BrushSettings *settings() const { return m_settings; }

    // Sets the tip and every stored value except the colour, opacity and
    // blend mode, which stay the user's.
    void applyTo(BrushSettings *target) const;
    void captureFrom(BrushSettings *source);
    void set(const QString &name, const QMap<QString, QVariant> &params, const QUuid &dabId);

    QString name;
    QUuid dabId;
    QMap<QString, QVariant> params;

private:
    BrushSettings *m_settings;
};

// A named page of presets; it owns them.
class BrushPresetPage : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QObject *presets READ presetsObject NOTIFY presetsChanged)
public:
    explicit BrushPresetPage(const QString &name, QObject *parent = nullptr);
    ~BrushPresetPage() override;

    QString name() const { return m_name; }
    void setName(const QString &name);
    ObjectModel *presets() const { return m_presets; }
    QObject *presetsObject() const;

    void addPreset(BrushPreset *preset);
    void removePreset(BrushPreset *preset);
    bool containsPreset(BrushPreset *preset) const;
    QList<BrushPreset *> presetList() const;

signals:
    void nameChanged();
    void presetsChanged();

private:
    QString m_name;
    ObjectModel *m_presets;
};

// The process's tips and preset pages. Tips are never removed while the
// program runs, so settings may keep pointers to them.
class BrushPresetManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *pages READ pagesObject NOTIFY pagesChanged)
    Q_PROPERTY(QObject *dabs READ dabsObject NOTIFY dabsChanged)
public:
    static BrushPresetManager *instance() { return s_instance; }
    static void createInstance();
    static void destroyInstance();

    QObject *pagesObject() const;
    QObject *dabsObject() const;

    int pageCount() const { return int(m_pages.size()); }
    BrushPresetPage *page(int index) const;
    int dabCount() const { return int(m_dabs.size()); }
    BrushDabSurface *dab(int index) const;
    BrushDabSurface *findDab(const QUuid &id) const;

    // Takes ownership; a tip whose id is already held is deleted.
    void addDab(BrushDabSurface *dab);
    BrushPresetPage *newPage(const QString &name);
    BrushDabSurface *defineDab(const ImageSurfaceBase *source);

    // A page file read whole is appended to the pages with the tips it
    // brings; a file that fails to read changes nothing.
    PresetPageResult readPresetPage(const QString &path);
    PresetPageResult readPresetPage(QIODevice *device);
    // Replaces the file only once the new one is complete.
    PresetPageResult writePresetPage(const BrushPresetPage *page, const QString &path) const;
    PresetPageResult writePresetPage(const BrushPresetPage *page, QIODevice *device) const;

    // Bounds on what one page file may make, whatever it declares.
    static constexpr int MaxPagePresets = 1000;
    static constexpr int MaxPageTips = 1000;
    static constexpr int MaxTipSide = 2048;
    // Tip pixels a page may decode, and pixels the presets' own settings may
    // hold for their image tips (each keeps a square copy of its tip).
    static constexpr qint64 MaxPageTipPixels = qint64(64) << 20;
    static constexpr qint64 MaxPagePresetPixels = qint64(128) << 20;

signals:
    void pagesChanged();
    void dabsChanged();

private:
    BrushPresetManager();
    ~BrushPresetManager() override;

    static BrushPresetManager *s_instance;

    QList<BrushPresetPage *> m_pages;
    QList<BrushDabSurface *> m_dabs;
    ObjectModel *m_pagesModel;
    ObjectModel *m_dabsModel;
};

#endif
