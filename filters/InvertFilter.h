#ifndef DAUBRICK_INVERTFILTER_H
#define DAUBRICK_INVERTFILTER_H

#include "Filter.h"

inline unsigned int invertPixel(unsigned int pixel)
{
    return pixel ^ 0x00ffffffu;
}

// Inverts the colour channels; it has no dialog, so it is applied at once.
class InvertFilter : public PointFilter
{
    Q_OBJECT
public:
    InvertFilter();

    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

protected:
    explicit InvertFilter(const QString &displayName);
};

// The same on the selection mask.
class InvertSelectionFilter : public InvertFilter
{
    Q_OBJECT
public:
    InvertSelectionFilter();

    bool isSelectionFilter() override { return true; }
};

#endif
