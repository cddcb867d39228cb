/*
 * Lets one local player take a character slot or delete its save. RefreshLabels asks the shell's
 * hooks what each slot holds and records two flags per slot, which ApplySlotStates turns into
 * button states and SelectMenu checks before it accepts a code. A refresh requested by Open or by
 * a deletion stays pending until Update finds the save layer ready. An accepted slot is just
 * remembered by SelectMenu; OnClosed hands it to the shell after the screen has given back the
 * active controller. A deletion goes through a question whose answer returns to a static function.
 */
#include "ui/frontend/coop/MenuCoopChoosePlayer.h"

#include <algorithm>

#include "engine/foundation/debug/Log.h"
#include "game/data/database/TextTable.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/buttons/GameButtons.h"
#include "ui/frontend/coop/ButtonCoopChoosePlayer.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/frontend/title/FrontDoorShell.h"
#include "engine/foundation/resources/FontIds.h"

namespace
{
constexpr float kHintSize = 25.0f;
// The vertical centre of the hint's text, not its top.
constexpr float kHintY = 810.0f;
constexpr uint32_t kHintColour = 0x79671Cu;
constexpr uint32_t kHintBoxColour = 0xE5000000u;
constexpr int32_t kLabelCapacity = CButtonCoopChoosePlayer::kLabelCapacity;
} // namespace

CMenuCoopChoosePlayer* CMenuCoopChoosePlayer::Get()
{
    return FindMenu<CMenuCoopChoosePlayer>(kMenuIndex);
}

CMenuCoopChoosePlayer::CMenuCoopChoosePlayer()
{
    // Matrix 0: the four slot buttons; matrix 1: their delete buttons beside them.
    SetMatrixCount(2);
    SetMatrix(new CEIHM_ButtonMatrix(kSlots, 1), kSlotMatrix, true);
    SetMatrix(new CEIHM_ButtonMatrix(kSlots, 1), kDeleteMatrix, false);
    for (int32_t s = 0; s < kSlots; ++s)
    {
        // Slot 2, for example, lies at y 350 + 2 x 100 = 550; its button has code 2 and the delete
        // button beside it code 6.
        const float y = kSlotY + kSlotStep * float(s);
        m_apSlots[s] = new CButtonCoopChoosePlayer(kSlotX, y, kSlotWidth, kSlotHeight, kSlotIconFirst + s);
        AddButton(m_apSlots[s], kSlotMatrix, s, s, 0);
        m_apDeletes[s] = new CButtonSprite(kDeleteX, y, kDeleteSize, kDeleteSize, kDeleteSprite, false);
        m_apDeletes[s]->m_nClickSound = kInterfaceSoundClick;
        AddButton(m_apDeletes[s], kDeleteMatrix, kDeleteCodeFirst + s, s, 0);
    }
}

CButtonCoopChoosePlayer* CMenuCoopChoosePlayer::GetSlotButton(int32_t nSlot) const
{
    return nSlot >= 0 && nSlot < kSlots ? m_apSlots[nSlot] : nullptr;
}

CButtonSprite* CMenuCoopChoosePlayer::GetDeleteButton(int32_t nSlot) const
{
    return nSlot >= 0 && nSlot < kSlots ? m_apDeletes[nSlot] : nullptr;
}

void CMenuCoopChoosePlayer::ApplySlotStates()
{
    for (int32_t s = 0; s < kSlots; ++s)
    {
        // A disabled button returns to normal once its slot is choosable; another state, such as a
        // highlight, is left alone so that calling this does not drop it.
        if (!m_abChoosable[s])
            m_apSlots[s]->SetState(e_ButtonState_Disabled);
        else if (m_apSlots[s]->GetState() == e_ButtonState_Disabled)
            m_apSlots[s]->SetState(e_ButtonState_Normal);
        m_apDeletes[s]->SetVisible(m_abDeletable[s]);
    }
}

void CMenuCoopChoosePlayer::ResetMatrices()
{
    CGameMenu::ResetMatrices();
    // Must follow the base reset, which puts the buttons back to idle and would otherwise leave
    // refused slots looking choosable.
    ApplySlotStates();
}

CMenuCoopChoosePlayer::~CMenuCoopChoosePlayer() = default;

