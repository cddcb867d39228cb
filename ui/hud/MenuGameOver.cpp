/*
 * Runs the death screen from the moment it opens until play resumes, reaching the game through one
 * shared set of hooks. Opening stores the lost experience, updates wait for a confirmation, and
 * the close callback blacks out the picture before handing the players back. Drawing follows the
 * same stages: the shade fades in first, the text appears once opening ends, and a black cover
 * grows over everything while closing.
 */
#include "ui/hud/MenuGameOver.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/database/TextTable.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "engine/foundation/resources/FontIds.h"

#include <cstdio>
#include <utility>

namespace
{
CMenuGameOver::SShellHooks s_GameOverHooks; // main thread

constexpr float kScreenCover = 3840.0f; // the dark overlay's size covers any aspect
constexpr float kScreenCoverHeight = 2160.0f;
constexpr float kShadeScaleX = 2.0f, kShadeScaleY = 1.25f;

int32_t HookValue(int32_t (*pfn)()) { return pfn ? pfn() : 0; }
bool HookFlag(bool (*pfn)()) { return pfn && pfn(); }

// Draws black at the given opacity. The clamp matters because the alpha is shifted into the top
// byte: 256 would lose its only set bit and draw fully transparent.
void DrawCover(uint32_t nAlpha)
{
    static constexpr float kWholeUv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    GetDrawInterface().DrawQuad(0.0f, 0.0f, kScreenCover, kScreenCoverHeight, kWholeUv, 0x10000u,
                                (nAlpha > 255u ? 255u : nAlpha) << 24);
}
} // namespace

CMenuGameOver::SShellHooks CMenuGameOver::SetShellHooks(const SShellHooks& hooks)
{
    // The previous hooks are returned, so a caller can put them back later.
    return std::exchange(s_GameOverHooks, hooks);
}

CMenuGameOver* CMenuGameOver::Get()
{
    return FindMenu<CMenuGameOver>(kMenuIndex);
}

CMenuGameOver::CMenuGameOver()
{
    m_fOpenTime = kTransitionTime;
    m_fCloseTime = kTransitionTime;
}

void CMenuGameOver::FormatPercent(char* pOut, size_t nSize, int32_t nPercent)
{
    std::snprintf(pOut, nSize, " -%d%%", int(nPercent));
}

void CMenuGameOver::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuGameOver");
    // Read once here, so the figure stays fixed while the screen is up; the percentages are
    // queried again on each draw.
    m_nLostExperience = HookValue(s_GameOverHooks.pfnGetLostExperience);
}

void CMenuGameOver::Update(float dt)
{
    CGameMenu::Update(dt);
    // Any confirmation ends the screen once it is open: the menu confirm of the active controller or a
    // click anywhere on the screen.
    if (!IsOpenOnTop(kMenuIndex))
        return;
    SMouseRead mouse;
    if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Confirm) || (ReadMenuMouse(mouse) && mouse.bClick))
        SelectMenu(kCodeContinue);
}

void CMenuGameOver::OnClosed()
{
    // The black picture comes first, so it is requested before either return path starts.
    if (s_GameOverHooks.pfnDrawBlackScreen)
        s_GameOverHooks.pfnDrawBlackScreen();
    // An Elite quest inside the camp fails this test and takes the ordinary return below. Both
    // paths must end in the base OnClosed.
    if (!HookFlag(s_GameOverHooks.pfnIsCampLevel) && HookFlag(s_GameOverHooks.pfnIsEliteQuest))
    {
        // The party goes back to the camp; a session that could not start leaves the players as they are.
        if (!HookFlag(s_GameOverHooks.pfnReturnToCamp))
            LogPrintf("CMenuGameOver: the return to the camp did not start\n");
        CGameMenu::OnClosed();
        return;
    }
    if (s_GameOverHooks.pfnReturnPlayers)
        s_GameOverHooks.pfnReturnPlayers();
    CGameMenu::OnClosed();
}

