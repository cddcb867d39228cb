/*
 * Runs a barrier that is either standing or broken, on top of the physic instance's life, bodies
 * and events. Breaking arrives through Explode or a received network state. Update then counts the
 * seconds since the break and drives the glow and fade until the remains leave their cell.
 * SetActive ties together the path cost, the visibility of the engine instance and, on request,
 * the collisions, so changes of standing go through it. Reset must come before a model is loaded,
 * because it makes the bodies non-dynamic.
 */
#include "game/levels/objects/props/Obstacle.h"

#include "engine/foundation/math/Random.h"
#include "engine/media/physics/PhysicsMeshData.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/world/WorldEvent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/session/MainGameValues.h"
#include "game/levels/navigation/PathfindingGraph.h"

#include <cmath>

namespace
{
CObstacle* s_pFirstObstacle = nullptr; // main thread
}

CObstacle::CObstacle(int64_t nType) : m_nType(nType), m_pNextObstacle(s_pFirstObstacle)
{
    s_pFirstObstacle = this;
}

CObstacle::~CObstacle()
{
    // Destroying one obstacle drops the whole list, so GetFirst and ReactivateAllObstacles reach
    // none of the others afterwards.
    s_pFirstObstacle = nullptr;
}

CObstacle* CObstacle::GetFirst()
{
    return s_pFirstObstacle;
}

void CObstacle::Reset()
{
    CPhysicInstance::Reset();
    // The low five bits become 9. Bits 5 to 10 hold the subtype: 0x580 >> 5 is 44 and 0x5A0 >> 5
    // is 45.
    m_nTypeWord = (m_nTypeWord & ~0x16u) | 9u;
    if (m_nType == kSpecialKind)
        m_nTypeWord = (m_nTypeWord & ~0x260u) | 0x580u;
    else
        m_nTypeWord = (m_nTypeWord & ~0x240u) | 0x5A0u;
    // Sent after the base Reset, which turns the dynamic flag on and the hiding off again.
    SWorldEvent e;
    e.m_nId = e_MsgDynamic;
    e.m_nArgCount = 3;
    e.m_aArgs[1] = 0; // not dynamic
    e.m_aArgs[2] = 1; // hidden when broken
    CPhysicInstance::HandleMessage(&e);
    m_bActive = false;
    m_fRemainsTimer = 0.0f;
}

void CObstacle::Update()
{
    CPhysicInstance::Update();
    if (!IsBroken())
        return;
    m_fRemainsTimer += GetGameFrameTime();
    const float t = m_fRemainsTimer;
    if (t < kGlowStart)
        return;
    if (t < kFadeStart)
    {
        // Two seconds of rising glow: 5 s after the break gives (5 - 4) * 0.5 = 0.5. From 6 s the
        // glow stays at 1 while the second value falls, 0.75 at 6.25 s.
        const float fLevel = (t - kGlowStart) * 0.5f;
        if (fLevel != 0.0f)
            SetGlow(fLevel, 1.0f, -1, true);
    }
    else if (t < kGone)
        SetGlow(1.0f, 1.0f - (t - kFadeStart), -1, true);
    else
    {
        UnlinkFromCell();
        SetGlow(1.0f, 0.0f, -1, true);
    }
}

bool CObstacle::HandleMessage(const SWorldEvent* pEvent)
{
    if (pEvent && pEvent->m_nId == kMsgLoadModel)
    {
        // The arguments stay as they came, since the base reads the path, rows and channels from
        // the same places. The model then stays hidden until SetActive shows it.
        SWorldEvent load = *pEvent;
        load.m_nId = e_MsgLoadIntact;
        CPhysicInstance::HandleMessage(&load);
        if (CMorvaInstance* pEngine = GetEngineInstance())
            pEngine->m_nFlags |= kHiddenFlag;
        return false;
    }
    return CPhysicInstance::HandleMessage(pEvent);
}

bool CObstacle::OnInstanceNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength)
{
    if (nEventId != kEventHit)
        return CPhysicInstance::OnInstanceNetworkEvent(nEventId, pData, nLength);
    HitInfo hit;
    if (nLength < 0 || !pData || !hit.Unpack(static_cast<const uint8_t*>(pData), static_cast<uint32_t>(nLength)))
        return CPhysicInstance::OnInstanceNetworkEvent(nEventId, pData, nLength); // logged there
    if (hit.m_nHitKind == e_HitKind_Explosion && !IsBroken())
        return CPhysicInstance::OnInstanceNetworkEvent(nEventId, pData, nLength);
    return true;
}

