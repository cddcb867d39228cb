// Drawing of glyph strings: one quad command per glyph (DrawText, DrawTextRotated) and batched drawing
// with one command per page texture (DrawTextEx, DrawTextBatched).
#include <cmath>

#include "engine/foundation/text/FontDrawTarget.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/resources/ResourceTexture.h"
#include "engine/foundation/text/ZorvFont.h"

namespace FontInternal
{
// Both reference sizes are divisors in MapBatchedPoint, so neither may be zero when a batched line
// is drawn.
extern float g_fReferenceWidth2D;
extern float g_fReferenceHeight2D;
extern bool g_bThaiMode;
// One counter for all fonts and both drawing paths; SNesting raises and lowers it.
extern int g_nNestingDepth;
} // namespace FontInternal

namespace
{
constexpr int kMaxBatchTextures = 32;   // distinct page textures of one batch
// Also the length of the aIndex array on the stack, so the first pass must stop before this
// offset.
constexpr int kMaxBatchCodes = 512;     // code units of one batch (longer lines go out in several)
// Texture indices are stored in a byte and run from 0 to kMaxBatchTextures - 1, so this value
// cannot be mistaken for one. Raising the texture limit to 256 or more would break that.
constexpr uint8_t kNoTexture = 0xFF;
constexpr int kMaxNestingDepth = 8;

// Texture coordinates of a glyph: u0, u1, v at the upper corners, v at the lower ones. Texel rows are
// counted from the top of the page; the rectangle's y is counted from the bottom.
void GlyphUv(const SGlyphRecord& g, uint32_t nPageSize, float* pUv)
{
    const float P = float(nPageSize), r = 1.0f / P;
    // t is the row minus the page size, so v comes out as 2 - row / P. With P = 256, row 64 and
    // height 32, t is -192 and v runs from 1.75 down to 1.625, which repeat addressing treats as
    // 0.75 and 0.625.
    const float t = float(g.m_nTexelY) - P;
    // The half-texel inset at the left and right edges keeps filtering from picking up the
    // neighbouring glyph. Texel 10 with width 20 on a 256 page gives 10.5 / 256 and 29.5 / 256.
    pUv[0] = (float(g.m_nTexelX) + 0.5f) * r;
    pUv[1] = (float(g.m_nTexelX) + float(g.m_nTexelWidth) - 0.5f) * r;
    pUv[2] = 1.0f - t * r;
    pUv[3] = 1.0f - (t + float(g.m_nTexelHeight)) * r;
}

// Icon coordinates: the rectangle divided by the texture size, without inset or flip.
void IconUv(const STextTag& tag, const SResourceTexture* pTexture, float* pUv)
{
    // A missing texture or a zero dimension divides by 1, so there is no division by zero and the
    // texel values pass through unscaled.
    const float W = pTexture && pTexture->m_nWidth > 0 ? float(pTexture->m_nWidth) : 1.0f;
    const float H = pTexture && pTexture->m_nHeight > 0 ? float(pTexture->m_nHeight) : 1.0f;
    pUv[0] = tag.m_fX0 / W;
    pUv[1] = tag.m_fX1 / W;
    pUv[2] = tag.m_fY0 / H;
    pUv[3] = tag.m_fY1 / H;
}

uint32_t IconColour(uint32_t nTextColour, const STextTag& tag)
{
    // Alpha follows the text, so an icon fades with its line: text 0x80FFFFFF and icon 0x00FF0000
    // give 0x80FF0000.
    return (nTextColour & 0xFF000000u) | (tag.m_nIconColour & 0xFFFFFF);
}

// Limits the recursion of nested tags, whose text may contain further nested tags or even itself.
// Callers must test m_bEntered and skip the nested text when it is false, otherwise a string that
// refers to itself would recurse without end.
struct SNesting
{
    bool m_bEntered;
    SNesting() : m_bEntered(FontInternal::g_nNestingDepth < kMaxNestingDepth)
    {
        if (m_bEntered)
            ++FontInternal::g_nNestingDepth;
    }
    ~SNesting()
    {
        // Only a guard that raised the counter lowers it; one refused at the limit must leave it
        // alone or the count would drift downwards.
        if (m_bEntered)
            --FontInternal::g_nNestingDepth;
    }
};
} // namespace

