// The map-picture export of the level editor.
#include "game/levels/map/LevelMapPicture.h"

#include <cstring>
#include <vector>

#include "engine/foundation/io/Bmp24.h"
#include "engine/foundation/debug/Log.h"
#include "engine/render/device/DeviceState.h"
#include "engine/render/device/DeviceStateTables.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/DrawOps.h"
#include "engine/render/EngineExtensions/Screen/ScreenEffects.h"
#include "engine/render/frame/passes/FramePasses.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/frame/draw/RenderItem.h"
#include "engine/render/frame/passes/RenderTargetPool.h"
#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/material/Semantic.h"
#include "game/entities/presentation/GameDrawLayers.h"

namespace
{
LevelMapPicture* s_pPicture = nullptr; // set by the level editor on the main thread

// The frame step is a plain function without an argument, so it reaches the picture through the
// file's pointer.
void DrawStep()
{
    if (s_pPicture)
        s_pPicture->Draw();
}

// The target's texels (4 bytes each, rows from the top) as the BMP writer takes them.
bool WriteTarget(int32_t nBitmap, const char* szPath)
{
    const int32_t w = BitmapGetWidth(nBitmap), h = BitmapGetHeight(nBitmap);
    uint32_t nPitch = 0;
    const uint8_t* pTexels = static_cast<const uint8_t*>(BitmapLock(nBitmap, 0, 0, &nPitch));
    bool bOk = false;
    // A null lock, an empty bitmap or a pitch too small for four bytes a texel gives false without
    // reading a row.
    if (pTexels && w > 0 && h > 0 && nPitch >= uint32_t(w) * 4u)
    {
        std::vector<uint8_t> aRows(size_t(w) * size_t(h) * 4u);
        // Locked rows may be padded, while the writer gets them tightly packed. At 100 texels and
        // a pitch of 512, row 1 is read at byte 512 and stored at byte 400.
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(&aRows[size_t(y) * size_t(w) * 4u], pTexels + size_t(y) * nPitch, size_t(w) * 4u);
        bOk = WriteBmp24(szPath, aRows.data(), w, h);
    }
    // Unlocks whenever the lock succeeded, even if the size was refused.
    if (pTexels)
        BitmapUnlock(nBitmap, 0);
    return bOk;
}
} // namespace

// The old name is cleared first, so null or a refused name leaves it empty and Draw then exports
// nothing. The longest name taken is kFileNameCapacity - 1 characters, leaving room for the
// terminator.
bool LevelMapPicture::SetFileName(const char* szFileName)
{
    m_szFileName[0] = '\0';
    if (!szFileName)
        return true;
    const size_t n = std::strlen(szFileName);
    if (n >= size_t(kFileNameCapacity))
    {
        LogPrintf("LevelMapPicture: file name of %zu characters refused", n);
        return false;
    }
    std::memcpy(m_szFileName, szFileName, n + 1);
    return true;
}

// Renders the picture layer into the target, copies it to the screen, then writes it to the file.
// The name is kept afterwards, so each call that finds commands in the layer exports again.
void LevelMapPicture::Draw()
{
    DrawList* pLists = DrawList::Get();
    if (!m_pTarget || m_pTarget->m_nBitmap < 0 || m_szFileName[0] == '\0' || !pLists ||
        !pLists->HasCommands(e_DrawLayers, DrawLayerBit(e_GameLayer_MapPicture)))
        return;
    const int32_t nTarget = m_pTarget->m_nBitmap;
    BitmapBindRenderTarget(nTarget, 0);
    // Slots 1 to 3 and the depth target are unbound so that the clear and the flush reach only the
    // picture's target.
    for (int nSlot = 1; nSlot <= 3; ++nSlot)
    {
        SetRenderTarget(nullptr, nSlot);
        BitmapBindRenderTarget(-1, nSlot);
    }
    BitmapBindDepthTarget(-1);
    SetDepthTarget(nullptr);
    ClearAllTargets(1, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0);
    pLists->Flush(e_DrawLayers, DrawLayerBit(e_GameLayer_MapPicture), e_DrawOrderList);
    // The target must be unbound before it is read as the copy's input and locked for writing the
    // file.
    SetDefaultRenderTarget();
    BitmapBindRenderTarget(-1, 0);

    SetBlendState(GetBlendRow(e_BlendOpaque));
    RenderItem item;
    RenderItem::InitTemporary(&item);
    // An index of -1 stands for the back buffer as the copy's output.
    const int32_t nBackBuffer = -1;
    SetSemanticValue(GameSemantic(e_GameInputBitmap0), &item, &nTarget);
    SetSemanticValue(GameSemantic(e_GameOutputBitmap), &item, &nBackBuffer);
    SDrawCallbackContext ctx{static_cast<RenderRecord*>(&item), 0, 0, &DrawCopy};
    // The quad is drawn only if the callback reports something to draw; the file is written either
    // way.
    if (DrawCopy(&ctx) > 0)
        DrawFullScreenQuad(true);

    if (WriteTarget(nTarget, m_szFileName))
    {
        ++m_nExports;
        // Copies the full size of m_szLastWritten, so m_szFileName must be at least as large.
        std::memcpy(m_szLastWritten, m_szFileName, sizeof(m_szLastWritten));
    }
    else
    {
        ++m_nWriteFailures;
        LogPrintf("LevelMapPicture: the map picture could not be written to %s", m_szFileName);
    }
}

LevelMapPicture* GetLevelMapPicture()
{
    return s_pPicture;
}

// Keeps a raw pointer without owning it: the picture must be replaced or set to null here before
// it is destroyed. Null also removes the frame step.
void SetLevelMapPicture(LevelMapPicture* pPicture)
{
    s_pPicture = pPicture;
    SetMapPictureStep(pPicture ? &DrawStep : nullptr);
}
