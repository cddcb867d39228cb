/*
 * Draws the interface's text, quads and sprites from design coordinates, a layout space that is
 * scaled about its centre by the GUI scale and then mapped to the display. Quads and sprites pass
 * through DesignToScreen and reach the draw lists as screen fractions, while text keeps design
 * units and relies on the reference size the constructor gives the font code. World positions go
 * the opposite way: a camera projects them and ViewToScreen turns the result into design units for
 * the same drawing methods. The clip zone, negative for none, is shared state that sends draws
 * through the viewport effect, with quad colours doubled to match.
 */
#include "ui/framework/drawing/DrawInterface.h"

#include <atomic>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/text/FontDrawTarget.h"
#include "engine/foundation/text/ZorvFont.h"
#include "engine/foundation/math/Angles.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/EngineExtensions/2DViewport/InterfaceEffects.h"
#include "engine/render/effects/EffectUploads.h"
#include "engine/scene/camera/CameraMath.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/material/Semantic.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/SpriteBatch.h"
#include "game/entities/presentation/GameDrawLayers.h"
#include "engine/foundation/resources/ResourceTexture.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/drawing/MenuSpriteTable.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

namespace
{
// The id of the last font found missing, so that a missing font is logged once and not every frame.
std::atomic<uint32_t> s_nMissingFontLogged{0};

CEIHM_DrawInterface* s_pInstalled = nullptr; // set at start-up, before the threads that draw

constexpr int32_t kDrawInterfaceWholeDisplay = 1;   // the quad's corners are fractions of the whole display
constexpr int32_t kDrawInterfaceClipZoneSemantic = 4; // engine semantic: the clip zone of a viewport draw

// The display's height in design units (the design width across the display).
float DrawInterfaceDisplayHeight()
{
    const IFontDrawTarget* pTarget = GetFontDrawTarget();
    const float w = pTarget ? float(pTarget->GetDisplayWidth()) : 0.0f;
    const float h = pTarget ? float(pTarget->GetDisplayHeight()) : 0.0f;
    // A design unit covers the same number of pixels on both axes, so a 16:9 display is 0.5625 *
    // kDesignWidth units high. Without a target, or with an empty one, the design height stands in
    // and the later divisions by this result stay defined.
    return w > 0.0f && h > 0.0f ? CEIHM_DrawInterface::kDesignWidth * h / w : CEIHM_DrawInterface::kDesignHeight;
}
} // namespace

SEIHM_TextParams SEIHM_TextParams::FromFlags(const int32_t* pFlags4)
{
    SEIHM_TextParams p;
    // A null pointer keeps the default parameters; otherwise four consecutive integers are read.
    if (pFlags4)
    {
        p.m_fShaderValue = float(pFlags4[0]);
        p.m_nLayoutMode = pFlags4[1];
        p.m_bNested = pFlags4[2] != 0;
        p.m_nLayer = pFlags4[3];
    }
    return p;
}

CEIHM_DrawInterface::CEIHM_DrawInterface()
{
    // Text is handed to the font in design units, so the font code must know this reference size
    // before the first text is drawn.
    SetFontReferenceSize2D(kDesignWidth, kDesignHeight);
}

CZorvFont* CEIHM_DrawInterface::PrepareFont(uint32_t nFontId, float fSize)
{
    CZorvFont* pFont = GetResourceFont(nFontId);
    if (!pFont)
    {
        // The exchange reads and replaces the id in one step, so when several threads miss the
        // same font together only one of them logs it.
        if (s_nMissingFontLogged.exchange(nFontId) != nFontId)
            LogPrintf("CEIHM_DrawInterface: font 0x%x not loaded, its texts are not drawn\n", nFontId);
        return nullptr;
    }
    // The size is set on the font object itself, so the measuring or drawing must follow before
    // another call gives that font a different size.
    pFont->SetSize(fSize);
    return pFont;
}

bool CEIHM_DrawInterface::MeasureText(const GlyphCode* pText, uint32_t nFontId, float fSize, float* pWidth,
                                      float* pHeight)
{
    *pWidth = *pHeight = 0.0f;
    // Null text and a missing font both end in false with zero sizes, which the aligning callers
    // take as nothing to draw.
    CZorvFont* pFont = pText ? PrepareFont(nFontId, fSize) : nullptr;
    if (!pFont)
        return false;
    // The size is measured without the GUI scale. DrawText later scales position and font size
    // together, so offsets worked out from this size stay right.
    CZorvFont::GetTextSize(pFont, pText, pWidth, pHeight, false);
    // The glyph drawing stretches advances by the font's x scale and its coordinate frame.
    *pWidth *= pFont->m_fXScale * pFont->m_fScaleX;
    *pHeight *= pFont->m_fScaleY;
    return true;
}

