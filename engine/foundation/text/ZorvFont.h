// CZorvFont: the bitmap font. Glyph metrics and glyph pages come from a font item of a resource file; a
// coordinate frame maps the caller's coordinates to the screen; the font measures and draws glyph strings
// (GlyphText.h) as textured quads through the font draw target (FontDrawTarget.h). Inline tags in a
// string insert icons, nested text, colour changes or caller-drawn items.
//
// Fonts and the process-wide settings carry no lock: they are used by the thread that builds the frame.
// The drawing operations draw one line and restore the colour and shadow colour before returning.
#pragma once

#include <cstdint>

#include "engine/foundation/text/GlyphText.h"

class CResourceStream;
struct SResourceTexture;

// 20 bytes in the file.
struct SGlyphRecord
{
    float m_fDrawnWidth;    // font units
    float m_fAdvance;       // font units
    uint16_t m_nTexelX;
    uint16_t m_nTexelY;     // from the top of the page
    uint16_t m_nTexelWidth;
    uint16_t m_nTexelHeight;
    uint16_t m_nPage;
    uint16_t m_nUnused;
};
static_assert(sizeof(SGlyphRecord) == 20, "glyph record is 20 bytes");

enum ETextTagKind
{
    e_TagIcon = 1,
    e_TagIconAlt = 2,
    e_TagNested = 3,
    e_TagColour = 4,
    e_TagCallback = 5,
    e_TagEnd = 6,
};

using TextTagCallback = void (*)(float* pX, float* pY, void* pContext, uint32_t nFlags, int nZero);

// One inline tag; a table of them ends with a record of kind 6.
struct STextTag
{
    const GlyphCode* m_pName = nullptr;   // glyph string
    int32_t m_nKind = e_TagEnd;
    uint32_t m_nIconTexture = 0;          // packed id of the icon's texture
    float m_fX0 = 0, m_fY0 = 0, m_fX1 = 0, m_fY1 = 0;  // icon rectangle in texels
    float m_fScaleX = 1, m_fScaleY = 1;
    uint32_t m_nIconColour = 0;           // RGB used
    const GlyphCode* m_pNested = nullptr; // kind 3
    void* m_pContext = nullptr;           // kind 5
    TextTagCallback m_pfnDraw = nullptr;  // kind 5
    TextTagCallback m_pfnMeasure = nullptr;
    uint32_t m_nColour = 0;               // kind 4
};

// Process-wide settings.
void SetInlineTagEscape(int32_t nCode);     // -1 disables tags
int32_t GetInlineTagEscape();
void SetInlineTagTable(const STextTag* pTable);
void SetGlyphWidthFactor(float fFactor);    // 1.0
namespace FontInternal
{
extern float g_fGlyphWidthFactor;
} // namespace FontInternal
inline float GetGlyphWidthFactor() { return FontInternal::g_fGlyphWidthFactor; }
void SetKeepPageColours(bool bKeep);
void SetFontReferenceSize2D(float fWidth, float fHeight);  // batched drawing, 1280 x 720
void SetFontThaiMode(bool bOn);
bool IsFontThaiMode();

// Settings of batched drawing, changed by the menu framework.
struct SBatchedTextSettings
{
    int32_t m_nLayer = -1;
    int32_t m_nCallback = 1;               // EFontDrawCallback
};
SBatchedTextSettings& GetBatchedTextSettings();

// The code-page part of the font: metrics from the file, the coordinate frame, size and scales.
struct SCodePage
{
    virtual ~SCodePage() = default;
    virtual void RecomputeScale() = 0;
    virtual void SetCoordinateFrame(int nMode) = 0;
    virtual const GlyphCode* GetDigitGlyphs() = 0;

    uint32_t m_nGlyphCount = 0;
    uint32_t m_nPageCount = 0;
    uint32_t m_nPageSize = 0;          // texels, width and height of every page
    float m_fCellHeight = 50.0f;
    float m_fUnused = 0.0f;
    float m_fDescent = 0.0f;
    float m_fOutline = 0.0f;
    SGlyphRecord* m_pGlyphs = nullptr; // m_nGlyphCount records, owned
    float m_fLineSpacing = 0.0f;
    float m_fReferenceWidth = 1024.0f, m_fReferenceHeight = 768.0f;
    float m_fScreenWidth = 640.0f, m_fScreenHeight = 480.0f;
    float m_fOffsetX = 0.0f, m_fOffsetY = 0.0f;            // added before scaling
    float m_fScreenOffsetX = 0.0f, m_fScreenOffsetY = 0.0f; // added after scaling
    float m_fSize = 20.0f;
    float m_fScaleX = 1.0f, m_fScaleY = 1.0f;
    float m_fSizeScale = 1.0f;
    float m_fWidthFactor = 1.0f;
};

class CZorvFont : public SCodePage
{
public:
    CZorvFont();
    ~CZorvFont() override;
    CZorvFont(const CZorvFont&) = delete;
    CZorvFont& operator=(const CZorvFont&) = delete;

    // Reads a font element (element header, 28-byte font header, glyph records, pages); false (logged)
    // when counts or sizes do not fit the element.
    bool Load(CResourceStream* pStream);

    void RecomputeScale() override;
    void SetCoordinateFrame(int nMode) override;
    const GlyphCode* GetDigitGlyphs() override;

