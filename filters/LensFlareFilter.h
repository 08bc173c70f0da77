/*
 * Declares a generator filter that paints a light source over an image, and a variant of it that
 * offers a single colour. Settings live in plain fields behind Qt properties, so a dialog reads
 * them through the getters, writes them through the setters and follows them through the notify
 * signals. The rendering side is a separate path: setupPass hands out the tables of a pass, and
 * processTile takes one tile of a source and a destination surface. Both paths meet in the fields
 * and in m_width, which turns the relative sizes into pixels and therefore has to be bound to an
 * image first.
 */
#ifndef DAUBRICK_LENSFLAREFILTER_H
#define DAUBRICK_LENSFLAREFILTER_H

#include "BlendModes.h"
#include "CentreMarker.h"
#include "Filter.h"

#include <QColor>
#include <QPoint>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

// Only pointers to these two appear here, so a declaration is enough; code that calls into them
// has to include their own headers.
class FilterPreviewProvider;
class ObjectModel;

// A light source painted onto the image: a glow, angular sparkle rays, a
// horizontal streak and a chain of iris reflections from the light through
// the image centre. Pass 0 renders the irises into their own layer, pass 1
// adds the light and screens the irises over it. Sizes are relative to the
// image width the filter was last bound to. The light is placed on the
// canvas; built-in looks are offered as thumbnails.
class LensFlareFilter : public GeneratorFilter
{
    Q_OBJECT
    Q_PROPERTY(QPoint lightPos READ lightPos WRITE setLightPos NOTIFY lightPosChanged)
    Q_PROPERTY(float glowStrength READ glowStrength WRITE setGlowStrength NOTIFY glowStrengthChanged)
    Q_PROPERTY(float glowSize READ glowSize WRITE setGlowSize NOTIFY glowSizeChanged)
    Q_PROPERTY(QColor glowCol READ glowCol WRITE setGlowCol NOTIFY glowColChanged)
    Q_PROPERTY(float sparkleStrength READ sparkleStrength WRITE setSparkleStrength NOTIFY sparkleStrengthChanged)
    Q_PROPERTY(float sparkleSize READ sparkleSize WRITE setSparkleSize NOTIFY sparkleSizeChanged)
    Q_PROPERTY(float sparkleDensity READ sparkleDensity WRITE setSparkleDensity NOTIFY sparkleDensityChanged)
    Q_PROPERTY(QColor sparkleCol READ sparkleCol WRITE setSparkleCol NOTIFY sparkleColChanged)
    Q_PROPERTY(float streakStrength READ streakStrength WRITE setStreakStrength NOTIFY streakStrengthChanged)
    Q_PROPERTY(float streakSize READ streakSize WRITE setStreakSize NOTIFY streakSizeChanged)
    Q_PROPERTY(float streakHeight READ streakHeight WRITE setStreakHeight NOTIFY streakHeightChanged)
    Q_PROPERTY(QColor streakCol READ streakCol WRITE setStreakCol NOTIFY streakColChanged)
    Q_PROPERTY(float irisStrength READ irisStrength WRITE setIrisStrength NOTIFY irisStrengthChanged)
    Q_PROPERTY(float irisSize READ irisSize WRITE setIrisSize NOTIFY irisSizeChanged)
    Q_PROPERTY(float irisDensity READ irisDensity WRITE setIrisDensity NOTIFY irisDensityChanged)
    Q_PROPERTY(
        float irisSizeVariation READ irisSizeVariation WRITE setIrisSizeVariation NOTIFY irisSizeVariationChanged)
    Q_PROPERTY(float irisColVariation READ irisColVariation WRITE setIrisColVariation NOTIFY irisColVariationChanged)
    Q_PROPERTY(QColor irisCol READ irisCol WRITE setIrisCol NOTIFY irisColChanged)
    Q_PROPERTY(int irisSeed READ irisSeed WRITE setIrisSeed NOTIFY irisSeedChanged)
    Q_PROPERTY(float globalOpacity READ globalOpacity WRITE setGlobalOpacity NOTIFY globalOpacityChanged)
    Q_PROPERTY(int presetIdx READ presetIdx WRITE setPresetIdx NOTIFY presetIdxChanged)
    Q_PROPERTY(QObject *presets READ presets CONSTANT)
public:
    LensFlareFilter();
    // Defined out of line, so destroying the members needs their complete types only in the source
    // file.
    ~LensFlareFilter() override;

