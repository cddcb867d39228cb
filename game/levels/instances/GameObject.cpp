/*
 * Gives a placed object its fade, visibility, glow, animation access and sound keys, much of it by
 * acting on an engine instance looked up by handle. UpdateSlot is the entry that sends a slot
 * number on to the skeleton, light, overlay or fade step. The fade drives the hidden flag, and the
 * skeleton step copies the transform to the engine instance and stamps the frame, which
 * GetHelperMatrix later checks. The pause flag, key effects, sound times and shared animation bank
 * are common to the instances, so a change through one object is felt by others.
 */
#include "game/levels/instances/GameObject.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "engine/render/effects/EffectFramework.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/anim/AnimStore.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/world/Rasterizer.h"
#include "game/entities/session/MainGameValues.h"
#include "game/levels/level/CustomKeyData.h"
#include "game/levels/level/DataFolders.h"
#include "game/levels/level/GameSounds.h"
#include "game/levels/instances/InstanceGameVisibleInterface.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "platform/process/CallTrace.h"

#include <cmath>
#include <cstring>

namespace
{
// Main thread.
int32_t s_nLiveGameObjects = 0;
bool s_bGamePaused = false;
SInstanceKeyEffects s_KeyEffects;
CAnimPlayer* s_pSharedBank = nullptr;      // the shared motion-capture animations
int32_t s_nSharedBankUsers = 0;            // live game instances that asked for the bank
// Slot 0 serves sounds 98 and 108, slot 1 sounds 54 and 64. The start value lies far enough back
// that a key at time 0 passes the 0.2 s test.
float s_afKeySoundTimes[2] = {-1000.0f, -1000.0f}; // game time of the last throttled key sounds

constexpr uint32_t kCountMask = 0x5A3C96E1u;
constexpr float kKeyMinDistance = 600.0f;
constexpr float kKeyAttenuation = 1.5f;
constexpr float kHalfFadeSpeed = 4.0f;
constexpr float kGlowTransparencyType = 11.0f; // transparent glow and fade
constexpr int32_t kGlowPercentSemantic = 126;           // "OSTREL_LIGHT_PERCENT"
constexpr int32_t kGlowColourSemantic = 127;            // "OSTREL_LIGHT_COLOR"
constexpr int32_t kGlowBloomSemantic = 128;             // "OSTREL_LIGHT_BLOOM_PERCENT"
constexpr int32_t kGlowTransparentColourSemantic = 146; // 4 floats, the alpha of the see-through draw last
constexpr float kHiddenThreshold = 0.9f;
const char* const kSharedBankPath = "ObjetCommun/Characters/MaleWhite/Mocap.big";

int32_t RenderFrame()
{
    return g_pRasterizer ? g_pRasterizer->m_nFrameCounter : 0;
}

} // namespace

CInstance_Game::CInstance_Game()
{
    ++s_nLiveGameObjects;
    m_nTypeWord = 0;
}

// An instance gives back its share of the bank only if it took one in GetAnimationBank; the last
// one to go deletes it, and a later request loads it again.
CInstance_Game::~CInstance_Game()
{
    --s_nLiveGameObjects;
    if (m_bUsesSharedBank && --s_nSharedBankUsers == 0)
    {
        delete s_pSharedBank;
        s_pSharedBank = nullptr;
    }
}

void CInstance_Game::Reset()
{
    CInstance_Polygonal::Reset();
    s_bGamePaused = false;
    m_bHalfFadeRequested = false;
    // Fade units per second: at 100 a fade from 0 to 1 takes 0.01 s, while HalfFade lowers the
    // rate to 4.
    m_fFadeSpeed = 100.0f;
    m_fTargetFade = 0.0f;
    m_fFade = 0.0f;
    m_LightManager.SetOwner(this);
    m_bScreenQuery = true;
    m_bShownByEvents = true;
    m_bTwoViewOnly = true;
    ++m_nResetCalls;
}

void CInstance_Game::StopAnimation()
{
    CInstance_Polygonal::StopAnimation();
    m_nFlags &= ~kHiddenFlag;
    m_fFade = 0.0f;
    m_fTargetFade = 0.0f;
    SetAnimSpeed(0.0f);
    m_nAnim = -1;
    m_fAnimTime = 0.0f;
    m_fAnimOrigin = 0.0f;
    if (!(m_nFlags & kOutOfCellsFlag))
        Relink();
    ++m_nStopCalls;
}

