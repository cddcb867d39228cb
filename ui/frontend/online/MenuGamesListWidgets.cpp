// The games list's widgets: five button matrices built once (the list of 100 rows and the two page rows,
// the four commands, the eight headings, the access tab, the three filter boxes), their captions taken
// from the text table at each opening, the rows placed and shown after each page, and the drawing of the
// panel, the status line, the busy spinner and the help box around them.
#include "ui/frontend/online/MenuGamesList.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/data/database/TextTable.h"
#include "online/account/MenuPreferences.h"
#include "online/account/SaveXMLManager.h"
#include "ui/framework/buttons/ButtonCheckBox.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/buttons/GameButtons.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/MenuClipZones.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "ui/frontend/online/PopUpRights.h"
#include "engine/foundation/resources/FontIds.h"

namespace
{
// Matrix indices. BuildWidgets fills exactly these slots and PlaceRows fetches the list again by
// kMatrixList, so a new matrix needs its own index and a larger kMatrices.
constexpr int32_t kMatrixList = 0;
constexpr int32_t kMatrixCommands = 1;
constexpr int32_t kMatrixHeadings = 2;
constexpr int32_t kMatrixTab = 3;
constexpr int32_t kMatrixFilters = 4;
constexpr int32_t kMatrices = 5;
constexpr int32_t kListRows = CMenuGamesList::kPageSize + 2; // the entries, then previous and next page
constexpr float kRowWidth = 1200.0f;                // x 144 to 1344
constexpr float kListBottom = 806.0f;              // nine rows of 55 under the list's top
constexpr int32_t kSpriteArrowUp = 0x103C9;
constexpr int32_t kSpriteArrowDown = 0x103CA;
constexpr int32_t kSpriteInformation = 0x103FC;
constexpr int32_t kFavoriteBox = 39, kFavoriteTick = 40;
constexpr int32_t kTextInformation = 0x1023304;
constexpr int32_t kFilterTexts[3] = {0x102320E, 0x102320F, 0x1023303};
// Filter n takes its label from kFilterTexts[n], its place from here and its tick from
// m_abFilterBoxes[n], so the three must keep the same order. The places are three corners of a two
// by two block; the tab button stands in the fourth, at 1084, 849.
constexpr float kFilterXY[3][2] = {{774.0f, 849.0f}, {774.0f, 919.0f}, {1084.0f, 919.0f}};
constexpr float kCommandXY[CMenuGamesList::kCommands][2] = {
    {120.0f, 170.0f}, {120.0f, 850.0f}, {450.0f, 850.0f}, {120.0f, 920.0f}, {450.0f, 920.0f}};
constexpr uint32_t kHeadingColour = 0xFF664B00u;
constexpr uint32_t kFilterColour = 0xFF79671Cu;
constexpr uint32_t kRowText = 0xFFF2CF39u;
constexpr uint32_t kRowTextLit = 0xFF000000u;
constexpr uint32_t kRowPanel = 0xFF000000u;
constexpr uint32_t kRowPanelSelected = 0xFF7F4A05u;
constexpr uint32_t kRowPanelHovered = 0xFF79671Cu;
// It has no alpha byte, unlike the colours above: DrawMain ors the fade into the top eight bits.
constexpr uint32_t kStatusColour = 0xF2CF39u;
constexpr uint32_t kOuterTexture = 0x10430u;
constexpr uint32_t kInnerTexture = 0x1042Fu;
constexpr uint32_t kBlank = 0x10000u;
// The help lines are consecutive text ids, 0x1023306 to 0x102331B; empty ones are allowed.
constexpr int32_t kHelpLines = 22;
constexpr int32_t kHelpFirstText = 0x1023306;
// Indexed by the menu's state, 0 to 12; neighbouring states may share one text.
constexpr int32_t kStatusTexts[13] = {0x1022FEA, 0x1022FEB, 0x1022FEC, 0x1022FEC, 0x1022FEC, 0x1022FED, 0x1022FED,
                                      0x1022FED, 0x1022FEE, 0x1022FF1, 0x1022FEF, 0x1022FEF, 0x1022FF0};
// The list's clip zone, kept outside the menu so that each build hands the same variable to
// Ensure; -1 is its value before the first build.
int32_t s_nListZone = -1; // main thread

// Every state's caption of the button shows the text (kept by the caller).
void PointCaption(CEIHM_Button& button, const GlyphCode* pText)
{
    for (int32_t s = 0; s < CEIHM_Button::kStates; ++s)
    {
        // The caption is read, changed and written back so that only its text pointer differs; the
        // state's other caption settings survive.
        CEIHM_Button::SCaption c = button.GetCaption(s);
        c.pText = pText;
        button.SetCaption(s, c);
    }
}
} // namespace

