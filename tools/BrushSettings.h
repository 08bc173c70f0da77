/*
 * Declares the full state of one brush: seven jittered parameters, the scalars and flags beside
 * them, the selected tip with its reduced copies, and the paper texture. Presets and QML write
 * through the properties, whose setters bound and announce changes; a direct write to a public
 * BrushParam field gets neither. The tip is borrowed from the preset manager, the reduced copies
 * belong to the settings, and the texture is held through TextureCache. Code that keeps pointers
 * to the copies or the texture must let go of them when tipAboutToBeFreed is emitted.
 */
#ifndef DAUBRICK_BRUSHSETTINGS_H
#define DAUBRICK_BRUSHSETTINGS_H

#include "KissRandom.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

class BrushDabSurface;
class ImageSurfaceBase;

// Every parameter of a dab brush. The brush engine reads the fields directly
// and advances the generators; QML and presets go through the properties.
class BrushSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(float size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(float opacity READ opacity WRITE setOpacity NOTIFY opacityChanged)
    Q_PROPERTY(QColor baseCol READ baseCol WRITE setBaseCol NOTIFY baseColChanged)
    Q_PROPERTY(float hardness READ hardness WRITE setHardness NOTIFY hardnessChanged)
    Q_PROPERTY(float spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
    Q_PROPERTY(float angle READ angle WRITE setAngle NOTIFY angleChanged)
    Q_PROPERTY(float flow READ flow WRITE setFlow NOTIFY flowChanged)
    Q_PROPERTY(int blendMode READ blendMode WRITE setBlendMode NOTIFY blendModeChanged)
    Q_PROPERTY(float posScatter READ posScatter WRITE setPosScatter NOTIFY posScatterChanged)
    Q_PROPERTY(float angleScatter READ angleScatter WRITE setAngleScatter NOTIFY angleScatterChanged)
    Q_PROPERTY(float sizeScatter READ sizeScatter WRITE setSizeScatter NOTIFY sizeScatterChanged)
    Q_PROPERTY(float colScatter READ colScatter WRITE setColScatter NOTIFY colScatterChanged)
    Q_PROPERTY(float smudge READ smudge WRITE setSmudge NOTIFY smudgeChanged)
    Q_PROPERTY(float surfaceHeight READ surfaceHeight WRITE setSurfaceHeight NOTIFY surfaceHeightChanged)
    Q_PROPERTY(bool orientAlongPath READ orientAlongPath WRITE setOrientAlongPath NOTIFY orientAlongPathChanged)
    Q_PROPERTY(bool wrapEdges READ wrapEdges WRITE setWrapEdges NOTIFY wrapEdgesChanged)
    Q_PROPERTY(QObject *brushDab READ brushDabObject NOTIFY brushDabChanged)
    Q_PROPERTY(QObject *surfaceTexture READ surfaceTextureObject NOTIFY surfaceTextureChanged)
    Q_PROPERTY(SurfaceType surfaceType READ surfaceType WRITE setSurfaceType NOTIFY surfaceTypeChanged)
    Q_PROPERTY(Controller sizeControl READ sizeControl WRITE setSizeControl NOTIFY controllerChanged)
    Q_PROPERTY(Controller hardnessControl READ hardnessControl WRITE setHardnessControl NOTIFY controllerChanged)
    Q_PROPERTY(Controller flowControl READ flowControl WRITE setFlowControl NOTIFY controllerChanged)
    Q_PROPERTY(Controller posScatterControl READ posScatterControl WRITE setPosScatterControl NOTIFY controllerChanged)
    Q_PROPERTY(
        Controller angleScatterControl READ angleScatterControl WRITE setAngleScatterControl NOTIFY controllerChanged)
    Q_PROPERTY(
        Controller sizeScatterControl READ sizeScatterControl WRITE setSizeScatterControl NOTIFY controllerChanged)
    Q_PROPERTY(Controller colScatterControl READ colScatterControl WRITE setColScatterControl NOTIFY controllerChanged)
    Q_PROPERTY(Controller smudgeControl READ smudgeControl WRITE setSmudgeControl NOTIFY controllerChanged)

public:
    enum Controller : int { Constant = 0, Pressure = 1, Speed = 2, XTilt = 3, YTilt = 4 };
    Q_ENUM(Controller)
    enum SurfaceType : int { NoTexture = 0, Paper = 1, RoughPaper = 2, Canvas = 3 };
    // The values index the table behind texturePath, so a new type needs a path at the same
    // position, and the upper bound in setSurfaceType, now Canvas, must move too.
    Q_ENUM(SurfaceType)

    // One jittered parameter.
    struct BrushParam {
        // Starts at 0; the BrushSettings constructor gives size 16 and flow 1, and hardness comes
        // from the default tip.
        float value = 0.0f;
        float scatter = 0.0f;
        // Belongs to value, as scatterControl belongs to scatter. Size, hardness, flow and smudge
        // expose it as a property.
        Controller control = Constant;
        Controller scatterControl = Constant;
        // One generator for each parameter, so drawing jitter for one does not shift the sequence
        // of another.
        KissRandom random;
    };

    // The resource path of each paper texture; empty for NoTexture.
    static QString texturePath(SurfaceType type);

    // Needs the brush preset manager, which holds the tips.
    explicit BrushSettings(QObject *parent = nullptr);
    ~BrushSettings() override;

    float size() const { return sizeParam.value; }
    float opacity() const { return m_opacity; }
    QColor baseCol() const { return m_baseCol; }
    float hardness() const { return hardnessParam.value; }
    float spacing() const { return m_spacing; }
    float angle() const { return angleParam.value; }
    float flow() const { return flowParam.value; }
    int blendMode() const { return m_blendMode; }
    float posScatter() const { return positionParam.scatter; }
    float angleScatter() const { return angleParam.scatter; }
    float sizeScatter() const { return sizeParam.scatter; }
    float colScatter() const { return colourParam.scatter; }
    float smudge() const { return smudgeParam.value; }
    float surfaceHeight() const { return m_surfaceHeight; }
    bool orientAlongPath() const { return m_orientAlongPath; }
    bool wrapEdges() const { return m_wrapEdges; }
    // Borrowed from the preset manager and not to be deleted; null if no manager existed when the
    // tip was set.
    BrushDabSurface *brushDab() const { return m_brushDab; }
    QObject *brushDabObject() const;
    // Null for NoTexture, and also when the texture could not be acquired, so check the pointer
    // and not the type.
    ImageSurfaceBase *surfaceTexture() const { return m_surfaceTexture; }
    QObject *surfaceTextureObject() const;
    SurfaceType surfaceType() const { return m_surfaceType; }
    Controller sizeControl() const { return sizeParam.control; }
    Controller hardnessControl() const { return hardnessParam.control; }
    Controller flowControl() const { return flowParam.control; }
    Controller posScatterControl() const { return positionParam.scatterControl; }
    Controller angleScatterControl() const { return angleParam.scatterControl; }
    Controller sizeScatterControl() const { return sizeParam.scatterControl; }
    Controller colScatterControl() const { return colourParam.scatterControl; }
    Controller smudgeControl() const { return smudgeParam.control; }
    // Largest first, each side half of the one before, rounded down. Empty for a round tip and for
    // an image of at most one pixel a side. The pointers hold until the next setBrush, even one
    // with the same id.
    const QList<ImageSurfaceBase *> &dabMips() const { return m_dabMips; }

    // Clamps to between 1 and maxSize, so with the starting bound of 500 a value of 800 is stored
    // as 500.
    void setSize(float v);
    void setOpacity(float v);
    void setBaseCol(const QColor &c);
    void setHardness(float v);
    // Bounded to between 0.01 and 10, so a spacing of 0 is stored as 0.01.
    void setSpacing(float v);
    void setAngle(float v);
    void setFlow(float v);
    void setBlendMode(int mode);
    void setPosScatter(float v);
    void setAngleScatter(float v);
    void setSizeScatter(float v);
    void setColScatter(float v);
    void setSmudge(float v);
    void setSurfaceHeight(float v);
    void setOrientAlongPath(bool on);
    void setWrapEdges(bool on);
    void setSurfaceType(SurfaceType type);
    void setSizeControl(Controller c);
    void setHardnessControl(Controller c);
    void setFlowControl(Controller c);
    void setPosScatterControl(Controller c);
    void setAngleScatterControl(Controller c);
    void setSizeScatterControl(Controller c);
    void setColScatterControl(Controller c);
    void setSmudgeControl(Controller c);

    // Selects a tip of the brush preset manager; an id it does not hold
    // selects the default tip.
    Q_INVOKABLE void setBrush(const QString &idStr);
    void setBrush(const QUuid &id);

    // Puts one state derived from the seed into every generator.
    void seedRandom(quint32 seed);

    bool notify() const { return m_notify; }
    // Turning it on again emits nothing for changes made meanwhile, so the caller has to refresh
    // listeners itself.
    void setNotify(bool on) { m_notify = on; }
    float maxSize() const { return m_maxSize; }
    // Lowers or raises the bound of size (at least 1); a size above it
    // comes down to it.
    void setMaxSize(float v);

    // As with colourParam, the properties cover only scatter and scatterControl.
    BrushParam positionParam;
    BrushParam hardnessParam;
    BrushParam flowParam;
    BrushParam angleParam;
    BrushParam sizeParam;
    BrushParam colourParam;
    BrushParam smudgeParam;

signals:
    void sizeChanged();
    void spacingChanged();
    void opacityChanged();
    void baseColChanged();
    void hardnessChanged();
    void angleChanged();
    void flowChanged();
    void blendModeChanged();
    void posScatterChanged();
    void angleScatterChanged();
    void sizeScatterChanged();
    void colScatterChanged();
    void smudgeChanged();
    void surfaceHeightChanged();
    void orientAlongPathChanged();
    void wrapEdgesChanged();
    // Emitted on each setBrush with notify on, even if the tip is the same as before.
    void brushDabChanged();
    void surfaceTextureChanged();
    void surfaceTypeChanged();
    // Shared by all eight controller properties, so a listener has to read them again to learn
    // which one changed.
    void controllerChanged();
    // Follows the specific signal of a change. One setBrush can emit it twice, once for the
    // hardness of a round tip and once for the tip.
    void paramChanged();
    // Emitted, whatever notify says, just before the tip's mip levels or the
    // paper texture are freed: dabs still queued may point at them, so the
    // owner of a queue paints it now (Project::paintPendingDabs).
    void tipAboutToBeFreed();

private:
    void setFloat(float &field, float v, void (BrushSettings::*changed)());
    void setController(Controller &field, Controller c);
    void freeMips();
    // Appends to m_dabMips, so freeMips has to run first.
    void buildMips(const ImageSurfaceBase *image);

    float m_spacing = 0.15f;
    float m_opacity = 1.0f;
    QColor m_baseCol = QColor(0, 0, 0, 255);
    int m_blendMode = 0;
    float m_surfaceHeight = 1.0f;
    bool m_orientAlongPath = false;
    bool m_wrapEdges = false;
    BrushDabSurface *m_brushDab = nullptr;
    // Held through TextureCache: a texture acquired here is released on a change of type or in the
    // destructor.
    ImageSurfaceBase *m_surfaceTexture = nullptr;
    SurfaceType m_surfaceType = NoTexture;
    QList<ImageSurfaceBase *> m_dabMips;
    bool m_notify = true;
    // Not a property, so presets neither store nor change it, and a preset's size is cut to the
    // target's own bound.
    float m_maxSize = 500.0f;
};

#endif
