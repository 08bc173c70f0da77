#ifndef DAUBRICK_BRIGHTNESSCONTRASTFILTER_H
#define DAUBRICK_BRIGHTNESSCONTRASTFILTER_H

#include "Filter.h"

#include <array>

struct ToneTable : FilterPassTables
{
    std::array<unsigned char, 256> table;
};

// One table for R, G and B, built from a contrast curve followed by a
// brightness curve whose shape depends on the tonal range it works on. The
// dodge and burn brush builds its table the same way.
class BrightnessContrastFilter : public PointFilter
{
    Q_OBJECT
    Q_PROPERTY(float contrast READ contrast WRITE setContrast NOTIFY contrastChanged)
    Q_PROPERTY(float brightness READ brightness WRITE setBrightness NOTIFY brightnessChanged)
    Q_PROPERTY(Range range READ range WRITE setRange NOTIFY rangeChanged)
public:
    // Stored in presets and projects, which may hold any int: every int is a
    // value of the type, and one outside the names acts as Range_Midtones.
    enum Range : int { Range_Highlights = 0, Range_Midtones = 1, Range_Shadows = 2 };
    Q_ENUM(Range)

    BrightnessContrastFilter();

    float contrast() const { return m_contrast; }
    void setContrast(float contrast);
    float brightness() const { return m_brightness; }
    void setBrightness(float brightness);
    Range range() const { return m_range; }
    void setRange(Range range);

    // contrast and brightness in -1..1 as the dialog gives them; any other
    // range value works as Range_Midtones.
    static std::array<unsigned char, 256> buildTable(float contrast, float brightness, int range);

    QString controls() override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void contrastChanged();
    void brightnessChanged();
    void rangeChanged();

private:
    float m_contrast = 0.0f;
    float m_brightness = 0.0f;
    Range m_range = Range_Midtones;
};

// R, G and B of one pixel through a table, alpha kept.
inline unsigned int tonePixel(unsigned int pixel, const std::array<unsigned char, 256> &table)
{
    return (pixel & 0xff000000u) | unsigned(table[(pixel >> 16) & 0xff]) << 16
        | unsigned(table[(pixel >> 8) & 0xff]) << 8 | unsigned(table[pixel & 0xff]);
}

#endif
