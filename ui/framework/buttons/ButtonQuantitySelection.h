#pragma once
// CButtonQuantitySelection: a horizontal slider holding an integer value between a minimum and a maximum.
// A press of a pointer on it sets the value from the pointer's place across the bar (once per press);
// screens step the value themselves from their SelectMenu (pad left and right) and read the value or its
// fraction back. It draws its panel, a track, the filled part and optional labels for the range and the
// value. Main thread only.
#include <cstdint>

#include "engine/foundation/text/GlyphText.h"
#include "ui/framework/buttons/GameButtons.h"

class CButtonQuantitySelection : public CGameButton
{
public:
    // Fractions this close to an end are taken as the end.
    static constexpr float kSnapLow = 0.04f;
    static constexpr float kSnapHigh = 0.96f;
    static constexpr int32_t kLabelCapacity = 12; // glyphs of a label, the terminator included
    static constexpr uint32_t kTrackColour = 0x615017u;
    static constexpr uint32_t kRangeLabelColour = 0x7F3A00u;
    static constexpr uint32_t kValueLabelColour = 0x725604u;
    static constexpr int32_t kFillSprite = 136; // sprite-table entry of the filled part
    static constexpr float kClickDelay = 0.05f;
    static constexpr float kBarInset = 4.0f;

    // Where the range labels go: none, above the bar, at its ends; any other value below it.
    enum ERangeLabels : int32_t
    {
        e_RangeLabels_None = 0,
        e_RangeLabels_Above = 1,
        e_RangeLabels_Ends = 3,
        e_RangeLabels_Below = 2,
    };
    // Where the value label goes: none, above the bar, centred on the button; any other value below it.
    enum EValueLabel : int32_t
    {
        e_ValueLabel_None = 0,
        e_ValueLabel_Above = 1,
        e_ValueLabel_Centred = 3,
        e_ValueLabel_Below = 2,
    };

    // An unplaced slider over 0..100 (screens that draw it themselves).
    CButtonQuantitySelection();
    CButtonQuantitySelection(float x, float y, float fWidth, float fHeight, float fBarHeight, float fLabelSize);

    void Draw() override;
    // The base update; in the first pressed frame of a press by a pointer (the mouse, the other screen
    // pointers, the pads' pointers), the value is set from that pointer's place across the button, and
    // the click sound plays. A pad's confirm press (no pointer) leaves the value alone.
    void Update(float dt) override;

    void SetMinimum(int32_t nMinimum);
    void SetMaximum(int32_t nMaximum);
    // The value, kept between the minimum and the maximum; the fraction and the value label follow.
    void SetValue(int32_t nValue);
    // A fraction below 0.04 is 0 and one above 0.96 is 1; the value is the nearest whole step.
    void SetFromFraction(float fFraction);
    int32_t GetValue() const { return m_nValue; }
    int32_t GetMinimum() const { return m_nMinimum; }
    int32_t GetMaximum() const { return m_nMaximum; }
    // (value - minimum) / (maximum - minimum); 0 for an empty range.
    float GetFraction() const { return m_fFraction; }
    const GlyphCode* GetMinLabel() const { return m_aMinLabel; }
    const GlyphCode* GetMaxLabel() const { return m_aMaxLabel; }
    const GlyphCode* GetValueLabel() const { return m_aValueLabel; }
    float GetValueLabelSize() const { return m_fValueLabelSize > 0.0f ? m_fValueLabelSize : m_fLabelSize; }
    // The horizontal fraction of a design point across the button (0 left edge, 1 right edge).
    float RelativeX(float x) const;

    int32_t m_nRangeLabelMode = e_RangeLabels_Below;
    int32_t m_nValueLabelMode = e_ValueLabel_None;
    float m_fLabelSize = 22.0f;
    float m_fValueLabelSize = 0.0f; // the value label's own size; 0: the labels' size
    uint32_t m_nTrackColour = kTrackColour;
    float m_fBarHeight = 10.0f;
    bool m_bPercent = false; // the value label carries a percent sign

private:
    void UpdateFraction();
    int32_t m_nValue = 0;
    int32_t m_nMinimum = 0;
    int32_t m_nMaximum = 100;
    float m_fFraction = 0.0f;
    bool m_bPointerArmed = true;
    GlyphCode m_aMinLabel[kLabelCapacity] = {};
    GlyphCode m_aMaxLabel[kLabelCapacity] = {};
    GlyphCode m_aValueLabel[kLabelCapacity] = {};
};
