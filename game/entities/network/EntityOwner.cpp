/*
 * Keeps the table of entities this peer owns and the players that still need each one's full
 * state, and feeds the reliable channel from it. Each player holds a bit index, and the pending
 * mask of an entry is made of those bits. AddOwned, FlagForAllPlayers, AddPlayer and
 * PlayerEnteredSession set bits; Update queues the state and clears them. RemovePlayer frees the
 * index for a later arrival. Update also runs the camp-save status, which on the host waits for
 * the restored objects' pending bits to clear before the event is sent.
 */
#include "game/entities/network/EntityOwner.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/core/PerfTime.h"
#include "game/entities/network/EntityReplication.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/session/SessionPlayers.h"
#include "net/object/NetworkLayer.h"
#include "online/account/LevelKinds.h"

namespace
{
CGameEntity_Owner* s_pOwner = nullptr; // main thread

// Gives 0 for a peer without connection info or with a channel of 32 or more, so the caller's mask
// stays unchanged; the range test also keeps the shift within 32 bits.
uint32_t ChannelBit(uint8_t nPeer)
{
    const Network::CWDM2Connection::SPlayerInfo* pInfo = Network::CWDM2Connection::GetPlayerInfo(nPeer);
    return pInfo && pInfo->nChannel < 32 ? 1u << pInfo->nChannel : 0u;
}
} // namespace

CGameEntity_Owner::CGameEntity_Owner()
{
    if (s_pOwner)
        LogPrintf("CGameEntity_Owner: a second table replaces the level's\n");
    s_pOwner = this;
    // The peers already in the session when the level is made are its players from the start: the
    // session tells the table only of later arrivals, and a peer missing here would lose its characters.
    // This peer, once it plays under an owner id, is one of them: the ownership checks weigh its players.
    if (GetLocalPeerId() < Network::kMaxOwners)
        AddPlayer(GetLocalPeerId());
    const uint32_t nPresent = Network::CNetworkSessions::Get().GetPresentPeersMask();
    for (uint8_t nPeer = 0; nPeer < Network::CNetworkSessions::kPeerSlots; ++nPeer)
        if ((nPresent >> nPeer) & 1u)
            AddPlayer(nPeer);
}

CGameEntity_Owner::~CGameEntity_Owner()
{
    // A newer table may already have taken the pointer, and destroying the old one must not clear
    // it.
    if (s_pOwner == this)
        s_pOwner = nullptr;
}

CGameEntity_Owner* CGameEntity_Owner::Get()
{
    return s_pOwner;
}

int32_t CGameEntity_Owner::AddOwned(int32_t nNetworkId)
{
    if (m_nOwned >= kMaxOwned)
    {
        LogPrintf("CGameEntity_Owner: %d owned entities, %d not added\n", kMaxOwned, nNetworkId);
        return -1;
    }
    // All 32 bits are set, even those no player holds yet, so the state is owed to every player
    // recorded by the time Update reaches the entry.
    m_aOwned[m_nOwned] = SOwned{nNetworkId, 0xFFFFFFFFu};
    return m_nOwned++;
}

void CGameEntity_Owner::RemoveOwned(int32_t nNetworkId)
{
    for (int32_t i = 0; i < m_nOwned; ++i)
        if (m_aOwned[i].nNetworkId == nNetworkId)
        {
            // The last entry fills the gap, so order is not kept and an index returned by AddOwned
            // can go stale. If the gap lies behind the cursor, the moved entry waits for the next
            // walk with its pending bits intact.
            m_aOwned[i] = m_aOwned[--m_nOwned];
            return;
        }
}

void CGameEntity_Owner::FlagForAllPlayers(int32_t nNetworkId)
{
    for (int32_t i = 0; i < m_nOwned; ++i)
        if (m_aOwned[i].nNetworkId == nNetworkId)
        {
            m_aOwned[i].nPendingPlayers = 0xFFFFFFFFu;
            return;
        }
}

const CGameEntity_Owner::SOwned* CGameEntity_Owner::FindOwned(int32_t nNetworkId) const
{
    for (int32_t i = 0; i < m_nOwned; ++i)
        if (m_aOwned[i].nNetworkId == nNetworkId)
            return &m_aOwned[i];
    return nullptr;
}

