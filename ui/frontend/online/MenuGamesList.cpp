/*
 * Signs the player in and then lists, creates, deletes and joins camps kept by the cloud-save
 * service. Update runs one step of a state machine per frame; web requests share a single slot,
 * whose kind tells HandleFinished how to read the answer and what to ask next. A join goes from
 * the lock to the metadata and the checks, then StartJoin either hosts the camp or connects to the
 * lock's holder. Token and local id come from the sign-in states, so the list's requests wait for
 * them. Shell hooks, the double-click time and a pending invitation are file-wide and outlast an
 * opening.
 */
#include "ui/frontend/online/MenuGamesList.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <strings.h>
#include <utility>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/text/ZorvFont.h"
#include "game/data/database/TextTable.h"
#include "net/session/NetworkCampParams.h"
#include "net/session/RightsPresets.h"
#include "net/lobby/SteamAuthenticate.h"
#include "online/http/Maintenance.h"
#include "online/account/MenuPreferences.h"
#include "online/http/SaveHttp.h"
#include "online/account/SaveXMLManager.h"
#include "platform/process/CallTrace.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/popups/MenuChoiceList.h"
#include "ui/frontend/online/MenuConnectSession.h"
#include "ui/frontend/coop/MenuCopyOldSave.h"
#include "ui/frontend/online/MenuManageCamp.h"
#include "ui/frontend/online/PopUpRights.h"
#include "ui/framework/buttons/GameButtons.h"
#include "ui/framework/menus/ListNavigation.h"
#include "game/entities/sound/InterfaceSounds.h"
#include "net/session/NetworkRights.h"
#include "game/entities/session/MenuIds.h"

namespace
{
int s_nInitCalls = 0; // main thread

// What the shell installs and what outlives one opening (main thread).
struct SGamesListShared
{
    CMenuGamesList::SShellHooks hooks;
    float fDoubleClick = CMenuGamesList::kDefaultDoubleClickSeconds;
    uint64_t nInviteLobby = 0;
    bool bInvite = false;
};
SGamesListShared s_Shared;

constexpr const char* kBetaBranches[] = {"vareravevu", "beta_branch", "master_test"};
constexpr int32_t kBetaVersion = 21;
constexpr int32_t kOwnerRank = 0;
constexpr int32_t kGlHttpOk = 200;
constexpr int32_t kGlHttpCreated = 201;
constexpr size_t kLoggedServerText = 200; // characters of a server message in the log
constexpr int32_t kNewCampMaxPlayers = 4;
constexpr int32_t kNewCampFriendlyFire = 10;
constexpr size_t kPersonaNameChars = 127;

const CMenuGamesList::SShellHooks& GamesListHooks()
{
    return s_Shared.hooks;
}

// The text is cut to 200 characters and its control bytes become '?', so a server message cannot
// break up the log. The format must take exactly one string.
void LogServerText(const char* pFormat, const char* pText)
{
    char bounded[kLoggedServerText + 1];
    std::snprintf(bounded, sizeof(bounded), "%s", pText);
    for (char& c : bounded)
        if (c != 0 && (static_cast<unsigned char>(c) < 0x20 || c == 0x7F))
            c = '?';
    LogPrintf(pFormat, bounded);
}

} // namespace

// With 90 seconds, "%d s" becomes "90 s"; a second "%d" is copied as it stands. The destination is
// zeroed first and filled up to its last glyph but one, so the result ends in zero even when cut:
// "in %d" in a capacity of 4 gives "in ".
void CMenuGamesList::BuildMaintenanceText(GlyphCode* pDest, size_t nCapacity, const GlyphCode* pFormat, int32_t nSeconds)
{
    // The text's first "%d" takes the seconds; the text itself is never used as a format. The mark and the
    // number are glyphs of the current code page (their bytes without one).
    std::fill(pDest, pDest + nCapacity, GlyphCode{0});
    if (!pFormat || nCapacity == 0)
        return;
    // Falls back to one glyph per byte when the font conversion yields nothing.
    const auto ToCodePage = [](const char* pText, GlyphCode* pOut, size_t nOut) {
        if (CZorvFont::ToGlyphs(pText, pOut, nOut) > 0)
            return;
        size_t n = 0;
        for (; pText[n] && n + 1 < nOut; ++n)
            pOut[n] = static_cast<GlyphCode>(static_cast<unsigned char>(pText[n]));
        pOut[n] = 0;
    };
    char number[16];
    std::snprintf(number, sizeof(number), "%d", static_cast<int>(nSeconds));
    GlyphCode aNumber[16] = {};
    GlyphCode aMark[4] = {};
    ToCodePage(number, aNumber, std::size(aNumber));
    ToCodePage("%d", aMark, std::size(aMark));
    size_t n = 0;
    bool bPlaced = false;
    for (size_t i = 0; pFormat[i] != 0 && n + 1 < nCapacity; ++i)
    {
        // The glyph at i is not the terminator here, so reading i + 1 stays within the text.
        if (!bPlaced && pFormat[i] == aMark[0] && pFormat[i + 1] == aMark[1])
        {
            for (const GlyphCode* p = aNumber; *p && n + 1 < nCapacity; ++p)
                pDest[n++] = *p;
            bPlaced = true;
            // Steps over the second glyph of the mark; the loop's own step passes the first.
            ++i;
            continue;
        }
        pDest[n++] = pFormat[i];
    }
}

CMenuGamesList::SShellHooks CMenuGamesList::SetShellHooks(const SShellHooks& hooks)
{
    return std::exchange(s_Shared.hooks, hooks);
}

void CMenuGamesList::SetDoubleClickSeconds(float fSeconds)
{
    s_Shared.fDoubleClick = fSeconds;
}

float CMenuGamesList::GetDoubleClickSeconds()
{
    return s_Shared.fDoubleClick;
}

void CMenuGamesList::SetInviteLobby(uint64_t nLobbyId)
{
    // The id and the flag are kept apart: failures, a ban and an opened session clear only the
    // flag. Ask HasInvite whether an invitation is pending, since the id may be that of a spent
    // one.
    s_Shared.nInviteLobby = nLobbyId;
    s_Shared.bInvite = true;
}

uint64_t CMenuGamesList::GetInviteLobby()
{
    return s_Shared.nInviteLobby;
}

bool CMenuGamesList::HasInvite()
{
    return s_Shared.bInvite;
}

void CMenuGamesList::ClearInviteLobby()
{
    s_Shared.nInviteLobby = 0;
    s_Shared.bInvite = false;
}

