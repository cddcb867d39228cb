// CMenu_HUD's status elements of its own player: the ammunition of the weapon in hands, the potion buffs,
// and the hunger, thirst and encumbrance gauges with their warnings.
#include "ui/hud/MenuHud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "engine/foundation/resources/FontIds.h"

namespace
{
constexpr int32_t kWeaponCrossbow = 8;
constexpr int32_t kWeaponLongbow = 9;
constexpr int32_t kWeaponJavelin = 16;
constexpr float kGaugeZone = 0.25f;    // the warning zone above the threshold
constexpr float kPercentSize = 20.0f;
constexpr float kEncumbranceSteps[3] = {0.25f, 0.5f, 0.75f};



// Replaces the colour's top byte with fAlpha. The clamp keeps the product within a byte; 0.5 gives
// 127, so 0x800000 becomes 0x7F800000.
uint32_t WithAlpha(uint32_t nColour, float fAlpha)
{
    return (uint32_t(std::clamp(fAlpha, 0.0f, 1.0f) * 255.0f) << 24) | (nColour & 0xFFFFFFu);
}

// The colour's red, green and blue scaled by f, opaque.
uint32_t ScaleColour(uint32_t nColour, float f)
{
    uint32_t nOut = 0xFF000000u;
    // Each channel is scaled on its own, so none can spill into its neighbour, and the fraction is
    // cut: 0x800000 by 0.5 gives 0xFF400000.
    for (int32_t nShift = 0; nShift < 24; nShift += 8)
        nOut |= uint32_t(float((nColour >> nShift) & 0xFFu) * std::clamp(f, 0.0f, 1.0f)) << nShift;
    return nOut;
}

// A whole texture (a packed id) as a sprite record.
SSpriteRecord TextureSprite(int32_t nTexture)
{
    return SSpriteRecord{nTexture, 0.0f, 0.0f, 1.0f, 1.0f};
}
} // namespace

// Turns the weapon in hands into the three numbers DrawAmmunition reads, where -1 means not shown.
// They are reset first, so each early return leaves a valid answer: no icon draws nothing, no
// reserve leaves the icon alone, no loaded count leaves out the upper box.
void CMenu_HUD::FillAmmunition(const SAmmoSource& source, SPlayerView& out)
{
    out.nWeaponIcon = -1;
    out.nLoaded = -1;
    out.nReserve = -1;
    if (source.nSlot < 9 || source.nSlot > 11 || source.nWeaponKind < 0)
        return;
    out.nWeaponIcon = source.nWeaponIcon;
    const bool bGrenade = source.nSlot == 11;
    int32_t nReserve = source.nAmmoCount;
    // Slot 11 counts as thrown whatever its ammunition count says; a javelin does so only when
    // that count is negative.
    if (bGrenade || (source.nAmmoCount < 0 && source.nWeaponKind == kWeaponJavelin))
        nReserve = source.nWeaponCount; // thrown: the weapon's own stack
    else if (source.nAmmoCount < 0)
        return; // no ammunition for it: the icon alone
    if (nReserve < 0)
        return;
    out.nReserve = nReserve;
    // These kinds show a single number, so the loaded count is withheld even when the source has
    // one.
    const bool bNoLoaded = bGrenade || source.nWeaponKind == kWeaponCrossbow || source.nWeaponKind == kWeaponLongbow ||
                           source.nWeaponKind == kWeaponJavelin;
    out.nLoaded = bNoLoaded ? -1 : source.nLoaded;
}

