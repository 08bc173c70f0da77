#ifndef DAUBRICK_HISTOGRAM_H
#define DAUBRICK_HISTOGRAM_H

#include <QMutex>
#include <QObject>
#include <array>

class ImageSurfaceBase;
struct StepRect;

// Counts of the red, green, blue and luminance values of the pixels of a
// surface that are not fully transparent, with one display scale per channel
// that keeps a few dominant bins from flattening the rest.
//
// A pass thread computes while the GUI thread draws, so the bins are copied in
// and read out under a lock of their own.
class Histogram : public QObject
{
    Q_OBJECT
public:
    enum Channel { Red = 0, Green = 1, Blue = 2, Luminance = 3 };
    using Bins = std::array<int, 256>;

    explicit Histogram(QObject *parent = nullptr);

    void compute(const ImageSurfaceBase *surface, const StepRect &r);
    void computeAll(const ImageSurfaceBase *surface);

    static int displayScale(const Bins &bins);

    // Snapshots, safe to call from any thread.
    Bins bins(int channel) const;
    int scale(int channel) const;
    int binValue(int channel, int index) const;

signals:
    void histogramChanged();

private:
    mutable QMutex m_lock;
    std::array<Bins, 4> m_bins{};
    std::array<int, 4> m_scales{};
};

#endif
