/*
 * Edits a character's appearance bytes through one table, whose rows tie a byte to the way its
 * choices are counted. An arrow press enters SelectMenu, which steps the row's choice; ApplyChange
 * then packs the rows into m_Appearance, clamps and sends it, and ReadAppearance asks the
 * character again so the rows show what it holds. Open must come before any editing, as it takes
 * the backup that cancel sends back. Mouse and pad alter only m_fRotation, which DrawMain hands to
 * the preview hook.
 */
#include "ui/frontend/coop/MenuPlayerCustomization.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/MathConstants.h"
#include "game/data/characters/PersoApparence.h"
#include "game/data/database/TextTable.h"
#include "game/entities/entity/GameEntity.h"
#include "game/player/character/Personnage.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/buttons/GameButtons.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/popups/MenuPopUpConfirmation.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/entities/sound/InterfaceSounds.h"
#include "game/camp/services/CampEventRecords.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace
{
CMenuPlayerCustomization::SShellHooks s_CustoHooks; // main thread

// Per row: the appearance byte, the count kind of the customisation data (-1: the number of bodies) and
// the caption.
struct SCustoRow
{
    int32_t nByte;
    int32_t nKind;
    int32_t nCaption;
};
// A row's index here is both its place on screen and the base of its arrow codes, while nByte and
// nKind carry the data's own numbering, so the order can change without touching the record.
constexpr SCustoRow kCustoRows[CMenuPlayerCustomization::kRowCount] = {
    {e_Apparence_MeshId, -1, 0x1023177},          {e_Apparence_TextureHead, 1, 0x1023179},
    {e_Apparence_MeshHair, 6, 0x102317E},         {e_Apparence_TextureHair, 7, 0x102317F},
    {e_Apparence_MeshBeard, 8, 0x1023180},        {e_Apparence_TextureBeard, 9, 0x1023181},
    {e_Apparence_TextureSkin, 0, 0x1023178},      {e_Apparence_TextureShirt, 2, 0x102317A},
    {e_Apparence_TextureShort, 3, 0x102317B},     {e_Apparence_TextureAccessory, 5, 0x102317D},
    {e_Apparence_TextureBoots, 4, 0x102317C},
};

// Column layout: x offset from the list and width.
constexpr float kColumnX[CMenuPlayerCustomization::kColumns] = {0.0f, 605.0f, 655.0f, 755.0f};
constexpr float kColumnW[CMenuPlayerCustomization::kColumns] = {600.0f, 50.0f, 100.0f, 50.0f};
// The rows must fit the inner panel that DrawMain puts at 980, 250: the last one ends at 255 + 10
// * 55 + 50 = 855 against 860, the last column at 985 + 755 + 50 = 1790 against 1795.
constexpr float kRowsX = 985.0f, kRowsY = 255.0f, kRowStep = 55.0f, kRowH = 50.0f;
constexpr float kCaptionSize = 30.0f;
constexpr int32_t kPreviousIcon = 134, kNextIcon = 135;
constexpr float kArrowScale = 0.75f;
constexpr float kModelHalfX = 960.0f;   // the model's half of the screen ends here
// Radians per design unit: a drag of 200 units turns the model by 1 radian.
constexpr float kDragScale = 5.0f / 1000.0f;

// Goes through uint8_t so that a stored byte above 127 reads as a positive choice, 200 and not
// -56, once widened.
uint8_t ByteOf(const SApparenceRecord& r, int32_t n) { return uint8_t(r.ab[n]); }

// A plain function because the hook takes a function pointer without context. The screen is looked
// up when the answer comes, and an answer that finds none is dropped.
void AnswerLeave(int32_t nAnswer)
{
    if (CMenuPlayerCustomization* pScreen = CMenuPlayerCustomization::Get())
        pScreen->AnswerConfirmation(nAnswer);
}
} // namespace

// Hands back the hooks in force before, so that a caller can restore them later.
CMenuPlayerCustomization::SShellHooks CMenuPlayerCustomization::SetShellHooks(const SShellHooks& hooks)
{
    return std::exchange(s_CustoHooks, hooks);
}

CMenuPlayerCustomization* CMenuPlayerCustomization::Get()
{
    return FindMenu<CMenuPlayerCustomization>(kMenuIndex);
}

int32_t CMenuPlayerCustomization::RowByte(int32_t nRow)
{
    return nRow >= 0 && nRow < kRowCount ? kCustoRows[nRow].nByte : -1;
}

