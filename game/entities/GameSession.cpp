#include "game/entities/GameSession.h"

#include <memory>

#include "engine/foundation/debug/Log.h"
#include "game/entities/EntityDispatcher.h"
#include "game/entities/EntityOwner.h"
#include "game/entities/EntityPool.h"
#include "game/entities/GameEntityManager.h"
#include "game/entities/LoopSounds.h"
#include "game/entities/NetworkEntityEvent.h"
#include "platform/CallTrace.h"

namespace
{
// Main thread.
std::unique_ptr<CGameSession> s_pSession;
CGameSession::FServiceHook s_pfnCreateServices = nullptr;
CGameSession::FServiceHook s_pfnDestroyServices = nullptr;
} // namespace

CGameSession::CGameSession()
    : m_pPool(std::make_unique<CEntityPool>()), m_pEntityManager(std::make_unique<CGameEntityManager>()),
      m_pDispatcher(std::make_unique<CGameEntity_Dispatcher>()), m_pOwner(std::make_unique<CGameEntity_Owner>()),
      m_pTimedEvents(std::make_unique<CTimedEntityEvents>())
{
}

CGameSession::~CGameSession() = default;

void CGameSession::SetServiceHooks(FServiceHook pfnCreate, FServiceHook pfnDestroy)
{
    s_pfnCreateServices = pfnCreate;
    s_pfnDestroyServices = pfnDestroy;
}

CGameSession* CGameSession::Get()
{
    return s_pSession.get();
}

CGameSession* CGameSession::Create()
{
    if (!s_pSession)
    {
        TraceCall("CGameSession::Create");
        s_pSession = std::make_unique<CGameSession>();
        if (s_pfnCreateServices)
            s_pfnCreateServices();
    }
    return s_pSession.get();
}

void CGameSession::Destroy()
{
    if (!s_pSession)
        return;
    TraceCall("CGameSession::Destroy");
    if (s_pfnDestroyServices)
        s_pfnDestroyServices();
    s_pSession.reset();
}

bool CGameSession::SetLocalPlayerCount(int32_t nCount)
{
    if (nCount < 0 || nCount > kMaxLocalPlayers)
    {
        LogPrintf("Game session: %d local players refused", nCount);
        return false;
    }
    m_nLocalPlayers = nCount;
    return true;
}

bool CGameSession::AddLocalPlayer(int32_t nPlayer)
{
    if (nPlayer < 1 || nPlayer >= kMaxLocalPlayers)
    {
        LogPrintf("Game session: local player %d cannot be added", nPlayer);
        return false;
    }
    if (m_nLocalPlayers <= nPlayer)
        m_nLocalPlayers = nPlayer + 1;
    return true;
}

bool CGameSession::SetLocalPlayerLamp(int32_t nPlayer, CMorvaInstanceLight* pLamp)
{
    if (nPlayer < 0 || nPlayer >= kMaxLocalPlayers)
        return false;
    m_apLamps[nPlayer] = pLamp;
    return true;
}

CMorvaInstanceLight* CGameSession::GetLocalPlayerLamp(int32_t nPlayer) const
{
    return nPlayer >= 0 && nPlayer < m_nLocalPlayers ? m_apLamps[nPlayer] : nullptr;
}

void CGameSession::Update(float)
{
    TraceCall("CGameSession::Update");
    ++m_nUpdates;
    if (CLoopSounds* pLoopSounds = CLoopSounds::Get())
        pLoopSounds->Update();
}

void CGameSession::LateUpdate(float)
{
    TraceCall("CGameSession::LateUpdate");
    ++m_nLateUpdates;
}

void CGameSession::LevelStart()
{
    TraceCall("CGameSession::LevelStart");
    ++m_nLevelStarts;
}

void CGameSession::ReloadDescriptions()
{
    TraceCall("CGameSession::ReloadDescriptions");
    ++m_nDescriptionReloads;
}

void CGameSession::CreateEntityPools(bool)
{
    TraceCall("CGameSession::CreateEntityPools");
    ++m_nEntityPoolsCreated;
}

bool CGameSession::SetPlayer(int32_t nSlot, CPersonnage* pPlayer)
{
    if (nSlot < 0 || nSlot >= kMaxLocalPlayers)
        return false;
    m_apPlayers[nSlot] = pPlayer;
    return true;
}

CPersonnage* CGameSession::GetPlayer(int32_t nSlot) const
{
    return nSlot >= 0 && nSlot < kMaxLocalPlayers ? m_apPlayers[nSlot] : nullptr;
}
