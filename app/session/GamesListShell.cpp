// The games list's hooks into the main game, the Steam stand-in, the lobbies and the connection: the start
// menu's error and connection screens, camp sessions, sign-in and the ticket's owner, the hosted camp's
// lobby (its save id in the lobby's binary value), hosting and joining on the game ports.
#include "app/MainGame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/foundation/debug/Log.h"
#include "game/entities/session/MainGameValues.h"
#include "game/levels/level/RaidInfo.h"
#include "net/lobby/LobbyController.h"
#include "net/lobby/MatchMaking.h"
#include "net/lobby/RoomEvents.h"
#include "net/connection/WDM2Connection.h"
#include "platform/steam/SteamPC.h"
#include "engine/foundation/text/GlyphText.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/popups/MenuChoiceList.h"
#include "ui/frontend/title/MenuError.h"
#include "ui/frontend/online/MenuGamesList.h"
#include "ui/frontend/online/MenuJoinRaid.h"
#include "ui/frontend/online/MenuManageAllMember.h"
#include "ui/frontend/online/MenuManageCamp.h"
#include "ui/hud/QuestMenuShell.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/TextTable.h"
#include "game/data/quests/QuestRecords.h"
#include "net/lobby/FriendHelper.h"
#include "net/object/NetworkObject.h"
#include "net/session/NetworkSessions.h"
#include "net/session/NetworkRights.h"
#include "online/http/CloudRightsService.h"

