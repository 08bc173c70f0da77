#ifndef DAUBRICK_MOTIONBLURFILTER_H
#define DAUBRICK_MOTIONBLURFILTER_H

#include "Filter.h"

// The direction and window length of a motion blur: the larger of |dx| and
// |dy| is 1 and dy is never negative, so lines run downwards or level.
struct MotionDirection
{
    float dx = 1.0f;
    float dy = 0.0f;
    float length = 0.0f;
};
MotionDirection motionDirection(float distance, float angle);

// Smears the image along a straight line at an angle: a sliding window of
// bilinear samples along lines through each tile.
class MotionBlurFilter : public AreaFilter
{
    Q_OBJECT
    Q_PROPERTY(float distance READ distance WRITE setDistance NOTIFY distanceChanged)
    Q_PROPERTY(float angle READ angle WRITE setAngle NOTIFY angleChanged)
public:
    MotionBlurFilter();

    // Pixels, 0..1000.
    float distance() const { return m_distance; }
    void setDistance(float distance);
    // Radians; anything that is not a finite number gives 0.
    float angle() const { return m_angle; }
    void setAngle(float angle);

    QRect affectedRect(const QRect &input) override;
    QString controls() override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void distanceChanged();
    void angleChanged();

private:
    float m_distance = 20.0f;
    float m_angle = 0.0f;
};

#endif