CMorvaInstance* CInstance_Game::GetEngineInstance() const
{
    const CMorvaInstanceTable* pTable = CMorvaInstanceTable::GetTable();
    return pTable ? pTable->Get(m_nEngineHandle) : nullptr;
}

void CInstance_Game::UpdateSkeleton(uint32_t nFlags)
{
    if (CMorvaInstance* pEngine = GetEngineInstance())
    {
        if (nFlags == e_SkeletonPhase_Build)
        {
            // The transform goes in before Update, so that the build item is made from this
            // object's present place; the position is held there twice, as a vector and as an
            // array.
            pEngine->m_vPosition = m_vPosition;
            pEngine->m_aPosition[0] = m_vPosition.x;
            pEngine->m_aPosition[1] = m_vPosition.y;
            pEngine->m_aPosition[2] = m_vPosition.z;
            std::memcpy(pEngine->m_aOrientation, m_mOrientation, sizeof(m_mOrientation));
            std::memcpy(pEngine->m_aScale, m_vScale, sizeof(m_vScale));
            // Seen with the floor zone the object stands in now: a moving object (a character) crosses
            // zones. Off every floor it keeps the zone it was last in.
            if (m_nFloorZone >= 0)
                pEngine->m_nFloorZone = m_nFloorZone;
            pEngine->Update(CMorvaInstance::e_UpdateBuildItem);
        }
        else if (nFlags == e_SkeletonPhase_Submit)
            pEngine->SubmitDraw();
    }
    m_nSkeletonFrame = static_cast<uint32_t>(RenderFrame());
}

void CInstance_Game::UpdateLights()
{
    m_LightManager.Update();
    if (m_pVisible)
        m_pVisible->OnFrame();
}

uint32_t CInstance_Game::UpdateVisibility()
{
    if (!WantsLights())
        return 0;
    // The sphere of its engine instance (its place before the instance has bounds) is the one its static
    // lights are chosen about.
    const CMorvaInstance* pEngine = GetEngineInstance();
    const bool bBounds = pEngine && pEngine->m_nBoundsUpdates > 0;
    m_vBoundCentre[0] = bBounds ? pEngine->m_vBoundsCentre.x : m_vPosition.x;
    m_vBoundCentre[1] = bBounds ? pEngine->m_vBoundsCentre.y : m_vPosition.y;
    m_vBoundCentre[2] = bBounds ? pEngine->m_vBoundsCentre.z : m_vPosition.z;
    m_fBoundRadius = bBounds ? pEngine->m_fBoundsRadius : 0.0f;
    // The views its own visibility test finds are those that may see it; the skinned instance's test keeps
    // the ones that do and, when one does, takes the frame's light record.
    m_nReserved = static_cast<int32_t>(UpdateAnimation());
    // Cleared first, so that a frame in which no view sees the object does not keep the record of
    // an earlier one.
    m_pLightRecord = nullptr;
    return ComputeVisibility();
}

void CInstance_Game::DrawOverlays()
{
    if (m_pVisible)
        m_pVisible->DrawOverlay();
}

// HalfFade has to be repeated between updates to hold. A call sets both flags; the next Update
// keeps active and clears requested; if no call follows, the Update after that finds active
// without requested and fades back to 0 at 4 per second, 0.125 s from 0.5.
void CInstance_Game::Update()
{
    m_nLastUpdateFrame = RenderFrame();
    const float fDt = GetGameFrameTime();
    if (s_bGamePaused)
        return;
    if (m_bHalfFadeActive && !m_bHalfFadeRequested)
    {
        m_fFadeSpeed = kHalfFadeSpeed;
        SetTargetFade(0.0f, false);
    }
    m_bHalfFadeActive = m_bHalfFadeRequested;
    m_bHalfFadeRequested = false;

    const float fBefore = m_fFade;
    // The step stops at the target instead of passing it: from 0.4 towards 0.5 at speed 4 and 0.05
    // s the step is 0.2, and the level becomes 0.5.
    const float fStep = m_fFadeSpeed * fDt;
    if (m_fFade < m_fTargetFade)
        m_fFade = m_fFade + fStep >= m_fTargetFade ? m_fTargetFade : m_fFade + fStep;
    else if (m_fFade > m_fTargetFade)
        m_fFade = m_fFade - fStep <= m_fTargetFade ? m_fTargetFade : m_fFade - fStep;
    // The flag changes here only when the level crosses 0.9, going up or down, so between
    // crossings a value set elsewhere, as by RefreshShownByEvents, is left in place.
    if (fBefore <= kHiddenThreshold && m_fFade > kHiddenThreshold)
        m_nFlags |= kHiddenFlag;
    else if (fBefore >= kHiddenThreshold && m_fFade < kHiddenThreshold)
        m_nFlags &= ~kHiddenFlag;
}

