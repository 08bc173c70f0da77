#ifndef DAUBRICK_TONEEQLEVELS_H
#define DAUBRICK_TONEEQLEVELS_H

#include <QObject>
#include <QVariant>

#include <atomic>

class Spline1D;

// The four band settings of a tone equaliser and the tone curves they make.
// Each value lies in -1..1; 0 leaves its band unchanged.
class ToneEQLevels : public QObject
{
    Q_OBJECT
    Q_PROPERTY(float highlights READ highlights WRITE setHighlights NOTIFY valueChanged)
    Q_PROPERTY(float lights READ lights WRITE setLights NOTIFY valueChanged)
    Q_PROPERTY(float darks READ darks WRITE setDarks NOTIFY valueChanged)
    Q_PROPERTY(float shadows READ shadows WRITE setShadows NOTIFY valueChanged)

public:
    explicit ToneEQLevels(QObject *parent = nullptr);

    float highlights() const { return m_highlights.load(std::memory_order_relaxed); }
    float lights() const { return m_lights.load(std::memory_order_relaxed); }
    float darks() const { return m_darks.load(std::memory_order_relaxed); }
    float shadows() const { return m_shadows.load(std::memory_order_relaxed); }

    void setHighlights(float value);
    void setLights(float value);
    void setDarks(float value);
    void setShadows(float value);

    // Replaces the points of curves[0..3] by the shadows, lights, darks and
    // highlights band curves, in the order the develop applies them.
    void applyToSplines(Spline1D curves[4]) const;

    QVariant toVariant() const;
    // Takes the four values from the map form without signalling: the caller
    // signals the change itself, or the owner is still being built.
    void fromVariant(const QVariant &v);

signals:
    void valueChanged();

private:
    void setLevel(std::atomic<float> &level, float value);

    // Written on the GUI thread while a develop pass may read them.
    std::atomic<float> m_highlights{0.0f};
    std::atomic<float> m_lights{0.0f};
    std::atomic<float> m_darks{0.0f};
    std::atomic<float> m_shadows{0.0f};
};

#endif
