/*
 * Lets the player pick a number between two bounds, by slider or in single steps, and hands it
 * over after closing. The constructor lays out the buttons; Open clears the range and SetData
 * fills it, so SetData has to come after Open or its range is lost. SelectMenu moves the slider or
 * passes the closing code to the base menu, and OnClosed derives the result from that code.
 */
#include "ui/camp/items/MenuStacksSelection.h"

#include "game/data/database/GameDataXML.h"
#include "game/data/database/TextTable.h"
#include "game/data/items/ItemRecords.h"
#include "ui/framework/buttons/ButtonListInventory.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/buttons/ButtonQuantitySelection.h"
#include "ui/framework/buttons/GameButtons.h"
#include "ui/framework/menus/MenuCodes.h"
#include "game/entities/sound/InterfaceSounds.h"
#include "ui/frontend/title/FrontDoorShell.h"

#include <cstdio>

namespace
{
// Null without game data or for an index outside the object table, so callers may pass -1.
const SObjectRecord* StacksRecord(int32_t nDefinition)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData && nDefinition >= 0 && nDefinition < pData->GetObjectCount() ? pData->GetObjectRecord(nDefinition)
                                                                                : nullptr;
}
} // namespace

CMenuStacksSelection::CMenuStacksSelection()
{
    SetMatrixCount(1);
    SetMatrix(new CGameButtonMatrix(1, 6), 0, true);
    m_pRow = new CButtonListInventory(675.0f, 435.0f, 570.0f, 70.0f, -1, m_aLabel);
    m_pRow->m_bDraggable = false;
    AddButton(m_pRow, 0, e_Code_Row, 0, e_Code_Row);
    AddButton(new CButtonSprite(1190.0f, 522.0f, 56.0f, 56.0f, 135), 0, e_Code_Plus, 0, e_Code_Plus);
    AddButton(new CButtonSprite(674.0f, 522.0f, 56.0f, 56.0f, 134), 0, e_Code_Minus, 0, e_Code_Minus);
    m_pSlider = new CButtonQuantitySelection(735.0f, 522.0f, 450.0f, 56.0f, 10.0f, kRangeLabelSize);
    m_pSlider->m_nValueLabelMode = CButtonQuantitySelection::e_ValueLabel_Centred;
    m_pSlider->m_fValueLabelSize = kValueLabelSize;
    AddButton(m_pSlider, 0, e_Code_Slider, 0, e_Code_Slider);
    auto* pCancel = new CButtonSprite(860.0f, 597.5f, 80.0f, 45.0f, 131);
    pCancel->m_nClickSound = kInterfaceSoundCancel;
    AddButton(pCancel, 0, e_Code_Cancel, 0, e_Code_Cancel);
    AddButton(new CButtonSprite(kConfirmX, kConfirmY, kConfirmWidth, kConfirmHeight, 130), 0, e_Code_Confirm, 0,
              e_Code_Confirm);
}

void CMenuStacksSelection::Open()
{
    CGameMenu::Open();
    m_nMinimum = m_nMaximum = m_nResult = 0;
    m_pSlider->SetMinimum(0);
    m_pSlider->SetMaximum(0);
    m_pSlider->SetValue(0);
    // A pad player's pointer starts on the confirm button.
    if (const SFrontDoorShell& shell = GetFrontDoorShell(); shell.pfnIsFirstPlayerOnPad && shell.pfnIsFirstPlayerOnPad())
        SetCursorPosition(kConfirmX + kConfirmWidth * 0.5f, kConfirmY + kConfirmHeight * 0.5f);
}

// An unknown item, or one without icons, gives the row icon -1, and an unknown item has no name;
// the range is applied all the same.
void CMenuStacksSelection::SetData(int32_t nDefinition, int32_t nMinimum, int32_t nMaximum)
{
    m_nDefinition = nDefinition;
    const SObjectRecord* pRecord = StacksRecord(nDefinition);
    m_pRow->SetItemIndex(pRecord && !pRecord->icons.empty() ? pRecord->GetFirstIcon() : -1);
    m_nNameTextId = pRecord ? pRecord->GetFirstTextId() : -1;
    m_nMinimum = nMinimum;
    m_nMaximum = nMaximum;
    m_pSlider->SetMinimum(nMinimum);
    m_pSlider->SetMaximum(nMaximum);
    m_pSlider->SetValue(nMaximum);
    BuildLabel();
}

int32_t CMenuStacksSelection::GetValue() const
{
    return m_pSlider->GetValue();
}

void CMenuStacksSelection::SelectMenu(int32_t nCode)
{
    switch (nCode)
    {
    case kMenuCodeBack:
        m_nResult = 0;
        CGameMenu::SelectMenu(nCode);
        break;
    case e_Code_Plus:
        // Steps stop at the bounds: with a range of 1 to 5, plus at 5 leaves the slider at 5.
        if (m_pSlider->GetValue() < m_nMaximum)
            m_pSlider->SetValue(m_pSlider->GetValue() + 1);
        break;
    case e_Code_Minus:
        if (m_pSlider->GetValue() > m_nMinimum)
            m_pSlider->SetValue(m_pSlider->GetValue() - 1);
        break;
    case e_Code_Cancel:
    case e_Code_Confirm:
        CGameMenu::SelectMenu(nCode);
        break;
    default:
        break;
    }
    ResetMatrices();
}

void CMenuStacksSelection::OnClosed()
{
    // Confirm alone keeps the slider's value: at 3, confirming gives 3, while cancel and back give
    // 0.
    m_nResult = GetNextMenu() == e_Code_Confirm ? m_pSlider->GetValue() : 0;
    CGameMenu::OnClosed();
}

void CMenuStacksSelection::OnCloseStart(float)
{
    // Back has no button on this screen, so its sound is played here; the cancel button carries
    // the same sound as its click sound.
    if (GetNextMenu() == kMenuCodeBack)
        PlayMenuSound(kInterfaceSoundCancel);
}

void CMenuStacksSelection::BuildLabel()
{
    // A 32-bit number takes at most 11 characters with its sign; the x, the space and the
    // terminator make 14.
    char aCount[16];
    std::snprintf(aCount, sizeof(aCount), "%dx ", m_pSlider->GetValue());
    // The name goes behind the count in the room left: a count of 12 takes 4 glyphs, leaving 124
    // of 128.
    const int32_t n = TextToGlyphs(m_aLabel, aCount, kLabelCapacity);
    const GlyphCode* pName = m_nNameTextId >= 0 ? CTextTable::GetText(m_nNameTextId) : nullptr;
    CopyCaption(m_aLabel + n, kLabelCapacity - n, pName);
    m_pRow->SetItemText(m_aLabel, 0xFF000000u);
}

void CMenuStacksSelection::DrawMain()
{
    DrawSprite(kPanelX, kPanelY, kPanelOuterTexture, kPanelWidth, kPanelHeight, 163, 5.0f, GetTransitionRatio(), 229,
               false, 0xFF000000u);
    // Plus and minus move the slider without rebuilding the text, so the count is brought up to
    // date here before the row is drawn.
    BuildLabel();
    CGameMenu::DrawMain();
}