void CMenuGamesList::InitTables(SGamesListTables* pTables)
{
    TraceCall("CMenuGamesList::InitTables");
    // Counted before the null test, so a call without tables shows up in GetInitCount as well.
    ++s_nInitCalls;
    if (!pTables)
        return;
    for (SGamesListLobby& lobby : pTables->m_aLobbies)
    {
        lobby.m_nValue = 0;
        lobby.m_nLobbyId = 0;
        lobby.m_nValueB = 0;
        lobby.m_nByte = 0;
        lobby.m_nValueC = 0;
        lobby.m_nValueD = 100;
    }
    for (SGamesListEntry& entry : pTables->m_aEntries)
    {
        entry.m_nValue = 0;
        entry.m_nFieldA = 0;
        entry.m_nFieldB = 0;
        entry.m_nTop = 0;
        entry.m_aBytes[0] = entry.m_aBytes[1] = entry.m_aBytes[2] = 0;
        entry.m_nValueB = -1;
        entry.m_nValueC = 0;
    }
    pTables->m_nCount = 0;
}

int CMenuGamesList::GetInitCount()
{
    return s_nInitCalls;
}

std::unique_ptr<CGameMenu> CMenuGamesList::CreateScreen()
{
    return std::make_unique<CMenuGamesList>();
}

CMenuGamesList* CMenuGamesList::Get()
{
    return FindMenu<CMenuGamesList>(kMenuIndex);
}

CMenuGamesList::CMenuGamesList()
{
    // The first order: rights ascending, then id, name, lvl, nbPlayer, ver.
    m_Sort.SetDefaults();
    // The first call brings key 5 to the front with its direction flipped, the second finds it
    // there and flips it back. The net effect is a move to the front with the other keys keeping
    // their order.
    ToggleSort(5);
    ToggleSort(5);
    m_Filter.other = true;
    BuildWidgets();
}

CMenuGamesList::~CMenuGamesList()
{
    ReleaseRequest();
}

// Hidden columns take no room. With two shown columns of 50 and 200 before this one and a gap of
// 5, the result is kListX + 260.
float CMenuGamesList::ColumnX(int32_t nColumn)
{
    float x = kListX;
    for (int32_t c = 0; c < nColumn && c < kColumns; ++c)
        if (kColumnShown[c])
            x += kColumnWidths[c] + kColumnGap;
    return x;
}

int32_t CMenuGamesList::GetRank(const SPlayerRights& rights)
{
    Network::SRightsFields fields;
    fields.bRead = rights.Read;
    fields.bWrite = rights.Write;
    fields.bAuthor = rights.Author;
    fields.nCategory = rights.Category;
    fields.nRights = rights.flags;
    return Network::GetPreset(fields);
}

int32_t CMenuGamesList::RankText(const SPlayerRights& rights)
{
    // The author is named before the presets are tried, whatever the other rights say. Rights that
    // match no preset give -1, which FillRow shows as an empty cell.
    if (rights.Author)
        return kTextAuthorRank;
    const int32_t nRank = GetRank(rights);
    return nRank >= 0 ? static_cast<int32_t>(Network::PresetNameText(nRank)) : -1;
}

float CMenuGamesList::NetTime() const
{
    // Used for the times in the log; double clicks are measured on m_fClock, which Update
    // advances.
    return GamesListHooks().pfnGetNetworkTime ? GamesListHooks().pfnGetNetworkTime() : m_fClock;
}

// The request kind is left as it is; callers that start a new request or abort one set it
// themselves.
void CMenuGamesList::ReleaseRequest()
{
    if (m_pRequest)
        m_pRequest->Release();
    m_pRequest = nullptr;
}

void CMenuGamesList::Open()
{
    // The beta branch asks for version 21 saves only.
    char beta[1025] = {};
    if (GamesListHooks().pfnGetBetaName && GamesListHooks().pfnGetBetaName(beta, sizeof(beta)))
        LogServerText("Steam Beta Name: %s\n", beta);
    m_bBeta = false;
    // Branch names are compared without regard to case, and one match is enough.
    for (const char* pName : kBetaBranches)
        m_bBeta = m_bBeta || strcasecmp(beta, pName) == 0;
    m_Filter.ver = m_bBeta ? kBetaVersion : 0;

    // The favourites have to be loaded before the filter boxes are set, since both the third box
    // and ApplyFilters read them.
    CSaveXMLManagerPC::Get().LoadFavorites();
    CGameMenu::Open();
    LogOpen("CMenuGamesList");
    LoadCaptions();

    const SGamesListFilters saved = GetSaveMenus().GetFilters();
    m_abFilterBoxes[0] = saved.m_bFilterEmpty != 0;
    m_abFilterBoxes[1] = saved.m_bFilterFull != 0;
    int32_t anIds[CFavoriteCamps::kMaxFavorites];
    const bool bHasFavorites = GetFavoriteCamps().CopyTo(anIds, CFavoriteCamps::kMaxFavorites) != 0;
    // A player with at least one favourite camp gets the favourites box ticked even when it was
    // saved unticked.
    m_abFilterBoxes[2] = saved.m_bFilterFavorites != 0 || bHasFavorites;
    ApplyFilters();
    // The range is tested here because SetTab clamps to the nearest tab: a saved 7 must give tab
    // 0, while SetTab alone would make it 3.
    SetTab(saved.m_nFilterAccess > 3 || saved.m_nFilterAccess < 0 ? 0 : saved.m_nFilterAccess);

    // Each opening signs in again from the start. The filters and the tab set above are used once
    // the token has come and the first page is asked for.
    m_nState = e_GamesList_Start;
    m_bBusy = false;
    m_nPageStart = 0;
    m_nRequestKind = e_GamesListRequest_None;
    ReleaseRequest();
    ClearList();
    m_fSpinner = 0.0f;
    m_nJoinAttempts = 0;
    m_nLocalId = 0;
    m_SelectedRights = SPlayerRights();
    std::fill(std::begin(m_apRowMeta), std::end(m_apRowMeta), nullptr);
    std::fill(std::begin(m_apRowRights), std::end(m_apRowRights), nullptr);
    m_bTicketRequested = false;
}

// Goes to the state the caller names, which is often the list and not the failed state, and drops
// a pending invitation. A negative text id changes the state without a message.
void CMenuGamesList::Fail(int32_t nState, int32_t nTextId)
{
    LogPrintf("MenuGamesList state %d -> %d (failed)\n", m_nState, nState);
    m_nState = nState;
    s_Shared.bInvite = false;
    if (nTextId < 0)
        return;
    LogPrintf("MenuGamesList Fail, Start Menu Error\n");
    if (GamesListHooks().pfnShowError)
        GamesListHooks().pfnShowError(nTextId, 1, true, nullptr);
}

void CMenuGamesList::Update(float dt)
{
    m_fSpinner += dt;
    m_fClock += dt;
    // Recomputed each frame before the state step, so a request started during the step or by a
    // button counts as busy from the next frame, unless the code starting it sets the flag itself.
    m_bBusy = m_pRequest && !m_pRequest->IsCompleted();
    const int32_t nBefore = m_nState;
    RunState();
    if (m_nState != nBefore)
        LogPrintf("MenuGamesList state %d -> %d\n", nBefore, m_nState);
    CGameMenu::Update(dt);
}

