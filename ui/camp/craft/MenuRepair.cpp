/*
 * Shows a scrolling list of the game objects that have repair entries, each row holding an icon,
 * its material slots and a repair button. The rows are built once from the game data: the
 * constructor tries first, and opening the screen tries again if the data was not there yet. The
 * buttons live in matrix 0, while the row boxes and names are painted by DrawMain, which adds the
 * matrix's scroll offset so that both move together. The row number links a button's code, its
 * matrix row and the object index stored in m_anDefinitions, so the three must stay in step.
 */
#include "ui/camp/craft/MenuRepair.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/text/ZorvFont.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/TextTable.h"
#include "game/data/items/ItemRecords.h"
#include "ui/camp/craft/ButtonMaterial.h"
#include "ui/camp/pause/ButtonValidation.h"
#include "ui/camp/tabs/CharacterScreens.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/buttons/GameButtons.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/MenuClipZones.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "engine/foundation/resources/FontIds.h"

#include <algorithm>

namespace
{
// Packs a cell into one code, row by row. Codes stay unique only while nColumn is below kColumns;
// column 0 of row 2 gives 2 * kColumns.
int32_t RepairCode(int32_t nRow, int32_t nColumn)
{
    return nRow * CMenuRepair::kColumns + nColumn;
}

// The draw interface's clip zone for a scope, the previous one put back after it.
class CRepairClipScope
{
public:
    // The previous zone is read in the initialiser, before the body replaces it; the destructor
    // depends on that order.
    explicit CRepairClipScope(int32_t nZone) : m_nPrevious(GetDrawInterface().GetClipZone())
    {
        GetDrawInterface().SetClipZone(nZone);
    }
    ~CRepairClipScope() { GetDrawInterface().SetClipZone(m_nPrevious); }
    // A copy would put the previous zone back a second time, at the wrong moment.
    CRepairClipScope(const CRepairClipScope&) = delete;
    CRepairClipScope& operator=(const CRepairClipScope&) = delete;

private:
    int32_t m_nPrevious;
};
} // namespace

CMenuRepair::CMenuRepair()
{
    SetMatrixCount(1);
    SetMatrix(new CGameButtonMatrix(kMaxRows, kColumns), 0, true);
    // Must come before BuildRows, because AddRow hands this buffer to every repair button. The
    // size passed is a count of glyphs, not bytes.
    CZorvFont::ToGlyphs("Repair", m_aRepairCaption, int32_t(sizeof(m_aRepairCaption) / sizeof(m_aRepairCaption[0])));
    BuildRows();
}

CMenuRepair::~CMenuRepair() = default;

void CMenuRepair::BuildRows()
{
    const CGameDataXML* pData = CGameDataXML::Get();
    // Leaves m_bBuilt unset when there is no data or it holds no objects, so a later call can
    // still build the list. Once built, further calls add nothing, which prevents duplicate
    // buttons.
    if (m_bBuilt || !pData || pData->GetObjectCount() <= 0)
        return;
    m_bBuilt = true;
    m_nRows = 0;
    for (int32_t i = 0; i < pData->GetObjectCount(); ++i)
    {
        const SObjectRecord* pRecord = pData->GetObjectRecord(i);
        if (!pRecord || pRecord->repairs.empty())
            continue;
        // Tested before adding, so exactly kMaxRows repairable items fit without a message; only
        // the next one ends the loop.
        if (m_nRows == kMaxRows)
        {
            LogPrintf("CMenuRepair: more than %d repairable items, the rest left out\n", kMaxRows);
            break;
        }
        if (int32_t(pRecord->repairs.size()) > kMaxMaterials)
            LogPrintf("CMenuRepair: item %d has %d repair materials, %d shown\n", i, int32_t(pRecord->repairs.size()),
                      kMaxMaterials);
        // AddRow gets the row number before it is incremented, so the buttons and the
        // m_anDefinitions entry share the same index.
        AddRow(m_nRows, i);
        m_anDefinitions[m_nRows++] = i;
    }
}

