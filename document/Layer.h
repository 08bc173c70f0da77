#ifndef DAUBRICK_LAYER_H
#define DAUBRICK_LAYER_H

#include "ImageProvider.h"

#include <QObject>
#include <QPoint>
#include <QRect>

class BlendOp;
class ImageCanvas;
class ImageSurfaceBase;
class LayerThumbnail;
class Project;
class QPainter;
struct StepRect;

// The base of every layer kind: what every layer carries (name, blend mode
// and operator, opacity, visibility, an optional mask) and the operations
// through which the compositor, commands and tools treat all kinds alike.
//
// Layers change on the GUI thread or in commands under the project mutex; the
// compositor reads them from pool threads under the same mutex.
class Layer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isSelected READ isSelected WRITE setIsSelected NOTIFY isSelectedChanged)
    Q_PROPERTY(bool isVisible READ isVisible WRITE setIsVisible NOTIFY isVisibleChanged)
    Q_PROPERTY(bool hasMask READ hasMask NOTIFY hasMaskChanged)
    Q_PROPERTY(bool isMaskSelected READ isMaskSelected WRITE setIsMaskSelected NOTIFY isMaskSelectedChanged)
    Q_PROPERTY(bool isMaskLinked READ isMaskLinked WRITE setIsMaskLinked NOTIFY isMaskLinkedChanged)
    Q_PROPERTY(bool isMaskEnabled READ isMaskEnabled WRITE setIsMaskEnabled NOTIFY isMaskEnabledChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(float opacity READ opacity WRITE setOpacity NOTIFY opacityChanged)
    Q_PROPERTY(LayerType layerType READ layerType NOTIFY layerTypeChanged)
    Q_PROPERTY(BlendMode blendMode READ blendMode WRITE setBlendMode NOTIFY blendModeChanged)
    Q_PROPERTY(ImageProvider *layerThumbnail READ layerThumbnail NOTIFY thumbnailChanged)
    Q_PROPERTY(ImageProvider *maskThumbnail READ maskThumbnail NOTIFY thumbnailChanged)
public:
    // Stored in project files: never renumber.
    enum LayerType {
        LayerType_Paint = 0,
        LayerType_Vector = 1,
        LayerType_Text = 2,
        LayerType_Adjustment = 3,
        LayerType_CameraRaw = 4,
        LayerType_Group = 5
    };
    Q_ENUM(LayerType)

    enum BlendMode {
        BlendMode_Normal = 0,
        BlendMode_Multiply,
        BlendMode_Screen,
        BlendMode_Overlay,
        BlendMode_SoftLight,
        BlendMode_HardLight,
        BlendMode_ColourBurn,
        BlendMode_ColourDodge,
        BlendMode_LinearBurn,
        BlendMode_Add,
        BlendMode_Subtract,
        BlendMode_Difference,
        BlendMode_Lighten,
        BlendMode_Darken,
        BlendMode_Luminance,
        BlendMode_Colour,
        BlendMode_LinearLight,
        BlendMode_PinLight,
        BlendMode_VividLight,
        BlendMode_Exclusion
    };
    Q_ENUM(BlendMode)

    Layer(LayerType type, Project *project, QObject *parent = nullptr);
    ~Layer() override;

    Project *project() const { return m_project; }

    bool isSelected() const { return m_isSelected; }
    void setIsSelected(bool on);
    bool isVisible() const { return m_isVisible; }
    void setIsVisible(bool on);
    bool hasMask() const { return m_mask != nullptr; }
    bool isMaskSelected() const { return m_isMaskSelected; }
    void setIsMaskSelected(bool on);
    bool isMaskLinked() const { return m_isMaskLinked; }
    void setIsMaskLinked(bool on);
    bool isMaskEnabled() const { return m_isMaskEnabled; }
    void setIsMaskEnabled(bool on);
    QString name() const { return m_name; }
    void setName(const QString &name);
    float opacity() const { return m_opacity; }
    void setOpacity(float opacity);
    LayerType layerType() const { return m_layerType; }
    BlendMode blendMode() const { return m_blendMode; }
    void setBlendMode(BlendMode mode);
    void setBlendMode(int mode) { setBlendMode(BlendMode(mode)); }
    ImageProvider *maskThumbnail() const;

    BlendOp *blendOp() const { return m_blendOp; }
    ImageSurfaceBase *mask() const { return m_mask; }
    // The layer owns the mask it holds; a mask taken away (replaced, or null
    // given) goes back to the caller, and nothing of the layer keeps it.
    void setMask(ImageSurfaceBase *mask);

    virtual ImageProvider *layerThumbnail() = 0;
    virtual QRect bounds();
    virtual ImageSurfaceBase *translate(const QPoint &offset);
    virtual void resizeCanvas(const QRect &rect, bool clip);
    virtual void resizeImage(const QRect &oldRect, const QRect &newRect);
    virtual void rotateFlip(int code);
    virtual ImageSurfaceBase *editSurface();
    virtual ImageSurfaceBase *bitmapSurface();
    virtual Layer *duplicate() = 0;
    virtual void paintOverlay(ImageCanvas *canvas, QPainter *painter);
    virtual void prepareForComposite();
    // The pixels to blend over below within r; may render into scratch. Null
    // when there is nothing the layer can show there.
    virtual ImageSurfaceBase *sourceSurface(ImageSurfaceBase *scratch, const ImageSurfaceBase *below,
                                            const StepRect &r);

    void copyPropertiesFrom(const Layer *source);
    void composite(ImageSurfaceBase *destination, ImageSurfaceBase *scratch, const StepRect &r);
    // What composite() gives over a destination cleared within r, written
    // without clearing it first or reading it. False, with nothing written,
    // where the layer cannot do that.
    bool compositeOntoEmpty(ImageSurfaceBase *destination, const StepRect &r);
    void compositePreview(ImageSurfaceBase *destination, const ImageSurfaceBase *preview, const StepRect &r);
    void notifyPixelsChanged();
    void renderInto(ImageSurfaceBase *surface);
    ImageSurfaceBase *rasterise();

    // Tells watchers that a surface's contents were replaced as a whole.
    static void markChanged(ImageSurfaceBase *surface);

signals:
    void isSelectedChanged();
    void isVisibleChanged();
    void hasMaskChanged();
    void isMaskSelectedChanged();
    void isMaskLinkedChanged();
    void isMaskEnabledChanged();
    void nameChanged();
    void opacityChanged();
    void layerTypeChanged();
    void blendModeChanged();
    void thumbnailChanged();
    void layerParamChanged();

protected:
    // A fresh thumbnail for a canvas of the given size; the old one is
    // deleted through the event loop so a view still painting it can finish.
    LayerThumbnail *replaceThumbnail(LayerThumbnail *old, const QSize &canvas, ImageSurfaceBase *surface);
    // The rescaled bounds of a surface on an image resize; bitmaps round the
    // size up, masks truncate.
    static QRect scaledBounds(const ImageSurfaceBase *surface, float fx, float fy, bool roundUp);

    Project *m_project;

private:
    QString m_name;
    LayerType m_layerType;
    BlendMode m_blendMode = BlendMode_Normal;
    bool m_isSelected = false;
    bool m_isVisible = true;
    bool m_isMaskSelected = false;
    bool m_isMaskLinked = true;
    bool m_isMaskEnabled = true;
    float m_opacity = 1.0f;
    BlendOp *m_blendOp;
    ImageSurfaceBase *m_mask = nullptr;
    LayerThumbnail *m_maskThumbnail;
};

#endif
