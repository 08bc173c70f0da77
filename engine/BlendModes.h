#ifndef DAUBRICK_BLENDMODES_H
#define DAUBRICK_BLENDMODES_H

#include "BlendOp.h"

// The twenty layer blend modes, in the order of their mode numbers (0..19).
// They share opacity, effective alpha, result alpha and the compositing
// formula, and differ only in the colour B(L, U) where both pixels are
// present. The result alpha never depends on the mode.

class BlendNormal final : public BlendOp
{
public:
    DAUBRICK_BLEND_OP_OVERRIDES
};

class BlendMultiply final : public BlendOp
{
public:
    DAUBRICK_BLEND_OP_OVERRIDES
};

class BlendScreen final : public BlendOp
{
public:
    DAUBRICK_BLEND_OP_OVERRIDES
};

class BlendOverlay final : public BlendOp
{
public:
    DAUBRICK_BLEND_OP_OVERRIDES
};

class BlendSoftLight final : public BlendOp
{
public:
    DAUBRICK_BLEND_OP_OVERRIDES
};

class BlendHardLight final : public BlendOp
{
public:
    DAUBRICK_BLEND_OP_OVERRIDES
};

class BlendColourBurn final : public BlendOp
{
public:
    DAUBRICK_BLEND_OP_OVERRIDES
};

class BlendColourDodge final : public BlendOp
{
public:
    DAUBRICK_BLEND_OP_OVERRIDES
};

class BlendLinearBurn final : public BlendOp
{
public:
    DAUBRICK_BLEND_OP_OVERRIDES
};

class BlendAdd final : public BlendOp
{
public:
    DAUBRICK_BLEND_OP_OVERRIDES
};

class BlendSubtract final : public BlendOp
{
public:
    DAUBRICK_BLEND_OP_OVERRIDES
};

class BlendDifference final : public BlendOp
{
public:
    DAUBRICK_BLEND_OP_OVERRIDES
};

class BlendLighten final : public BlendOp
{
public:
    DAUBRICK_BLEND_OP_OVERRIDES
};

class BlendDarken final : public BlendOp
{
public:
    DAUBRICK_BLEND_OP_OVERRIDES
};

class BlendLuminance final : public BlendOp
{
public:
    DAUBRICK_BLEND_OP_OVERRIDES
};

class BlendColour final : public BlendOp
{
public:
    DAUBRICK_BLEND_OP_OVERRIDES
};

class BlendLinearLight final : public BlendOp
{
public:
    DAUBRICK_BLEND_OP_OVERRIDES
};

class BlendPinLight final : public BlendOp
{
public:
    DAUBRICK_BLEND_OP_OVERRIDES
};

class BlendVividLight final : public BlendOp
{
public:
    DAUBRICK_BLEND_OP_OVERRIDES
};

class BlendExclusion final : public BlendOp
{
public:
    DAUBRICK_BLEND_OP_OVERRIDES
};

// Lets spans of Normal use AVX2 where the processor has it (the default);
// false keeps them to SSE2, so that tests can check both paths.
void setBlendWideVectors(bool allowed);

#endif
