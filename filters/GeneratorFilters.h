#ifndef DAUBRICK_GENERATORFILTERS_H
#define DAUBRICK_GENERATORFILTERS_H

#include "Filter.h"

#include <QColor>

// Simple content over the whole image: a checkerboard, a grid, a solid
// colour, and a grain texture laid over the image. The patterns can keep the
// alpha of the pixels they replace; film grain keeps the image's alpha.

// The patterns' shared settings: the cell size of the checker and the grid,
// and whether the pixels written keep the alpha of those they replace.
class PatternGenerator : public GeneratorFilter
{
    Q_OBJECT
    Q_PROPERTY(bool keepAlpha READ keepAlpha WRITE setKeepAlpha NOTIFY keepAlphaChanged)
public:
    using GeneratorFilter::GeneratorFilter;

    bool keepAlpha() const { return m_keepAlpha; }
    void setKeepAlpha(bool keep);

signals:
    void keepAlphaChanged();

private:
    bool m_keepAlpha = false;
};

class CellPatternGenerator : public PatternGenerator
{
    Q_OBJECT
    Q_PROPERTY(int size READ size WRITE setSize NOTIFY sizeChanged)
public:
    using PatternGenerator::PatternGenerator;

    // 1..10000 pixels.
    int size() const { return m_size; }
    void setSize(int size);

signals:
    void sizeChanged();

private:
    int m_size = 100;
};

// Black and white squares of `size` pixels; the square at the image origin
// is white.
class GenerateChecker : public CellPatternGenerator
{
    Q_OBJECT
public:
    GenerateChecker();

    QString controls() override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;
};

// Black lines on white along the top and left edge of every cell of `size`
// pixels, `thickness` of the cell wide and at least one pixel.
class GenerateGrid : public CellPatternGenerator
{
    Q_OBJECT
    Q_PROPERTY(float thickness READ thickness WRITE setThickness NOTIFY thicknessChanged)
public:
    GenerateGrid();

    // 0..1 of the cell.
    float thickness() const { return m_thickness; }
    void setThickness(float thickness);

    QString controls() override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void thicknessChanged();

private:
    float m_thickness = 0.0f;
};

// One colour everywhere; its alpha is not used.
class GenerateFill : public PatternGenerator
{
    Q_OBJECT
    Q_PROPERTY(QColor colour READ colour WRITE setColour NOTIFY colourChanged)
public:
    GenerateFill();

    QColor colour() const { return m_colour; }
    void setColour(const QColor &colour);

    QString controls() override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void colourChanged();

private:
    QColor m_colour = QColor(255, 255, 255);
};

// A repeating grey grain texture overlaid on the colours; `amount` 0 leaves
// the image within a level of itself. Without its texture the image is left
// unchanged.
class FilmGrainFilter : public GeneratorFilter
{
    Q_OBJECT
    Q_PROPERTY(float amount READ amount WRITE setAmount NOTIFY amountChanged)
public:
    FilmGrainFilter();
    ~FilmGrainFilter() override;

    // 0..1.
    float amount() const { return m_amount; }
    void setAmount(float amount);

    // The overlay of grain level g (128 neutral) on one channel value.
    static int overlayChannel(int c, int g);

    QString controls() override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void amountChanged();

private:
    float m_amount = 0.5f;
    ImageSurfaceBase *m_texture = nullptr;
};

#endif