uint32_t CInstance_Game::UpdateAnimation()
{
    CMorvaInstance* pEngine = GetEngineInstance();
    if (!pEngine)
        return 0;
    const int32_t nFrame = RenderFrame();
    if (CAnimPlayer* pPlayer = pEngine->GetAnimPlayer(); pPlayer && pPlayer->GetRowCount() > 0)
        pPlayer->UpdateFrame(static_cast<uint32_t>(nFrame));
    const uint32_t nMask = pEngine->ComputeViewMask();
    // Keeps the two lowest views: a mask of 13 (binary 1101) becomes 1.
    return m_bTwoViewOnly ? nMask & 3u : nMask;
}

// Appends at index *pCount, so the caller must have room for one more point. An object with the
// tag twice is still added once, and one off every floor is left out.
void CInstance_Game::CollectTaggedPosition(uint8_t nTag, float (*pPoints)[3], int32_t* pCount)
{
    if (!pPoints || !pCount || m_nFloorZone < 0)
        return;
    for (uint8_t t : m_aTags)
        if (t == nTag)
        {
            pPoints[*pCount][0] = m_vPosition.x;
            pPoints[*pCount][1] = m_vPosition.y;
            pPoints[*pCount][2] = m_vPosition.z;
            ++*pCount;
            return;
        }
}

// Three cases: 0 or less hands drawing back to the materials, between 0 and 1 draws a glow of that
// strength, and 1 or more draws see-through with fAlpha. The level and alpha are stored even when
// there is no model.
void CInstance_Game::SetGlow(float fLevel, float fAlpha, int32_t nSubMesh, bool bTransparency)
{
    m_fGlowLevel = fLevel > 0.0f ? fLevel : 0.0f;
    m_fGlowAlpha = fLevel >= 1.0f ? fAlpha : 1.0f;
    CMorvaInstanceTable* pTable = CMorvaInstanceTable::GetTable();
    const bool bSlot = pTable && pTable->GetSemanticList(m_nEngineHandle);
    // Drawn transparent: type 11, when the object has an engine instance slot to carry it.
    if (fLevel >= 1.0f && bTransparency && bSlot)
        SetTransparencyType(kGlowTransparencyType);
    const CMorvaInstance* pEngine = GetEngineInstance();
    if (!pEngine)
        return; // no model to draw
    // Semantic values take the whole handle, the draw callbacks just its slot bits.
    const uint32_t nSlot = m_nEngineHandle & INSTANCE_SLOT_MASK;
    if (fLevel <= 0.0f)
    {
        SetInstanceDrawCallback(nullptr, nSlot, -1); // the materials' own draws
        return;
    }
    const bool bValues = bSlot && GetGameSemanticBase() >= 0;
    if (fLevel < 1.0f)
    {
        // A glow of that strength, black, without bloom.
        const float aBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f}, fNoBloom = 0.0f;
        if (bValues)
        {
            AddSemanticValueToInstance(GameSemantic(kGlowPercentSemantic), int32_t(m_nEngineHandle), &fLevel);
            AddSemanticValueToInstance(GameSemantic(kGlowColourSemantic), int32_t(m_nEngineHandle), aBlack);
            AddSemanticValueToInstance(GameSemantic(kGlowBloomSemantic), int32_t(m_nEngineHandle), &fNoBloom);
        }
        UpdateInstanceDrawCallbacks(nSlot, pEngine->m_nMesh);
        SetInstanceDrawCallback(&DrawChainOstrelLight, nSlot, nSubMesh);
        return;
    }
    // Full glow: drawn see-through with the alpha in the transparent colour's fourth value.
    const float aTransparent[4] = {0.0f, 0.0f, 0.0f, fAlpha};
    if (bValues)
        AddSemanticValueToInstance(GameSemantic(kGlowTransparentColourSemantic), int32_t(m_nEngineHandle),
                                   aTransparent);
    UpdateInstanceDrawCallbacks(nSlot, pEngine->m_nMesh);
    SetInstanceDrawCallback(&DrawChainTransparent, nSlot, nSubMesh);
}