CMenuPlayerCustomization::CMenuPlayerCustomization()
{
    m_fOpenTime = kTransitionTime;
    m_fCloseTime = kTransitionTime;
    SetMatrixCount(2);
    SetMatrix(new CEIHM_ButtonMatrix(kRowCount, kColumns), 0, true);
    for (int32_t r = 0; r < kRowCount; ++r)
        for (int32_t c = 0; c < kColumns; ++c)
        {
            auto* pButton = new CGameButton(kRowsX + kColumnX[c], kRowsY + kRowStep * float(r), int32_t(kDefaultFontId),
                                            nullptr, 0, kColumnW[c], kRowH);
            pButton->m_nPanelFrame = -1;
            pButton->m_nPanelColour = 0xFF000000u;
            pButton->m_nBackColour = 0xFF000000u;
            m_apRowButtons[r][c] = pButton;
            // Columns 0 to 2 share the previous code r and only the last column carries r + 11, so
            // row 2 gives code 2 or 13. SelectMenu splits the code again by kRowCount.
            AddButton(pButton, 0, c == kColumns - 1 ? r + kRowCount : r, r, c);
        }
    SetMatrix(new CEIHM_ButtonMatrix(1, 3), 1, false);
    AddButton(new CButtonMenu(980.0f, 895.0f, int32_t(kLargeFontId), CTextTable::GetText(0x1023176), 200.0f,
                              60.0f),
              1, kCodeRandom, 0, 0);
    auto* pCancel = new CButtonMenu(1375.0f, 895.0f, int32_t(kLargeFontId), CTextTable::GetText(0x1023143),
                                    200.0f, 60.0f);
    pCancel->m_nClickSound = kInterfaceSoundCancel;
    AddButton(pCancel, 1, kCodeCancel, 0, 1);
    AddButton(new CButtonMenu(1595.0f, 895.0f, int32_t(kLargeFontId), CTextTable::GetText(0x1023142), 200.0f,
                              60.0f),
              1, kCodeValidate, 0, 2);
}

CGameEntity* CMenuPlayerCustomization::Character() const
{
    if (m_pCharacter)
        return m_pCharacter;
    return CPersonnage::GetFirstLocalPlayer();
}

// The counts depend on the current body, hair and beard, so one changed byte can alter other rows
// and all are rebuilt together. Without a character the last record stays; without the
// customisation data each count is 0.
void CMenuPlayerCustomization::ReadAppearance()
{
    if (CGameEntity* pCharacter = Character())
        pCharacter->SendGameplayMessage(CPersoComponent_Apparence::kMessageGet, &m_Appearance, sizeof(m_Appearance));
    const CPersoApparenceXML* pData = CPersoApparenceXML::Get();
    const int32_t nBody = ByteOf(m_Appearance, e_Apparence_MeshId);
    const int32_t nHair = ByteOf(m_Appearance, e_Apparence_MeshHair);
    const int32_t nBeard = ByteOf(m_Appearance, e_Apparence_MeshBeard);
    for (int32_t r = 0; r < kRowCount; ++r)
    {
        SRow& row = m_aRows[r];
        row.nChoice = ByteOf(m_Appearance, kCustoRows[r].nByte);
        row.nCount = !pData                    ? 0
                     : kCustoRows[r].nKind < 0 ? pData->GetCharacterCount()
                                               : pData->GetCount(nBody, kCustoRows[r].nKind, nHair, nBeard);
        char aValue[kValueCapacity];
        // Choices count from 0 but are shown from 1: choice 2 of 5 reads "3 / 5", and a count of 0
        // is shown as 1.
        std::snprintf(aValue, sizeof aValue, "%i / %i", int(row.nChoice + 1), int(row.nCount < 1 ? 1 : row.nCount));
        TextToGlyphs(row.aValue, aValue, kValueCapacity);
    }
}

void CMenuPlayerCustomization::ApplyChange()
{
    for (int32_t r = 0; r < kRowCount; ++r)
        m_Appearance.ab[kCustoRows[r].nByte] = int8_t(uint8_t(m_aRows[r].nChoice));
    // Clamped before sending because the rows were stepped against the counts of the look before
    // this change; a new body may offer fewer choices for the other parts.
    ClampApparence(m_Appearance, CPersoApparenceXML::Get());
    if (CGameEntity* pCharacter = Character())
        pCharacter->SendGameplayMessage(CPersoComponent_Apparence::kMessageSet, &m_Appearance, sizeof(m_Appearance));
    ReadAppearance();
}

