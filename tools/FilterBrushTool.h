#ifndef DAUBRICK_FILTERBRUSHTOOL_H
#define DAUBRICK_FILTERBRUSHTOOL_H

#include "BrushTool.h"
#include "Filter.h"
#include "TsanAnnotations.h"

#include <QColor>
#include <QFuture>
#include <QList>

#include <atomic>
#include <memory>

class BlurFilter;
class BoostDetailFilter;
class BrightnessContrastFilter;
class ClarityFilter;
class ColouriseFilter;
class RedEyeReduceFilter;
class SaturationFilter;
class SimpleSharpenFilter;
class SmoothSkinFilter;
class SurfaceBlurFilter;

// A brush that paints a filter's effect: the area around the brush is cut
// into 128-pixel tiles, each filtered once in the background, and the stroke's
// coverage mixes the filtered tiles into the layer, live and at commit.
class FilterBrushTool : public BrushTool {
    Q_OBJECT
    Q_PROPERTY(float hardness READ hardness WRITE setHardness NOTIFY hardnessChanged)
    Q_PROPERTY(float opacity READ opacity WRITE setOpacity NOTIFY opacityChanged)
public:
    static constexpr int TileSize = 128;

    // One filtered cell of the tile grid, counted from image pixel (0, 0).
    struct FilterTile {
        FilterTile(int column, int row);
        int key;
        ImageSurfaceBase filtered;
        // Mixing weights, rewritten by every preview call over its own part.
        ImageSurfaceBase mask;
        QFuture<void> future;
        // Set by the run when the filtered pixels are there to be shown.
        std::atomic<bool> done{false};
    };

    FilterBrushTool();
    ~FilterBrushTool() override;

    bool hasPreview() override;
    using BrushTool::compositePreview;
    ImageSurfaceBase *compositePreview(ImageSurfaceBase *dst, const ImageSurfaceBase *base,
                                       const Paint16Surface *stroke, const ImageSurfaceBase *selectionMask,
                                       const StepRect &rect, const StrokeLook &look) override;
    QString toolName() override;
    void mousePress(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    void mouseMove(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    QString basicControls() override;
    BitmapCommand *createStrokeCommand() override;
    // The filter new tiles run; null leaves them unfiltered.
    virtual Filter *currentFilter() = 0;

    float hardness() const { return m_hardness; }
    void setHardness(float hardness);
    float opacity() const { return m_opacity; }
    void setOpacity(float opacity);

    // The tiles of the current stroke, for tests.
    int tileCount();
    void waitForTiles();

signals:
    void hardnessChanged();
    void opacityChanged();

private:
    static int tileKey(int column, int row) { return column << 16 | row; }
    void addTiles(Project *project, const QRectF &area);
    void deleteTiles();

    float m_hardness = 0.5f;
    float m_opacity = 1.0f;
    Tsan::ReadWriteLock tileLock;
    QList<FilterTile *> tiles;
};

// Lightens (dodge) or darkens (burn) one tonal range.
class DodgeBurnTool : public FilterBrushTool {
    Q_OBJECT
    Q_PROPERTY(bool isDodgeMode READ isDodgeMode WRITE setIsDodgeMode NOTIFY isDodgeModeChanged)
    Q_PROPERTY(float amount READ amount WRITE setAmount NOTIFY amountChanged)
    Q_PROPERTY(Range range READ range WRITE setRange NOTIFY rangeChanged)
public:
    enum Range { Range_Highlights = 0, Range_Midtones = 1, Range_Shadows = 2 };
    Q_ENUM(Range)

    DodgeBurnTool();
    ~DodgeBurnTool() override;

    QString toolName() override;
    bool keyPress(ImageCanvas *canvas, Project *project, QKeyEvent *event) override;
    QString basicControls() override;
    QString icon() override;
    Filter *currentFilter() override;

    bool isDodgeMode() const { return m_isDodgeMode; }
    void setIsDodgeMode(bool on);
    float amount() const { return m_amount; }
    void setAmount(float amount);
    Range range() const { return m_range; }
    void setRange(Range range);

signals:
    void isDodgeModeChanged();
    void amountChanged();
    void rangeChanged();

private:
    void updateFilter();

    bool m_isDodgeMode = true;
    float m_amount = 0.5f;
    Range m_range = Range_Midtones;
    std::unique_ptr<BrightnessContrastFilter> m_filter;
};

// Takes the red out of eyes lit by a flash.
class RedEyeReduceTool : public FilterBrushTool {
    Q_OBJECT
    Q_PROPERTY(float amount READ amount WRITE setAmount NOTIFY amountChanged)
public:
    RedEyeReduceTool();
    ~RedEyeReduceTool() override;

    QString toolName() override;
    QString basicControls() override;
    QString icon() override;
    Filter *currentFilter() override;

    float amount() const { return m_amount; }
    void setAmount(float amount);

signals:
    void amountChanged();

private:
    float m_amount = 0.8f;
    std::unique_ptr<RedEyeReduceFilter> m_filter;
};

// Nine effects painted with the brush, one filter each.
class FxBrushTool : public FilterBrushTool {
    Q_OBJECT
    Q_PROPERTY(FilterType mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(float amount READ amount WRITE setAmount NOTIFY amountChanged)
    Q_PROPERTY(float radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(QColor colour READ colour WRITE setColour NOTIFY colourChanged)
public:
    // Fixed underlying type: the property takes values past the list.
    enum FilterType : int {
        Saturate = 0,
        Desaturate = 1,
        Colourise = 2,
        Blur = 3,
        Sharpen = 4,
        SurfaceBlur = 5,
        BoostDetail = 6,
        Clarity = 7,
        SmoothSkin = 8
    };
    Q_ENUM(FilterType)

    FxBrushTool();
    ~FxBrushTool() override;

    QString toolName() override;
    QString basicControls() override;
    QString icon() override;
    Filter *currentFilter() override;

    FilterType mode() const { return m_mode; }
    void setMode(FilterType mode);
    float amount() const { return m_amount; }
    void setAmount(float amount);
    float radius() const { return m_radius; }
    void setRadius(float radius);
    QColor colour() const { return m_colour; }
    void setColour(const QColor &colour);

signals:
    void modeChanged();
    void amountChanged();
    void radiusChanged();
    void colourChanged();

private:
    FilterType m_mode = Saturate;
    float m_amount = -1.0f;
    float m_radius = -1.0f;
    QColor m_colour;
    std::unique_ptr<SaturationFilter> m_saturate;
    std::unique_ptr<SaturationFilter> m_desaturate;
    std::unique_ptr<ColouriseFilter> m_colourise;
    std::unique_ptr<BlurFilter> m_blur;
    std::unique_ptr<SimpleSharpenFilter> m_sharpen;
    std::unique_ptr<SurfaceBlurFilter> m_surfaceBlur;
    std::unique_ptr<BoostDetailFilter> m_boostDetail;
    std::unique_ptr<ClarityFilter> m_clarity;
    std::unique_ptr<SmoothSkinFilter> m_smoothSkin;
};

#endif
