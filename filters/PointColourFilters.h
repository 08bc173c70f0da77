/*
 * Declares the point filters with their properties, parameter fields and the overrides through
 * which a run drives them. Reading a property returns the stored field, while range limits are
 * mostly applied later, when setupPass turns the fields into the values of a pass. Rendering calls
 * setupPass first and then processTile, which also copes with a job that has no prepared values. A
 * new parameter needs its property, signal, field and setter here and a place in the values that
 * setupPass builds.
 */
#ifndef DAUBRICK_POINTCOLOURFILTERS_H
#define DAUBRICK_POINTCOLOURFILTERS_H

#include "Filter.h"

#include <QColor>
#include <array>
#include <memory>

// Colour adjustments whose output pixel depends only on the pixel at the same
// place. None works on grey masks.

// Hue rotation, saturation and lightness in integer luma/chroma arithmetic.
class SaturationLightnessFilter : public PointFilter
{
    Q_OBJECT
    Q_PROPERTY(float hueShift READ hueShift WRITE setHueShift NOTIFY hueShiftChanged)
    Q_PROPERTY(float saturation READ saturation WRITE setSaturation NOTIFY saturationChanged)
    Q_PROPERTY(float lightness READ lightness WRITE setLightness NOTIFY lightnessChanged)
public:
    SaturationLightnessFilter();

    // Radians.
    float hueShift() const { return m_hueShift; }
    // Whole turns added to the angle make no visible difference, because only its sine and cosine
    // are used.
    void setHueShift(float v);
    float saturation() const { return m_saturation; }
    // Acts on the chroma before the rotation, as input to the gain computed for each pixel.
    void setSaturation(float v);
    float lightness() const { return m_lightness; }
    // Limited to -1..1 only when a pass is set up, so the getter can return a value beyond that.
    // -1 gives black and 1 gives white.
    void setLightness(float v);

    QString controls() override;
    bool supportsMonochrome() override { return false; }
    // Returns a new object on each call, so passes already running keep the values they started
    // with.
    FilterPassTablesPtr setupPass(int pass) override;
    // Takes its values from the job and calls setupPass itself if the job has none of the right
    // type.
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void hueShiftChanged();
    void saturationChanged();
    void lightnessChanged();

private:
    float m_hueShift = 0.0f;
    float m_saturation = 0.0f;
    float m_lightness = 0.0f;
};

// The hue rotation of "Hue/Saturation" alone.
class RotateHueFilter : public PointFilter
{
    Q_OBJECT
    Q_PROPERTY(float hueShift READ hueShift WRITE setHueShift NOTIFY hueShiftChanged)
public:
    RotateHueFilter();

    float hueShift() const { return m_hueShift; }
    // Uses the same angle arithmetic as the hue shift of SaturationLightnessFilter, so equal
    // angles rotate equally.
    void setHueShift(float v);

    QString controls() override;
    bool supportsMonochrome() override { return false; }
    // Builds the same kind of values as SaturationLightnessFilter, with saturation and lightness
    // switched off.
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void hueShiftChanged();

private:
    float m_hueShift = 0.0f;
};

// Colours near a target take another hue and saturation, keeping their
// lightness.
class ReplaceColourFilter : public PointFilter
{
    Q_OBJECT
    Q_PROPERTY(QColor targetCol READ targetCol WRITE setTargetCol NOTIFY targetColChanged)
    Q_PROPERTY(float hue READ hue WRITE setHue NOTIFY hueChanged)
    Q_PROPERTY(float saturation READ saturation WRITE setSaturation NOTIFY saturationChanged)
    Q_PROPERTY(float lightness READ lightness WRITE setLightness NOTIFY lightnessChanged)
    Q_PROPERTY(float softness READ softness WRITE setSoftness NOTIFY softnessChanged)
public:
    ReplaceColourFilter();

