#include "ui/hud/HudQuestTracker.h"

#include "game/data/database/TextTable.h"
#include "game/entities/session/MainGameValues.h"
#include "online/account/LevelKinds.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/MenuList.h"
#include "engine/foundation/resources/FontIds.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
CHUDQuestTracker::SShellHooks s_TrackerHooks; // main thread

bool TrackerAsk(bool (*pfn)())
{
    return pfn && pfn();
}
} // namespace

CHUDQuestTracker::SShellHooks CHUDQuestTracker::SetShellHooks(const SShellHooks& hooks)
{
    return std::exchange(s_TrackerHooks, hooks);
}

CHUDQuestTracker::CHUDQuestTracker()
{
    m_State.fCompletionTime = -1.0f;
}

CHUDQuestTracker* CHUDQuestTracker::Get()
{
    return FindMenu<CHUDQuestTracker>(kMenuIndex);
}

void CHUDQuestTracker::SetState(const SQuestTrackerState& state)
{
    const bool bChanged = state.nQuestId != m_State.nQuestId || state.nQuestState != m_State.nQuestState ||
                          std::memcmp(state.aObjectives, m_State.aObjectives, sizeof(state.aObjectives)) != 0;
    m_State = state;
    if (bChanged)
        Flash();
}

uint32_t CHUDQuestTracker::FlashAlpha(float fFlashTime)
{
    if (!(fFlashTime > 0.0f))
        return kRestingAlpha;
    const float a = std::clamp(fFlashTime * 255.0f / kFullFlashSeconds, float(kLowestFlashAlpha), 255.0f);
    return uint32_t(a);
}

void CHUDQuestTracker::Open()
{
    CGameMenu::Open();
    m_fBottom = kTitleY;
    m_fSuccessHintTime = kSuccessHintSeconds;
    m_bSuccessSoundPlayed = false;
}

void CHUDQuestTracker::OnClosed()
{
    Flash(); // it flashes when it opens again
    CGameMenu::OnClosed();
}

void CHUDQuestTracker::Update(float dt)
{
    CGameMenu::Update(dt);
    if (m_eState == e_MenuState_Closed)
        return; // it has just left the stack
    if (MainGameGetState() != IMainGameValues::e_StatePlay && m_eState != e_MenuState_Closing)
        SelectMenu(kCodeBack);
    if (m_fFlashTime >= 0.0f)
        m_fFlashTime -= dt;
    if (m_State.nQuestState == kStateSucceeded)
    {
        if (!m_bSuccessSoundPlayed)
        {
            m_bSuccessSoundPlayed = true;
            PlayMenuSound(kSoundSuccess);
        }
        if (m_fSuccessHintTime >= 0.0f)
            m_fSuccessHintTime -= dt;
    }
}

void CHUDQuestTracker::DrawMain()
{
    CGameMenu::DrawMain();
    if (MainGameGetLevelKind() == e_LevelKind_Menu ||
        MainGameGetState() != IMainGameValues::e_StatePlay || (m_pMenuList && m_pMenuList->IsAnyOpenMenuBlocking()))
        return;
    const uint32_t A = FlashAlpha(m_fFlashTime) << 24;
    const bool bKeyboard = TrackerAsk(s_TrackerHooks.pfnIsFirstPlayerKeyboardMouse);
    int32_t nText = kTextTitle;
    uint32_t nColour = A | kUntinted;
    if (m_State.nQuestState == kStateSucceeded)
    {
        const bool bDanger = m_fSuccessHintTime >= 0.0f && TrackerAsk(s_TrackerHooks.pfnIsDanger);
        nText = bDanger ? kTextSuccessDanger : bKeyboard ? kTextSuccessKeyboard : kTextSuccessPad;
        nColour = bDanger ? kDangerColour : kSuccessColour;
    }
    else if (m_State.nQuestState == kStateEnded)
    {
        nText = kTextEndings[m_State.nEndResult == 2 ? 1 : 0][bKeyboard ? 1 : 0];
        nColour = kEndedColour;
    }
    const int32_t nPlayers = s_TrackerHooks.pfnLocalPlayerCount ? s_TrackerHooks.pfnLocalPlayerCount() : 1;
    const float y = nPlayers < 2 ? kTitleY : kTitleYSplit;
    CEIHM_DrawInterface& draw = GetDrawInterface();
    const GlyphCode* pText = CTextTable::GetText(nText);
    draw.DrawTextAligned(kRightX + 1.0f, y + 1.0f, e_TextAlignRight, pText, kDefaultFontId, kTitleSize, nColour & 0xFF000000u);
    draw.DrawTextAligned(kRightX, y, e_TextAlignRight, pText, kDefaultFontId, kTitleSize, nColour);
    m_fBottom = y + kLineStep;
}
