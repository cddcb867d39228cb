/*
 * Runs the title's entry column: SelectMenu checks a press and records the choice, the base class
 * closes the screen, and OnClosed turns the recorded choice into the next screen or into quitting.
 * Quit takes a detour through a confirmation hook, whose answer comes back in the static
 * OnQuitAnswer. The logo and footer drawing is static and uses no screen state, so other title
 * screens can share it. The platform side is reached through the front-door shell's hooks, each
 * tested before its call.
 */
#include "ui/frontend/title/MenuStartGame.h"

#include <algorithm>
#include <cstdio>

#include "engine/foundation/debug/Log.h"
#include "engine/render/frame/draw/SpriteBatch.h"
#include "game/data/database/TextTable.h"
#include "engine/render/frame/draw/SpriteBatch.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/frontend/title/ButtonMenuStart.h"
#include "ui/frontend/title/FrontDoorShell.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/entities/sound/InterfaceSounds.h"
#include "game/entities/session/MenuIds.h"

namespace
{
// Indexed by entry code, so the rows must stay in EEntry order: text id, icon, lit icon. Code 6,
// quit, gets text 0x10200D9 with icons 88 and 89.
constexpr CMenuStartGame::SEntryDef kEntries[CMenuStartGame::e_Entry_Count] = {
    {0x10200D7, 72, 73}, {0x10200D8, 74, 75}, {0x1023896, 76, 77}, {0x1023192, 80, 81},
    {0x1023E55, 82, 83}, {0x1024307, 86, 87}, {0x10200D9, 88, 89},
};
constexpr float kCreditsFadeSeconds = CGameMenu::kGameCloseTime;
constexpr float kFooterY = 950.0f;
constexpr float kFooterStep = 25.0f;
constexpr float kFooterSize = 25.0f;
constexpr float kFooterGap = 4.0f; // between two footer lines laid out by their heights
constexpr float kStampY = 1030.0f;
constexpr float kStampSize = 30.0f;
constexpr int32_t kFooterLines = 3;

void PushScreen(CEIHM_MenuList& menus, int32_t nMenu)
{
    menus.PushMenu(nMenu, 1, 1);
}

// Text drawn centred on (x, y).
void DrawCentred(float x, float y, const GlyphCode* pText, uint32_t nFont, float fSize, uint32_t nColour)
{
    if (!pText)
        return;
    float w = 0.0f, h = 0.0f;
    CEIHM_DrawInterface::MeasureText(pText, nFont, fSize, &w, &h);
    GetDrawInterface().DrawText(x - w * 0.5f, y - h * 0.5f, pText, nFont, fSize, nColour, 0.05f, 0xFF000000u);
}
} // namespace

const CMenuStartGame::SEntryDef& CMenuStartGame::GetEntryDef(int32_t nCode)
{
    // A code outside the table falls back to the quit row, so the reference is valid for -1 or 7
    // too.
    return kEntries[nCode >= 0 && nCode < e_Entry_Count ? nCode : e_Entry_Quit];
}

CMenuStartGame* CMenuStartGame::Get()
{
    return FindMenu<CMenuStartGame>(kMenuIndex);
}

CMenuStartGame::CMenuStartGame()
{
    // One column of start buttons: entry k at row k, code k.
    SetMatrixCount(1);
    SetMatrix(new CEIHM_ButtonMatrix(e_Entry_Count, 1), 0, true);
    for (int32_t k = 0; k < e_Entry_Count; ++k)
    {
        // The caption buffers are still empty here; LoadCaptions fills them at each Open. Entry 6
        // stands at y 250 + 6 * 100 = 850.
        m_apEntries[k] = new CButtonMenuStart(m_aCaptions[k], kEntryX, kEntryY + kEntryStep * float(k),
                                              kEntries[k].nIcon, kEntries[k].nIconLit);
        AddButton(m_apEntries[k], 0, k, k, 0);
    }
    // The build stamp: "Build: " with the build's date and time.
    char stamp[kStampCapacity];
    std::snprintf(stamp, sizeof(stamp), "Build: %s, %s", __DATE__, __TIME__);
    // Through the default code page; before its resource is loaded the plain ASCII text.
    if (TextToGlyphs(m_aStamp, stamp, kStampCapacity) <= 0)
    {
        int32_t n = 0;
        // Stopping one short of the capacity leaves room for the terminator, and the unsigned char
        // cast keeps a byte above 127 from being sign-extended.
        for (; stamp[n] && n < kStampCapacity - 1; ++n)
            m_aStamp[n] = GlyphCode(static_cast<unsigned char>(stamp[n]));
        m_aStamp[n] = 0;
    }
}