void CEIHM_DrawInterface::DrawText(float x, float y, const GlyphCode* pText, uint32_t nFontId, float fSize,
                                   uint32_t nColour, float fOutlineWidth, uint32_t nOutlineColour,
                                   const SEIHM_TextParams& params)
{
    // This cheap rejection works on the unscaled design position and comes before the font lookup,
    // so long scrolled lists cost little for their hidden rows.
    if (m_nClipZone >= 0 && IsTextOutsideClip(y, fSize))
        return;
    // The GUI scale shrinks the text around the design centre as it does the quads; the font's coordinate
    // frame maps the scaled design point to the display.
    const float s = GetGuiScale();
    CZorvFont* pFont = pText ? PrepareFont(nFontId, fSize * s) : nullptr;
    if (!pFont)
        return;
    // With s = 0.5, x = 0 moves to a quarter of the design width while the middle stays in the
    // middle. DesignToScreen uses the same formula, which keeps text and quads together when the
    // scale changes.
    const float fX = s * x + (kDesignWidth - kDesignWidth * s) * 0.5f;
    const float fY = s * y + (kDesignHeight - kDesignHeight * s) * 0.5f;
    // The colour lives in the font object, so it is put back after the draw; otherwise it would
    // leak into the next user of this font.
    const uint32_t nPrevious = pFont->m_nColour;
    pFont->m_nColour = nColour;
    // Inside a clip zone the text's commands carry the zone: the viewport effect cuts them at its edges.
    auto* pRecorder = m_nClipZone >= 0 ? dynamic_cast<CFontDrawRecorder*>(GetFontDrawTarget()) : nullptr;
    // The earlier value is kept and restored after the draw, since a zone left on the recorder
    // would also mark later text that is outside any zone.
    const float fPreviousZone = pRecorder ? pRecorder->GetFifthSemanticValue() : -1.0f;
    if (pRecorder)
        pRecorder->SetFifthSemanticValue(float(m_nClipZone));
    pFont->DrawTextBatched(fX, fY, pText, fOutlineWidth, nOutlineColour, params.m_fShaderValue, params.m_nLayoutMode,
                           params.m_bNested, params.m_nLayer);
    if (pRecorder)
        pRecorder->SetFifthSemanticValue(fPreviousZone);
    pFont->m_nColour = nPrevious;
}

void CEIHM_DrawInterface::DrawTextCentred(float x, float y, const GlyphCode* pText, uint32_t nFontId, float fSize,
                                          uint32_t nColour, float fOutlineWidth, uint32_t nOutlineColour,
                                          const SEIHM_TextParams& params)
{
    float w = 0.0f, h = 0.0f;
    if (!MeasureText(pText, nFontId, fSize, &w, &h))
        return;
    // DrawText takes the top left corner, so half the measured size is taken off on both axes.
    DrawText(x - w * 0.5f, y - h * 0.5f, pText, nFontId, fSize, nColour, fOutlineWidth, nOutlineColour, params);
}

void CEIHM_DrawInterface::DrawTextAligned(float x, float y, int32_t nAlign, const GlyphCode* pText, uint32_t nFontId,
                                          float fSize, uint32_t nColour, float fOutlineWidth, uint32_t nOutlineColour,
                                          const SEIHM_TextParams& params)
{
    // Values other than centre and right count as left, which needs no measuring. Only x is
    // shifted here; y stays the top of the text for every alignment.
    if (nAlign == e_TextAlignCentre || nAlign == e_TextAlignRight)
    {
        float w = 0.0f, h = 0.0f;
        if (!MeasureText(pText, nFontId, fSize, &w, &h))
            return;
        x -= nAlign == e_TextAlignCentre ? w * 0.5f : w;
    }
    DrawText(x, y, pText, nFontId, fSize, nColour, fOutlineWidth, nOutlineColour, params);
}

void CEIHM_DrawInterface::DrawString(float x, float y, int32_t nAlign, const char* pText, uint32_t nFontId,
                                     float fSize, uint32_t nColour)
{
    if (!pText)
        return;
    // The glyphs live on the stack until this call returns, and the capacity handed to the
    // conversion is the full array size.
    GlyphCode aGlyphs[kMaxStringLength + 1];
    CZorvFont::ToGlyphs(pText, aGlyphs, kMaxStringLength + 1);
    DrawTextAligned(x, y, nAlign, aGlyphs, nFontId, fSize, nColour);
}

void CEIHM_DrawInterface::DrawQuad(float x, float y, float fWidth, float fHeight, const float (&aUv)[4],
                                   uint32_t nTexture, uint32_t nColour)
{
    // Alignment 0 centres the design area vertically on the display, and a negative scale asks for
    // the current GUI scale.
    DrawQuadAligned(x, y, fWidth, fHeight, aUv, nTexture, nColour, 0, -1.0f);
}

