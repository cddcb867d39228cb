// The member rights screen's widgets: 100 rows of a profile name button, a rank button with the pop-up of
// what the rank may do, and a minus button, in a scrolled clip zone; the mode and page arrows; the two
// headings. The rows show the rows' names and ranks after each list.
#include "ui/frontend/online/MenuManageAllMember.h"

#include "game/data/database/TextTable.h"
#include "net/session/RightsPresets.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/buttons/GameButtons.h"
#include "ui/framework/drawing/MenuClipZones.h"
#include "ui/frontend/online/ButtonJoinRaid.h"
#include "ui/frontend/online/PopUpRights.h"
#include "engine/foundation/resources/FontIds.h"

namespace
{
constexpr int32_t kMwMatrixRows = 0;
constexpr int32_t kMwMatrixArrows = 1;
constexpr int32_t kMwMatrixHeadings = 2;
constexpr float kMwListX = 460.0f, kMwListY = 328.0f, kMwRowPitch = 45.0f, kMwRowHeight = 40.0f;
// Name, rank and minus columns, 5 units apart: 460 + 610 = 1070 and the rank starts at 1075; 1075
// + 310 = 1385 and the minus starts at 1390. Change a width together with the next column's x.
constexpr float kMwColumnX[3] = {460.0f, 1075.0f, 1390.0f};
constexpr float kMwColumnW[3] = {610.0f, 310.0f, 50.0f};
constexpr int32_t kMwArrowPrevious = 134, kMwArrowNext = 135;
constexpr GlyphCode kMwPlus[] = {'+', 0};
constexpr GlyphCode kMwMinus[] = {'-', 0};
// Kept outside the screen object, so each construction hands the same index to Ensure.
int32_t s_nMwListZone = -1; // main thread
} // namespace

// Runs once from the constructor and leaves the rows without names or ranks; ShowRows fills them
// after each list. The buttons are handed to AddButton, and the members keep plain pointers for
// later updates.
void CMenuManageAllMember::BuildWidgets()
{
    SetMatrixCount(3);
    SetMatrix(new CGameButtonMatrix(kMaxRows, 3), kMwMatrixRows, true);
    SetMatrix(new CGameButtonMatrix(1, 4), kMwMatrixArrows, false);
    SetMatrix(new CGameButtonMatrix(1, 2), kMwMatrixHeadings, false);
    for (int32_t r = 0; r < kMaxRows; ++r)
    {
        // Row 0 lies at y 333, row 1 at 378 and row 99 at 4788, far below the zone's bottom of
        // 933, so the later rows are reached by scrolling.
        const float y = kMwListY + 5.0f + static_cast<float>(r) * kMwRowPitch;
        auto* pName = new CButtonPlayerNameProfile(kMwColumnX[0], y, kMwColumnW[0], kMwRowHeight);
        // The pointer is kept only when AddButton returns 0; otherwise it stays null and ShowRows
        // passes over it. Row 7 gets the ids 7, 107 and 207, so an id gives both the column and
        // the row.
        if (AddButton(pName, kMwMatrixRows, r, r, 0) == 0)
            m_apNames[r] = pName;
        auto* pRank = new CButtonJoinRaid(kMwColumnX[1], y, kMwColumnW[1], kMwRowHeight);
        pRank->LinkPartner(new CPopUpRights(pRank));
        if (AddButton(pRank, kMwMatrixRows, e_Id_FirstRank + r, r, 1) == 0)
            m_apRanks[r] = pRank;
        auto* pMinus = new CButtonJoinRaid(kMwColumnX[2], y, kMwColumnW[2], kMwRowHeight);
        if (AddButton(pMinus, kMwMatrixRows, e_Id_FirstMinus + r, r, 2) == 0)
            m_apMinus[r] = pMinus;
    }
    // The four arrows share one matrix row, in the order of the table. The page arrows start
    // hidden.
    const struct
    {
        int32_t nId, nSprite;
        float x, y;
        bool bShown;
    } arrows[4] = {{e_Id_PreviousMode, kMwArrowPrevious, 440.0f, 128.0f, true},
                   {e_Id_NextMode, kMwArrowNext, 1430.0f, 128.0f, true},
                   {e_Id_PreviousPage, kMwArrowPrevious, 440.0f, 954.0f, false},
                   {e_Id_NextPage, kMwArrowNext, 1430.0f, 954.0f, false}};
    for (int32_t n = 0; n < 4; ++n)
    {
        auto* pArrow = new CButtonSprite(arrows[n].x, arrows[n].y, 50.0f, 50.0f, arrows[n].nSprite);
        pArrow->SetVisible(arrows[n].bShown);
        AddButton(pArrow, kMwMatrixArrows, arrows[n].nId, 0, n);
    }
    for (int32_t n = 0; n < 2; ++n)
    {
        // Made without text; ShowRows supplies it. The x and width repeat those of the name and
        // rank columns, so a heading stays above its column.
        auto* pHeading = new CButtonText(n == 0 ? 460.0f : 1075.0f, 278.0f, n == 0 ? 610.0f : 310.0f, 45.0f, nullptr,
                                         kDefaultFontId, true);
        pHeading->SetCaptionColour(0xFF664B00u, e_ButtonState_All);
        pHeading->SetCaptionSize(35.0f, e_ButtonState_All);
        AddButton(pHeading, kMwMatrixHeadings, n == 0 ? e_Id_SortPlayers : e_Id_SortRank, 0, n);
    }
    if (CEIHM_ButtonMatrix* pRows = GetMatrix(kMwMatrixRows))
    {
        SClipZoneRect zone;
        SClipZoneRect::Set(&zone, kMwListX, kMwListY, 1450.0f, 933.0f, 0.1f, 0.1f, e_ClipAlignCentre);
        CEIHM_ButtonMatrix::SScrollView view;
        view.nZone = CEIHM_ClipZone::Ensure(s_nMwListZone, zone);
        // The content starts as large as the visible zone, so there is nothing to scroll until
        // ShowRows moves its bottom.
        view.content = {kMwListX, kMwListY, 1450.0f, 933.0f};
        view.fWheelSpeed = 9000.0f;
        view.fDragSpeed = 400.0f;
        view.fStickSpeed = 1200.0f;
        pRows->SetScrollView(view);
    }
}

