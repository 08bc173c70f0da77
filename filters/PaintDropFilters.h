#ifndef DAUBRICK_PAINTDROPFILTERS_H
#define DAUBRICK_PAINTDROPFILTERS_H

#include "Filter.h"

#include <QColor>

struct Dab;

// What one pass of a paint-drop filter reads: its parameters at the time the
// pass was prepared.
struct PaintDropTables : FilterPassTables
{
    quint32 seed = 0;
    float size = 30.0f;
    float sizeVariation = 1.0f;
    float rotVariation = 1.0f;
    unsigned int background = 0;
    bool fromSource = true;
    int dropsPerCell = 4;
    float strokeDensity = 0.0f;
    float brightness = 0.0f;
};

// Re-paints the image as stamps ("drops") of a tip image, each in the colour
// of the source under it. The drops are generated per grid cell from the seed
// and drawn in an order that depends only on the cells, so a tile computed
// on its own, a preview and the result agree. Every binding to an image
// draws a new seed. Without its tip the image is left unchanged.
class PaintDropFilter : public AreaFilter
{
    Q_OBJECT
    Q_PROPERTY(float size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(float sizeVariation READ sizeVariation WRITE setSizeVariation NOTIFY sizeVariationChanged)
    Q_PROPERTY(float rotVariation READ rotVariation WRITE setRotVariation NOTIFY rotVariationChanged)
    Q_PROPERTY(QColor bgCol READ bgCol WRITE setBgCol NOTIFY bgColChanged)
public:
    PaintDropFilter();
    ~PaintDropFilter() override;

    // The drop size and the grid cell, 1..1000 pixels.
    float size() const { return m_size; }
    void setSize(float size);
    // 0..1: drops from 1.2 - 0.8 v to 1.2 + 0.8 v times the size.
    float sizeVariation() const { return m_sizeVariation; }
    void setSizeVariation(float v);
    // 0..1: drops turn up to v half turns either way.
    float rotVariation() const { return m_rotVariation; }
    void setRotVariation(float v);
    // What the drops are painted on when they do not start from the source.
    QColor bgCol() const { return m_bgCol; }
    void setBgCol(const QColor &colour);

    quint32 seed() const { return m_seed; }
    void setSeed(quint32 seed) { m_seed = seed; }
    int dropsPerCell() const { return m_dropsPerCell; }
    void setDropsPerCell(int count);
    bool startsFromSource() const { return m_fromSource; }
    void setStartsFromSource(bool fromSource);
    bool hasTip() const;
    // Releases the current tip and acquires the one at path.
    void setTipTexture(const QString &path);

    // How far from its cell's corner a drop can paint, in pixels: half the
    // diagonal of the largest turned dab, and a little for rounding.
    static int dropReach(float size, float sizeVariation);

    QRect affectedRect(const QRect &input) override;
    void initForTarget(Project *project, ImageSurfaceBase *target) override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

    // The colour of a drop at an image position; alpha 0 draws none.
    virtual unsigned int dropColour(const ImageSurfaceBase *src, int x, int y, const PaintDropTables &t) const;
    // Draws the drops of cell (cx, cy) of side c into dst, clipped to the
    // job's tile.
    void drawCell(ImageSurfaceBase *dst, const ImageSurfaceBase *src, const FilterProcess *job, Dab &dab, int cx,
                  int cy, int c, const PaintDropTables &t) const;

signals:
    void sizeChanged();
    void sizeVariationChanged();
    void rotVariationChanged();
    void bgColChanged();

protected:
    virtual std::shared_ptr<PaintDropTables> makeTables() const;

private:
    quint32 m_seed = 263871;
    float m_size = 30.0f;
    float m_sizeVariation = 1.0f;
    float m_rotVariation = 1.0f;
    QColor m_bgCol = QColor(0, 0, 0, 0);
    int m_dropsPerCell = 4;
    bool m_fromSource = true;
    ImageSurfaceBase *m_tip = nullptr;
};

class CirclesFilter : public PaintDropFilter
{
    Q_OBJECT
public:
    CirclesFilter();
    QString controls() override;
};

// Square drops, never turned.
class SquaresFilter : public PaintDropFilter
{
    Q_OBJECT
public:
    SquaresFilter();
    QString controls() override;
};

class PaintSplatterFilter : public PaintDropFilter
{
    Q_OBJECT
public:
    PaintSplatterFilter();
    QString controls() override;
};

// Dark charcoal strokes in the shadows and light chalk in the highlights
// over a paper colour; the mid tones between show the paper.
class CharcoalChalkFilter : public PaintDropFilter
{
    Q_OBJECT
    Q_PROPERTY(float strokeDensity READ strokeDensity WRITE setStrokeDensity NOTIFY strokeDensityChanged)
    Q_PROPERTY(float brightness READ brightness WRITE setBrightness NOTIFY brightnessChanged)
public:
    CharcoalChalkFilter();

    // 0..1.
    float strokeDensity() const { return m_strokeDensity; }
    void setStrokeDensity(float density);
    // 0..1.
    float brightness() const { return m_brightness; }
    void setBrightness(float brightness);

    // The stroke for a source pixel: chalk, charcoal, or 0 for none.
    static unsigned int strokeFor(unsigned int pixel, float brightness, float strokeDensity);

    QString controls() override;
    unsigned int dropColour(const ImageSurfaceBase *src, int x, int y, const PaintDropTables &t) const override;

signals:
    void strokeDensityChanged();
    void brightnessChanged();

protected:
    std::shared_ptr<PaintDropTables> makeTables() const override;

private:
    float m_strokeDensity = 0.7f;
    float m_brightness = 0.5f;
};

#endif
