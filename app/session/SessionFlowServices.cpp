/*
 * Adapts the session flow's two interfaces to the running game: session calls are forwarded to the
 * network singletons, and quest questions are answered from the game database and the raid info.
 * The adapters hold no session state of their own; the quest one keeps just a borrowed database
 * pointer. InstallSessionServices ties it together by registering the host-change handler, setting
 * that pointer and handing both adapters to the game object. From then on a host change reaches
 * OnLocalHostChange, which starts or stops the cloud save according to its current state.
 */
#include "app/session/SessionFlowServices.h"

#include "app/MainGame.h"
#include "engine/foundation/debug/Log.h"
#include "game/data/database/XmlDataSets.h"
#include "game/levels/level/RaidInfo.h"
#include "net/lobby/RoomEvents.h"
#include "net/object/NetworkLayer.h"
#include "app/level/LoadingScreenThread.h"
#include "game/entities/network/EntityDispatcher.h"
#include "net/session/NetworkRights.h"
#include "net/session/NetworkSessions.h"
#include "online/http/SaveHttp.h"

namespace
{
// The flow and the network layer each have their own SSessionRequest, so the values are carried
// across field by field. A field added to one struct does not reach the other until it is copied
// here as well.
Network::SSessionRequest ToNetworkRequest(const SSessionRequest& request)
{
    Network::SSessionRequest out;
    out.nQuestId = request.nQuestId;
    out.nProfileLevel = request.nProfileLevel;
    out.nKind = request.nKind;
    out.pParameter = request.pParameter;
    return out;
}
} // namespace

void CNetworkSessionTables::CreateSession(const SSessionRequest& request)
{
    Network::CNetworkSessions::Get().CreateSession(ToNetworkRequest(request));
}

void CNetworkSessionTables::Next(int32_t nPlayer, const SSessionRequest& request)
{
    Network::CNetworkSessions::Get().Next(nPlayer, ToNetworkRequest(request));
}

void CNetworkSessionTables::Join()
{
    Network::CNetworkSessions::Get().Join();
}

bool CNetworkSessionTables::IsJoinNeeded()
{
    return Network::CNetworkSessions::Get().IsJoinNeeded();
}

void CNetworkSessionTables::GetLocalSession(uint8_t& nOwner, int32_t& nSession)
{
    const Network::SSessionName& name = Network::CNetworkSessions::Get().GetLocalSession();
    nOwner = name.nOwner;
    nSession = name.nNumber;
}

int32_t CNetworkSessionTables::GetRoleOwner(int32_t nRole)
{
    return Network::CNetworkSessions::Get().GetRoleOwner(nRole);
}

bool CNetworkSessionTables::GetPresentPlayerByte(int32_t nPlayer, uint8_t& nOut)
{
    const Network::SPlayerRecord* pRecord = Network::CNetworkSessions::Get().FindPresentPlayer(nPlayer);
    // With no record the result is false and nOut keeps the caller's value, so callers must test
    // the return before reading it.
    if (!pRecord)
        return false;
    nOut = pRecord->nSession;
    return true;
}

bool CNetworkSessionTables::GetFuturePlayerByte(int32_t nPlayer, uint8_t& nOut)
{
    const Network::SPlayerRecord* pRecord = Network::CNetworkSessions::Get().FindFuturePlayer(nPlayer);
    if (!pRecord)
        return false;
    nOut = pRecord->nSession;
    return true;
}

bool CNetworkSessionTables::GetPresentPlayerRaidLevel(int32_t nPlayer, int32_t& nLevel)
{
    const Network::SPlayerRecord* pRecord = Network::CNetworkSessions::Get().FindPresentPlayer(nPlayer);
    // Zero and negative levels count as no raid level: a record holding 0 gives false and leaves
    // nLevel untouched, one holding 3 gives true and 3.
    if (!pRecord || pRecord->nRaidLevel <= 0)
        return false;
    nLevel = pRecord->nRaidLevel;
    return true;
}

int32_t CNetworkSessionTables::GetConnectionState()
{
    return Network::GetLocalConnection().GetState();
}

void CNetworkSessionTables::LeaveNetworkGame()
{
    Network::CWDM2Connection& connection = Network::GetLocalConnection();
    // The peers are disconnected before the connection is reset, and the lobby restarts last, once
    // the old game's connection state has been cleared.
    connection.DisconnectAll();
    connection.Reset(true);
    Network::CLobbyController::Get().Restart();
}