const CGameEntity_Owner::SPlayer* CGameEntity_Owner::FindPlayer(uint8_t nPeer) const
{
    for (int32_t i = 0; i < m_nPlayers; ++i)
        if (m_aPlayers[i].nPeer == nPeer)
            return &m_aPlayers[i];
    return nullptr;
}

void CGameEntity_Owner::AddPlayer(uint8_t nPeer)
{
    LogPrintf("%0.3f CGameEntity_Owner addPlayer %d start -- isHost %d\n", GetEngineClockTime(), nPeer,
              Network::CNetworkSessions::Get().LocalPlayerHasRole(0) ? 1 : 0);
    if (m_nPlayers >= kMaxPlayers || HasPlayer(nPeer))
        return;
    // The new player takes the lowest free bit: with 0, 1 and 3 in use it gets 2. At most 31
    // players are recorded at this point, so a free bit in 0 to 31 exists.
    uint32_t nUsed = 0;
    for (int32_t i = 0; i < m_nPlayers; ++i)
        nUsed |= 1u << m_aPlayers[i].nBit;
    int32_t nBit = 0;
    while (nBit < 31 && ((nUsed >> nBit) & 1u))
        ++nBit;
    m_aPlayers[m_nPlayers++] = SPlayer{nPeer, nBit, 0.0f};
    if (nPeer == GetLocalPeerId())
        return;
    m_nRemoteChannels |= ChannelBit(nPeer);
    for (int32_t i = 0; i < m_nOwned; ++i)
        m_aOwned[i].nPendingPlayers |= 1u << nBit;
    LogPrintf("%0.3f CGameEntity_Owner addPlayer %d\n", GetEngineClockTime(), nPeer);
    StartCampSave();
}

void CGameEntity_Owner::PlayerEnteredSession(uint8_t nPeer)
{
    const SPlayer* pPlayer = FindPlayer(nPeer);
    if (!pPlayer)
    {
        AddPlayer(nPeer);
        return;
    }
    if (nPeer == GetLocalPeerId())
        return;
    for (int32_t i = 0; i < m_nOwned; ++i)
        m_aOwned[i].nPendingPlayers |= 1u << pPlayer->nBit;
    LogPrintf("%0.3f CGameEntity_Owner player %d entered the session\n", GetEngineClockTime(), nPeer);
    StartCampSave();
}

void CGameEntity_Owner::RemovePlayer(uint8_t nPeer)
{
    for (int32_t i = 0; i < m_nPlayers;)
    {
        // The swapped-in player is examined next, hence no increment. Each record carries its own
        // bit, so moving it leaves the pending masks valid.
        if (m_aPlayers[i].nPeer == nPeer)
            m_aPlayers[i] = m_aPlayers[--m_nPlayers];
        else
            ++i;
    }
    if (nPeer != GetLocalPeerId())
        m_nRemoteChannels &= ~ChannelBit(nPeer);
}