void CMenuCoopChoosePlayer::Open()
{
    const SFrontDoorShell& shell = GetFrontDoorShell();
    if (shell.pfnSetJoiningMenu)
        shell.pfnSetJoiningMenu(true);
    m_nDeleteSlot = -1;
    m_nChoice = kMenuCodeNone;
    m_bRefresh = true;
    // Read before the choosing player's controller becomes the active one, so that OnClosed can
    // put the earlier one back.
    m_nSavedController = GetActiveController();
    SetActiveController(m_nPlayer);
    if (shell.pfnSetState)
        shell.pfnSetState(kStateMenu);
    // For a player on the keyboard controller the pointer starts in the bottom right corner of the
    // design space, away from the slot buttons.
    if (shell.pfnGetPlayerController && shell.pfnGetPlayerController(m_nPlayer) == kControllerKeyboard)
        SetCursorPosition(kDesignWidth, kDesignHeight);
    CGameMenu::Open();
    LogOpen("CMenuCoopChoosePlayer");
    // Gives the slots their labels at once; the pending refresh repeats this from Update when the
    // save layer is ready.
    RefreshLabels();
}

void CMenuCoopChoosePlayer::RefreshLabels()
{
    const SFrontDoorShell& shell = GetFrontDoorShell();
    bool bRescan = true;
    for (int32_t s = 0; s < kSlots; ++s)
    {
        GlyphCode aLabel[kLabelCapacity] = {};
        CopyCaption(aLabel, kLabelCapacity, CTextTable::GetText(kTextSlotFirst + s));
        bool bEnabled = true;
        bool bDelete = true;
        // Three outcomes: a played slot can be neither chosen nor deleted, an empty one can be
        // chosen but not deleted, and one with a save allows both. Without the played hook no slot
        // counts as played, and without the save hook the rest count as empty.
        if (shell.pfnIsSlotPlayed && shell.pfnIsSlotPlayed(s))
        {
            // "<slot> <playing>", bounded by the label's capacity.
            const GlyphCode* pPlaying = CTextTable::GetText(kTextPlaying);
            int32_t n = 0;
            // Finds the end of the slot's name; both loops stop at 127 of the 128 glyphs, which
            // leaves room for the terminator.
            while (n < kLabelCapacity - 1 && aLabel[n])
                ++n;
            for (int32_t i = 0; pPlaying && pPlaying[i] && n < kLabelCapacity - 1; ++i)
                aLabel[n++] = pPlaying[i];
            aLabel[n] = 0;
            bEnabled = false;
            bDelete = false;
        }
        else if (!shell.pfnHasCharacterSave || !shell.pfnHasCharacterSave(s, bRescan))
        {
            CopyCaption(aLabel, kLabelCapacity, CTextTable::GetText(kTextEmpty));
            bDelete = false;
        }
        bRescan = false;
        // The slot button idle at its full width, its delete button shown and idle, then what the slot holds.
        m_apSlots[s]->SetState(e_ButtonState_Normal);
        m_apSlots[s]->SetLabel(aLabel);
        m_apDeletes[s]->SetState(e_ButtonState_Normal);
        m_abChoosable[s] = bEnabled;
        m_abDeletable[s] = bDelete;
    }
    // The loop set the slot buttons to normal, so the refused ones are disabled here.
    ApplySlotStates();
}

void CMenuCoopChoosePlayer::Update(float dt)
{
    CGameMenu::Update(dt);
    if (m_bRefresh)
    {
        if (FrontDoorCanSave())
        {
            FrontDoorSetBusy(false);
            RefreshLabels();
            m_bRefresh = false;
        }
        else
        {
            FrontDoorSetBusy(true);
            // The flags can be overwritten without keeping the old values, because RefreshLabels
            // works them out afresh when the save layer is ready.
            for (int32_t s = 0; s < kSlots; ++s)
                m_abChoosable[s] = false;
            ApplySlotStates();
        }
    }
}

void CMenuCoopChoosePlayer::SelectMenu(int32_t nCode)
{
    // One decision at a time: input is ignored once a choice is made, while a delete question
    // waits for its answer, and during the closing.
    if (m_nChoice != kMenuCodeNone || m_nDeleteSlot >= 0 || GetState() == e_MenuState_Closing)
        return;
    if (nCode == kMenuCodeBack)
    {
        if (m_nPlayer == 0)
        {
            ResetMatrices(); // the first player must choose
            return;
        }
        m_nChoice = nCode;
        CGameMenu::SelectMenu(nCode);
        return;
    }
    const bool bDelete = nCode >= kDeleteCodeFirst && nCode < kDeleteCodeFirst + kSlots;
    // Codes 4 to 7 are tested against the delete flags, code 6 against slot 2. Any other code must
    // be a choosable slot, so one outside 0 to 3 is refused here too and cannot index the arrays.
    if (bDelete ? !m_abDeletable[nCode - kDeleteCodeFirst] : !IsSlotChoosable(nCode))
    {
        LogPrintf("Slot choice: entry %d refused\n", nCode);
        ResetMatrices();
        return;
    }
    if (bDelete)
    {
        const SFrontDoorShell& shell = GetFrontDoorShell();
        if (!shell.pfnAskConfirmation)
        {
            LogPrintf("Slot choice: no confirmation hook\n");
            ResetMatrices();
            return;
        }
        // Stored before the question goes up, because the answer function receives the answer
        // alone and reads the slot from here.
        m_nDeleteSlot = nCode - kDeleteCodeFirst;
        ResetMatrices();
        shell.pfnAskConfirmation(kTextConfirmDelete, &CMenuCoopChoosePlayer::OnDeleteAnswer);
        return;
    }
    LogPrintf("Slot choice: player %d takes slot %d\n", m_nPlayer, nCode);
    m_nChoice = nCode;
    CGameMenu::SelectMenu(nCode);
}