    // The built-in looks, in the order the dialog shows them.
    static QStringList presetPaths();

    QPoint lightPos() const { return m_lightPos; }
    void setLightPos(const QPoint &pos);
    // Every float below is held in 0..1.
    float glowStrength() const { return m_glowStrength; }
    void setGlowStrength(float v);
    float glowSize() const { return m_glowSize; }
    void setGlowSize(float v);
    QColor glowCol() const { return m_glowCol; }
    void setGlowCol(const QColor &c);
    float sparkleStrength() const { return m_sparkleStrength; }
    void setSparkleStrength(float v);
    float sparkleSize() const { return m_sparkleSize; }
    void setSparkleSize(float v);
    float sparkleDensity() const { return m_sparkleDensity; }
    void setSparkleDensity(float v);
    QColor sparkleCol() const { return m_sparkleCol; }
    void setSparkleCol(const QColor &c);
    float streakStrength() const { return m_streakStrength; }
    void setStreakStrength(float v);
    float streakSize() const { return m_streakSize; }
    void setStreakSize(float v);
    float streakHeight() const { return m_streakHeight; }
    void setStreakHeight(float v);
    QColor streakCol() const { return m_streakCol; }
    void setStreakCol(const QColor &c);
    float irisStrength() const { return m_irisStrength; }
    void setIrisStrength(float v);
    float irisSize() const { return m_irisSize; }
    void setIrisSize(float v);
    float irisDensity() const { return m_irisDensity; }
    void setIrisDensity(float v);
    float irisSizeVariation() const { return m_irisSizeVariation; }
    void setIrisSizeVariation(float v);
    // Kept and offered, not yet used by the drawing.
    float irisColVariation() const { return m_irisColVariation; }
    void setIrisColVariation(float v);
    QColor irisCol() const { return m_irisCol; }
    void setIrisCol(const QColor &c);
    int irisSeed() const { return m_irisSeed; }
    void setIrisSeed(int seed);
    float globalOpacity() const { return m_globalOpacity; }
    void setGlobalOpacity(float v);
    int presetIdx() const { return m_presetIdx; }
    // Choosing one of the built-in looks loads it; the light stays.
    void setPresetIdx(int index);
    // The object model is only forward declared here, so its conversion to QObject cannot be
    // written inline. The property is CONSTANT and has no notify signal: a binding would not hear
    // of a different object being put in its place.
    QObject *presets() const;

    // The width sizes are relative to.
    int referenceWidth() const { return m_width; }
    // Stores the width alone. The light stays where it is and no signal is sent, so the same
    // relative settings then stand for other pixel sizes.
    void setReferenceWidth(int width) { m_width = width; }

