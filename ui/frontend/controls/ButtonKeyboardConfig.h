#pragma once
// CButtonKeyboardConfig: the key button of one keyboard binding row. It holds the row's key or mouse
// button and shows its name; while it listens for a new key its name gives way to the press-a-key prompt,
// which blinks. The keyboard bindings screen runs the capture and hands the button what it caught. Drawing:
// a box (the sprite table's entry 0) over the rectangle in the panel colour, lit while highlighted, then the
// game button's caption. Main thread only.
#include <cstdint>

#include "engine/foundation/text/GlyphText.h"
#include "ui/framework/buttons/GameButtons.h"

class CButtonKeyboardConfig final : public CGameButton
{
public:
    static constexpr int32_t kTextPressAKey = 0x1023112;
    static constexpr uint32_t kPromptColour = 0xFFFF940Au;
    static constexpr float kBlinkRate = 4.0f; // the prompt shows while floor(time x rate) is even
    static constexpr int32_t kNameCapacity = 128; // glyph codes, the end included

    CButtonKeyboardConfig(float x, float y, float fWidth, float fHeight, int32_t nFont, float fTextSize,
                          uint32_t nColour);

    void Draw() override;

    // The binding shown, and its name (cut to the capacity); -1 and 0 without one.
    void SetBinding(int32_t nKey, int32_t nKeyType, const GlyphCode* pName);
    int32_t GetKey() const { return m_nKey; }
    int32_t GetKeyType() const { return m_nKeyType; }
    const GlyphCode* GetName() const { return m_aName; }
    // Listening: the caption is the prompt; leaving it puts the name back.
    void SetListening(bool bListens);
    bool IsListening() const { return m_bListens; }
    // The caption shown now (the prompt while listening).
    const GlyphCode* GetShownCaption() const;
    // The seconds the prompt's blink counts from; the screen sets it from its clock each frame.
    void SetBlinkClock(float fSeconds) { m_fBlinkClock = fSeconds; }
    // The prompt shows at this clock.
    static bool IsPromptShown(float fSeconds);

private:
    void ApplyCaption();

    int32_t m_nKey = -1;
    int32_t m_nKeyType = 0;
    bool m_bListens = false;
    float m_fBlinkClock = 0.0f;
    int32_t m_nFont;
    float m_fTextSize;
    uint32_t m_nColour;
    GlyphCode m_aName[kNameCapacity] = {};
};