bool CNetworkSessionTables::GetStoredInvite(uint64_t& nLobby, int32_t& nKind)
{
    return Network::GetStoredLobbyInvite(nLobby, nKind);
}

bool CNetworkSessionTables::IsRoomInLobby(uint64_t nLobby)
{
    const MatchMaking::Room* pRoom = MatchMaking::Room::GetSession();
    // Without a current room the answer is false, whatever lobby id is asked for.
    return pRoom && pRoom->m_nLobbyId == nLobby;
}

void CNetworkSessionTables::ClearInviteJoinPending()
{
    Network::SetInviteJoinPending(0);
    Network::ClearJoinRequest();
}

bool CGameDataQuests::ResolveLevelPath(int32_t nQuestId, char* pOut, int32_t nSize)
{
    // The size is tested before the cast because a negative int32_t would turn into a huge size_t:
    // -1 would announce a nearly unlimited buffer.
    return nSize > 0 && CRaidInfo::Get().GetQuestLevelPath(pOut, static_cast<size_t>(nSize), nQuestId);
}

bool CGameDataQuests::IsKnownQuest(int32_t nQuestId)
{
    return m_pGameData && m_pGameData->FindObjectIndexById(static_cast<uint32_t>(nQuestId)) >= 0;
}

bool CGameDataQuests::IsOneTimeQuest(int32_t nQuestId)
{
    // Without a database a quest is reported as not one-time, the same answer as for a repeatable
    // quest.
    if (!m_pGameData)
        return false;
    const SQuestRecord* pQuest = m_pGameData->GetQuest(m_pGameData->FindObjectIndexById(static_cast<uint32_t>(nQuestId)));
    return pQuest && pQuest->bOneTime;
}

CNetworkSessionTables& GetNetworkSessionTables()
{
    static CNetworkSessionTables s_tables; // main thread
    return s_tables;
}

CGameDataQuests& GetGameDataQuests()
{
    static CGameDataQuests s_quests; // main thread
    return s_quests;
}

void OnLocalHostChange(bool bBecameHost)
{
    // Read once at the top, so the tests below judge the state as it was before Stop or
    // StartHosting is called.
    const int32_t nCloud = SaveHTTP::GetState();
    if (!bBecameHost)
    {
        // A host of the cloud camp hands its lock on; a player that only held a token has nothing to stop.
        if (SaveHTTP::IsShortState(nCloud))
            return;
        LogPrintf("#(%0.3f) [Session] No Longer HOST\n", GetNetworkTime());
        SaveHTTP::Stop();
        return;
    }
    if (GetLocalPeerId() != Network::kPeerNone)
    {
        const char* pName = SaveHTTP::GetStateName(nCloud);
        // The name may be null, and passing null to %s is undefined, so an empty string stands in.
        LogPrintf("#(%0.3f) [Session] Become HOST, saveHTTP status %s\n", GetNetworkTime(), pName ? pName : "");
    }
    // Outside the short states there is no cloud camp to take over, so becoming host ends here
    // with at most the log line above.
    if (!SaveHTTP::IsShortState(nCloud))
        return;
    // A player of the cloud camp takes it over: it dispatches the entity ids, holds the camp's lock, brings
    // the camp down and asks everybody's rights again.
    if (GetLoaderFlags().bLoadDone.load())
        if (CGameEntity_Dispatcher* pDispatcher = CGameEntity_Dispatcher::Get())
            pDispatcher->Update(true);
    LogPrintf("#(%0.3f) [Session] Become HOST SaveHTTP::IsInShortLoop is over\n", GetNetworkTime());
    SaveHTTP::StartHosting(SCloudLock{});
    SaveHTTP::Download();
    Network::CNetworkRights::Get().FlagAllForFetch();
}

// The database pointer is kept, not copied, so pGameData must outlive its use by the quest
// adapter. Calling this again replaces the pointer in the same static adapter.
void InstallSessionServices(CMainGame& game, const CGameDataXML* pGameData)
{
    Network::CNetworkSessions::SetHostChangeHandler(&OnLocalHostChange);
    GetGameDataQuests().SetGameData(pGameData);
    game.SetSessionServices(&GetNetworkSessionTables(), &GetGameDataQuests());
}
