#pragma once
// The press-start screen (menu index 1): the title view with the logo, the footer and the press-start line,
// waiting for the start press of any controller. That controller becomes the first player's, the last used
// slot, options and menu preferences are read, and the start-game screen opens. While it is open every
// input device is off for the menus (the screen reads the controllers itself). Main thread only.
#include <cstdint>
#include <memory>

#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CMenuPressStart final : public CGameMenu
{
public:
    static constexpr int32_t kMenuIndex = kMenuPressStart;
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuPressStart>(); }
    // The registered screen (null before the registry is made).
    static CMenuPressStart* Get();

    static constexpr int32_t kTextPressStart = 0x1024F41;
    static constexpr float kTextX = 925.0f, kTextY = 603.0f, kTextSize = 50.0f;

    void Open() override;
    void Update(float dt) override;
    void DrawMain() override;
    void OnClosed() override;

    // The controller that pressed start (-1 before a press).
    int32_t GetStartController() const { return m_nStartController; }

private:
    int32_t m_nStartController = -1;
    bool m_bStarted = false;
};
