/*
 * Ties a game instance to the network in both directions. Going out, WantsWrite compares the
 * current placement with the copy AfterWrite took at the last send, both read through
 * ReadPlacement. Coming in, ProcessNetworkEvent plays a sound or an animation and offers other ids
 * to the instance. FindNetworkInstanceOfWorldInstance leads from a world instance id to the object
 * that answers for it.
 */
#include "game/levels/instances/InstanceGameVisibleInterface.h"

#include "engine/foundation/debug/Log.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/entities/network/EventRecord.h"
#include "game/levels/instances/GameObject.h"
#include "game/levels/level/GameSounds.h"
#include "net/object/NetworkLayer.h"

#include <cmath>
#include <cstring>

CInstance_Game_VisibleInterface::CInstance_Game_VisibleInterface(CInstance_Game* pInstance)
    : CNetworkVisibleInterface(-1, true, true, false), m_pInstance(pInstance)
{
}

int32_t CInstance_Game_VisibleInterface::GetInstance() const
{
    return m_pInstance ? m_pInstance->m_nId : -1;
}

bool CInstance_Game_VisibleInterface::ReadPlacement(float* pOut12) const
{
    if (!m_pInstance)
        return false;
    pOut12[0] = m_pInstance->m_vPosition.x;
    pOut12[1] = m_pInstance->m_vPosition.y;
    pOut12[2] = m_pInstance->m_vPosition.z;
    // Entries 3 to 11 hold the nine orientation floats, so WantsWrite can compare position and
    // rotation in one loop.
    std::memcpy(pOut12 + 3, m_pInstance->m_mOrientation, 9 * sizeof(float));
    return true;
}

bool CInstance_Game_VisibleInterface::WantsWrite() const
{
    // The owner sends; an object nobody owns is sent by the level's host.
    const uint8_t nOwner = GetOwner();
    const bool bUnowned = nOwner == Network::kPeerUnassigned || nOwner == Network::kPeerNone;
    if (bUnowned ? GetNetworkHostFlag() == 0 : !IsLocallyOwned())
        return false;
    float afNow[12];
    if (!ReadPlacement(afNow))
        return false;
    // Nothing has been sent yet, so there is no copy to compare with and the first placement goes
    // out unconditionally.
    if (!m_bSent)
        return true;
    // The comparison is with the last sent values, not last frame's, so slow drift adds up: three
    // steps of 0.004 give 0.012, above 0.01, and trigger a send.
    for (int32_t i = 0; i < 12; ++i)
        if (std::fabs(afNow[i] - m_afSent[i]) > kMoveEpsilon)
            return true;
    return false;
}

void CInstance_Game_VisibleInterface::AfterWrite()
{
    CNetworkVisibleInterface::AfterWrite();
    m_bSent = ReadPlacement(m_afSent);
}

CKelvarInstance* CInstance_Game_VisibleInterface::ResolveInstance() const
{
    return m_pInstance;
}

void CInstance_Game_VisibleInterface::ProcessNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength)
{
    const auto* p = static_cast<const uint8_t*>(pData);
    // A negative length, or a length without data, is treated as an empty payload before any
    // reader sees it.
    if (nLength < 0 || (nLength > 0 && !p))
        nLength = 0;
    if (nEventId == kEventPlaySound)
    {
        SEntitySoundEvent sound;
        if (!NetworkRecord::ReadExact(p, nLength, sound, GetClassName(), uint16_t(nEventId)))
            return;
        if (m_pInstance)
            PlaySound3D(sound.nSound, m_pInstance, sound.fVolume, 1.0f, nullptr, 600.0f, 1.5f);
    }
    else if (nEventId == kEventPlayAnimation)
    {
        SPlayAnimationEvent play;
        if (!NetworkRecord::ReadExact(p, nLength, play, GetClassName(), uint16_t(nEventId)))
            return;
        const int32_t nAnim = play.nAnim;
        CMorvaInstance* pEngine = m_pInstance ? m_pInstance->GetEngineInstance() : nullptr;
        CAnimPlayer* pPlayer = pEngine ? pEngine->GetAnimPlayer() : nullptr;
        // A player without rows has nothing to play the animation on, so the event is dropped
        // without a log line.
        if (!pPlayer || pPlayer->GetRowCount() == 0)
            return;
        pPlayer->Reset();
        pPlayer->Play(nAnim, 1.0f, 0, -1, 1.0f);
    }
    else if (!m_pInstance || !m_pInstance->OnInstanceNetworkEvent(nEventId, p, nLength))
        LogPrintf("%s: network event %d ignored\n", GetClassName(), nEventId);
}

const CNetworkInstance* FindNetworkInstanceOfWorldInstance(int32_t nId)
{
    // Negative ids must go before the masking below, which would turn -1 into slot 0xFFFFFF.
    if (nId < 0 || !g_pKelvarWorld)
        return nullptr;
    // Only the slot bits index the table: id 0x05000012 looks up slot 0x12.
    CKelvarInstance* pInstance =
        g_pKelvarWorld->GetInstance(static_cast<int32_t>(static_cast<uint32_t>(nId) & INSTANCE_SLOT_MASK));
    if (const CNetworkInstance* pSelf = dynamic_cast<CNetworkInstance*>(pInstance))
        return pSelf;
    CInstance_Game* pGame = GetGamePartOf(pInstance);
    return pGame ? pGame->GetVisibleInterface() : nullptr;
}