    int passCount(bool finalRender) override;
    QString controls() override;
    bool isParameter(const char *propertyName) override;
    bool isPresetParameter(const char *propertyName) override;
    // The position comes as two floats while the light is held in whole pixels, so a drag moves it
    // in whole-pixel steps.
    void mousePress(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    void mouseMove(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    void paintOverlay(QPainter *painter, ImageCanvas *canvas) override;
    void initForTarget(Project *project, ImageSurfaceBase *target) override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void lightPosChanged();
    void glowStrengthChanged();
    void glowSizeChanged();
    void glowColChanged();
    void sparkleStrengthChanged();
    void sparkleSizeChanged();
    void sparkleDensityChanged();
    void sparkleColChanged();
    void streakStrengthChanged();
    void streakSizeChanged();
    void streakHeightChanged();
    void streakColChanged();
    void irisStrengthChanged();
    void irisSizeChanged();
    void irisDensityChanged();
    void irisSizeVariationChanged();
    void irisColVariationChanged();
    void irisColChanged();
    void irisSeedChanged();
    void globalOpacityChanged();
    void presetIdxChanged();

protected:
    // Binds the light to an image of this size: a new width places the
    // light at a quarter of each side.
    void placeLight(Project *project, ImageSurfaceBase *target);

    // Switches for the four parts of the effect. No property, getter or setter exposes them: they
    // are there for this class and those derived from it.
    bool m_glowOn = true;
    bool m_sparkleOn = true;
    bool m_streakOn = true;
    bool m_irisOn = true;

private:
    void buildPresetThumbnails();
    // Shared path of the float setters. The field and the signal must belong together, as
    // m_glowSize does with glowSizeChanged; with a mismatched pair the bound control would not be
    // told of its own change.
    void setUnit(float &member, float value, void (LensFlareFilter::*changed)());
    // Counterpart of setUnit for colours, with the same rule that field and signal form a pair.
    void setColour(QColor &member, const QColor &value, void (LensFlareFilter::*changed)());
    // Writing "struct LensFlareTables" in the parameter declares the type in the enclosing
    // namespace without defining it. A struct of that name inside an anonymous namespace would be
    // a different type and would not match this signature. No source surface is passed, since the
    // irises go into a layer of their own.
    void renderIrises(ImageSurfaceBase *dst, FilterProcess *job, const struct LensFlareTables &t);
    // Takes the source as well, because the light is added to the image.
    void renderLight(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job,
                     const struct LensFlareTables &t);

    // Starts at (0, 0) until an image is bound. By the quarter rule of placeLight, an image of 800
    // by 600 puts it at (200, 150).
    QPoint m_lightPos;
    float m_glowStrength = 0.2f;
    float m_glowSize = 0.5f;
    QColor m_glowCol = QColor(250, 240, 210);
    float m_sparkleStrength = 0.3f;
    float m_sparkleSize = 0.2f;
    float m_sparkleDensity = 0.25f;
    QColor m_sparkleCol = QColor(250, 240, 210);
    float m_streakStrength = 0.5f;
    float m_streakSize = 0.75f;
    float m_streakHeight = 0.3f;
    QColor m_streakCol = QColor(200, 200, 250);
    float m_irisStrength = 0.7f;
    float m_irisSize = 0.3f;
    float m_irisDensity = 0.6f;
    float m_irisSizeVariation = 0.4f;
    float m_irisColVariation = 0.4f;
    QColor m_irisCol = QColor(160, 160, 160);
    // A fixed start value, so that fresh filters begin from the same seed.
    int m_irisSeed = 246781;
    float m_globalOpacity = 1.0f;
    // -1 is no list index: a fresh filter shows the field defaults above and counts as none of the
    // built-in looks.
    int m_presetIdx = -1;

    // Zero until an image is bound, so the first real width counts as a new one for placeLight.
    int m_width = 0;
    // The braces zero the whole table, so an entry read before the table is filled gives 0 and not
    // an indeterminate value.
    std::array<float, 256> m_randomTable {};
    // Plain pointers: clearing or destroying this vector does not free the surfaces. The same
    // holds for m_providers below.
    std::vector<ImageSurfaceBase *> m_shapes;
    QStringList m_presetPaths;
    ObjectModel *m_presets = nullptr;
    // Owned here, unlike the surfaces in m_shapes: resetting it or destroying the filter frees the
    // surface.
    std::unique_ptr<ImageSurfaceBase> m_thumbnailSource;
    std::vector<FilterPreviewProvider *> m_providers;
    BlendScreen m_screen;
    CentreMarker m_marker;
};

// The glow and the sparkles of a light effect in one colour.
class LightGlowFilter : public LensFlareFilter
{
    Q_OBJECT
    Q_PROPERTY(QColor lightCol READ lightCol WRITE setLightCol NOTIFY lightColChanged)
public:
    LightGlowFilter();

    // The light colour has no field of its own; the glow colour stands for it. A change to the
    // glow colour by any route therefore changes what this returns.
    QColor lightCol() const { return glowCol(); }
    void setLightCol(const QColor &c);

    QString controls() override;
    void initForTarget(Project *project, ImageSurfaceBase *target) override;

signals:
    // A binding to lightCol listens to this signal and not to glowColChanged, though both
    // properties read the same field.
    void lightColChanged();
};

#endif
