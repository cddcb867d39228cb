// The main game object's session flow: which quest and level come next, leaving a level with its close
// mode, leaving a network game, an accepted invite, and the join retry of each game update.
#include "app/MainGame.h"
#include "app/session/SessionFlow.h"
#include "engine/render/frame/handoff/FrameRenderer.h"
#include "game/data/characters/GameLevels.h"
#include "game/levels/level/LevelContent.h"

#include "engine/foundation/debug/Log.h"
#include "engine/media/sound/SoundManager.h"
#include "engine/scene/world/Rasterizer.h"
#include "game/data/database/DataChecksum.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/entities/sound/AmbientMusic.h"
#include "game/entities/session/GameSession.h"
#include "game/levels/level/RaidInfo.h"
#include "game/player/character/Personnage.h"
#include "net/object/NetworkLayer.h"
#include "net/session/NetworkRights.h"
#include "net/lobby/RoomEvents.h"
#include "online/http/SaveHttp.h"
#include "online/account/SaveXMLManager.h"
#include "platform/process/CallTrace.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/popups/MenuPopUpConfirmation.h"
#include "ui/framework/popups/MenuPopUpNotification.h"
#include "ui/frontend/online/MenuConnectSession.h"
#include "ui/frontend/title/MenuError.h"
#include "ui/frontend/online/MenuGamesList.h"
#include "game/entities/session/MenuIds.h"

namespace
{
// Carries the player from one quest, level or network session to the next. CreateSession and
// StartQuestSession share one path: resolve the level, make the quest the next one, settle the
// levels, fill a request, record the session being left, then pass the request to the session
// object. LeaveGame builds on CreateSession, while LeaveLevel only picks a close mode and asks for
// the close. RetryJoin runs with the game's updates and repeats a join when the session's role
// owner changes. The remaining methods put messages and pages on the menu stack, recording what
// they show in m_StartMenuPopup first.
constexpr int32_t kOneTimeQuestError = 0x1023207;
constexpr int32_t kLevelPathSize = 512;
} // namespace

// A full list refuses the entry and returns false. Duplicates are not looked for: a repeated pair
// takes another place but does not change what Contains answers.
bool SLeftSessions::Add(uint8_t nOwner, int32_t nSession)
{
    if (nCount >= kCapacity)
        return false;
    aEntries[nCount++] = SEntry{nOwner, nSession};
    return true;
}

// Owner and session number must both match, since the same number under another owner is a
// different session.
bool SLeftSessions::Contains(uint8_t nOwner, int32_t nSession) const
{
    for (int32_t i = 0; i < nCount; ++i)
        if (aEntries[i].nOwner == nOwner && aEntries[i].nSession == nSession)
            return true;
    return false;
}

int32_t CMainGame::GetRaidLevel() const
{
    return GetGameLevels().m_nRaidLevel;
}

int32_t CMainGame::GetCampLevel() const
{
    return GetGameLevels().m_nCampLevel;
}

const SQuestHistory& CMainGame::GetQuestHistory() const
{
    return CRaidInfo::Get().GetQuestHistory();
}

// The quest becomes the next one and the path of the "raidinfos.xml" beside its level is kept.
void CMainGame::SetNextQuestLevel(int32_t nQuestId, const char* pLevelPath)
{
    // Callers read the quest back from the history's nNext when they fill their request, so this
    // must run before the request is built.
    CRaidInfo::Get().SetNextQuest(nQuestId);
    // The enciphered file mode is on only while the raid file's path is built, and must be off
    // again before the files are added to the checksum.
    SetEncipheredFileMode(true);
    if (!MakeRaidInfoPath(m_sSessionRaidInfos, sizeof(m_sSessionRaidInfos), pLevelPath))
        LogPrintf("Raid file path of %s is too long\n", pLevelPath);
    SetEncipheredFileMode(false);
    // Peers compare the game data and the level they are about to play.
    CDataChecksum::AddFileToTotal(pLevelPath, true);
    CDataChecksum::AddFileToTotal(m_sSessionRaidInfos, false);
}