void CMenu_HUD::DrawAmmunition() const
{
    if (m_View.nWeaponIcon < 0)
        return;
    const bool bSplit = m_View.IsSplit();
    const bool bRight = bSplit && (m_View.nLocalIndex & 1) != 0;
    float x = SPlayerView::kSingleStepX * float(m_View.nLocalIndex) + kAmmoX, y = kAmmoY;
    if (bSplit)
    {
        GetCorner(m_View.nLocalIndex, x, y);
        x -= bRight ? 60.0f : 0.0f;
        // Players 0 and 1 are offset by +60 from their corner's point, those from 2 on by -100.
        y += m_View.nLocalIndex >= 2 ? -100.0f : 60.0f;
    }
    const SSpriteRecord icon = TextureSprite(m_View.nWeaponIcon);
    float w = 0.0f, h = 0.0f;
    // The icon's size also places the boxes, so without one nothing is drawn at all.
    if (!CEIHM_DrawInterface::GetSpriteSize(icon, &w, &h) || w <= 0.0f)
        return;
    CEIHM_DrawInterface& draw = GetDrawInterface();
    const int32_t nAlignment = m_View.RowAlignment();
    draw.DrawSpriteAt(x, y, icon, 0.5f, 0.5f, kAmmoIconColour, nAlignment);
    if (m_View.nReserve < 0)
        return;
    // The boxes beside the drawn icon, together as high as it.
    const float fBoxX = bRight ? x - kAmmoBoxWidth : x + w * 0.5f;
    // The icon is drawn at half size and the two boxes share that height 40 to 60: for h = 100
    // they are 20 and 30 high.
    const float fFirst = h * 0.5f * 0.4f, fSecond = h * 0.5f * 0.6f;
    auto* pThis = const_cast<CMenu_HUD*>(this); // the frame's line pool
    char sz[16];
    if (m_View.nLoaded >= 0)
    {
        DrawSprite(fBoxX, y, kBlankTexture, kAmmoBoxWidth, fFirst, -1, 0.0f, 1.0f, 255, false, kLoadedBoxColour);
        std::snprintf(sz, sizeof(sz), "%d", static_cast<int>(m_View.nLoaded));
        draw.DrawTextCentred(fBoxX + kAmmoBoxWidth * 0.5f, y + fFirst * 0.5f, pThis->FormatLine(nullptr, sz), kDefaultFontId,
                             kAmmoTextSize, kTextColour, 0.0f, 0u);
    }
    // The reserve box stands at the same offset whether or not the loaded box was drawn.
    DrawSprite(fBoxX, y + fFirst, kBlankTexture, kAmmoBoxWidth, fSecond, -1, 0.0f, 1.0f, 255, false, kReserveBoxColour);
    std::snprintf(sz, sizeof(sz), "%d", static_cast<int>(m_View.nReserve));
    draw.DrawTextCentred(fBoxX + kAmmoBoxWidth * 0.5f, y + fFirst + fSecond * 0.5f, pThis->FormatLine(nullptr, sz), kDefaultFontId,
                         kAmmoTextSize, kShadowColour, 0.0f, 0u);
}

