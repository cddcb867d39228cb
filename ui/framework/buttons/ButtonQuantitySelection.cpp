/*
 * Turns an integer in a range into a drawn slider, and a pointer press back into an integer.
 * Setting the value or either end of the range leads through SetValue, which clamps, to
 * UpdateFraction, which derives the fill fraction and the value label, so Draw only reads finished
 * results. A press travels from Update through RelativeX and SetFromFraction to the same place.
 * The owning matrix's scroll offset enters both the pointer arithmetic and the drawing, which
 * keeps the two aligned.
 */
#include "ui/framework/buttons/ButtonQuantitySelection.h"

#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/menus/Menu.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/entities/sound/InterfaceSounds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
const float kSliderWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};

// "%d" (or "%d %%") of the value into a label of kLabelCapacity glyphs.
void FormatSliderLabel(GlyphCode* pOut, int32_t nValue, bool bPercent)
{
    // pOut must hold kLabelCapacity glyphs. The longest "%d" text, -2147483648, has 11 characters
    // and fits 12 with its terminator; the percent form adds two characters, which leaves 9 for
    // the number.
    char aText[32];
    std::snprintf(aText, sizeof(aText), bPercent ? "%d %%" : "%d", nValue);
    TextToGlyphs(pOut, aText, CButtonQuantitySelection::kLabelCapacity);
}

// The colour's own top byte is replaced by fRatio * fAlpha, truncated and held to 0..255: ratio
// 0.5 with alpha 102 gives 51, so 0x33 on top.
uint32_t SliderAlpha(uint32_t nRgb, float fRatio, float fAlpha)
{
    return (nRgb & 0xFFFFFFu) | (uint32_t(std::clamp(int(fRatio * fAlpha), 0, 255)) << 24);
}

// A colour of the 2D path: each channel halved (0x80 is full intensity).
uint32_t HalveChannels(uint32_t nRgb)
{
    // The mask drops the low bit that each channel shifts into its neighbour: 0x615017 shifts to
    // 0x30A80B and masks to 0x30280B. The top byte is lost too, so SliderAlpha has to supply the
    // alpha afterwards.
    return (nRgb >> 1) & 0x7F7F7Fu;
}
} // namespace

CButtonQuantitySelection::CButtonQuantitySelection()
{
    FormatSliderLabel(m_aMinLabel, 0, false);
    FormatSliderLabel(m_aMaxLabel, 100, false);
}

CButtonQuantitySelection::CButtonQuantitySelection(float x, float y, float fWidth, float fHeight, float fBarHeight,
                                                   float fLabelSize)
    : CButtonQuantitySelection()
{
    m_Rect = {x, y, fWidth, fHeight};
    m_nPlacement = 0;
    m_nPanelColour = kBackColour;
    m_fClickDelay = kClickDelay;
    m_bDraggable = false;
    m_bPointerMagnet = true;
    m_fBarHeight = fBarHeight;
    m_fLabelSize = fLabelSize;
}

void CButtonQuantitySelection::UpdateFraction()
{
    // An empty range has no defined fraction: the slider stands at its start.
    m_fFraction = m_nMaximum > m_nMinimum
                      ? float(m_nValue - m_nMinimum) / float(m_nMaximum - m_nMinimum)
                      : 0.0f;
    FormatSliderLabel(m_aValueLabel, m_nValue, m_bPercent);
}

// A value pushed up by a higher minimum does not come back when the minimum drops again. From
// 0..100, SetMinimum(200) alone gives the value 200, and a following SetMaximum(300) keeps it.
void CButtonQuantitySelection::SetMinimum(int32_t nMinimum)
{
    m_nMinimum = nMinimum;
    FormatSliderLabel(m_aMinLabel, nMinimum, false);
    SetValue(m_nValue);
}

void CButtonQuantitySelection::SetMaximum(int32_t nMaximum)
{
    m_nMaximum = nMaximum;
    FormatSliderLabel(m_aMaxLabel, nMaximum, false);
    SetValue(m_nValue);
}