void CMenuRepair::AddRow(int32_t nRow, int32_t nDefinition)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    const SObjectRecord* pRecord = pData ? pData->GetObjectRecord(nDefinition) : nullptr;
    if (!pRecord)
        return;
    const float fTop = RowTop(nRow);
    // The item's icon, centred in its box at the row's left.
    auto* pIcon = new CGameButton(kIconCentreX - kIconBox * 0.5f, fTop + (kRowHeight - kIconBox) * 0.5f,
                                  int32_t(kDefaultFontId), nullptr, 0, kIconBox, kIconBox);
    CEIHM_Button::SIcon icon;
    icon.nSprite = pRecord->GetFirstIcon();
    icon.bFromTable = false;
    icon.fX = kIconCentreX;
    icon.fY = fTop + kRowHeight * 0.5f;
    icon.fScaleX = icon.fScaleY = kIconScale;
    icon.nCentred = 1;
    icon.nColour = 0xFF808080u;
    pIcon->AddIcon(e_ButtonState_All, icon);
    AddButton(pIcon, 0, RepairCode(nRow, 0), nRow, 0);
    // The materials, 160 apart and centred on the list.
    const int32_t nMaterials = std::min(int32_t(pRecord->repairs.size()), kMaxMaterials);
    // Half the span between the first and last centres is taken off the middle. Three materials
    // start 160 left of it and end 160 right; a single one sits exactly on it. BuildRows skips
    // objects without repairs, so the count is at least 1.
    const float fFirstCentre = kMaterialsCentreX - kMaterialStep * float(nMaterials - 1) * 0.5f;
    for (int32_t m = 0; m < nMaterials; ++m)
    {
        const SRepairEntry& entry = pRecord->repairs[size_t(m)];
        // Turns the slot's centre into its left edge.
        auto* pSlot = new CButtonMaterial(fFirstCentre + kMaterialStep * float(m) - CButtonMaterial::kIconSize * 0.5f,
                                          fTop + kMaterialTop, false);
        pSlot->SetIcon(entry.nSpriteId);
        pSlot->SetQuantity(1);
        pSlot->SetShowChestCount(false);
        if (entry.nTextId != -1)
            pSlot->SetNameText(entry.nTextId);
        pSlot->SetVisible(true);
        // Column 0 is the icon, so material m goes in column 1 + m; GetMaterialButton relies on
        // the same offset.
        AddButton(pSlot, 0, RepairCode(nRow, 1 + m), nRow, 1 + m);
    }
    AddButton(new CButtonValidation(kRepairX, fTop + kRepairTop, kRepairWidth, kRepairHeight, m_aRepairCaption,
                                    RepairCode(nRow, kRepairColumn)),
              0, RepairCode(nRow, kRepairColumn), nRow, kRepairColumn);
}

const CGameButton* CMenuRepair::GetIconButton(int32_t nRow) const
{
    const CEIHM_ButtonMatrix* pMatrix = GetMatrix(0);
    // Checked against the rows built, not the matrix's capacity. The cast holds because AddRow
    // puts a CGameButton in column 0.
    return pMatrix && nRow >= 0 && nRow < m_nRows ? static_cast<const CGameButton*>(pMatrix->GetButton(nRow, 0)) : nullptr;
}

const CButtonMaterial* CMenuRepair::GetMaterialButton(int32_t nRow, int32_t nMaterial) const
{
    const CEIHM_ButtonMatrix* pMatrix = GetMatrix(0);
    if (!pMatrix || nRow < 0 || nRow >= m_nRows || nMaterial < 0 || nMaterial >= kMaxMaterials)
        return nullptr;
    return static_cast<const CButtonMaterial*>(pMatrix->GetButton(nRow, 1 + nMaterial));
}

const CButtonValidation* CMenuRepair::GetRepairButton(int32_t nRow) const
{
    const CEIHM_ButtonMatrix* pMatrix = GetMatrix(0);
    return pMatrix && nRow >= 0 && nRow < m_nRows
               ? static_cast<const CButtonValidation*>(pMatrix->GetButton(nRow, kRepairColumn))
               : nullptr;
}

float CMenuRepair::GetScrollY() const
{
    const CEIHM_ButtonMatrix* pMatrix = GetMatrix(0);
    return pMatrix ? pMatrix->GetScrollY() : 0.0f;
}