void CEIHM_DrawInterface::DrawQuadAligned(float x, float y, float fWidth, float fHeight, const float (&aUv)[4],
                                          uint32_t nTexture, uint32_t nColour, int32_t nAlignment, float fScale)
{
    // The viewport effect takes the colour as it is, where the 2D one counts red, green and blue twice (0x80
    // a channel leaves the texel as it is): a clipped quad's channels are doubled to look the same.
    if (m_nClipZone >= 0)
    {
        // Alpha is kept and the other channels stop at 0xFF instead of carrying into their
        // neighbour: 0xFF804020 becomes 0xFFFF8040. DrawInterfaceClipColour does the same for the
        // other quad path, so the two must change together.
        uint32_t nDoubled = nColour & 0xFF000000u;
        for (int nShift = 0; nShift < 24; nShift += 8)
            nDoubled |= std::min<uint32_t>(((nColour >> nShift) & 0xFFu) * 2u, 0xFFu) << nShift;
        nColour = nDoubled;
    }
    float l = 0.0f, t = 0.0f, r = 0.0f, b = 0.0f;
    // The mapping only scales and shifts, so two opposite corners are enough to give all four of
    // an axis-aligned quad.
    DesignToScreen(x, y, nAlignment, fScale, &l, &t);
    DesignToScreen(x + fWidth, y + fHeight, nAlignment, fScale, &r, &b);
    const float aCorners[4][2] = {{l, t}, {r, t}, {l, b}, {r, b}};
    const float aTexels[4][2] = {{aUv[0], aUv[1]}, {aUv[2], aUv[1]}, {aUv[0], aUv[3]}, {aUv[2], aUv[3]}};
    DynamicDraw* pDraw = SubmitQuadToDrawLists(aCorners, aTexels, nColour, ResourceTextureHandle(nTexture), true,
                                               e_GameLayer_Screen2D, kDrawInterfaceWholeDisplay);
    if (!pDraw || m_nClipZone < 0)
        return;
    // Inside a clip zone the quad is drawn by the viewport effect, which cuts it at the zone's edges.
    const float fZone = float(m_nClipZone);
    // The effect is switched only once the zone value is attached to the draw, because the
    // viewport effect needs that value to know where to cut.
    if (AddSemanticValue(EngineSemantic(kDrawInterfaceClipZoneSemantic), &fZone, &pDraw->m_pParameters,
                         MorvaEngine::GetFrameArena()))
        pDraw->m_pfnCallback = &Draw2DViewport;
}

void CEIHM_DrawInterface::DrawQuadTurned(float x, float y, float fWidth, float fHeight, const float (&aUv)[4],
                                         uint32_t nTexture, uint32_t nColour, int32_t nAlignment, float fAngle)
{
    if (fAngle == 0.0f || m_nClipZone >= 0)
    {
        // Clip zones take axis-aligned quads only.
        DrawQuadAligned(x, y, fWidth, fHeight, aUv, nTexture, nColour, nAlignment, -1.0f);
        return;
    }
    float aCorners[4][2];
    // The corners are turned in design units, where both axes have equal scale. Turning them as
    // screen fractions would shear the quad on a display that is not square.
    TurnQuadCorners(x, y, fWidth, fHeight, fAngle, aCorners);
    for (float(&corner)[2] : aCorners)
        DesignToScreen(corner[0], corner[1], nAlignment, -1.0f, &corner[0], &corner[1]);
    const float aTexels[4][2] = {{aUv[0], aUv[1]}, {aUv[2], aUv[1]}, {aUv[0], aUv[3]}, {aUv[2], aUv[3]}};
    SubmitQuadToDrawLists(aCorners, aTexels, nColour, ResourceTextureHandle(nTexture), true, e_GameLayer_Screen2D,
                          kDrawInterfaceWholeDisplay);
}

void CEIHM_DrawInterface::TurnQuadCorners(float x, float y, float fWidth, float fHeight, float fAngle,
                                          float (&aOut)[4][2])
{
    // The quad turns about its own centre, with the angle in radians. The output order is
    // left-top, right-top, left-bottom, right-bottom, matching the texel order in DrawQuadTurned.
    const float cx = x + fWidth * 0.5f, cy = y + fHeight * 0.5f;
    const float c = std::cos(fAngle), s = std::sin(fAngle);
    const float aOffsets[4][2] = {{-fWidth * 0.5f, -fHeight * 0.5f},
                                  {fWidth * 0.5f, -fHeight * 0.5f},
                                  {-fWidth * 0.5f, fHeight * 0.5f},
                                  {fWidth * 0.5f, fHeight * 0.5f}};
    for (int32_t i = 0; i < 4; ++i)
    {
        // Counter-clockwise on a screen whose y grows downwards.
        const float dx = aOffsets[i][0], dy = aOffsets[i][1];
        // At a quarter turn c is 0 and s is 1, so an offset of (1, 0) becomes (0, -1): the right
        // side moves to the top.
        aOut[i][0] = cx + dx * c + dy * s;
        aOut[i][1] = cy - dx * s + dy * c;
    }
}

float CEIHM_DrawInterface::GetGuiScale()
{
    const CEIHM_InputStatus* pInput = CEIHM_InputStatus::Get();
    // Without an input status the layout is unscaled. ViewToScreen divides by this value, so it
    // must not be zero.
    return pInput ? pInput->GetGuiScale() : 1.0f;
}

float CEIHM_DrawInterface::GetDisplayDesignHeight()
{
    return DrawInterfaceDisplayHeight();
}

void CEIHM_DrawInterface::DesignToScreen(float x, float y, int32_t nAlignment, float fScale, float* pOutX,
                                         float* pOutY)
{
    const float W = kDesignWidth, H = kDesignHeight;
    // Only negative values select the GUI scale; zero is taken literally and collapses everything
    // onto the design centre.
    const float s = fScale >= 0.0f ? fScale : GetGuiScale();
    const float E = DrawInterfaceDisplayHeight();
    // Alignment 0 centres the design area in the display's height, 2 puts its bottom on the
    // display's bottom, and other values keep its top at the display's top. With E = 0.75 * H the
    // shifts are -H/8, -H/4 and 0.
    const float t = nAlignment == 0 ? (E - H) * 0.5f : nAlignment == 2 ? E - H : 0.0f;
    if (pOutX)
        *pOutX = (s * x + (W - W * s) * 0.5f) / W;
    // The factors reduce to a division by E, so the result is a fraction of the real display
    // height. With s = 1, alignment 0 and E = 0.75 * H, y = H/2 gives (0.5 - 0.125) / 0.75 = 0.5,
    // the middle. Either output pointer may be null.
    if (pOutY)
        *pOutY = (s * y + (H - H * s) * 0.5f + t) / H * (H / E);
}