    QColor targetCol() const { return m_targetCol; }
    // Also reached by a click on the image, through mousePress.
    void setTargetCol(const QColor &c);
    float hue() const { return m_hue; }
    // Together with the saturation it determines the replacement table that setupPass builds;
    // neither is read per pixel.
    void setHue(float v);
    float saturation() const { return m_saturation; }
    void setSaturation(float v);
    float lightness() const { return m_lightness; }
    // Moves the replaced colours towards black (-1) or white (1), in proportion to how strongly
    // each pixel is replaced.
    void setLightness(float v);
    float softness() const { return m_softness; }
    // Sets how far from the target the replacement reaches. The limit on the distance grows with
    // the square: 0.4 reaches 1601, 0.8 reaches 6401.
    void setSoftness(float v);

    QString controls() override;
    bool supportsMonochrome() override { return false; }
    int cursorIndex() override { return 23; }
    // Only the project and the position are used; canvas and pressure are ignored.
    void mousePress(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    // Derives the replacement table, the target's terms and the falloff, so the pixel loop repeats
    // none of this work.
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void targetColChanged();
    void hueChanged();
    void saturationChanged();
    void lightnessChanged();
    void softnessChanged();

private:
    QColor m_targetCol = QColor(128, 128, 128);
    float m_hue = 0.13f;
    float m_saturation = 0.4f;
    float m_lightness = 0.0f;
    float m_softness = 0.4f;
};

// Each output channel a weighted sum of the three input channels plus an
// offset.
class ChannelMixFilter : public PointFilter
{
    Q_OBJECT
    Q_PROPERTY(float redR READ redR WRITE setRedR NOTIFY redRChanged)
    Q_PROPERTY(float redG READ redG WRITE setRedG NOTIFY redGChanged)
    Q_PROPERTY(float redB READ redB WRITE setRedB NOTIFY redBChanged)
    Q_PROPERTY(float redOffset READ redOffset WRITE setRedOffset NOTIFY redOffsetChanged)
    Q_PROPERTY(float greenR READ greenR WRITE setGreenR NOTIFY greenRChanged)
    Q_PROPERTY(float greenG READ greenG WRITE setGreenG NOTIFY greenGChanged)
    Q_PROPERTY(float greenB READ greenB WRITE setGreenB NOTIFY greenBChanged)
    Q_PROPERTY(float greenOffset READ greenOffset WRITE setGreenOffset NOTIFY greenOffsetChanged)
    Q_PROPERTY(float blueR READ blueR WRITE setBlueR NOTIFY blueRChanged)
    Q_PROPERTY(float blueG READ blueG WRITE setBlueG NOTIFY blueGChanged)
    Q_PROPERTY(float blueB READ blueB WRITE setBlueB NOTIFY blueBChanged)
    Q_PROPERTY(float blueOffset READ blueOffset WRITE setBlueOffset NOTIFY blueOffsetChanged)
public:
    ChannelMixFilter();

    // The getters read the matrix directly: first index the output channel, second index the input
    // channel, with 3 for the offset. The setters in the source file use the same indices.
    float redR() const { return m_mix[0][0]; }
    float redG() const { return m_mix[0][1]; }
    float redB() const { return m_mix[0][2]; }
    float redOffset() const { return m_mix[0][3]; }
    float greenR() const { return m_mix[1][0]; }
    float greenG() const { return m_mix[1][1]; }
    float greenB() const { return m_mix[1][2]; }
    float greenOffset() const { return m_mix[1][3]; }
    float blueR() const { return m_mix[2][0]; }
    float blueG() const { return m_mix[2][1]; }
    float blueB() const { return m_mix[2][2]; }
    float blueOffset() const { return m_mix[2][3]; }
    void setRedR(float v);
    void setRedG(float v);
    void setRedB(float v);
    // Offsets are in units of full scale, so 1 adds 255 to the channel and -1 subtracts 255.
    void setRedOffset(float v);
    void setGreenR(float v);
    void setGreenG(float v);
    void setGreenB(float v);
    void setGreenOffset(float v);
    void setBlueR(float v);
    void setBlueG(float v);
    void setBlueB(float v);
    void setBlueOffset(float v);

