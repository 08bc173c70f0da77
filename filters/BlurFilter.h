#ifndef DAUBRICK_BLURFILTER_H
#define DAUBRICK_BLURFILTER_H

#include "Filter.h"

// The sizes a pass of a BlurFilter blurs with; filters built on it extend
// them with their own parameters.
struct BlurTables : FilterPassTables
{
    float blurX = 0.0f;
    float blurY = 0.0f;
};

// A separable tent blur (a box blur applied twice, with running sums) of
// independent horizontal and vertical reach, done in one pass inside each
// tile. Other code runs it inside its own work (feathered selection shapes,
// pre-blurs) through setBlurSize() and Filter::runTile().
class BlurFilter : public AreaFilter
{
    Q_OBJECT
    Q_PROPERTY(float blurX READ blurX WRITE setBlurX NOTIFY blurSizeChanged)
    Q_PROPERTY(float blurY READ blurY WRITE setBlurY NOTIFY blurSizeChanged)
public:
    BlurFilter();

    float blurX() const { return m_blurX; }
    float blurY() const { return m_blurY; }
    // The blur is square: blurY always follows blurX, so writing blurY
    // changes nothing. Sizes are limited to 0..1000 pixels, NaN giving 0.
    void setBlurX(float size);
    void setBlurY(float size);
    void setBlurSize(float size);

    QRect affectedRect(const QRect &input) override;
    QString controls() override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void blurSizeChanged();

protected:
    BlurFilter(const QString &displayName);

private:
    float m_blurX = 4.0f;
    float m_blurY = 4.0f;
};

// Limits a blur size or radius from a dialog, a file or a command log to
// 0..1000 pixels; NaN gives 0.
float clampBlurSize(float size);

#endif