namespace
{
// Each of these holds the table that was in place before the install and goes back at uninstall.
// The quest hooks differ: a single entry of the saved table is restored, not the whole.
CMenuGamesList::SShellHooks s_PreviousGamesListHooks; // main thread
CMenuManageCamp::SShellHooks s_PreviousManageCampHooks; // main thread
CMenuJoinRaid::SShellHooks s_PreviousJoinRaidHooks;     // main thread
CMenuManageAllMember::SShellHooks s_PreviousMemberHooks; // main thread
QuestMenus::SHooks s_QuestHooksBefore;                  // main thread
bool s_bQuestRaidsInstalled = false;
Network::FInvitationAccepted s_pfnInvitationsBefore = nullptr; // main thread
// A handler saved before the install may itself be null, so the pointer cannot tell whether there
// is something to restore. This flag and the one for the invite dialog do.
bool s_bInvitationsInstalled = false;
// The players' rights of a hosted cloud camp come from the cloud-save service while the game lasts.
CCloudRightsService s_CloudRights; // main thread

// The game's invite dialog: the choice list under the raid joining screen's invite command, one choice a
// recent player (his persona name); the player chosen is invited to the lobby.
struct SInviteDialog
{
    // The lobby the list was opened for. It is compared with the current room when the answer
    // arrives, because the list can stay open while the player leaves.
    uint64_t nLobby = 0;
    uint64_t anUsers[CMenuChoiceList::kMaxChoices] = {};
    GlyphCode aaNames[CMenuChoiceList::kMaxChoices][FriendHelper::kMaxPersonaChars + 1] = {};
    // Number of rows filled. Row i of the ids, row i of the names and choice i of the menu are the
    // same player, which is what lets the answer serve directly as an index.
    int32_t nUsers = 0;
};
SInviteDialog s_InviteDialog;                                          // main thread
Network::CLobbyController::FShowInviteDialog s_pfnInviteDialogBefore = nullptr; // main thread
bool s_bInviteDialogInstalled = false;

// The answer is the index of the chosen row. With three players listed, 0 to 2 invite someone; a
// negative answer or 3 and above ends here without an invitation.
void OnInviteChosen(int32_t nAnswer)
{
    const SInviteDialog& dialog = s_InviteDialog;
    if (nAnswer < 0 || nAnswer >= dialog.nUsers)
        return;
    // Having some room is not enough: the player may have moved to another lobby while the list
    // was open, and the invitation must not go out for that one.
    const MatchMaking::Room::InternalInfoRoom* pRoom = MatchMaking::Room::GetSession(0);
    if (!pRoom || pRoom->GetId() != dialog.nLobby)
    {
        LogPrintf("Invite dialog: the lobby was left, nobody is invited\n");
        return;
    }
    Network::CLobbyController::Get().InviteToLobby(dialog.anUsers[nAnswer]);
}

// Fills the dialog state and the menu's rows together, then shows the list; the choice comes back
// later through OnInviteChosen. Without a menu list or a choice menu it returns before touching
// the state.
void ShowInviteDialog(uint64_t nLobby, const uint64_t* pUsers, int32_t nUsers)
{
    CEIHM_MenuList* pMenus = GetMenuList();
    if (!pMenus)
        return;
    pMenus->PushMenu(kMenuChoiceList, 1, 0);
    CMenuChoiceList* pChoices = CMenuChoiceList::Get();
    if (!pChoices)
        return;
    SInviteDialog& dialog = s_InviteDialog;
    // Each opening starts from an empty dialog, so ids and names from an earlier lobby cannot be
    // picked by a new answer.
    dialog = SInviteDialog();
    dialog.nLobby = nLobby;
    pChoices->ClearChoices();
    // A null user list gives an empty menu, and players beyond the menu's capacity are left out.
    // The row count grows in step with AddChoice; skipping one without the other would invite the
    // wrong player.
    for (int32_t i = 0; pUsers && i < nUsers && dialog.nUsers < CMenuChoiceList::kMaxChoices; ++i)
    {
        GlyphCode* pName = dialog.aaNames[dialog.nUsers];
        TextToGlyphs(pName, FriendHelper::GetFriendName(pUsers[i]), FriendHelper::kMaxPersonaChars + 1);
        dialog.anUsers[dialog.nUsers++] = pUsers[i];
        pChoices->AddChoice(pName, nullptr);
    }
    // The list hangs directly under the invite command: same left edge and width, its top at the
    // command's top plus its height.
    pChoices->ShowAt(CMenuJoinRaid::kInviteCommandX, CMenuJoinRaid::kCommandY + CMenuJoinRaid::kCommandHeight,
                     CMenuJoinRaid::kCommandWidth, &OnInviteChosen);
}

// Where a player present in the game is heading, from the session tables' future record.
bool FindFuture(uint8_t nOwner, CMenuJoinRaid::SFuturePlayer* pOut)
{
    // Without a future record the function returns false and leaves the output as it was, so
    // callers must check the result before reading it.
    const Network::CNetworkSessions& sessions = Network::CNetworkSessions::Get();
    const Network::SSessionPlayer* pRecord = sessions.FindFutureRecord(nOwner);
    if (!pRecord)
        return false;
    pOut->bInSession = static_cast<uint8_t>(pRecord->info.nSession);
    pOut->nQuestId = static_cast<uint32_t>(pRecord->info.params.nQuestId);
    pOut->nLevel = pRecord->info.params.nRaidLevel;
    // The number of players is counted over the session tables, while the quest, level and player
    // limit come from this one player's record.
    pOut->nPlayers = sessions.CountSessionPlayers(pRecord->info.nSession);
    pOut->nMaxPlayers = pRecord->info.params.nMaxPlayers;
    return true;
}

// The raids other players head for with that quest: their future records in the session tables.
int32_t RaidsOnQuest(uint32_t nQuestId, QuestMenus::SRaidOnQuest* pOut, int32_t nMax)
{
    const Network::CNetworkSessions& sessions = Network::CNetworkSessions::Get();
    uint8_t owners[32];
    // At most 32 owners are considered, whatever room the caller offers; the caller's own limit is
    // applied in the loop.
    const int32_t nOwners = sessions.GetFutureOwnersWithQuest(owners, 32, static_cast<int32_t>(nQuestId));
    const uint8_t nLocal = ::GetLocalPeerId();
    int32_t n = 0;
    for (int32_t i = 0; i < nOwners && n < nMax; ++i)
    {
        CMenuJoinRaid::SFuturePlayer future;
        // The local player is not one of the other raids, and an owner whose record cannot be
        // found has nothing to show. Since n grows after this test, the output has no gaps: owners
        // 1, 2 and 3 with 2 local fill entries 0 and 1.
        if (owners[i] == nLocal || !FindFuture(owners[i], &future))
            continue;
        QuestMenus::SRaidOnQuest& raid = pOut[n++];
        raid.nOwner = owners[i];
        raid.nLevel = future.nLevel;
        raid.nPlayers = future.nPlayers;
        raid.nMaxPlayers = future.nMaxPlayers;
        const Network::CWDM2Connection::SPlayerInfo* pInfo = Network::CWDM2Connection::GetPlayerInfo(owners[i]);
        // The raid stays in the list even when its owner's name cannot be found; the name is then
        // an empty string. A name longer than the field is cut, still ending in a zero.
        const char* pName = pInfo ? FriendHelper::GetFriendName(pInfo->nSteamId) : nullptr;
        std::snprintf(raid.szName, sizeof(raid.szName), "%s", pName ? pName : "");
    }
    return n;
}
// The lobby controller's request states that the join hook tells apart. Any other value is treated
// there as a failed request.
constexpr int32_t kLobbyPending = 1;
constexpr int32_t kLobbyDone = 2;
constexpr int32_t kQuestNone = -1;

// The live connection if there is one, otherwise the local one, so the result is not null and the
// hooks use it unchecked. They ask again on each call rather than keep the pointer, because the
// answer changes once a connection goes live.
Network::CWDM2Connection* GamesListConnection()
{
    Network::CWDM2Connection* pLive = Network::CWDM2Connection::GetLive();
    return pLive ? pLive : &Network::GetLocalConnection();
}
} // namespace

