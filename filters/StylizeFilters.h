#ifndef DAUBRICK_STYLIZEFILTERS_H
#define DAUBRICK_STYLIZEFILTERS_H

#include "Filter.h"

#include <memory>

class PaintDropFilter;

// Filters that restyle the whole image: painted strokes, square blocks, a
// halftone screen, and a darkened (or brightened) border.

// Broad strokes over the image, then finer detail strokes over them: two
// paint-drop filters, one per pass. `size` is the detail strokes' size (the
// broad ones are twice as large); `rotVariation` turns the detail strokes.
class BrushStrokesFilter : public AreaFilter
{
    Q_OBJECT
    Q_PROPERTY(float size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(float rotVariation READ rotVariation WRITE setRotVariation NOTIFY rotVariationChanged)
public:
    BrushStrokesFilter();
    ~BrushStrokesFilter() override;

    // 1..500 pixels.
    float size() const { return m_size; }
    void setSize(float size);
    // 0..1.
    float rotVariation() const { return m_rotVariation; }
    void setRotVariation(float v);

    PaintDropFilter *broadStrokes() const { return m_broad.get(); }
    PaintDropFilter *detailStrokes() const { return m_detail.get(); }

    QRect affectedRect(const QRect &input) override;
    int passCount(bool finalRender) override;
    QString controls() override;
    void initForTarget(Project *project, ImageSurfaceBase *target) override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void sizeChanged();
    void rotVariationChanged();

private:
    std::unique_ptr<PaintDropFilter> m_broad;
    std::unique_ptr<PaintDropFilter> m_detail;
    float m_size = -1.0f;
    float m_rotVariation = 0.0f;
};

// The filters laid out on square cells of `size` pixels, which reach that far
// beyond the pixel they compute.
class BlockFilter : public AreaFilter
{
    Q_OBJECT
    Q_PROPERTY(int size READ size WRITE setSize NOTIFY sizeChanged)
public:
    BlockFilter(const QString &displayName, int size, int largestSize);

    // 1..largestSize pixels.
    int size() const { return m_size; }
    void setSize(int size);

    QRect affectedRect(const QRect &input) override;
    FilterPassTablesPtr setupPass(int pass) override;

signals:
    void sizeChanged();

protected:
    // The cell size the job's pass was prepared with.
    int cellSize(const FilterProcess *job) const;

private:
    int m_size;
    int m_largestSize;
};

// Square blocks of `size` pixels (1..1000), each the colour at its centre.
class PixelateFilter : public BlockFilter
{
    Q_OBJECT
public:
    PixelateFilter();

    QString controls() override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;
};

// A grey screen of round dots on staggered rows `size` (1..100) apart, each
// dot as large as the image is dark at its centre.
class HalftoneFilter : public BlockFilter
{
    Q_OBJECT
public:
    HalftoneFilter();

    QString controls() override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;
};

// Darkens (negative `amount`) or brightens the image outside a rounded
// rectangle centred on the image, through a tone curve, with a soft edge.
class VignetteFilter : public PointFilter
{
    Q_OBJECT
    Q_PROPERTY(float size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(float shape READ shape WRITE setShape NOTIFY shapeChanged)
    Q_PROPERTY(float softness READ softness WRITE setSoftness NOTIFY softnessChanged)
    Q_PROPERTY(float amount READ amount WRITE setAmount NOTIFY amountChanged)
public:
    VignetteFilter();

    // 0.5..1.5 of the image.
    float size() const { return m_size; }
    void setSize(float size);
    // Roundness, 0 (rectangle) ..1 (ellipse).
    float shape() const { return m_shape; }
    void setShape(float shape);
    // 0..1.
    float softness() const { return m_softness; }
    void setSoftness(float softness);
    // Strength, -1..1.
    float amount() const { return m_amount; }
    void setAmount(float amount);

    // How much of the toned colour a pixel takes, 0..1, in an image of
    // width x height; never NaN.
    static float weightAt(int x, int y, int width, int height, float size, float shape, float softness);

    QString controls() override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void sizeChanged();
    void shapeChanged();
    void softnessChanged();
    void amountChanged();

private:
    FilterPassTablesPtr makeTables() const;

    float m_size = 0.9f;
    float m_shape = 1.0f;
    float m_softness = 0.5f;
    float m_amount = -0.75f;
};

#endif