bool CInstance_Game::SetTransparencyType(float fType)
{
    CMorvaInstanceTable* pTable = CMorvaInstanceTable::GetTable();
    if (!pTable || !pTable->GetSemanticList(m_nEngineHandle) ||
        !AddSemanticValueToInstance(EngineSemantic(e_EngineTransparencyType), int32_t(m_nEngineHandle), &fType))
    {
        LogPrintf("CInstance_Game::SetTransparencyType: no engine instance slot for %x\n", m_nEngineHandle);
        return false;
    }
    return true;
}

void CInstance_Game::SetTargetFade(float fLevel, bool bImmediate)
{
    m_fTargetFade = fLevel;
    // Any other fade request cancels a half fade; otherwise the next Update could find it
    // unrequested and pull the target back to 0.
    m_bHalfFadeActive = false;
    m_bHalfFadeRequested = false;
    if (bImmediate)
        m_fFade = fLevel;
}

void CInstance_Game::HalfFade()
{
    m_fFadeSpeed = kHalfFadeSpeed;
    SetTargetFade(0.5f, false);
    // Set after SetTargetFade, which clears both flags.
    m_bHalfFadeActive = true;
    m_bHalfFadeRequested = true;
}

void CInstance_Game::CopyPosition(float* pOut3) const
{
    pOut3[0] = m_vPosition.x;
    pOut3[1] = m_vPosition.y;
    pOut3[2] = m_vPosition.z;
}

// Squared distance from a screen point to the pick point, m_fPickHeight above the position: 3
// across and 4 down gives 25. Two large values stand for no hit, 99999.9 with the query off and
// 1e8 behind the camera; the first equals a distance of about 316, so a caller's limit has to stay
// below it.
float CInstance_Game::GetScreenDistance2(float x, float y)
{
    if (!m_bScreenQuery)
        return 99999.9f;
    const float aPoint[3] = {m_vPosition.x, m_vPosition.y + m_fPickHeight, m_vPosition.z};
    if (CKelvarCamera::GetDepthInFront(0, aPoint) < 0.0f)
        return 1e8f;
    float aScreen[2] = {0, 0};
    CKelvarCamera::ProjectToScreen(0, aPoint, aScreen);
    const float dx = aScreen[0] - x, dy = aScreen[1] - y;
    return dx * dx + dy * dy;
}

// Prefers the engine instance's own player if it has rows, else the shared bank. The instance is
// counted as a user once, however often it asks, which matches the single decrement in the
// destructor.
CAnimPlayer* CInstance_Game::GetAnimationBank()
{
    if (CMorvaInstance* pEngine = GetEngineInstance())
        if (CAnimPlayer* pPlayer = pEngine->GetAnimPlayer(); pPlayer && pPlayer->GetRowCount() > 0)
            return pPlayer;
    if (!m_bUsesSharedBank)
    {
        m_bUsesSharedBank = true;
        ++s_nSharedBankUsers;
    }
    return GetSharedAnimationBank();
}

// Loads the bank on the first call and counts no user. The bank is deleted with the last counted
// instance, so a pointer from here must not be kept past that.
CAnimPlayer* CInstance_Game::GetSharedAnimationBank()
{
    if (!s_pSharedBank)
    {
        s_pSharedBank = new CAnimPlayer();
        s_pSharedBank->Create(8, 10);
        char path[512];
        MakeDataPath(path, sizeof(path), kSharedBankPath);
        s_pSharedBank->AddAnimationFile(path, 0);
    }
    return s_pSharedBank;
}

// Writes just one of the two flags, so the caller must set both to false beforehand.
void CInstance_Game::GetAnimationBlend(bool* pBlend, bool* pAlternate, float* pTime, int32_t, int32_t,
                                       int32_t nMode)
{
    if (nMode == 0)
        *pBlend = true;
    else
        *pAlternate = true;
    *pTime = 0.2f;
}