// Each call does one step and returns while it has to wait. Sign-in runs through the lobby state,
// the ticket and the token to the list; the list is left for a new camp, a connection or a
// download, and those states come back to it when they end or fail.
void CMenuGamesList::RunState()
{
    const SShellHooks& hooks = GamesListHooks();
    switch (m_nState)
    {
    case e_GamesList_Start:
        if (hooks.pfnStartSignIn)
            hooks.pfnStartSignIn();
        m_nState = e_GamesList_WaitSignIn;
        return;
    // Nothing moves here by itself: SelectMenu restarts the sign-in or closes the screen.
    case e_GamesList_Failed:
        return;
    case e_GamesList_WaitSignIn:
    {
        const int32_t nLobby = hooks.pfnGetLobbyState ? hooks.pfnGetLobbyState() : 0;
        // State 7 lets the ticket be asked for, 1 to 6 keep waiting, and other values fail. A
        // missing hook gives 0 and so fails too.
        if (nLobby == 7)
        {
            // A provider installed in HTTPHelper goes before the Steam one; having neither ends
            // the sign-in.
            Network::INetworkAuthentication* pTicket = HTTPHelper::GetTicketProvider();
            if (!pTicket)
                pTicket = Network::GetSteamAuthenticate();
            if (!pTicket || !pTicket->RequestTicket())
                return Fail(e_GamesList_Failed, -1);
            m_nState = e_GamesList_WaitTicket;
        }
        else if (nLobby < 1 || nLobby > 6)
            Fail(e_GamesList_Failed, -1);
        return;
    }
    case e_GamesList_WaitTicket:
    {
        Network::INetworkAuthentication* pTicket = HTTPHelper::GetTicketProvider();
        if (!pTicket)
            pTicket = Network::GetSteamAuthenticate();
        if (!pTicket)
            return Fail(e_GamesList_Failed, -1);
        if (!pTicket->IsReceived())
            return;
        // The length is tested after the ticket has arrived, so an empty text here is a failure
        // and not a wait.
        if (pTicket->GetTicketTextLength() == 0)
            return Fail(e_GamesList_Failed, -1);
        // The local id goes into the token request and is later compared with the lock's holder to
        // decide who hosts.
        if (!hooks.pfnGetLocalSteamId || !hooks.pfnGetLocalSteamId(&m_nLocalId))
            return Fail(e_GamesList_Failed, -1);
        m_nRequestKind = e_GamesListRequest_Token;
        m_pRequest = HTTPHelper::GetToken(pTicket->GetTicketText(), pTicket->GetTicketTextLength(), m_nLocalId);
        if (!m_pRequest)
            return Fail(e_GamesList_Failed, -1);
        m_nState = e_GamesList_WaitToken;
        return;
    }
    case e_GamesList_WaitToken:
    {
        if (!m_pRequest)
            return Fail(e_GamesList_Failed, -1);
        if (!m_pRequest->IsCompleted())
            return;
        const int32_t nStatus = m_pRequest->GetResponseCode();
        bool bToken = false;
        if (nStatus == kGlHttpOk)
            bToken = HTTPHelper::ReadToken(m_pRequest, m_Token);
        else
            HandleServerError(m_pRequest, nStatus);
        // The handle is released only now because ReadToken and HandleServerError read the answer
        // from it.
        m_nRequestKind = e_GamesListRequest_None;
        ReleaseRequest();
        if (!bToken)
        {
            LogPrintf("MenuGamesList: no token (status %d)\n", nStatus);
            return Fail(e_GamesList_Failed, -1);
        }
        LogPrintf("MenuGamesList: signed in (web id %u)\n", m_Token.Id);
        // With a pending invitation no page is asked for; the lobby's answer supplies the camp
        // instead.
        if (s_Shared.bInvite)
        {
            if (!hooks.pfnJoinLobby || !hooks.pfnJoinLobby(s_Shared.nInviteLobby))
                return Fail(e_GamesList_JoinLobby, kTextServiceError);
            m_nState = e_GamesList_JoinLobby;
            return;
        }
        RequestPage(m_nPageStart);
        m_nState = e_GamesList_List;
        // Set at once, without waiting for the next Update, so input in between already finds the
        // request running. HandleFinished clears it again if the answer is there already.
        m_bBusy = m_pRequest != nullptr;
        return HandleFinished();
    }
    case e_GamesList_List:
        return HandleFinished();
    case e_GamesList_JoinLobby:
    {
        uint32_t nSaveId = 0;
        const int32_t nResult = hooks.pfnGetLobbyJoinResult ? hooks.pfnGetLobbyJoinResult(&nSaveId) : 0;
        if (nResult == e_LobbyJoin_Waiting)
            return;
        if (nResult != e_LobbyJoin_Joined)
            return Fail(e_GamesList_JoinLobby, kTextServiceError);
        // The lobby gives just the camp's id. The lock's answer leads to a metadata request, which
        // fills in the rest before JoinChecks looks at it.
        m_Selected.Id = nSaveId;
        ++m_nJoinAttempts;
        m_nRequestKind = e_GamesListRequest_GetLock;
        m_pRequest = HTTPHelper::GetLock(m_Token, nSaveId);
        m_nState = e_GamesList_List;
        return;
    }
    case e_GamesList_NewCamp:
    {
        // The result comes from the hook, else from the settings screen. If that screen cannot be
        // reached but its index is on the stack, the settings count as still open; otherwise the
        // default stands and the camp is posted with the parameters already set.
        int32_t nResult = e_CampSettings_Validated;
        if (hooks.pfnGetCampSettingsResult)
            nResult = hooks.pfnGetCampSettingsResult();
        else if (CMenuManageCamp::Get())
            nResult = CMenuManageCamp::GetResult();
        else if (m_pMenuList && m_pMenuList->IsMenuInStack(kMenuManageCamp))
            nResult = e_CampSettings_Open;
        if (nResult == e_CampSettings_Open)
            return;
        if (nResult != e_CampSettings_Validated)
            return Fail(e_GamesList_List, -1);
        PostNewSave();
        // The creation answer is handled in the list state, so the screen goes back there at once.
        m_nState = e_GamesList_List;
        return;
    }
    case e_GamesList_Connecting:
        // The first answer other than Connecting moves on. Without the hook the state reads as
        // failed, which leads to the retries below.
        if ((hooks.pfnGetConnectionState ? hooks.pfnGetConnectionState() : e_Connection_Failed) != e_Connection_Connecting)
            m_nState = e_GamesList_WaitConnection;
        return;
    case e_GamesList_WaitConnection:
    {
        const int32_t nConnection = hooks.pfnGetConnectionState ? hooks.pfnGetConnectionState() : e_Connection_Failed;
        if (nConnection == e_Connection_Connecting || nConnection == e_Connection_Waiting)
            return;
        if (nConnection == e_Connection_Connected)
        {
            if (hooks.pfnStartQuestSession && hooks.pfnStartQuestSession(static_cast<int32_t>(m_Selected.CampLVL)))
                return OpenSession();
            return Fail(e_GamesList_List, kTextServiceError);
        }
        // A failed connection is tried again; a state that is neither failed nor handled above
        // returns to the list without a message.
        if (nConnection != e_Connection_Failed)
            return Fail(e_GamesList_List, -1);
        // SelectJoinCurrentGame raises the count on each lock request. With a limit of 3, the
        // failures of attempts 1, 2 and 3 start another one, and the failure of attempt 4 shows
        // the message and resets the count.
        if (m_nJoinAttempts <= kMaxJoinAttempts)
        {
            // The state is set before the retry because the new lock answer is read in the list
            // state.
            m_nState = e_GamesList_List;
            LogPrintf("%0.3f MenuGamesList retry %d\n", static_cast<double>(NetTime()), m_nJoinAttempts);
            SelectJoinCurrentGame();
            return;
        }
        LogPrintf("%0.3f MenuGamesList retry %d launch menu error\n", static_cast<double>(NetTime()), m_nJoinAttempts);
        m_nJoinAttempts = 0;
        return Fail(e_GamesList_List, kTextRetriesUsed);
    }
    case e_GamesList_WaitSession:
    {
        // Without the connection screen there is nothing to follow: the screen waits.
        const CMenuConnectSession* pConnect = CMenuConnectSession::Get();
        const int32_t nStatus = pConnect ? pConnect->GetStatus() : CMenuConnectSession::e_Status_Pending;
        // Level change, refusal and failure all end the wait; the connection screen shows its own
        // error.
        if (nStatus >= 1 && nStatus <= 4)
            m_nState = e_GamesList_List;
        return;
    }
    case e_GamesList_CreateSession:
    {
        const int32_t nLobby = hooks.pfnGetLobbyState ? hooks.pfnGetLobbyState() : 0;
        // Lobby states above 7 are errors; with 7 or less the session is asked for in this same
        // frame.
        if (nLobby > 7)
            return Fail(e_GamesList_List, kTextServiceError);
        if (hooks.pfnCreateSession && hooks.pfnCreateSession(static_cast<int32_t>(m_Selected.CampLVL)))
            return OpenSession();
        return Fail(e_GamesList_List, kTextServiceError);
    }
    case e_GamesList_WaitDownload:
        if (!SaveHTTP::IsIdle())
            return;
        // An idle service that has been stopped did not bring the save, so hosting goes on only
        // when it is idle and not stopped.
        if (!SaveHTTP::IsStopped())
        {
            CreateLobby();
            m_nState = e_GamesList_CreateSession;
            return;
        }
        return Fail(e_GamesList_List, kTextServiceError);
    default:
        return;
    }
}

