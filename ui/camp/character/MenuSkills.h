#pragma once
// CMenuSkills (menu index 12): every skill of the game data as a static grid of four columns, each cell
// with the skill's icon, name and step values; nothing can be bought here. Back closes it. Main thread only.
#include <cstdint>
#include <memory>

#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CMenuSkills final : public CGameMenu
{
public:
    static constexpr int32_t kMenuIndex = kMenuSkills;
    static constexpr int32_t kMaxSkills = 256;
    static constexpr int32_t kColumns = 4;
    static constexpr float kAreaX = 40.0f, kAreaY = 180.0f, kAreaWidth = 1845.0f, kAreaHeight = 870.0f;
    static constexpr float kMargin = 50.0f, kSpacing = 12.0f;
    static constexpr float kCellWidth = (kAreaWidth - 2.0f * kMargin - 5.0f * kSpacing) / 4.0f;
    static constexpr float kCellHeight = 0.42168674f * kCellWidth;
    static constexpr float kClipTop = 290.0f, kClipBottom = 1030.0f;

    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuSkills>(); }

    void Open() override;
    void Update(float dt) override;
    void DrawMain() override;
    // Off the stack; the screen that opened it (when it asked) comes back.
    void OnClosed() override;
    // The screen pushed again once this one has closed, -1 none; it holds for one closing.
    void SetReturnMenu(int32_t nMenu) { m_nReturnMenu = nMenu; }

    // The cells shown: one per skill of the game data, at most 256.
    int32_t GetCellCount() const { return m_nCells; }
    // A cell's top-left corner (unscrolled).
    static void CellPosition(int32_t nCell, float* pX, float* pY);

private:
    int32_t m_nCells = 0;
    float m_fScroll = 0.0f;
    int32_t m_nReturnMenu = -1;
};
