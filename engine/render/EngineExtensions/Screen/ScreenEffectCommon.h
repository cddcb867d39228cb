#pragma once
// What the full-screen effects share: the input and output bitmaps of a render item (game semantics 41-44
// in, 45 out, -1 the back buffer), binding them, the screen texel register, and full-screen passes of one
// quad.
#include <cstdint>
#include <cstring>

#include "engine/render/device/DeviceState.h"
#include "engine/render/effects/EffectFramework.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/frame/draw/RenderItem.h"
#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/instance/RenderRecord.h"
#include "engine/scene/material/Semantic.h"

namespace ScreenEffect
{
// An integer semantic of the item (lists and default); nFallback when nothing answers.
inline int32_t IntSemantic(const RenderRecord* pItem, int32_t nId, int32_t nFallback = -1)
{
    const void* p = pItem ? GetSemanticValue(nId, pItem, 0) : nullptr;
    int32_t n = nFallback;
    if (p)
        std::memcpy(&n, p, sizeof(n));
    return n;
}
inline float FloatSemantic(const RenderRecord* pItem, int32_t nId, int32_t nSubMesh = 0, float fFallback = 0.0f)
{
    const void* p = pItem ? GetSemanticValue(nId, pItem, nSubMesh) : nullptr;
    float f = fFallback;
    if (p)
        std::memcpy(&f, p, sizeof(f));
    return f;
}
// Input bitmap n (0-3: semantics 41-44) and the output bitmap (45).
inline int32_t Input(const RenderRecord* pItem, int n)
{
    return IntSemantic(pItem, GameSemantic(e_GameInputBitmap0 + n));
}
inline int32_t Output(const RenderRecord* pItem)
{
    return IntSemantic(pItem, GameSemantic(e_GameOutputBitmap));
}
// Size of a bitmap; the back buffer's for -1. Never 0 (a missing bitmap counts as 1 x 1), so that the
// reciprocals the effects upload stay finite.
inline void BitmapSize(int32_t nBitmap, int32_t* pWidth, int32_t* pHeight)
{
    int32_t w = nBitmap == -1 ? GetBackBufferWidth() : BitmapGetWidth(nBitmap);
    int32_t h = nBitmap == -1 ? GetBackBufferHeight() : BitmapGetHeight(nBitmap);
    *pWidth = w > 0 ? w : 1;
    *pHeight = h > 0 ? h : 1;
}
// Binds the bitmap as render target n (the back buffer for -1); for n = 0 the viewport becomes its size.
inline void BindTarget(int32_t nBitmap, int nSlot)
{
    if (nBitmap == -1)
    {
        if (nSlot == 0)
            SetDefaultRenderTarget();
        BitmapBindRenderTarget(-1, nSlot);
    }
    else
        BitmapBindRenderTarget(nBitmap, nSlot);
    if (nSlot == 0)
    {
        int32_t w, h;
        BitmapSize(nBitmap, &w, &h);
        SetViewport(0, 0, w, h);
    }
}
// (1 / input width, 1 / input height, z, w): z and w are 1 / back-buffer size when the output is the back
// buffer, else 1 / input size again.
inline void TexelRegister(int32_t nInput, int32_t nOutput, float* pOut4)
{
    int32_t w, h;
    BitmapSize(nInput, &w, &h);
    pOut4[0] = 1.0f / float(w);
    pOut4[1] = 1.0f / float(h);
    if (nOutput == -1)
    {
        BitmapSize(-1, &w, &h);
    }
    pOut4[2] = 1.0f / float(w);
    pOut4[3] = 1.0f / float(h);
}

// A temporary item reading bitmap nInput0 and writing nOutput.
inline void ScreenItem(RenderItem* pItem, int32_t nInput0, int32_t nOutput)
{
    RenderItem::InitTemporary(pItem);
    SetSemanticValue(GameSemantic(e_GameInputBitmap0), pItem, &nInput0);
    SetSemanticValue(GameSemantic(e_GameOutputBitmap), pItem, &nOutput);
}

// One full-screen quad drawn with the effect pfn set up for the item.
inline void RunOnce(RenderItem* pItem, DrawCallback pfn)
{
    SDrawCallbackContext ctx{static_cast<RenderRecord*>(pItem), 0, 0, pfn};
    pfn(&ctx);
    DrawFullScreenQuad(true);
}
} // namespace ScreenEffect