    QString controls() override;
    bool supportsMonochrome() override { return false; }
    // Copies the whole matrix, so one tile never mixes weights from before and after an edit.
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void redRChanged();
    void redGChanged();
    void redBChanged();
    void redOffsetChanged();
    void greenRChanged();
    void greenGChanged();
    void greenBChanged();
    void greenOffsetChanged();
    void blueRChanged();
    void blueGChanged();
    void blueBChanged();
    void blueOffsetChanged();

private:
    // [output channel][red, green, blue weight, offset]
    float m_mix[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
};

// A coloured lens filter: channels multiplied towards a colour, optionally
// keeping each pixel's luma.
class PhotoFilter : public PointFilter
{
    Q_OBJECT
    Q_PROPERTY(QColor colour READ colour WRITE setColour NOTIFY colourChanged)
    Q_PROPERTY(float strength READ strength WRITE setStrength NOTIFY strengthChanged)
    Q_PROPERTY(bool preserveLum READ preserveLum WRITE setPreserveLum NOTIFY preserveLumChanged)
public:
    PhotoFilter();

    QColor colour() const { return m_colour; }
    // The colour's alpha counts as well: without luma preservation it scales the alpha of the
    // pixels.
    void setColour(const QColor &c);
    float strength() const { return m_strength; }
    // 0 leaves the channels as they are before any luma step, 1 multiplies them by the colour in
    // full.
    void setStrength(float v);
    bool preserveLum() const { return m_preserveLum; }
    // When on, the tint changes only the chroma and the pixel's own luma is put back.
    void setPreserveLum(bool on);

    QString controls() override;
    bool supportsMonochrome() override { return false; }
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void colourChanged();
    void strengthChanged();
    void preserveLumChanged();

private:
    // At the default strength of 0.5 this orange multiplies red by about 0.95, green by 0.76 and
    // blue by 0.5.
    QColor m_colour = QColor(232, 131, 0);
    float m_strength = 0.5f;
    bool m_preserveLum = true;
};

// The tone curves of cross-processed film.
class CrossProcessFilter : public PointFilter
{
    Q_OBJECT
    Q_PROPERTY(float strength READ strength WRITE setStrength NOTIFY strengthChanged)
public:
    CrossProcessFilter();

    float strength() const { return m_strength; }
    void setStrength(float v);

    // Tables in the order red, green, blue, each indexed by the source byte. It depends on the
    // argument alone, not on m_strength, and so can be called without a filter object.
    static std::array<std::array<unsigned char, 256>, 3> buildTables(float strength);

    QString controls() override;
    bool supportsMonochrome() override { return false; }
    // Wraps the result of buildTables for the current strength in an RgbTables.
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void strengthChanged();

private:
    float m_strength = 0.5f;
};

// Red pixels brought down to their green and blue; run by the red-eye
// brush on the tiles under each dab, never from a menu.
class RedEyeReduceFilter : public PointFilter
{
    Q_OBJECT
    Q_PROPERTY(float amount READ amount WRITE setAmount NOTIFY amountChanged)
public:
    RedEyeReduceFilter();

    float amount() const { return m_amount; }
    // Scales the weight of the correction; 0 or less leaves pixels unchanged, and larger values
    // reach the full correction at a smaller excess of red.
    void setAmount(float v);

    // One pixel in 0xAARRGGBB order; alpha is kept and no colour channel comes out higher than it
    // went in.
    static unsigned int reducePixel(unsigned int pixel, float amount);

    bool supportsMonochrome() override { return false; }
    // Carries over just the amount, which the kernel itself checks for being finite.
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void amountChanged();

private:
    float m_amount = 0.8f;
};

#endif
