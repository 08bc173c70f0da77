/*
 * Exposes the settings of four colour filters as Qt properties. A property write runs its setter,
 * which emits that property's own signal and then parameterChanged(), and the new value takes
 * effect when setupPass() next builds its tables. The static functions work from their arguments
 * alone, so they can be used without a filter object. The offsets and the vibrance saturation
 * start at 0, whereas ColouriseFilter starts with a visible tint.
 */
#ifndef DAUBRICK_COLOURBALANCEFILTERS_H
#define DAUBRICK_COLOURBALANCEFILTERS_H

#include "Filter.h"

#include <array>
#include <memory>

// Colour adjustments that change each pixel from its own value: vibrance,
// temperature, colour balance and colourise. None works on grey masks.

// Vibrance: the chroma scaled in integer luma/chroma arithmetic, with
// saturated colours pushed less unless the limit is off.
class SaturationFilter : public PointFilter
{
    Q_OBJECT
    Q_PROPERTY(float saturation READ saturation WRITE setSaturation NOTIFY saturationChanged)
    Q_PROPERTY(bool limitOverSaturation READ limitOverSaturation WRITE setLimitOverSaturation NOTIFY limitOverSaturationChanged)
public:
    SaturationFilter();

    float saturation() const { return m_saturation; }
    void setSaturation(float v);
    bool limitOverSaturation() const { return m_limitOverSaturation; }
    void setLimitOverSaturation(bool on);

    // Works on 0xAARRGGBB and keeps alpha. Saturation is held to -8..8, NaN counting as 0.
    static unsigned int vibrancePixel(unsigned int pixel, float saturation, bool limitOverSaturation);

    QString controls() override;
    bool supportsMonochrome() override { return false; }
    // The pass number is ignored. The result is a snapshot: later property writes do not reach it.
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void saturationChanged();
    void limitOverSaturationChanged();

private:
    // 0 keeps the chroma, -1 gives grey, and positive values strengthen it.
    float m_saturation = 0.0f;
    // Matters only for a saturation above 0. With the limit, pure red gains 512 / 65536 per unit,
    // under 1%, and a grey-like colour up to 2; without it the gain is 3 per unit for any colour.
    bool m_limitOverSaturation = true;
};

// Warmer or cooler midtones: red and blue bent in opposite directions.
class TemperatureFilter : public PointFilter
{
    Q_OBJECT
    Q_PROPERTY(float tempOffset READ tempOffset WRITE setTempOffset NOTIFY tempOffsetChanged)
public:
    TemperatureFilter();

    float tempOffset() const { return m_tempOffset; }
    void setTempOffset(float v);

    // Red, green (the identity) and blue.
    static std::array<std::array<unsigned char, 256>, 3> buildTables(float tempOffset);

    QString controls() override;
    bool supportsMonochrome() override { return false; }
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void tempOffsetChanged();

private:
    // Positive values raise red and lower blue, negative ones do the reverse. Green is never
    // touched.
    float m_tempOffset = 0.0f;
};

// Per channel offsets of the midtones, shadows and highlights.
class ColourBalanceFilter : public PointFilter
{
    Q_OBJECT
    Q_PROPERTY(float redOffset READ redOffset WRITE setRedOffset NOTIFY redOffsetChanged)
    Q_PROPERTY(float greenOffset READ greenOffset WRITE setGreenOffset NOTIFY greenOffsetChanged)
    Q_PROPERTY(float blueOffset READ blueOffset WRITE setBlueOffset NOTIFY blueOffsetChanged)
    Q_PROPERTY(float redOffsetShadow READ redOffsetShadow WRITE setRedOffsetShadow NOTIFY redOffsetShadowChanged)
    Q_PROPERTY(float greenOffsetShadow READ greenOffsetShadow WRITE setGreenOffsetShadow NOTIFY greenOffsetShadowChanged)
    Q_PROPERTY(float blueOffsetShadow READ blueOffsetShadow WRITE setBlueOffsetShadow NOTIFY blueOffsetShadowChanged)
    Q_PROPERTY(float redOffsetHilight READ redOffsetHilight WRITE setRedOffsetHilight NOTIFY redOffsetHilightChanged)
    Q_PROPERTY(float greenOffsetHilight READ greenOffsetHilight WRITE setGreenOffsetHilight NOTIFY greenOffsetHilightChanged)
    Q_PROPERTY(float blueOffsetHilight READ blueOffsetHilight WRITE setBlueOffsetHilight NOTIFY blueOffsetHilightChanged)
public:
    ColourBalanceFilter();