// Creates the buttons and hands them to their matrices. The member pointers are kept only where
// AddButton returns 0, which is why the other methods test them for null before use. Captions
// other than the row cells' stay empty until LoadCaptions.
void CMenuGamesList::BuildWidgets()
{
    SetMatrixCount(kMatrices);
    SetMatrix(new CGameButtonMatrix(kListRows, kColumns), kMatrixList, true);
    SetMatrix(new CGameButtonMatrix(kCommands, 1), kMatrixCommands, false);
    SetMatrix(new CGameButtonMatrix(1, kColumns), kMatrixHeadings, false);
    SetMatrix(new CGameButtonMatrix(1, 1), kMatrixTab, false);
    SetMatrix(new CGameButtonMatrix(3, 1), kMatrixFilters, false);

    // The list: rows 0..99, each cell its row's id; the favourite box (row + 100); the information icon.
    for (int32_t r = 0; r < kPageSize; ++r)
    {
        // Slot 0 is left to the previous-page row: entry 0 stands 55 under kListY, entry 99 stands
        // 5500 under it and the next-page row 5555 under it.
        const float y = kListY + static_cast<float>(r + 1) * kRowPitch;
        for (int32_t c = 0; c < kColumns; ++c)
        {
            // A hidden column gets no button at all, so its entries in m_apCells must be tested
            // before use.
            if (!kColumnShown[c])
                continue;
            const float x = ColumnX(c);
            // Column 6 holds the favourite box. It goes into m_apFavorites and not into m_apCells,
            // so loops over the cells miss it and PlaceRows handles it apart.
            if (c == 6)
            {
                auto* pBox = new CButtonCheckBox(x, y + 5.0f, kFavoriteBox, kFavoriteTick, kColumnWidths[c], 40.0f);
                pBox->SetShowBox(false);
                // The box shares the action of the cells and is told from them by its index: row
                // 3's cells carry 3, its box carries 103.
                if (AddButton(pBox, kMatrixList, MakeId(r + kPageSize, e_Action_List), r, c) == 0)
                    m_apFavorites[r] = pBox;
                continue;
            }
            auto* pCell = new CButtonText(x, y, kColumnWidths[c], kCellHeight, nullptr, kDefaultFontId, c != 7);
            // Column 7 shows an icon with a help pop-up in place of text. The other cells point
            // straight at the row's buffer in m_aCells, which must therefore outlive the buttons.
            if (c == 7)
            {
                CEIHM_Button::SIcon icon;
                icon.nSprite = kSpriteInformation;
                icon.bFromTable = false;
                icon.fX = x + 25.0f;
                icon.fY = y + 25.0f;
                icon.fScaleX = icon.fScaleY = 0.5f;
                pCell->AddIcon(e_ButtonState_All, icon);
                pCell->LinkPartner(new CGamePopUp(kTextInformation, 0, kDefaultFontId, 22.0f, pCell, 0xFF000000u,
                                                  CEIHM_ButtonPopUp::e_PopUpSide_Below));
            }
            else
                PointCaption(*pCell, m_aCells[r][c]);
            if (c == 5)
                pCell->LinkPartner(new CPopUpRights(pCell)); // what the row's rank may do
            if (AddButton(pCell, kMatrixList, MakeId(r, e_Action_List), r, c) == 0)
                m_apCells[r][c] = pCell;
        }
    }
    // In the matrix the page rows come after the entries, at rows 100 and 101, although this one
    // is placed at the top of the list.
    auto* pPrevious = new CButtonText(kListX, kListY, kRowWidth, kCellHeight, nullptr, kDefaultFontId, true);
    if (AddButton(pPrevious, kMatrixList, kIdPreviousPage, kPageSize, 0) == 0)
        m_pPrevious = pPrevious;
    auto* pNext = new CButtonText(kListX, kListY + 101.0f * kRowPitch, kRowWidth, kCellHeight, nullptr, kDefaultFontId, true);
    if (AddButton(pNext, kMatrixList, kIdNextPage, kPageSize + 1, 0) == 0)
        m_pNext = pNext;
    // The window ends at kListBottom while the content starts at its full height: 102 lines of 55
    // make 5610. PlaceRows later cuts the content to the lines really shown.
    if (CEIHM_ButtonMatrix* pList = GetMatrix(kMatrixList))
    {
        SClipZoneRect zone;
        SClipZoneRect::Set(&zone, kListX, kListY, kListX + kRowWidth, kListBottom, 0.1f, 0.1f, e_ClipAlignCentre);
        CEIHM_ButtonMatrix::SScrollView view;
        view.nZone = CEIHM_ClipZone::Ensure(s_nListZone, zone);
        view.content = {kListX, kListY, kListX + kRowWidth, kListY + 5610.0f};
        view.fWheelSpeed = 12000.0f;
        view.fDragSpeed = 400.0f;
        view.fStickSpeed = 1200.0f;
        pList->SetScrollView(view);
    }

    for (int32_t n = 0; n < kCommands; ++n)
    {
        auto* pCommand = new CButtonMenu(kCommandXY[n][0], kCommandXY[n][1], kLargeFontId, nullptr, 300.0f, 50.0f);
        if (AddButton(pCommand, kMatrixCommands, MakeId(n, e_Action_Command), n, 0) == 0)
            m_apCommands[n] = pCommand;
    }

    // Headings: sortable columns carry the sort arrow in every state.
    for (int32_t c = 0; c < kColumns; ++c)
    {
        // A negative text id marks a column without a heading. LoadCaptions looks up a text only
        // where a heading button exists, so such an id never reaches the text table.
        if (!kColumnShown[c] || kColumnHeading[c] < 0)
            continue;
        const float x = ColumnX(c);
        auto* pHeading = new CButtonText(x, kHeadingY, kColumnWidths[c], kCellHeight, nullptr, kDefaultFontId, true);
        pHeading->SetCaptionColour(kHeadingColour, e_ButtonState_All);
        // ShowWidgets changes the sprite of this arrow later and writes to every icon of the
        // heading, so a sortable heading can carry no other icon.
        if (kColumnSortKey[c] != kSortNone)
        {
            CEIHM_Button::SIcon arrow;
            arrow.nSprite = kSpriteArrowUp;
            arrow.bFromTable = false;
            arrow.nCentred = 0;
            arrow.fX = x + kColumnWidths[c] - 45.0f;
            arrow.fY = kHeadingY;
            arrow.fScaleX = arrow.fScaleY = 0.75f;
            pHeading->AddIcon(e_ButtonState_All, arrow);
        }
        // The id carries the column's index, not its sort key.
        if (AddButton(pHeading, kMatrixHeadings, MakeId(c, e_Action_Heading), 0, c) == 0)
            m_apHeadings[c] = pHeading;
    }

    auto* pTab = new CButtonMenu(1084.0f, 849.0f, kDefaultFontId, nullptr, 300.0f, 50.0f);
    if (AddButton(pTab, kMatrixTab, e_Action_Tab, 0, 0) == 0)
        m_pTab = pTab;

    for (int32_t n = 0; n < 3; ++n)
    {
        auto* pBox = new CButtonCheckBox(kFilterXY[n][0], kFilterXY[n][1], 300.0f, 50.0f, false);
        pBox->m_nPanelColour = 0xE5000000u;
        if (AddButton(pBox, kMatrixFilters, MakeId(n, e_Action_Filter), n, 0) == 0)
            m_apFilters[n] = pBox;
    }
}

