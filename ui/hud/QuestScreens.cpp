#include "ui/hud/QuestScreens.h"

#include "ui/hud/HudQuestTracker.h"

#include "ui/hud/HudNotifications.h"
#include "engine/foundation/debug/DebugMenu.h"
#include "engine/foundation/debug/Log.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/hud/MenuHud.h"
#include "ui/hud/MenuQuestResults.h"
#include "ui/hud/MenuQuestSelection.h"
#include "ui/hud/MenuQuestSpeech.h"
#include "ui/hud/MenuQuestSummary.h"
#include "ui/hud/QuestMenuShell.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/sound/InterfaceSounds.h"
#include "game/entities/session/MenuIds.h"

#include <algorithm>

CQuestScreens& CQuestScreens::Get()
{
    static CQuestScreens s_screens; // main thread
    return s_screens;
}

void CQuestScreens::Install()
{
    static bool s_bSwitchRegistered = false;
    if (!s_bSwitchRegistered)
        GetDebugMenu().AddToggle(&Get().m_nQuestLogs, kQuestLogsMenuLabel, 1, false);
    s_bSwitchRegistered = true;
    CGameComponent_QuestTracker::SetScreens(&Get());
}

void CQuestScreens::RefreshHud()
{
    if (CHUDQuestTracker* pTracker = CHUDQuestTracker::Get())
        pTracker->Flash();
}

void CQuestScreens::Uninstall()
{
    CGameComponent_QuestTracker::SetScreens(nullptr);
    Get().Clear();
}

void CQuestScreens::ShowEndResult(int32_t nResult)
{
    if (CMenu_HUD* pHud = CMenu_HUD::Get(CMenu_HUD::kFirstMenuIndex))
        pHud->StartReturnCountdown(nResult);
}

void CQuestScreens::Notify(uint32_t nPackedTextId)
{
    const CGameSession* pSession = CGameSession::Get();
    const CEIHM_MenuList* pMenus = GetMenuList();
    if (!pSession || pSession->GetLevelTime() < kNotifyAfterSeconds || !pMenus ||
        !pMenus->IsMenuInStack(CHUDNotifications::kMenuIndex))
        return;
    if (CHUDNotifications* pFeed = CHUDNotifications::Get())
        pFeed->AddNotificationText(int32_t(nPackedTextId), kQuestNotifySoundKind);
}

bool CQuestScreens::IsScreenOpen(int32_t nScreen)
{
    const CEIHM_MenuList* pMenus = GetMenuList();
    return m_Open.count(nScreen) != 0 || (pMenus && pMenus->IsMenuInStack(nScreen));
}

bool CQuestScreens::IsAnyScreenOpen()
{
    const CEIHM_MenuList* pMenus = GetMenuList();
    return !m_Open.empty() || (pMenus && pMenus->GetStackDepth() > 0);
}

void CQuestScreens::OpenScreen(int32_t nScreen)
{
    // The tracker is a screen of the registry: pushed there.
    CEIHM_MenuList* pMenus = GetMenuList();
    if (nScreen == CHUDQuestTracker::kMenuIndex && pMenus && CHUDQuestTracker::Get())
    {
        if (!pMenus->IsMenuInStack(nScreen))
            pMenus->PushMenu(nScreen, 0, 1);
        return;
    }
    if (m_Open.insert(nScreen).second)
        LogPrintf("Quest screen %d opened\n", nScreen);
}

void CQuestScreens::CloseScreen(int32_t nScreen)
{
    CEIHM_MenuList* pMenus = GetMenuList();
    if (nScreen == CHUDQuestTracker::kMenuIndex && pMenus && CHUDQuestTracker::Get())
    {
        pMenus->TakeOffStack(nScreen);
        return;
    }
    if (m_Open.erase(nScreen) != 0)
        LogPrintf("Quest screen %d closed\n", nScreen);
}

void CQuestScreens::ShowTrackerState(const SQuestTrackerState& state)
{
    m_nShownQuestId = state.nQuestId;
    if (CHUDQuestTracker* pTracker = CHUDQuestTracker::Get())
        pTracker->SetState(state);
}