namespace
{
// The helper's pose matrix (rows of rotation with the translation last); false without one.
bool HelperPose(CMorvaInstance* pEngine, int32_t nHelper, float* pOut12)
{
    // Valid helpers run from 0 to m_nMatrixCount - 1; the -1 of FindHelperIndex fails here.
    if (!pEngine || !pEngine->m_pBoneMatrices || nHelper < 0 || nHelper >= pEngine->m_nMatrixCount)
        return false;
    std::memcpy(pOut12, pEngine->m_pBoneMatrices + size_t(nHelper) * 12, 12 * sizeof(float));
    return true;
}
} // namespace

// Brings the skeleton up to date, then takes the point through the helper's matrix; the origin
// comes back when there is no pose. pOut3 must not be pPoint3, as the first result is written
// before the later rows read the point.
void CInstance_Game::HelperToWorld(float* pOut3, const float* pPoint3, int32_t nHelper)
{
    UpdateSkeleton(1);
    float m[12];
    if (!HelperPose(GetEngineInstance(), nHelper, m))
    {
        pOut3[0] = pOut3[1] = pOut3[2] = 0.0f;
        return;
    }
    for (int r = 0; r < 3; ++r)
        pOut3[r] = m[r * 4] * pPoint3[0] + m[r * 4 + 1] * pPoint3[1] + m[r * 4 + 2] * pPoint3[2] + m[r * 4 + 3];
}

void CInstance_Game::WorldToHelper(float* pOut3, const float* pPoint3, int32_t nHelper)
{
    UpdateSkeleton(1);
    float m[12];
    if (!HelperPose(GetEngineInstance(), nHelper, m))
    {
        pOut3[0] = pOut3[1] = pOut3[2] = 0.0f;
        return;
    }
    // Inverse of the affine matrix: inverse rotation (general 3x3) applied to the point minus the translation.
    const float a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
    const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    if (std::fabs(det) < 1e-20f)
    {
        pOut3[0] = pOut3[1] = pOut3[2] = 0.0f;
        return;
    }
    const float k = 1.0f / det;
    // The cofactors over the determinant undo scale as well as rotation: with scale 2 (determinant
    // 8) and translation x 10, world x 14 gives (14 - 10) * 0.5 = 2.
    const float r[9] = {(e * i - f * h) * k, (c * h - b * i) * k, (b * f - c * e) * k,
                        (f * g - d * i) * k, (a * i - c * g) * k, (c * d - a * f) * k,
                        (d * h - e * g) * k, (b * g - a * h) * k, (a * e - b * d) * k};
    const float p[3] = {pPoint3[0] - m[3], pPoint3[1] - m[7], pPoint3[2] - m[11]};
    for (int row = 0; row < 3; ++row)
        pOut3[row] = r[row * 3] * p[0] + r[row * 3 + 1] * p[1] + r[row * 3 + 2] * p[2];
}

int32_t CInstance_Game::FindHelperIndex(const char* pName) const
{
    const CMorvaInstance* pEngine = GetEngineInstance();
    return pEngine ? pEngine->FindBone(pName) : -1;
}

// Reads this frame's pose without refreshing it. The result stays identity unless UpdateSkeleton
// ran in this frame, so that call has to come first; a stamp of ~0u never counts as current.
void CInstance_Game::GetHelperMatrix(float* pOut12, int32_t nHelper) const
{
    static const float kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    std::memcpy(pOut12, kIdentity, sizeof(kIdentity));
    CMorvaInstance* pEngine = GetEngineInstance();
    const int32_t nFrame = RenderFrame();
    float m[12];
    if (!pEngine || m_nSkeletonFrame == ~0u || static_cast<int32_t>(m_nSkeletonFrame) != nFrame ||
        !HelperPose(pEngine, nHelper, m))
        return;
    // Transposes to columns: the translation at 3, 7 and 11 ends up at 9, 10 and 11, the layout
    // kIdentity uses.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            pOut12[c * 3 + r] = m[r * 4 + c];
}

void CInstance_Game::MoveHelperSubtree(int32_t nHelper, const float* pMatrix12)
{
    if (CMorvaInstance* pEngine = GetEngineInstance())
        pEngine->SetBoneMatrix(nHelper, pMatrix12);
}

