#pragma once
// The controller choice (menu index 42): waits for a key of the keyboard or a button of a pad and gives
// that controller to the player the controls hub chose. A player that had the controller loses it; every
// player left without one takes the lowest pad nobody uses (none when all four are used). The controls are
// applied and saved at once and the hub opens again once the screen's closing transition has ended. Keys
// and buttons are read only while the screen is open (after its opening transition). Main thread only.
#include <cstdint>
#include <memory>

#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CMenuChooseController final : public CGameMenu
{
public:
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuChooseController>(); }
    // The registered screen, null without a registry or while the slot holds another screen.
    static CMenuChooseController* Get();
    static constexpr int32_t kMenuIndex = kMenuChooseController;
    static constexpr int32_t kText = 0x1023252;
    // The keys scanned (keyboard key indices) and how hard one is pressed (0..1000).
    static constexpr int32_t kFirstKey = 1;
    static constexpr int32_t kLastKey = 144;
    static constexpr float kKeyPressure = 500.0f;
    // The pads' buttons scanned and the fraction of full pressure that counts as pressed.
    static constexpr int32_t kPadButtons = 8;
    static constexpr float kPadPressed = 0.5f;

    // The player whose controller is chosen (set by the hub before it opens this screen); players outside
    // 0..3 read as the first.
    void SetPlayer(int32_t nPlayer);
    int32_t GetPlayer() const { return m_nPlayer; }
    void Open() override;
    // The transitions; once the screen is open and on top, the keyboard's keys first (the first pressed
    // gives the keyboard), then pads 1..4 (the last pressed pad wins): the controller is given, saved, and
    // the screen closes.
    void Update(float dt) override;
    // The hub opens once the screen has left the stack.
    void OnClosed() override;
    // Its question on a dark box at the screen's centre, faded with the transitions.
    void DrawMain() override;
    static constexpr float kTextSize = 25.0f;
    static constexpr float kBoxMargin = 40.0f;
    static constexpr uint32_t kBoxColour = 0xE5000000u;
    static constexpr uint32_t kTextColour = 0x79671Cu;
    // Gives the controller to the player (the losers take free pads) and applies the controls.
    void Assign(int32_t nController);

private:
    int32_t m_nPlayer = 0;
};