// ---------------------------------------------------------------------------------------------
// single quads
// ---------------------------------------------------------------------------------------------

void CZorvFont::SubmitQuad(const float* pCorner, const float* pSize, const float* pUv, uint32_t nColour,
                           const SResourceTexture* pTexture, bool bParameter, int32_t nLayoutMode, const float* pRotate)
{
    IFontDrawTarget* pTarget = GetFontDrawTarget();
    if (!pTarget)
        return;
    SFontDrawCommand desc;
    desc.m_pTexture = pTexture;
    desc.m_nBitmap = pTexture ? pTexture->m_nBitmap : -1;
    desc.m_fParameter = bParameter ? 1.0f : 2.0f;
    // Four vertices in the order upper left, lower left, upper right, lower right; the coordinate
    // arrays below must keep the same order.
    SFontVertex* v = pTarget->NewCommand(desc, 4);
    if (!v)
        return;
    const float x = pCorner[0], y = pCorner[1], w = pSize[0], h = pSize[1];
    const float aX[4] = {x, x, x + w, x + w}, aY[4] = {y, y + h, y, y + h};
    const float aU[4] = {pUv[0], pUv[0], pUv[1], pUv[1]}, aV[4] = {pUv[2], pUv[3], pUv[2], pUv[3]};
    for (int i = 0; i < 4; ++i)
    {
        float px = aX[i], py = aY[i];
        // pRotate holds the pivot x and y, then the cosine and sine. The turn happens before
        // MapVirtualPoint, in the same units as the corner. For a quarter turn (cosine 0, sine 1)
        // a point 10 to the right of the pivot ends up 10 further along y.
        if (pRotate)
        {
            const float dx = px - pRotate[0], dy = py - pRotate[1];
            px = pRotate[0] + dx * pRotate[2] - dy * pRotate[3];
            py = pRotate[1] + dx * pRotate[3] + dy * pRotate[2];
        }
        pTarget->MapVirtualPoint(&px, &py, nLayoutMode);
        v[i] = SFontVertex{px, py, 0.0f, nColour, aU[i], aV[i]};
    }
}

const SResourceTexture* CZorvFont::PlaceGlyph(GlyphCode nCode, float* pX, float y0, float* pCorner, float* pSize,
                                              float* pUv) const
{
    const float x0 = *pX;
    float yy = y0;
    // AdvanceCursor overwrites the y it is given with the line height, so it gets a scratch copy.
    // A code without a glyph leaves x where it was, except a line break, which sets x to 0 while
    // the line stays at y0.
    const SGlyphRecord* g = AdvanceCursor(nCode, pX, &yy);
    if (!g)
        return nullptr;
    *pX = (*pX - x0) * m_fXScale + x0;
    // The cursor has already moved by now, so a glyph whose page is absent still takes up its
    // width.
    const SResourceTexture* pPage = GetPage(g->m_nPage);
    if (!pPage)
        return nullptr;
    pCorner[0] = x0;
    pCorner[1] = y0;
    pSize[0] = GetDrawnWidth(*g) * m_fXScale;
    pSize[1] = GetLineHeight() * m_fYScale;
    // The corner is a position and takes the offsets; the size is an extent and is only scaled.
    TransformPoint(&pCorner[0], &pCorner[1], true);
    TransformPoint(&pSize[0], &pSize[1], false);
    GlyphUv(*g, m_nPageSize, pUv);
    return pPage;
}

