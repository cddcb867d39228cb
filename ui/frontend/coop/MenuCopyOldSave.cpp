/*
 * Copies characters from a numbered camp's save slots to the public slots by dragging one button
 * onto another. The save layer works with one set of names at a time, so Reload selects the camp's
 * set and Update fills the source side, switches to the public set and fills the destination side
 * in a later call. SelectMenu resolves a drop into a source and a destination, then copies at once
 * into an empty slot or asks first. After a copy attempt both sides are read again, and drops are
 * refused until that has finished.
 */
#include "ui/frontend/coop/MenuCopyOldSave.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/text/ZorvFont.h"
#include "game/data/database/TextTable.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/buttons/GameButtons.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/frontend/coop/ButtonCoopChoosePlayer.h"
#include "ui/frontend/title/FrontDoorShell.h"
#include "engine/foundation/resources/FontIds.h"

namespace
{
constexpr float kOpenSeconds = 0.1f;
constexpr uint32_t kDimColour = 0xB2000000u; // black, alpha 178 x the transition
constexpr float kInnerX = 212.0f, kInnerY = 128.0f, kInnerWidth = 1496.0f, kInnerHeight = 216.0f;
constexpr float kLinesX = 222.0f, kLinesY = 138.0f, kLineStep = 32.0f;
constexpr float kLinesSize = 30.0f;
constexpr uint32_t kLinesColour = 0xFF000000u;
constexpr float kHeaderY = 432.0f, kSourceHeaderX = 212.0f;
constexpr float kCloseX = 1508.0f, kCloseY = 892.0f, kCloseWidth = 200.0f, kCloseHeight = 60.0f;
// Passed in place of a camp number to select the public save names.
constexpr int32_t kPublicNames = -1;

// Appends the 8-bit text as glyphs, bounded by the capacity (the terminator kept).
void AppendText(GlyphCode* pDest, int32_t nCapacity, int32_t& nLength, const char* pText)
{
    GlyphCode aGlyphs[32] = {};
    // Text that yields no glyphs leaves the destination and its length untouched.
    if (CZorvFont::ToGlyphs(pText, aGlyphs, 32) <= 0)
        return;
    // nLength is the running end of the text and must be below the capacity on entry. With a
    // capacity of 128 the loop stops at 127 glyphs, and the terminator takes the last place.
    for (const GlyphCode* p = aGlyphs; *p && nLength + 1 < nCapacity; ++p)
        pDest[nLength++] = *p;
    pDest[nLength] = 0;
}

void AppendGlyphs(GlyphCode* pDest, int32_t nCapacity, int32_t& nLength, const GlyphCode* pText)
{
    // A null text, such as a missing table entry, adds nothing, but the destination is still
    // terminated.
    for (const GlyphCode* p = pText; p && *p && nLength + 1 < nCapacity; ++p)
        pDest[nLength++] = *p;
    pDest[nLength] = 0;
}
} // namespace

CMenuCopyOldSave* CMenuCopyOldSave::Get()
{
    return FindMenu<CMenuCopyOldSave>(kMenuIndex);
}

CMenuCopyOldSave::CMenuCopyOldSave()
{
    m_fOpenTime = kOpenSeconds;
    m_fCloseTime = kOpenSeconds;
    SetMatrixCount(2);
    SetMatrix(new CGameButtonMatrix(1, kSlotButtons), 0, true);
    SetMatrix(new CGameButtonMatrix(1, 1), 1, true);
    for (int32_t n = 0; n < kSlotButtons; ++n)
    {
        // Button numbers run through both sides: the first kSlotsPerSide are the camp's, the rest
        // the public ones. The remainder gives the slot within a side, so button kSlotsPerSide + 2
        // is public slot 2, level with camp slot 2.
        const bool bSource = n < kSlotsPerSide;
        const float x = bSource ? kSourceX : kDestX;
        const float y = kSlotY + kSlotStep * float(n % kSlotsPerSide);
        auto* pButton = new CButtonCoopChoosePlayer(x, y, kSlotWidth, kSlotHeight, kSlotIconFirst + n % kSlotsPerSide);
        pButton->m_bDraggable = true;
        pButton->m_bIgnorePress = !bSource; // the public slots only receive drops
        m_apSlots[n] = pButton;
        AddButton(pButton, 0, kCodeFirstSlot + n, 0, n);
    }
    // The caption buffer handed over here gets its text in Open.
    m_pClose = new CButtonMenu(kCloseX, kCloseY, int32_t(kLargeFontId), m_aCloseCaption, kCloseWidth,
                               kCloseHeight);
    AddButton(m_pClose, 1, kCodeClose, 0, 0);
}

