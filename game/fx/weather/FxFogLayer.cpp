/*
 * Draws the ground fog as one four-vertex strip that follows the camera target. A single layer
 * object holds the settings: Create makes it with nothing to show, Set fills it in, and Update
 * calls Draw, which queues a command with fresh vertices from BuildQuad. The effect is run later,
 * through the FogLayerMaterial callback stored in the command. Set and Draw accept a null layer,
 * so the result of Get can be passed straight on.
 */
#include "game/fx/weather/FxFogLayer.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/effects/EffectUploads.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/effects/MaterialLibrary.h"
#include "engine/render/effects/VolumeFogMap.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/material/Semantic.h"
#include "game/entities/session/GameSession.h"

#include <algorithm>
#include <cmath>

namespace
{
SFogLayer* s_pFogLayer = nullptr; // main thread

// Game semantics of the volume-fog effect (offsets of the game's list).
enum : int32_t
{
    e_FogTex3D = 153,
    e_FogTexHeight = 154,
    e_FogHeight = 155,
    e_FogColourDown = 156,
    e_FogColourUp = 157,
    e_FogCoordSize = 158,
    e_FogSpeedX = 159,
    e_FogSpeedY = 160,
    e_FogSpeedZ = 161,
    e_FogAlphaExponent = 162,
    e_FogNoLuminosity = 163,
    e_FogZFadeDist = 149,
};
constexpr float kFogSpeedX = 200.0f;
constexpr float kFogSpeedY = 500.0f;
constexpr float kFogSpeedZ = 40.0f;
constexpr float kFogZFadeDist = 80.0f;
constexpr float kFogAlphaType = 1.0f;

// The draw callback: the volume-fog effect; -1 (nothing drawn) when the effect draws nothing.
int FogLayerMaterial(MorvaEngine::SDrawItem* pContext)
{
    // Looked up once, on the first call; a failed lookup is kept as well, and the fog then stays
    // undrawn for the rest of the process.
    static const DrawCallback s_pfnFog = FindMaterialLibraryEntry("VolumeFog", nullptr);
    if (!s_pfnFog)
        return -1;
    const int n = s_pfnFog(pContext);
    return n == 0 ? -1 : n;
}


// The game camera's target: the session camera's focus, else camera slot 0's target point.
void FogTarget(float* pOut3)
{
    pOut3[0] = pOut3[1] = pOut3[2] = 0.0f;
    const CGameSession* pSession = CGameSession::Get();
    if (pSession && pSession->GetCamera())
        pSession->GetCamera()->GetFocusPosition(pOut3);
    else
        CKelvarCamera::GetTargetPoint(0, pOut3);
}
} // namespace

SFogLayer* SFogLayer::Get()
{
    return s_pFogLayer;
}

// A pointer obtained from Get before this call dangles after it. The new layer has opacity and
// visibility 0, so it draws nothing until Set succeeds.
SFogLayer* SFogLayer::Create()
{
    delete s_pFogLayer;
    s_pFogLayer = new SFogLayer();
    return s_pFogLayer;
}

void SFogLayer::Destroy()
{
    delete s_pFogLayer;
    s_pFogLayer = nullptr;
}

bool SFogLayer::Set(SFogLayer* pFog, float fOpacityPercent, float fAltitude, float fHeight, int32_t nGrey)
{
    if (!pFog)
        return false;
    // Checked before the first write, so a refusal cannot leave half of the new values in the
    // layer. The finite test is needed beside the sign test because NaN < 0 is false.
    if (!std::isfinite(fAltitude) || !std::isfinite(fHeight) || fHeight < 0.0f)
    {
        LogPrintf("Fog layer: altitude %g, thickness %g refused; the fog is unchanged\n", double(fAltitude),
                  double(fHeight));
        return false;
    }
    // std::clamp would let NaN through, so it is caught first; an infinite percentage also ends as
    // 0, not 100.
    const float fPercent = std::isfinite(fOpacityPercent) ? std::clamp(fOpacityPercent, 0.0f, 100.0f) : 0.0f;
    pFog->m_fOpacity = fPercent / 100.0f;
    pFog->m_fVisibility = 1.0f;
    pFog->m_fAltitude = fAltitude;
    pFog->m_fHeight = fHeight;
    pFog->m_nGrey = std::clamp(nGrey, 0, 255);
    return true;
}

void SFogLayer::Update(SFogLayer* pFog)
{
    Draw(pFog);
}

