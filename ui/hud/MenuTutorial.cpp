/*
 * Shows one tutorial as a panel of text with an OK caption while a voice file plays, and hands the
 * game back when it closes. SetTutorial has to come before the push, because Open checks the
 * number and takes the screen off the stack if it has no entry. Open then switches the main game's
 * state and arms the voice, Update starts the voice and reads confirm and back, and OnClosed
 * undoes both. DrawMain works the panel out afresh from the text table through Layout. The hooks
 * in s_Screen belong to the class as a whole, not to one screen object.
 */
#include "ui/hud/MenuTutorial.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/database/TextTable.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/menus/MenuList.h"
#include "game/entities/session/MainGameValues.h"
#include "ui/framework/menus/MenuCodes.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/entities/sound/InterfaceSounds.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace
{
// In the width, the 40 leaves 20 on either side of the widest line, which matches kLineX.
constexpr float kPanelMargin = 40.0f;     // added to the widest line, and to the lines' height
// Layout's row height, 22 * 1.5 = 33, has to equal kLineStep, by which DrawMain advances; changing
// one alone makes the text and its panel disagree.
constexpr float kLineSpacing = 1.5f;      // a line's height over the text size
constexpr float kButtonGap = 30.0f;       // the button's share of the panel besides its height
constexpr float kButtonLift = 10.0f;      // the button's bottom above the panel's
constexpr float kInnerInset = 10.0f;
constexpr float kLineX = 20.0f;
constexpr float kLineY = 40.0f;
constexpr int32_t kOuterFrame = 163;      // the panels' frames of the menus' sprite table
constexpr int32_t kInnerFrame = 171;
constexpr float kFrameInset = 5.0f;
constexpr int32_t kVoicePathCapacity = 256;

// The position in the table is the tutorial number, so inserting or reordering rows also shifts
// what kKeyboardTexts and the callers of SetTutorial refer to.
constexpr CMenuTutorial::SEntry kEntries[CMenuTutorial::kTutorialCount] = {
    {0x1021102, "TEXT_WDM2_ID_TUTORIAL_HUNGER_01_01"},
    {0x102110C, "TEXT_WDM2_ID_TUTORIAL_THIRST_01_01"},
    {0x102329A, "TEXT_WDM2_ADDITIONAL_03_TUTORIAL_ENCUMBRANCE_WARNING_01"},
    {0x102328F, "TEXT_WDM2_ADDITIONAL_03_TUTORIAL_HUNGER_GAUGE_ALERT_01"},
    {0x1023284, "TEXT_WDM2_ADDITIONAL_03_TUTORIAL_THIRST_GAUGE_ALERT_01"},
    {0x10232A5, "TEXT_WDM2_ADDITIONAL_03_TUTORIAL_ENCUMBRANCE_ALERT_01"},
    {0x1024DE4, "TEXT_WDM2_ID_TUTORIAL_CRITICAL_HUNGER_01_01"},
    {0x1021116, "TEXT_WDM2_ID_TUTORIAL_HEALTH_01_01"},
    {0x102113E, "TEXT_WDM2_ID_TUTORIAL_PLAYER_CRAFTING_01_01"},
    {0x1021120, "TEXT_WDM2_ID_TUTORIAL_INVENTORY_01_01"},
    {0x102112A, "TEXT_WDM2_ID_TUTORIAL_MAP_01_01"},
    {0x1021134, "TEXT_WDM2_ID_TUTORIAL_QUESTSYSTEM_01_01"},
    {0x1021148, "TEXT_WDM2_ID_TUTORIAL_WORKSHOP_BUILD_01_01"},
    {0x1024E31, "TEXT_WDM2_ID_TUTORIAL_WORKSHOP_CRAFTING_01_01"},
    {0x102115C, "TEXT_WDM2_ID_TUTORIAL_WORKSHOP_UPGRADE_01_01"},
    {0x1021166, "TEXT_WDM2_ID_TUTORIAL_WORKSHOP_REPAIR_01_01"},
    {0x1021170, "TEXT_WDM2_ID_TUTORIAL_WORKSHOP_SKILL_01_01"},
    {0x102117A, "TEXT_WDM2_ID_TUTORIAL_PICKLOCK_01_01"},
    {0x1021184, "TEXT_WDM2_ID_TUTORIAL_MOBILEOBJECT_01_01"},
    {0x102118E, "TEXT_WDM2_ID_TUTORIAL_THREAT_GAUGE_01_01"},
    {0x1021198, "TEXT_WDM2_ID_TUTORIAL_DEFENSES_01_01"},
    {0x10211A2, "TEXT_WDM2_ID_TUTORIAL_XP_ASSIGNMENT_01_01"},
    {0x10211AD, "TEXT_WDM2_ID_TUTORIAL_DISTANT_WEAPON_01_01"},
    {0x10231FD, "TEXT_ID_TUTORIAL_QUESTS_ELITE_01_01"},
    {0x1023F0A, "TEXT_ADD06_TUTO_ESCORT_01"},
};

// The keyboard-and-mouse texts of four tutorials.
struct SKeyboardText
{
    int32_t nTutorial;
    int32_t nFirstTextId;
};
// Searched by nTutorial, so the order of the rows is free. Only the text is replaced; the voice
// key still comes from kEntries.
constexpr SKeyboardText kKeyboardTexts[] = {{10, 0x1023184}, {22, 0x1024E1B}, {24, 0x102423B}, {13, 0x1024E26}};

// What the shell installs (main thread).
struct STutorialShell
{
    CMenuTutorial::SShellHooks hooks;
};
STutorialShell s_Screen;

// False without a hook, which selects the texts of kEntries.
bool IsKeyboardMouse()
{
    return s_Screen.hooks.pfnIsKeyboardMouse && s_Screen.hooks.pfnIsKeyboardMouse();
}

void SetMainGameState(int32_t nState)
{
    if (s_Screen.hooks.pfnSetMainGameState)
        s_Screen.hooks.pfnSetMainGameState(nState);
}

} // namespace