// Example with default quest 1 and current quest 7: if the session raid is 7, the first test
// passes. If it is kNoSessionRaid, the quest before decides: 7 or 1 gives true, 5 gives false.
// With some other real raid as session raid the answer is false, whatever the quest before was.
bool LevelIsSessionRaid(const SQuestHistory& history, int32_t nSessionRaid, int32_t nDefaultQuest)
{
    if (history.nCurrent == nSessionRaid || history.nCurrent == nDefaultQuest)
        return true;
    // Tables reset by hosting or joining an online game hold no raid: the level's quest tells.
    const int32_t nLevelQuest = history.nBefore;
    return nSessionRaid == kNoSessionRaid && (nLevelQuest == history.nCurrent || nLevelQuest == nDefaultQuest);
}

// Must run before the session object moves on, because it asks for the local session that is still
// current. StartQuestSession later searches this list to refuse one-time quests.
void CMainGame::RememberLeftSession()
{
    if (!m_pSessions)
        return;
    uint8_t owner = 0;
    int32_t session = 0;
    m_pSessions->GetLocalSession(owner, session);
    m_LeftSessions.Add(owner, session);
}

// Returns false only when no level path can be resolved, and then the next quest and the levels
// are untouched. Without a session object it still sets up the quest and levels and returns true.
bool CMainGame::CreateSession(int32_t nQuestId, int32_t nRaidLevel, int32_t nKind)
{
    LogPrintf("Creating session NextQuest(%d) RaidLevel(%d)\n", nQuestId, nRaidLevel);
    m_bQuestLaunched = false;
    char path[kLevelPathSize];
    if (!m_pQuests || !m_pQuests->ResolveLevelPath(nQuestId, path, kLevelPathSize))
        return false;
    SetNextQuestLevel(nQuestId, path);
    SGameLevels& levels = GetGameLevels();
    // Zero or a negative level keeps the present raid level; LeaveGame relies on this by passing
    // -1. For the default quest the level given becomes the camp level too.
    if (nRaidLevel > 0)
    {
        levels.SetRaidLevel(nRaidLevel);
        if (static_cast<uint32_t>(nQuestId) == GetDefaultQuestId())
            levels.SetCampLevel(nRaidLevel);
    }
    SSessionRequest request;
    request.nQuestId = GetQuestHistory().nNext;
    request.nProfileLevel = levels.m_nProfileLevel;
    request.nKind = nKind;
    // The total covers the level and raid files only because SetNextQuestLevel has already added
    // them.
    request.nDataChecksum = CDataChecksum::GetTotal();
    SetNetworkHostFlag(0);
    RememberLeftSession();
    if (m_pSessions)
        m_pSessions->CreateSession(request);
    return true;
}

bool CMainGame::LaunchQuest(int32_t nQuestId, int32_t nRaidLevel, int32_t nKind)
{
    if (!CreateSession(nQuestId, nRaidLevel, nKind))
        return false;
    // Set after CreateSession, which clears the flag at its start; set earlier, the launch would
    // be forgotten.
    m_bQuestLaunched = true;
    m_nLaunchedQuest = nQuestId;
    return true;
}

// Answers once per launch, and a wrong id also uses the launch up: after launching quest 12,
// asking for 5 gives false, and asking for 12 next gives false as well.
bool CMainGame::TakeLaunchedQuest(int32_t nQuestId)
{
    const bool bLaunched = m_bQuestLaunched && m_nLaunchedQuest == nQuestId;
    m_bQuestLaunched = false;
    return bLaunched;
}