bool CInstance_Game::IsShownByEvents() const
{
    // The two progress steps that gate the object (CProgressTable::IsObjectActive); a number outside the
    // table names no step.
    const auto step = [](int16_t nEvent) { return nEvent >= 0 && nEvent < CProgressTable::kSteps ? nEvent : CProgressTable::kNone; };
    return CProgressTable::IsObjectActive(step(m_nAppearEvent), step(m_nDisappearEvent));
}

// m_bShownByEvents is a stored answer, so this has to run again after the progress changes.
void CInstance_Game::RefreshShownByEvents()
{
    m_bShownByEvents = IsShownByEvents();
    if (m_bShownByEvents)
        m_nFlags &= ~kHiddenFlag;
    else
        m_nFlags |= kHiddenFlag;
    if (CMorvaInstance* pEngine = GetEngineInstance())
        pEngine->m_nFlags = (pEngine->m_nFlags & ~kHiddenFlag) | (m_nFlags & kHiddenFlag);
}

// True means the object differs. The low 5 bits of the type word are the kind and the next 6 the
// subtype, and a negative nSubtype accepts any: word 101 is kind 5, subtype 3, so (5, 3) and (5,
// -1) give false and (5, 4) true. No type word counts as different.
bool CInstance_Game::IsNotOfType(int32_t nKind, int32_t nSubtype)
{
    const uint32_t* pWord = GetTypeWord();
    if (!pWord)
        return true;
    if (static_cast<int32_t>(*pWord & 0x1F) != nKind)
        return true;
    return nSubtype >= 0 && static_cast<int32_t>((*pWord >> 5) & 0x3F) != nSubtype;
}

void CInstance_Game::SetVisibleInterface(std::unique_ptr<CInstance_Game_VisibleInterface> pVisible)
{
    m_pVisible = std::move(pVisible);
}

void CInstance_Game::PlayKeySound(int32_t nSoundId, float fVolume, float fPitch, bool bMap)
{
    PlaySound3D(bMap ? MapSoundId(nSoundId) : nSoundId, this, fVolume, fPitch, nullptr, kKeyMinDistance,
                kKeyAttenuation);
}

void CInstance_Game::OnMocapCustomKey(const SAnimCustomKey& key)
{
    CKeyReader data(key);
    switch (key.m_nType)
    {
    case 0:
    {
        SChanceSoundKey sound;
        if (sound.Read(data) && sound.Rolled())
            PlayKeySound(sound.nSound, sound.fVolume, sound.fPitch, true);
        return;
    }
    case 1:
    case 6:
    {
        int32_t nCode = 0, nFirst = 0, nLast = 0;
        float fVolume = 1.0f, fPitch = 1.0f;
        // The reads follow the key's layout, so their order matters: type 6 has a code ahead of
        // the fields it shares with type 1. A key that ends early plays nothing.
        if ((key.m_nType == 6 && !data.Read(&nCode)) || !data.Read(&nFirst) || !data.Read(&nLast) ||
            !data.Read(&fVolume) || !data.Read(&fPitch))
            return;
        if (key.m_nType == 6 && nCode != static_cast<int32_t>((m_nTypeWord >> 5) & 0x3F))
            return;
        if (key.m_nType == 1)
        {
            // Footstep-like pairs are not repeated within 0.2 s of game time.
            const int nPair = (nFirst == 98 || nFirst == 108) ? 0 : (nFirst == 54 || nFirst == 64) ? 1 : -1;
            if (nPair >= 0)
            {
                const float fNow = GetClock();
                // With one played at 10.0, a key at 10.1 is dropped and does not move the time, so
                // one at 10.25 plays. The times are shared, so two characters walking together
                // also hold each other back.
                if (fNow - s_afKeySoundTimes[nPair] < 0.2f)
                    return;
                s_afKeySoundTimes[nPair] = fNow;
            }
        }
        int32_t nSound = 0;
        if (PickSoundInRange(nFirst, nLast, &nSound))
            PlayKeySound(nSound, fVolume, fPitch, true);
        return;
    }
    case 2:
    {
        SEffectKey effect;
        if (!effect.Read(data))
            return;
        // Subtype 7 with a = 70 and b = 60 gives the same shake as subtype 0, and subtype 20 with
        // a = 50 passes a time scale of 0.5. An effect whose callback is null is skipped.
        const float aPosition[3] = {m_vPosition.x, m_vPosition.y, m_vPosition.z};
        // Shakes: 0.7 s at intensity 60, or a / 100 seconds at intensity b.
        if (effect.nSubtype == 0 && s_KeyEffects.pfnCameraShake)
            s_KeyEffects.pfnCameraShake(aPosition, 60.0f, 0.7f, 4000.0f);
        else if (effect.nSubtype == 1 && s_KeyEffects.pfnWaterEffects)
            s_KeyEffects.pfnWaterEffects(aPosition);
        else if (effect.nSubtype == 7 && s_KeyEffects.pfnCameraShake)
            s_KeyEffects.pfnCameraShake(aPosition, static_cast<float>(effect.b), static_cast<float>(effect.a) * 0.01f,
                                        4000.0f);
        else if (effect.nSubtype == 20 && s_KeyEffects.pfnSetTimeScale)
            s_KeyEffects.pfnSetTimeScale(effect.a == 100 ? 1.0f : static_cast<float>(effect.a) / 100.0f);
        return;
    }
    case 7:
    {
        // Unlike the other key sounds, these go out without MapSoundId and without the fixed
        // distance and attenuation of PlayKeySound.
        SRangeSoundKey sound;
        int32_t nSound = 0;
        if (sound.Read(data) && PickSoundInRange(sound.nFirst, sound.nLast, &nSound))
            PlaySoundWithVolume(nSound, sound.fVolume, sound.fListener, sound.fPitch);
        return;
    }
    default:
        return; // other kinds are not the game instance's
    }
}