CMenuStartGame::~CMenuStartGame() = default;

CButtonMenuStart* CMenuStartGame::GetEntry(int32_t nCode) const
{
    return nCode >= 0 && nCode < e_Entry_Count ? m_apEntries[nCode] : nullptr;
}

void CMenuStartGame::LoadCaptions()
{
    // Read again at each opening, so a text table that changed in between shows its new texts.
    for (int32_t k = 0; k < e_Entry_Count; ++k)
        CopyCaption(m_aCaptions[k], kCaptionCapacity, CTextTable::GetText(kEntries[k].nTextId));
}

void CMenuStartGame::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuStartGame");
    LoadCaptions();
    // The platform statistics are asked for each time the title's entries come up.
    if (const SFrontDoorShell& shell = GetFrontDoorShell(); shell.pfnCheckStats)
        shell.pfnCheckStats();
    m_nChoice = kMenuCodeNone;
    m_bAsking = false;
    // Puts the cursor on the first entry, 25 left of its middle: x 175 - 25 + 187.5 = 337.5, y 250
    // + 40 = 290.
    SetCursorPosition(kEntryX - 25.0f + kEntryWidth * 0.5f, kEntryY + kEntryHeight * 0.5f);
}

void CMenuStartGame::Update(float dt)
{
    // Takes the real dt even while the base update below gets 0, so a busy save layer does not
    // prolong the press guard.
    m_fTimeSinceOpen += dt;
    // The screen neither opens, closes nor takes input while the save layer is busy: its transition and
    // its buttons' press delays stand still.
    CGameMenu::Update(FrontDoorCanSave() ? dt : 0.0f);
    const SFrontDoorShell& shell = GetFrontDoorShell();
    if (shell.pfnHoldTitleView)
        shell.pfnHoldTitleView(kCameraEye, kCameraTarget);
}

void CMenuStartGame::SelectMenu(int32_t nCode)
{
    // One choice at a time: with a choice recorded, the quit question up or the screen closing,
    // further presses are dropped.
    if (m_nChoice != kMenuCodeNone || m_bAsking || GetState() == e_MenuState_Closing)
        return;
    // Refused presses only reset the matrices; m_nChoice stays clear, so the screen remains open
    // for the next press.
    if (m_fTimeSinceOpen < kPressGuardSeconds || nCode == kMenuCodeBack || nCode < 0 || nCode >= e_Entry_Count)
    {
        ResetMatrices();
        return;
    }
    const SFrontDoorShell& shell = GetFrontDoorShell();
    LogPrintf("Start game screen: entry %d\n", nCode);
    switch (nCode)
    {
    case e_Entry_Local:
    case e_Entry_Online:
        // Set before the screen closes, so the kind of game is known when OnClosed pushes the next
        // screen: 1 for the local entry, 0 for online.
        if (shell.pfnSetLocalGame)
            shell.pfnSetLocalGame(nCode == e_Entry_Local ? 1 : 0);
        break;
    case e_Entry_Quit:
        // Without the hook nobody could confirm, so the press is dropped instead of quitting
        // unasked.
        if (!shell.pfnAskConfirmation)
        {
            LogPrintf("Start game screen: no confirmation hook\n");
            ResetMatrices();
            return;
        }
        // Set before the hook is called: should the answer come from inside that call,
        // OnQuitAnswer clears the flag, and setting it afterwards would block later presses.
        m_bAsking = true;
        shell.pfnAskConfirmation(kTextConfirmQuit, &CMenuStartGame::OnQuitAnswer);
        return;
    case e_Entry_Credits:
        if (shell.pfnFadeToBlack)
            shell.pfnFadeToBlack(kCreditsFadeSeconds);
        if (shell.pfnSetCampRaidLevel)
            shell.pfnSetCampRaidLevel();
        break;
    default: break;
    }
    // Recorded before the close begins, because OnClosed picks the next screen from it.
    m_nChoice = nCode;
    CGameMenu::SelectMenu(nCode);
}

void CMenuStartGame::OnQuitAnswer(int32_t nAnswer)
{
    // The hook takes a plain function pointer, so the screen has to be looked up again and may be
    // gone by now.
    CMenuStartGame* pScreen = Get();
    if (!pScreen)
    {
        LogPrintf("Start game screen: a quit answer (%d) without the screen\n", nAnswer);
        return;
    }
    pScreen->m_bAsking = false;
    if (nAnswer != 0)
    {
        pScreen->ResetMatrices(); // declined or backed out: the screen stays open and usable
        return;
    }
    // A confirmed quit skips the closing transition: OnClosed is called directly and finds the
    // quit choice.
    pScreen->m_nChoice = e_Entry_Quit;
    pScreen->OnClosed();
}

