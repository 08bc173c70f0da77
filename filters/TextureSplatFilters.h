#ifndef DAUBRICK_TEXTURESPLATFILTERS_H
#define DAUBRICK_TEXTURESPLATFILTERS_H

#include "BlendModes.h"
#include "Filter.h"

#include <QList>

struct Dab;
struct KissRandom;

// The settings every generator of random overlays shares: how much of it
// there is, how strongly it shows, and the seed of its layout.
class SeededOverlayGenerator : public GeneratorFilter
{
    Q_OBJECT
    Q_PROPERTY(float density READ density WRITE setDensity NOTIFY densityChanged)
    Q_PROPERTY(float opacity READ opacity WRITE setOpacity NOTIFY opacityChanged)
    Q_PROPERTY(int seed READ seed WRITE setSeed NOTIFY seedChanged)
public:
    // Draws a first seed.
    explicit SeededOverlayGenerator(const QString &displayName);

    // Both 0..1.
    float density() const { return m_density; }
    void setDensity(float density);
    float opacity() const { return m_opacity; }
    void setOpacity(float opacity);
    int seed() const { return m_seed; }
    void setSeed(int seed);
    Q_INVOKABLE void randomiseSeed();

signals:
    void densityChanged();
    void opacityChanged();
    void seedChanged();

private:
    float m_density = 0.5f;
    float m_opacity = 1.0f;
    int m_seed = 0;
};

// Random splats (dabs) scattered over a transparent layer in pass 0, blended
// over the image with the subclass's operator in pass 1. Every tile draws the
// same sequence of splats from the seed and keeps the parts in its own
// rectangle, so tiles join without seams.
class TextureSplatFilter : public SeededOverlayGenerator
{
    Q_OBJECT
public:
    // At most this many splats whatever the image size: the kernel's work
    // grows with the count in every tile.
    static constexpr int maxSplats = 100000;

    // The parameters a pass reads, copied when the pass is set up: the
    // dialog may change the filter's own while the pass's tiles run.
    struct SplatSettings
    {
        float density = 0.0f;
        float opacity = 0.0f;
        int seed = 0;
        // The spots of Light Spots.
        float size = 0.0f;
        float sizeVariation = 0.0f;
        float softness = 0.0f;
    };

    using SeededOverlayGenerator::SeededOverlayGenerator;

    // The current parameters; subclasses with their own add them.
    virtual SplatSettings splatSettings() const;
    // The number of splats (its fraction is the last one's strength).
    virtual float splatCount(float density, int width, int height) = 0;
    // Draws one splat into dab; false when there is nothing to splat.
    virtual bool makeSplat(KissRandom &random, Dab &dab, const SplatSettings &settings, int width, int height,
                           const ImageSurfaceBase *source) = 0;
    // The operator of pass 1.
    virtual const BlendOp *blendOp() const = 0;

    int passCount(bool finalRender) override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

    // The draws of the splat makers as fractions in [0, 1) and [-1, 1).
    static double unitOf(quint32 d);
    static double signedOf(quint32 d);
};

// Soft round spots coloured from the image, screened over it.
class LightSpotsFilter : public TextureSplatFilter
{
    Q_OBJECT
    Q_PROPERTY(float size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(float sizeVariation READ sizeVariation WRITE setSizeVariation NOTIFY sizeVariationChanged)
    Q_PROPERTY(float softness READ softness WRITE setSoftness NOTIFY softnessChanged)
public:
    LightSpotsFilter();

    // 1..2000 pixels.
    float size() const { return m_size; }
    void setSize(float size);
    // Both 0..1.
    float sizeVariation() const { return m_sizeVariation; }
    void setSizeVariation(float v);
    float softness() const { return m_softness; }
    void setSoftness(float softness);

    SplatSettings splatSettings() const override;
    QString controls() override;
    void initForTarget(Project *project, ImageSurfaceBase *target) override;
    float splatCount(float density, int width, int height) override;
    bool makeSplat(KissRandom &random, Dab &dab, const SplatSettings &settings, int width, int height,
                   const ImageSurfaceBase *source) override;
    const BlendOp *blendOp() const override { return &m_screen; }

signals:
    void sizeChanged();
    void sizeVariationChanged();
    void softnessChanged();

private:
    float m_size = 100.0f;
    float m_sizeVariation = 0.4f;
    float m_softness = 0.5f;
    BlendScreen m_screen;
};

// Large coloured leak textures over the whole image and a few small ones,
// screened over it. Textures that fail to load are left out; without any
// there are no splats.
class LightLeaksFilter : public TextureSplatFilter
{
    Q_OBJECT
public:
    LightLeaksFilter();
    ~LightLeaksFilter() override;

    // One of the four palettes' colours, five draws.
    static QColor randomLeakColour(KissRandom &random);

    QString controls() override;
    void initForTarget(Project *project, ImageSurfaceBase *target) override;
    float splatCount(float density, int width, int height) override;
    bool makeSplat(KissRandom &random, Dab &dab, const SplatSettings &settings, int width, int height,
                   const ImageSurfaceBase *source) override;
    const BlendOp *blendOp() const override { return &m_screen; }

private:
    struct Leak
    {
        ImageSurfaceBase *texture;
        bool large;
    };
    QList<Leak> m_leaks;
    BlendScreen m_screen;
};

// Black grunge textures multiplied over the image. Textures that fail to
// load are left out; without any there are no splats.
class GrungifyFilter : public TextureSplatFilter
{
    Q_OBJECT
public:
    GrungifyFilter();
    ~GrungifyFilter() override;

    QString controls() override;
    void initForTarget(Project *project, ImageSurfaceBase *target) override;
    float splatCount(float density, int width, int height) override;
    bool makeSplat(KissRandom &random, Dab &dab, const SplatSettings &settings, int width, int height,
                   const ImageSurfaceBase *source) override;
    const BlendOp *blendOp() const override { return &m_multiply; }

private:
    QList<ImageSurfaceBase *> m_textures;
    BlendMultiply m_multiply;
};

// A bokeh photograph stretched to cover the image, passed through a tone
// curve set by the density and screened over the image. Without its texture
// the image is left unchanged.
class TextureOverlayFilter : public SeededOverlayGenerator
{
    Q_OBJECT
public:
    TextureOverlayFilter();
    ~TextureOverlayFilter() override;

    // The tone table of a density.
    static QByteArray toneTable(float density);

    QString controls() override;
    void initForTarget(Project *project, ImageSurfaceBase *target) override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

private:
    BlendScreen m_screen;
    ImageSurfaceBase *m_texture = nullptr;
};

#endif
