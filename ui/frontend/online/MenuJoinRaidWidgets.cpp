// The raid joining screen's widgets: the six headings, 32 rows of a name button (the player's profile) and
// five join buttons (raid, quest, level, players, and the join itself) in a scrolled clip zone, and the
// three commands; the rows show the members' texts, and the panel is drawn around them.
#include "ui/frontend/online/MenuJoinRaid.h"

#include "game/data/database/TextTable.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/buttons/GameButtons.h"
#include "ui/framework/drawing/MenuClipZones.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "engine/foundation/resources/FontIds.h"

namespace
{
// These indexes are what SetMatrix, AddButton and GetMatrix take, so they must stay below the
// count of 3 given to SetMatrixCount in BuildWidgets.
constexpr int32_t kJwMatrixHeadings = 0;
constexpr int32_t kJwMatrixRows = 1;
constexpr int32_t kJwMatrixCommands = 2;
constexpr float kJwPanelX = 192.0f, kJwPanelY = 108.0f, kJwPanelW = 1536.0f, kJwPanelH = 864.0f;
constexpr float kJwListX = 232.0f, kJwListY = 308.0f, kJwRowPitch = 65.0f, kJwRowHeight = 60.0f;
// Offsets from kJwListX, with column 0 for the name and 1 to 5 for the join cells. The last column
// ends at 232 + 1235 + 200 = 1667, just inside the clip zone's right edge at 192 + 1536 - 60 =
// 1668, so widening a column means checking that sum.
constexpr float kJwColumnX[6] = {0.0f, 315.0f, 620.0f, 925.0f, 1100.0f, 1235.0f};
constexpr float kJwColumnW[6] = {310.0f, 300.0f, 300.0f, 170.0f, 130.0f, 200.0f};
constexpr int32_t kJwHeadingTexts[6] = {0x102323A, 0x10200B0, 0x10200B1, 0x10200B2, 0x10200B3, 0x10200B4};
constexpr int32_t kJwCommandIds[3] = {CMenuJoinRaid::e_Id_MemberRights, CMenuJoinRaid::e_Id_CampSettings,
                                      CMenuJoinRaid::e_Id_Invite};
constexpr int32_t kJwCommandTexts[3] = {0x10200B6, 0x1023232, 0x10238A8};
constexpr float kJwCommandX[3] = {1408.0f, 1088.0f, CMenuJoinRaid::kInviteCommandX};
constexpr float kJwCaptionSize = 30.0f;
int32_t s_nJwListZone = -1; // main thread
} // namespace

// Creates each widget once, without texts; ShowRows fills them in afterwards. The matrices come
// first because AddButton places a button by matrix index, and a pointer is kept only when
// AddButton returns 0.
void CMenuJoinRaid::BuildWidgets()
{
    SetMatrixCount(3);
    SetMatrix(new CGameButtonMatrix(1, 6), kJwMatrixHeadings, false);
    SetMatrix(new CGameButtonMatrix(kMaxRows, 6), kJwMatrixRows, true);
    SetMatrix(new CGameButtonMatrix(1, 3), kJwMatrixCommands, false);
    for (int32_t c = 0; c < 6; ++c)
    {
        auto* pHeading = new CButtonText(kJwListX + kJwColumnX[c], 228.0f, kJwColumnW[c], kJwRowHeight, nullptr, kDefaultFontId, true);
        pHeading->SetCaptionColour(0xFF664B00u, e_ButtonState_All);
        // The six headings share one id and differ only by their column.
        AddButton(pHeading, kJwMatrixHeadings, e_Id_Headings, 0, c);
    }
    for (int32_t r = 0; r < kMaxRows; ++r)
    {
        // Row 31, the last, starts at 308 + 31 * 65 = 2323 and ends at 2383. The clip zone ends at
        // 108 + 864 - 40 = 932, so fewer than ten rows are in view at once and the rest are
        // reached by scrolling.
        const float y = kJwListY + static_cast<float>(r) * kJwRowPitch;
        auto* pName = new CButtonPlayerNameProfile(kJwListX, y, kJwColumnW[0], kJwRowHeight);
        if (AddButton(pName, kJwMatrixRows, e_Id_FirstName + r, r, 0) == 0)
            m_apNames[r] = pName;
        for (int32_t c = 1; c < 6; ++c)
        {
            // The five cells of a row carry the same id, the row number, so a selection tells the
            // row and not the column. They are stored at c - 1 because column 0 is the name
            // button.
            auto* pCell = new CButtonJoinRaid(kJwListX + kJwColumnX[c], y, kJwColumnW[c], kJwRowHeight);
            if (AddButton(pCell, kJwMatrixRows, r, r, c) == 0)
                m_apCells[r][c - 1] = pCell;
        }
    }
    for (int32_t n = 0; n < 3; ++n)
    {
        auto* pCommand = new CButtonMenu(kJwCommandX[n], CMenuJoinRaid::kCommandY, kLargeFontId, nullptr,
                                        CMenuJoinRaid::kCommandWidth, CMenuJoinRaid::kCommandHeight);
        // Only the first two commands, member rights and camp settings, depend on a right and get
        // a hint pop-up. Slot 0 or 1 of the hint arrays therefore follows the order of
        // kJwCommandIds.
        if (AddButton(pCommand, kJwMatrixCommands, kJwCommandIds[n], 0, n) == 0 && n < 2)
        {
            m_apHintOwners[n] = pCommand;
            m_apHints[n] = std::make_unique<CEIHM_ButtonPopUp>(kTextHint, kHintColour, kDefaultFontId,
                                                               kHintTextSize, pCommand, 0xFF000000u,
                                                               CEIHM_ButtonPopUp::e_PopUpSide_Below);
        }
    }
    if (CEIHM_ButtonMatrix* pRows = GetMatrix(kJwMatrixRows))
    {
        SClipZoneRect zone;
        SClipZoneRect::Set(&zone, kJwListX, kJwListY, kJwPanelX + kJwPanelW - 60.0f, kJwPanelY + kJwPanelH - 40.0f, 0.1f,
                           0.1f, e_ClipAlignCentre);
        CEIHM_ButtonMatrix::SScrollView view;
        view.nZone = CEIHM_ClipZone::Ensure(s_nJwListZone, zone);
        // 2080 is 32 rows * 65 of pitch, plus 20 of margin under the last one. It is written out
        // by hand, so it has to change together with kMaxRows or kJwRowPitch.
        view.content = {kJwListX, kJwListY, kJwPanelX + kJwPanelW - 60.0f, kJwListY + 2080.0f + 20.0f};
        view.fWheelSpeed = 6000.0f;
        view.fDragSpeed = 100.0f;
        view.fStickSpeed = 1200.0f;
        pRows->SetScrollView(view);
    }
}

