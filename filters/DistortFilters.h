#ifndef DAUBRICK_DISTORTFILTERS_H
#define DAUBRICK_DISTORTFILTERS_H

#include "Filter.h"

// Moves every pixel by an offset read from a tiled displacement texture: red
// gives the horizontal offset, green the vertical one, both around 128. The
// subclasses differ in their texture, name, dialog and default strength.
// Without its texture the filter leaves the image unchanged.
class DistortFilter : public AreaFilter
{
    Q_OBJECT
    Q_PROPERTY(float scale READ scale WRITE setScale NOTIFY scaleChanged)
    Q_PROPERTY(float amount READ amount WRITE setAmount NOTIFY amountChanged)
public:
    DistortFilter();
    ~DistortFilter() override;

    // Texture pixels are `scale` image pixels wide; 1/64..64.
    float scale() const { return m_scale; }
    void setScale(float scale);
    // The largest displacement is amount / 2 pixels each way; 0..2000.
    float amount() const { return m_amount; }
    void setAmount(float amount);

    // The resource path of the displacement texture.
    virtual QString texturePath() const = 0;

    QRect affectedRect(const QRect &input) override;
    QString controls() override;
    void initForTarget(Project *project, ImageSurfaceBase *target) override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

    // The premultiplied bilinear sample of src at (u, v), edges clamped to
    // the image of width x height.
    static unsigned int sampleBilinear(const ImageSurfaceBase *src, float u, float v, int width, int height);

signals:
    void scaleChanged();
    void amountChanged();

protected:
    const ImageSurfaceBase *texture() const { return m_texture; }

private:
    float m_scale = 1.0f;
    float m_amount = 20.0f;
    ImageSurfaceBase *m_texture = nullptr;
};

class DisplaceFilter : public DistortFilter
{
    Q_OBJECT
public:
    DisplaceFilter();
    QString texturePath() const override;
};

class FrostedGlassFilter : public DistortFilter
{
    Q_OBJECT
public:
    FrostedGlassFilter();
    QString texturePath() const override;
};

class ScratchDistortFilter : public DistortFilter
{
    Q_OBJECT
public:
    ScratchDistortFilter();
    QString texturePath() const override;
};

class SplashDistortFilter : public DistortFilter
{
    Q_OBJECT
public:
    SplashDistortFilter();
    QString texturePath() const override;
};

class SketchDistortFilter : public DistortFilter
{
    Q_OBJECT
public:
    SketchDistortFilter();
    QString texturePath() const override;
    QString controls() override;
};

// The sketch displacement rendered as grey strokes: a soft threshold of the
// luma, overlaid with a charcoal grain. Without its grain texture the grain
// is left out.
class CharcoalFilter : public DistortFilter
{
    Q_OBJECT
    Q_PROPERTY(float lightness READ lightness WRITE setLightness NOTIFY lightnessChanged)
    Q_PROPERTY(float softness READ softness WRITE setSoftness NOTIFY softnessChanged)
public:
    CharcoalFilter();
    ~CharcoalFilter() override;

    // Both 0..1.
    float lightness() const { return m_lightness; }
    void setLightness(float lightness);
    float softness() const { return m_softness; }
    void setSoftness(float softness);

    QString texturePath() const override;
    QString controls() override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

    // The grey of one luma Y before the grain, for thresholds lo and hi.
    static int toneOf(int y, int lo, int hi);

signals:
    void lightnessChanged();
    void softnessChanged();

private:
    float m_lightness = 0.4f;
    float m_softness = 0.3f;
    ImageSurfaceBase *m_overlay = nullptr;
};

#endif