void CMenuPlayerCustomization::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuPlayerCustomization");
    m_bChanged = false;
    m_bAsking = false;
    m_fRotation = 0.0f;
    m_bMouseWasUp = true;
    m_bDragging = false;
    if (CGameEntity* pCharacter = Character())
        pCharacter->SendGameplayMessage(CPersoComponent_Apparence::kMessageGet, &m_Backup, sizeof(m_Backup));
    ReadAppearance();
    for (int32_t r = 0; r < kRowCount; ++r)
    {
        m_apRowButtons[r][0]->SetText(CTextTable::GetText(kCustoRows[r].nCaption), kCaptionSize, true, false,
                                      int32_t(kDefaultFontId), 0, 0);
        for (int32_t c : {1, 3})
        {
            CGameButton* pArrow = m_apRowButtons[r][c];
            const CEIHM_Button::SRect rect = pArrow->GetRect();
            for (int32_t nState : {1, 2, 3})
            {
                // Emptied first, since the buttons are made once in the constructor and a further
                // opening would otherwise add a second icon to each state.
                pArrow->GetIcons(nState).clear();
                CEIHM_Button::SIcon icon;
                icon.nSprite = c == 1 ? kPreviousIcon : kNextIcon;
                icon.fX = rect.fX + rect.fWidth * 0.5f;
                icon.fY = rect.fY + rect.fHeight * 0.5f;
                icon.fScaleX = icon.fScaleY = kArrowScale;
                icon.nColour = nState == 2 ? 0xFFFFFFFFu : 0xFF808080u;
                pArrow->AddIcon(nState, icon);
            }
        }
    }
}

// Codes below 22 are arrows, three more belong to the bottom buttons, and whatever is left counts
// as a request to leave. A confirmed leave comes back here as kCodeCancel, so it restores the
// backup too.
void CMenuPlayerCustomization::SelectMenu(int32_t nCode)
{
    if (nCode >= 0 && nCode < 2 * kRowCount)
    {
        m_bChanged = true;
        SRow& row = m_aRows[nCode % kRowCount];
        const int32_t nCount = row.nCount < 1 ? 1 : row.nCount;
        // Wraps at both ends: with 5 choices, previous from 0 gives 4 and next from 4 gives 0.
        // Code 14 means row 14 % 11 = 3, next. Holding the count at 1 or more keeps previous from
        // yielding -1.
        row.nChoice = nCode < kRowCount ? (row.nChoice <= 0 ? nCount - 1 : row.nChoice - 1)
                                        : (row.nChoice >= nCount - 1 ? 0 : row.nChoice + 1);
        ApplyChange();
        ResetMatrices();
        return;
    }
    switch (nCode)
    {
    case kCodeRandom:
        if (CGameEntity* pCharacter = Character())
            pCharacter->SendGameplayMessage(CPersoComponent_Apparence::kMessageRandom, nullptr, 0);
        ReadAppearance();
        ResetMatrices();
        return;
    case kCodeValidate:
        if (m_bChanged && s_CustoHooks.pfnTriggerTrophy)
            s_CustoHooks.pfnTriggerTrophy(kTrophyCustomised);
        DebugPrintf("SelectMenu index : %i - Validate changes\n", int(nCode));
        CGameMenu::SelectMenu(nCode);
        if (CGameEntity* pCharacter = Character())
            CGameEntity::SendNetworkEvent(pCharacter->GetNetworkId(), CampRecords::e_CampEvent_Changed, nullptr, true, false);
        return;
    case kCodeCancel:
        if (CGameEntity* pCharacter = Character())
            pCharacter->SendGameplayMessage(CPersoComponent_Apparence::kMessageSet, &m_Backup, sizeof(m_Backup));
        m_Appearance = m_Backup;
        CGameMenu::SelectMenu(kCodeCancel);
        return;
    default:
        break;
    }
    if (!m_bChanged)
    {
        CGameMenu::SelectMenu(kCodeCancel == nCode ? nCode : kMenuCodeBack);
        return;
    }
    if (m_bAsking)
        return;
    if (!s_CustoHooks.pfnAskConfirmation)
    {
        LogPrintf("CMenuPlayerCustomization: no confirmation to ask, the screen stays open\n");
        return;
    }
    // Set before the hook runs, so that an answer given from inside the call is not thrown away by
    // AnswerConfirmation.
    m_bAsking = true;
    s_CustoHooks.pfnAskConfirmation(kTextConfirmLeave, &AnswerLeave);
}

// Takes one answer per question, as the flag is cleared before acting. After a refusal the screen
// stays open with its changes and can ask again.
void CMenuPlayerCustomization::AnswerConfirmation(int32_t nAnswer)
{
    if (!m_bAsking)
        return;
    m_bAsking = false;
    if (nAnswer == CMenuPopUpConfirmation::kAnswerConfirmed)
        SelectMenu(kCodeCancel);
}

void CMenuPlayerCustomization::SetRotation(float fRotation)
{
    // fmod keeps the sign of its input, so a negative remainder is lifted by a full turn: -0.5
    // becomes about 5.78.
    m_fRotation = std::fmod(fRotation, kTwoPi);
    if (m_fRotation < 0.0f)
        m_fRotation += kTwoPi;
}

