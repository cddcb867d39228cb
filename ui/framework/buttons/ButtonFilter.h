#pragma once
// CButtonFilter: a small tab of the filter, character-tab and camp-tab rows, with an icon or a text.
// CButtonFilterNext: a label with a pad-button icon drawn at an anchor; it never takes input. Main thread
// only.
#include <cstdint>

#include "engine/foundation/text/GlyphText.h"
#include "ui/framework/buttons/GameButtons.h"

class CButtonFilter : public CGameButton
{
public:
    static constexpr uint32_t kDefaultIcon = 0x1043Fu;
    static constexpr uint32_t kColour = 0xFF808080u;
    static constexpr uint32_t kChosenTextColour = 0xFFC2B030u;
    static constexpr float kIconOffsetX = -25.0f, kIconOffsetY = -43.0f;
    static constexpr float kClickDelay = 0.05f;

    // An icon tab (80 x 45) at (x, y); the third argument is not used.
    CButtonFilter(float x, float y, int32_t nUnused);
    // A text tab (100 x 100) at (x, y), the text centred.
    CButtonFilter(float x, float y, const GlyphCode* pText);
    // The first icon of that state (5: every state) shows the packed sprite.
    void SetIcon(int32_t nSprite, int32_t nState);
};

class CButtonFilterNext : public CGameButton
{
public:
    static constexpr float kIconSize = 44.0f;
    static constexpr float kCaptionGap = 10.0f;
    static constexpr uint32_t kTextColour = 0x6E6222u;

    CButtonFilterNext(float x, float y, int32_t nSprite, const GlyphCode* pText);
    // Moves the anchor; the rectangle is parked far off the screen with no width, so the label never hits.
    void MoveTo(float x, float y) override;
    void Draw() override;
    float GetAnchorX() const { return m_fAnchorX; }
    float GetAnchorY() const { return m_fAnchorY; }

private:
    float m_fAnchorX;
    float m_fAnchorY;
};
