/*
 * Draws one local player's head-up display and runs the countdown that returns the party to the
 * camp. The registry's DrawMain override passes the game's frame time to the two-argument
 * DrawMain, which first advances the countdown and the player's view, then stops if the game view
 * is covered. Otherwise it picks the layer, empties the line pool and draws either the death
 * overlay or the normal bars, with the countdown's texts last. The quest start and the connection
 * screen are reached through one set of hooks shared by the HUDs, and a null hook is skipped.
 */
#include "ui/hud/MenuHud.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/text/ZorvFont.h"
#include "game/data/database/TextTable.h"
#include "game/entities/session/MainGameValues.h"
#include "online/account/LevelKinds.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/MenuList.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/entities/session/MenuIds.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace
{
// The terminating zero counts too, so at most 255 glyphs are visible.
constexpr int32_t kHudLineCapacity = 256; // glyphs of the countdown's line

// Main thread.
CMenu_HUD::SShellHooks s_HudHooks;

// The game view is covered: a front-end level, a state other than play, or a screen that blocks the game.
bool IsHudGameplayCovered(const CEIHM_MenuList& menus)
{
    return MainGameGetLevelKind() == e_LevelKind_Menu || MainGameGetState() != IMainGameValues::e_StatePlay ||
           menus.IsAnyOpenMenuBlocking();
}

void DrawHudTextWithShadow(float x, float y, const GlyphCode* pText)
{
    CEIHM_DrawInterface& draw = GetDrawInterface();
    // The shadow goes first so that the text, one unit up and left, is drawn over it.
    draw.DrawTextCentred(x + CMenu_HUD::kShadowOffset, y + CMenu_HUD::kShadowOffset, pText, kDefaultFontId,
                         CMenu_HUD::kTextSize, CMenu_HUD::kShadowColour, 0.0f, 0u);
    draw.DrawTextCentred(x, y, pText, kDefaultFontId, CMenu_HUD::kTextSize, CMenu_HUD::kTextColour, 0.0f, 0u);
}
} // namespace

CMenu_HUD* CMenu_HUD::Get(int32_t nMenuIndex)
{
    const int32_t n = nMenuIndex - kFirstMenuIndex;
    const CEIHM_MenuList* pMenus = ::GetMenuList();
    if (n < 0 || n >= kHudCount || !pMenus)
        return nullptr;
    // The cast also gives null when the slot is empty or holds another kind of screen, so callers
    // must test the result.
    return dynamic_cast<CMenu_HUD*>(pMenus->GetMenu(nMenuIndex));
}

void CMenu_HUD::ResetLevelTimers()
{
    // Only the HUD at index 19 is reset; without a registry or that screen the call does nothing.
    if (CMenu_HUD* pHud = Get(kFirstMenuIndex))
    {
        pHud->m_fJoinHintTime = kJoinHintSeconds;
        pHud->m_fXpHintTime = kXpHintSeconds;
    }
}

const CMenu_HUD::SShellHooks& CMenu_HUD::GetShellHooks()
{
    return s_HudHooks;
}

CMenu_HUD::SShellHooks CMenu_HUD::SetShellHooks(const SShellHooks& hooks)
{
    return std::exchange(s_HudHooks, hooks);
}

void CMenu_HUD::Open()
{
    CGameMenu::Open();
    LogOpen("CMenu_HUD");
    // FollowLayer overwrites m_nLayer while drawing, so the layer given at opening is kept here to
    // return to.
    m_nOwnLayer = GetLayer();
    ClearReturnCountdown();
}

void CMenu_HUD::FollowLayer(const CEIHM_MenuList& menus)
{
    // The array's order is the priority: with 56 and 28 both stacked, the layer of 56 is taken.
    for (const int32_t nIndex : kFollowedScreens)
        if (menus.IsMenuInStack(nIndex))
            if (const CEIHM_Menu* pScreen = menus.GetMenu(nIndex))
            {
                m_nLayer = pScreen->GetLayer();
                return;
            }
    for (int32_t n = 0; n < kHudCount; ++n)
        if (menus.IsMenuInStack(kFirstMenuIndex + n))
        {
            const CEIHM_Menu* pHud = menus.GetMenu(kFirstMenuIndex + n);
            // When this HUD is the first one stacked it takes the stored layer and not its current
            // one, which may still be that of a followed screen closed since.
            m_nLayer = pHud == this || !pHud ? m_nOwnLayer : pHud->GetLayer();
            return;
        }
    m_nLayer = m_nOwnLayer;
}