const CMenuTutorial::SEntry* CMenuTutorial::GetEntry(int32_t nTutorial)
{
    return nTutorial >= 0 && nTutorial < kTutorialCount ? &kEntries[nTutorial] : nullptr;
}

int32_t CMenuTutorial::GetFirstTextId(int32_t nTutorial, bool bKeyboardMouse)
{
    const SEntry* pEntry = GetEntry(nTutorial);
    if (!pEntry)
        return -1;
    if (bKeyboardMouse)
        for (const SKeyboardText& k : kKeyboardTexts)
            if (k.nTutorial == nTutorial)
                return k.nFirstTextId;
    return pEntry->nFirstTextId;
}

CMenuTutorial::SLayout CMenuTutorial::Layout(int32_t nFirstTextId)
{
    SLayout layout;
    float fWidest = 0.0f;
    // A negative id skips the loop and gives a page without lines, 190 wide and 120 high.
    for (int32_t i = 0; i < kMaxLines && nFirstTextId >= 0; ++i)
    {
        float w = 0.0f, h = 0.0f;
        const GlyphCode* pLine = CTextTable::GetText(nFirstTextId + i);
        if (!pLine || !pLine[0])
            continue;
        layout.nLineCount = i + 1;
        if (CEIHM_DrawInterface::MeasureText(pLine, kDefaultFontId, kTextSize, &w, &h))
            fWidest = std::max(fWidest, w);
    }
    // Never narrower than its button: a page without text would leave the button hanging past the
    // screen's right edge.
    layout.fWidth = std::max(fWidest, kButtonWidth) + kPanelMargin;
    // Three lines, the widest 400: the width is 440, the text part 3 * 33 + 40 = 139 and the
    // height 50 + 30 + 139 = 219. The panel then starts at 1480, 781 and the button at 1625, 940.
    const float fText = float(layout.nLineCount) * kTextSize * kLineSpacing + kPanelMargin;
    layout.fHeight = kButtonHeight + kButtonGap + fText;
    layout.x = kPanelRight - layout.fWidth;
    layout.y = kPanelBottom - layout.fHeight;
    layout.fButtonX = layout.x + (layout.fWidth - kButtonWidth) * 0.5f;
    layout.fButtonY = layout.y + layout.fHeight - kButtonLift - kButtonHeight;
    return layout;
}

CMenuTutorial::SShellHooks CMenuTutorial::SetShellHooks(const SShellHooks& hooks)
{
    // Returning the old set lets a caller put it back later.
    return std::exchange(s_Screen.hooks, hooks);
}

CMenuTutorial* CMenuTutorial::Get()
{
    return FindMenu<CMenuTutorial>(kMenuIndex);
}