    void SetSize(float fSize);
    void SetReferenceSize(float x, float y);
    void SetScreenSize(float x, float y);
    void SetOffset(float x, float y);
    void SetScreenOffset(float x, float y);
    void TransformPoint(float* pX, float* pY, bool bWithOffsets) const
    {
        if (bWithOffsets)
        {
            *pX = (*pX + m_fOffsetX) * m_fScaleX + m_fScreenOffsetX;
            *pY = (*pY + m_fOffsetY) * m_fScaleY + m_fScreenOffsetY;
        }
        else
        {
            *pX *= m_fScaleX;
            *pY *= m_fScaleY;
        }
    }
    // The glyph record of a code 1 to 3000 inside the table, else null.
    const SGlyphRecord* GetGlyph(uint32_t nCode) const
    {
        return (nCode >= 1 && nCode <= kGlyphLast && nCode <= m_nGlyphCount) ? &m_pGlyphs[nCode - 1] : nullptr;
    }
    float GetLineHeight() const;
    float GetBaseLineHeight() const { return (m_fLineSpacing + m_fCellHeight) * m_fSizeScale; }
    float GetAdvance(const SGlyphRecord& g) const { return m_fSizeScale * g.m_fAdvance * m_fWidthFactor * GetGlyphWidthFactor(); }
    float GetDrawnWidth(const SGlyphRecord& g) const { return m_fSizeScale * g.m_fDrawnWidth * GetGlyphWidthFactor(); }
    const SGlyphRecord* AdvanceCursor(uint32_t nCode, float* pX, float* pY) const
    {
        const SGlyphRecord* g = GetGlyph(nCode);
        if (g)
        {
            *pX += GetAdvance(*g);
            *pY = GetBaseLineHeight();
        }
        else if (nCode == kGlyphLineBreak)
        {
            *pY += GetBaseLineHeight();
            *pX = 0.0f;
        }
        return g;
    }
    void MeasureString(const GlyphCode* pGlyphs, float* pWidth, float* pHeight) const;
    static void GetTextSize(CZorvFont* pFont, const GlyphCode* pGlyphs, float* pWidth, float* pHeight, bool bIconHeight);

    void DrawText(float* pX, float* pY, const GlyphCode* pGlyphs, bool bShadow, int32_t nLayoutMode, int nUnused,
                  bool bParameter, bool bSubmit, bool bIcons);
    void DrawTextEx(float* pX, float* pY, const GlyphCode* pGlyphs, float fOutlineWidth, uint32_t nOutlineColour,
                    bool bParameter, bool bIcons, int32_t nLayoutMode);
    void DrawTextBatched(float x, float y, const GlyphCode* pGlyphs, float fOutlineWidth, uint32_t nOutlineColour,
                         float fShaderValue, int32_t nLayoutMode, bool bNested, int nLayerNumber);
    void DrawTextRotated(float* pX, float* pY, float fAngle, const GlyphCode* pGlyphs, int32_t nLayoutMode,
                         bool bParameter, bool bSubmit);

    // Decimal digits of the number (a negative one as 0) and a 0; the destination holds 11 codes. Null and
    // an empty destination when the font has no digit table.
    static GlyphCode* NumberToGlyphs(CZorvFont* pFont, int32_t nNumber, GlyphCode* pDest);
    // CodePageToGlyphs through the current code page.
    static int ToGlyphs(const char* pText, GlyphCode* pDest, size_t nCapacity);

    SResourceTexture* GetPage(uint32_t nPage) const { return nPage < m_nPageCount ? m_ppPages[nPage] : nullptr; }

    SResourceTexture** m_ppPages = nullptr;   // m_nPageCount records, owned
    int32_t* m_pPageGlyphCounts = nullptr;    // glyphs of each page, owned
    float m_fXScale = 1.0f;
    float m_fYScale = 1.0f;
    uint32_t m_nColour = 0xFEFFFFFF;
    float m_fShadowOffsetX = 0.1f, m_fShadowOffsetY = 0.1f;
    uint32_t m_nShadowColour = 0xFF000000;

private:
    GlyphCode m_aDigitCache[10] = {};
    void FreeContents();
    void DrawBatchedLine(float* pX, float y0, const GlyphCode* pGlyphs, float fOutlineWidth, uint32_t nOutlineColour,
                         bool bParameter, bool bTags, int32_t nLayoutMode, bool bBatched, float fShaderValue,
                         int nLayerNumber);
    void MapBatchedPoint(float* pX, float* pY, bool bBatched, int32_t nLayoutMode) const;
    // Moves the cursor over one glyph (its advance scaled by the x scale) and gives the glyph's page with
    // the quad's screen corner, size and texture coordinates (2, 2 and 4 floats); null for a code without
    // a glyph or a glyph without a page.
    const SResourceTexture* PlaceGlyph(GlyphCode nCode, float* pX, float y0, float* pCorner, float* pSize,
                                       float* pUv) const;
    void SubmitIconQuad(const STextTag& tag, float x, float y, float fWidth, float fHeight, bool bParameter,
                        int32_t nLayoutMode, bool bBatched, float fShaderValue, int nLayerNumber);
    void ApplyColourTag(const STextTag& tag, uint32_t nStartColour, uint32_t nStartShadow);
    void IconSize(const STextTag& tag, bool bIconHeight, float* pWidth, float* pHeight) const;
    void SubmitQuad(const float* pCorner, const float* pSize, const float* pUv, uint32_t nColour,
                    const SResourceTexture* pTexture, bool bParameter, int32_t nLayoutMode, const float* pRotate);
};

// The inline tag at a position holding the escape code, with the number of code units of its name; null
// when tags are off or no tag name follows.
const STextTag* MatchInlineTag(const GlyphCode* pAt, int* pNameLength);