void CZorvFont::DrawText(float* pX, float* pY, const GlyphCode* pGlyphs, bool bShadow, int32_t nLayoutMode,
                         int /*nUnused*/, bool bParameter, bool bSubmit, bool bIcons)
{
    if (!pX || !pY || !pGlyphs)
        return;
    // Colour tags write to the members themselves, so the starting values are kept here and put
    // back at the end. An early return added after this point has to restore them too.
    const uint32_t nStartColour = m_nColour, nStartShadow = m_nShadowColour;
    const float y0 = *pY;
    const IFontDrawTarget* pTarget = GetFontDrawTarget();
    const float H = pTarget ? float(pTarget->GetDisplayHeight()) : 480.0f;
    for (const GlyphCode* p = pGlyphs; *p;)
    {
        int nName = 0;
        // A tag takes up the escape code plus its name, hence the step of 1 + nName. If no tag
        // matches, the code falls through and is placed like an ordinary glyph.
        if (const STextTag* pTag = MatchInlineTag(p, &nName))
        {
            p += 1 + nName;
            switch (pTag->m_nKind)
            {
            case e_TagIcon:
            case e_TagIconAlt: {
                float w = 0.0f, h = 0.0f;
                IconSize(*pTag, bSubmit, &w, &h);
                if (!bSubmit)
                    h = std::fabs(pTag->m_fScaleY * m_fSize);
                // Drawing needs both flags, but the width is added to the cursor in either case,
                // so text after the icon lands in the same place whether or not the icon is shown.
                if (bIcons && bSubmit)
                {
                    const SResourceTexture* pTexture = GetResourceTextureRecord(pTag->m_nIconTexture);
                    // Centres the icon on the line. With y0 = 100, a line height of 30, a y scale
                    // of 1 and an icon 20 high, the top is 100 + 15 - 10 = 105.
                    float corner[2] = {*pX, (y0 + GetLineHeight() * 0.5f) * m_fYScale - h * 0.5f};
                    float size[2] = {w, h}, uv[4];
                    TransformPoint(&corner[0], &corner[1], true);
                    TransformPoint(&size[0], &size[1], false);
                    IconUv(*pTag, pTexture, uv);
                    SubmitQuad(corner, size, uv, IconColour(m_nColour, *pTag), pTexture, bParameter, nLayoutMode, nullptr);
                }
                *pX += w;
                break;
            }
            case e_TagNested: {
                // Drawn with submission off: it takes its width without being drawn.
                SNesting nest;
                float yy = y0;
                // pX is shared with the nested call, which is how its width reaches this line. The
                // nested call restores the colours it started with, so a colour tag inside it does
                // not affect the text that follows.
                if (nest.m_bEntered && pTag->m_pNested)
                    DrawText(pX, &yy, pTag->m_pNested, bShadow, nLayoutMode, 0, bParameter, false, bIcons);
                break;
            }
            case e_TagColour: ApplyColourTag(*pTag, nStartColour, nStartShadow); break;
            case e_TagCallback: {
                float yy = y0;
                // The callback receives the address of the cursor and can move it, but only a copy
                // of y. It is called even with submission off; bit 0 of the flags tells it about
                // submission and bit 1 about icons.
                if (pTag->m_pfnDraw)
                    pTag->m_pfnDraw(pX, &yy, pTag->m_pContext, (bSubmit ? 1u : 0u) | (bIcons ? 2u : 0u), 0);
                break;
            }
            default: break;
            }
            continue;
        }
        float corner[2], size[2], uv[4];
        // The cursor moves before the submission test, so a call with bSubmit off still leaves *pX
        // at the end of the text.
        const SResourceTexture* pPage = PlaceGlyph(*p++, pX, y0, corner, size, uv);
        if (!bSubmit || !pPage)
            continue;
        if (bShadow)
        {
            // The offset is a fraction of the font size, scaled by display height relative to 480:
            // size 20, offset 0.1 and height 720 give 20 * 0.1 * 720 / 480 = 3.
            const float shadow[2] = {corner[0] + m_fSize * m_fShadowOffsetX * H / 480.0f,
                                     corner[1] + m_fSize * m_fShadowOffsetY * H / 480.0f};
            SubmitQuad(shadow, size, uv, m_nShadowColour, pPage, bParameter, nLayoutMode, nullptr);
        }
        SubmitQuad(corner, size, uv, m_nColour, pPage, bParameter, nLayoutMode, nullptr);
    }
    m_nColour = nStartColour;
    m_nShadowColour = nStartShadow;
}

