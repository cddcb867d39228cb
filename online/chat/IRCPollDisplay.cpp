#include "online/chat/IRCPollDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "online/chat/TwitchShell.h"
#include "engine/foundation/resources/FontIds.h"

namespace
{
constexpr float kPi = 3.14159265358979f;
constexpr float kPopEnd = 0.559f;
constexpr size_t kGlyphs = 256;

// A UTF-8 text of the display in glyphs (a per-call buffer, main thread).
const GlyphCode* Glyphs(const char* pText)
{
    static GlyphCode s_aGlyphs[4][kGlyphs];
    static int s_nNext = 0;
    GlyphCode* pOut = s_aGlyphs[s_nNext++ & 3];
    Utf8TextToGlyphs(pOut, pText ? pText : "", kGlyphs);
    return pOut;
}

bool IsEmpty(const GlyphCode* pText)
{
    return !pText || *pText == kGlyphEnd;
}
} // namespace

void CIRCPollDisplay::Show()
{
    m_bRunning = 1;
    m_fEndTime = 0.0f;
    m_fAlpha = 0.0f;
    m_fAnchorX = kAnchor + 1000.0f;
}

void CIRCPollDisplay::End()
{
    m_bRunning = 0;
    m_fEndTime = 0.0f;
}

uint32_t CIRCPollDisplay::Colour(uint32_t nRgb, float fAlpha) const
{
    const float fByte = std::clamp(fAlpha * 255.0f, 0.0f, 255.0f);
    return (static_cast<uint32_t>(fByte) << 24) | (nRgb & 0xFFFFFFu);
}

float CIRCPollDisplay::Draw(float fSeconds, float y)
{
    if (m_fElapsed <= 0.0f || m_fEndTime > kBannerLife + kFadeTime)
        return y;
    float f = m_fEndTime < kBannerLife ? 1.0f - m_fElapsed / kFadeTime : (m_fEndTime - kBannerLife) / kFadeTime;
    f = std::clamp(f, 0.0f, 1.0f);
    m_fAlpha = 1.0f - f;
    m_fAnchorX = kAnchor + kSlide * f;
    if (!m_bRunning)
    {
        m_fEndTime += fSeconds;
        int32_t nBanner = 0;
        for (const SPollChoice& choice : m_aChoices)
            if (!choice.bFree && choice.bApplied && !choice.bRemoved)
                DrawBanner(choice, nBanner++);
    }
    const float y1 = DrawTitle(y);
    const float y2 = DrawDescription(y1 + kGap);
    const float y3 = DrawChoices(y2 + kGap);
    DrawGauge(y, y3 + kGap);
    return y3 + kGap;
}

