#pragma once
// A poll drawn in a column at the right edge of the screen (title, description, one column per choice with
// its icon, key and share, a gauge of the time left) and, when it ends, a banner in the middle of the
// screen for every applied choice. Drawing goes through the Twitch shell in the 1920 x 1080 design space.
#include <cstdint>

#include "online/chat/IRCPoll.h"

class CIRCPollDisplay final : public CIRCPoll
{
public:
    static constexpr float kFadeTime = 0.2f;
    static constexpr float kBannerLife = 3.0f;
    static constexpr float kAnchor = 1870.0f;
    static constexpr float kSlide = 50.0f;
    static constexpr float kGap = 10.0f;
    static constexpr float kTextGap = 20.0f;
    static constexpr float kIconGap = 5.0f;
    static constexpr float kKeyMargin = 10.0f; // added to a choice's key or number when it sets the column's width
    static constexpr float kBannerStagger = 0.1f;
    static constexpr uint32_t kTitleColour = 0x725604;
    static constexpr uint32_t kDescriptionColour = 0xBEBEBE;
    static constexpr uint32_t kChoiceColour = 0x808080;
    static constexpr uint32_t kRemovedColour = 0x800000;
    static constexpr uint32_t kBannerTextColour = 0xDDC445;

    void Show() override;
    void End() override;
    float Draw(float fSeconds, float y) override;

    bool IsRunning() const { return m_bRunning != 0; }
    float GetEndTime() const { return m_fEndTime; }
    float GetAlpha() const { return m_fAlpha; }
    float GetAnchorX() const { return m_fAnchorX; }

private:
    uint32_t Colour(uint32_t nRgb, float fAlpha) const;
    void DrawBanner(const SPollChoice& choice, int32_t nIndex);
    float DrawTitle(float y);
    float DrawDescription(float y);
    float DrawChoices(float y);
    void DrawGauge(float fTop, float fBottom);

    uint8_t m_bRunning = 0;
    float m_fEndTime = 0.0f;
    float m_fAnchorX = kAnchor + 1000.0f;
    float m_fAlpha = 0.0f;
};
