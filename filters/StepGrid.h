#ifndef DAUBRICK_STEPGRID_H
#define DAUBRICK_STEPGRID_H

// A sample position of a path kernel as the pixel it lands on: truncated to
// an integer, then moved up onto the sampling step's grid (a negative value
// through truncating division, which also moves it up). Positions beyond
// any image are held at +-2^30 first, so that no float leaves int.
inline int gridCoordinate(float v, int step)
{
    constexpr float limit = 1073741824.0f;
    int i;
    if (!(v > -limit))
        i = v == v ? -1073741824 : 0;
    else
        i = v < limit ? int(v) : 1073741824;
    if (step <= 1)
        return i;
    if (i >= 0)
        return (i + step - 1) / step * step;
    return step * (i / step);
}

// A float coordinate as an int, held at +-2^30; NaN gives 0.
inline int clampedCoordinate(double v)
{
    constexpr double limit = 1073741824.0;
    if (!(v > -limit))
        return v == v ? -1073741824 : 0;
    return v < limit ? int(v) : 1073741824;
}

#endif