// For each menu a fresh table is filled, swapped in, and the one it replaces is kept for
// uninstalling. The lambdas capture nothing and find the game, controller or connection when
// called, so the tables stay valid while those objects come and go; a hook that needs the main
// game does nothing or returns false without one.
void InstallGamesListShell()
{
    CMenuGamesList::SShellHooks hooks;
    hooks.pfnShowError = [](int32_t nTextId, int32_t nLines, bool bLeave, void (*pfnDismissed)()) {
        CMainGame* pGame = GetMainGame();
        if (!pGame)
            return;
        // The menu's callback takes no argument while the completion receives an answer, so the
        // lambda drops the answer. Without a callback the completion stays empty.
        CMainGame::StartMenuErrorCompletion completion;
        if (pfnDismissed)
            completion = [pfnDismissed](int32_t) { pfnDismissed(); };
        pGame->ShowStartMenuError(nTextId, nLines, bLeave ? 1 : 0, std::move(completion));
    };
    hooks.pfnShowErrorText = [](const GlyphCode* pText, bool bLeave) {
        CMainGame* pGame = GetMainGame();
        if (!pGame)
            return;
        // The error screen is opened first with text id 0, then the ready-made text is set on the
        // menu itself, since this text has no id to pass along.
        pGame->ShowStartMenuErrorValue(0, bLeave ? 1 : 0);
        if (CMenuError* pError = CMenuError::Get())
            pError->SetErrorText(pText, bLeave, nullptr);
    };
    hooks.pfnShowConnection = [] {
        if (CMainGame* pGame = GetMainGame())
            pGame->ShowStartMenuPopup(CRaidInfo::Get().GetCurrentRaidId());
    };
    hooks.pfnShowConfirm = [](int32_t nTextId, void (*pfnAnswer)(int32_t)) {
        if (CMainGame* pGame = GetMainGame())
            pGame->ShowStartMenuPage(nTextId, pfnAnswer);
    };
    hooks.pfnCreateSession = [](int32_t nCampLevel) {
        CMainGame* pGame = GetMainGame();
        return pGame && pGame->CreateSession(static_cast<int32_t>(GetDefaultQuestId()), nCampLevel, kQuestNone);
    };
    hooks.pfnStartQuestSession = [](int32_t nCampLevel) {
        CMainGame* pGame = GetMainGame();
        return pGame && pGame->StartQuestSession(255, static_cast<int32_t>(GetDefaultQuestId()), nCampLevel, kQuestNone);
    };
    hooks.pfnGetLocalSteamId = [](uint64_t* pId) {
        *pId = SteamLocalUserId();
        // Id 0 means that there is no local user, so the caller gets false and must not use the
        // value written.
        return *pId != 0;
    };
    hooks.pfnGetPersonaName = [](char* pName, size_t nCapacity) {
        const char* pPersona = SteamPersonaName();
        if (!pPersona)
            return false;
        std::snprintf(pName, nCapacity, "%s", pPersona);
        return true;
    };
    hooks.pfnStartSignIn = [] { Network::CLobbyController::Get().StartOnline(); };
    // Until the controller has stepped once after the sign-in began, its state is the one before it: the
    // sign-in is going on (1).
    hooks.pfnGetLobbyState = [] {
        const Network::CLobbyController& controller = Network::CLobbyController::Get();
        return controller.IsStarting() ? int32_t(1) : controller.GetOnlineState();
    };
    hooks.pfnJoinLobby = [](uint64_t nLobbyId) {
        return Network::CLobbyController::Get().JoinLobby(&Network::Game::Get(), nLobbyId);
    };
    hooks.pfnGetLobbyJoinResult = [](uint32_t* pSaveId) {
        // Polled by the menu: waiting while the request is pending, joined once the room's save id
        // could be read, 0 for every failure. The status is tested before the room, so a room is
        // not judged while its request still runs.
        const int32_t nStatus = Network::CLobbyController::Get().GetRequestStatus();
        if (nStatus == kLobbyPending)
            return int32_t(CMenuGamesList::e_LobbyJoin_Waiting);
        const MatchMaking::Room::InternalInfoRoom* pRoom = Network::Game::Get().GetRoom();
        if (nStatus != kLobbyDone || !pRoom)
            return int32_t(0);
        const MatchMaking::SBinProperty bin = pRoom->GetBinProperty(0);
        int32_t nSave = 0;
        // The lobby's value must be exactly the four bytes of one int32. A missing value or one of
        // eight bytes is refused instead of being read in part.
        if (!bin.pData || bin.nLength != sizeof(nSave))
            return int32_t(0);
        // Copied byte by byte because the property is raw data with no promise of alignment. A
        // save id of 1200 is handed on as 1200; 0 or a negative number makes the join fail without
        // writing the output.
        std::memcpy(&nSave, bin.pData, sizeof(nSave));
        if (nSave <= 0)
            return int32_t(0);
        *pSaveId = static_cast<uint32_t>(nSave);
        return int32_t(CMenuGamesList::e_LobbyJoin_Joined);
    };
    hooks.pfnCreateLobby = [](uint32_t nSaveId, uint32_t) {
        return Network::CLobbyController::Get().CreateLobby(&Network::Game::Get(), static_cast<int32_t>(nSaveId));
    };
    hooks.pfnRestartLobbies = [] { Network::CLobbyController::Get().Restart(); };
    // Leaving the lobby drops every peer link; a game in no room any more closes its connection.
    Network::Game::Get().m_pDisconnectAll = [] { GamesListConnection()->DisconnectAll(); };
    Network::Game::Get().m_pCloseConnection = [] { GamesListConnection()->Close(); };
    hooks.pfnHost = [](int32_t nWebId) {
        // The host admits the joining players with their rights on this camp.
        Network::CNetworkRights::Get().SetRightsService(&s_CloudRights);
        LogPrintf("Games list: the cloud-save service gives the players' rights\n");
        // The rights service is set above before the connection starts hosting, so it is already
        // there when the first player is admitted.
        Network::CWDM2Connection* pConnection = GamesListConnection();
        pConnection->InitForHosting(nWebId, SteamLocalUserId());
        // Hosting can be started again on a connection that is already listening; it then keeps
        // its ports instead of opening them a second time.
        if (!pConnection->IsListening())
            pConnection->Listen(CMenuGamesList::kGamePort, CMenuGamesList::kVoicePort);
    };
    hooks.pfnJoin = [](int32_t nWebId, uint64_t nLocalId, const char* pHost, uint16_t nGame, uint16_t nVoice,
                       uint16_t nQuery) {
        // The connection is set up for joining before it connects, and it listens on the same game
        // and voice port numbers it was told to reach. A failed connect is logged and does not
        // stop the listening; the menu follows the outcome through the connection state hook.
        Network::CWDM2Connection* pConnection = GamesListConnection();
        pConnection->InitForJoining(nWebId, nLocalId);
        if (!pConnection->Connect(pHost, nGame, nVoice, nQuery))
            LogPrintf("Games list: no connection to %s\n", pHost);
        if (!pConnection->IsListening())
            pConnection->Listen(nGame, nVoice);
    };
    hooks.pfnGetConnectionState = [] {
        // States up to e_Ok pass through with their own numbers, so the menu's values must match
        // the connection's up to there. Whatever lies above becomes the menu's single failed
        // state.
        const uint32_t nState = GamesListConnection()->GetState();
        return nState <= Network::CWDM2Connection::e_Ok ? static_cast<int32_t>(nState)
                                                       : int32_t(CMenuGamesList::e_Connection_Failed);
    };
    hooks.pfnSetMaxPlayers = [](uint32_t nPlayers) { GamesListConnection()->SetMaxPlayers(nPlayers); };
    s_PreviousGamesListHooks = CMenuGamesList::SetShellHooks(hooks);

    CMenuManageCamp::SShellHooks camp;
    camp.pfnGetLevelKind = [] { return MainGameGetLevelKind(); };
    camp.pfnShowConfirm = hooks.pfnShowConfirm;
    // The players' rights are fetched again from the service, then spread to every peer.
    camp.pfnRightsChanged = [] { Network::CNetworkRights::Get().FlagAllForFetch(); };
    s_PreviousManageCampHooks = CMenuManageCamp::SetShellHooks(camp);

    CMenuJoinRaid::SShellHooks join;
    join.pfnGetPresentOwners = [](uint8_t* pOwners, int32_t nMax) {
        return Network::CNetworkSessions::Get().GetPresentOwners(pOwners, nMax);
    };
    join.pfnGetLocalOwner = [] { return ::GetLocalPeerId(); };
    join.pfnGetSteamId = [](uint8_t nOwner) {
        const Network::CWDM2Connection::SPlayerInfo* pInfo = Network::CWDM2Connection::GetPlayerInfo(nOwner);
        // An owner without player info gets id 0 here and web id -1 in the next hook; callers must
        // treat these as unknown.
        return pInfo ? pInfo->nSteamId : uint64_t(0);
    };
    join.pfnGetWebId = [](uint8_t nOwner) {
        const Network::CWDM2Connection::SPlayerInfo* pInfo = Network::CWDM2Connection::GetPlayerInfo(nOwner);
        return pInfo ? pInfo->nWebId : int32_t(-1);
    };
    join.pfnFindFuturePlayer = FindFuture;
    join.pfnDescribeQuest = [](uint32_t nQuestId, CMenuJoinRaid::SQuestView* pOut) {
        const CGameDataXML* pData = CGameDataXML::Get();
        // The id is turned into an index first, because the view needs both the index and the
        // record. Missing data, an unknown id and an index without a record all return false
        // before the view is written.
        const int32_t nIndex = pData ? pData->FindObjectIndexById(nQuestId) : -1;
        const SQuestRecord* pQuest = nIndex >= 0 ? pData->GetQuestRecord(nIndex) : nullptr;
        if (!pQuest)
            return false;
        pOut->nQuestIndex = nIndex;
        pOut->pQuestName = CTextTable::GetText(pQuest->nTitleTextId);
        pOut->nRaidId = pQuest->nLevelId;
        const SRaidRecord* pRaid = CRaidInfo::Get().FindRaid(pQuest->nLevelId);
        // A quest whose raid is not found still counts as described: the flag is false and the
        // raid name null, so the name needs a check before use.
        pOut->bRaidFound = pRaid != nullptr;
        pOut->pRaidName = pRaid ? CTextTable::GetText(pRaid->nTitleId) : nullptr;
        return true;
    };
    join.pfnGetFriendName = [](uint64_t nSteamId, char* pName, size_t nCapacity) {
        const char* pFriend = FriendHelper::GetFriendName(nSteamId);
        if (!pFriend)
            return false;
        std::snprintf(pName, nCapacity, "%s", pFriend);
        return true;
    };
    join.pfnInviteFriends = [] { Network::CLobbyController::Get().OpenInviteDialog(); };
    join.pfnHasRight = [](int32_t nRight) {
        return Network::CNetworkRights::Get().HasRight(::GetLocalPeerId(), nRight);
    };
    join.pfnStartQuestSession = [](uint8_t nOwner, uint32_t nQuestId, int32_t nLevel) {
        CMainGame* pGame = GetMainGame();
        // The chosen player's owner id goes in as the first argument, where the games list's own
        // hook passes 255.
        return pGame && pGame->StartQuestSession(nOwner, static_cast<int32_t>(nQuestId), nLevel, kQuestNone);
    };
    join.pfnShowConnection = [](int32_t nRaidId) {
        if (CMainGame* pGame = GetMainGame())
            pGame->ShowStartMenuPopup(nRaidId);
    };
    join.pfnSetMainGameState = [](int32_t nState) {
        if (CMainGame* pGame = GetMainGame())
            pGame->SetState(nState);
    };
    s_PreviousJoinRaidHooks = CMenuJoinRaid::SetShellHooks(join);
    // A friend's invitation accepted on the platform takes the player to the games list on its lobby.
    s_pfnInvitationsBefore = Network::SetInvitationAcceptedHandler([] {
        if (CMainGame* pGame = GetMainGame())
            pGame->OnInviteAccepted();
    });
    s_bInvitationsInstalled = true;
    s_pfnInviteDialogBefore = Network::CLobbyController::SetInviteDialog(&ShowInviteDialog);
    s_bInviteDialogInstalled = true;

    CMenuManageAllMember::SShellHooks members;
    members.pfnGetPresentPlayers = [](uint64_t* pIds, int32_t nMax) {
        uint8_t owners[CMenuManageAllMember::kMaxPresent];
        // The request is limited both by the local array and by the caller's, so neither can
        // overflow.
        const int32_t n = Network::CNetworkSessions::Get().GetPresentOwners(owners, std::min<int32_t>(nMax, CMenuManageAllMember::kMaxPresent));
        int32_t k = 0;
        // Owners without player info are skipped and the ids closed up. With five owners present
        // and one unknown, four ids are written and 4 is returned.
        for (int32_t i = 0; i < n; ++i)
            if (const Network::CWDM2Connection::SPlayerInfo* pInfo = Network::CWDM2Connection::GetPlayerInfo(owners[i]))
                pIds[k++] = pInfo->nSteamId;
        return k;
    };
    members.pfnGetFriendName = join.pfnGetFriendName;
    members.pfnGetOwnRank = [] {
        // The live record's fields are gathered into the form GetPreset takes, which turns them
        // into a rank. The record's flags are compared with zero to become booleans. A local
        // player without a record has rank -1.
        const Network::CNetworkRights::SRecord* pRecord = Network::CNetworkRights::Get().FindRecord(::GetLocalPeerId());
        if (!pRecord)
            return int32_t(-1);
        Network::SRightsFields fields;
        fields.bRead = pRecord->bRead != 0;
        fields.bWrite = pRecord->bWrite != 0;
        fields.bAuthor = pRecord->bAuthor != 0;
        fields.nCategory = pRecord->nCategory;
        fields.nRights = pRecord->nRights;
        return Network::GetPreset(fields);
    };
    members.pfnApplyLiveRights = [](uint64_t nSteamId, int32_t nEdit, const SPlayerRights& rights) {
        const Network::CWDM2Connection::SPlayerInfo* pInfo = Network::CWDM2Connection::GetPlayerInfoBySteamId(nSteamId);
        // Live rights are kept per owner id, so a player who is not connected has nothing to
        // change here. Owner ids 0 to 253 pass; 254 and above are not treated as players.
        if (!pInfo || pInfo->nOwner >= 254)
            return;
        Network::SRightsAnswer answer;
        answer.nPlatformId = nSteamId;
        answer.bAuthor = rights.Author;
        answer.bRead = rights.Read;
        answer.bWrite = rights.Write;
        answer.nCategory = rights.Category;
        answer.nRights = rights.flags;
        Network::CNetworkRights& live = Network::CNetworkRights::Get();
        // Every edit other than the two named ones removes the player's rights. A new kind of edit
        // therefore needs its own branch before this last else.
        if (nEdit == CMenuManageAllMember::e_Live_Update)
            live.UpdatePlayerRights(pInfo->nOwner, answer);
        else if (nEdit == CMenuManageAllMember::e_Live_UpdateOrAdd)
            live.UpdateOrAddPlayerRights(pInfo->nOwner, answer);
        else
            live.RemovePlayerRights(pInfo->nOwner);
    };
    s_PreviousMemberHooks = CMenuManageAllMember::SetShellHooks(members);

    // The briefing's join list reads the same session tables.
    QuestMenus::SHooks quest = QuestMenus::GetHooks();
    // The current table is saved, then one entry is changed in the copy and the whole written
    // back, which leaves the other quest hooks working as they were.
    s_QuestHooksBefore = quest;
    quest.pfnGetRaidsOnQuest = RaidsOnQuest;
    QuestMenus::SetHooks(quest);
    s_bQuestRaidsInstalled = true;
}

