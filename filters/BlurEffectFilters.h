#ifndef DAUBRICK_BLUREFFECTFILTERS_H
#define DAUBRICK_BLUREFFECTFILTERS_H

#include "BlurFilter.h"
#include "GaussianBlurFilter.h"

#include <memory>

// Effects that blur the image and then combine the blurred image with the
// unblurred one: high pass, clarity and skin softening, photocopy, and the
// drop shadow.

// The detail the Gaussian blur removes, around mid grey.
class HighPassFilter : public GaussianBlurFilter
{
    Q_OBJECT
public:
    HighPassFilter();

    int passCount(bool finalRender) override;
    int tileMode(int pass) override;
    QString controls() override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;
};

// The detail the tent blur removes, blended back over the image in a light
// mode: positive amounts add local contrast, negative ones smooth. The blur
// size follows the image's size.
class ClarityFilter : public BlurFilter
{
    Q_OBJECT
    Q_PROPERTY(float amount READ amount WRITE setAmount NOTIFY amountChanged)
public:
    ClarityFilter();

    // -1..1.
    float amount() const { return m_amount; }
    void setAmount(float amount);
    // The opacity the detail is blended with at an amount.
    float detailOpacity(float amount) const;

    QString controls() override;
    QString canvasControls() override;
    void initForTarget(Project *project, ImageSurfaceBase *target) override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void amountChanged();

protected:
    ClarityFilter(const QString &displayName, int blendMode, float amount, float smoothingFactor,
                  float blurScale);

private:
    int m_blendMode;
    float m_amount;
    float m_contrastFactor = 0.35f;
    float m_smoothingFactor;
    float m_blurScale;
};

// Clarity turned to smoothing in overlay mode with a small blur; `strength`
// is the negated amount.
class SmoothSkinFilter : public ClarityFilter
{
    Q_OBJECT
    Q_PROPERTY(float strength READ strength WRITE setStrength NOTIFY strengthChanged)
public:
    SmoothSkinFilter();

    // 0..1.
    float strength() const { return -amount(); }
    void setStrength(float strength);

    QString controls() override;

signals:
    void strengthChanged();
};

// Black where a pixel is darker than its blurred surroundings, by `strength`,
// white elsewhere.
class PhotocopyFilter : public BlurFilter
{
    Q_OBJECT
    Q_PROPERTY(float radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(float strength READ strength WRITE setStrength NOTIFY strengthChanged)
public:
    PhotocopyFilter();

    // 1..250 pixels, the blur size on both axes.
    float radius() const { return m_radius; }
    void setRadius(float radius);
    // 0.2..20.
    float strength() const { return m_strength; }
    void setStrength(float strength);

    QString controls() override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void radiusChanged();
    void strengthChanged();

private:
    float m_radius = 4.0f;
    float m_strength = 2.0f;
};

// A soft shadow of the content's alpha, moved by `distance` along `angle`
// (degrees), under the content: the shadow, its box blur, the content over
// it.
class AlphaBlurFilter : public AreaFilter
{
    Q_OBJECT
    Q_PROPERTY(float radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(float opacity READ opacity WRITE setOpacity NOTIFY opacityChanged)
    Q_PROPERTY(float distance READ distance WRITE setDistance NOTIFY distanceChanged)
    Q_PROPERTY(float angle READ angle WRITE setAngle NOTIFY angleChanged)
public:
    ~AlphaBlurFilter() override;

    // 0..100 pixels.
    float radius() const { return m_radius; }
    void setRadius(float radius);
    // 0..1.
    float opacity() const { return m_opacity; }
    void setOpacity(float opacity);
    // 0..100 pixels.
    float distance() const { return m_distance; }
    void setDistance(float distance);
    // Degrees, any finite value.
    float angle() const { return m_angle; }
    void setAngle(float angle);
    // The shadow's offset in whole pixels, truncated toward zero.
    QPoint shadowOffset() const;

    QRect affectedRect(const QRect &input) override;
    int passCount(bool finalRender) override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void radiusChanged();
    void opacityChanged();
    void distanceChanged();
    void angleChanged();

protected:
    explicit AlphaBlurFilter(const QString &displayName);

private:
    // The blur of the shadow pass; its size is set when that pass is set up.
    std::unique_ptr<BlurFilter> m_blur;
    float m_radius = 4.0f;
    float m_opacity = 0.75f;
    float m_distance = 4.0f;
    float m_angle = 45.0f;
};

class DropShadowFilter : public AlphaBlurFilter
{
    Q_OBJECT
public:
    DropShadowFilter();

    QString controls() override;
};

#endif
