#pragma once
// The developer's building placement (menu index 64), reached from the pause menu's "Build" while the
// developer cheat mode is unlocked: the name of one building description of the game data with arrows to
// step through them (wrapping) and a "Build" button that hands the first player's character the placement
// of that building (event 251, as a packed building item would, with no item behind it). Any ending goes
// back to play. With no building description the arrows and "Build" do nothing. Matrix 0 holds the arrows
// (interface sprites 30 and 31) and the CButtonValidation "Build". Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/text/GlyphText.h"
#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CMenuBuilding final : public CGameMenu
{
public:
    static constexpr int32_t kMenuIndex = kMenuBuilding;
    // Button codes.
    enum EButton : int32_t
    {
        e_Button_Previous = 0,
        e_Button_Next = 1,
        e_Button_Build = 2,
        e_Button_Count = 3,
    };
    // Event 251 as this screen fills it: no item handle, no definition, 100 of the building.
    static constexpr int32_t kPlaceCount = 100;
    // Layout (design units): the arrows' centres and size, the "Build" box, the name panel.
    static constexpr float kPreviousX = 1030.0f, kNextX = 1556.0f, kArrowY = 50.0f, kArrowSize = 64.0f;
    static constexpr float kBuildX = 1225.0f, kBuildY = 100.0f, kBuildWidth = 200.0f, kBuildHeight = 50.0f;
    static constexpr float kPanelX = 1100.0f, kPanelY = 10.0f, kPanelWidth = 450.0f, kPanelHeight = 150.0f;
    static constexpr float kNameX = 1150.0f, kNameY = 40.0f, kNameSize = 20.0f;
    static constexpr uint32_t kPanelColour = 0xCC020202u;
    static constexpr uint32_t kNameColour = 0xFF808080u;

    struct SBuildingEntry
    {
        int32_t nBuildingId = 0;
        std::string sName;
    };
    // What the screen asks of the game; a null hook is skipped with a log line.
    struct SShellHooks
    {
        void (*pfnReturnToPlay)() = nullptr;
        // Event 251 to the first player's character with that building; false without a player.
        bool (*pfnPlaceBuilding)(int32_t nBuildingId) = nullptr;
        // The game data's building descriptions, in order.
        void (*pfnListBuildings)(std::vector<SBuildingEntry>& out) = nullptr;
    };
    // The game's own hooks without the return to play (which the shell adds).
    static SShellHooks GameHooks();
    static SShellHooks SetShellHooks(const SShellHooks& hooks);

    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuBuilding>(); }
    static CMenuBuilding* Get();
    CMenuBuilding();

    // The base opening; the descriptions listed afresh, the chosen index kept inside them.
    void Open() override;
    // Arrows and the pad's left and right step the choice; confirm or "Build" places; back closes.
    void Update(float dt) override;
    // 0 and 1 step back and forward (wrapping), 2 and -2 start closing with the code.
    void SelectMenu(int32_t nCode) override;
    // After the base closing: code 2 sends the placement of the chosen building; play resumes.
    void OnClosed() override;
    void DrawMain() override;

    int32_t GetChoice() const { return m_nChoice; }
    int32_t GetDescriptionCount() const { return int32_t(m_Entries.size()); }
    // The button whose box holds the design point; -1 none.
    static int32_t ButtonAt(float fX, float fY);
    static constexpr float kArrowScale = 2.0f; // the 32-unit arrow sprites drawn 64 units wide

private:
    GlyphCode m_aBuildCaption[16] = {};
    std::vector<SBuildingEntry> m_Entries;
    int32_t m_nChoice = 0;
    int32_t m_nCode = -100; // the code the screen closes with; -100 none
};