void CMenu_HUD::ClearReturnCountdown()
{
    m_fReturnTime = 0.0f;
    // Mode 0 is what marks the countdown as stopped; the time alone does not.
    m_nReturnMode = 0;
}

void CMenu_HUD::DrawMain()
{
    if (m_pMenuList)
        DrawMain(*m_pMenuList, GetGameFrameTime());
}

void CMenu_HUD::StartReturnCountdown(int32_t nResult)
{
    // A refused result leaves a countdown already running as it was, while an accepted one
    // restarts it at the full 5 s.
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
    // Exactly 0 still waits a frame: with 0.01 s left, a frame of 0.016 s gives -0.006 and the
    // return starts.
    if (m_fReturnTime >= 0.0f)
        return;
    // Cleared before the hooks are called, so a refused start is not tried again on the next frame
    // and a countdown begun from within a hook is not wiped.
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
    // A null text gives an empty line, and the bound keeps one glyph free for the terminator, so a
    // long text is cut.
    for (const GlyphCode* p = CTextTable::GetText(bFailed ? kTextReturnLineFailed : kTextReturnLineNpcDied);
         p && *p && nLength + 1 < kHudLineCapacity; ++p)
        aLine[nLength++] = *p;
    aLine[nLength] = 0;
    char szSeconds[32];
    // The format rounds to the nearest second: 4.6 shows 5s and 0.4 shows 0s.
    std::snprintf(szSeconds, sizeof(szSeconds), " %0.0fs", double(m_fReturnTime));
    GlyphCode aSeconds[32];
    if (CZorvFont::ToGlyphs(szSeconds, aSeconds, 32) > 0)
        for (const GlyphCode* p = aSeconds; *p && nLength + 1 < kHudLineCapacity; ++p)
            aLine[nLength++] = *p;
    aLine[nLength] = 0;
    DrawHudTextWithShadow(kReturnX, kReturnLineY, aLine);
}

// Copies text and suffix into the next pool line, cutting at 95 glyphs. The pointer is good for
// this frame's drawing only, since DrawMain restarts the pool; past 24 lines, each new one
// overwrites the last.
const GlyphCode* CMenu_HUD::FormatLine(const GlyphCode* pText, const char* pSuffix)
{
    // The last line of the pool is reused once the frame has drawn more lines than it holds.
    GlyphCode* pLine = m_aLines[m_nLines < kLinePool ? m_nLines++ : kLinePool - 1];
    int32_t nLength = 0;
    for (const GlyphCode* p = pText; p && *p && nLength + 1 < kLineCapacity; ++p)
        pLine[nLength++] = *p;
    GlyphCode aSuffix[kLineCapacity];
    if (pSuffix && *pSuffix && CZorvFont::ToGlyphs(pSuffix, aSuffix, kLineCapacity) > 0)
        for (const GlyphCode* p = aSuffix; *p && nLength + 1 < kLineCapacity; ++p)
            pLine[nLength++] = *p;
    pLine[nLength] = 0;
    return pLine;
}

