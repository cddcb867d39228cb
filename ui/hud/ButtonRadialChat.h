#pragma once
// CButtonRadialChat: a phrase of the chat wheel (or its centre) as a button. The wheel places it beside its
// dot and gives it its direction from the centre and the sector's angle; its caption leans away from the
// centre (left-aligned to the right, right-aligned to the left, centred above and below) and shrinks until
// it fits the button. It is hit by the wheel's pointer (the mouse from the centre, or the pad's stick): the
// centre button within 100 of the centre on both axes, a phrase when the pointer lies beyond that and
// within half a sector of its direction. Main thread only.
#include <cstdint>

#include "ui/framework/buttons/GameButtons.h"

class CHUDRadialChat;

class CButtonRadialChat final : public CGameButton
{
public:
    static constexpr float kCaptionSize = 35.0f, kPointedCaptionSize = 40.0f;
    static constexpr uint32_t kCaptionColour = 0x80808080u, kPointedCaptionColour = 0xFF725604u;
    static constexpr float kCaptionMargin = 10.0f;   // the caption fits the button's width less this
    static constexpr float kDirectionDeadBand = 0.1f;
    static constexpr float kShrinkStep = 0.5f;

    CButtonRadialChat(const CHUDRadialChat* pWheel, float x, float y, float fWidth, float fHeight, bool bCentre,
                      bool bBackground);
    // The caption on every state (normal 35 in grey, lit and pressed 40 in gold); the text outlives the button.
    void SetPhrase(const GlyphCode* pText);
    void SetDirection(float fX, float fY, float fSector);
    bool IsCentre() const { return m_bCentre; }

    void Draw() override;
    // Moving it (MoveTo) moves its captions with it, as every button's.
    bool HitTest(float x, float y) const override;

private:
    const CHUDRadialChat* m_pWheel;
    bool m_bCentre;
    bool m_bBackground;
    float m_afDirection[2] = {1.0f, 0.0f};
    float m_fSector = 0.0f;
};