// Takes the finished request out of the slot before reading it, so that a case can put the next
// request in its place. From there the local handle owns the answer: a case that breaks has it
// released at the end, and one that returns early must release it itself.
void CMenuGamesList::HandleFinished()
{
    if (!m_pRequest || !m_pRequest->IsCompleted())
        return;
    IHttpClient::IHandle* pHandle = m_pRequest;
    const int32_t nStatus = pHandle->GetResponseCode();
    const int32_t nKind = m_nRequestKind;
    m_nRequestKind = e_GamesListRequest_None;
    m_pRequest = nullptr;
    m_bBusy = false;
    switch (nKind)
    {
    case e_GamesListRequest_GetSaves:
        if (nStatus == kGlHttpOk)
        {
            // The count is cleared before and after a failed read, so rows of the previous page or
            // of a half-read one are not shown.
            m_Page.count = 0;
            if (!HTTPHelper::ReadSaves(pHandle, m_Page))
            {
                LogPrintf("MenuGamesList: the saves page does not read; the list stays empty\n");
                m_Page.count = 0;
            }
            FillList();
        }
        else
            HandleServerError(pHandle, nStatus);
        break;
    case e_GamesListRequest_GetLock:
        if (nStatus == kGlHttpOk)
        {
            // StartJoin chooses between hosting and connecting by the holder's id, so a lock
            // without one cannot be used.
            if (!HTTPHelper::ReadLock(pHandle, m_Lock) || m_Lock.PlatformId == 0)
            {
                LogPrintf("MenuGamesList: the lock does not name its holder\n");
                pHandle->Release();
                return Fail(e_GamesList_List, kTextServiceError);
            }
            m_JoinTarget = m_Selected;
            m_nRequestKind = e_GamesListRequest_GetMetaData;
            m_pRequest = HTTPHelper::GetMetaData(m_Token, m_Selected.Id);
        }
        else
            HandleServerError(pHandle, nStatus);
        break;
    case e_GamesListRequest_GetMetaData:
        if (nStatus == kGlHttpOk)
        {
            // Read into a copy, so an unreadable answer leaves the selected camp as it was. The id
            // is put back afterwards, which keeps the answer from changing which camp is joined.
            SCloudSaveMeta meta = m_Selected;
            if (HTTPHelper::ReadMetaData(pHandle, meta))
            {
                meta.Id = m_Selected.Id;
                m_Selected = meta;
                pHandle->Release();
                return JoinChecks();
            }
            LogPrintf("MenuGamesList: the camp's metadata does not read\n");
        }
        break;
    case e_GamesListRequest_DeleteSave:
        if (nStatus == kGlHttpOk)
        {
            // The favourite is dropped only once the server has confirmed the deletion.
            GetFavoriteCamps().Remove(static_cast<int32_t>(m_Selected.Id));
            CSaveXMLManagerPC::Get().SaveFavorites();
        }
        else
            HandleServerError(pHandle, nStatus);
        pHandle->Release();
        // Done after an error too: the list is emptied and asked for again. The new request is
        // already in the slot, so this case returns after releasing the old handle.
        ClearList();
        RequestPage(m_nPageStart);
        return;
    case e_GamesListRequest_PostSaves:
        // A created camp is answered with 201; a 200 is treated as an error here.
        if (nStatus == kGlHttpCreated)
        {
            int32_t nSaveId = 0;
            float fLock = 0.0f;
            if (!HTTPHelper::ReadCreatedSave(pHandle, nSaveId, fLock) || nSaveId <= 0)
            {
                LogPrintf("MenuGamesList: the created camp does not read\n");
                pHandle->Release();
                return Fail(e_GamesList_List, kTextServiceError);
            }
            m_NewCamp.Id = static_cast<uint32_t>(nSaveId);
            m_Lock.LockExpiration = fLock;
            // The creator is entered as the lock's holder, which makes StartJoin take the hosting
            // path.
            m_Lock.PlatformId = m_nLocalId;
            m_JoinTarget = m_NewCamp;
            pHandle->Release();
            // A public camp has its default rights posted first, and the join starts when that
            // answer arrives; other camps are joined at once.
            if (m_NewCamp.Public)
            {
                const Network::SCampParams& params = Network::CNetworkCampParams::GetParams();
                Network::SRightsFields fields;
                fields.bHasAuthor = false;
                Network::ApplyPreset(fields, params.nDefaultRights);
                SRights right;
                // Reading and writing follow from the preset number, with preset 4 giving neither.
                // Only the category and the flags are taken from the filled fields.
                right.Read = params.nDefaultRights != 4;
                right.Write = params.nDefaultRights != 4;
                right.Category = fields.nCategory;
                right.flags = fields.nRights;
                m_nRequestKind = e_GamesListRequest_PostPublicRight;
                m_pRequest = HTTPHelper::PostPublicRight(m_Token, m_NewCamp.Id, right);
                return;
            }
            return StartJoin();
        }
        HandleServerError(pHandle, nStatus);
        break;
    case e_GamesListRequest_PostPublicRight:
        if (nStatus == kGlHttpOk)
        {
            pHandle->Release();
            return StartJoin();
        }
        HandleServerError(pHandle, nStatus);
        break;
    default:
        break;
    }
    pHandle->Release();
}