void CMenuTutorial::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuTutorial");
    m_bPlayVoice = false;
    if (!GetEntry(m_nTutorial))
    {
        LogPrintf("CMenuTutorial: no tutorial %d; the screen closes\n", m_nTutorial);
        // This path returns before the game's state is switched and with the voice unarmed.
        if (m_pMenuList)
            m_pMenuList->RemoveFromStack(kMenuIndex);
        return;
    }
    SetMainGameState(IMainGameValues::e_StateMenu);
    m_bPlayVoice = true;
}

void CMenuTutorial::Update(float dt)
{
    CGameMenu::Update(dt);
    // While another menu is on top the armed voice waits and input is ignored.
    if (!m_pMenuList || m_pMenuList->GetTopMenu() != kMenuIndex || GetState() == e_MenuState_Closing)
        return;
    const SEntry* pEntry = GetEntry(m_nTutorial);
    // SetTutorial can still change the number after Open has checked it.
    if (!pEntry)
    {
        Close(kMenuCodeBack);
        return;
    }
    if (m_bPlayVoice)
    {
        // Cleared before the hook runs, so the voice starts once per opening.
        m_bPlayVoice = false;
        char szPath[kVoicePathCapacity];
        // Tutorial 7 gives Voices/TEXT_WDM2_ID_TUTORIAL_HEALTH_01_01.ogg. The buffer lives only
        // for this block, so the hook must not keep the pointer.
        std::snprintf(szPath, sizeof(szPath), "Voices/%s.ogg", pEntry->pVoiceKey);
        if (s_Screen.hooks.pfnPlayVoice)
            s_Screen.hooks.pfnPlayVoice(szPath);
        return;
    }
    // Only once open: the press that opened the screen is not the one that closes it.
    if (GetState() != e_MenuState_Open)
        return;
    if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Confirm))
        Close(kCodeOk);
    else if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Back))
        Close(kMenuCodeBack);
}

void CMenuTutorial::SelectMenu(int32_t nCode)
{
    // A second code during the closing transition would otherwise start the closing again and
    // repeat the sound.
    if (!m_pMenuList || !m_pMenuList->IsMenuInStack(kMenuIndex) || GetState() == e_MenuState_Closing)
        return;
    if (nCode == kMenuCodeBack && s_Screen.hooks.pfnPlaySound)
        s_Screen.hooks.pfnPlaySound(kInterfaceSoundClick);
    CGameMenu::SelectMenu(nCode);
}

void CMenuTutorial::OnClosed()
{
    CGameMenu::OnClosed();
    // Called even if the screen closed before its voice had started.
    if (s_Screen.hooks.pfnStopVoice)
        s_Screen.hooks.pfnStopVoice();
    m_bPlayVoice = false;
    SetMainGameState(IMainGameValues::e_StatePlay);
}

void CMenuTutorial::DrawMain()
{
    CGameMenu::DrawMain();
    const float fAlpha = GetTransitionRatio();
    // Asked on every draw, so a change of input device swaps the text and resizes the panel while
    // the screen is up.
    const int32_t nFirst = GetFirstTextId(m_nTutorial, IsKeyboardMouse());
    if (nFirst < 0)
        return;
    const SLayout layout = Layout(nFirst);
    DrawSprite(layout.x, layout.y, kOuterTexture, layout.fWidth, layout.fHeight, kOuterFrame, kFrameInset, fAlpha,
               kOuterBrightness, false, 0xFF000000u);
    // The inner height is the text part of Layout. It starts 10 below the outer top, which leaves
    // 10 between its bottom and the button.
    DrawSprite(layout.x + kInnerInset, layout.y + kInnerInset, kInnerTexture, layout.fWidth - 2.0f * kInnerInset,
               layout.fHeight - kButtonGap - kButtonHeight, kInnerFrame, kFrameInset, fAlpha, kInnerBrightness, false,
               0xFF000000u);
    CEIHM_DrawInterface& draw = GetDrawInterface();
    for (int32_t i = 0; i < layout.nLineCount; ++i)
        draw.DrawText(layout.x + kLineX, layout.y + kLineY + kLineStep * float(i), CTextTable::GetText(nFirst + i),
                      kDefaultFontId, kTextSize, ApplyFade(0xFF000000u, fAlpha), 0.0f, 0xFF000000u);
    draw.DrawTextCentred(layout.fButtonX + kButtonWidth * 0.5f, layout.fButtonY + kButtonHeight * 0.5f,
                         CTextTable::GetText(kButtonTextId), kLargeFontId, kButtonTextSize, ApplyFade(0xFFFFFFFFu, fAlpha),
                         0.0f, 0xFF000000u);
}