void CMenuStartGame::OnClosed()
{
    CGameMenu::OnClosed();
    // Taken and cleared before anything is pushed, so a later close without a new choice opens
    // nothing.
    const int32_t nCode = m_nChoice;
    m_nChoice = kMenuCodeNone;
    CEIHM_MenuList* pMenus = GetMenuList();
    if (nCode == kMenuCodeNone)
        return;
    if (nCode == e_Entry_Quit)
    {
        LogPrintf("Start game screen: quit\n");
        if (const SFrontDoorShell& shell = GetFrontDoorShell(); shell.pfnQuit)
            shell.pfnQuit();
        else
            LogPrintf("Start game screen: no quit hook\n");
        return;
    }
    if (!pMenus)
        return;
    switch (nCode)
    {
    case e_Entry_Online: PushScreen(*pMenus, kMenuGamesList); break;
    case e_Entry_Controls: PushScreen(*pMenus, kMenuChooseControls); break;
    case e_Entry_Options: PushScreen(*pMenus, kMenuOptions); break;
    case e_Entry_Twitch: PushScreen(*pMenus, kMenuTwitch); break;
    case e_Entry_Credits: PushScreen(*pMenus, kMenuCredits); break;
    // SelectMenu lets through only codes 0 to 6, so just the local entry is left for this case.
    default: PushScreen(*pMenus, kMenuLocal); break;
    }
}

void CMenuStartGame::DrawLogo(float fAlpha)
{
    CEIHM_DrawInterface& draw = GetDrawInterface();
    const uint32_t nColour = ApplyFade(kUntinted, fAlpha);
    const SSpriteRecord shadow{int32_t(kLogoTexture), 0.00049f, 0.4106f, 0.7476f, 0.811f};
    const SSpriteRecord logo{int32_t(kLogoTexture), 0.00049f, 0.00049f, 0.7476f, 0.3911f};
    // The shadow goes first, 10 right of and 10 below the logo, so the logo covers it where they
    // overlap.
    draw.DrawSpriteAt(582.0f, 90.0f, shadow, 1.0f, 1.0f, nColour);
    draw.DrawSpriteAt(572.0f, 80.0f, logo, 1.0f, 1.0f, nColour);
}

void CMenuStartGame::DrawFooter(float fAlpha, float fBottom)
{
    const uint32_t nColour = ApplyFade(kFooterColour, fAlpha);
    const GlyphCode* apText[kFooterLines] = {};
    float afCentre[kFooterLines] = {};
    // Starts far above the screen so that the first line is placed by kFooterY alone.
    float fEnd = -kDesignHeight; // the bottom of the line above
    for (int32_t n = 0; n < kFooterLines; ++n)
    {
        apText[n] = CTextTable::GetText(kFooterFirstText + n);
        float w = 0.0f, h = kFooterStep;
        // A missing or unmeasurable line still takes up 25, which keeps the others in place.
        if (!apText[n] || !CEIHM_DrawInterface::MeasureText(apText[n], kMediumFontId, kFooterSize, &w, &h))
            h = kFooterStep;
        afCentre[n] = std::max(kFooterY + kFooterStep * float(n), fEnd + kFooterGap + h * 0.5f);
        fEnd = afCentre[n] + h * 0.5f;
    }
    const float fRaise = std::max(0.0f, fEnd - (fBottom - kFooterGap));
    for (int32_t n = 0; n < kFooterLines; ++n)
        DrawCentred(kCentreX, afCentre[n] - fRaise, apText[n], kMediumFontId, kFooterSize, nColour);
}

void CMenuStartGame::DrawMain()
{
    if (!FrontDoorCanSave())
        return;
    const float fAlpha = GetTransitionRatio();
    DrawLogo(fAlpha);
    CGameMenu::DrawMain();
    // The build stamp below the footer, which ends above it.
    float w = 0.0f, h = 0.0f;
    // Measured first because the stamp's top edge is the footer's limit: a height of 30 gives 1030
    // - 15 = 1015.
    CEIHM_DrawInterface::MeasureText(m_aStamp, kMediumFontId, kStampSize, &w, &h);
    DrawFooter(fAlpha, kStampY - h * 0.5f);
    DrawCentred(kCentreX, kStampY, m_aStamp, kMediumFontId, kStampSize, ApplyFade(kFooterColour, fAlpha));
}