void CMenuCoopChoosePlayer::OnDeleteAnswer(int32_t nAnswer)
{
    CMenuCoopChoosePlayer* pScreen = Get();
    if (!pScreen)
    {
        LogPrintf("Slot choice: a delete answer (%d) without the screen\n", nAnswer);
        return;
    }
    const int32_t nSlot = pScreen->m_nDeleteSlot;
    // Cleared whatever the answer, since SelectMenu ignores input while a slot is waiting. Answer
    // 0 confirms; any other keeps the save.
    pScreen->m_nDeleteSlot = -1;
    if (nAnswer != 0 || nSlot < 0)
        return;
    const SFrontDoorShell& shell = GetFrontDoorShell();
    // A slot a present player took meanwhile is never deleted.
    if (shell.pfnIsSlotPlayed && shell.pfnIsSlotPlayed(nSlot))
    {
        LogPrintf("Slot choice: slot %d is played, not deleted\n", nSlot);
        return;
    }
    LogPrintf("Slot choice: slot %d deleted\n", nSlot);
    if (shell.pfnDeleteCharacterSave)
        shell.pfnDeleteCharacterSave(nSlot);
    // The labels are not rebuilt here: Update does it once the save layer is ready, and disables
    // the slots until then.
    pScreen->m_bRefresh = true;
}

void CMenuCoopChoosePlayer::OnClosed()
{
    SetActiveController(m_nSavedController);
    CGameMenu::OnClosed();
    const SFrontDoorShell& shell = GetFrontDoorShell();
    if (shell.pfnSetState)
        shell.pfnSetState(kStatePlay);
    // Copied and cleared before the hooks run, so the choice is spent once.
    const int32_t nCode = m_nChoice;
    m_nChoice = kMenuCodeNone;
    // A back also ends here, but just the codes 0 to 3 take a slot.
    if (nCode >= 0 && nCode < kSlots)
    {
        if (shell.pfnTakeSlot)
            shell.pfnTakeSlot(m_nPlayer, nCode);
        else
            LogPrintf("Slot choice: no hook to take slot %d\n", nCode);
    }
    // Comes last, so the joining mark still stands while the shell takes the slot.
    if (shell.pfnSetJoiningMenu)
        shell.pfnSetJoiningMenu(false);
}

void CMenuCoopChoosePlayer::DrawMain()
{
    const float fAlpha = GetTransitionRatio();
    DrawSprite(kPanelX, kPanelY, kPanelOuterTexture, kPanelWidth, kPanelHeight, -1, 0.0f, fAlpha, 255, false,
               0xFF000000u);
    DrawButtonPrompt(kPanelX, kPanelY, kTextTitle, true, -1);
    CGameMenu::DrawMain();
    CEIHM_DrawInterface& draw = GetDrawInterface();
    // The hint below the panel over a dark box 20 wider and 10 higher than the text.
    const GlyphCode* pHint = CTextTable::GetText(kTextHint);
    float w = 0.0f, h = 0.0f;
    if (pHint && CEIHM_DrawInterface::MeasureText(pHint, kDefaultFontId, kHintSize, &w, &h))
    {
        // The box is centred on the text: a text 300 by 25 gets a box 320 by 35 that starts 10
        // further left and 5 higher.
        DrawSprite(kCentreX - w * 0.5f - 10.0f, kHintY - h * 0.5f - 5.0f, kBlankTexture, w + 20.0f, h + 10.0f, -1, 0.0f,
                   fAlpha, 255, false, kHintBoxColour);
        draw.DrawText(kCentreX - w * 0.5f, kHintY - h * 0.5f, pHint, kDefaultFontId, kHintSize, ApplyFade(kHintColour, fAlpha),
                      0.0f, 0xFF000000u);
    }
}
