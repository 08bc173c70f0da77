#ifndef DAUBRICK_PARAMETERRANGE_H
#define DAUBRICK_PARAMETERRANGE_H

#include <algorithm>

// Limits a parameter from a dialog, a preset, a project file or a command log
// to the range its kernel handles; NaN gives the lower end.
inline float clampParameter(float value, float lo, float hi)
{
    if (!(value >= lo))
        return lo;
    return std::min(value, hi);
}

#endif