namespace
{
// A colour as the viewport effect takes it: where the 2D one counts red, green and blue twice (0x80 a channel
// leaves the texel as it is), a clipped draw's channels are doubled to look the same.
uint32_t DrawInterfaceClipColour(uint32_t nColour)
{
    // A channel of 0x40 becomes 0x80, and 0x90 stops at 0xFF.
    uint32_t nDoubled = nColour & 0xFF000000u;
    for (int nShift = 0; nShift < 24; nShift += 8)
        nDoubled |= std::min<uint32_t>(((nColour >> nShift) & 0xFFu) * 2u, 0xFFu) << nShift;
    return nDoubled;
}

// One quad (corners in the 2D shader's order: left-top, right-top, left-bottom, right-bottom, in screen
// fractions) with its colours and blend mode; inside a clip zone through the viewport effect.
void DrawInterfaceSubmit(const float (&aScreen)[4][2], const float (&aTexels)[4][2], const uint32_t (&aColours)[4],
                         uint32_t nTexture, int32_t nBlendMode, int32_t nClipZone)
{
    uint32_t aUsed[4];
    for (int32_t i = 0; i < 4; ++i)
        aUsed[i] = nClipZone >= 0 ? DrawInterfaceClipColour(aColours[i]) : aColours[i];
    // The blend mode is limited to 0 to 6 and travels as a float, so an out-of-range mode falls to
    // the nearest end of that range.
    DrawCommand* pCommand = SubmitQuadCommandToDrawLists(aScreen, aTexels, aUsed, ResourceTextureHandle(nTexture),
                                                         float(std::clamp(nBlendMode, 0, 6)), e_GameLayer_Screen2D,
                                                         kDrawInterfaceWholeDisplay);
    if (!pCommand || nClipZone < 0)
        return;
    // The cast relies on quad commands carrying a DynamicDraw as their payload; a submit function
    // that stored another type there would break it.
    DynamicDraw* pDraw = static_cast<DynamicDraw*>(pCommand->m_pPayload);
    const float fZone = float(nClipZone);
    if (AddSemanticValue(EngineSemantic(kDrawInterfaceClipZoneSemantic), &fZone, &pDraw->m_pParameters,
                         MorvaEngine::GetFrameArena()))
        pDraw->m_pfnCallback = &Draw2DViewport;
}

// The point of the unit square's border at the angle (counter-clockwise on the screen, y downwards).
void DrawInterfaceSquarePoint(float fAngle, float* pX, float* pY)
{
    // The sine is negated because y grows downwards. Dividing by the larger component pushes the
    // point from the circle to the square: 45 degrees gives (1, -1), the right-top corner, and 0
    // degrees gives (1, 0).
    const float c = std::cos(fAngle), s = -std::sin(fAngle);
    const float m = std::max(std::fabs(c), std::fabs(s));
    *pX = m > 0.0f ? c / m : 0.0f;
    *pY = m > 0.0f ? s / m : 0.0f;
}
} // namespace

void CEIHM_DrawInterface::DrawQuadColours(const float (&aCorners)[4][2], const float (&aUv)[4], uint32_t nTexture,
                                          const uint32_t (&aColours)[4], int32_t nBlendMode, int32_t nAlignment,
                                          float fScale, float fAngle)
{
    // The pivot is the mean of the four corners, so quads that are not rectangles also turn about
    // their middle.
    const float px = (aCorners[0][0] + aCorners[1][0] + aCorners[2][0] + aCorners[3][0]) * 0.25f;
    const float py = (aCorners[0][1] + aCorners[1][1] + aCorners[2][1] + aCorners[3][1]) * 0.25f;
    const float c = std::cos(fAngle), s = std::sin(fAngle);
    // Corner i of the design order (LT, RT, RB, LB) goes to the shader's slot (LT, RT, LB, RB).
    constexpr int32_t kSlot[4] = {0, 1, 3, 2};
    // These texels follow the design order, clockwise from the left-top, which differs from the
    // order DrawQuadAligned uses. Corners, texels and colours all go through kSlot, since
    // reordering only one of them would twist the image or swap its colours.
    const float aTexelOf[4][2] = {{aUv[0], aUv[1]}, {aUv[2], aUv[1]}, {aUv[2], aUv[3]}, {aUv[0], aUv[3]}};
    float aScreen[4][2], aTexels[4][2];
    uint32_t aSlotColours[4];
    for (int32_t i = 0; i < 4; ++i)
    {
        const float dx = aCorners[i][0] - px, dy = aCorners[i][1] - py;
        // This is the same counter-clockwise turn as in TurnQuadCorners; an angle of 0 leaves the
        // corners where they are.
        const float x = dy * s + dx * c + px;
        const float y = dy * c - dx * s + py;
        float* pScreen = aScreen[kSlot[i]];
        DesignToScreen(x, y, nAlignment, fScale, &pScreen[0], &pScreen[1]);
        aTexels[kSlot[i]][0] = aTexelOf[i][0], aTexels[kSlot[i]][1] = aTexelOf[i][1];
        aSlotColours[kSlot[i]] = aColours[i];
    }
    DrawInterfaceSubmit(aScreen, aTexels, aSlotColours, nTexture, nBlendMode, m_nClipZone);
}