// A readable error body goes first, and its code picks the message; an unknown code is just
// logged. The maintenance status is looked at when there is no such body, and whatever remains
// leaves a log line.
void CMenuGamesList::HandleServerError(const IHttpClient::IHandle* pHandle, int32_t nStatus)
{
    // Cleared first, so texts of an earlier error do not remain in the log or in the code test.
    m_Error = SCloudError();
    if (pHandle && HTTPHelper::ReadError(pHandle, m_Error))
    {
        LogPrintf("\n[ERR] Server return error code: 0x%08X\n", static_cast<uint32_t>(m_Error.CustomErrorCode));
        LogServerText("[ERR] Server return error message: %s\n", m_Error.Error);
        LogServerText("[ERR] Server return error detail: %s\n\n", m_Error.Detail);
        int32_t nText = -1;
        if (m_Error.CustomErrorCode == kServiceCodeGeneric)
            nText = kTextServiceCode;
        else if (m_Error.CustomErrorCode == CustomErrorCodes::Server::eUnauthorizedLockGet)
        {
            LogPrintf("HandleServerError(), CustomErrorCodes::Server::eUnauthorizedLockGet, Start Menu Error\n");
            nText = kTextBanned;
            // An invitation does not lift a ban: a refused invitation is spent, not followed again.
            s_Shared.bInvite = false;
        }
        else if (m_Error.CustomErrorCode == kServiceCodeVersion)
            nText = kTextVersion;
        if (nText >= 0 && GamesListHooks().pfnShowError)
            GamesListHooks().pfnShowError(nText, 1, true, nullptr);
        return;
    }
    if (nStatus == kStatusMaintenance)
    {
        const float fLeft = CMaintenance::Get().GetTimeToEnd();
        // With time left the text that takes the seconds is chosen, cut to whole ones: 90.7 shows
        // as 90. The text is built in a member, so it still exists after this call returns.
        BuildMaintenanceText(m_aMaintenance, std::size(m_aMaintenance),
                             CTextTable::GetText(fLeft > 0.0f ? kTextMaintenanceAt : kTextMaintenance),
                             static_cast<int32_t>(fLeft));
        LogPrintf("MenuGamesList: the cloud-save service is in maintenance\n");
        if (GamesListHooks().pfnShowErrorText)
            GamesListHooks().pfnShowErrorText(m_aMaintenance, true);
        return;
    }
    LogPrintf("\n[ERR] Server return unrecognized error\n\n");
}

// Drops the request in the slot, then asks with the current tab, filters, favourites and sort
// order. The page start is not stored here: callers keep m_nPageStart in step with it, or Refresh
// would ask for another page.
void CMenuGamesList::RequestPage(int32_t nStart)
{
    ReleaseRequest();
    m_nRequestKind = e_GamesListRequest_GetSaves;
    m_pRequest = HTTPHelper::GetSaves(m_Token, nStart, kPageSize, m_Access, m_Filter, m_Favorites, m_Sort);
    if (!m_pRequest)
        LogPrintf("MenuGamesList: the saves page cannot be asked for\n");
}

void CMenuGamesList::SetTab(int32_t nTab)
{
    // One row per tab, in the order of the captions in kTabTexts, since a chosen caption's
    // position is used as the index. Changing the tab does not ask for a page by itself.
    static constexpr SSavesAccess kAccess[kTabs] = {
        {true, true, true, false}, {true, true, false, false}, {false, false, true, false}, {false, false, false, true}};
    m_nTab = std::clamp(nTab, 0, kTabs - 1);
    m_Access = kAccess[m_nTab];
}

// Copies the boxes and the favourites into the request's parameters. A favourite added or removed
// in a row therefore reaches the requests when the filters are next applied, not at the following
// refresh.
void CMenuGamesList::ApplyFilters()
{
    m_Filter.empty = m_abFilterBoxes[0];
    m_Filter.full = m_abFilterBoxes[1];
    m_Favorites.Clear();
    if (!m_abFilterBoxes[2])
        return;
    int32_t anIds[CFavoriteCamps::kMaxFavorites];
    const uint32_t n = GetFavoriteCamps().CopyTo(anIds, CFavoriteCamps::kMaxFavorites);
    for (uint32_t i = 0; i < n && i < std::size(m_Favorites.ids); ++i)
        m_Favorites.ids[m_Favorites.count++] = static_cast<uint32_t>(anIds[i]);
}

// Moves a key to the front of the order and flips its direction; the keys that were before it move
// back one place. Keys {5, 0, 1} with directions {0, 0, 0} become {1, 5, 0} with {1, 0, 0} when
// key 1 is toggled. An unknown key changes nothing.
void CMenuGamesList::ToggleSort(int32_t nKey)
{
    int32_t p = kSortKeys - 1;
    while (p > 0 && m_Sort.orderBy[p] != nKey)
        --p;
    if (m_Sort.orderBy[p] != nKey)
        return;
    const int32_t d = m_Sort.directions[p];
    for (int32_t i = p; i > 0; --i)
    {
        m_Sort.orderBy[i] = m_Sort.orderBy[i - 1];
        m_Sort.directions[i] = m_Sort.directions[i - 1];
    }
    m_Sort.orderBy[0] = nKey;
    m_Sort.directions[0] = d == 0 ? 1 : 0;
}

void CMenuGamesList::OnTabChosen(int32_t nEntry)
{
    if (nEntry < 0 || nEntry >= kTabs)
        return;
    SetTab(nEntry);
    // Another tab lists other camps, so the page starts again at the first one.
    m_nPageStart = 0;
    RequestPage(0);
}

// Also forgets the selection, so the join and delete buttons go away with the rows. Code that
// still needs the selected id has to read it before this call.
void CMenuGamesList::ClearList()
{
    m_Page.count = 0;
    m_Selected.Id = 0;
    m_bSelected = false;
    FillList();
    UpdateSelectionButtons();
}

const SCloudSaveMeta* CMenuGamesList::GetRowMeta(int32_t nRow) const
{
    return nRow >= 0 && nRow < m_nRows ? m_apRowMeta[nRow] : nullptr;
}

const GlyphCode* CMenuGamesList::GetCell(int32_t nRow, int32_t nColumn) const
{
    if (nRow < 0 || nRow >= m_nRows || nColumn < 0 || nColumn >= kColumns)
        return nullptr;
    return m_aCells[nRow][nColumn];
}