CMenuCopyOldSave::~CMenuCopyOldSave() = default;

void CMenuCopyOldSave::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuCopyOldSave");
    CopyCaption(m_aCloseCaption, int32_t(std::size(m_aCloseCaption)), CTextTable::GetText(kTextClose));
    m_nSourceSlot = m_nDestSlot = -1;
    m_nChoice = kMenuCodeNone;
    CentreCursor();
    Reload();
}

void CMenuCopyOldSave::Reload()
{
    const SFrontDoorShell& shell = GetFrontDoorShell();
    // The names must be selected before the presence is read, as the read concerns the set in
    // force.
    if (shell.pfnSetSaveNames)
        shell.pfnSetSaveNames(m_nCampNumber);
    if (shell.pfnHasCharacterSave)
        shell.pfnHasCharacterSave(0, true); // the slots' presence read again
    // Restarts the two-step fill from the camp's side, even if an earlier one had not finished.
    m_nRefreshPhase = e_Refresh_Sources;
}

void CMenuCopyOldSave::FillSlot(int32_t nButton, int32_t nSlot, int32_t nEmptyState)
{
    const SFrontDoorShell& shell = GetFrontDoorShell();
    SSlotRecord& record = m_aSlots[nButton];
    record.m_bEmpty = true;
    // The name hook takes no slot, so it answers for the set of names in force; the caller must
    // have selected the right side first. The name is kept in the record because the copy needs
    // both names later, when just one set is selected.
    const char* pName = shell.pfnGetCharacterSaveName ? shell.pfnGetCharacterSaveName() : nullptr;
    std::snprintf(record.m_szName, sizeof(record.m_szName), "%s", pName ? pName : "");
    CButtonCoopChoosePlayer* pButton = m_apSlots[nButton];
    const bool bHasSave = shell.pfnHasCharacterSave && shell.pfnHasCharacterSave(nSlot, false);
    // -1 stands for no readable level, whether the save or the hook is absent.
    const int32_t nLevel = bHasSave && shell.pfnGetCharacterLevel ? shell.pfnGetCharacterLevel(nSlot) : -1;
    if (!bHasSave || nLevel < 0)
    {
        if (bHasSave)
        {
            // A file that does not read: shown empty, never offered as a source; as a destination it still
            // asks before it is replaced.
            LogPrintf("Character import: slot %d of %s does not read, shown empty\n", nSlot, record.m_szName);
            record.m_bEmpty = false;
        }
        pButton->SetLabel(CTextTable::GetText(kTextEmpty));
        // The caller chooses how an empty slot looks: disabled on the camp's side, where there is
        // nothing to drag, and normal on the public side, where it can receive a drop.
        pButton->SetState(nEmptyState);
        return;
    }
    // "<slot> <n> : <level> <l>"
    GlyphCode aLabel[CButtonCoopChoosePlayer::kLabelCapacity] = {};
    int32_t nLength = 0;
    char szNumber[32];
    AppendGlyphs(aLabel, CButtonCoopChoosePlayer::kLabelCapacity, nLength, CTextTable::GetText(kTextSlot));
    // Slots are shown counting from 1, so slot 2 at level 15 gives the slot word, " 3 : ", the
    // level word and " 15". The spaces in the formats separate the parts.
    std::snprintf(szNumber, sizeof(szNumber), " %i : ", nSlot + 1);
    AppendText(aLabel, CButtonCoopChoosePlayer::kLabelCapacity, nLength, szNumber);
    AppendGlyphs(aLabel, CButtonCoopChoosePlayer::kLabelCapacity, nLength, CTextTable::GetText(kTextLevel));
    std::snprintf(szNumber, sizeof(szNumber), " %i", nLevel);
    AppendText(aLabel, CButtonCoopChoosePlayer::kLabelCapacity, nLength, szNumber);
    pButton->SetLabel(aLabel);
    pButton->SetState(e_ButtonState_Normal);
    record.m_bEmpty = false;
}