// Needs BuildWidgets to have run. The row cells are left out because their captions already point
// at m_aCells. The buttons get the text table's own pointers, so this must run again whenever
// those texts are replaced.
void CMenuGamesList::LoadCaptions()
{
    for (int32_t n = 0; n < kCommands; ++n)
        if (m_apCommands[n])
            PointCaption(*m_apCommands[n], CTextTable::GetText(kCommandTexts[n]));
    for (int32_t c = 0; c < kColumns; ++c)
        if (m_apHeadings[c])
            PointCaption(*m_apHeadings[c], CTextTable::GetText(kColumnHeading[c]));
    if (m_pPrevious)
        PointCaption(*m_pPrevious, CTextTable::GetText(kTextPrevious));
    if (m_pNext)
        PointCaption(*m_pNext, CTextTable::GetText(kTextNext));
    for (int32_t n = 0; n < 3; ++n)
        if (m_apFilters[n])
            m_apFilters[n]->SetLabel(CTextTable::GetText(kFilterTexts[n]), 30.0f, kFilterColour, 4);
    if (m_pTab)
        PointCaption(*m_pTab, CTextTable::GetText(kTabTexts[m_nTab]));
}

void CMenuGamesList::PlaceRows()
{
    // The rows stand 55 lower while the previous-page row shows above them.
    const float fOffset = m_nPageStart != 0 ? kRowPitch : 0.0f;
    // The offset is either 0 or kRowPitch, so an exact comparison is enough. m_fRowsOffset records
    // where the rows stand now, and the hundred rows are moved only when going between the first
    // page and a later one.
    if (fOffset != m_fRowsOffset)
    {
        for (int32_t r = 0; r < kPageSize; ++r)
        {
            const float y = kListY + static_cast<float>(r + 1) * kRowPitch + fOffset;
            for (int32_t c = 0; c < kColumns; ++c)
                if (m_apCells[r][c])
                    m_apCells[r][c]->MoveTo(ColumnX(c), y);
            if (m_apFavorites[r])
                m_apFavorites[r]->MoveTo(ColumnX(6), y + 5.0f);
        }
        m_fRowsOffset = fOffset;
    }
    // Entries past m_nRows are hidden rather than removed: with 12 rows, buttons 12 to 99 stay in
    // the matrix unseen. The row's metadata is read for shown rows only.
    for (int32_t r = 0; r < kPageSize; ++r)
    {
        const bool bShown = r < m_nRows;
        for (int32_t c = 0; c < kColumns; ++c)
            if (m_apCells[r][c])
                m_apCells[r][c]->SetVisible(bShown);
        if (m_apFavorites[r])
        {
            m_apFavorites[r]->SetVisible(bShown);
            if (bShown)
                m_apFavorites[r]->SetTicked(GetFavoriteCamps().Contains(static_cast<int32_t>(m_apRowMeta[r]->Id)));
        }
    }
    if (m_pPrevious)
        m_pPrevious->SetVisible(m_bPreviousShown);
    if (m_pNext)
    {
        // This row follows the page's length and not just the offset, so it is moved on every
        // call.
        m_pNext->MoveTo(kListX, m_fNextRowY);
        m_pNext->SetVisible(m_bNextShown);
    }
    if (CEIHM_ButtonMatrix* pList = GetMatrix(kMatrixList))
    {
        CEIHM_ButtonMatrix::SScrollView view = pList->GetScrollView();
        // A middle page of 100 entries with both page rows gives 102 lines, 5610 high; a single
        // page of 12 entries gives 660. Counting the page rows keeps them within reach of the
        // scrolling.
        const int32_t nLines = m_nRows + (m_bPreviousShown ? 1 : 0) + (m_bNextShown ? 1 : 0);
        view.content.fBottom = view.content.fTop + static_cast<float>(nLines) * kRowPitch;
        pList->SetScrollView(view);
        // Scrolling back by the current position returns a new page to its top.
        pList->ScrollBy(0.0f, -pList->GetScrollY());
    }
}