void CObstacle::RemoveFromWorld()
{
    CPhysicInstance::RemoveFromWorld();
    if (MorvaEngine::CPhysicsMeshData* pSet = GetBodySet())
        pSet->SetFlag(-1, MorvaEngine::CPhysicsMeshData::e_FlagCollides, false);
}

void CObstacle::ComputeDebrisImpulse(float* pImpulse3, float* pSpin3, const float* pFrom3, const float* pTo3,
                                     float fStrength)
{
    float n[3] = {pTo3[0] - pFrom3[0], pTo3[1] - pFrom3[1], pTo3[2] - pFrom3[2]};
    const float fLen = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (float& c : n)
        c = fLen > 0.0f ? c / fLen : 0.0f;
    // The sideways parts map 0..1 to -1..1, while the vertical part is left as drawn. The strength
    // scales the spin alone. A body lying at the burst point has no direction and gets just the
    // random part.
    const float r1 = RandomFloat() * 2.0f - 1.0f;
    const float r2 = RandomFloat();
    const float r3 = RandomFloat() * 2.0f - 1.0f;
    pImpulse3[0] = 500.0f * (n[0] + r1);
    pImpulse3[1] = 500.0f * (n[1] + r2);
    pImpulse3[2] = 500.0f * (n[2] + r3);
    float s[3] = {RandomFloat(), RandomFloat(), RandomFloat()};
    const float fSpin = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    for (int k = 0; k < 3; ++k)
        pSpin3[k] = fSpin > 0.0f ? s[k] / fSpin * fStrength : 0.0f;
}

void CObstacle::Explode(float fStrength, const float* pPoint3, float fValue)
{
    CPhysicInstance::Explode(fStrength, pPoint3, fValue);
    m_fRemainsTimer = 0.0f;
    // Takes the path cost back and hides the intact model, but leaves the collisions as they are
    // so that the debris can still land on things.
    SetActive(false, false);
}

int32_t CObstacle::ApplyNetworkState(const uint8_t* pState8)
{
    const int32_t n = CPhysicInstance::ApplyNetworkState(pState8);
    MorvaEngine::CPhysicsMeshData* pSet = GetBodySet();
    if (m_nSector < 0 && pSet)
        pSet->SetFlag(-1, MorvaEngine::CPhysicsMeshData::e_FlagCollides, false);
    if (IsBroken())
    {
        SetGlow(1.0f, 0.0f, -1, true);
        UnlinkFromCell();
        SetActive(false, true);
    }
    else
    {
        SetGlow(0.0f, 1.0f, -1, true);
        Relink();
        SetActive(true, true);
    }
    return n;
}

void CObstacle::SetActive(bool bActive, bool bPhysics)
{
    // Subtype 45 leaves the paths alone, so just kind 1221 changes edge costs.
    const bool bChangesPaths = ((m_nTypeWord >> 5) & 0x3F) != kSubtypeNoPathCost;
    if (bChangesPaths && bActive != m_bActive)
    {
        // The cost is added on a change of standing, so repeated calls do not pile it up. Removal
        // subtracts 1000 around the current position, which must therefore be the one it was added
        // at.
        const float pos[3] = {m_vPosition.x, m_vPosition.y, m_vPosition.z};
        AddEdgeCost(GetPathfindingGraph(), pos, kPathCostRadius, bActive ? kPathCost : -kPathCost);
    }
    m_bActive = bActive;
    if (CMorvaInstance* pEngine = GetEngineInstance())
        pEngine->m_nFlags = bActive ? (pEngine->m_nFlags & ~kHiddenFlag) : (pEngine->m_nFlags | kHiddenFlag);
    if (bPhysics)
        if (MorvaEngine::CPhysicsMeshData* pSet = GetBodySet())
            pSet->SetFlag(-1, MorvaEngine::CPhysicsMeshData::e_FlagCollides, bActive);
}

void CObstacle::ReactivateAllObstacles()
{
    for (CObstacle* p = s_pFirstObstacle; p; p = p->m_pNextObstacle)
        if (p->m_nSector < 0)
        {
            p->LinkToCell();
            p->SetActive(true, true);
        }
}