    // The getters index m_offsets by channel first and band second; the setters have to use the
    // same pair.
    float redOffset() const { return m_offsets[0][0]; }
    float greenOffset() const { return m_offsets[1][0]; }
    float blueOffset() const { return m_offsets[2][0]; }
    float redOffsetShadow() const { return m_offsets[0][1]; }
    float greenOffsetShadow() const { return m_offsets[1][1]; }
    float blueOffsetShadow() const { return m_offsets[2][1]; }
    float redOffsetHilight() const { return m_offsets[0][2]; }
    float greenOffsetHilight() const { return m_offsets[1][2]; }
    float blueOffsetHilight() const { return m_offsets[2][2]; }
    // The bodies of these nine setters come from a macro in the source file, so a new offset needs
    // a line there as well as its property, getter and signal here.
    void setRedOffset(float v);
    void setGreenOffset(float v);
    void setBlueOffset(float v);
    void setRedOffsetShadow(float v);
    void setGreenOffsetShadow(float v);
    void setBlueOffsetShadow(float v);
    void setRedOffsetHilight(float v);
    void setGreenOffsetHilight(float v);
    void setBlueOffsetHilight(float v);

    // One channel's table from its midtone, shadow and highlight offsets.
    static std::array<unsigned char, 256> buildTable(float midtones, float shadows, float highlights);

    QString controls() override;
    bool supportsMonochrome() override { return false; }
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void redOffsetChanged();
    void greenOffsetChanged();
    void blueOffsetChanged();
    void redOffsetShadowChanged();
    void greenOffsetShadowChanged();
    void blueOffsetShadowChanged();
    void redOffsetHilightChanged();
    void greenOffsetHilightChanged();
    void blueOffsetHilightChanged();

private:
    // Shared by setupPass() and the fallback in processTile(), so both paths give the same tables.
    // Callers receive a fresh object that no one else holds.
    std::shared_ptr<FilterPassTables> makeTables() const;

    // [channel][midtones, shadows, highlights]
    float m_offsets[3][3] = {};
};

// The luma mapped onto the lightness of one hue and saturation, blended with
// the source and lifted towards white or black.
class ColouriseFilter : public PointFilter
{
    Q_OBJECT
    Q_PROPERTY(float hue READ hue WRITE setHue NOTIFY hueChanged)
    Q_PROPERTY(float saturation READ saturation WRITE setSaturation NOTIFY saturationChanged)
    Q_PROPERTY(float lightness READ lightness WRITE setLightness NOTIFY lightnessChanged)
    Q_PROPERTY(float amount READ amount WRITE setAmount NOTIFY amountChanged)
public:
    ColouriseFilter();

    float hue() const { return m_hue; }
    void setHue(float v);
    float saturation() const { return m_saturation; }
    void setSaturation(float v);
    float lightness() const { return m_lightness; }
    void setLightness(float v);
    float amount() const { return m_amount; }
    void setAmount(float v);

    QString controls() override;
    bool supportsMonochrome() override { return false; }
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void hueChanged();
    void saturationChanged();
    void lightnessChanged();
    void amountChanged();

private:
    // Gathers the colour table for the current hue and saturation together with amount and
    // lightness, so a tile needs nothing else from the filter.
    std::shared_ptr<FilterPassTables> makeTables() const;

    // A fraction of the full colour circle: 0.13 is 0.13 * 360 = 46.8 degrees, an orange yellow.
    // Whole turns make no difference.
    float m_hue = 0.13f;
    // Saturation of the tint itself, not a change to that of the source; 0 gives a grey tint.
    float m_saturation = 0.4f;
    // Negative darkens and positive lightens. With amount at 1, -1 turns all colours black and 1
    // turns them white.
    float m_lightness = 0.0f;
    // The share of the tint in the blend: 1 leaves only the source's luma, used to pick the tint's
    // lightness, and 0 leaves the pixel as it was. It also scales the effect of lightness.
    float m_amount = 1.0f;
};

#endif
