#ifndef DAUBRICK_STENCILOPS_H
#define DAUBRICK_STENCILOPS_H

#include "BlendOp.h"

// Operators that use the upper surface as a stencil: they change only the
// lower pixel's alpha and keep its colour. In the Alpha pair the effective
// alpha sets the amount; in the others it only decides whether the pixel
// changes, and the upper pixel's blue byte or luma sets the amount. Used for
// erasing, applying a layer mask and clipping or cutting by a grey selection.

class BlendStencilAlpha final : public BlendOp
{
public:
    DAUBRICK_BLEND_OP_OVERRIDES
    bool isStencil() const override;
};

class BlendStencilInvAlpha final : public BlendOp
{
public:
    DAUBRICK_BLEND_OP_OVERRIDES
    bool isStencil() const override;
};

class BlendStencilBlue final : public BlendOp
{
public:
    DAUBRICK_BLEND_OP_OVERRIDES
    bool isStencil() const override;
};

class BlendStencilLuma final : public BlendOp
{
public:
    DAUBRICK_BLEND_OP_OVERRIDES
    bool isStencil() const override;
};

class BlendStencilInvLuma final : public BlendOp
{
public:
    DAUBRICK_BLEND_OP_OVERRIDES
    bool isStencil() const override;
};

class BlendStencilStepLuma final : public BlendOp
{
public:
    DAUBRICK_BLEND_OP_OVERRIDES
    bool isStencil() const override;
};

class BlendStencilInvStepLuma final : public BlendOp
{
public:
    DAUBRICK_BLEND_OP_OVERRIDES
    bool isStencil() const override;
};

#endif