bool CMainGame::StartQuestSession(int32_t nPlayer, int32_t nQuestId, int32_t nRaidLevel, int32_t nKind)
{
    m_bQuestLaunched = false;
    if (!m_pQuests)
        return false;
    const bool bKnown = m_pQuests->IsKnownQuest(nQuestId);
    // A one-time quest cannot be started again from a session that was already left. The check
    // comes before the next quest and levels are changed, so a refusal leaves them as they were.
    if (bKnown && m_pQuests->IsOneTimeQuest(nQuestId) && m_pSessions)
    {
        uint8_t owner = 0;
        int32_t session = 0;
        m_pSessions->GetLocalSession(owner, session);
        if (m_LeftSessions.Contains(owner, session))
        {
            ShowStartMenuError(kOneTimeQuestError, 5, 0);
            return false;
        }
    }
    char path[kLevelPathSize];
    if (!m_pQuests->ResolveLevelPath(nQuestId, path, kLevelPathSize))
        return false;
    SetNextQuestLevel(nQuestId, path);
    SGameLevels& levels = GetGameLevels();
    int32_t level = 0;
    // The raid level held for the player in the session wins over the argument, which counts only
    // when that lookup fails and it is at least 1. Otherwise the current raid level stays.
    if (m_pSessions && m_pSessions->GetPresentPlayerRaidLevel(nPlayer, level))
        levels.SetRaidLevel(level);
    else if (nRaidLevel >= 1)
        levels.SetRaidLevel(nRaidLevel);
    SSessionRequest request;
    request.nQuestId = GetQuestHistory().nNext;
    request.nProfileLevel = levels.m_nProfileLevel;
    // An unknown quest is always sent as kind -1. For a known one, -1 means the default kind 4,
    // and any other value, such as 2, passes unchanged.
    request.nKind = !bKnown ? -1 : (nKind == -1 ? 4 : nKind);
    request.nDataChecksum = CDataChecksum::GetTotal();
    SetNetworkHostFlag(0);
    RememberLeftSession();
    if (m_pSessions)
        m_pSessions->Next(nPlayer, request);
    return true;
}

// The rights and the network game are given up first; only then is a session created for the
// default quest, with kind 4 and the raid level unchanged.
void CMainGame::LeaveGame(bool bResetCloudSave)
{
    LogPrintf("Leaving game\n");
    LogPrintf("Disconnecting game\n");
    if (bResetCloudSave)
        SaveHTTP::Reset();
    Network::CNetworkRights::Get().Reset();
    EndCloudRights();
    if (m_pSessions)
        m_pSessions->LeaveNetworkGame();
    CreateSession(static_cast<int32_t>(GetDefaultQuestId()), -1, 4);
}

// Despite its name, nPlayer is compared with raid ids. It selects the close mode: -1 gives 3, -2
// gives 0, the current raid's id gives 1 and any other value gives 2.
void CMainGame::LeaveLevel(float fFadeSeconds, int32_t nPlayer, bool bSave)
{
    TraceCall("CMainGame::LeaveLevel");
    if (bSave && m_nLevelKind != 0)
        CSaveXMLManagerPC::Get().RequestSaveCharacter(-1);
    // The input mode is copied into the game object while the session and its first player can
    // still be asked.
    if (const CGameSession* pSession = CGameSession::Get())
        if (const CPersonnage* pFirst = pSession->GetPlayer(0))
            m_bFirstPlayerKeyboardMouse = pFirst->IsKeyboardMouseMode();
    CRaidInfo& raids = CRaidInfo::Get();
    int32_t mode = 2;
    if (nPlayer == -1)
        mode = 3;
    else if (nPlayer == -2)
        mode = 0;
    else if (nPlayer == raids.GetCurrentRaidId())
        mode = 1;
    // Moves the history only after the mode is chosen, since the choice compares against the raid
    // that is current until now.
    raids.MoveQuestHistory(nPlayer);
    RequestClose(fFadeSeconds, mode);
    if (CGameSession* pSession = CGameSession::Get(); pSession && m_nLevelKind != 0)
        pSession->GetAmbientMusic().SetMode(CAmbientMusic::e_ModeDay);
}

void CMainGame::OnInviteAccepted()
{
    TraceCall("CMainGame::OnInviteAccepted");
    if (m_bStartingUp)
        return; // start-up has not begun: the invitation waits for the session flow
    // Counted even when there is no session object to act on the invitation.
    ++m_nInvites;
    if (!m_pSessions)
        return;
    uint64_t lobby = 0;
    int32_t kind = 0;
    const bool bStored = m_pSessions->GetStoredInvite(lobby, kind);
    // Only an invitation of this kind, to a lobby whose room the player is not already in, leads
    // to the games list. In the other cases just the pending join is cleared below.
    if (bStored && kind == Network::kInviteJoinVersion && !m_pSessions->IsRoomInLobby(lobby))
    {
        CMenuGamesList::SetInviteLobby(lobby);
        if (m_nLevelKind != 0)
        {
            // Inside a level the games list cannot open at once: the network game is left, the
            // level closes with mode 0, and the list is noted as the next screen. At level kind 0
            // it is pushed straight onto an emptied stack.
            LeaveGame(true);
            LeaveLevel(0.5f, -2, false);
            m_nNextScreen = kMenuGamesList;
        }
        else if (CEIHM_MenuList* pMenus = GetMenuList())
        {
            pMenus->ClearStack();
            pMenus->PushMenu(kMenuGamesList, 1, 0);
        }
    }
    m_pSessions->ClearInviteJoinPending();
}

