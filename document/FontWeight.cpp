#include "FontWeight.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

struct WeightAnchor
{
    int legacy;
    int current;
};

constexpr std::array<WeightAnchor, 10> anchors{{
    {0, 100}, {12, 200}, {25, 300}, {50, 400}, {57, 500},
    {63, 600}, {75, 700}, {81, 800}, {87, 900}, {99, 1000},
}};

// Piecewise-linear map from one column of the anchor table to the other,
// clamped to the table's ends and rounded to the nearest integer.
template<typename From, typename To>
int mapWeight(int value, From from, To to)
{
    value = std::clamp(value, from(anchors.front()), from(anchors.back()));
    for (size_t i = 1; i < anchors.size(); ++i) {
        const WeightAnchor &lo = anchors[i - 1];
        const WeightAnchor &hi = anchors[i];
        if (value > from(hi))
            continue;
        const double t = double(value - from(lo)) / double(from(hi) - from(lo));
        return int(std::floor(double(to(lo)) + t * double(to(hi) - to(lo)) + 0.5));
    }
    return to(anchors.back());
}

int legacyOf(const WeightAnchor &a)
{
    return a.legacy;
}

int currentOf(const WeightAnchor &a)
{
    return a.current;
}

} // namespace

int fontWeightFromLegacy(int legacyWeight)
{
    return mapWeight(legacyWeight, legacyOf, currentOf);
}

int fontWeightToLegacy(int weight)
{
    return mapWeight(weight, currentOf, legacyOf);
}
