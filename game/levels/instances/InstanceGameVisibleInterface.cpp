#include "game/levels/instances/InstanceGameVisibleInterface.h"

#include "engine/foundation/debug/Log.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/entities/network/EventRecord.h"
#include "game/levels/instances/GameObject.h"
#include "game/levels/level/GameSounds.h"

#include <cstring>

CInstance_Game_VisibleInterface::CInstance_Game_VisibleInterface(CInstance_Game* pInstance)
    : CNetworkVisibleInterface(-1, true, true, false), m_pInstance(pInstance)
{
}

int32_t CInstance_Game_VisibleInterface::GetInstance() const
{
    return m_pInstance ? m_pInstance->m_nId : -1;
}

CKelvarInstance* CInstance_Game_VisibleInterface::ResolveInstance() const
{
    return m_pInstance;
}

void CInstance_Game_VisibleInterface::ProcessNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength)
{
    const auto* p = static_cast<const uint8_t*>(pData);
    if (nLength < 0 || (nLength > 0 && !p))
        nLength = 0;
    LittleEndian::CReader in = NetworkRecord::Payload(pData, nLength);
    if (nEventId == kEventPlaySound)
    {
        // Volume (float, 1.0 when absent), then sound id (int32, -1 when absent).
        float fVolume = 1.0f;
        uint32_t nSound = uint32_t(-1);
        in.ReadF32(fVolume);
        if (!in.ReadU32(nSound))
        {
            LogPrintf("%s: play-sound event of %d bytes without a sound, dropped\n", GetClassName(), nLength);
            return;
        }
        if (m_pInstance)
            PlaySound3D(int32_t(nSound), m_pInstance, fVolume, 1.0f, nullptr, 600.0f, 1.5f);
    }
    else if (nEventId == kEventPlayAnimation)
    {
        int32_t nAnim = 0;
        in.ReadI32(nAnim);
        CMorvaInstance* pEngine = m_pInstance ? m_pInstance->GetEngineInstance() : nullptr;
        CAnimPlayer* pPlayer = pEngine ? pEngine->GetAnimPlayer() : nullptr;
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
    if (nId < 0 || !g_pKelvarWorld)
        return nullptr;
    CKelvarInstance* pInstance =
        g_pKelvarWorld->GetInstance(static_cast<int32_t>(static_cast<uint32_t>(nId) & INSTANCE_SLOT_MASK));
    if (const CNetworkInstance* pSelf = dynamic_cast<CNetworkInstance*>(pInstance))
        return pSelf;
    CInstance_Game* pGame = GetGamePartOf(pInstance);
    return pGame ? pGame->GetVisibleInterface() : nullptr;
}
