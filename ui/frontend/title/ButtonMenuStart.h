#pragma once
// CButtonMenuStart: the large entry button of the start-game and local screens. A window of 375 x 80 picked
// at random once inside the panel texture (the same window of the lit texture while highlighted), the
// entry's icon (the highlighted one while lit) scaled to 80 high just left of the button, and the caller's
// caption centred in black in the title font, made smaller where it would run past the window so that it
// never reaches the icon. The press acts 0.05 s after it; the click sound is the interface's click unless
// the screen gives its own. Main thread only.
#include <cstdint>

#include "engine/foundation/text/GlyphText.h"
#include "engine/render/frame/draw/SpriteBatch.h"
#include "ui/framework/buttons/GameButtons.h"

class CButtonMenuStart final : public CGameButton
{
public:
    static constexpr float kWidth = 375.0f;
    static constexpr float kHeight = 80.0f;
    static constexpr float kPressDelay = 0.05f;        // seconds from the press to the action
    static constexpr int32_t kIconSize = 80;           // the icon's height, drawn this far left of the button
    static constexpr float kCaptionSize = 50.0f;
    static constexpr uint32_t kCaptionColour = 0xFF000000u;
    static constexpr float kCaptionMargin = 10.0f;     // each side, inside the window
    static constexpr uint32_t kWindowTexture = 0x1042Fu;
    static constexpr uint32_t kWindowLitTexture = 0x10434u;
    static constexpr uint32_t kIconColour = 0x808080u; // the alpha is the screen's transition

    // pCaption: the caller's buffer, read at each draw (it outlives the button); the icons are entries of
    // the menus' sprite table.
    CButtonMenuStart(const GlyphCode* pCaption, float x, float y, int32_t nIconNormal, int32_t nIconHighlighted);

    void Draw() override;
    // The button back to its idle state, keeping its press delay.
    void Reset() override;

    // The icon of the current state.
    int32_t GetIcon() const { return GetState() == e_ButtonState_Highlighted ? m_nIconHighlighted : m_nIconNormal; }
    float GetPressDelay() const { return m_fClickDelay; }
    // The window the button shows (its texture the lit one while highlighted); false until it was picked
    // (the panel texture loaded).
    bool GetWindow(SSpriteRecord* pWindow) const;

    int32_t m_nIconNormal = -1;
    int32_t m_nIconHighlighted = -1;
    int32_t m_nIconSize = kIconSize;

private:
    bool PickWindow();

    SSpriteRecord m_sBackground;
    bool m_bBackgroundPicked = false;
};
