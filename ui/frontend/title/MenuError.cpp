/*
 * Shows a message box and delivers its completion callback. SetError or SetErrorText stores the
 * message and sizes the box, and Open falls back to a default text when neither has been called.
 * Dismissal goes through SelectMenu: in the menu level it calls back and closes at once, in any
 * other level it sets the waiting state, and Update finishes the job when the session's end is
 * seen. OnClosed then leaves the level if the message asked for it and clears the text for the
 * next use.
 */
#include "ui/frontend/title/MenuError.h"

#include <algorithm>
#include <utility>

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "game/data/database/TextTable.h"
#include "game/entities/session/MainGameValues.h"
#include "online/account/LevelKinds.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/buttons/GameButtons.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/MenuList.h"
#include "engine/foundation/resources/FontIds.h"

namespace
{
constexpr int32_t kErrorStateMenu = 0;  // the main game's menu state
constexpr int32_t kErrorStatePlay = 1;  // the main game's play state
constexpr int32_t kErrorButtonId = 0;
constexpr int32_t kErrorLeaveTarget = -2; // the level left for the front end
constexpr int32_t kErrorOkCapacity = 32;  // glyphs of the button's caption with its terminator

// Each hook may be null and is tested before its call.
CMenuError::SShellHooks s_ErrorHooks; // main thread

// The button's caption, copied once the texts are loaded (the text table hands out one shared buffer).
GlyphCode s_aErrorOk[kErrorOkCapacity] = {};
} // namespace

// Returns the old set so that a caller can put it back later.
CMenuError::SShellHooks CMenuError::SetShellHooks(const SShellHooks& hooks)
{
    return std::exchange(s_ErrorHooks, hooks);
}

CMenuError* CMenuError::Get()
{
    return FindMenu<CMenuError>(kMenuIndex);
}

CMenuError::CMenuError()
{
    SetMatrixCount(1);
    SetMatrix(new CEIHM_ButtonMatrix(2, 1), 0, true);
    m_pButton = new CButtonMenu(kCentreX - kButtonWidth * 0.5f, kButtonCentreY - kButtonHeight * 0.5f, int32_t(kDefaultFontId),
                                s_aErrorOk, kButtonWidth, kButtonHeight);
    for (int32_t s = 0; s < CEIHM_Button::kStates; ++s)
    {
        // The caption is read back and only its size changed, so each state keeps its other
        // settings.
        CEIHM_Button::SCaption c = m_pButton->GetCaption(s);
        c.fSize = kButtonCaptionSize;
        m_pButton->SetCaption(s, c);
    }
    // A non-zero result counts as failure. The pointer is dropped, which is why Layout and Update
    // test it for null.
    if (AddButton(m_pButton, 0, kErrorButtonId, 0, 0) != 0)
        m_pButton = nullptr;
}

CMenuError::~CMenuError() = default;

// Gives 0 when no hook is installed.
int32_t CMenuError::LevelKind() const
{
    return s_ErrorHooks.pfnGetLevelKind ? s_ErrorHooks.pfnGetLevelKind() : 0;
}

// A callback still stored from an earlier message is replaced without being run. Layout comes last
// because it measures the fields set here.
void CMenuError::SetError(int32_t nTextId, int32_t nLines, bool bLeaveGame, Callback callback)
{
    m_bHasText = false;
    m_aText[0] = 0;
    m_nTextId = nTextId;
    // A negative count becomes 0, which gives a box with only the button.
    m_nLineCount = std::clamp(nLines, 0, kMaxLines);
    if (nLines > kMaxLines)
        LogPrintf("MenuError: %d lines of text 0x%x, %d shown\n", nLines, unsigned(nTextId), kMaxLines);
    m_bLeaveGame = bLeaveGame;
    m_Callback = std::move(callback);
    Layout();
}

void CMenuError::SetErrorText(const GlyphCode* pText, bool bLeaveGame, Callback callback)
{
    CopyCaption(m_aText, kTextCapacity, pText);
    m_bHasText = true;
    // An id of -1 together with m_bHasText selects the ready text; Layout and DrawMain test for
    // this pair.
    m_nTextId = -1;
    m_nLineCount = 0;
    m_bLeaveGame = bLeaveGame;
    m_Callback = std::move(callback);
    Layout();
}