// Works in two steps: an update that finds a join needed sends it and arms the retry, and later
// updates watch for its result. States 1 and 2, or a pending close, hold back the first join.
void CMainGame::RetryJoin(float fUnpausedFrameTime)
{
    if (!m_pSessions)
        return;
    const int32_t state = m_pSessions->GetConnectionState();
    if (m_pSessions->IsJoinNeeded() && state != 1 && state != 2 && !m_bHaveToClose)
    {
        m_pSessions->Join();
        m_nRetryOwner = m_pSessions->GetRoleOwner(0);
        m_bRetryActive = true;
        m_fRetryTimer = 0.0f;
        return;
    }
    if (!m_bRetryActive)
        return;
    uint8_t present = 0;
    uint8_t future = 0;
    // A byte that cannot be read yet leaves the retry armed for the next update.
    if (!m_pSessions->GetPresentPlayerByte(0, present) || !m_pSessions->GetFuturePlayerByte(0, future))
        return;
    // Equal present and future bytes end the retry; while they differ, the join is still awaited.
    if (present == future)
    {
        m_bRetryActive = false;
        return;
    }
    const int32_t owner = m_pSessions->GetRoleOwner(0);
    // The join is sent again only if the role owner differs from the one at the last attempt, so
    // an unchanged owner is not asked twice.
    if (owner != m_nRetryOwner)
    {
        m_fRetryTimer += fUnpausedFrameTime;
        // The timer starts at 0, so the first frame with any length, such as 0.016 s, is enough;
        // while it stands at 0, a frame of zero length sends nothing.
        if (m_fRetryTimer > 0.0f)
        {
            LogPrintf("MainGame : Retry Join()\n");
            m_pSessions->Join();
            m_nRetryOwner = owner;
        }
    }
}

void CMainGame::ShowStartMenuError(int32_t nTextId, int32_t nValue, int32_t nParameter,
                                   StartMenuErrorCompletion completion)
{
    LogPrintf("%.3f Start Menu Error, textId %x\n", m_pClock ? m_pClock->m_dRealTime : 0.0, static_cast<unsigned>(nTextId));
    OpenStartMenuPage(kStartMenuErrorPage, nTextId, nValue, nParameter);
    // The message goes to the screen after the push (its opening shows the default message).
    if (CMenuError* pError = CMenuError::Get(); pError && pError->GetState() != e_MenuState_Closed)
        pError->SetError(nTextId, nValue, nParameter != 0, std::move(completion));
    else
        LogPrintf("Error screen (text 0x%x) not opened\n", static_cast<unsigned>(nTextId));
    // During initialisation the page is also set as the next screen of the menu state, so it is
    // what shows once that state is entered.
    if (m_bInitialising)
    {
        m_nNextState = IMainGameValues::e_StateMenu;
        m_nNextScreen = kStartMenuErrorPage;
    }
}

void CMainGame::ShowStartMenuErrorFlag(int32_t nFlag)
{
    ShowStartMenuError(kErrorFlagTextId, nFlag, 1);
}

// Unlike ShowStartMenuError it sends no text to the screen, and -1 is recorded as the text id.
void CMainGame::ShowStartMenuErrorValue(int32_t nValue, int32_t nParameter)
{
    LogPrintf("%.3f Start Menu Error\n", m_pClock ? m_pClock->m_dRealTime : 0.0);
    OpenStartMenuPage(kStartMenuErrorPage, -1, nValue, nParameter);
    if (m_bInitialising)
    {
        m_nNextState = IMainGameValues::e_StateMenu;
        m_nNextScreen = kStartMenuErrorPage;
    }
}