// Draws up to kShownBuffs icons in a row, each with its time left. In a split screen the row
// starts from the player's corner and is mirrored on the right through a negative fStep, whose
// sign also places the "+" at the end.
void CMenu_HUD::DrawBuffs()
{
    if (m_View.nBuffCount <= 0)
        return;
    const bool bSplit = m_View.IsSplit();
    float x = SPlayerView::kSingleStepX * float(m_View.nLocalIndex) + kBuffX, y = kBuffY;
    float fStep = kBuffStep, fWidth = kBuffWidth, fAlpha = GetTransitionRatio();
    if (bSplit)
    {
        GetCorner(m_View.nLocalIndex, x, y);
        const bool bRight = (m_View.nLocalIndex & 1) != 0;
        x += bRight ? -kBuffSplitX : kBuffSplitX;
        y += 9.0f;
        fStep = bRight ? -kBuffSplitStep : kBuffSplitStep;
        fWidth = kBuffSplitWidth;
        fAlpha *= 0.7f;
    }
    CEIHM_DrawInterface& draw = GetDrawInterface();
    const int32_t nAlignment = m_View.RowAlignment();
    for (int32_t n = 0; n < m_View.nBuffCount && n < kShownBuffs; ++n)
    {
        const SBuffView& buff = m_View.aBuffs[n];
        const float bx = x + fStep * float(n);
        const SSpriteRecord icon = TextureSprite(buff.nIcon);
        float w = 0.0f, h = 0.0f;
        // One factor for both axes keeps the icon's proportions. The test of w comes before the
        // division; without a size the icon is left out, but its time is still drawn.
        if (CEIHM_DrawInterface::GetSpriteSize(icon, &w, &h) && w > 0.0f)
            draw.DrawSpriteCentred(bx, y, icon, fWidth / w, fWidth / w,
                                   WithAlpha(buff.bActive ? kUntinted : 0x800000u, fAlpha), nAlignment);
        // Whole seconds, cut down and never negative: 65.9 shows as 01:05. Minutes may take more
        // than two digits, for which sz has room.
        const int32_t nSeconds = std::max(0, int32_t(buff.fSecondsLeft));
        char sz[16];
        std::snprintf(sz, sizeof(sz), "%02d:%02d", static_cast<int>(nSeconds / 60), static_cast<int>(nSeconds % 60));
        draw.DrawTextCentred(bx, y + 40.0f, FormatLine(nullptr, sz), kDefaultFontId, 20.0f, WithAlpha(kTextColour, fAlpha), 0.0f,
                             0u);
    }
    if (m_View.nBuffCount > kShownBuffs)
    {
        // A "+" before the next slot: more buffs run than are shown.
        const float fPlusX = x + fStep * float(kShownBuffs) - (fStep > 0.0f ? 35.0f : -35.0f);
        draw.DrawTextCentred(fPlusX, y, FormatLine(nullptr, "+"), kDefaultFontId, 50.0f, WithAlpha(kBuffMoreColour, fAlpha), 0.0f,
                             0u);
    }
}

// Draws one gauge in one of two ways. In the warning zone it shows without end and fTime is not
// looked at; outside it, it appears only while fTime, which DrawGauges starts on a change, is
// above zero.
void CMenu_HUD::DrawGaugeIcon(int32_t nSprite, int32_t nOverlay, float x, float y, float /*fValue*/, uint32_t nTint,
                              bool bWarning, bool bCritical, float fOverlayPulse, float fTime, int32_t nPercent)
{
    CEIHM_DrawInterface& draw = GetDrawInterface();
    const int32_t nAlignment = m_View.RowAlignment();
    char sz[16];
    std::snprintf(sz, sizeof(sz), "%d%%", static_cast<int>(nPercent));
    if (bWarning)
    {
        // The icon beats with the clock: the tint scaled by its cosine, black while it is negative, when
        // the percentage shows in the tint.
        const float c = std::cos(m_fClock);
        // The icon stays opaque and darkens instead of fading: a tint of 0xFF808000 at c = 0.5
        // gives 0xFF404000.
        draw.DrawSpriteCentred(x, y, GetMenuSprite(nSprite), kGaugeScale, kGaugeScale,
                               c >= 0.0f ? ScaleColour(nTint, c) : 0xFF000000u, nAlignment);
        // The overlay beats on its own pulse, apart from the clock, and through its alpha instead
        // of its colour.
        if (bCritical)
            draw.DrawSpriteCentred(x, y, GetMenuSprite(nOverlay), kGaugeScale, kGaugeScale,
                                   WithAlpha(nTint, std::fabs(std::cos(fOverlayPulse))), nAlignment);
        if (c < 0.0f)
            draw.DrawTextCentred(x, y, FormatLine(nullptr, sz), kDefaultFontId, kPercentSize, WithAlpha(nTint, std::fabs(c)), 0.0f,
                                 0u);
        return;
    }
    if (fTime <= 0.0f)
        return;
    // A change shows the icon in black and the percentage for 3 s, fading over the last 1.5 s.
    const float fAlpha = std::min(1.0f, fTime / kGaugeFadeSeconds);
    // With a fade of 1.5 s, 0.75 s left gives an alpha of 0.5.
    draw.DrawSpriteCentred(x, y, GetMenuSprite(nSprite), kGaugeScale, kGaugeScale, WithAlpha(0u, fAlpha), nAlignment);
    draw.DrawTextCentred(x, y, FormatLine(nullptr, sz), kDefaultFontId, kPercentSize, WithAlpha(kTextColour, fAlpha), 0.0f, 0u);
}