// Tags are not interpreted here; an escape code is looked up as a plain glyph code. Colours are
// not changed, so there is nothing to restore, and *pX advances along the unrotated line.
void CZorvFont::DrawTextRotated(float* pX, float* pY, float fAngle, const GlyphCode* pGlyphs, int32_t nLayoutMode,
                                bool bParameter, bool bSubmit)
{
    if (!pX || !pY || !pGlyphs)
        return;
    const float y0 = *pY;
    float rotate[4] = {*pX, y0, std::cos(fAngle), std::sin(fAngle)};
    // The pivot is the start of the line, put through the same transform as the glyph corners.
    // Since every quad shares it, the line turns as one piece instead of each glyph turning on its
    // own.
    TransformPoint(&rotate[0], &rotate[1], true);
    for (const GlyphCode* p = pGlyphs; *p; ++p)
    {
        float corner[2], size[2], uv[4];
        const SResourceTexture* pPage = PlaceGlyph(*p, pX, y0, corner, size, uv);
        if (!bSubmit || !pPage)
            continue;
        SubmitQuad(corner, size, uv, m_nColour, pPage, bParameter, nLayoutMode, rotate);
    }
}

// ---------------------------------------------------------------------------------------------
// batched drawing
// ---------------------------------------------------------------------------------------------

void CZorvFont::MapBatchedPoint(float* pX, float* pY, bool bBatched, int32_t nLayoutMode) const
{
    // Callers must make sure that a draw target exists, since it is used below without a test.
    // SubmitIconQuad and DrawBatchedLine both check first.
    const float RW = FontInternal::g_fReferenceWidth2D, RH = FontInternal::g_fReferenceHeight2D;
    const IFontDrawTarget* pTarget = GetFontDrawTarget();
    if (!bBatched)
    {
        *pX = *pX * 640.0f / RW;
        *pY = *pY * 480.0f / RH;
        pTarget->MapVirtualPoint(pX, pY, nLayoutMode);
        return;
    }
    const float W = float(pTarget->GetDisplayWidth()), H = float(pTarget->GetDisplayHeight());
    // Height in reference units that covers the display when the reference width fills its width.
    // At 1280 x 720 on a 1024 x 768 display, s = 1280 * 768 / 1024 = 960. A display width of 0
    // falls back to RH.
    const float s = W > 0.0f ? RW * H / W : RH;
    const float z = pTarget->Get2DZoom();
    // Places the reference area within the taller s: layout mode 0 centres it, 2 moves it to the
    // far end, others leave it at the start. With s = 960 and RH = 720 the shift is 120, 240 or 0.
    // In mode 0 at zoom 1, y = 0 then maps to 120 / 960 = 0.125 and y = 720 to 0.875. Zoom keeps
    // the centre of the reference area fixed.
    const float a = nLayoutMode == 0 ? (s - RH) * 0.5f : nLayoutMode == 2 ? s - RH : 0.0f;
    *pX = z * *pX / RW + (1.0f - z) * 0.5f;
    *pY = (z * *pY + (1.0f - z) * RH * 0.5f + a) / s;
}