void CMainGame::ShowStartMenuPopup(int32_t nTarget, void (*pfnCallback)())
{
    m_StartMenuPopup = SStartMenuPopup{kStartMenuPopupPage, -1, nTarget, 0};
    CEIHM_MenuList* pMenus = GetMenuList();
    if (!pMenus || pMenus->PushMenu(kStartMenuPopupPage, 1, 1) != CEIHM_MenuList::kPushDone)
        LogPrintf("Connection screen (target %d) not pushed\n", nTarget);
    if (CMenuConnectSession* pScreen = CMenuConnectSession::Get(); pScreen && pMenus->IsMenuInStack(kStartMenuPopupPage))
        pScreen->SetTarget(nTarget, pfnCallback);
}

// Returns the push result, or kPushRefused without a menu list. The text and callback are handed
// over only if the page ended up on top of the stack, so a pop-up lying under another page is not
// altered.
int32_t CMainGame::ShowStartMenuPage(int32_t nTextId, void (*pfnAnswer)(int32_t nAnswer))
{
    m_StartMenuPopup = SStartMenuPopup{kStartMenuPage50, nTextId, 0, 0};
    CEIHM_MenuList* pMenus = GetMenuList();
    if (!pMenus)
        return CEIHM_MenuList::kPushRefused;
    const int32_t nResult = pMenus->PushMenu(kStartMenuPage50, 1, 1);
    CMenuPopUpConfirmation* pPopUp = CMenuPopUpConfirmation::Get();
    if (pMenus->GetTopMenu() == kStartMenuPage50 && pPopUp)
        pPopUp->SetData(nTextId, pfnAnswer);
    else
        LogPrintf("Confirmation pop-up (text 0x%x) not opened\n", static_cast<unsigned>(nTextId));
    return nResult;
}

// Without the multi-threaded mode there is no separate frame to wait for, and the call returns at
// once.
void CMainGame::WaitRenderFrame()
{
    if (m_bMultiThreaded)
        WaitForRenderedFrame();
}

void CMainGame::ShowStartMenuPage51(int32_t nValue, int32_t nParameter)
{
    OpenStartMenuPage(kStartMenuPage51, -1, nValue, nParameter);
}

// Uses the same page as ShowStartMenuPage51, but fills the pop-up with a text and a closing
// callback, once the push has put it on top.
void CMainGame::ShowNotificationPage(int32_t nTextId, void (*pfnClosed)(int32_t nAnswer))
{
    m_StartMenuPopup = SStartMenuPopup{kStartMenuPage51, nTextId, 0, 0};
    CEIHM_MenuList* pMenus = GetMenuList();
    if (!pMenus)
        return;
    pMenus->PushMenu(kStartMenuPage51, 1, 1);
    CMenuPopUpNotification* pPopUp = CMenuPopUpNotification::Get();
    if (pMenus->GetTopMenu() == kStartMenuPage51 && pPopUp)
        pPopUp->SetData(nTextId, pfnClosed);
    else
        LogPrintf("Notification pop-up (text 0x%x) not opened\n", static_cast<unsigned>(nTextId));
}

// The record is written before the push, and also when there is no menu list, so it describes the
// last page asked for, not necessarily one on screen.
void CMainGame::OpenStartMenuPage(int32_t nPage, int32_t nTextId, int32_t nValue, int32_t nParameter)
{
    m_StartMenuPopup = SStartMenuPopup{nPage, nTextId, nValue, nParameter};
    if (CEIHM_MenuList* pMenus = GetMenuList())
        pMenus->PushMenu(nPage, 1, 1);
}

// Enters the menu state and adds its page on top of whatever the stack holds, whereas
// ReturnToMenuState pushes nothing.
void CMainGame::OpenScreen7()
{
    m_bMenuLevelFlag = true;
    m_nState.store(IMainGameValues::e_StateMenu);
    if (m_pSoundManager)
    {
        m_pSoundManager->m_nContext = 0;
        m_pSoundManager->m_nStarted = 1;
    }
    if (CEIHM_MenuList* pMenus = GetMenuList())
        pMenus->PushMenu(kScreen7, 1, 1);
}

void CMainGame::ReturnToMenuState()
{
    m_nState.store(IMainGameValues::e_StateMenu);
    if (m_pSoundManager)
    {
        m_pSoundManager->m_nContext = 0;
        m_pSoundManager->m_nStarted = 1;
    }
    // The stack is emptied only with the session flag set; otherwise the open menus stay as they
    // are.
    if (m_bSessionFlag)
        if (CEIHM_MenuList* pMenus = GetMenuList())
            pMenus->ClearStack();
}