// Compares each gauge with the value kept from the last call, to sound a warning once as a limit
// is crossed and to start the display time on a change, then hands it to DrawGaugeIcon. The kept
// values must be written after the comparisons, or no crossing would be seen.
void CMenu_HUD::DrawGauges()
{
    float x = SPlayerView::kSingleStepX * float(m_View.nLocalIndex) + kGaugeX, y = kGaugeY;
    if (m_View.IsSplit())
    {
        GetCorner(m_View.nLocalIndex, x, y);
        x += (m_View.nLocalIndex & 1) ? -250.0f : 60.0f;
        y -= 20.0f;
    }
    const float w = m_View.fGaugeWarning;
    // With a warning threshold of 0.1 the zone ends at 0.35: 0.3 warns, 0.1 and below is critical.
    const float fZone = w + kGaugeZone;
    constexpr int32_t kSprites[2][2] = {{kSpriteHunger, kSpriteHungerOverlay}, {kSpriteThirst, kSpriteThirstOverlay}};
    for (int32_t i = 0; i < 2; ++i)
    {
        const float v = m_View.afGauges[i];
        const float fLast = m_aLastGauge[i];
        const bool bWarning = v < fZone;
        const bool bCritical = v <= w;
        // Plays only on the step into the zone. A drop from above the zone to the threshold in one
        // step passes both tests and asks for both sounds.
        if (bWarning && fLast >= fZone)
            PlayMenuSound(kSoundGaugeWarning);
        if (bCritical && fLast > w)
            PlayMenuSound(kSoundGaugeCritical);
        // A warning shows without a timer, so the timer starts only outside the zone, on a step of
        // 0.01 or more in either direction.
        if (!bWarning && std::fabs(v - fLast) >= 0.01f)
            m_aGaugeTime[i] = kGaugeShowSeconds;
        // Red when empty, olive at the top of the warning zone.
        const uint32_t nGreen = uint32_t(std::clamp(128.0f * v / fZone, 0.0f, 128.0f));
        // Half way up the zone the green is 64, which gives 0xFF804000.
        const uint32_t nTint = 0xFF800000u | (nGreen << 8);
        DrawGaugeIcon(kSprites[i][0], kSprites[i][1], x + kGaugeStep * float(i), y, v, nTint, bWarning, bCritical,
                      m_fGaugePulse, m_aGaugeTime[i], int32_t(std::lround(v * 100.0f)));
        m_aLastGauge[i] = v;
    }
    // The encumbrance: a warning from 0.9, overloaded above 1; below, each quarter passed shows it a while.
    const float e = m_View.fEncumbrance;
    const float fLast = m_fLastEncumbrance;
    const bool bWarning = e >= kEncumbranceWarning;
    const bool bOver = e > 1.0f;
    if (bWarning && fLast < kEncumbranceWarning)
        PlayMenuSound(kSoundGaugeWarning);
    if (bOver && fLast <= 1.0f)
        PlayMenuSound(kSoundGaugeCritical);
    // Only a rise starts the display: going from 0.2 to 0.3 passes 0.25, while a falling load
    // passes nothing.
    if (!bWarning)
        for (const float fStep : kEncumbranceSteps)
            if (fLast < fStep && e > fStep)
                m_fEncumbranceTime = kGaugeShowSeconds;
    const uint32_t nGreen =
        uint32_t(std::clamp(128.0f * (1.0f - std::min(e / kEncumbranceWarning * kGaugeZone, 1.0f)), 0.0f, 128.0f));
    // The percentage is rounded up, so an encumbrance just over 1 reads 101% and not 100%. The
    // green of the tint is 96 at the warning limit and falls as the load grows.
    DrawGaugeIcon(kSpriteEncumbrance, kSpriteEncumbranceOverlay, x + 150.0f, y, e, 0xFF800000u | (nGreen << 8), bWarning,
                  bOver, m_fEncumbrancePulse, m_fEncumbranceTime, int32_t(std::ceil(e * 100.0f)));
    m_fLastEncumbrance = e;
}