// Turns the page into rows and closes the gaps left by camps that are not shown, so a row's number
// may differ from its place in the page: with the second of three entries left out, rows 0 and 1
// are entries 0 and 2.
void CMenuGamesList::FillList()
{
    const int32_t nMaxCamp = GamesListHooks().pfnGetMaxCampLevel ? GamesListHooks().pfnGetMaxCampLevel() : INT32_MAX;
    const int32_t nCount = std::clamp(m_Page.count, 0, kPageSize);
    int32_t n = 0;
    for (int32_t i = 0; i < nCount; ++i)
    {
        const SCloudSaveMeta& meta = m_Page.entries[i];
        const SPlayerRights& rights = m_Page.rights[i];
        // Camps above the player's reachable level are left out unless the player is their author.
        // A negative limit counts as 0, and without the hook there is no limit.
        if (meta.CampLVL > static_cast<uint32_t>(std::max(nMaxCamp, 0)) && !rights.Author)
            continue;
        // The rows point into m_Page, so they have to be filled again whenever the page is read or
        // cleared.
        m_apRowMeta[n] = &meta;
        m_apRowRights[n] = &rights;
        FillRow(n, meta, rights);
        ++n;
    }
    m_nRows = n;
    for (int32_t r = n; r < kPageSize; ++r)
    {
        m_apRowMeta[r] = nullptr;
        m_apRowRights[r] = nullptr;
    }
    int32_t nLines = n;
    m_bPreviousShown = m_nPageStart != 0;
    if (m_bPreviousShown)
        ++nLines;
    // The line for the previous page counts as one: 10 rows after the first page put the next-page
    // line at kListY + 11 pitches.
    m_fNextRowY = kListY + static_cast<float>(nLines) * kRowPitch;
    // Decided by the number of entries received, not by the rows shown, so left-out camps do not
    // hide the next page.
    m_bNextShown = nCount == kPageSize;
    PlaceRows();
}

// Number columns are printed into the text buffer and converted after the switch. The name and the
// rank write their glyphs directly and use continue to skip that conversion.
void CMenuGamesList::FillRow(int32_t nRow, const SCloudSaveMeta& meta, const SPlayerRights& rights)
{
    char text[kCellGlyphs * 4];
    for (int32_t c = 0; c < kColumns; ++c)
    {
        GlyphCode* pCell = m_aCells[nRow][c];
        std::fill(pCell, pCell + kCellGlyphs, GlyphCode{0});
        switch (c)
        {
        case 0: std::snprintf(text, sizeof(text), "%d", static_cast<int>(meta.Id)); break;
        case 1: Utf8TextToGlyphs(pCell, meta.Name, kCellGlyphs); pCell[kCellGlyphs - 1] = 0; continue;
        case 2: std::snprintf(text, sizeof(text), "%d", static_cast<int>(meta.CampLVL)); break;
        case 3:
            std::snprintf(text, sizeof(text), "%d/%d", static_cast<int>(meta.NbPlayers), static_cast<int>(meta.NbMaxPlayers));
            break;
        case 4: std::snprintf(text, sizeof(text), "%d", static_cast<int>(meta.ClientVersion)); break;
        case 5:
        {
            // The cell's rights popup, where there is one, is given the row's rank so that it
            // agrees with the caption.
            if (CGameButton* pRank = m_apCells[nRow][5])
                if (auto* pRights = dynamic_cast<CPopUpRights*>(pRank->GetPartner()))
                    pRights->SetRank(GetRank(rights));
            const int32_t nText = RankText(rights);
            const GlyphCode* pName = nText >= 0 ? CTextTable::GetText(nText) : nullptr;
            // Stops one glyph short; the cell was zeroed above, so a long name still ends in zero.
            for (int32_t k = 0; pName && pName[k] != 0 && k < kCellGlyphs - 1; ++k)
                pCell[k] = pName[k];
            continue;
        }
        default: continue;
        }
        TextToGlyphs(pCell, text, kCellGlyphs);
        pCell[kCellGlyphs - 1] = 0;
    }
}

void CMenuGamesList::UpdateSelectionButtons()
{
    m_bJoinShown = m_bSelected;
    // Depends on the rights copied when the row was selected, not on those of the rows now shown.
    m_bDeleteShown = m_bSelected && RightsHasFlag(m_SelectedRights.flags, Network::kRightDeleteCamp);
}

void CMenuGamesList::OpenCharacterImport()
{
    // The characters kept under the selected camp's number go to the public slots; the list stays beneath.
    auto* pImport = m_pMenuList ? dynamic_cast<CMenuCopyOldSave*>(m_pMenuList->GetMenu(kMenuCopyOldSave)) : nullptr;
    // The camp number is passed on as a signed 32-bit value, so larger ids are turned away along
    // with a missing selection or import screen.
    if (!m_bSelected || !pImport || m_Selected.Id > uint32_t(INT32_MAX))
    {
        ResetMatrices();
        return;
    }
    LogPrintf("Games list: the characters of camp %u to import\n", m_Selected.Id);
    pImport->SetCampNumber(int32_t(m_Selected.Id));
    m_pMenuList->PushMenu(kMenuCopyOldSave, 1, 0);
}

// Shared by the double click, the join button and the connection retries. The first two set the
// attempt count to 0 beforehand; the retries do not, which is what lets the count reach its limit.
void CMenuGamesList::SelectJoinCurrentGame()
{
    if (GamesListHooks().pfnSetNewGame)
        GamesListHooks().pfnSetNewGame(false);
    // Tested before the lock is asked for, so a camp with too new a version takes no lock.
    if (m_Selected.ClientVersion >= kTooNewVersion)
    {
        if (GamesListHooks().pfnShowError)
            GamesListHooks().pfnShowError(kTextVersion, 1, true, nullptr);
        return;
    }
    // An invitation does not lift a ban: the player's rights must allow reading the camp either way.
    const bool bInvite = s_Shared.bInvite;
    if (bInvite)
        LogPrintf("%.3f ------------ SelectJoinCurrentGame() Retry Connection from invite\n",
                  static_cast<double>(NetTime()));
    // An invitation followed without a selected row has no rights to look at here, so the lock
    // request goes out and the server may refuse it. With a row selected, reading must be allowed
    // even for an invitation.
    if (m_SelectedRights.Read || (bInvite && !m_bSelected))
    {
        ++m_nJoinAttempts;
        ReleaseRequest();
        m_nRequestKind = e_GamesListRequest_GetLock;
        m_pRequest = HTTPHelper::GetLock(m_Token, m_Selected.Id);
        return;
    }
    LogPrintf("%.3f Start Menu Error Ban : SelectJoinCurrentGame()\n", static_cast<double>(NetTime()));
    if (GamesListHooks().pfnShowError)
        GamesListHooks().pfnShowError(kTextBanned, 1, true, nullptr);
}