void CMenuCopyOldSave::Update(float dt)
{
    CGameMenu::Update(dt);
    // Nothing is filled until the save layer is ready, and the phase is kept, so the work resumes
    // in a later frame.
    if (m_nRefreshPhase == e_Refresh_Idle || !FrontDoorCanSave())
        return;
    const SFrontDoorShell& shell = GetFrontDoorShell();
    if (m_nRefreshPhase == e_Refresh_Sources)
    {
        for (int32_t s = 0; s < kSlotsPerSide; ++s)
            FillSlot(s, s, e_ButtonState_Disabled);
        if (shell.pfnSetSaveNames)
            shell.pfnSetSaveNames(kPublicNames);
        if (shell.pfnHasCharacterSave)
            shell.pfnHasCharacterSave(0, true);
        m_nRefreshPhase = e_Refresh_Destinations;
        // Leaves the public side to a later Update, because the presence read just requested must
        // again wait until the save layer is ready.
        return;
    }
    for (int32_t s = 0; s < kSlotsPerSide; ++s)
        FillSlot(kSlotsPerSide + s, s, e_ButtonState_Normal);
    m_nRefreshPhase = e_Refresh_Idle;
}

void CMenuCopyOldSave::SelectMenu(int32_t nCode)
{
    if (m_nChoice != kMenuCodeNone || GetState() == e_MenuState_Closing)
        return;
    if (nCode >= kCodeFirstSlot && nCode < kCodeFirstSlot + kSlotButtons)
    {
        ResetMatrices();
        if (nCode < kCodeFirstSlot + kSlotsPerSide || IsAsking())
            return; // a camp character pressed without a drop, or a question already up
        const CEIHM_InputStatus::SDragEntry* pDrag = CEIHM_InputStatus::GetDragEntry(m_nLastPointer);
        // The source is the button that the acting pointer is dragging, provided the drag began in
        // this menu; otherwise it becomes -1 and the drop is refused below.
        const int32_t nSource = pDrag && pDrag->bActive && pDrag->nMenu == kMenuIndex ? pDrag->nCode - kCodeFirstSlot : -1;
        const int32_t nDest = nCode - kCodeFirstSlot;
        // Drops are also refused while a refresh runs, since the records may then still describe
        // the slots as they were before it.
        if (nSource < 0 || nSource >= kSlotsPerSide || m_aSlots[nSource].m_bEmpty ||
            m_apSlots[nSource]->GetState() == e_ButtonState_Disabled || m_nRefreshPhase != e_Refresh_Idle)
        {
            LogPrintf("Character import: a drop on slot %d from %d refused\n", nDest, nSource);
            return;
        }
        // The pair is stored in members because the overwrite answer arrives later and carries no
        // slots.
        m_nSourceSlot = nSource;
        m_nDestSlot = nDest;
        if (m_aSlots[nDest].m_bEmpty)
        {
            RunCopy();
            return;
        }
        const SFrontDoorShell& shell = GetFrontDoorShell();
        if (!shell.pfnAskConfirmation)
        {
            LogPrintf("Character import: no confirmation hook, slot %d kept\n", nDest);
            // Without a way to ask, an occupied slot is left as it is and the stored pair is
            // dropped.
            m_nSourceSlot = m_nDestSlot = -1;
            return;
        }
        shell.pfnAskConfirmation(kTextConfirmOverwrite, &CMenuCopyOldSave::OnOverwriteAnswer);
        return;
    }
    if (IsAsking())
        return;
    // Remembered for OnClosed, which decides there where to go next.
    m_nChoice = nCode;
    CGameMenu::SelectMenu(nCode);
}