// Three lines, the widest 300, give a box 300 + 40 = 340 wide and 3 x 22 + 40 + 60 + 30 = 196
// high. A ready text gives 62 + 60 + 30 = 152 high whatever its length.
void CMenuError::Layout()
{
    const float fButtonWidth = kButtonWidth, fButtonHeight = kButtonHeight;
    if (m_nTextId != -1 || !m_bHasText)
    {
        float fWidest = 0.0f;
        for (int32_t i = 0; i < m_nLineCount; ++i)
        {
            float w = 0.0f, h = 0.0f;
            CEIHM_DrawInterface::MeasureText(CTextTable::GetText(m_nTextId + i), kDefaultFontId, kTextSize, &w, &h);
            fWidest = std::max(fWidest, w);
        }
        m_Box.fWidth = fWidest + kBoxMarginX;
        m_Box.fHeight = float(m_nLineCount) * kLineHeight + kLinesMarginY + fButtonHeight + kLinesButtonGap;
    }
    else
    {
        float w = 0.0f, h = 0.0f;
        CEIHM_DrawInterface::MeasureText(m_aText, kDefaultFontId, kTextSize, &w, &h);
        m_Box.fWidth = w + kBoxMarginX;
        m_Box.fHeight = kTextBoxHeight + fButtonHeight + kTextButtonGap;
    }
    m_Box.x = kCentreX - m_Box.fWidth * 0.5f;
    m_Box.y = kCentreY - m_Box.fHeight * 0.5f;
    // In a box 196 high the button's top lies 196 - 60 - 10 = 126 below the box's top. The button
    // moves with every new message, so hit tests follow the box.
    if (m_pButton)
        m_pButton->MoveTo(kCentreX - fButtonWidth * 0.5f, m_Box.y + m_Box.fHeight - fButtonHeight - kButtonBottomGap);
}

void CMenuError::Open()
{
    CopyCaption(s_aErrorOk, kErrorOkCapacity, CTextTable::GetText(kTextOk));
    CGameMenu::Open();
    if (s_ErrorHooks.pfnSetState)
        s_ErrorHooks.pfnSetState(kErrorStateMenu);
    // The message must be set before Open; otherwise the default text appears, marked as leaving
    // the game and without a callback.
    if (m_nTextId == -1 && !m_bHasText)
        SetError(kTextDefault, 1, true, nullptr);
    // The screen object is reused, so the result and state of the last showing are reset here.
    m_nResult = 0;
    m_nState = e_State_Opened;
    LogPrintf("\n%.3f MenuError : Reset\n", GetPerfTimeSeconds());
}

void CMenuError::CallBack()
{
    Callback callback = std::move(m_Callback);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly; otherwise
    // a second call might run something.
    m_Callback = nullptr;
    if (callback)
        callback(m_nResult);
}

void CMenuError::Update(float dt)
{
    CGameMenu::Update(dt);
    if (m_nState == e_State_Opened)
        m_nState = e_State_Shown;
    // A message that stays in the game ends its wait at the next update. One that leaves needs
    // pfnHasHostRecord to report true.
    if (m_nState == e_State_WaitingSessionEnd &&
        (!m_bLeaveGame || (s_ErrorHooks.pfnHasHostRecord && s_ErrorHooks.pfnHasHostRecord())))
    {
        CallBack();
        // Calls the base directly, because this class's own SelectMenu returns at once in the
        // waiting state.
        CGameMenu::SelectMenu(kResultDismissed);
        m_nState = e_State_Shown;
        LogPrintf("MenuError end waitSession\n");
    }
    // The pad's confirm and back, and a click on the button, through the menus' input status once the
    // screen is open (after its opening transition) and on top.
    if (GetState() != e_MenuState_Open || !IsInTopLayer() || m_nState != e_State_Shown)
        return;
    // At most one action is taken per frame: back first, then confirm, then a click inside the
    // button.
    SMouseRead mouse;
    if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Back))
        SelectMenu(kCodeBack);
    else if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Confirm))
        SelectMenu(kErrorButtonId);
    else if (ReadMenuMouse(mouse) && mouse.bClick && m_pButton && m_pButton->HitTest(mouse.fX, mouse.fY))
        SelectMenu(kErrorButtonId);
}

