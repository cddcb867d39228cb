#pragma once
// A wide character slot button: a window of its size picked at random once inside the panel texture (the
// same window of the lit texture while highlighted, of the dim one when neither idle nor lit), the slot's
// icon at its left and a caption of its own. While a pointer drags it, its panel follows the pointer under the dragged icon and
// caption. Main thread only.
#include <cstdint>

#include "engine/foundation/text/GlyphText.h"
#include "ui/framework/buttons/GameButtons.h"

class CButtonCoopChoosePlayer final : public CGameButton
{
public:
    static constexpr int32_t kLabelCapacity = 128;
    static constexpr uint32_t kPanelLit = 0x10434u;     // highlighted
    static constexpr uint32_t kPanelNormal = 0x1042Fu;  // state 1
    static constexpr uint32_t kPanelOther = 0x10433u;   // any other state
    static constexpr float kLabelSize = 30.0f;
    static constexpr uint32_t kLabelColour = 0xFF000000u;
    static constexpr float kIconScale = 0.546875f;
    static constexpr uint32_t kDraggedPanelAlpha = 190;

    // nIcon: a packed texture id drawn at (x + 50, y + height / 2).
    CButtonCoopChoosePlayer(float x, float y, float fWidth, float fHeight, int32_t nIcon);

    // The label copied (cut to the capacity) and laid out in every state at (x + 115, y + height / 2 - 15),
    // at most width - 165 wide.
    void SetLabel(const GlyphCode* pText);
    const GlyphCode* GetLabel() const { return m_aLabel; }
    // The panel texture of the current state.
    uint32_t GetPanelTexture() const;

    // The window's record (its texture the current state's); false until it was picked (the panel
    // texture loaded).
    bool GetWindow(SSpriteRecord* pWindow) const;

    void Draw() override;
    void DrawDragged() override;

private:
    bool PickWindow();
    void DrawWindow(float x, float y, uint32_t nBrightness);

    SSpriteRecord m_Window;
    bool m_bWindowPicked = false;
    GlyphCode m_aLabel[kLabelCapacity] = {};
};