// Takes the cloud service away from the rights again. It may run when no camp was hosted: the test
// for a service decides just whether the log line is written, and the release and reset happen
// either way.
void EndCloudRights()
{
    Network::CNetworkRights& rights = Network::CNetworkRights::Get();
    if (rights.HasRightsService())
        LogPrintf("Games list: the cloud-save service no longer gives the players' rights\n");
    s_CloudRights.Release();
    rights.SetRightsService(nullptr);
}

void UninstallGamesListShell()
{
    EndCloudRights();
    // An invitation belongs to the game that accepted it: a game started later in this process must not join
    // that lobby when its player opens the online list.
    CMenuGamesList::ClearInviteLobby();
    // The flag is cleared with the restore, so a second uninstall does not put the now null saved
    // handler over one that somebody else has set since.
    if (s_bInvitationsInstalled)
    {
        Network::SetInvitationAcceptedHandler(s_pfnInvitationsBefore);
        s_pfnInvitationsBefore = nullptr;
        s_bInvitationsInstalled = false;
    }
    if (s_bInviteDialogInstalled)
    {
        Network::CLobbyController::SetInviteDialog(s_pfnInviteDialogBefore);
        s_pfnInviteDialogBefore = nullptr;
        s_bInviteDialogInstalled = false;
        // With the dialog emptied its row count is 0, so an answer from a list still open fails
        // the range test in OnInviteChosen and invites nobody.
        s_InviteDialog = SInviteDialog();
    }
    // These four tables go back without a flag, so this function expects an install before it;
    // otherwise it would put empty tables in place.
    CMenuGamesList::SetShellHooks(s_PreviousGamesListHooks);
    s_PreviousGamesListHooks = {};
    CMenuManageCamp::SetShellHooks(s_PreviousManageCampHooks);
    s_PreviousManageCampHooks = {};
    CMenuJoinRaid::SetShellHooks(s_PreviousJoinRaidHooks);
    s_PreviousJoinRaidHooks = {};
    CMenuManageAllMember::SetShellHooks(s_PreviousMemberHooks);
    s_PreviousMemberHooks = {};
    if (s_bQuestRaidsInstalled)
    {
        // Starts from the hooks as they are now, not from the saved table, and puts back the one
        // entry changed at install. Hooks that other code has set in the meantime survive.
        QuestMenus::SHooks quest = QuestMenus::GetHooks();
        quest.pfnGetRaidsOnQuest = s_QuestHooksBefore.pfnGetRaidsOnQuest;
        QuestMenus::SetHooks(quest);
        s_bQuestRaidsInstalled = false;
    }
}
