#include "ui/frontend/coop/MenuCoopChoosePlayer.h"

#include <algorithm>

#include "engine/foundation/debug/Log.h"
#include "game/data/database/TextTable.h"
#include "ui/framework/buttons/GameButtons.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/frontend/title/FrontDoorShell.h"
#include "engine/foundation/resources/FontIds.h"

namespace
{
constexpr int32_t kSlotIconFirst = 0x103E2; // texture of slot s: + s
constexpr uint32_t kDeleteTexture = 0x103D8u;
constexpr float kHintSize = 25.0f;
constexpr float kHintY = 810.0f;
constexpr uint32_t kHintColour = 0x79671Cu;
constexpr uint32_t kHintBoxColour = 0xE5000000u;
constexpr int32_t kLabelCapacity = CMenuEntryColumn::kCaptionCapacity;
} // namespace

CMenuCoopChoosePlayer* CMenuCoopChoosePlayer::Get()
{
    return FindMenu<CMenuCoopChoosePlayer>(kMenuIndex);
}

CMenuCoopChoosePlayer::CMenuCoopChoosePlayer()
{
    for (int32_t s = 0; s < kSlots; ++s)
    {
        m_Entries.Add(kSlotX, kSlotY + kSlotStep * float(s), kSlotWidth, kSlotHeight, s);
        m_Entries.SetLook(s, CMenuEntryColumn::e_Look_Slot);
    }
    for (int32_t s = 0; s < kSlots; ++s)
    {
        // Sprite buttons: the screen draws their sprite, lit while highlighted.
        m_Entries.Add(kDeleteX, kSlotY + kSlotStep * float(s), kDeleteSize, kDeleteSize, kDeleteCodeFirst + s);
        m_Entries.SetLook(kDeleteCodeFirst + s, CMenuEntryColumn::e_Look_Bare);
    }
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
    m_nSavedController = GetActiveController();
    SetActiveController(m_nPlayer);
    if (shell.pfnSetState)
        shell.pfnSetState(kStateMenu);
    if (shell.pfnGetPlayerController && shell.pfnGetPlayerController(m_nPlayer) == kControllerKeyboard)
        SetCursorPosition(kDesignWidth, kDesignHeight);
    CGameMenu::Open();
    LogOpen("CMenuCoopChoosePlayer");
    RefreshLabels();
    m_Entries.HighlightFirst();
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
        if (shell.pfnIsSlotPlayed && shell.pfnIsSlotPlayed(s))
        {
            // "<slot> <playing>", bounded by the label's capacity.
            const GlyphCode* pPlaying = CTextTable::GetText(kTextPlaying);
            int32_t n = 0;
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
        m_Entries.SetCaption(s, aLabel);
        m_Entries.SetEnabled(s, bEnabled);
        m_Entries.SetShown(kDeleteCodeFirst + s, bDelete);
        m_Entries.SetEnabled(kDeleteCodeFirst + s, bDelete);
    }
    if (!m_Entries.IsSelectable(m_Entries.GetHighlight()))
        m_Entries.HighlightFirst();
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
            for (int32_t s = 0; s < kSlots; ++s)
                m_Entries.SetEnabled(s, false);
        }
    }
    if (GetState() != e_MenuState_Open || !IsInTopLayer() || m_nDeleteSlot >= 0 || m_nChoice != kMenuCodeNone)
        return;
    const int32_t nCode = m_Entries.ReadInput();
    if (nCode != CMenuEntryColumn::kNone)
        SelectMenu(nCode);
}

void CMenuCoopChoosePlayer::SelectMenu(int32_t nCode)
{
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
    if (!m_Entries.IsSelectable(nCode))
    {
        LogPrintf("Slot choice: entry %d refused\n", nCode);
        ResetMatrices();
        return;
    }
    if (nCode >= kDeleteCodeFirst && nCode < kDeleteCodeFirst + kSlots)
    {
        const SFrontDoorShell& shell = GetFrontDoorShell();
        if (!shell.pfnAskConfirmation)
        {
            LogPrintf("Slot choice: no confirmation hook\n");
            ResetMatrices();
            return;
        }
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
    pScreen->m_bRefresh = true;
}

void CMenuCoopChoosePlayer::OnClosed()
{
    SetActiveController(m_nSavedController);
    CGameMenu::OnClosed();
    const SFrontDoorShell& shell = GetFrontDoorShell();
    if (shell.pfnSetState)
        shell.pfnSetState(kStatePlay);
    const int32_t nCode = m_nChoice;
    m_nChoice = kMenuCodeNone;
    if (nCode >= 0 && nCode < kSlots)
    {
        if (shell.pfnTakeSlot)
            shell.pfnTakeSlot(m_nPlayer, nCode);
        else
            LogPrintf("Slot choice: no hook to take slot %d\n", nCode);
    }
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
    m_Entries.Draw(kLargeFontId, fAlpha);
    CEIHM_DrawInterface& draw = GetDrawInterface();
    const uint32_t nIconColour = ApplyFade(kUntinted, fAlpha);
    for (int32_t s = 0; s < kSlots; ++s)
    {
        const CMenuEntryColumn::SEntry& slot = m_Entries.At(s);
        draw.DrawMenuSprite(kSlotIconFirst + s, false, slot.x + 50.0f, slot.y + slot.fHeight * 0.5f, 0.546875f,
                            0.546875f, nIconColour, true);
        const CMenuEntryColumn::SEntry& del = m_Entries.At(kSlots + s);
        const bool bDeleteLit = del.bEnabled && m_Entries.GetHighlight() == del.nCode;
        if (del.bShown)
            draw.DrawMenuSprite(int32_t(kDeleteTexture), false, del.x + del.fWidth * 0.5f, del.y + del.fHeight * 0.5f,
                                1.0f, 1.0f, bDeleteLit ? ApplyFade(0xFFFFFFu, fAlpha) : nIconColour, true);
    }
    // The hint below the panel over a dark box 20 wider and 10 higher than the text.
    const GlyphCode* pHint = CTextTable::GetText(kTextHint);
    float w = 0.0f, h = 0.0f;
    if (pHint && CEIHM_DrawInterface::MeasureText(pHint, kDefaultFontId, kHintSize, &w, &h))
    {
        DrawSprite(kCentreX - w * 0.5f - 10.0f, kHintY - h * 0.5f - 5.0f, kBlankTexture, w + 20.0f, h + 10.0f, -1, 0.0f,
                   fAlpha, 255, false, kHintBoxColour);
        draw.DrawText(kCentreX - w * 0.5f, kHintY - h * 0.5f, pHint, kDefaultFontId, kHintSize, ApplyFade(kHintColour, fAlpha),
                      0.0f, 0xFF000000u);
    }
}
