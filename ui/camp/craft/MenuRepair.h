#pragma once
// CMenuRepair (menu index 11): the list of every item of the game data that can be repaired, one row per
// item: the item's icon and name, its repair materials as material slots (their names pop up over them),
// and a "Repair" validation button. The rows are the buttons of one 256 x 8 matrix whose clip zone is the
// panel: the list scrolls by the pad's up and down a row at a time, by the stick, the wheel and the drag.
// The list is built from the game data at the first opening that finds it loaded (the screen is made with
// the registry, before the game data may be there); a button used resets the buttons; back closes it.
// Main thread only.
#include <cstdint>
#include <memory>

#include "engine/foundation/text/GlyphText.h"
#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CButtonMaterial;
class CButtonValidation;
class CGameButton;

class CMenuRepair final : public CGameMenu
{
public:
    static constexpr int32_t kMenuIndex = kMenuRepair;
    static constexpr int32_t kMaxRows = 256;
    static constexpr int32_t kColumns = 8;
    // Column 0 the item's icon, columns 1 to 6 its materials, column 7 "Repair".
    static constexpr int32_t kMaxMaterials = 6;
    static constexpr int32_t kRepairColumn = 7;
    static constexpr float kPanelX = 40.0f, kPanelY = 180.0f, kPanelWidth = 1845.0f, kPanelHeight = 870.0f;
    static constexpr float kRowHeight = 175.0f, kRowGap = 12.0f;
    static constexpr float kRowX = 70.0f, kRowWidth = 1785.0f;
    static constexpr float kFirstRowY = kPanelY + kRowGap;
    // Rows are drawn only within this distance of the panel.
    static constexpr float kDrawMargin = 300.0f;
    static constexpr uint32_t kPanelColour = 0xCCC0C0C0u, kRowColour = 0xCC111111u;
    static constexpr float kIconScale = 0.55f;
    static constexpr float kIconCentreX = 160.0f, kIconBox = 140.0f;
    static constexpr float kNameX = 250.0f;
    static constexpr float kMaterialStep = 160.0f, kMaterialsCentreX = 960.0f, kMaterialTop = 40.0f;
    static constexpr float kRepairX = 1675.0f, kRepairTop = 20.0f, kRepairWidth = 150.0f, kRepairHeight = 135.0f;

    CMenuRepair();
    ~CMenuRepair() override;
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuRepair>(); }

    // The list is built when it has not been yet and the game data holds items; the view back at the top.
    void Open() override;
    // The matrix (its pointers and scrolling); while open on top, back closes, up and down scroll a row.
    void Update(float dt) override;
    // The light grey panel, the rows' dark boxes within the panel's clip zone, the items' names, then the
    // matrix's buttons.
    void DrawMain() override;
    // A button's code resets the buttons; back (-2) closes.
    void SelectMenu(int32_t nCode) override;
    // Reset, off the stack; the screen that opened it (when it asked) comes back.
    void OnClosed() override;
    // The screen pushed again once this one has closed, -1 none; it holds for one closing.
    void SetReturnMenu(int32_t nMenu) { m_nReturnMenu = nMenu; }

    int32_t GetRowCount() const { return m_nRows; }
    // The item definition of a row, -1 past the rows.
    int32_t GetRowDefinition(int32_t nRow) const { return nRow >= 0 && nRow < m_nRows ? m_anDefinitions[nRow] : -1; }
    // A row's widgets, null past the rows (or past the row's materials).
    const CGameButton* GetIconButton(int32_t nRow) const;
    const CButtonMaterial* GetMaterialButton(int32_t nRow, int32_t nMaterial) const;
    const CButtonValidation* GetRepairButton(int32_t nRow) const;
    // The top of a row in the list, before the scroll.
    static float RowTop(int32_t nRow) { return kFirstRowY + (kRowHeight + kRowGap) * float(nRow); }
    // The list's scroll (0 at the top, negative down the list).
    float GetScrollY() const;

private:
    // One row per repairable item definition of the game data (at most 256, one log line for the rest).
    void BuildRows();
    void AddRow(int32_t nRow, int32_t nDefinition);
    // The matrix's scroll view: the panel's clip zone over the rows.
    void PlaceScrollView();

    int32_t m_anDefinitions[kMaxRows] = {};
    bool m_bBuilt = false;
    int32_t m_nReturnMenu = -1;
    int32_t m_nRows = 0;
    int32_t m_nClipZone = -1;
    GlyphCode m_aRepairCaption[16] = {};
};