// Slots outside the skeleton to playback range are ignored. One in range is traced and counted
// before its step runs, and without a case it does nothing more. nPhase matters to the skeleton
// slot alone.
void CInstance_Game::UpdateSlot(int32_t nSlot, int32_t nPhase)
{
    static const char* const kNames[kSlots] = {"", "", "", "CInstance_Game::UpdateSlot3", "CInstance_Game::UpdateSlot4",
                                               "CInstance_Game::UpdateSlot5", "CInstance_Game::UpdateSlot6",
                                               "CInstance_Game::UpdateSlot7"};
    if (nSlot < e_UpdateSlot_Skeleton || nSlot > e_UpdateSlot_Playback)
        return;
    TraceCall(kNames[nSlot]);
    ++m_anSlotUpdates[nSlot];
    switch (nSlot)
    {
    case e_UpdateSlot_Skeleton:
        m_nLastSlot3Phase = nPhase;
        UpdateSkeleton(static_cast<uint32_t>(nPhase));
        break;
    case e_UpdateSlot_Lights:
        UpdateLights();
        break;
    case e_UpdateSlot_Overlays:
        DrawOverlays();
        break;
    case e_UpdateSlot_Playback:
        Update();
        break;
    default:
        break;
    }
}

void CInstance_Game::SetGamePaused(bool bPaused)
{
    s_bGamePaused = bPaused;
}

bool CInstance_Game::IsGamePaused()
{
    return s_bGamePaused;
}

void CInstance_Game::SetKeyEffects(const SInstanceKeyEffects& effects)
{
    s_KeyEffects = effects;
}

const SInstanceKeyEffects& CInstance_Game::GetKeyEffects()
{
    return s_KeyEffects;
}

// Counter and amount are both taken as XORed with the mask: each is unmasked, they are added, and
// the sum is masked again. nAmount must therefore arrive masked. The sum wraps at 32 bits.
void CInstance_Game::AddMaskedCount(uint32_t* pCounter, uint32_t nAmount)
{
    *pCounter = ((nAmount ^ kCountMask) + (*pCounter ^ kCountMask)) ^ kCountMask;
}

int32_t CInstance_Game::GetLiveCount()
{
    return s_nLiveGameObjects;
}

// Null comes back for a null pointer or an instance of another class. Otherwise GetGamePart
// decides, so the result need not be the object passed in.
CInstance_Game* GetGamePartOf(CKelvarInstance* pInstance)
{
    CInstance_Game* pGame = dynamic_cast<CInstance_Game*>(pInstance);
    return pGame ? pGame->GetGamePart() : nullptr;
}