void CMenuPlayerCustomization::TurnByPad(float d, float dt)
{
    const float fMagnitude = std::fabs(d);
    if (fMagnitude < kPadDeadZone)
        return;
    // Rescaled so that turning starts from zero at the edge of the dead zone instead of jumping: a
    // d of 0.65 gives 0.35 / 0.7 = 0.5, which is 3 radians a second.
    const float fAmount = std::min(1.0f, (fMagnitude - kPadDeadZone) / (1.0f - kPadDeadZone));
    SetRotation(m_fRotation + dt * kTurnSpeed * (d < 0.0f ? -fAmount : fAmount));
}

void CMenuPlayerCustomization::DragBy(float fStartX, float dx)
{
    if (fStartX < kModelHalfX)
        SetRotation(m_fRotation + dx * kDragScale);
}

// The mouse turns the model while its first button is held, when the hold began over the model's half;
// releasing it ends the drag.
void CMenuPlayerCustomization::UpdateMouseTurn()
{
    const CEIHM_InputStatus* pInput = CEIHM_InputStatus::Get();
    if (!pInput || GetState() != e_MenuState_Open)
    {
        m_bDragging = false;
        m_bMouseWasUp = true;
        return;
    }
    const int32_t eButton = pInput->GetMouse().aeButtons[0];
    const bool bDown = eButton == e_Edge_Pressed || eButton == e_Edge_Held;
    float fX = 0.0f, fY = 0.0f;
    pInput->GetMouseDesign(0, &fX, &fY);
    // The side is judged once, on the frame the button goes down, so a hold that began over the
    // rows does not become a drag when the pointer crosses over.
    if (bDown && m_bMouseWasUp)
    {
        m_bDragging = fX < kModelHalfX;
        m_fDragX = fX;
    }
    else if (!bDown)
        m_bDragging = false;
    if (m_bDragging)
    {
        // The start was already checked, so 0 passes DragBy's own test. The distance is the one
        // since the previous frame, 0 on the first.
        DragBy(0.0f, fX - m_fDragX);
        m_fDragX = fX;
    }
    m_bMouseWasUp = !bDown;
}

void CMenuPlayerCustomization::Update(float dt)
{
    CGameMenu::Update(dt);
    // Comes before the early return below, so the mouse turns the model even when no pressure hook
    // is installed.
    UpdateMouseTurn();
    if (GetState() != e_MenuState_Open || !s_CustoHooks.pfnGetPressure)
        return;
    CGameEntity* pCharacter = Character();
    if (!pCharacter)
        return;
    TurnByPad(s_CustoHooks.pfnGetPressure(pCharacter, kGoalTurnLeft) -
                  s_CustoHooks.pfnGetPressure(pCharacter, kGoalTurnRight),
              dt);
}

void CMenuPlayerCustomization::OnCloseStart(float)
{
    if (GetNextMenu() == kMenuCodeBack)
        PlayMenuSound(kInterfaceSoundBack);
}

void CMenuPlayerCustomization::OnClosed()
{
    CGameMenu::OnClosed();
    // The opener names the character each time: none kept that may leave the game meanwhile.
    m_pCharacter = nullptr;
    if (s_CustoHooks.pfnReturnToPlay)
        s_CustoHooks.pfnReturnToPlay();
}

// Panels and stage go first so that the buttons, drawn by the base, and then the preview land on
// top of them. The choice texts are set before the base draws, so a change shows in the same
// frame.
void CMenuPlayerCustomization::DrawMain()
{
    const float a = GetTransitionRatio();
    DrawButtonPrompt(50.0f, 150.0f, 0x1023175, true, -1);
    DrawSprite(50.0f, 150.0f, kPanelOuterTexture, 1820.0f, 850.0f, -1, 0.0f, a, 255, false, 0xFF000000u);
    DrawSprite(980.0f, 250.0f, kPanelInnerTexture, 815.0f, 610.0f, -1, 0.0f, a, 255, false, 0xFF000000u);
    GetDrawInterface().DrawMenuSprite(MenuSprites::kPreviewStage, true, 505.0f, 575.0f, 1.0f, 1.0f, ApplyFade(0xFF808080u, a), true);
    for (int32_t r = 0; r < kRowCount; ++r)
        m_apRowButtons[r][2]->SetText(m_aRows[r].aValue, kCaptionSize, true, false, int32_t(kDefaultFontId), 0, 0);
    CGameMenu::DrawMain();
    if (s_CustoHooks.pfnDrawPreview)
        s_CustoHooks.pfnDrawPreview(Character(), m_fRotation);
    if (s_CustoHooks.pfnIsPadPlayer && s_CustoHooks.pfnIsPadPlayer())
        DrawTitle(50.0f, 150.0f, 1820.0f, 850.0f, kTextPadHint, 2);
}