void CIRCPollDisplay::DrawBanner(const SPollChoice& choice, int32_t nIndex)
{
    ITwitchShell& shell = GetTwitchShell();
    const float c = m_fEndTime - kBannerStagger * static_cast<float>(nIndex);
    const float d = std::clamp(1.0f - std::exp(-10.0f * (kBannerLife - c) / 3.0f), 0.0f, 1.0f);
    const float a = std::clamp(c / kFadeTime, 0.0f, 1.0f) * d;
    const float s = c <= kPopEnd ? 0.75f * (std::cos(2.0f * kPi * c) * 4.0f / (c + 1.0f) + 3.35f) : 0.75f;
    char sKey[64] = {};
    const char* pKey = choice.sKey[0] == '#' ? choice.sKey + 1 : choice.sKey;
    std::strncpy(sKey, pKey, sizeof(sKey) - 1);
    float fTextWidth = 0.0f, fTextHeight = 0.0f;
    shell.MeasureText(Glyphs(sKey), kLargeFontId, 38.0f, &fTextWidth, &fTextHeight);
    float fCapWidth = 0.0f, fCapHeight = 0.0f, fSpacingWidth = 0.0f, fSpacingHeight = 0.0f;
    float fRightWidth = 0.0f, fRightHeight = 0.0f;
    shell.GetSpriteSize(ITwitchShell::e_BannerLeft, false, &fCapWidth, &fCapHeight);
    shell.GetSpriteSize(ITwitchShell::e_BannerSpacing, false, &fSpacingWidth, &fSpacingHeight);
    shell.GetSpriteSize(ITwitchShell::e_BannerRight, false, &fRightWidth, &fRightHeight);
    const float x = (1920.0f - fTextWidth) / 2.0f;
    const float y = 540.0f + static_cast<float>(nIndex + 1) * 2.0f * fCapHeight;
    const float fMiddle = 0.9f * fTextWidth + fSpacingWidth / 2.0f;
    const uint32_t nGrey = Colour(kChoiceColour, a);
    shell.DrawSprite(ITwitchShell::e_BannerLeft, false, x, y, fCapWidth, fCapHeight, nGrey, false);
    shell.DrawSprite(ITwitchShell::e_BannerMiddle, false, x + fCapWidth, y, fMiddle, fCapHeight, nGrey, false);
    shell.DrawSprite(ITwitchShell::e_BannerRight, false, x + fCapWidth + fMiddle, y, fRightWidth, fRightHeight, nGrey,
                     false);
    const uint32_t nHalf = (kBannerTextColour >> 1) & 0x7F7F7Fu;
    shell.DrawText(x + fSpacingWidth / 2.0f, y, ITwitchShell::e_Left, Glyphs(sKey), kLargeFontId, 38.0f, Colour(nHalf, a));
    float fIconWidth = 0.0f, fIconHeight = 0.0f;
    shell.GetSpriteSize(choice.nIcon, true, &fIconWidth, &fIconHeight);
    if (fIconWidth > 0.0f)
        shell.DrawSprite(choice.nIcon, true, x, y + fCapHeight / 2.0f, fIconWidth * s, fIconHeight * s, nGrey, false);
}

float CIRCPollDisplay::DrawTitle(float y)
{
    ITwitchShell& shell = GetTwitchShell();
    float fWidth = 0.0f, fHeight = 0.0f;
    shell.GetSpriteSize(ITwitchShell::e_ColumnBackground, false, &fWidth, &fHeight);
    shell.DrawSprite(ITwitchShell::e_ColumnBackground, false, m_fAnchorX - fWidth, y, fWidth, fHeight,
                     Colour(0xFFFFFF, m_fAlpha), true);
    const GlyphCode* pTitle = m_Definition.nTitle != -1 ? shell.GetText(m_Definition.nTitle) : nullptr;
    if (!pTitle)
        pTitle = Glyphs(m_Definition.sName);
    float fTextWidth = 0.0f, fTextHeight = 0.0f;
    shell.MeasureText(pTitle, kLargeFontId, 38.0f, &fTextWidth, &fTextHeight);
    shell.DrawText(m_fAnchorX - kTextGap, y, ITwitchShell::e_Right, pTitle, kLargeFontId, 38.0f,
                   Colour(kTitleColour, m_fAlpha));
    return y + (fTextHeight > 0.0f ? fTextHeight : 38.0f);
}

float CIRCPollDisplay::DrawDescription(float y)
{
    ITwitchShell& shell = GetTwitchShell();
    const uint32_t nColour = Colour(kDescriptionColour, m_fAlpha);
    float fWidth = 0.0f, fHeight = 0.0f;
    if (m_Definition.nDescription == -1)
    {
        shell.MeasureText(Glyphs(""), kMediumFontId, 25.0f, &fWidth, &fHeight);
        shell.DrawText(m_fAnchorX - kTextGap, y, ITwitchShell::e_Right, Glyphs(""), kMediumFontId, 25.0f, nColour);
        return y + fHeight;
    }
    constexpr int32_t kMaxLines = 16;
    for (int32_t i = 0; i < kMaxLines; ++i)
    {
        const GlyphCode* pLine = shell.GetText(m_Definition.nDescription + i);
        if (!pLine)
            break;
        shell.MeasureText(pLine, kMediumFontId, 25.0f, &fWidth, &fHeight);
        shell.DrawText(m_fAnchorX - kTextGap, y, ITwitchShell::e_Right, pLine, kMediumFontId, 25.0f, nColour);
        y += fHeight > 0.0f ? fHeight : 25.0f;
        if (IsEmpty(pLine))
            break;
    }
    return y;
}