void CMenuManageAllMember::ShowRows()
{
    if (CEIHM_ButtonMatrix* pHeadings = GetMatrix(kMwMatrixHeadings))
        for (int32_t n = 0; n < 2; ++n)
            if (CEIHM_Button* pHeading = pHeadings->GetButton(0, n))
                for (int32_t s = 0; s < CEIHM_Button::kStates; ++s)
                {
                    // The caption is copied and only its text replaced, which keeps the colour and
                    // size that BuildWidgets set for each state.
                    CEIHM_Button::SCaption caption = pHeading->GetCaption(s);
                    caption.pText = CTextTable::GetText(n == 0 ? 0x10200B8 : 0x1023238);
                    pHeading->SetCaption(s, caption);
                }
    const bool bMinusShown = m_nMode == e_Mode_Members || m_nMode == e_Mode_Banned;
    for (int32_t r = 0; r < kMaxRows; ++r)
    {
        const SRow& row = m_aRows[r];
        // A row whose name is not known yet stays hidden but keeps its place, so the rows below it
        // do not move up.
        const bool bShown = r < m_nRowCount && row.bNamed;
        if (CButtonPlayerNameProfile* pName = m_apNames[r])
        {
            pName->SetPlatformId(row.nPlatformId);
            if (bShown)
                pName->SetText(row.aName, 30.0f, true, false, kDefaultFontId, 0xFF7F4A05u, 0xFFFF940Au);
            pName->SetVisible(bShown);
        }
        if (CButtonJoinRaid* pRank = m_apRanks[r])
        {
            // The partner is the pop-up linked in BuildWidgets; it must follow the row's rank, or
            // it would describe the rank of an earlier list.
            if (auto* pRights = dynamic_cast<CPopUpRights*>(pRank->GetPartner()))
                pRights->SetRank(row.nRank);
            const GlyphCode* pText =
                row.bPlus ? kMwPlus : CTextTable::GetText(static_cast<int32_t>(Network::PresetNameText(row.nRank)));
            pRank->SetCaption(pText, row.bPlus ? 45.0f : 30.0f, row.bEditable, true);
            pRank->SetVisible(bShown);
        }
        if (CButtonJoinRaid* pMinus = m_apMinus[r])
        {
            // The minus is enabled just for a member whose rank may be edited; in the two modes
            // that show it, other named rows have it disabled.
            pMinus->SetCaption(kMwMinus, 45.0f, row.bMember && row.bEditable, true);
            pMinus->SetVisible(bShown && bMinusShown);
        }
    }
    if (CEIHM_ButtonMatrix* pRows = GetMatrix(kMwMatrixRows))
    {
        CEIHM_ButtonMatrix::SScrollView view = pRows->GetScrollView();
        // Ten rows end at 333 + 450 = 783, inside the zone; twenty end at 1233, which is 300 below
        // its bottom at 933.
        view.content.fBottom = kMwListY + 5.0f + static_cast<float>(m_nRowsShown) * kMwRowPitch;
        pRows->SetScrollView(view);
    }
}