namespace
{
struct SBatchCorners
{
    float m_aX[2], m_aY[2];   // left/right, top/bottom, mapped
};

// Two triangles: (x, y), (x, y + h), (x + w, y + h), then (x + w, y), (x, y), (x + w, y + h).
SBatchCorners MapCorners(const float* pMap, float x, float y, const float* pSize)
{
    // pMap holds the x factor, x offset, y factor and y offset, as DrawBatchedLine works them out.
    return SBatchCorners{{pMap[0] * x + pMap[1], pMap[0] * (x + pSize[0]) + pMap[1]},
                         {pMap[2] * y + pMap[3], pMap[2] * (y + pSize[1]) + pMap[3]}};
}

SFontVertex* WriteTriangles(SFontVertex* v, const SBatchCorners& c, const float* pUv, uint32_t nColour)
{
    // Each pair picks left or right, then top or bottom, and the same indices select the texture
    // coordinates: {1, 0} takes m_aX[1], m_aY[0], pUv[1] and pUv[2].
    static const int kCorner[6][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}, {1, 1}};
    for (const auto& k : kCorner)
        *v++ = SFontVertex{c.m_aX[k[0]], c.m_aY[k[1]], 0.0f, nColour, pUv[k[0]], pUv[2 + k[1]]};
    // Returning the position after the six vertices lets callers use the pointer as their write
    // cursor.
    return v;
}
} // namespace

void CZorvFont::SubmitIconQuad(const STextTag& tag, float x, float y, float fWidth, float fHeight, bool bParameter,
                               int32_t nLayoutMode, bool bBatched, float fShaderValue, int nLayerNumber)
{
    IFontDrawTarget* pTarget = GetFontDrawTarget();
    if (!pTarget)
        return;
    const SResourceTexture* pTexture = GetResourceTextureRecord(tag.m_nIconTexture);
    SFontDrawCommand desc;
    desc.m_pTexture = pTexture;
    desc.m_nBitmap = pTexture ? pTexture->m_nBitmap : -1;
    if (bBatched)
    {
        desc.m_nLayer = GetBatchedTextSettings().m_nLayer;
        desc.m_nCallback = GetBatchedTextSettings().m_nCallback;
        // The range test keeps the shift defined: number 3 gives bit value 8, while a negative
        // number or 32 and above gives no bits.
        desc.m_nLayerBits = nLayerNumber >= 0 && nLayerNumber < 32 ? 1u << nLayerNumber : 0u;
        desc.m_fParameter = fShaderValue;
        const float fFifth = pTarget->GetFifthSemanticValue();
        // A negative value means that there is none to pass on.
        desc.m_bHasFifth = fFifth >= 0.0f;
        desc.m_fFifth = fFifth;
    }
    else
        desc.m_fParameter = bParameter ? 1.0f : 2.0f;
    // An icon gets a command of its own, with six vertices for two separate triangles, where
    // SubmitQuad uses four shared corners.
    SFontVertex* v = pTarget->NewCommand(desc, 6);
    if (!v)
        return;
    float corner[2] = {x, (y + GetLineHeight() * 0.5f) * m_fYScale - fHeight * 0.5f}, size[2] = {fWidth, fHeight};
    TransformPoint(&corner[0], &corner[1], true);
    TransformPoint(&size[0], &size[1], false);
    SBatchCorners c{{corner[0], corner[0] + size[0]}, {corner[1], corner[1] + size[1]}};
    for (int i = 0; i < 2; ++i)
        MapBatchedPoint(&c.m_aX[i], &c.m_aY[i], bBatched, nLayoutMode);
    float uv[4];
    IconUv(tag, pTexture, uv);
    WriteTriangles(v, c, uv, IconColour(m_nColour, tag));
}

void CZorvFont::DrawTextEx(float* pX, float* pY, const GlyphCode* pGlyphs, float fOutlineWidth, uint32_t nOutlineColour,
                           bool bParameter, bool bIcons, int32_t nLayoutMode)
{
    if (!pX || !pY || !pGlyphs)
        return;
    // *pX receives the end of the line; *pY is only read.
    DrawBatchedLine(pX, *pY, pGlyphs, fOutlineWidth, nOutlineColour, bParameter, bIcons, nLayoutMode, false, 0.0f, 0);
}