// Copies the menu's state into the buttons. DrawMain calls it on each draw, so other code changes
// only the members and the screen follows.
void CMenuGamesList::ShowWidgets()
{
    if (m_apCommands[e_Command_Join])
        m_apCommands[e_Command_Join]->SetVisible(m_bJoinShown);
    if (m_apCommands[e_Command_Delete])
        m_apCommands[e_Command_Delete]->SetVisible(m_bDeleteShown);
    // Importing characters is offered under the same condition as joining.
    if (m_apCommands[e_Command_ImportCharacters])
        m_apCommands[e_Command_ImportCharacters]->SetVisible(m_bJoinShown);
    // m_abFilterBoxes is the record and the tick only its picture: a tick changed on the button
    // alone is overwritten at the next draw.
    for (int32_t n = 0; n < 3; ++n)
        if (m_apFilters[n])
            m_apFilters[n]->SetTicked(m_abFilterBoxes[n]);
    if (m_pTab)
        PointCaption(*m_pTab, CTextTable::GetText(kTabTexts[m_nTab]));
    // The sort arrows: down for a key sorted descending.
    for (int32_t c = 0; c < kColumns; ++c)
    {
        if (!m_apHeadings[c] || kColumnSortKey[c] == kSortNone)
            continue;
        bool bDescending = false;
        // The first entry of the sort holding this column's key decides. If the key stands second
        // and directions[1] is 1, the arrow points down; a key absent from the sort shows the
        // arrow up.
        for (int32_t k = 0; k < kSortKeys; ++k)
            if (m_Sort.orderBy[k] == kColumnSortKey[c])
            {
                bDescending = m_Sort.directions[k] == 1;
                break;
            }
        for (int32_t s = 0; s < CEIHM_Button::kStates; ++s)
            for (CEIHM_Button::SIcon& icon : m_apHeadings[c]->GetIcons(s))
                icon.nSprite = bDescending ? kSpriteArrowDown : kSpriteArrowUp;
    }
}

