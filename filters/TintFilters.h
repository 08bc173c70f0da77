/*
 * Two point filters that recolour a pixel from its own value, its luma and a few settings.
 * Property setters announce changes; a pass takes the settings through setupPass, which packs them
 * into tables, and processTile applies those tables tile by tile. Both steps rely on the private
 * makeTables, so they share one definition of the mapping.
 */
#ifndef DAUBRICK_TINTFILTERS_H
#define DAUBRICK_TINTFILTERS_H

#include "Filter.h"

#include <QColor>
#include <memory>

// Filters that colour an image by its luma: split tone and tint.

// Highlights tinted towards one hue, shadows towards another; the balance
// moves the crossover.
class SplitToneFilter : public PointFilter
{
    Q_OBJECT
    Q_PROPERTY(float highlightHue READ highlightHue WRITE setHighlightHue NOTIFY highlightHueChanged)
    Q_PROPERTY(float highlightSat READ highlightSat WRITE setHighlightSat NOTIFY highlightSatChanged)
    Q_PROPERTY(float shadowHue READ shadowHue WRITE setShadowHue NOTIFY shadowHueChanged)
    Q_PROPERTY(float shadowSat READ shadowSat WRITE setShadowSat NOTIFY shadowSatChanged)
    Q_PROPERTY(float balance READ balance WRITE setBalance NOTIFY balanceChanged)
public:
    SplitToneFilter();

    float highlightHue() const { return m_highlightHue; }
    void setHighlightHue(float v);
    float highlightSat() const { return m_highlightSat; }
    void setHighlightSat(float v);
    float shadowHue() const { return m_shadowHue; }
    void setShadowHue(float v);
    float shadowSat() const { return m_shadowSat; }
    void setShadowSat(float v);
    float balance() const { return m_balance; }
    void setBalance(float v);

    // The share of the highlight tint at luma y (0..1) for a balance.
    static float highlightWeight(float y, float balance);

    QString controls() override;
    // The tints shift the three channels by different amounts, so a grey pixel does not in general
    // stay grey.
    bool supportsMonochrome() override { return false; }
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void highlightHueChanged();
    void highlightSatChanged();
    void shadowHueChanged();
    void shadowSatChanged();
    void balanceChanged();

private:
    // Returns a fresh object on each call, so tables already in use by a pass are not altered when
    // a setting changes later.
    std::shared_ptr<FilterPassTables> makeTables() const;

    float m_highlightHue = 0.1333f;
    // The highlight tint's share at full luma; it shrinks in proportion to luma and is 0 at black.
    float m_highlightSat = 0.3f;
    float m_shadowHue = 0.6667f;
    // The shadow tint's share at black, shrinking to 0 at full luma.
    float m_shadowSat = 0.3f;
    float m_balance = 0.5f;
};

// The luma mapped onto a gradient from a shadow colour to a highlight
// colour, blended over the image.
class TintFilter : public PointFilter
{
    Q_OBJECT
    Q_PROPERTY(float amount READ amount WRITE setAmount NOTIFY amountChanged)
    Q_PROPERTY(QColor shadows READ shadows WRITE setShadows NOTIFY shadowColChanged)
    Q_PROPERTY(QColor highlights READ highlights WRITE setHighlights NOTIFY highlightColChanged)
public:
    TintFilter();

    float amount() const { return m_amount; }
    void setAmount(float v);
    QColor shadows() const { return m_shadows; }
    void setShadows(const QColor &c);
    QColor highlights() const { return m_highlights; }
    void setHighlights(const QColor &c);

    QString controls() override;
    bool supportsMonochrome() override { return false; }
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void amountChanged();
    void shadowColChanged();
    void highlightColChanged();

private:
    std::shared_ptr<FilterPassTables> makeTables() const;

    float m_amount = 0.5f;
    // With these two default colours the gradient is the grey of each luma, so at the default
    // amount the filter takes away half of the colour.
    QColor m_shadows = QColor(0, 0, 0);
    QColor m_highlights = QColor(255, 255, 255);
};

#endif
