/*
 * Loads a mover mesh and its animations into one owned instance, finds the bone to follow, and
 * plays animations on row 0. Init comes first; without an instance or a player, Start does nothing
 * and GetState returns 0.
 */
#include "game/npc/MoverAnim.h"

#include "engine/foundation/debug/Log.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "game/levels/MorvaInstanceTable.h"

#include <new>

namespace
{
constexpr int32_t kMoverChannels = 2;
} // namespace

CMoverAnim::CMoverAnim() = default;

// Defined here because unique_ptr needs the complete CMorvaInstance to delete it, and the header
// only forward-declares it.
CMoverAnim::~CMoverAnim() = default;

bool CMoverAnim::Init(const char* pMesh, const char* pAnim, const char* pBone, int32_t nRows)
{
    // Cleared first so that an early failure cannot leave the bone of a previous Init.
    m_nBone = -1;
    if (!pMesh || !*pMesh)
        return false;
    if (!m_pInstance)
        m_pInstance.reset(new (std::nothrow) CMorvaInstance);
    if (!m_pInstance || !CMorvaInstanceTable::LoadOwnedInstance(m_pInstance.get(), pMesh, nRows, kMoverChannels))
        return false;
    if (pAnim && *pAnim)
        CMorvaInstanceTable::AddAnimationFile(m_pInstance.get(), pAnim, 0);
    m_nBone = m_pInstance->FindBone(pBone ? pBone : kMoverBone);
    if (m_nBone < 0)
        LogPrintf("CMoverAnim: mover mesh %s has no bone %s\n", pMesh, pBone ? pBone : kMoverBone);
    return m_nBone >= 0;
}

void CMoverAnim::Start(int32_t nAnim, float fSpeed)
{
    if (!m_pInstance || m_pInstance->m_nMesh < 0)
        return;
    if (CAnimPlayer* pPlayer = m_pInstance->GetAnimPlayer())
        pPlayer->Play(nAnim, fSpeed, 0, 0, 1.0f);
}

int32_t CMoverAnim::GetState() const
{
    CAnimPlayer* pPlayer = m_pInstance ? m_pInstance->GetAnimPlayer() : nullptr;
    return pPlayer && pPlayer->GetCurrentAnim(0) >= 0 ? 1 : 0;
}