int32_t CEIHM_DrawInterface::ArcFanPoints(float x, float y, float fHalfWidth, float fHalfHeight, float fStartAngle,
                                          float fEndAngle, float (*pOut)[2], int32_t nMax)
{
    // Angles are taken on the unit square and stretched afterwards, so 45 degrees meets the
    // rectangle's corner whatever its proportions.
    const float fSweep = AngleDistance(fStartAngle, fEndAngle);
    // The negated comparison also turns away a NaN sweep. At least two places are needed, for the
    // start and the end point.
    if (!pOut || nMax < 2 || !(fSweep > 0.0f))
        return 0;
    const float fTurn = float(AngleTurnSign(fStartAngle, fEndAngle));
    constexpr float kTwoPi = 6.28318531f;
    int32_t n = 0;
    const auto put = [&](float fAngle) {
        float u = 0.0f, v = 0.0f;
        DrawInterfaceSquarePoint(fAngle, &u, &v);
        if (n < nMax)
            pOut[n][0] = x + u * fHalfWidth, pOut[n][1] = y + v * fHalfHeight, ++n;
    };
    put(fStartAngle);
    // The corners the sweep passes, in its order: their turn from the start, the sweep's way.
    float aCorner[4];
    for (int32_t k = 0; k < 4; ++k)
    {
        // The corners lie at odd multiples of a quarter of pi. Multiplying by the turn sign
        // measures the distance in the direction of the sweep, so both directions share the code
        // below.
        float d = std::fmod(fTurn * (0.78539816f * float(2 * k + 1) - fStartAngle), kTwoPi);
        // The remainder keeps the sign of its input, so negative distances are lifted by a full
        // turn. Starting at pi with a turn of 1, the first corner is at -2.356 and becomes 3.927.
        aCorner[k] = d < 0.0f ? d + kTwoPi : d;
    }
    // The distances are in order only for some start angles, and the fan needs its corners in the
    // order the sweep meets them.
    std::sort(aCorner, aCorner + 4);
    // Corners exactly at the start or end are skipped, since those points are added anyway, and
    // one place is held back for the end point. From 0 with a turn of 1 and a sweep of pi/2, only
    // the corner at 0.785 passes, giving three points and two triangles.
    for (const float d : aCorner)
        if (d > 0.0f && d < fSweep && n < nMax - 1)
            put(fStartAngle + fTurn * d);
    put(fEndAngle);
    return n;
}

void CEIHM_DrawInterface::DrawSpriteArc(float x, float y, const SSpriteRecord& sprite, float fSpriteScale,
                                        uint32_t nColour, int32_t nBlendMode, float fStartAngle, float fEndAngle,
                                        int32_t nAlignment, float fScale)
{
    float w = 0.0f, h = 0.0f;
    if (!GetSpriteSize(sprite, &w, &h))
        return;
    const float hw = w * fSpriteScale * 0.5f, hh = h * fSpriteScale * 0.5f;
    // An empty or mirrored-by-scale sprite stops here, before its half sizes are used as divisors
    // below.
    if (!(hw > 0.0f) || !(hh > 0.0f))
        return;
    // Six places hold the longest case: the start, four corners and the end.
    float aPoints[6][2];
    const int32_t nPoints = ArcFanPoints(x, y, hw, hh, fStartAngle, fEndAngle, aPoints, 6);
    // Texture coordinates follow the positions across the sprite's rectangle.
    const auto texel = [&](float px, float py, float* pOut2) {
        // The fractions run from 0 at the left or top edge to 1 at the opposite one, so the fan's
        // centre samples the middle of the sprite. The image stays in place while the arc uncovers
        // more or less of it.
        const float fu = (px - (x - hw)) / (2.0f * hw), fv = (py - (y - hh)) / (2.0f * hh);
        pOut2[0] = sprite.m_fLeft + (sprite.m_fRight - sprite.m_fLeft) * fu;
        pOut2[1] = sprite.m_fTop + (sprite.m_fBottom - sprite.m_fTop) * fv;
    };
    const uint32_t aColours[4] = {nColour, nColour, nColour, nColour};
    // Each pair of neighbouring points makes one triangle, so zero points from ArcFanPoints draw
    // nothing.
    for (int32_t i = 0; i + 1 < nPoints; ++i)
    {
        // One triangle of the fan (centre, point i, point i + 1) as a quad whose last corner repeats the third.
        const float aDesign[4][2] = {{x, y}, {aPoints[i][0], aPoints[i][1]}, {aPoints[i + 1][0], aPoints[i + 1][1]},
                                     {aPoints[i + 1][0], aPoints[i + 1][1]}};
        float aScreen[4][2], aTexels[4][2];
        for (int32_t k = 0; k < 4; ++k)
        {
            DesignToScreen(aDesign[k][0], aDesign[k][1], nAlignment, fScale, &aScreen[k][0], &aScreen[k][1]);
            texel(aDesign[k][0], aDesign[k][1], aTexels[k]);
        }
        DrawInterfaceSubmit(aScreen, aTexels, aColours, uint32_t(sprite.m_nResourceId), nBlendMode, m_nClipZone);
    }
}