// Colours whole rows, since each cell is a separate button: one highlighted cell lights all the
// cells of its row.
void CMenuGamesList::ColourRows()
{
    for (int32_t r = 0; r < m_nRows; ++r)
    {
        // The selection is compared by id and not by row number, so it stays with the same game
        // when the rows change order.
        const bool bSelected = m_bSelected && m_apRowMeta[r] && m_apRowMeta[r]->Id == m_Selected.Id;
        bool bHovered = false;
        for (int32_t c = 0; c < kColumns; ++c)
            bHovered = bHovered || (m_apCells[r][c] && m_apCells[r][c]->GetState() == e_ButtonState_Highlighted);
        for (int32_t c = 0; c < kColumns; ++c)
        {
            CGameButton* pCell = m_apCells[r][c];
            if (!pCell)
                continue;
            pCell->SetCaptionColour(bSelected || bHovered ? kRowTextLit : kRowText, e_ButtonState_All);
            // Hovering wins over selection for the panel, while both use the dark text.
            pCell->m_nPanelColour = bHovered ? kRowPanelHovered : bSelected ? kRowPanelSelected : kRowPanel;
        }
    }
}

// Draws from back to front: the panels and the status line first, then the buttons through the
// base class, then the spinner and the help box on top.
void CMenuGamesList::DrawMain()
{
    const float fAlpha = GetTransitionRatio();
    CEIHM_DrawInterface& draw = GetDrawInterface();
    DrawSprite(100.0f, 150.0f, kOuterTexture, 1300.0f, 840.0f, MenuSprites::kFramePanel, 5.0f, fAlpha, 178, false,
               0xFF000000u);
    DrawSprite(120.0f, 234.0f, kInnerTexture, 1260.0f, 588.0f, MenuSprites::kFrameInner, 5.0f, fAlpha, 255, false,
               0xFF000000u);
    DrawButtonPrompt(100.0f, 150.0f, 0x10245DE, false, -1);

    // The status line of the state.
    static const float kWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    // The clamp keeps the value within one byte before the shift, and a negative float must not be
    // converted to unsigned. A ratio of 0.5 gives 127, so the quad is 0x7F000000 and the text
    // 0x7FF2CF39.
    const uint32_t nAlpha = static_cast<uint32_t>(std::clamp(255.0f * fAlpha, 0.0f, 255.0f)) << 24;
    draw.DrawQuad(880.0f, 170.0f, 500.0f, 50.0f, kWhole, kBlank, nAlpha);
    // The clamp keeps an unexpected state inside the 13 entries. The text is centred on the quad:
    // 880 + 250 and 170 + 25.
    if (const GlyphCode* pStatus = CTextTable::GetText(kStatusTexts[std::clamp(m_nState, 0, 12)]))
        draw.DrawTextCentred(1130.0f, 195.0f, pStatus, kDefaultFontId, 25.0f, kStatusColour | nAlpha, 0.0f, 0xFF000000u);

    // Both calls must come before the base class draws the buttons, or the frame would show the
    // previous state and colours.
    ShowWidgets();
    ColourRows();
    CGameMenu::DrawMain();

    // The busy spinner (the interface draws sprites upright: it shows its first step).
    if (m_bBusy)
        draw.DrawSpriteCentred(440.0f, 170.0f, GetMenuSprite(MenuSprites::kWaitPointer), 0.85f, 0.85f,
                               ApplyFade(0xFF808080u, fAlpha));

    // The help box right of the panel: its lines' size shrinks until each fits 360 wide.
    int32_t nLines = 0;
    // Counts up to the last line with text, so blank lines in between keep their place: texts at
    // 0, 1 and 3 give four lines.
    for (int32_t i = 0; i < kHelpLines; ++i)
        if (const GlyphCode* pLine = CTextTable::GetText(kHelpFirstText + i); pLine && pLine[0] != 0)
            nLines = i + 1;
    // Leaves the whole method, so anything that must be drawn without help texts belongs above
    // this.
    if (nLines == 0)
        return;
    float fSize = 30.0f;
    for (;;)
    {
        bool bFits = true;
        for (int32_t i = 0; i < nLines && bFits; ++i)
        {
            float w = 0.0f, h = 0.0f;
            const GlyphCode* pLine = CTextTable::GetText(kHelpFirstText + i);
            if (pLine && pLine[0] != 0 && CEIHM_DrawInterface::MeasureText(pLine, kDefaultFontId, fSize, &w, &h))
                bFits = w <= 360.0f;
        }
        if (bFits || fSize <= 1.0f)
            break;
        fSize = std::max(1.0f, fSize - 0.5f);
    }
    float w = 0.0f, h = 0.0f;
    // The first line's height serves for all the lines.
    CEIHM_DrawInterface::MeasureText(CTextTable::GetText(kHelpFirstText), kDefaultFontId, fSize, &w, &h);
    const float fGap = 5.0f * fSize / 30.0f;
    const float fHeight = static_cast<float>(nLines) * h + 20.0f + static_cast<float>(nLines) * fGap + 20.0f;
    const float fTop = 999.0f - 10.0f - fHeight;
    DrawSprite(1440.0f, fTop, kOuterTexture, 400.0f, fHeight, MenuSprites::kFramePanel, 5.0f, fAlpha, 178, false,
               0xFF000000u);
    DrawSprite(1440.0f, fTop, kInnerTexture, 400.0f, fHeight, MenuSprites::kFrameInner, 5.0f, fAlpha, 255, false,
               0xFF000000u);
    for (int32_t k = 0; k < nLines; ++k)
        if (const GlyphCode* pLine = CTextTable::GetText(kHelpFirstText + k))
            draw.DrawText(1460.0f, fTop + 20.0f + static_cast<float>(k) * (h + fGap), pLine, kDefaultFontId, fSize,
                          ApplyFade(0xFF000000u, fAlpha), 0.0f, 0xFF000000u);
}
