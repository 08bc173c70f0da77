#ifndef DAUBRICK_BRUSHSURFACE_H
#define DAUBRICK_BRUSHSURFACE_H

#include <QColor>
#include <QRect>

struct Dab;

// The paint target through which the brush engine draws.
class BrushSurface
{
public:
    virtual ~BrushSurface() = default;
    virtual QColor sampleColour(const float position[2], float radius, bool fromComposite) = 0;
    // Takes ownership of the dab.
    virtual void submitDab(Dab *dab) = 0;
    virtual QRect bounds() = 0;
};

#endif