// Returns true whenever the player counts as dead, even if nothing was drawn, and DrawMain then
// leaves out the bars, gauges and experience hint.
bool CMenu_HUD::DrawDeathOverlay()
{
    // The previous state counts as well, so the overlay stays while the state that follows death
    // is current.
    const bool bDead = m_View.nActionState == kStateDead || m_View.nPreviousActionState == kStateDead;
    if (!bDead)
        return false;
    if (m_pMenuList && m_pMenuList->GetTopMenu() == kMenuGameOver)
        return true; // the game-over screen shows the penalties
    float x = 0.0f, y = 0.0f;
    GetCorner(m_View.nLocalIndex, x, y);
    const bool bSplit = m_View.nLocalPlayers >= 2;
    // Local indices 2 and 3 start from the bottom corners and the lines run downwards, so the
    // first is raised by 50.
    if (bSplit && m_View.nLocalIndex >= 2)
        y -= 50.0f;
    // Odd indices sit at the right edge, so their lines end at the corner's x.
    const int32_t nAlign = (m_View.nLocalIndex & 1) ? e_TextAlignRight : e_TextAlignLeft;
    CEIHM_DrawInterface& draw = GetDrawInterface();
    const auto Line = [&](float fBelow, const GlyphCode* pLine) {
        draw.DrawTextAligned(x + kShadowOffset, y + fBelow + kShadowOffset, nAlign, pLine, kDefaultFontId, kTextSize,
                             kShadowColour);
        draw.DrawTextAligned(x, y + fBelow, nAlign, pLine, kDefaultFontId, kTextSize, kTextColour);
    };
    const bool bCamp = MainGameGetLevelKind() == e_LevelKind_Camp;
    if (!bCamp && s_HudHooks.pfnIsEliteQuest && s_HudHooks.pfnIsEliteQuest())
    {
        Line(0.0f, FormatLine(CTextTable::GetText(kTextDeathElite), nullptr));
        return true;
    }
    char szSuffix[32];
    // Truncated, not rounded, and held at 0 once the time is negative: 7.9 shows 07.
    std::snprintf(szSuffix, sizeof(szSuffix), " %02d", static_cast<int>(std::max(0.0f, m_View.fDeathCountdown)));
    Line(0.0f, FormatLine(CTextTable::GetText(kTextDeathCountdown), szSuffix));
    if (bCamp)
    {
        // The buffer can be reused because FormatLine has already copied the previous suffix into
        // the pool.
        std::snprintf(szSuffix, sizeof(szSuffix), " -%d%%", static_cast<int>(m_View.nCampPenaltyPercent));
        Line(35.0f, FormatLine(CTextTable::GetText(kTextCampPenalty), szSuffix));
        std::snprintf(szSuffix, sizeof(szSuffix), " %d", static_cast<int>(m_View.nLostExperience));
        Line(60.0f, FormatLine(CTextTable::GetText(kTextCampLost), szSuffix));
    }
    else
    {
        std::snprintf(szSuffix, sizeof(szSuffix), " -%d%%", static_cast<int>(m_View.nQuestPenaltyPercent));
        Line(75.0f, FormatLine(CTextTable::GetText(kTextQuestPenalty), szSuffix));
    }
    return true;
}

void CMenu_HUD::DrawXpHint()
{
    if (MainGameGetLevelKind() != e_LevelKind_Camp || m_View.nLocalPlayers > 1 ||
        !m_View.bXpTutorialSeen || m_fXpHintTime <= 0.0f)
        return;
    const float fAlpha = std::clamp(m_fXpHintTime / kXpHintFadeSeconds, 0.0f, 1.0f);
    // The fade replaces only the alpha byte: 1.25 s left of a 2.5 s fade gives 0.5, alpha 127 and
    // colour 0x7F808080.
    const uint32_t nColour = (uint32_t(fAlpha * 255.0f) << 24) | (kTextColour & 0xFFFFFFu);
    const GlyphCode* pFirst = CTextTable::GetText(m_View.bKeyboardMouse ? kTextXpKeyboard : kTextXpPad);
    const GlyphCode* pSecond = CTextTable::GetText(m_View.bKeyboardMouse ? kTextXpKeyboard2 : kTextXpPad2);
    CEIHM_DrawInterface& draw = GetDrawInterface();
    draw.DrawTextAligned(kXpHintX, kXpHintY, e_TextAlignRight, pFirst, kDefaultFontId, kTextSize, nColour);
    float w = 0.0f, h = 0.0f;
    CEIHM_DrawInterface::MeasureText(pSecond, kDefaultFontId, kTextSize, &w, &h);
    // The second line is set down by its own measured height plus 10; a height of 25 puts it at y
    // 953.
    draw.DrawTextAligned(kXpHintX, kXpHintY + h + 10.0f, e_TextAlignRight, pSecond, kDefaultFontId, kTextSize, nColour);
}

void CMenu_HUD::DrawMain(const CEIHM_MenuList& menus, float fFrameTime)
{
    // Both steps come before the covered test, so the countdown and the player's view keep
    // advancing under a blocking menu.
    ReturnCountdownTick(fFrameTime);
    StepPlayer(fFrameTime);
    if (IsHudGameplayCovered(menus))
        return;
    FollowLayer(menus);
    m_nLines = 0;
    if (m_pPlayer && m_bHasView && m_View.bShown)
    {
        if (!DrawDeathOverlay())
        {
            DrawLifeBar(fFrameTime);
            DrawAmmunition();
            DrawStaminaBar();
            DrawQuickInventory();
            DrawBuffs();
            DrawGauges();
            DrawXpHint();
        }
        DrawTeammateMarkers();
        DrawJoinHints(fFrameTime);
    }
    // Outside the player's block, so the countdown shows even with no player or a hidden view.
    DrawReturnCountdown();
}
