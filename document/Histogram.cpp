/*
 * Tallies 8-bit channel values from 32-bit pixels, sampling one pixel every step in both
 * directions. compute() builds counts and scales in locals, stores both under m_lock and then
 * signals; the readers take the same lock, so each call sees the result of one whole pass, though
 * two calls in a row may see different ones.
 */
#include "Histogram.h"

#include "ImageSurface.h"

#include <algorithm>

Histogram::Histogram(QObject *parent)
    : QObject(parent)
{
}

void Histogram::compute(const ImageSurfaceBase *surface, const StepRect &r)
{
    // Without a surface the last result stays and no signal is sent.
    if (!surface)
        return;
    std::array<Bins, 4> counts{};
    // A step below 1 would keep the loops from advancing.
    const int s = r.step < 1 ? 1 : r.step;
    const QRect area = alignToStep(StepRect(r.rect(), s), r.rect() & surface->bounds());
    for (int y = area.top(); y <= area.bottom(); y += s) {
        const unsigned int *row = surface->constPixelPtr(area.left(), y);
        for (int x = area.left(); x <= area.right(); x += s, row += s) {
            const unsigned int p = *row;
            if ((p >> 24) == 0)
                continue;
            const unsigned int red = (p >> 16) & 0xff;
            const unsigned int green = (p >> 8) & 0xff;
            const unsigned int blue = p & 0xff;
            ++counts[Red][red];
            ++counts[Green][green];
            ++counts[Blue][blue];
            // The weights add up to 256 and 128 rounds, so white gives 65408 >> 8 = 255.
            ++counts[Luminance][(77 * red + 150 * green + 29 * blue + 128) >> 8];
        }
    }
    std::array<int, 4> scales;
    for (int c = 0; c < 4; ++c)
        scales[c] = displayScale(counts[c]);
    {
        QMutexLocker locker(&m_lock);
        m_bins = counts;
        m_scales = scales;
    }
    // Sent after the lock is released, since a directly connected slot that reads the bins would
    // otherwise deadlock.
    emit histogramChanged();
}

void Histogram::computeAll(const ImageSurfaceBase *surface)
{
    if (!surface)
        return;
    compute(surface, StepRect(surface->bounds(), 1));
}

int Histogram::displayScale(const Bins &bins)
{
    // The 21 largest counts are left out so that a flat background does not
    // set the scale for everything else.
    Bins sorted = bins;
    // In ascending order, 235 to 255 are the 21 left out and 200 to 234 the 35 averaged. With no
    // more than 21 bins filled the scale is 0.
    std::sort(sorted.begin(), sorted.end());
    qint64 sum = 0;
    for (int i = 200; i <= 234; ++i)
        sum += sorted[i];
    return int(sum / 35);
}

Histogram::Bins Histogram::bins(int channel) const
{
    QMutexLocker locker(&m_lock);
    if (channel < 0 || channel > 3)
        return Bins{};
    return m_bins[channel];
}

int Histogram::scale(int channel) const
{
    QMutexLocker locker(&m_lock);
    return (channel < 0 || channel > 3) ? 0 : m_scales[channel];
}

int Histogram::binValue(int channel, int index) const
{
    QMutexLocker locker(&m_lock);
    if (channel < 0 || channel > 3 || index < 0 || index > 255)
        return 0;
    return m_bins[channel][index];
}
