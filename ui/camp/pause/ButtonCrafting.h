#pragma once
// CButtonCrafting: a list button of the developer screens: a 300 x 50 plain panel with a caption the screen
// fills later (a glyph buffer it owns), in the game font at size 30 (35 while lit), fitted to the width; it
// reports its code 0.05 s after its press. Main thread only.
#include <cstdint>

#include "engine/foundation/text/GlyphText.h"
#include "ui/framework/buttons/GameButtons.h"

class CButtonCrafting final : public CGameButton
{
public:
    static constexpr float kWidth = 300.0f, kHeight = 50.0f;
    static constexpr float kCaptionSize = 30.0f, kLitCaptionSize = 35.0f;
    static constexpr uint32_t kCaptionColourCrafting = 0xFF725604u;
    static constexpr float kPressDelay = 0.05f;

    // pCaption: the screen's buffer for the caption, alive as long as the button.
    CButtonCrafting(float x, float y, const GlyphCode* pCaption, int32_t nCode);
    float GetClickDelay() const { return m_fClickDelay; }
};