void CMenuGameOver::DrawLine(float y, int32_t nTextId, const char* pSuffix, uint32_t nFont, float fSize)
{
    GlyphCode aLine[kLineCapacity] = {};
    size_t n = 0;
    // The copy stops at 255 glyphs at most, so the suffix always has at least one slot. With no
    // caption text, n stays 0 and the suffix stands alone.
    if (const GlyphCode* pText = CTextTable::GetText(nTextId))
        for (; n + 1 < size_t(kLineCapacity) && pText[n] != kGlyphEnd; ++n)
            aLine[n] = pText[n];
    if (pSuffix)
        TextToGlyphs(aLine + n, pSuffix, size_t(kLineCapacity) - n);
    if (aLine[0] == kGlyphEnd)
        return;
    float w = 0.0f, h = 0.0f;
    CEIHM_DrawInterface::MeasureText(aLine, nFont, fSize, &w, &h);
    GetDrawInterface().DrawText(kCentreX - w * 0.5f, y, aLine, nFont, fSize, kTextColour, 0.0f, 0xFF000000u);
}

void CMenuGameOver::DrawMain()
{
    // Only opening ramps this value; during closing it stays 1, and the final cover does the
    // darkening. Halfway through opening the shade's alpha is 75 of 150.
    const float a = IsOpening() ? GetTransitionRatio() : 1.0f;
    if (s_GameOverHooks.pfnSpawnFx)
        s_GameOverHooks.pfnSpawnFx(a);
    DrawCover(uint32_t(kShadeAlpha * a));
    CGameMenu::DrawMain();
    CEIHM_DrawInterface& draw = GetDrawInterface();
    const uint32_t nShade = (uint32_t(a * 255.0f) << 24) | 0xFFFFFFu;
    // One corner sprite serves all four corners, with negative scales mirroring it inward from the
    // right and bottom edges.
    draw.DrawMenuSprite(kCornerShade, true, 0.0f, 0.0f, kShadeScaleX, kShadeScaleY, nShade, false);
    draw.DrawMenuSprite(kCornerShade, true, kDesignWidth, 0.0f, -kShadeScaleX, kShadeScaleY, nShade, false);
    draw.DrawMenuSprite(kCornerShade, true, kDesignWidth, kDesignHeight, -kShadeScaleX, -kShadeScaleY, nShade, false);
    draw.DrawMenuSprite(kCornerShade, true, 0.0f, kDesignHeight, kShadeScaleX, -kShadeScaleY, nShade, false);
    if (IsOpening())
        return;
    if (HookFlag(s_GameOverHooks.pfnIsEliteQuest))
    {
        draw.DrawMenuSprite(kEliteIcon, false, kCentreX, kEliteIconY, 1.0f, 1.0f, 0xFFFFFFFFu, true);
        DrawLine(kEliteTextY, kEliteText, nullptr, kDefaultFontId, kTextSize);
        DrawLine(kEliteTextY + kTextSize * 1.5f, kEliteText2, nullptr, kDefaultFontId, kTextSize);
    }
    DrawLine(kTitleY, kTitleText, nullptr, kLargeFontId, kTitleSize);
    char aSuffix[32];
    if (HookFlag(s_GameOverHooks.pfnIsCampLevel))
    {
        FormatPercent(aSuffix, sizeof aSuffix, HookValue(s_GameOverHooks.pfnGetCampPenaltyPercent));
        DrawLine(kPenaltyY, kCampPenaltyText, aSuffix, kDefaultFontId, kTextSize);
        std::snprintf(aSuffix, sizeof aSuffix, " %d", int(m_nLostExperience));
        DrawLine(kLostY, kCampLostText, aSuffix, kDefaultFontId, kTextSize);
    }
    else
    {
        FormatPercent(aSuffix, sizeof aSuffix, HookValue(s_GameOverHooks.pfnGetQuestPenaltyPercent));
        DrawLine(kPenaltyY, kQuestPenaltyText, aSuffix, kDefaultFontId, kTextSize);
    }
    // Drawn last so that it also hides the text. Opacity rises as the ratio falls: 0.25 gives 191.
    if (GetState() == e_MenuState_Closing)
        DrawCover(uint32_t((1.0f - GetTransitionRatio()) * 255.0f));
}