void CQuestScreens::AddMapPin(int32_t nTriggerId)
{
    if (int32_t(m_Pins.size()) >= kMaxPins || std::find(m_Pins.begin(), m_Pins.end(), nTriggerId) != m_Pins.end())
        return;
    m_Pins.push_back(nTriggerId);
}

void CQuestScreens::OpenQuestSummary(int32_t nScreen, int32_t nPlayerEntityId, const SQuestTrackerState& state,
                                     int32_t nQuestIndex)
{
    m_nShownQuestId = state.nQuestId;
    m_Summaries.push_back({nScreen, nPlayerEntityId, nQuestIndex});
    LogPrintf("Quest screen %d for player %d, quest %d\n", nScreen, nPlayerEntityId, nQuestIndex);
    // The tracker names the quest by its id: the screens take its index in the game data.
    const int32_t nIndex = QuestMenus::FindQuestIndex(uint32_t(state.nQuestId));
    CEIHM_MenuList* pMenus = GetMenuList();
    if (!pMenus)
        return;
    if (nScreen == e_QuestScreenBriefing)
    {
        CMenuQuestSummary* pBriefing = CMenuQuestSummary::Get();
        if (!pBriefing)
            return;
        const CGameEntityManager* pManager = CGameEntityManager::Get();
        pMenus->PushMenu(CMenuQuestSummary::kMenuIndex, 1, 1);
        pBriefing->SetQuest(nIndex, 1, pManager ? pManager->FindByNetworkId(nPlayerEntityId) : nullptr);
    }
    else if (nScreen == e_QuestScreenSummary)
    {
        CMenuQuestResults* pResults = CMenuQuestResults::Get();
        if (!pResults)
            return;
        pMenus->PushMenu(CMenuQuestResults::kMenuIndex, 1, 1);
        CGameMenu::PlayMenuSound(kInterfaceSoundClick);
        pResults->SetResult(nPlayerEntityId, nIndex, 0, state);
    }
}

void CQuestScreens::OpenConversationScreen(const SQuestScreenRequest& request)
{
    CEIHM_MenuList* pMenus = GetMenuList();
    if (!pMenus)
        return;
    if (request.nMenu == kMenuQuestSpeech)
    {
        if (CMenuQuestSpeech* pSpeech = CMenuQuestSpeech::Get())
        {
            pMenus->PushMenu(request.nMenu, 1, 1);
            pSpeech->SetSpeech(request.nTextId, request.nNpcDescription);
        }
    }
    else if (request.nMenu == kMenuQuestSelection)
    {
        if (CMenuQuestSelection* pSelection = CMenuQuestSelection::Get())
        {
            pSelection->SetPlayer(request.pPlayer);
            pMenus->PushMenu(request.nMenu, 1, 1);
            pSelection->SetNpc(request.nNpcDescription);
        }
    }
    else if (request.nMenu == kMenuQuestSummary)
    {
        if (CMenuQuestSummary* pBriefing = CMenuQuestSummary::Get())
        {
            pMenus->PushMenu(request.nMenu, 1, 1);
            pBriefing->SetQuest(request.nQuestIndex, 0, request.pPlayer);
        }
    }
}

bool CQuestScreens::IsConversationScreenOpen(int32_t nMenu)
{
    const CEIHM_MenuList* pMenus = GetMenuList();
    return pMenus && pMenus->IsMenuInStack(nMenu);
}

int32_t CQuestScreens::GetConversationResult(int32_t nMenu)
{
    if (nMenu == kMenuQuestSelection)
    {
        const CMenuQuestSelection* pSelection = CMenuQuestSelection::Get();
        return pSelection ? pSelection->GetSelectedQuest() : -1;
    }
    const CEIHM_MenuList* pMenus = GetMenuList();
    const CEIHM_Menu* pMenu = pMenus ? pMenus->GetMenu(nMenu) : nullptr;
    return pMenu ? pMenu->GetNextMenu() : -1;
}

void CQuestScreens::CloseConversationScreen(int32_t nMenu)
{
    if (CEIHM_MenuList* pMenus = GetMenuList())
        pMenus->TakeOffStack(nMenu);
}

void CQuestScreens::Clear()
{
    m_Open.clear();
    m_Pins.clear();
    m_Summaries.clear();
    m_nShownQuestId = 0;
}