void CMenuJoinRaid::ShowRows()
{
    // The captions point at the row's texts: rewriting a row updates its cells.
    for (int32_t c = 0; c < 6; ++c)
        if (CEIHM_ButtonMatrix* pHeadings = GetMatrix(kJwMatrixHeadings))
            if (CEIHM_Button* pHeading = pHeadings->GetButton(0, c))
                for (int32_t s = 0; s < CEIHM_Button::kStates; ++s)
                {
                    // The caption is read back and only its text replaced, so the colour set in
                    // BuildWidgets survives in each state.
                    CEIHM_Button::SCaption caption = pHeading->GetCaption(s);
                    caption.pText = CTextTable::GetText(kJwHeadingTexts[c]);
                    pHeading->SetCaption(s, caption);
                }
    if (CEIHM_ButtonMatrix* pCommands = GetMatrix(kJwMatrixCommands))
        for (int32_t n = 0; n < 3; ++n)
            if (CEIHM_Button* pCommand = pCommands->GetButton(0, n))
                for (int32_t s = 0; s < CEIHM_Button::kStates; ++s)
                {
                    CEIHM_Button::SCaption caption = pCommand->GetCaption(s);
                    caption.pText = CTextTable::GetText(kJwCommandTexts[n]);
                    pCommand->SetCaption(s, caption);
                }
    const int32_t nShown = GetRowCount();
    for (int32_t r = 0; r < kMaxRows; ++r)
    {
        // Rows past the count are visited too, since their widgets exist permanently and have to
        // be hidden when the list gets shorter.
        const bool bShown = r < nShown;
        const SRowView& row = m_aRows[r];
        if (CButtonPlayerNameProfile* pName = m_apNames[r])
        {
            pName->SetPlatformId(row.rights.PlatformId);
            pName->SetOwner(row.nOwner);
            if (bShown)
                pName->SetText(row.aName, kJwCaptionSize, true, false, kDefaultFontId, 0xFF7F4A05u, 0xFFFF940Au);
            pName->SetVisible(bShown);
        }
        // The fifth text is looked up only when a join is shown, because nStatusText is -1 by
        // default and names no text.
        const GlyphCode* apTexts[5] = {row.aRaid, row.aQuest, row.aLevel, row.aPlayers,
                                       row.bJoinShown ? CTextTable::GetText(row.nStatusText) : nullptr};
        for (int32_t c = 0; c < 5; ++c)
        {
            CButtonJoinRaid* pCell = m_apCells[r][c];
            if (!pCell)
                continue;
            pCell->SetOwner(row.nOwner);
            // Only the join cell of a member in a raid with room can be used.
            const bool bEnabled = c == 4 && row.bJoinShown && row.bJoinEnabled;
            // The comparison is true when the cell's state has to change: a disabled cell to be
            // enabled gives true == true, and an enabled one to be disabled gives false == false.
            // Only then is the last argument true; a cell already in the right state just gets its
            // text.
            if (bShown && (pCell->GetState() == e_ButtonState_Disabled) == bEnabled)
                pCell->SetCaption(apTexts[c], kJwCaptionSize, bEnabled, true);
            else if (bShown)
                pCell->SetCaption(apTexts[c], kJwCaptionSize, bEnabled, false);
            // The first four cells follow the row, while the join cell also disappears for a
            // member who has no join to show.
            pCell->SetVisible(bShown && (c != 4 || row.bJoinShown));
        }
    }
}

// The two panels are drawn before the base class draws, so that the widgets land on top of them.
// The inner panel leaves 100 above it for the commands and 20 on the other three sides.
void CMenuJoinRaid::DrawMain()
{
    const float fAlpha = GetTransitionRatio();
    DrawSprite(kJwPanelX, kJwPanelY, kPanelOuterTexture, kJwPanelW, kJwPanelH, MenuSprites::kFramePanel, 5.0f, fAlpha,
               178, false, 0xFF000000u);
    DrawSprite(kJwPanelX + 20.0f, kJwPanelY + 100.0f, kPanelInnerTexture, kJwPanelW - 40.0f, kJwPanelH - 120.0f,
               MenuSprites::kFrameInner, 5.0f, fAlpha, 255, false, 0xFF000000u);
    DrawButtonPrompt(kJwPanelX, kJwPanelY, 0x1023237, true, -1);
    CGameMenu::DrawMain();
}
