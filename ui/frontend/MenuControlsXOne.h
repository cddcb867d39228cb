#pragma once
// The pad layout (menu index 40): one picture over the whole screen showing what each pad button does.
// Opening it puts the pad bindings back to the default layout, saved and applied at once; backing out
// returns to the controls hub. The controls come through the hub's record. Main thread only.
#include <cstdint>
#include <memory>

#include "ui/framework/menus/GameMenu.h"

class CEIHM_MenuList;

class CMenuControls_XOne
{
public:
    // The registered screen of the menu index: the registry opens, updates and draws it through the
    // functions below.
    static std::unique_ptr<CGameMenu> CreateScreen();
    static constexpr int32_t kMenuIndex = 40;
    // The picture: its texture (the variant's), the part of it shown, and its colour.
    static constexpr uint32_t kTexture = 0x10001u;
    static constexpr uint32_t kVariantTexture = 0x103BAu;
    static constexpr float kUvLeft = 0.00039f;
    static constexpr float kUvTop = 0.00069f;
    static constexpr float kUvRight = 0.9996f;
    static constexpr float kUvBottom = 0.9993f;
    static constexpr uint32_t kColour = 0x808080u;
    static constexpr int32_t kLayoutFlagPad = 1;

    // Which picture the screen shows (the registered screen shows the first); the variant also keeps the
    // pad bindings as they are on opening.
    static void SetVariant(bool bVariant);
    static bool IsVariant();

    // The screen was pushed: the pad table back to the default layout, the layout flag 1, saved and
    // applied (not for the variant).
    static void Open();
    // Once a frame after the menus' update, while the screen is on top: back closes it.
    static void Update(CEIHM_MenuList& menus);
    // Takes the screen off the stack and opens the hub.
    static void Close(CEIHM_MenuList& menus);
    // Once a frame while the screen is on the stack: the picture across the screen's width, its bottom
    // on the screen's, drawn upside down from the texture.
    static void Draw(const CEIHM_MenuList& menus);
};
