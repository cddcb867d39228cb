/*
 * Owns the single game session and the hooks that tie other layers' services to its lifetime.
 * Create builds the session and runs the create hooks; Destroy runs the destroy hooks and then
 * deletes it, which removes the descriptions and the registered entities before the session's own
 * members. The hook tables are file-level, so they outlive a session and serve the next one. The
 * remaining methods keep the per-player slots and count the level's steps.
 */
#include "game/entities/GameSession.h"

#include <memory>

#include "engine/foundation/debug/Log.h"
#include "game/entities/EntityDispatcher.h"
#include "game/entities/EntityGrid.h"
#include "game/entities/EntityOwner.h"
#include "game/entities/EntityPool.h"
#include "game/entities/EntityTypeTable.h"
#include "game/entities/GameEntity.h"
#include "game/entities/GameEntityManager.h"
#include "game/entities/LoopSounds.h"
#include "game/entities/NetworkEntityEvent.h"
#include "platform/CallTrace.h"

namespace
{
// Main thread.
std::unique_ptr<CGameSession> s_pSession;
// One service's pair of hooks; either may be null and is then skipped.
struct SServiceHooks
{
    CGameSession::FServiceHook pfnCreate;
    CGameSession::FServiceHook pfnDestroy;
};
// Entries 0 to s_nServiceHooks - 1 are in use, without gaps and in the order installed.
SServiceHooks s_aServiceHooks[CGameSession::kMaxServiceHooks] = {};
int32_t s_nServiceHooks = 0;
CGameSession::FServiceHook s_pfnBuildDescriptions = nullptr;   // main thread
CGameSession::FServiceHook s_pfnDestroyDescriptions = nullptr;
} // namespace

// Defined in this file because the unique_ptr members need the complete types, which the header
// only forward-declares.
CGameSession::CGameSession()
    : m_pPool(std::make_unique<CEntityPool>()), m_pEntityManager(std::make_unique<CGameEntityManager>()),
      m_pDispatcher(std::make_unique<CGameEntity_Dispatcher>()), m_pOwner(std::make_unique<CGameEntity_Owner>()),
      m_pGrid(std::make_unique<CEntityGrid>()),
      m_pTypeTable(std::make_unique<CEntityTypeTable>()), m_pTimedEvents(std::make_unique<CTimedEntityEvents>())
{
}

CGameSession::~CGameSession()
{
    // The body runs before the members are destroyed, so the pool, grid and tables still exist
    // while descriptions and entities go. CGameSession::Get already returns null here, because
    // reset clears the pointer before it deletes.
    if (s_pfnDestroyDescriptions)
        s_pfnDestroyDescriptions();
    // The entities belong to the registry; the pool and the tables only point at them.
    CGameEntity::DestroyRegistry();
}

bool CGameSession::AddServiceHooks(FServiceHook pfnCreate, FServiceHook pfnDestroy)
{
    // Only the create hook is compared: a known one paired with a different destroy hook returns
    // true, and the stored pair stays.
    for (int32_t i = 0; i < s_nServiceHooks; ++i)
        if (s_aServiceHooks[i].pfnCreate == pfnCreate)
            return true;
    if (s_nServiceHooks >= kMaxServiceHooks)
    {
        LogPrintf("Game session: %d service hooks are installed, one more is refused\n", kMaxServiceHooks);
        return false;
    }
    s_aServiceHooks[s_nServiceHooks++] = {pfnCreate, pfnDestroy};
    return true;
}

void CGameSession::SetDescriptionTableHooks(FServiceHook pfnBuild, FServiceHook pfnDestroy)
{
    s_pfnBuildDescriptions = pfnBuild;
    s_pfnDestroyDescriptions = pfnDestroy;
}

void CGameSession::RemoveServiceHooks(FServiceHook pfnCreate)
{
    for (int32_t i = 0; i < s_nServiceHooks; ++i)
        if (s_aServiceHooks[i].pfnCreate == pfnCreate)
        {
            // Closes the gap by shifting instead of swapping in the last entry, because the order
            // decides how services start and stop: A, B, C without B becomes A, C.
            for (int32_t j = i + 1; j < s_nServiceHooks; ++j)
                s_aServiceHooks[j - 1] = s_aServiceHooks[j];
            s_aServiceHooks[--s_nServiceHooks] = {};
            return;
        }
}

CGameSession* CGameSession::Get()
{
    return s_pSession.get();
}

CGameSession* CGameSession::Create()
{
    // With a session in place, Create just returns it and runs no hook a second time.
    if (!s_pSession)
    {
        TraceCall("CGameSession::Create");
        // The pointer is set before the hooks run, so a create hook can reach the session through
        // Get, whereas code run by the constructor still gets null.
        s_pSession = std::make_unique<CGameSession>();
        for (int32_t i = 0; i < s_nServiceHooks; ++i)
            if (s_aServiceHooks[i].pfnCreate)
                s_aServiceHooks[i].pfnCreate();
    }
    return s_pSession.get();
}

void CGameSession::Destroy()
{
    if (!s_pSession)
        return;
    TraceCall("CGameSession::Destroy");
    // Runs while the session is still reachable, and backwards, so a service can rely on those
    // installed before it until it is gone itself.
    for (int32_t i = s_nServiceHooks - 1; i >= 0; --i)
        if (s_aServiceHooks[i].pfnDestroy)
            s_aServiceHooks[i].pfnDestroy();
    s_pSession.reset();
}

bool CGameSession::SetLocalPlayerCount(int32_t nCount)
{
    if (nCount < 0 || nCount > kMaxLocalPlayers)
    {
        LogPrintf("Game session: %d local players refused", nCount);
        return false;
    }
    // Lowering the count leaves the lamps beyond it stored; GetLocalPlayerLamp hides them until
    // the count rises again.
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
    // The count only ever grows here: from 1, adding player 2 gives 3, and adding player 1
    // afterwards leaves it at 3.
    if (m_nLocalPlayers <= nPlayer)
        m_nLocalPlayers = nPlayer + 1;
    return true;
}

bool CGameSession::SetLocalPlayerLamp(int32_t nPlayer, CMorvaInstanceLight* pLamp)
{
    if (nPlayer < 0 || nPlayer >= kMaxLocalPlayers)
        return false;
    // Checked against the maximum, not the current count, so a lamp can be set before its player
    // is counted.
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
    // The loop sounds may not exist at this point; the frame then goes on without them.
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
    if (s_pfnBuildDescriptions)
        s_pfnBuildDescriptions();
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
    // Unlike the lamps, a player is returned whatever the local player count is.
    return nSlot >= 0 && nSlot < kMaxLocalPlayers ? m_apPlayers[nSlot] : nullptr;
}
