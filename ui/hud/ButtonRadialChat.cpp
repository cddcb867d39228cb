/*
 * One phrase button of the radial chat wheel, or its centre. Selection depends on the direction of
 * the wheel's pointer rather than on the button's rectangle, which serves only for drawing.
 * SetDirection must supply the direction before a button outside the centre can be hit, and
 * SetPhrase the text before a caption appears. Draw then picks colour and size by button state and
 * fades with the wheel.
 */
#include "ui/hud/ButtonRadialChat.h"

#include "engine/foundation/resources/FontIds.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/hud/HudRadialChat.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32_t kBackgroundColour = 0x000000u;
constexpr uint32_t kBlankTexture = 0x10000u;
} // namespace

CButtonRadialChat::CButtonRadialChat(const CHUDRadialChat* pWheel, float x, float y, float fWidth, float fHeight,
                                     bool bCentre, bool bBackground)
    : m_pWheel(pWheel), m_bCentre(bCentre), m_bBackground(bBackground)
{
    SRect rect;
    rect.fX = x, rect.fY = y, rect.fWidth = fWidth, rect.fHeight = fHeight;
    Place(rect, 0);
    m_bDraggable = false;
}

// Default, normal and disabled share one look, highlighted and pressed the other. Draw takes only
// text, font, size and colour from the caption and works out the position from m_Rect itself.
void CButtonRadialChat::SetPhrase(const GlyphCode* pText)
{
    SCaption c;
    c.pText = pText;
    c.fX = m_Rect.fX;
    c.fY = m_Rect.fY;
    c.nFont = int32_t(kDefaultFontId);
    c.fMaxWidth = m_Rect.fWidth - kCaptionMargin;
    c.nAlignment = 3;
    c.nColour = kCaptionColour;
    c.fSize = kCaptionSize;
    SetCaption(e_ButtonState_Default, c);
    SetCaption(e_ButtonState_Normal, c);
    SetCaption(e_ButtonState_Disabled, c);
    c.nColour = kPointedCaptionColour;
    c.fSize = kPointedCaptionSize;
    SetCaption(e_ButtonState_Highlighted, c);
    SetCaption(e_ButtonState_Pressed, c);
}

// The direction must have length 1, because HitTest compares its dot product with a cosine.
// fSector is the full angle of the sector in radians.
void CButtonRadialChat::SetDirection(float fX, float fY, float fSector)
{
    m_afDirection[0] = fX;
    m_afDirection[1] = fY;
    m_fSector = fSector;
}

bool CButtonRadialChat::HitTest(float, float) const
{
    // The wheel's pointer, not the point the matrix tests: the mouse from the centre or the pad's stick.
    float x = 0.0f, y = 0.0f;
    if (!m_pWheel || !m_pWheel->GetPointerOffset(&x, &y))
        return false;
    // Each axis is tested on its own, so the centre zone is a square. The centre button and the
    // outer ones split the plane here and cannot both be hit.
    const bool bOutside =
        std::fabs(x) / CHUDRadialChat::kCentreZone > 1.0f || std::fabs(y) / CHUDRadialChat::kCentreZone > 1.0f;
    if (m_bCentre)
        return !bOutside;
    if (!bOutside)
        return false;
    // Cannot be zero: outside the centre zone at least one offset is non-zero.
    const float fLength = std::sqrt(x * x + y * y);
    // The dot product of two unit vectors is the cosine of the angle between them, so a hit means
    // lying within half a sector of the direction. With eight sectors of pi/4 the limit is
    // cos(22.5 degrees), about 0.924.
    return x / fLength * m_afDirection[0] + y / fLength * m_afDirection[1] > std::fabs(std::cos(m_fSector * 0.5f));
}

void CButtonRadialChat::Draw()
{
    const CEIHM_ButtonMatrix* pMatrix = GetOwner();
    if (!IsVisible() || (pMatrix && !pMatrix->IsVisible()))
        return;
    const int32_t nState = GetState();
    const bool bLit = nState == e_ButtonState_Highlighted || nState == e_ButtonState_Pressed;
    const float fRatio = m_pWheel ? m_pWheel->GetTransitionRatio() : 1.0f;
    // Alpha goes in the top byte: halfway through the transition a lit button gets 127 and another
    // 64. The clamp keeps the product within one byte.
    const uint32_t nAlpha = uint32_t(std::clamp(fRatio, 0.0f, 1.0f) * (bLit ? 255.0f : 128.0f)) << 24;
    CEIHM_DrawInterface& draw = GetDrawInterface();
    if (m_bBackground)
    {
        const float aUv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        draw.DrawQuad(m_Rect.fX, m_Rect.fY, m_Rect.fWidth, m_Rect.fHeight, aUv, kBlankTexture, nAlpha | kBackgroundColour);
    }
    const SCaption& caption = GetCaption(nState);
    if (!caption.pText || !caption.pText[0])
        return;
    // The caption shrinks by half a unit until it fits.
    float fSize = caption.fSize;
    // The loop also stops when the text cannot be measured, keeping the size reached so far, and
    // never goes below 1.
    for (float w = 0.0f, h = 0.0f; fSize > 1.0f; fSize = std::max(1.0f, fSize - kShrinkStep))
        if (!CEIHM_DrawInterface::MeasureText(caption.pText, uint32_t(caption.nFont), fSize, &w, &h) ||
            w <= m_Rect.fWidth - kCaptionMargin)
            break;
    const float dx = m_afDirection[0];
    // Phrases to the right of the wheel start at their left edge and those to the left end at
    // their right edge, so both grow away from the centre. Near-vertical directions are centred.
    const int32_t nAlign = m_bCentre ? e_TextAlignCentre
                           : dx > kDirectionDeadBand  ? e_TextAlignLeft
                           : dx < -kDirectionDeadBand ? e_TextAlignRight
                                                      : e_TextAlignCentre;
    const float x = nAlign == e_TextAlignLeft    ? m_Rect.fX
                    : nAlign == e_TextAlignRight ? m_Rect.fX + m_Rect.fWidth
                                                 : m_Rect.fX + m_Rect.fWidth * 0.5f;
    // Half of the height left over by the shrunken size goes above the text. The caption's own
    // alpha is masked off in favour of the fade.
    draw.DrawTextAligned(x, m_Rect.fY + (m_Rect.fHeight - fSize) * 0.5f, nAlign, caption.pText,
                         uint32_t(caption.nFont), fSize, (caption.nColour & 0xFFFFFFu) | nAlpha);
}