void CEIHM_DrawInterface::DrawSpriteAtWorld(const float* pWorld3, const SSpriteRecord& sprite, float fScaleX,
                                            float fScaleY, uint32_t nColour)
{
    float d[2];
    // A null position or a point not in front of the camera draws nothing. The projected position
    // carries no distance scaling, so the sprite keeps its size on screen.
    if (pWorld3 && WorldToScreen(pWorld3, d))
        DrawSpriteCentred(d[0], d[1], sprite, fScaleX, fScaleY, nColour);
}

void CEIHM_DrawInterface::DrawTextAtWorld(const float* pWorld3, const GlyphCode* pText, uint32_t nFontId, float fSize,
                                          uint32_t nColour, float fOutlineWidth, uint32_t nOutlineColour)
{
    float d[2];
    if (pWorld3 && WorldToScreen(pWorld3, d))
        DrawText(d[0], d[1], pText, nFontId, fSize, nColour, fOutlineWidth, nOutlineColour);
}

void CEIHM_DrawInterface::DrawTextCentredAtWorld(const float* pWorld3, const GlyphCode* pText, uint32_t nFontId,
                                                 float fSize, uint32_t nColour, float fOutlineWidth,
                                                 uint32_t nOutlineColour)
{
    float d[2];
    if (pWorld3 && WorldToScreen(pWorld3, d))
        DrawTextCentred(d[0], d[1], pText, nFontId, fSize, nColour, fOutlineWidth, nOutlineColour);
}

float CEIHM_DrawInterface::ViewToScreen(const float* pView2, float* pOut2, float fOffsetX, float fOffsetY)
{
    const float W = kDesignWidth, H = kDesignHeight;
    const float s = GetGuiScale();
    const float E = DrawInterfaceDisplayHeight();
    // With zero offsets this undoes DesignToScreen at alignment 0 and the GUI scale. For s = 0.5,
    // a view x of 0.25 gives design x 0, which that method maps back to 0.25.
    pOut2[0] = (W * pView2[0] - (W - W * s) * 0.5f - fOffsetX) / s;
    // The vertical offset is stretched by E / H before it is subtracted, while the horizontal one
    // is used as given.
    pOut2[1] = (E * pView2[1] - (H - H * s) * 0.5f - (E / H * fOffsetY + (E - H) * 0.5f)) / s;
    // The result is the width the scaled design area takes up, in unscaled design units.
    return W * s;
}

bool CEIHM_DrawInterface::WorldToScreen(const float* pWorld3, float* pOut2, float fOffsetX, float fOffsetY,
                                        int32_t nCamera)
{
    float v[3] = {0.0f, 0.0f, 0.0f};
    CKelvarCamera::ProjectToViewport(nCamera, pWorld3, v);
    ViewToScreen(v, pOut2, fOffsetX, fOffsetY);
    // The output is written even for a point behind the camera, where it is of no use, so callers
    // must check the result. True means in front of the camera, not within the screen.
    return CKelvarCamera::GetDepthInFront(nCamera, pWorld3) > 0.0f;
}