// The target gives just x and z; the height comes from the layer. For a target at x = 0 the sides
// lie at -10000 and 10000, which makes texture coordinates of -2.5 and 2.5. pFog must not be null
// here.
void SFogLayer::BuildQuad(const SFogLayer* pFog, const float* T, SFogQuad* pOut)
{
    const float Y = pFog->m_fAltitude + pFog->m_fHeight;
    const float aSigns[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    const uint32_t nGrey = uint32_t(std::clamp(pFog->m_nGrey, 0, 255));
    const uint32_t nAlpha = uint32_t(std::clamp(int32_t(255.0f * pFog->m_fOpacity), 0, 255));
    for (int32_t v = 0; v < 4; ++v)
    {
        float* P = pOut->m_aPositions[v];
        P[0] = T[0] + aSigns[v][0] * kHalfSide;
        P[1] = Y;
        P[2] = T[2] + aSigns[v][1] * kHalfSide;
        // Half opacity gives alpha 127 (127.5 cut down), which with grey 255 packs to 0x7FFFFFFF.
        pOut->m_aColours[v] = nAlpha << 24 | nGrey << 16 | nGrey << 8 | nGrey;
        pOut->m_aTexCoords[v][0] = P[0] / kCoordSize;
        pOut->m_aTexCoords[v][1] = P[2] / kCoordSize;
    }
    std::swap(pOut->m_aTexCoords[2][0], pOut->m_aTexCoords[3][0]);
    std::swap(pOut->m_aTexCoords[2][1], pOut->m_aTexCoords[3][1]);
}

DrawCommand* SFogLayer::Draw(const SFogLayer* pFog)
{
    // Written as "not above 0" so that NaN also counts as off.
    if (!pFog || !(pFog->m_fOpacity > 0.0f) || !(pFog->m_fVisibility > 0.0f))
        return nullptr;
    float T[3];
    FogTarget(T);
    DrawList* pLists = DrawList::Get();
    DrawCommand* pCommand = pLists ? pLists->NewCommand(1, e_DrawLayers, kDrawLayer) : nullptr;
    if (!pCommand)
        return nullptr;
    float aCamera[3] = {};
    CKelvarCamera::GetPosition(0, aCamera);
    // The command carries the camera's position, while its vertices are centred on the target.
    pCommand->m_fX = aCamera[0], pCommand->m_fY = aCamera[1], pCommand->m_fZ = aCamera[2];
    auto* pDraw = static_cast<DynamicDraw*>(pCommand->m_pPayload);
    pDraw->m_nPrimitiveType = 1; // strip
    pDraw->m_nVertexCount = 4;
    pDraw->m_pfnCallback = &FogLayerMaterial;
    SDynamicVertexStreams streams;
    if (!DynamicGeometry::LockPositionColorTex(pDraw, streams))
        return pCommand; // marked refused: it draws nothing

    const VolumeFogMap* pMap = VolumeFogMap::Get();
    const int32_t nVolume = pMap ? pMap->GetFogTexture() : -1;
    const int32_t nHeightTexture = ResourceTextureHandle(kHeightTexture); // 0 when missing
    // Visibility travels in the alpha of this colour and opacity in the vertex colours, so the two
    // reach the effect separately.
    const float afColour[4] = {1.0f, 1.0f, 1.0f, pFog->m_fVisibility};
    const float fCoordSize = kCoordSize, fSpeedX = kFogSpeedX, fSpeedY = kFogSpeedY, fSpeedZ = kFogSpeedZ;
    const float fOne = 1.0f, fType = kFogAlphaType, fZFade = kFogZFadeDist;
    pDraw->AddValue(GameSemantic(e_FogTex3D), &nVolume);
    pDraw->AddValue(GameSemantic(e_FogTexHeight), &nHeightTexture);
    // The quad marks just the top surface, so the effect has to be given the thickness as a value.
    pDraw->AddValue(GameSemantic(e_FogHeight), &pFog->m_fHeight);
    pDraw->AddValue(GameSemantic(e_FogColourDown), afColour);
    pDraw->AddValue(GameSemantic(e_FogColourUp), afColour);
    pDraw->AddValue(GameSemantic(e_FogCoordSize), &fCoordSize);
    pDraw->AddValue(GameSemantic(e_FogSpeedX), &fSpeedX);
    pDraw->AddValue(GameSemantic(e_FogSpeedY), &fSpeedY);
    pDraw->AddValue(GameSemantic(e_FogSpeedZ), &fSpeedZ);
    pDraw->AddValue(GameSemantic(e_FogAlphaExponent), &fOne);
    pDraw->AddValue(EngineSemantic(e_EngineTransparencyType), &fType);
    pDraw->AddValue(GameSemantic(e_FogZFadeDist), &fZFade);
    pDraw->AddValue(GameSemantic(e_FogNoLuminosity), &fOne);

    SFogQuad quad;
    BuildQuad(pFog, T, &quad);
    const auto [pPositions, pColours, pTexCoords] = streams;
    for (int32_t v = 0; v < 4; ++v)
    {
        // The streams are flat arrays: vertex 2 has its position at floats 6 to 8 and its texture
        // coordinates at 4 and 5.
        for (int32_t i = 0; i < 3; ++i)
            pPositions[3 * v + i] = quad.m_aPositions[v][i];
        pColours[v] = quad.m_aColours[v];
        pTexCoords[2 * v] = quad.m_aTexCoords[v][0];
        pTexCoords[2 * v + 1] = quad.m_aTexCoords[v][1];
    }
    return pCommand;
}