void CMenuRepair::PlaceScrollView()
{
    CEIHM_ButtonMatrix* pMatrix = GetMatrix(0);
    if (!pMatrix)
        return;
    SClipZoneRect zone;
    SClipZoneRect::Set(&zone, kPanelX, kPanelY, kPanelX + kPanelWidth, kPanelY + kPanelHeight, 0.0f, 0.0f,
                       e_ClipAlignCentre);
    CEIHM_ButtonMatrix::SScrollView view = pMatrix->GetScrollView();
    view.nZone = CEIHM_ClipZone::Ensure(m_nClipZone, zone);
    // The content is never shorter than the panel, even with few or no rows. RowTop(m_nRows) is
    // where a row after the last would start, so the last row is fully included.
    view.content = {kPanelX, kPanelY, kPanelX + kPanelWidth, std::max(kPanelY + kPanelHeight, RowTop(m_nRows))};
    pMatrix->SetScrollView(view);
}

void CMenuRepair::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuRepair");
    // The rows come before the scroll view, whose content height depends on m_nRows.
    BuildRows();
    PlaceScrollView();
    // Scrolling by the negated offset brings the list back to the top: from -300 it moves by +300.
    if (CEIHM_ButtonMatrix* pMatrix = GetMatrix(0))
        pMatrix->ScrollBy(0.0f, -pMatrix->GetScrollY());
}

void CMenuRepair::Update(float dt)
{
    CGameMenu::Update(dt);
    // The base update has already run; only the input below is limited to the screen being open on
    // top.
    if (!IsOpenOnTop(kMenuIndex))
        return;
    CEIHM_ButtonMatrix* pMatrix = GetMatrix(0);
    // At most one action per update, with back taking priority. Moving down the list lowers the
    // scroll offset by one row and its gap, moving up raises it.
    if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Back))
        SelectMenu(kMenuCodeBack);
    else if (pMatrix && IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Down))
        pMatrix->ScrollBy(0.0f, -(kRowHeight + kRowGap));
    else if (pMatrix && IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Up))
        pMatrix->ScrollBy(0.0f, kRowHeight + kRowGap);
}

void CMenuRepair::SelectMenu(int32_t nCode)
{
    // Ignores codes once closing has begun, so a repeated back does not reach the base class
    // again.
    if (GetState() == e_MenuState_Closing || GetState() == e_MenuState_Closed)
        return;
    if (nCode == kMenuCodeBack)
    {
        CGameMenu::SelectMenu(nCode);
        return;
    }
    if (CEIHM_ButtonMatrix* pMatrix = GetMatrix(0))
        pMatrix->ResetButtons();
}

void CMenuRepair::OnClosed()
{
    ResetMatrices();
    CGameMenu::OnClosed();
    // Pushed last, after the base class has handled the close.
    CharacterScreens::PushReturnMenu(m_nReturnMenu);
}

void CMenuRepair::DrawMain()
{
    const float fAlpha = GetTransitionRatio();
    DrawSprite(kPanelX, kPanelY, kBlankTexture, kPanelWidth, kPanelHeight, -1, 0.0f, fAlpha, 255, false, kPanelColour);
    const CEIHM_ButtonMatrix* pMatrix = GetMatrix(0);
    const float fScroll = GetScrollY();
    const CGameDataXML* pData = CGameDataXML::Get();
    {
        // The rows' boxes and names, cut at the panel's edges as the buttons are.
        CRepairClipScope clip(pMatrix ? pMatrix->GetScrollView().nZone : -1);
        CEIHM_DrawInterface& draw = GetDrawInterface();
        for (int32_t r = 0; r < m_nRows; ++r)
        {
            const float y = RowTop(r) + fScroll;
            // Skips rows entirely beyond the panel and its margin; a row partly inside is still
            // drawn and cut by the clip zone.
            if (y + kRowHeight < kPanelY - kDrawMargin || y > kPanelY + kPanelHeight + kDrawMargin)
                continue;
            DrawSprite(kRowX, y, kBlankTexture, kRowWidth, kRowHeight, -1, 0.0f, fAlpha, 255, false, kRowColour);
            const SObjectRecord* pRecord = pData ? pData->GetObjectRecord(m_anDefinitions[r]) : nullptr;
            // A row whose record or text is missing keeps its box and just has no name.
            if (const GlyphCode* pName = pRecord ? CTextTable::GetText(pRecord->GetFirstTextId()) : nullptr)
                draw.DrawTextAligned(kNameX, y + 10.0f, 1, pName, kDefaultFontId, 25.0f, FadeColour(0xF2CF39u, 1.0f));
        }
    }
    // Runs after the panel and row boxes so that what the base class draws lies over them.
    CGameMenu::DrawMain();
}