namespace
{
float DrawInterfaceDot(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
} // namespace

bool CEIHM_DrawInterface::WorldToScreenClamped(const float* pWorld3, float* pOut2, float fOffsetX, float fOffsetY,
                                               int32_t nCamera)
{
    constexpr float kCentreDepth = 500.0f;    // world units in front of the camera
    constexpr float kBehindReach = 100000.0f; // world units: a point behind the camera stands in for it this far out
    pOut2[0] = pOut2[1] = 0.0f;
    float aEye[3] = {0.0f, 0.0f, 0.0f}, aAxes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    CKelvarCamera::GetPosition(nCamera, aEye);
    CKelvarCamera::GetCameraMatrix(nCamera, aAxes);
    // The matrix holds its axes as three consecutive rows of three values: right, up and forward.
    const float *pRight = aAxes, *pUp = aAxes + 3, *pForward = aAxes + 6;
    // The view's border planes: the camera and the rays through the virtual screen's corners.
    const float aScreenCorners[4][2] = {{0.0f, 0.0f},
                                        {CameraMath::kVirtualScreenW, 0.0f},
                                        {CameraMath::kVirtualScreenW, CameraMath::kVirtualScreenH},
                                        {0.0f, CameraMath::kVirtualScreenH}};
    float aCorners[4][3];
    for (int32_t i = 0; i < 4; ++i)
    {
        CKelvarCamera::UnprojectFromScreen(nCamera, aScreenCorners[i][0], aScreenCorners[i][1], aCorners[i], kCentreDepth);
        // Taking off the eye position makes the corners directions from the camera, so each border
        // plane passes through the origin and needs only a normal.
        for (int32_t k = 0; k < 3; ++k)
            aCorners[i][k] -= aEye[k];
    }
    float aCentre[3], aToCentre[3], aTarget[3], aToTarget[3];
    for (int32_t k = 0; k < 3; ++k)
    {
        // The centre lies inside the view by construction, which makes it a dependable reference
        // for the inner side of each border and the start of the line to the point.
        aToCentre[k] = kCentreDepth * pForward[k];
        aCentre[k] = aEye[k] + aToCentre[k];
        aTarget[k] = pWorld3[k];
        aToTarget[k] = pWorld3[k] - aEye[k];
    }
    // Behind the camera the line from the centre towards the point shows on the screen as the point's side
    // offset from the view's axis: a point far out on that side stands in for it.
    if (DrawInterfaceDot(aToTarget, pForward) <= 0.0f)
    {
        // The sideways and upward parts alone give the direction: 3 to the right and 4 up become
        // (0.6, 0.8). The replacement point has the centre's depth, so it lies in front of the
        // camera and can be projected.
        float x = DrawInterfaceDot(aToTarget, pRight), y = DrawInterfaceDot(aToTarget, pUp);
        const float fLength = std::sqrt(x * x + y * y);
        if (!(fLength > 1e-3f))
            x = 0.0f, y = -1.0f; // straight behind: towards the bottom of the screen
        else
            x /= fLength, y /= fLength;
        for (int32_t k = 0; k < 3; ++k)
        {
            aTarget[k] = aCentre[k] + kBehindReach * (x * pRight[k] + y * pUp[k]);
            aToTarget[k] = aTarget[k] - aEye[k];
        }
    }
    // The start value lies beyond the segment, so it doubles as the mark that no border was
    // crossed.
    float fNearest = 2.0f; // along the segment from the centre (0) to the point (1)
    for (int32_t i = 0; i < 4; ++i)
    {
        const float* a = aCorners[i];
        const float* b = aCorners[(i + 1) % 4];
        // The cross product of two neighbouring corner rays is the normal of the border between
        // them; the index wraps so that the last corner joins the first.
        float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        if (DrawInterfaceDot(n, aToCentre) > 0.0f)
            n[0] = -n[0], n[1] = -n[1], n[2] = -n[2]; // outwards: the centre on the inner side
        if (DrawInterfaceDot(n, aToTarget) <= 0.0f)
            continue; // the point is on the inner side of this border
        const float aStep[3] = {aTarget[0] - aCentre[0], aTarget[1] - aCentre[1], aTarget[2] - aCentre[2]};
        const float fDenominator = DrawInterfaceDot(n, aStep);
        if (!(fDenominator > 0.0f))
            continue;
        // Solves for the place where the line meets the plane. If the centre gives -10 and the
        // point 30 against the normal, the step is 40 and t is 0.25, a quarter of the way out.
        const float t = -DrawInterfaceDot(n, aToCentre) / fDenominator;
        // The smallest t is the first border met on the way out, which is where the line leaves
        // the visible area.
        if (t >= 0.0f && t < fNearest)
            fNearest = t;
    }
    // False here means the point is already in view, and the output stays at (0, 0); callers then
    // need WorldToScreen for its position.
    if (!(fNearest <= 1.0f))
        return false;
    float aCrossing[3];
    for (int32_t k = 0; k < 3; ++k)
        aCrossing[k] = aCentre[k] + fNearest * (aTarget[k] - aCentre[k]);
    // Both ends of the segment are in front of the camera, so the crossing is too and the depth
    // result can be ignored. True therefore reports a point that was off the screen and has been
    // brought to its border.
    WorldToScreen(aCrossing, pOut2, fOffsetX, fOffsetY, nCamera);
    return std::isfinite(pOut2[0]) && std::isfinite(pOut2[1]);
}

bool CEIHM_DrawInterface::ScreenToWorld(float x, float y, float* pOut3, float fDepth)
{
    float fx = 0.0f, fy = 0.0f;
    // The GUI scale and centred alignment are undone first, so x and y are the same design
    // coordinates the drawing methods take. Camera 0 is used throughout.
    DesignToScreen(x, y, 0, -1.0f, &fx, &fy);
    pOut3[0] = pOut3[1] = pOut3[2] = 0.0f;
    CKelvarCamera::UnprojectFromScreen(0, fx * 640.0f, fy * 480.0f, pOut3, fDepth);
    return std::isfinite(pOut3[0]) && std::isfinite(pOut3[1]) && std::isfinite(pOut3[2]);
}

bool CEIHM_DrawInterface::IsTextOutsideClip(float y, float fSize)
{
    // The test uses the design height with a margin of 50, not the zone's own edges, and ignores
    // x. Text of size 20 is dropped above y = -70; cutting at the zone itself is left to the
    // viewport effect.
    return y < -fSize - 50.0f || y > kDesignHeight + 50.0f;
}

bool CEIHM_DrawInterface::GetSpriteSize(const SSpriteRecord& sprite, float* pWidth, float* pHeight)
{
    *pWidth = *pHeight = 0.0f;
    if (sprite.m_nResourceId < 0)
        return false;
    float fTexWidth = 0.0f, fTexHeight = 0.0f;
    if (const SResourceTexture* pTexture = GetResourceTextureRecord(uint32_t(sprite.m_nResourceId));
        pTexture && pTexture->m_nWidth > 0 && pTexture->m_nHeight > 0)
    {
        fTexWidth = float(pTexture->m_nWidth);
        fTexHeight = float(pTexture->m_nHeight);
    }
    else if (uint32_t(sprite.m_nResourceId) == MenuSprites::kBlankTexture)
    {
        // The blank texture can be drawn without a loaded record, so it gets a nominal size that
        // sprite scales can work on.
        fTexWidth = fTexHeight = 16.0f; // the plain white texture
    }
    else
    {
        return false;
    }
    *pWidth = std::fabs(sprite.m_fRight - sprite.m_fLeft) * fTexWidth;
    *pHeight = std::fabs(sprite.m_fBottom - sprite.m_fTop) * fTexHeight;
    return true;
}

namespace
{
// Textures and sprite ids found missing, each logged once.
bool DrawInterfaceFirstMiss(uint32_t nId)
{
    // One set serves both kinds of id under one lock, since several threads may draw. The insert
    // reports whether the id was new, so a single caller gets true for it.
    static std::mutex s_Lock;
    static std::set<uint32_t> s_Logged;
    std::lock_guard<std::mutex> lock(s_Lock);
    return s_Logged.insert(nId).second;
}
} // namespace

void CEIHM_DrawInterface::DrawSpriteAt(float x, float y, const SSpriteRecord& sprite, float fScaleX, float fScaleY,
                                       uint32_t nColour, int32_t nAlignment, float fScale)
{
    float w = 0.0f, h = 0.0f;
    if (!GetSpriteSize(sprite, &w, &h))
    {
        // A negative resource id is skipped silently, as it stands for no texture and not for a
        // missing one.
        if (sprite.m_nResourceId >= 0 && DrawInterfaceFirstMiss(uint32_t(sprite.m_nResourceId)))
            LogPrintf("CEIHM_DrawInterface: texture 0x%x not loaded, its sprites are not drawn\n",
                      unsigned(sprite.m_nResourceId));
        return;
    }
    // The coordinates keep their direction while GetSpriteSize returns positive sizes, so a record
    // with left greater than right is drawn mirrored in the same place.
    const float aUv[4] = {sprite.m_fLeft, sprite.m_fTop, sprite.m_fRight, sprite.m_fBottom};
    DrawQuadAligned(x, y, w * fScaleX, h * fScaleY, aUv, uint32_t(sprite.m_nResourceId), nColour, nAlignment, fScale);
}

void CEIHM_DrawInterface::DrawSpriteCentred(float x, float y, const SSpriteRecord& sprite, float fScaleX,
                                            float fScaleY, uint32_t nColour, int32_t nAlignment, float fScale)
{
    float w = 0.0f, h = 0.0f;
    // The result can be ignored: on failure the sizes stay zero, and DrawSpriteAt repeats the
    // check, logs the miss and draws nothing.
    GetSpriteSize(sprite, &w, &h);
    DrawSpriteAt(x - w * fScaleX * 0.5f, y - h * fScaleY * 0.5f, sprite, fScaleX, fScaleY, nColour, nAlignment, fScale);
}

namespace
{
SSpriteRecord DrawInterfaceWholeTexture(uint32_t nTexture)
{
    SSpriteRecord r;
    const SResourceTexture* pTexture = GetResourceTextureRecord(nTexture);
    if (!pTexture || pTexture->m_nWidth <= 0 || pTexture->m_nHeight <= 0)
        return r;
    const float w = float(pTexture->m_nWidth), h = float(pTexture->m_nHeight);
    // The edges are moved in by half a texel, to the centres of the outer texels, so filtering
    // does not reach past the border. A width of 64 gives 0.0078 to 0.9922, and GetSpriteSize then
    // measures 63 texels, not 64.
    r = {int32_t(nTexture), 0.5f / w, 0.5f / h, (w - 0.5f) / w, (h - 0.5f) / h};
    return r;
}
} // namespace

SSpriteRecord CEIHM_DrawInterface::MenuSpriteRecord(int32_t nSprite, bool bFromTable)
{
    // The number is either an index into the sprite table, checked against its count, or a texture
    // id used as a whole image.
    return bFromTable ? (nSprite >= 0 && nSprite < MenuSprites::kCount ? GetMenuSprite(nSprite) : SSpriteRecord{})
                      : DrawInterfaceWholeTexture(uint32_t(nSprite));
}

bool CEIHM_DrawInterface::DrawMenuSprite(int32_t nSprite, bool bFromTable, float x, float y, float fScaleX,
                                         float fScaleY, uint32_t nColour, bool bCentred)
{
    const SSpriteRecord record = MenuSpriteRecord(nSprite, bFromTable);
    if (record.m_nResourceId < 0)
    {
        // The top bit keeps sprite numbers apart from the texture ids logged by DrawSpriteAt,
        // which are non-negative and so have that bit clear.
        if (DrawInterfaceFirstMiss(0x80000000u | uint32_t(nSprite)))
            LogPrintf("CEIHM_DrawInterface: sprite %s%d names nothing, not drawn\n", bFromTable ? "entry " : "0x",
                      nSprite);
        return false;
    }
    if (bCentred)
        DrawSpriteCentred(x, y, record, fScaleX, fScaleY, nColour);
    else
        DrawSpriteAt(x, y, record, fScaleX, fScaleY, nColour);
    return true;
}

void CEIHM_DrawInterface::GetMenuSpriteSize(int32_t nSprite, bool bFromTable, float* pWidth, float* pHeight)
{
    // A sprite that names nothing leaves both sizes at zero.
    GetSpriteSize(MenuSpriteRecord(nSprite, bFromTable), pWidth, pHeight);
}

CEIHM_DrawInterface& GetDrawInterface()
{
    // The fallback is built on the first call, even when another instance is installed, and its
    // constructor then sets the font reference size.
    static CEIHM_DrawInterface s_Own;
    return s_pInstalled ? *s_pInstalled : s_Own;
}

void SetDrawInterface(CEIHM_DrawInterface* pInterface)
{
    // The pointer is neither owned nor locked: the instance must outlive its use and be set before
    // the drawing threads start. Null brings back the built-in instance.
    s_pInstalled = pInterface;
}