void CGameEntity_Owner::Update()
{
    ScreenPrintf("CGameEntity_Owner : Nb Players %d, Nb Owned entities %d, CampSavestatus %d", m_nPlayers, m_nOwned,
                 m_nCampSaveStatus);
    const float fFrame = GetGameFrameTime();
    for (int32_t i = 0; i < m_nPlayers; ++i)
        m_aPlayers[i].fTimeSinceAdded += fFrame;
    // About five full walks a second: 640 owned entities and a frame of 0.03125 s give 100 + 1 =
    // 101 sends. The extra one keeps a small table moving when the product rounds down to 0.
    const int32_t nBudget = int32_t(float(m_nOwned) * 5.0f * fFrame) + 1;
    int32_t nSent = 0;
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    static uint8_t s_aPacket[CEntityDataManager::kPacketBytes]; // main thread
    while (m_nCursor < m_nOwned && nSent < nBudget)
    {
        SOwned& entry = m_aOwned[m_nCursor++];
        CGameEntity* pEntity = pManager ? pManager->FindByNetworkId(entry.nNetworkId) : nullptr;
        // Skipped entries cost no budget. One whose entity is missing or not synchronised keeps
        // its bits and is tried again on the next walk.
        if (!entry.nPendingPlayers || !pEntity || !pEntity->IsNetworkSynchronised())
            continue;
        int32_t nLength = 0;
        if (!pEntity->BuildStatePacket(s_aPacket, int32_t(sizeof s_aPacket), &nLength))
            nLength = 0;
        uint32_t nRemote = 0;
        bool bLocal = m_nPlayers == 0;
        for (int32_t i = 0; i < m_nPlayers; ++i)
        {
            if (!((entry.nPendingPlayers >> m_aPlayers[i].nBit) & 1u))
                continue;
            if (m_aPlayers[i].nPeer == GetLocalPeerId())
                bLocal = true;
            else
                nRemote |= ChannelBit(m_aPlayers[i].nPeer);
        }
        CEntity_NetworkReliable::Get().Queue(s_aPacket, nLength, pEntity, nRemote, bLocal);
        entry.nPendingPlayers = 0;
        ++nSent;
    }
    if (m_nCursor >= m_nOwned)
        m_nCursor = 0;

    if (m_nCampSaveStatus == 1)
    {
        m_fCampSaveTimer -= fFrame;
        if (m_fCampSaveTimer <= 0.0f)
        {
            m_fCampSaveTimer = 1.0f;
            const ICampEntities* pCamp = GetCampEntities();
            const int32_t nRestored = pCamp ? pCamp->GetRestoredCount() : 0;
            bool bAllSent = true;
            // A negative id keeps the wait going, an id absent from the table counts as sent, and
            // with nothing restored the wait ends at the first check.
            for (int32_t i = 0; i < nRestored && bAllSent; ++i)
            {
                const int32_t nId = pCamp->GetRestoredId(i);
                const SOwned* pOwned = FindOwned(nId);
                bAllSent = nId >= 0 && !(pOwned && pOwned->nPendingPlayers);
            }
            if (bAllSent)
            {
                m_nCampSaveStatus = 2;
                m_fCampSaveTimer = 0.5f;
            }
        }
    }
    else if (m_nCampSaveStatus == 2)
    {
        m_fCampSaveTimer -= fFrame;
        if (m_fCampSaveTimer <= 0.0f)
        {
            LogPrintf("%.3f, sending e_NetworkEvent_Camp_AllSavedObjectsNetworkUpdated\n", GetEngineClockTime());
            const ICampEntities* pCamp = GetCampEntities();
            const CGameEntity* pCampEntity = pCamp ? pCamp->GetCampEntity() : nullptr;
            if (MainGameGetLevelKind() != e_LevelKind_Menu && pCampEntity)
                CGameEntity::SendNetworkEvent(pCampEntity->GetNetworkId(), kCampAllSentEvent, nullptr, false, false);
            // The status ends at 3 even when the menu level or a missing camp entity kept the
            // event from being sent.
            m_nCampSaveStatus = 3;
        }
    }
}

// Restarts from any status. The first check comes after 1 s and the settling takes 0.5 s more, so
// the event leaves 1.5 s later at the earliest.
void CGameEntity_Owner::StartCampSaveAsHost()
{
    LogPrintf("%.3f CGameEntity_Owner SetIsDispatcherAtLoading\n", GetEngineClockTime());
    m_nCampSaveStatus = 1;
    m_fCampSaveTimer = 1.0f;
    if (const ICampEntities* pCamp = GetCampEntities())
        if (CGameEntity* pCampEntity = pCamp->GetCampEntity())
            pCampEntity->SendDrawMessage(kCampSaveDrawMessage, nullptr, 0);
}

// Goes straight to status 2, so the event is due after 1 s without a check of the restored
// objects.
void CGameEntity_Owner::StartCampSaveAsClient()
{
    m_nCampSaveStatus = 2;
    m_fCampSaveTimer = 1.0f;
    if (const ICampEntities* pCamp = GetCampEntities())
        if (CGameEntity* pCampEntity = pCamp->GetCampEntity())
            pCampEntity->SendDrawMessage(kCampSaveDrawMessage, nullptr, 0);
}

// Acts for role 0 on level kind 1 and for role 1 on the other kinds; any other pairing leaves the
// status as it was.
void CGameEntity_Owner::StartCampSave()
{
    const Network::CNetworkSessions& sessions = Network::CNetworkSessions::Get();
    const int32_t nKind = MainGameGetLevelKind();
    if (sessions.LocalPlayerHasRole(0) && nKind == 1)
        StartCampSaveAsHost();
    else if (sessions.LocalPlayerHasRole(1) && nKind != 1)
        StartCampSaveAsClient();
}