void CMenuGamesList::JoinChecks()
{
    m_JoinTarget = m_Selected;
    // From the list an older camp may be joined, but an invitation needs the exact version. If
    // kJoinVersion were 20, a camp of version 19 would pass from the list and be refused to an
    // invitation.
    if (m_JoinTarget.ClientVersion > kJoinVersion || (s_Shared.bInvite && m_JoinTarget.ClientVersion != kJoinVersion))
        return Fail(e_GamesList_List, kTextVersion);
    // The owner of a full camp, say 4 of 4 players, that someone else holds is told so first. The
    // screen stays in the list state, and the join goes on from OnOwnerJoinDismissed.
    if (m_Lock.PlatformId != m_nLocalId && m_JoinTarget.NbMaxPlayers <= m_JoinTarget.NbPlayers &&
        m_bSelected && GetRank(m_SelectedRights) == kOwnerRank)
    {
        if (GamesListHooks().pfnShowError)
            GamesListHooks().pfnShowError(kTextOwnerJoinsFull, 3, false, &CMenuGamesList::OnOwnerJoinDismissed);
        return;
    }
    StartJoin();
}

void CMenuGamesList::OnOwnerJoinDismissed()
{
    // The screen is looked up again, since it may be gone by the time the message is dismissed.
    if (CMenuGamesList* pScreen = Get())
        pScreen->StartJoin();
}

// Needs m_Lock, m_JoinTarget and the local id set. If the lock is the player's own, this machine
// hosts; otherwise it connects to the holder, whose platform id serves as the address text.
void CMenuGamesList::StartJoin()
{
    LogPrintf("%.3f Start Join\n", static_cast<double>(NetTime()));
    SaveHTTP::Begin(m_nLocalId, m_Token, m_JoinTarget);
    if (GamesListHooks().pfnSetMaxPlayers)
        GamesListHooks().pfnSetMaxPlayers(m_JoinTarget.NbMaxPlayers);
    if (GamesListHooks().pfnSetOnlineSaveNames)
        GamesListHooks().pfnSetOnlineSaveNames(m_JoinTarget.Id);
    if (m_Lock.PlatformId == m_nLocalId)
        return HostCamp();
    // The largest 64-bit id has 20 digits, so it fits with its closing zero.
    char holder[24];
    std::snprintf(holder, sizeof(holder), "%llu", static_cast<unsigned long long>(m_Lock.PlatformId));
    LogPrintf("Start Join connection to Host %s\n", holder);
    if (GamesListHooks().pfnJoin)
        GamesListHooks().pfnJoin(static_cast<int32_t>(m_Token.Id), m_nLocalId, holder, kGamePort, kVoicePort, kQueryPort);
    m_nState = e_GamesList_Connecting;
}

void CMenuGamesList::HostCamp()
{
    LogPrintf("MenuGamesList: hosting camp %u\n", m_JoinTarget.Id);
    if (GamesListHooks().pfnHost)
        GamesListHooks().pfnHost(static_cast<int32_t>(m_Token.Id));
    // The service is given the lock before the download is asked for; RunState then waits for it
    // to become idle.
    SaveHTTP::StartHosting(m_Lock);
    SaveHTTP::Download();
    m_nState = e_GamesList_WaitDownload;
}

void CMenuGamesList::CreateLobby()
{
    // A lobby that cannot be made is logged and does not stop the hosting.
    if (!GamesListHooks().pfnCreateLobby || !GamesListHooks().pfnCreateLobby(m_JoinTarget.Id, kCloudClientVersion))
        LogPrintf("MenuGamesList: the camp's lobby cannot be made\n");
}

void CMenuGamesList::OpenSession()
{
    // The invitation has served its purpose once a session opens, so it does not affect later
    // joins.
    s_Shared.bInvite = false;
    StoreMenuPrefs();
    if (GamesListHooks().pfnShowConnection)
        GamesListHooks().pfnShowConnection();
    m_nState = e_GamesList_WaitSession;
}

// Builds the camp from the parameters of the settings screen and names it after the player.
// Without a player name nothing is posted, and the caller returns to the list all the same.
void CMenuGamesList::PostNewSave()
{
    char name[kPersonaNameChars + 1] = {};
    if (!GamesListHooks().pfnGetPersonaName || !GamesListHooks().pfnGetPersonaName(name, sizeof(name)))
    {
        LogPrintf("MenuGamesList: no Steam friends interface, no new camp\n");
        return;
    }
    if (GamesListHooks().pfnSetNewGame)
        GamesListHooks().pfnSetNewGame(true);
    const Network::SCampParams& params = Network::CNetworkCampParams::GetParams();
    m_NewCamp = SCloudSaveMeta();
    // Holds the place until the server's answer brings the real id.
    m_NewCamp.Id = static_cast<uint32_t>(-1);
    // Negative values are raised to 0 before the cast; -1 would otherwise become 4294967295
    // players.
    m_NewCamp.NbMaxPlayers = static_cast<uint32_t>(std::max(params.nMaxPlayers, 0));
    // Only the low byte counts: 1 makes the camp public, 256 does not.
    m_NewCamp.Public = (params.nPublic & 0xFF) != 0;
    m_NewCamp.FriendlyFire = static_cast<uint32_t>(std::max(params.nFriendlyFirePercent, 0));
    m_NewCamp.ClientVersion = kCloudClientVersion;
    std::snprintf(m_NewCamp.Name, sizeof(m_NewCamp.Name), "%s", name);
    ReleaseRequest();
    m_nRequestKind = e_GamesListRequest_PostSaves;
    m_pRequest = HTTPHelper::PostSaves(m_Token, m_NewCamp);
}

void CMenuGamesList::StoreMenuPrefs()
{
    SGamesListFilters filters;
    filters.m_bFilterEmpty = m_Filter.empty ? 1 : 0;
    filters.m_bFilterFull = m_Filter.full ? 1 : 0;
    filters.m_bFilterFavorites = m_abFilterBoxes[2] ? 1 : 0;
    filters.m_nFilterAccess = m_nTab;
    GetSaveMenus().SetFilters(filters);
    CSaveXMLManagerPC::Get().SaveMenus();
}

void CMenuGamesList::SendDelete()
{
    ReleaseRequest();
    m_nRequestKind = e_GamesListRequest_DeleteSave;
    m_pRequest = HTTPHelper::DeleteSave(m_Token, m_Selected.Id);
}

void CMenuGamesList::OnDeleteAnswer(int32_t nAnswer)
{
    CMenuGamesList* pScreen = Get();
    // Answer 0 is the confirmation; other answers leave the camp alone.
    if (nAnswer == 0 && pScreen)
        pScreen->SendDelete();
}