void CZorvFont::DrawTextBatched(float x, float y, const GlyphCode* pGlyphs, float fOutlineWidth, uint32_t nOutlineColour,
                                float fShaderValue, int32_t nLayoutMode, bool bNested, int nLayerNumber)
{
    if (!pGlyphs)
        return;
    // x is a by-value parameter, so the end position is lost to the caller; the nested case in
    // DrawBatchedLine therefore measures the text separately.
    DrawBatchedLine(&x, y, pGlyphs, fOutlineWidth, nOutlineColour, false, bNested, nLayoutMode, true, fShaderValue,
                    nLayerNumber);
}

void CZorvFont::DrawBatchedLine(float* pX, float y0, const GlyphCode* pGlyphs, float fOutlineWidth,
                                uint32_t nOutlineColour, bool bParameter, bool bTags, int32_t nLayoutMode, bool bBatched,
                                float fShaderValue, int nLayerNumber)
{
    IFontDrawTarget* pTarget = GetFontDrawTarget();
    const uint32_t nStartColour = m_nColour, nStartShadow = m_nShadowColour;
    const float fLineHeight = GetLineHeight() * m_fYScale;
    // Outline width is relative to the font size and is applied after the font's own transform:
    // 0.05 at size 20 shifts the copies by 1 unit.
    const float fOutline = fOutlineWidth * m_fSize;
    float x = *pX;
    float fPreviousX = x;

    SFontDrawCommand desc;
    if (bBatched)
    {
        desc.m_nLayer = GetBatchedTextSettings().m_nLayer;
        desc.m_nCallback = GetBatchedTextSettings().m_nCallback;
        desc.m_nLayerBits = nLayerNumber >= 0 && nLayerNumber < 32 ? 1u << nLayerNumber : 0u;
        desc.m_fParameter = fShaderValue;
        const float fFifth = pTarget ? pTarget->GetFifthSemanticValue() : -1.0f;
        desc.m_bHasFifth = fFifth >= 0.0f;
        desc.m_fFifth = fFifth;
    }
    else
        desc.m_fParameter = bParameter ? 1.0f : 2.0f;

    // Every mapping of this call is affine per axis: its factors are taken once.
    float aMap[4] = {1.0f, 0.0f, 1.0f, 0.0f};
    if (pTarget)
    {
        float x0 = 0.0f, y0m = 0.0f, x1 = 1.0f, y1 = 1.0f;
        // Mapping 0 and 1 yields the factors: the offset is f(0) and the scale f(1) - f(0). In the
        // 960-high case of MapBatchedPoint at zoom 1, y gets offset 0.125 and scale 1 / 960, so y
        // = 720 again gives 0.875.
        MapBatchedPoint(&x0, &y0m, bBatched, nLayoutMode);
        MapBatchedPoint(&x1, &y1, bBatched, nLayoutMode);
        aMap[0] = x1 - x0;
        aMap[1] = x0;
        aMap[2] = y1 - y0m;
        aMap[3] = y0m;
    }
    const uint32_t nEscape = uint32_t(GetInlineTagEscape());
    // These locals spell out TransformPoint and GetDrawnWidth with their factors taken apart. A
    // change to either method has to be repeated here, or batched text will no longer line up with
    // single quads.
    const float fXScale = m_fXScale, fScaleX = m_fScaleX, fScaleY = m_fScaleY;
    const float fOffsetX = m_fOffsetX, fScreenOffsetX = m_fScreenOffsetX;
    const float fCornerY = (y0 + m_fOffsetY) * m_fScaleY + m_fScreenOffsetY;
    const float fDrawnScale = m_fSizeScale * GetGlyphWidthFactor();
    const uint32_t nPageSize = m_nPageSize;
    uint32_t nColour = m_nColour;

    // A line that uses more than 32 page textures goes out in several batches, each of at most 32.
    for (const GlyphCode* pSegment = pGlyphs; *pSegment;)
    {
        // First pass: the distinct page textures of the batch and their glyph counts.
        const SResourceTexture* aTextures[kMaxBatchTextures] = {};
        int32_t aCounts[kMaxBatchTextures];
        // Entries at tag positions are left unset. That works because the second pass recognises
        // the same tags and steps over them without reading the array.
        uint8_t aIndex[kMaxBatchCodes]; // texture of each code unit, kNoTexture for none
        int nTextures = 0, nLast = 0;
        const GlyphCode* p = pSegment;
        while (*p && p - pSegment < kMaxBatchCodes)
        {
            int nName = 0;
            if (*p == nEscape && MatchInlineTag(p, &nName))
            {
                // A tag that would cross the limit is left for the next batch: at offset 510 with
                // a 4-code name, 510 + 1 + 4 = 515 exceeds 512. A tag at the very start is taken
                // regardless, otherwise the outer loop would never move on.
                if (p + 1 + nName - pSegment > kMaxBatchCodes && p != pSegment)
                    break;
                p += 1 + nName;
                continue;
            }
            const SGlyphRecord* g = GetGlyph(*p);
            const SResourceTexture* pPage = g ? GetPage(g->m_nPage) : nullptr;
            aIndex[p - pSegment] = kNoTexture;
            if (pPage)
            {
                // Tries the texture of the previous glyph first, since neighbouring glyphs often
                // share a page, and searches from the start only when it differs.
                int i = nTextures && aTextures[nLast] == pPage ? nLast : 0;
                while (i < nTextures && aTextures[i] != pPage)
                    ++i;
                if (i == nTextures)
                {
                    // p has not moved yet, so this glyph opens the next batch. There the texture
                    // list is empty and the glyph is sure to fit.
                    if (nTextures == kMaxBatchTextures)
                        break;
                    aTextures[nTextures] = pPage;
                    aCounts[nTextures++] = 0;
                }
                // The counts set the size of the vertex blocks below, so the second pass must
                // write exactly one glyph for each one counted here.
                ++aCounts[i];
                aIndex[p - pSegment] = uint8_t(i);
                nLast = i;
            }
            ++p;
        }
        const GlyphCode* pSegmentEnd = p;

        // One command per texture (after one outline command per texture when outlined).
        SFontVertex* aOutline[kMaxBatchTextures] = {};
        SFontVertex* aMain[kMaxBatchTextures] = {};
        if (pTarget)
        {
            // Outline commands for all textures are requested before the first main command, so
            // that no glyph's outline comes after the body of a neighbour in the same batch.
            for (int i = 0; fOutlineWidth != 0.0f && i < nTextures; ++i)
            {
                desc.m_pTexture = aTextures[i];
                desc.m_nBitmap = aTextures[i]->m_nBitmap;
                // Four shifted copies of six vertices make 24 per glyph; 3 glyphs need 72 here and
                // 18 in the main command.
                aOutline[i] = pTarget->NewCommand(desc, 24 * aCounts[i]);
            }
            for (int i = 0; i < nTextures; ++i)
            {
                desc.m_pTexture = aTextures[i];
                desc.m_nBitmap = aTextures[i]->m_nBitmap;
                aMain[i] = pTarget->NewCommand(desc, 6 * aCounts[i]);
            }
        }

        // Second pass: place every glyph as single quads do.
        for (p = pSegment; p != pSegmentEnd;)
        {
            int nName = 0;
            const STextTag* pTag = *p == nEscape ? MatchInlineTag(p, &nName) : nullptr;
            if (pTag)
            {
                p += 1 + nName;
                switch (pTag->m_nKind)
                {
                case e_TagIcon:
                case e_TagIconAlt: {
                    float w = 0.0f, h = 0.0f;
                    IconSize(*pTag, false, &w, &h);
                    // Replaces the height from IconSize; only the width from that call is used.
                    h = std::fabs(pTag->m_fScaleY * m_fSize) * GetGlyphWidthFactor();
                    if (bTags)
                        SubmitIconQuad(*pTag, x, y0, w, h, bParameter, nLayoutMode, bBatched, fShaderValue, nLayerNumber);
                    x += w;
                    break;
                }
                case e_TagNested: {
                    SNesting nest;
                    if (!nest.m_bEntered || !pTag->m_pNested)
                        break;
                    // Only batched drawing shows nested text; DrawTextEx just reserves its width.
                    // The nested call begins with the colour currently in force and restores it
                    // afterwards.
                    if (bBatched && bTags)
                        DrawTextBatched(x, y0, pTag->m_pNested, fOutlineWidth, nOutlineColour, fShaderValue, nLayoutMode,
                                        true, nLayerNumber);
                    float w = 0.0f, h = 0.0f;
                    GetTextSize(this, pTag->m_pNested, &w, &h, false);
                    x += w;
                    break;
                }
                case e_TagColour:
                    ApplyColourTag(*pTag, nStartColour, nStartShadow);
                    // Glyph vertices take their colour from the local copy, so it must be
                    // refreshed after each colour tag. Colour is stored per vertex, so a change
                    // needs no new command.
                    nColour = m_nColour;
                    break;
                case e_TagCallback: {
                    float yy = y0;
                    if (pTag->m_pfnDraw)
                        pTag->m_pfnDraw(&x, &yy, pTag->m_pContext, bTags ? 2u : 0u, 0);
                    break;
                }
                default: break;
                }
                continue;
            }
            // Vertex writes may alias the font's float fields: the per-glyph values are read into locals.
            const float x0 = x;
            float yy = y0;
            // Must be read before the next statement moves p on.
            const int i = aIndex[p - pSegment];
            const SGlyphRecord* g = AdvanceCursor(*p++, &x, &yy);
            if (!g)
                continue;
            x = (x - x0) * fXScale + x0;
            float fDrawX = x0;
            // Example: a base glyph at 40 with advance 12 leaves the cursor at 52, yet a sign with
            // advance 0 is drawn at 40. fPreviousX then stays 40, so a second sign stacks on the
            // same glyph. A sign that opens the line sits at the starting x.
            if (bBatched && FontInternal::g_bThaiMode && g->m_fAdvance == 0.0f)
                fDrawX = fPreviousX; // a combining sign sits on the glyph before it
            fPreviousX = fDrawX;
            // Reached after the cursor has moved, so *pX is right even without a draw target or
            // when a command was refused.
            if (i == kNoTexture || (!aMain[i] && !aOutline[i]))
                continue;
            const float size[2] = {fDrawnScale * g->m_fDrawnWidth * fXScale * fScaleX, fLineHeight * fScaleY};
            const float corner[2] = {(fDrawX + fOffsetX) * fScaleX + fScreenOffsetX, fCornerY};
            float uv[4];
            GlyphUv(*g, nPageSize, uv);
            if (aOutline[i])
            {
                static const float kShift[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
                for (const auto& s : kShift)
                {
                    const float cx = corner[0] + s[0] * fOutline, cy = corner[1] + s[1] * fOutline;
                    aOutline[i] = WriteTriangles(aOutline[i], MapCorners(aMap, cx, cy, size), uv, nOutlineColour);
                }
            }
            if (aMain[i])
                aMain[i] = WriteTriangles(aMain[i], MapCorners(aMap, corner[0], corner[1], size), uv, nColour);
        }
        // The cursor, colour and previous glyph position live outside this loop, so the next batch
        // carries on seamlessly.
        pSegment = pSegmentEnd;
    }
    *pX = x;
    m_nColour = nStartColour;
    m_nShadowColour = nStartShadow;
}