void CMenuError::DrawMain()
{
    const float fAlpha = GetTransitionRatio();
    DrawSprite(m_Box.x, m_Box.y, kBlankTexture, m_Box.fWidth, m_Box.fHeight, kFrame, kFrameInset, fAlpha, kBoxBrightness,
               false, kBoxColour);
    CEIHM_DrawInterface& draw = GetDrawInterface();
    // kLineColour has no alpha bits, so the fade can be ORed in: a ratio of 0.5 gives 127 and the
    // colour 0x7F808080. The clamp keeps the value within eight bits.
    const uint32_t nColour = kLineColour | (uint32_t(std::clamp(fAlpha, 0.0f, 1.0f) * 255.0f) << 24);
    if (m_bHasText && m_nTextId == -1)
    {
        float w = 0.0f, h = 0.0f;
        CEIHM_DrawInterface::MeasureText(m_aText, kDefaultFontId, kTextSize, &w, &h);
        // Starts 42 below the box's top, the same as the first of several lines: 20 + 1 x 22.
        draw.DrawText(kCentreX - w * 0.5f, m_Box.y + kTextTop, m_aText, kDefaultFontId, kTextSize, nColour, 0.0f, 0xFF000000u);
    }
    else
        for (int32_t i = 0; i < m_nLineCount; ++i)
            draw.DrawTextAligned(kCentreX, m_Box.y + kFirstLineGap + float(i + 1) * kLineHeight, e_TextAlignCentre,
                                 CTextTable::GetText(m_nTextId + i), kDefaultFontId, kTextSize, nColour);
    // Runs after the box and text, so whatever the base draws lies over them.
    CGameMenu::DrawMain();
}

void CMenuError::SelectMenu(int32_t nCode)
{
    if (m_nState == e_State_WaitingSessionEnd || GetState() == e_MenuState_Closing)
        return; // answered already
    ResetMatrices();
    m_nResult = kResultDismissed;
    // Outside the menu level this path always waits, even for a message that stays in the game;
    // the callback then runs from Update instead of here.
    if ((nCode == kErrorButtonId || nCode == kCodeBack) && LevelKind() != e_LevelKind_Menu)
    {
        // Inside a game: the player still in the host's session leaves it; the callback waits for the end.
        if (m_bLeaveGame && s_ErrorHooks.pfnIsInHostSession && s_ErrorHooks.pfnIsInHostSession())
        {
            LogPrintf("MenuError SelectMenu() Leaving game\n");
            if (s_ErrorHooks.pfnLeaveGame)
                s_ErrorHooks.pfnLeaveGame(true);
            else
                LogPrintf("MenuError: no leave-game hook\n");
        }
        m_nState = e_State_WaitingSessionEnd;
        return;
    }
    // The callback runs before the base is told to close.
    CallBack();
    CGameMenu::SelectMenu(nCode);
}

void CMenuError::OnClosed()
{
    // Taken before the base's OnClosed runs, so the decision rests on the level as it was until
    // then.
    const bool bLeaveLevel = LevelKind() != e_LevelKind_Menu && m_bLeaveGame;
    CGameMenu::OnClosed();
    if (bLeaveLevel)
    {
        // The menu stack is emptied before the level is left and the state goes back to play.
        if (CEIHM_MenuList* pMenus = GetMenuList())
            pMenus->ClearStack();
        if (s_ErrorHooks.pfnLeaveLevel)
            s_ErrorHooks.pfnLeaveLevel(kLeaveFadeSeconds, kErrorLeaveTarget, false);
        else
            LogPrintf("MenuError: no leave-level hook\n");
        if (s_ErrorHooks.pfnSetState)
            s_ErrorHooks.pfnSetState(kErrorStatePlay);
    }
    // Forgetting the message makes a later Open without a new one show the default text.
    m_bHasText = false;
    m_aText[0] = 0;
    m_nTextId = -1;
    LogPrintf("MenuError Close()\n");
}