// The low 16 bits of an id are the action and the high 16 bits a signed index: 0x00640002 is
// action 2 with index 100, 0xFFFF0002 is action 2 with index -1. What an id does depends first on
// whether a request is running, then on the state.
void CMenuGamesList::SelectMenu(int32_t nId)
{
    const int32_t nAction = nId & 0xFFFF;
    const int32_t nIndex = nId >> 16;
    LogPrintf("MenuGamesList: menu id 0x%08X in state %d\n", static_cast<unsigned>(nId), m_nState);
    // Done before the tests below, so the pressed button is reset even if its action is then
    // ignored.
    if (nId != kIdBack && nAction < GetMatrixCount())
        if (CEIHM_ButtonMatrix* pMatrix = GetMatrix(nAction))
            pMatrix->ResetButtons();
    // While a request runs, back aborts it and leaves the screen open; other ids are dropped.
    if (m_bBusy)
    {
        if (nId != kIdBack)
            return;
        if (m_pRequest)
            m_pRequest->Cancel();
        ReleaseRequest();
        m_nRequestKind = e_GamesListRequest_None;
        m_bBusy = false;
        LogPrintf("MenuGamesList: request aborted\n");
        return;
    }
    // Back closes the screen; every other id starts the sign-in again.
    if (m_nState == e_GamesList_Failed)
    {
        if (nId == kIdBack)
            CGameMenu::SelectMenu(kIdBack);
        else
            m_nState = e_GamesList_Start;
        return;
    }
    if (m_nState != e_GamesList_List)
        return;
    if (nId == kIdBack)
        return CGameMenu::SelectMenu(kIdBack);
    switch (nAction)
    {
    case e_Action_List:
        if (nIndex >= 0 && nIndex < m_nRows)
        {
            const SCloudSaveMeta& meta = *m_apRowMeta[nIndex];
            // A second click counts when it hits the same camp, by id and not by row, within the
            // set time. With a limit of 0.5 s, clicks at 10.0 and 10.3 join, and clicks at 10.0
            // and 10.6 just select.
            if (m_bSelected && meta.Id == m_Selected.Id && m_fClock - m_fLastClick < s_Shared.fDoubleClick)
            {
                m_nJoinAttempts = 0;
                SelectJoinCurrentGame();
            }
            else
            {
                // Copied, not pointed to, because the next page overwrites the entries behind the
                // rows.
                m_Selected = meta;
                m_SelectedRights = *m_apRowRights[nIndex];
                m_bSelected = true;
                UpdateSelectionButtons();
                if (GamesListHooks().pfnSetOnlineSaveNames)
                    GamesListHooks().pfnSetOnlineSaveNames(meta.Id);
            }
            m_fLastClick = m_fClock;
        }
        else if (nIndex >= 100 && nIndex < 100 + m_nRows)
        {
            const int32_t nSave = static_cast<int32_t>(m_apRowMeta[nIndex - 100]->Id);
            if (GetFavoriteCamps().Contains(nSave))
                GetFavoriteCamps().Remove(nSave);
            else
                GetFavoriteCamps().Add(nSave);
            CSaveXMLManagerPC::Get().SaveFavorites();
        }
        else if (nIndex == -1)
        {
            const int32_t nStart = ListNavigation::PreviousPageStart(m_nPageStart, kPageSize);
            // An unchanged start means there is no earlier page, so nothing is asked for.
            if (nStart != m_nPageStart)
            {
                m_nPageStart = nStart;
                RequestPage(nStart);
            }
        }
        else if (nIndex == -2 && m_Page.count >= kPageSize)
        {
            m_nPageStart = ListNavigation::NextPageStart(m_nPageStart, kPageSize);
            RequestPage(m_nPageStart);
        }
        return;
    case e_Action_Command:
        switch (nIndex)
        {
        case e_Command_Refresh: RequestPage(m_nPageStart); return;
        case e_Command_NewCamp:
        {
            Network::SCampParams params;
            // The defaults are stored before the settings screen is pushed; the new-camp state
            // then waits for its result and posts what the parameters hold by then.
            params.nPublic = 0;
            params.nFriendlyFirePercent = kNewCampFriendlyFire;
            params.nMaxPlayers = kNewCampMaxPlayers;
            params.nDefaultRights = Network::kDefaultRightsPreset;
            Network::CNetworkCampParams::Get().SetParams(params);
            m_nState = e_GamesList_NewCamp;
            if (m_pMenuList)
                m_pMenuList->PushMenu(kMenuManageCamp, 1, 0);
            return;
        }
        case e_Command_Join:
            if (m_bSelected)
            {
                m_nJoinAttempts = 0;
                SelectJoinCurrentGame();
            }
            return;
        case e_Command_Delete:
            // The deletion is sent from OnDeleteAnswer, so without a confirmation hook nothing is
            // deleted.
            if (m_bDeleteShown && GamesListHooks().pfnShowConfirm)
                GamesListHooks().pfnShowConfirm(kTextDeleteConfirm, &CMenuGamesList::OnDeleteAnswer);
            return;
        case e_Command_ImportCharacters: OpenCharacterImport(); return;
        default: return;
        }
    case e_Action_Heading:
        // Columns without a sort key ignore the press. A new order starts again at the first page.
        if (nIndex >= 0 && nIndex < kColumns && kColumnSortKey[nIndex] != kSortNone)
        {
            ToggleSort(kColumnSortKey[nIndex]);
            m_nPageStart = 0;
            RequestPage(0);
        }
        return;
    case e_Action_Tab:
    {
        // The choice list under the tab button with the four tabs' captions.
        if (!m_pMenuList)
            return;
        // The choice list is pushed first and filled afterwards. Choices are added in tab order,
        // so the answer's number is the tab, and the screen is looked up again when it arrives.
        m_pMenuList->PushMenu(kMenuChoiceList, 1, 0);
        CMenuChoiceList* pChoices = CMenuChoiceList::Get();
        if (!pChoices)
            return;
        pChoices->ClearChoices();
        for (int32_t t = 0; t < kTabs; ++t)
            pChoices->AddChoice(CTextTable::GetText(kTabTexts[t]), nullptr);
        pChoices->ShowAt(1084.0f, 849.0f, 300.0f, [](int32_t nAnswer) {
            if (CMenuGamesList* pScreen = Get())
                pScreen->OnTabChosen(nAnswer);
        });
        return;
    }
    case e_Action_Filter:
        if (nIndex >= 0 && nIndex < 3)
            m_abFilterBoxes[nIndex] = !m_abFilterBoxes[nIndex];
        ApplyFilters();
        m_nPageStart = 0;
        RequestPage(0);
        return;
    default: return;
    }
}

void CMenuGamesList::OnCloseStart(float)
{
    // Leaving by another way than back makes no sound here.
    if (GetNextMenu() == kMenuCodeBack)
        PlayMenuSound(kInterfaceSoundBack);
}

void CMenuGamesList::OnClosed()
{
    CGameMenu::OnClosed();
    // Menu 0 takes this screen's place. The filters and the tab are stored as well, so the next
    // opening finds them, and the invitation flag is dropped at the end.
    if (m_pMenuList)
        m_pMenuList->PushMenu(0, 1, 0);
    StoreMenuPrefs();
    if (GamesListHooks().pfnRestartLobbies)
        GamesListHooks().pfnRestartLobbies();
    s_Shared.bInvite = false;
}
