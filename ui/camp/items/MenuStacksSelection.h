#pragma once
// CMenuStacksSelection (screen 53): asks how many items of a stack to move. The inventory screen pushes it
// for a dragged stack of more than one, gives it the item and the range, and reads the result once the
// screen has left the stack: the slider's value when confirmed, 0 when cancelled. Main thread only.
#include <cstdint>
#include <memory>

#include "engine/foundation/text/GlyphText.h"
#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CButtonListInventory;
class CButtonQuantitySelection;

class CMenuStacksSelection : public CGameMenu
{
public:
    static constexpr int32_t kMenuIndex = kMenuStacksSelection;
    static constexpr float kPanelX = 645.0f, kPanelY = 410.0f, kPanelWidth = 630.0f, kPanelHeight = 260.0f;
    static constexpr int32_t kLabelCapacity = 128;
    // The slider's range labels and its value label.
    static constexpr float kRangeLabelSize = 22.0f, kValueLabelSize = 25.0f;
    static constexpr float kConfirmX = 980.0f, kConfirmY = 597.5f, kConfirmWidth = 80.0f, kConfirmHeight = 45.0f;
    enum ECode : int32_t
    {
        e_Code_Row = 0,
        e_Code_Plus = 1,
        e_Code_Minus = 2,
        e_Code_Slider = 3,
        e_Code_Cancel = 4,
        e_Code_Confirm = 5,
    };

    CMenuStacksSelection();
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuStacksSelection>(); }

    void Open() override;
    void SelectMenu(int32_t nCode) override;
    void OnClosed() override;
    void OnCloseStart(float) override;
    void DrawMain() override;

    // The item (a definition index of the game data) and the range; the slider starts at the maximum.
    void SetData(int32_t nDefinition, int32_t nMinimum, int32_t nMaximum);
    // The quantity chosen: valid once the screen has left the stack; 0 when cancelled.
    int32_t GetResult() const { return m_nResult; }
    int32_t GetDefinition() const { return m_nDefinition; }
    int32_t GetValue() const;
    // The row's label as the last draw built it: "<value>x <name>".
    const GlyphCode* GetLabel() const { return m_aLabel; }
    const CButtonQuantitySelection* GetSlider() const { return m_pSlider; }
    void BuildLabel();

private:
    int32_t m_nMinimum = 0;
    int32_t m_nMaximum = 0;
    int32_t m_nResult = 0;
    int32_t m_nDefinition = -1;
    int32_t m_nNameTextId = -1;
    GlyphCode m_aLabel[kLabelCapacity] = {};
    CButtonListInventory* m_pRow = nullptr;         // owned by matrix 0
    CButtonQuantitySelection* m_pSlider = nullptr; // owned by matrix 0
};