void CButtonQuantitySelection::SetValue(int32_t nValue)
{
    // std::clamp is undefined when its low bound exceeds the high one, so a reversed range, as may
    // stand between a SetMinimum and a SetMaximum, takes the minimum instead.
    m_nValue = m_nMaximum >= m_nMinimum ? std::clamp(nValue, m_nMinimum, m_nMaximum) : m_nMinimum;
    UpdateFraction();
}

void CButtonQuantitySelection::SetFromFraction(float fFraction)
{
    // A fraction that is not finite becomes 0, positive infinity included. The snap also absorbs
    // points beside the button, for which RelativeX gives less than 0 or more than 1.
    if (!std::isfinite(fFraction) || fFraction < kSnapLow)
        fFraction = 0.0f;
    else if (fFraction > kSnapHigh)
        fFraction = 1.0f;
    // Half a step and a floor round to the nearest step: 0.26 over 0..10 makes 3.1, so 3. Floor
    // also holds below zero: 0.26 over -10..0 makes -6.9, so -7, where a plain cast would give -6.
    const float fValue = float(m_nMaximum - m_nMinimum) * fFraction + float(m_nMinimum) + 0.5f;
    SetValue(int32_t(std::floor(fValue)));
}

float CButtonQuantitySelection::RelativeX(float x) const
{
    // The offset is the one Draw adds, so the point is measured against the button as shown: left
    // edge 100, width 200, scroll -50 and point 150 give 0.5. The result is not clamped.
    const float sx = m_pOwner ? m_pOwner->GetScrollX() : 0.0f;
    return m_Rect.fWidth > 0.0f ? (x - (m_Rect.fX + sx)) / m_Rect.fWidth : 0.0f;
}

void CButtonQuantitySelection::Update(float dt)
{
    CGameButton::Update(dt);
    if (GetState() != e_ButtonState_Pressed)
    {
        m_bPointerArmed = true;
        return;
    }
    if (!m_bPointerArmed)
        return;
    // Disarmed before the checks below, so a press without a usable pointer is used up as well: a
    // pointer that turns up later in the same hold changes nothing until a frame out of the
    // pressed state arms the slider again.
    m_bPointerArmed = false;
    const CEIHM_Menu* pMenu = GetMenu();
    const CEIHM_InputStatus* pInput = CEIHM_InputStatus::Get();
    if (!pMenu || !pInput)
        return;
    const int32_t nPointer = pMenu->m_nLastPointer;
    float px = 0.0f, py = 0.0f;
    if (nPointer >= CEIHM_InputStatus::kMouseDevice && nPointer < CEIHM_InputStatus::kFirstPadDevice)
        pInput->GetMouseDesign(0, &px, &py);
    else if (nPointer >= CEIHM_InputStatus::kFirstPadDevice && nPointer <= 12)
    {
        const CEIHM_InputStatus::SPadDevice* pPad = pInput->GetPad(nPointer - CEIHM_InputStatus::kFirstPadDevice);
        if (!pPad)
            return;
        pInput->VirtualToDesign(pPad->fPointerX, pPad->fPointerY, 0, &px, &py);
    }
    else
        return;
    SetFromFraction(RelativeX(px));
    CGameMenu::PlayMenuSound(kInterfaceSoundClick);
}