float CIRCPollDisplay::DrawChoices(float y)
{
    ITwitchShell& shell = GetTwitchShell();
    float fTotal = 0.0f;
    for (const SPollChoice& choice : m_aChoices)
        if (!choice.bFree)
            fTotal += choice.fVotes;
    float x = m_fAnchorX;
    float fBottom = y;
    for (const SPollChoice& choice : m_aChoices)
    {
        if (choice.bFree || choice.nIcon == -1)
            continue;
        float fIconWidth = 0.0f, fIconHeight = 0.0f;
        shell.GetSpriteSize(choice.nIcon, true, &fIconWidth, &fIconHeight);
        char sValue[32] = {};
        if (m_Definition.nDisplay == SPollDefinition::e_Ratio)
            std::snprintf(sValue, sizeof(sValue), "%d%%",
                          fTotal != 0.0f ? static_cast<int>(choice.fVotes / fTotal * 100.0f) : 0);
        else if (m_Definition.nDisplay == SPollDefinition::e_Value)
            std::snprintf(sValue, sizeof(sValue), "%d", static_cast<int>(choice.fVotes));
        // A column is as wide as its icon or, when wider, its key or its number with a margin, so that a
        // long key ("#walker" under a small icon) never runs into the next column's key.
        float fKeyWidth = 0.0f, fKeyHeight = 0.0f, fValueWidth = 0.0f, fValueHeight = 0.0f;
        shell.MeasureText(Glyphs(choice.sKey), kDefaultFontId, 30.0f, &fKeyWidth, &fKeyHeight);
        if (sValue[0])
            shell.MeasureText(Glyphs(sValue), kDefaultFontId, 30.0f, &fValueWidth, &fValueHeight);
        const float fColumn = std::max({fIconWidth, fKeyWidth + kKeyMargin, fValueWidth + kKeyMargin});
        x -= fColumn + kIconGap;
        const float fCentre = x + fColumn / 2.0f;
        const uint32_t nColour = Colour(choice.bRemoved ? kRemovedColour : kChoiceColour, m_fAlpha);
        shell.DrawSprite(choice.nIcon, true, fCentre - fIconWidth / 2.0f, y, fIconWidth, fIconHeight, nColour, false);
        float fLineY = y + fIconHeight;
        shell.DrawText(fCentre, fLineY, ITwitchShell::e_Centre, Glyphs(choice.sKey), kDefaultFontId, 30.0f, nColour);
        fLineY += fKeyHeight > 0.0f ? fKeyHeight : 30.0f;
        if (sValue[0])
        {
            shell.DrawText(fCentre, fLineY, ITwitchShell::e_Centre, Glyphs(sValue), kDefaultFontId, 30.0f, nColour);
            fLineY += fValueHeight > 0.0f ? fValueHeight : 30.0f;
        }
        fBottom = std::max(fBottom, fLineY);
    }
    return fBottom;
}

void CIRCPollDisplay::DrawGauge(float fTop, float fBottom)
{
    if (m_Definition.fTimeFactor <= 0.0f)
        return;
    ITwitchShell& shell = GetTwitchShell();
    const float fVote = GetVoteTime();
    const float fFraction = fVote > 0.0f ? std::max(0.0f, fVote - m_fElapsed) / fVote : 0.0f;
    const float fHeight = fBottom - fTop;
    const uint32_t nTitle = Colour(kTitleColour, m_fAlpha);
    shell.DrawQuad(m_fAnchorX + 10.0f, fTop - 2.0f, 9.0f, fHeight + 4.0f, nTitle);
    shell.DrawQuad(m_fAnchorX + 12.0f, fTop, 5.0f, fHeight, Colour(0x000000, m_fAlpha));
    shell.DrawQuad(m_fAnchorX + 12.0f, fBottom - fFraction * fHeight, 5.0f, fFraction * fHeight, nTitle);
}
