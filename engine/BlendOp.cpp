/*
 * Turns a layer blend mode number into a newly allocated operator through a table of factory
 * functions, and holds the base class's out-of-line defaults.
 */
#include "BlendOp.h"

#include "BlendModes.h"

#include <new>

// Spot checks of 65536 / i + 1 in integer division: for 255 that is 257 + 1 = 258, and 65025 * 258
// >> 16 gives 255, not 256.
static_assert(reciprocalTable[0] == 0 && reciprocalTable[1] == 65537 && reciprocalTable[2] == 32769
              && reciprocalTable[128] == 513 && reciprocalTable[255] == 258);

BlendOp::~BlendOp() = default;

bool BlendOp::isStencil() const
{
    return false;
}

namespace {

template <class Op>
BlendOp *makeOp()
{
    // Yields null instead of throwing when allocation fails, so callers must test the result.
    return new (std::nothrow) Op;
}

// Indexed by layer blend mode number.
constexpr BlendOp *(*const layerModeFactories[])() = {
    makeOp<BlendNormal>,     makeOp<BlendMultiply>,    makeOp<BlendScreen>,      makeOp<BlendOverlay>,
    makeOp<BlendSoftLight>,  makeOp<BlendHardLight>,   makeOp<BlendColourBurn>,  makeOp<BlendColourDodge>,
    makeOp<BlendLinearBurn>, makeOp<BlendAdd>,         makeOp<BlendSubtract>,    makeOp<BlendDifference>,
    makeOp<BlendLighten>,    makeOp<BlendDarken>,      makeOp<BlendLuminance>,   makeOp<BlendColour>,
    makeOp<BlendLinearLight>, makeOp<BlendPinLight>,   makeOp<BlendVividLight>,  makeOp<BlendExclusion>,
};

} // namespace

BlendOp *createBlendOp(int mode)
{
    constexpr unsigned count = sizeof(layerModeFactories) / sizeof(layerModeFactories[0]);
    static_assert(count == 20);
    // The cast turns a negative mode into a huge value (-1 becomes 4294967295), so one comparison
    // rejects both ends.
    if (unsigned(mode) >= count)
        return makeOp<BlendNormal>();
    return layerModeFactories[mode]();
}
