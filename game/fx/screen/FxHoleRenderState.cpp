/*
 * Turns the camera and the player list into a block of shader values once a frame and passes it
 * from the main thread to the renderer. Gathering reads the live game into a plain input struct,
 * computing fills one slot of a three-slot ring from that struct alone, and the read functions
 * take whichever slot the atomic read index names. Each frame needs the write first, then one
 * advance: both indices step by one modulo three, so the advance lands on the slot just filled.
 */
#include "game/fx/screen/FxHoleRenderState.h"

#include "engine/render/device/DeviceState.h"
#include "engine/render/device/DeviceStateTables.h"
#include "engine/render/effects/EffectEnvironment.h"
#include "engine/render/effects/EffectUploads.h"
#include "engine/scene/anim/MatrixCurve.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/texture/TextureHandle.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/levels/editor/LevelEditor.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace
{
SHoleRenderState s_aHoleRing[kHoleSlots];    // written by the main thread, slot by slot
int32_t s_nHoleWrite = 0;                     // main thread
std::atomic<int32_t> s_nHoleRead{-1};         // stored by the main thread, loaded by the renderer
FHoleActionPoint s_pfnHoleActionPoint = nullptr;
FHoleInputsEdit s_pfnHoleInputsEdit = nullptr; // main thread

float Length3(const float* v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The inverse of the frame (axes A, B, C, origin O) written as three rows of four (see the header).
void WriteInverseRows(const float* A, const float* B, const float* C, const float* O, float* pOut12)
{
    // The matrix is held as four vectors in a row, the origin last. After the inversion, component
    // k of each vector goes to row k, so the fourth column is the offset: with unit axes and the
    // origin at (10, 0, 0), row 0 comes out as 1, 0, 0, -10.
    float m[12];
    std::memcpy(m, A, 3 * sizeof(float));
    std::memcpy(m + 3, B, 3 * sizeof(float));
    std::memcpy(m + 6, C, 3 * sizeof(float));
    std::memcpy(m + 9, O, 3 * sizeof(float));
    Matrix34Inverse(m);
    for (int32_t k = 0; k < 3; ++k)
    {
        pOut12[4 * k + 0] = m[k];
        pOut12[4 * k + 1] = m[k + 3];
        pOut12[4 * k + 2] = m[k + 6];
        pOut12[4 * k + 3] = m[k + 9];
    }
}

const SHoleRenderState* ReadSlot()
{
    // Pairs with the release store in AdvanceHoleReadSlot, so a reader that sees index n also sees
    // that slot's finished contents; the starting -1 gives null.
    const int32_t n = s_nHoleRead.load(std::memory_order_acquire);
    return n >= 0 && n < kHoleSlots ? &s_aHoleRing[n] : nullptr;
}
} // namespace

void ComputeHoleRenderState(const SHoleFrameInputs& in, SHoleRenderState* pOut)
{
    const float* C = in.m_aCamera;
    pOut->m_nPlayerCount = 0;
    // Spheres no player fills sit on the camera with a tiny radius, so all four hold defined
    // values.
    for (float(&s)[4] : pOut->m_aSpheres)
        s[0] = C[0], s[1] = C[1], s[2] = C[2], s[3] = kHoleDefaultRadius;
    pOut->m_nTexture0 = in.m_anTextures[0];
    pOut->m_nTexture1 = in.m_anTextures[1];
    pOut->m_fScale = 0.0f;
    static constexpr float kIdentity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    std::memcpy(pOut->m_aCamera, kIdentity, sizeof(kIdentity));
    std::memcpy(pOut->m_aView, kIdentity, sizeof(kIdentity));
    if (!in.m_bHasFirstPlayer)
        return;

    // List position 0's point; the camera target stands in when it cuts no hole.
    float P0[3] = {in.m_aTarget[0], in.m_aTarget[1], in.m_aTarget[2]};
    const int32_t nPlayers = in.m_nPlayers < 0 ? 0 : in.m_nPlayers > SHoleFrameInputs::kMaxPlayers ? SHoleFrameInputs::kMaxPlayers : in.m_nPlayers;
    for (int32_t p = 0; p < nPlayers; ++p)
    {
        const SHolePlayer& player = in.m_aPlayers[p];
        if (!player.m_bActive || player.m_nIndex < 0 || player.m_nIndex >= kHoleMaxPlayers)
            continue;
        const int32_t k = player.m_nIndex;
        // The count follows the highest index, not the number of holes: a lone player with index 2
        // gives 3, and spheres 0 and 1 keep their defaults.
        if (k + 1 > pOut->m_nPlayerCount)
            pOut->m_nPlayerCount = k + 1;
        float* s = pOut->m_aSpheres[k];
        s[0] = player.m_aPoint[0], s[1] = player.m_aPoint[1], s[2] = player.m_aPoint[2], s[3] = player.m_fRadius;
        if (p == 0)
            std::memcpy(P0, player.m_aPoint, sizeof(P0));
    }

    float D[3] = {P0[0] - C[0], P0[1] - C[1], P0[2] - C[2]};
    const float fDistance = Length3(D);
    // F points from the hole back to the camera, R is world up (0, 1, 0) crossed with F, and U is
    // F crossed with R. The length checks avoid a division by zero when the camera is on the point
    // or straight above it.
    float F[3] = {0, 0, 0};
    if (fDistance > 0.0f)
        F[0] = -D[0] / fDistance, F[1] = -D[1] / fDistance, F[2] = -D[2] / fDistance;
    float R[3] = {F[2], 0.0f, -F[0]};
    if (const float r = Length3(R); r > 0.0f)
        R[0] /= r, R[2] /= r;
    const float U[3] = {F[1] * R[2] - F[2] * R[1], F[2] * R[0] - F[0] * R[2], F[0] * R[1] - F[1] * R[0]};
    WriteInverseRows(R, U, F, P0, pOut->m_aView);
    // A zero origin keeps only the camera's rotation, so the fourth column is zero.
    static constexpr float kZero[3] = {0, 0, 0};
    WriteInverseRows(in.m_aRight, in.m_aUp, in.m_aForward, kZero, pOut->m_aCamera);
    // A sphere of radius 700 seen from 1400 away gives 0.5.
    pOut->m_fScale = fDistance > 0.0f ? pOut->m_aSpheres[0][3] / fDistance : 0.0f;
}

void SetHoleActionPointSource(FHoleActionPoint pfnSource)
{
    s_pfnHoleActionPoint = pfnSource;
}

void GatherHoleFrameInputs(SHoleFrameInputs* pOut)
{
    *pOut = SHoleFrameInputs();
    CKelvarCamera::GetPosition(0, pOut->m_aCamera);
    float aAxes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    CKelvarCamera::GetCameraMatrix(0, aAxes);
    std::memcpy(pOut->m_aRight, aAxes, 3 * sizeof(float));
    std::memcpy(pOut->m_aUp, aAxes + 3, 3 * sizeof(float));
    std::memcpy(pOut->m_aForward, aAxes + 6, 3 * sizeof(float));
    const CGameSession* pSession = CGameSession::Get();
    if (pSession && pSession->GetCamera())
        pSession->GetCamera()->GetFocusPosition(pOut->m_aTarget);
    else
        CKelvarCamera::GetTargetPoint(0, pOut->m_aTarget);
    pOut->m_anTextures[0] = ResourceTextureHandle(kHoleTexture0);
    pOut->m_anTextures[1] = ResourceTextureHandle(kHoleTexture1);

    const ISessionPlayers* pPlayers = GetSessionPlayers();
    if (!pSession || !pPlayers || pPlayers->GetPlayerCount() <= 0 || !pPlayers->GetPlayer(0))
        return;
    pOut->m_bHasFirstPlayer = true;
    SVec3 vPick;
    bool bPick = false;
    if (const CLevelEditor* pEditor = GetLevelEditor(); pEditor && pEditor->IsCameraHoleOn())
    {
        pEditor->PickGroundPoint(&vPick);
        bPick = true;
    }
    const int32_t nCount = pPlayers->GetPlayerCount();
    for (int32_t p = 0; p < nCount && pOut->m_nPlayers < SHoleFrameInputs::kMaxPlayers; ++p)
    {
        // The record is taken before the checks, so a list entry without a player still uses up
        // its place and m_aPlayers[0] stays list position 0, which ComputeHoleRenderState relies
        // on for P0.
        SHolePlayer& hole = pOut->m_aPlayers[pOut->m_nPlayers++];
        CGameEntity* pEntity = pPlayers->GetPlayer(p);
        const CPersonnage* pPlayer = pEntity ? pPlayers->AsPlayer(pEntity) : nullptr;
        if (!pPlayer)
            continue; // inactive: no hole
        hole.m_bActive = pEntity->IsActive();
        hole.m_nIndex = pPlayers->GetPlayerIndex(pPlayer);
        const SVec3 v = pPlayers->GetCharacterPosition(pPlayer);
        // The editor's pick overrides every player's own point. Next comes the action point; if
        // its source is absent or returns false, the last branch writes all three coordinates
        // afresh.
        if (bPick)
        {
            hole.m_aPoint[0] = vPick.x, hole.m_aPoint[1] = vPick.y, hole.m_aPoint[2] = vPick.z;
            hole.m_fRadius = kHoleEditorRadius;
        }
        else if (pPlayers->GetActionState(pPlayer) == kHoleActionState && s_pfnHoleActionPoint &&
                 s_pfnHoleActionPoint(pPlayer, hole.m_aPoint))
            hole.m_fRadius = kHoleActionRadius;
        else
        {
            hole.m_aPoint[0] = v.x + 5.0f, hole.m_aPoint[1] = v.y + 100.0f, hole.m_aPoint[2] = v.z;
            hole.m_fRadius = kHoleRadius;
        }
    }
}

void WriteHoleRenderState(const SHoleFrameInputs& in)
{
    // The write index may move on before the slot is filled, because readers go by s_nHoleRead
    // alone.
    const int32_t s = s_nHoleWrite;
    s_nHoleWrite = (s + 1) % kHoleSlots;
    ComputeHoleRenderState(in, &s_aHoleRing[s]);
}

void WriteHoleRenderState()
{
    SHoleFrameInputs in;
    GatherHoleFrameInputs(&in);
    if (s_pfnHoleInputsEdit)
        s_pfnHoleInputsEdit(&in);
    WriteHoleRenderState(in);
}

void AdvanceHoleReadSlot()
{
    // From -1 the first advance gives 0, the slot the first write filled. The store must come
    // before the environment update, because CopyHoleShaderConstants finds its slot through the
    // stored index.
    const int32_t n = (s_nHoleRead.load(std::memory_order_relaxed) + 1) % kHoleSlots;
    s_nHoleRead.store(n, std::memory_order_release);
    const SHoleRenderState& slot = s_aHoleRing[n];
    UpdateEffectEnvironment([&slot](SEffectEnvironment& e) {
        e.m_nCameraHoleCount = slot.m_nPlayerCount;
        CopyHoleShaderConstants(&e.m_aCameraHoleParams[0][0]);
        e.m_anCameraHoleTextures[0] = slot.m_nTexture0;
        e.m_anCameraHoleTextures[1] = slot.m_nTexture1;
    });
}

void CopyHoleShaderConstants(float* pOut40)
{
    const SHoleRenderState* p = ReadSlot();
    if (!pOut40 || !p)
        return;
    // The block is 12 + 12 + 16 = 40 floats, at offsets 0, 12 and 24.
    std::memcpy(pOut40, p->m_aView, 12 * sizeof(float));
    std::memcpy(pOut40 + 12, p->m_aCamera, 12 * sizeof(float));
    std::memcpy(pOut40 + 24, p->m_aSpheres, 16 * sizeof(float));
}

int32_t GetHolePlayerCount()
{
    const SHoleRenderState* p = ReadSlot();
    return p ? p->m_nPlayerCount : 0;
}

void BindHoleTextures(int32_t* pSlot)
{
    const SHoleRenderState* p = ReadSlot();
    if (!pSlot || !p)
        return;
    BindTextureHandle(p->m_nTexture0, *pSlot);
    SetSampler(GetSamplerRow(e_SamplerClamp), *pSlot);
    *pSlot += 1;
    BindTextureHandle(p->m_nTexture1, *pSlot);
    SetSampler(GetSamplerRow(e_SamplerWrap), *pSlot);
    *pSlot += 1;
}

void SetHoleInputsEditForTest(FHoleInputsEdit pfnEdit)
{
    s_pfnHoleInputsEdit = pfnEdit;
}

void ResetHoleRingForTest()
{
    // The slots keep their contents; the next write and the next advance meet at slot 0 again.
    s_nHoleWrite = 0;
    s_nHoleRead.store(-1, std::memory_order_release);
}
