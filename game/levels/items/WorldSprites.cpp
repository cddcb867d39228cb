// World sprites: one triangle-list draw command per sprite with positions, colours and texture
// coordinates, through the debug-draw material with the texture, depth test and alpha blending set.
#include "game/levels/items/WorldSprites.h"

#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/effects/EffectUploads.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/effects/MaterialLibrary.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "engine/scene/material/Semantic.h"
#include "game/entities/presentation/HudProgressGauge.h"
#include "game/levels/level/DebugDraw.h"

#include <cmath>

namespace
{
constexpr int32_t kDepthTestSemantic = 183;
constexpr int32_t kTextureSemantic = 18;
constexpr int32_t kTriangleList = 0;
constexpr int32_t kVertices = 6;
constexpr float kAlphaBlend = 1.0f;

} // namespace

// Claims a draw command, locks its vertex streams, writes two triangles and then attaches the
// texture, blend and depth-test values. The size and rotation checks come before the command is
// claimed, so a sprite refused by them takes no room in the draw lists.
DynamicDraw* DrawWorldSprite(const SWorldSprite& sprite, int32_t nTexture)
{
    if (!std::isfinite(sprite.m_fWidth) || !std::isfinite(sprite.m_fHeight) || !std::isfinite(sprite.m_fRotation))
        return nullptr;
    DrawList* pLists = DrawList::Get();
    DrawCommand* pCommand = pLists ? pLists->NewCommand(1, e_DrawLayers, kDebugDraw3DLayer) : nullptr;
    if (!pCommand)
        return nullptr;
    auto* pDraw = static_cast<DynamicDraw*>(pCommand->m_pPayload);
    pDraw->m_nPrimitiveType = kTriangleList;
    pDraw->m_pfnCallback = FindMaterialLibraryEntry("DebugDraw", nullptr);
    // The lock below is given the draw and no separate count, so the vertex count is set first.
    pDraw->m_nVertexCount = kVertices;
    SDynamicVertexStreams streams;
    if (!DynamicGeometry::LockPositionColorTex(pDraw, streams))
        return nullptr; // the command is marked refused and draws nothing
    const auto [pPositions, pColours, pTexCoords] = streams;
    // Corners: bottom-left, bottom-right, top-right, top-left.
    const float ax = std::cos(sprite.m_fRotation) * sprite.m_fWidth * 0.5f;
    // Half the width is split over x and z. A width of 2 gives (1, 0) at rotation 0 and about (0,
    // 1) after a quarter turn; the height stays on y.
    const float az = std::sin(sprite.m_fRotation) * sprite.m_fWidth * 0.5f;
    const float h = sprite.m_fHeight * 0.5f;
    const float* c = sprite.m_vCentre;
    const float aCorners[4][3] = {{c[0] - ax, c[1] - h, c[2] - az},
                                  {c[0] + ax, c[1] - h, c[2] + az},
                                  {c[0] + ax, c[1] + h, c[2] + az},
                                  {c[0] - ax, c[1] + h, c[2] - az}};
    const float aUv[4][2] = {{sprite.m_fU0, 0.0f}, {sprite.m_fU1, 0.0f}, {sprite.m_fU1, 1.0f}, {sprite.m_fU0, 1.0f}};
    // Both triangles share the diagonal from corner 0 to corner 2, so those corners are written
    // twice, and both run round the quad in the same direction.
    static constexpr int32_t kOrder[kVertices] = {0, 1, 2, 0, 2, 3};
    for (int32_t v = 0; v < kVertices; ++v)
    {
        // Positions take three floats per vertex and texture coordinates two: vertex 4 uses corner
        // 2 and fills positions 12 to 14 and coordinates 8 and 9.
        const int32_t k = kOrder[v];
        for (int32_t i = 0; i < 3; ++i)
            pPositions[3 * v + i] = aCorners[k][i];
        pTexCoords[2 * v] = aUv[k][0];
        pTexCoords[2 * v + 1] = aUv[k][1];
        pColours[v] = sprite.m_nColour;
    }
    // Any negative handle selects the white texture, while 0 is passed on as a real handle.
    const int32_t nHandle = nTexture >= 0 ? nTexture : ResourceTextureHandle(kWorldSpriteWhiteTexture);
    pDraw->AddValue(GameSemantic(kTextureSemantic), &nHandle);
    pDraw->AddValue(EngineSemantic(e_EngineTransparencyType), &kAlphaBlend);
    const float fDepthTest = 1.0f;
    pDraw->AddValue(GameSemantic(kDepthTestSemantic), &fDepthTest);
    return pDraw;
}