void CMenuCopyOldSave::OnOverwriteAnswer(int32_t nAnswer)
{
    CMenuCopyOldSave* pScreen = Get();
    if (!pScreen)
    {
        LogPrintf("Character import: an overwrite answer (%d) without the screen\n", nAnswer);
        return;
    }
    // Answer 0 means overwrite. The pair is cleared below for a refusal too, so no later answer
    // can reuse it.
    if (nAnswer == 0)
        pScreen->RunCopy();
    pScreen->m_nSourceSlot = pScreen->m_nDestSlot = -1;
}

void CMenuCopyOldSave::RunCopy()
{
    const int32_t nSource = m_nSourceSlot, nDest = m_nDestSlot;
    // Taken into locals and cleared first, so the pair is used for one copy at most.
    m_nSourceSlot = m_nDestSlot = -1;
    if (nSource < 0 || nDest < 0)
        return;
    const SFrontDoorShell& shell = GetFrontDoorShell();
    // The records are looked up by button number, while the hook wants slot numbers within a side,
    // hence the remainders. A missing hook counts as not copied.
    const bool bCopied = shell.pfnCopyCharacterSave &&
                         shell.pfnCopyCharacterSave(m_aSlots[nDest].m_szName, m_aSlots[nSource].m_szName,
                                                    nDest % kSlotsPerSide, nSource % kSlotsPerSide);
    LogPrintf("Character import: camp %d slot %d to public slot %d %s\n", m_nCampNumber, nSource % kSlotsPerSide,
              nDest % kSlotsPerSide, bCopied ? "copied" : "not copied");
    // Done after a failed copy too, so the buttons show what the slots now hold.
    Reload();
}

void CMenuCopyOldSave::OnClosed()
{
    CGameMenu::OnClosed();
    const int32_t nCode = m_nChoice;
    m_nChoice = kMenuCodeNone;
    m_nSourceSlot = m_nDestSlot = -1;
    // A back opens the games list; another code closes the screen without pushing a menu here.
    if (nCode == kMenuCodeBack)
        if (CEIHM_MenuList* pMenus = GetMenuList())
            pMenus->PushMenu(kMenuGamesList, 1, 0);
}

void CMenuCopyOldSave::DrawMain()
{
    const float fAlpha = GetTransitionRatio();
    // The dimming starts one design screen to the left and above and is three screens wide and
    // high, so it also covers areas outside the design space.
    DrawSprite(-kDesignWidth, -kDesignHeight, kBlankTexture, kDesignWidth * 3.0f, kDesignHeight * 3.0f, -1, 0.0f,
               fAlpha, 255, false, kDimColour);
    DrawSprite(kPanelX, kPanelY, kPanelOuterTexture, kPanelWidth, kPanelHeight, -1, 0.0f, fAlpha, 255, false,
               0xFF000000u);
    DrawSprite(kInnerX, kInnerY, kPanelInnerTexture, kInnerWidth, kInnerHeight, -1, 0.0f, fAlpha, 255, false,
               0xFF000000u);
    CEIHM_DrawInterface& draw = GetDrawInterface();
    for (int32_t n = 0; n < kTextLines; ++n)
        if (const GlyphCode* pLine = CTextTable::GetText(kTextFirstLine + n))
            draw.DrawText(kLinesX, kLinesY + kLineStep * float(n), pLine, kDefaultFontId, kLinesSize,
                          ApplyFade(kLinesColour, fAlpha), 0.0f, 0xFF000000u);
    DrawButtonPrompt(kPanelX, kPanelY, kTextTitle, true, -1);
    DrawButtonPrompt(kSourceHeaderX, kHeaderY, kTextSourceHeader, true, -1);
    DrawButtonPrompt(kDestX, kHeaderY, kTextDestHeader, true, -1);
    CGameMenu::DrawMain();
    const SFrontDoorShell& shell = GetFrontDoorShell();
    if (shell.pfnIsFirstPlayerOnPad && shell.pfnIsFirstPlayerOnPad())
        DrawTitle(kPanelX, kPanelY, kPanelWidth, kPanelHeight, kTextPadHint, 2);
}
