#pragma once
// CMenuRepair (menu index 11): the list of every item of the game data that can be repaired, one row per
// item with its repair materials and a "Repair" button. Built from the game data at the first opening that
// finds it loaded (the screen is made with the registry, before the game data may be there); back closes
// it. Main thread only.
#include <cstdint>
#include <memory>

#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CMenuRepair final : public CGameMenu
{
public:
    static constexpr int32_t kMenuIndex = kMenuRepair;
    static constexpr int32_t kMaxRows = 256;
    static constexpr int32_t kMaxMaterials = 6;
    static constexpr float kPanelX = 40.0f, kPanelY = 180.0f, kPanelWidth = 1845.0f, kPanelHeight = 870.0f;
    static constexpr float kRowHeight = 175.0f, kRowGap = 12.0f;
    static constexpr float kMaterialStep = 160.0f;

    CMenuRepair();
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuRepair>(); }

    // The list is built when it has not been yet and the game data holds items.
    void Open() override;
    void Update(float dt) override;
    void DrawMain() override;
    // Reset, off the stack; the screen that opened it (when it asked) comes back.
    void OnClosed() override;
    // The screen pushed again once this one has closed, -1 none; it holds for one closing.
    void SetReturnMenu(int32_t nMenu) { m_nReturnMenu = nMenu; }

    int32_t GetRowCount() const { return m_nRows; }
    // The item definition of a row, -1 past the rows.
    int32_t GetRowDefinition(int32_t nRow) const { return nRow >= 0 && nRow < m_nRows ? m_anDefinitions[nRow] : -1; }

private:
    // One row per repairable item definition of the game data (at most 256, one log line for the rest).
    void BuildRows();

    int32_t m_anDefinitions[kMaxRows] = {};
    bool m_bBuilt = false;
    int32_t m_nReturnMenu = -1;
    int32_t m_nRows = 0;
    float m_fScroll = 0.0f;
};
