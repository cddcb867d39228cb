#pragma once
// CButtonValidation: the confirm button of the building placement and repair screens: a black box with a
// caption (a glyph text that outlives the button) in the game font at size 25 (30 while lit), centred in
// the box and fitted to its width; it reports its code 0.05 s after its press. Main thread only.
#include <cstdint>

#include "engine/foundation/text/GlyphText.h"
#include "ui/framework/buttons/GameButtons.h"

class CButtonValidation final : public CGameButton
{
public:
    static constexpr float kCaptionSize = 25.0f, kLitCaptionSize = 30.0f;
    static constexpr uint32_t kCaptionColourValidation = 0xFF725604u;
    static constexpr uint32_t kBoxColour = 0xFF000000u;
    static constexpr float kPressDelay = 0.05f;

    CButtonValidation(float x, float y, float fWidth, float fHeight, const GlyphCode* pCaption, int32_t nCode);
    float GetClickDelay() const { return m_fClickDelay; }
};
