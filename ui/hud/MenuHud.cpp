#include "ui/hud/MenuHud.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/text/ZorvFont.h"
#include "game/data/database/TextTable.h"
#include "game/entities/session/MainGameValues.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/MenuList.h"

#include <cstdio>

namespace
{
constexpr int32_t kHudLineCapacity = 256; // glyphs of the countdown's line

// Main thread.
CMenu_HUD::SShellHooks s_HudHooks;

// The game view is covered: a front-end level, a state other than play, or a screen that blocks the game.
bool IsHudGameplayCovered(const CEIHM_MenuList& menus)
{
    return MainGameGetLevelKind() == IMainGameValues::e_LevelKind_Menu || MainGameGetState() != IMainGameValues::e_StatePlay ||
           menus.IsAnyOpenMenuBlocking();
}

void DrawHudTextWithShadow(float x, float y, const GlyphCode* pText)
{
    CEIHM_DrawInterface& draw = GetDrawInterface();
    draw.DrawTextCentred(x + CMenu_HUD::kShadowOffset, y + CMenu_HUD::kShadowOffset, pText, CMenu_HUD::kFont,
                         CMenu_HUD::kTextSize, CMenu_HUD::kShadowColour, 0.0f, 0u);
    draw.DrawTextCentred(x, y, pText, CMenu_HUD::kFont, CMenu_HUD::kTextSize, CMenu_HUD::kTextColour, 0.0f, 0u);
}
} // namespace

CMenu_HUD* CMenu_HUD::Get(int32_t nMenuIndex)
{
    const int32_t n = nMenuIndex - kFirstMenuIndex;
    const CEIHM_MenuList* pMenus = ::GetMenuList();
    if (n < 0 || n >= kHudCount || !pMenus)
        return nullptr;
    return dynamic_cast<CMenu_HUD*>(pMenus->GetMenu(nMenuIndex));
}

void CMenu_HUD::ResetLevelTimers()
{
    if (CMenu_HUD* pHud = Get(kFirstMenuIndex))
    {
        pHud->m_fJoinHintTime = kJoinHintSeconds;
        pHud->m_fXpHintTime = kXpHintSeconds;
    }
}

CMenu_HUD::SShellHooks CMenu_HUD::SetShellHooks(const SShellHooks& hooks)
{
    const SShellHooks previous = s_HudHooks;
    s_HudHooks = hooks;
    return previous;
}

void CMenu_HUD::Open()
{
    CGameMenu::Open();
    LogOpen("CMenu_HUD");
    ClearReturnCountdown();
}

void CMenu_HUD::ClearReturnCountdown()
{
    m_fReturnTime = 0.0f;
    m_nReturnMode = 0;
}

void CMenu_HUD::DrawMain()
{
    if (m_pMenuList)
        DrawMain(*m_pMenuList, GetGameFrameTime());
}

void CMenu_HUD::StartReturnCountdown(int32_t nResult)
{
    if (nResult != kReturnFailed && nResult != kReturnNpcDied)
    {
        LogPrintf("HUD: return countdown with result %d refused (1 or 2)\n", nResult);
        return;
    }
    m_fReturnTime = kReturnSeconds;
    m_nReturnMode = nResult;
}

void CMenu_HUD::ReturnCountdownTick(float fFrameTime)
{
    if (m_nReturnMode != kReturnFailed && m_nReturnMode != kReturnNpcDied)
    {
        ClearReturnCountdown();
        return;
    }
    m_fReturnTime -= fFrameTime;
    if (m_fReturnTime >= 0.0f)
        return;
    ClearReturnCountdown();
    // The party goes back to the camp; a refused start opens no connection screen.
    if (!s_HudHooks.pfnStartDefaultQuest || !s_HudHooks.pfnStartDefaultQuest())
    {
        LogPrintf("HUD: the return to the camp was refused\n");
        return;
    }
    if (s_HudHooks.pfnOpenConnection)
        s_HudHooks.pfnOpenConnection(s_HudHooks.pfnGetCurrentRaidId ? s_HudHooks.pfnGetCurrentRaidId() : 0);
}

void CMenu_HUD::DrawReturnCountdown() const
{
    if (m_nReturnMode == 0)
        return;
    const bool bFailed = m_nReturnMode == kReturnFailed;
    DrawHudTextWithShadow(kReturnX, kReturnTitleY,
                          CTextTable::GetText(bFailed ? kTextReturnTitleFailed : kTextReturnTitleNpcDied));
    // The line's text followed by the seconds left.
    GlyphCode aLine[kHudLineCapacity];
    int32_t nLength = 0;
    for (const GlyphCode* p = CTextTable::GetText(bFailed ? kTextReturnLineFailed : kTextReturnLineNpcDied);
         p && *p && nLength + 1 < kHudLineCapacity; ++p)
        aLine[nLength++] = *p;
    aLine[nLength] = 0;
    char szSeconds[32];
    std::snprintf(szSeconds, sizeof(szSeconds), " %0.0fs", double(m_fReturnTime));
    GlyphCode aSeconds[32];
    if (CZorvFont::ToGlyphs(szSeconds, aSeconds, 32) > 0)
        for (const GlyphCode* p = aSeconds; *p && nLength + 1 < kHudLineCapacity; ++p)
            aLine[nLength++] = *p;
    aLine[nLength] = 0;
    DrawHudTextWithShadow(kReturnX, kReturnLineY, aLine);
}

void CMenu_HUD::DrawMain(const CEIHM_MenuList& menus, float fFrameTime)
{
    ReturnCountdownTick(fFrameTime);
    StepPlayer(fFrameTime);
    if (IsHudGameplayCovered(menus))
        return;
    if (m_pPlayer && m_bHasView)
    {
        DrawLifeBar(fFrameTime);
        DrawStaminaBar();
        DrawQuickInventory();
    }
    DrawReturnCountdown();
}
