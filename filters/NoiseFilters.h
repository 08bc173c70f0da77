#ifndef DAUBRICK_NOISEFILTERS_H
#define DAUBRICK_NOISEFILTERS_H

#include "Filter.h"

// Filters that re-render the image from noise or a pencil texture: grey
// clouds of several octaves of simplex noise, a vertical wave displacement,
// and pencil hatching chosen by brightness.

// Grey clouds evaluated at image coordinates, so a coarse preview shows the
// clouds of the result. The seed is a parameter: binding to an image draws a
// new one, except for an adjustment layer, whose clouds must look the same
// after reopening or duplicating.
class GenerateFractalNoise : public GeneratorFilter
{
    Q_OBJECT
    Q_PROPERTY(float size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(float detail READ detail WRITE setDetail NOTIFY detailChanged)
    Q_PROPERTY(int seed READ seed WRITE setSeed NOTIFY seedChanged)
public:
    static constexpr int defaultSeed = 2487198;

    GenerateFractalNoise();

    // 1..10000 pixels for the largest octave.
    float size() const { return m_size; }
    void setSize(float size);
    // 0..1: one to six octaves, the last one partly.
    float detail() const { return m_detail; }
    void setDetail(float detail);
    int seed() const { return m_seed; }
    void setSeed(int seed);

    QString controls() override;
    void initForTarget(Project *project, ImageSurfaceBase *target) override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void sizeChanged();
    void detailChanged();
    void seedChanged();

private:
    FilterPassTablesPtr makeTables() const;

    float m_size = 50.0f;
    float m_inverseSize = 1.0f / 50.0f;
    float m_detail = 0.6f;
    int m_seed = defaultSeed;
};

// Moves each pixel up or down by a noise field that is the same in every
// tile and run; `frequency` stretches the waves across, `variation` sets how
// fast they change down the image.
class WaveFilter : public AreaFilter
{
    Q_OBJECT
    Q_PROPERTY(float amplitude READ amplitude WRITE setAmplitude NOTIFY amplitudeChanged)
    Q_PROPERTY(float frequency READ frequency WRITE setFrequency NOTIFY frequencyChanged)
    Q_PROPERTY(float variation READ variation WRITE setVariation NOTIFY variationChanged)
public:
    WaveFilter();

    // 0..200 pixels.
    float amplitude() const { return m_amplitude; }
    void setAmplitude(float amplitude);
    // 1..1000 pixels.
    float frequency() const { return m_frequency; }
    void setFrequency(float frequency);
    // 0.01..2.
    float variation() const { return m_variation; }
    void setVariation(float variation);

    QRect affectedRect(const QRect &input) override;
    QString controls() override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void amplitudeChanged();
    void frequencyChanged();
    void variationChanged();

private:
    float m_amplitude = 20.0f;
    float m_frequency = 100.0f;
    float m_variation = 1.0f;
};

// Pencil hatching from a tiled texture whose red, green and blue channels
// hold light, medium and dark strokes, mixed by the pixel's brightness.
// Without its texture the image is left unchanged.
class SketchFilter : public PointFilter
{
    Q_OBJECT
public:
    SketchFilter();
    ~SketchFilter() override;

    // The grey level (before the paper tint) of a pixel of luma l over a
    // texture pixel.
    static int hatching(int luma, unsigned int texturePixel);

    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

private:
    ImageSurfaceBase *m_texture = nullptr;
};

#endif