void CButtonQuantitySelection::Draw()
{
    if (!IsVisible())
        return;
    CEIHM_DrawInterface& draw = GetDrawInterface();
    const CEIHM_Menu* pMenu = GetMenu();
    const float fRatio = pMenu ? pMenu->GetTransitionRatio() : 1.0f;
    const float sx = m_pOwner ? m_pOwner->GetScrollX() : 0.0f, sy = m_pOwner ? m_pOwner->GetScrollY() : 0.0f;
    const float x = m_Rect.fX, y = m_Rect.fY, w = m_Rect.fWidth, h = m_Rect.fHeight;
    const float bx = x + sx + kBarInset, bw = w - 2.0f * kBarInset;
    // Range labels move the bar to the top inset to make room: with height 40 and bar height 10 it
    // starts 4 below the top edge with them, 15 without.
    const float by = m_nRangeLabelMode != e_RangeLabels_None ? y + sy + kBarInset : y + sy + (h - m_fBarHeight) * 0.5f;

    // Panel, track and fill go back to front. This class leaves m_PanelRegion at its -1, so the
    // base draw at the end paints no second panel over them.
    draw.DrawQuad(x + sx, y + sy, w, h, kSliderWhole, MenuSprites::kBlankTexture,
                  SliderAlpha(m_nPanelColour, fRatio, float(m_nPanelColour >> 24)));
    draw.DrawQuad(bx, by, bw, m_fBarHeight, kSliderWhole, MenuSprites::kBlankTexture,
                  SliderAlpha(HalveChannels(m_nTrackColour), fRatio, 102.0f));
    draw.DrawMenuSprite(kFillSprite, true, bx, by, bw * m_fFraction, 1.0f, SliderAlpha(0x808080u, fRatio, 255.0f), false);

    const uint32_t nLabel = SliderAlpha(kRangeLabelColour, fRatio, 255.0f);
    if (m_nRangeLabelMode != e_RangeLabels_None)
    {
        float wMin = 0.0f, hMin = 0.0f, wMax = 0.0f, hMax = 0.0f;
        CEIHM_DrawInterface::MeasureText(m_aMinLabel, kDefaultFontId, m_fLabelSize, &wMin, &hMin);
        CEIHM_DrawInterface::MeasureText(m_aMaxLabel, kDefaultFontId, m_fLabelSize, &wMax, &hMax);
        // These starting positions serve the below mode and any unlisted value; the branches
        // replace them for the other two modes.
        float xMin = bx, yMin = by + m_fBarHeight - 0.05f * h, xMax = bx + w - wMax - 10.0f, yMax = yMin;
        if (m_nRangeLabelMode == e_RangeLabels_Above)
        {
            xMin = bx - wMin * 0.5f;
            yMin = by - hMin - 0.05f * h;
            xMax = bx + w - wMax * 0.5f;
            yMax = by - hMax - 0.05f * h;
        }
        else if (m_nRangeLabelMode == e_RangeLabels_Ends)
        {
            xMin = bx - wMin - 0.1f * w;
            yMin = y + h * 0.5f - hMin * 0.5f;
            xMax = bx + w + 0.1f * w;
            yMax = y + h * 0.5f - hMax * 0.5f;
        }
        draw.DrawText(xMin, yMin, m_aMinLabel, kDefaultFontId, m_fLabelSize, nLabel, 0.0f, 0xFF000000u);
        draw.DrawText(xMax, yMax, m_aMaxLabel, kDefaultFontId, m_fLabelSize, nLabel, 0.0f, 0xFF000000u);
    }
    if (m_nValueLabelMode != e_ValueLabel_None)
    {
        float wValue = 0.0f, hValue = 0.0f;
        const float fValueSize = GetValueLabelSize();
        CEIHM_DrawInterface::MeasureText(m_aValueLabel, kDefaultFontId, fValueSize, &wValue, &hValue);
        float yValue = by + m_fBarHeight + 0.1f * h;
        if (m_nValueLabelMode == e_ValueLabel_Above)
            yValue = by - hValue - 0.1f * h;
        else if (m_nValueLabelMode == e_ValueLabel_Centred)
            yValue = y + h * 0.5f - hValue * 0.5f;
        draw.DrawText(bx + w * 0.5f - wValue * 0.5f, yValue, m_aValueLabel, kDefaultFontId, fValueSize,
                      SliderAlpha(kValueLabelColour, fRatio, 255.0f), 0.1f, 0xFF000000u);
    }
    CGameButton::Draw();
}
