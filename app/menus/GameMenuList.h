#pragma once
// CGameMenuList: the game's menu registry. It knows every screen class of the game: its constructor makes
// the 66 slots and the stack of 15, fills the menus' pad table and registers each screen at its fixed
// index, in the fixed order (screens not built yet stand in under their class names; slots 5, 6 and 62
// stay empty). The rest of the game reaches it as the process-wide CEIHM_MenuList (GetMenuList()).
// Main thread only.
#include <cstdint>

#include "ui/framework/menus/MenuList.h"

class CGameMenuList final : public CEIHM_MenuList
{
public:
    static constexpr int32_t kMenuCount = 66;
    static constexpr int32_t kStackCapacity = 15;
    static constexpr float kDesignWidth = 1920.0f;
    static constexpr float kDesignHeight = 1080.0f;
    // The order the screens are registered in.
    static constexpr int32_t kRegisterOrder[] = {
        0,  1,  2,  3,  7,  14, 15, 13, 11, 12, 9,  8,  10, 16, 17, 23, 24, 25, 26, 27, 28,
        19, 20, 21, 22, 29, 30, 31, 32, 35, 36, 33, 34, 43, 44, 45, 46, 48, 47, 4,  40, 37,
        38, 41, 39, 42, 18, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 63, 64, 65};

    CGameMenuList();
    ~CGameMenuList() override;

    // Nothing is drawn while the game hides its interface.
    void Draw() override;

    // The first player's HUD runs its return countdown, or the session connection screen is stacked.
    bool IsConnectingOrHUDBlocked() const;
    // The class name registered at the index; null for an empty slot.
    const char* GetScreenClassName(int32_t nIndex) const;

    // Whether the game shows its interface; installed by the shell (null: always).
    using InterfaceVisibleHook = bool (*)();
    static InterfaceVisibleHook SetInterfaceVisibleHook(InterfaceVisibleHook pfnHook);
};

// The screen overlay's pointer drawing reads the menus: the pointer sprites of the menus' sprite table and
// the mouse's and the active pad's pointers of the input status. Also installs the registry's
// interface-visible check (the debug key's interface flag) and the screens' pointer suppression (pad
// players in a game session). Installed with the registry.
void InstallMenuPointerHooks();
