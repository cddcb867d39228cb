#pragma once
// The pad layout (menu index 40): one picture over the whole screen showing what each pad button does.
// Opening it puts the pad bindings back to the default layout, saved and applied at once; backing out
// returns to the controls hub once its closing transition has ended. The controls come through the hub's
// record; back is read through the menus' input status once the screen is open. Main thread only.
#include <cstdint>
#include <memory>

#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CMenuControls_XOne final : public CGameMenu
{
public:
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuControls_XOne>(); }
    // The registered screen, null without a registry or while the slot holds another screen.
    static CMenuControls_XOne* Get();
    static constexpr int32_t kMenuIndex = kMenuControlsXOne;
    // The picture: its texture (the variant's), the part of it shown, and its colour.
    static constexpr uint32_t kTexture = 0x10001u;
    static constexpr uint32_t kVariantTexture = 0x103BAu;
    static constexpr float kUvLeft = 0.00039f;
    static constexpr float kUvTop = 0.00069f;
    static constexpr float kUvRight = 0.9996f;
    static constexpr float kUvBottom = 0.9993f;
    static constexpr uint32_t kColour = 0x808080u;
    static constexpr int32_t kLayoutFlagPad = 1;

    // Which picture the screen shows (the first unless set); the variant also keeps the pad bindings as
    // they are on opening.
    void SetVariant(bool bVariant) { m_bVariant = bVariant; }
    bool IsVariant() const { return m_bVariant; }

    // The screen was pushed: the pad table back to the default layout, the layout flag 1, saved and
    // applied (not for the variant).
    void Open() override;
    // The transitions; while the screen is open and on top, back closes it.
    void Update(float dt) override;
    // Starts the closing (back); the hub opens once the screen has left the stack.
    void Close() { SelectMenu(kCodeBack); }
    void OnClosed() override;
    // The picture across the screen's width, its bottom on the screen's, drawn upside down from the
    // texture, faded with the transitions.
    void DrawMain() override;

private:
    bool m_bVariant = false;
};
