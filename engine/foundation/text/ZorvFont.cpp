// [SECTION] settings     process-wide tag table, escape code, width factor and batched settings
// [SECTION] loading      font element reading and the page colour fix
// [SECTION] layout       coordinate frame, scales, cursor and measuring
// [SECTION] tags         inline tag matching, icon sizes and colour tags
// [SECTION] conversions  numbers and 8-bit text to glyphs
// Drawing lives in ZorvFontDraw.cpp.
#include "engine/foundation/text/ZorvFont.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/foundation/text/FontDrawTarget.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/resources/ResourceBank.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/resources/ResourceTexture.h"

// ---------------------------------------------------------------------------------------------
// [SECTION] settings
// ---------------------------------------------------------------------------------------------

namespace
{
// Thread that builds the frame only.
int32_t s_nEscape = -1;
// Borrowed, not copied: the table must stay alive while texts are measured, and its last entry
// must have the kind e_TagEnd, the only thing that stops the search.
const STextTag* s_pTagTable = nullptr;
// Read while a font loads, so a change affects later loads and leaves pages already in memory as
// they are.
bool s_bKeepPageColours = false;
SBatchedTextSettings s_BatchedSettings;

constexpr uint32_t kMaxFontPages = 256;
constexpr uint32_t kMaxPageSize = 16384;   // texels
constexpr int kMaxTagNameLength = 9999;    // code units compared
constexpr int kMaxNestingDepth = 8;        // nested-text tags inside nested texts

// Compares exactly four bytes, so the tag needs no terminating 0. A tag outside the table gives
// format 4.
int32_t FormatOfFontTag(const char* pTag)
{
    struct SEntry
    {
        const char* m_pTag;
        int32_t m_nFormat;
    };
    static const SEntry kTable[] = {{"DDSX", 6}, {"OGLT", 6}, {"ETC1", 10}, {"ETCA", 11}, {"GTXX", 17},
                                    {"GNFX", 17}, {"PVR4", 15}, {"PVA2", 16}};
    for (const SEntry& e : kTable)
        if (std::memcmp(pTag, e.m_pTag, 4) == 0)
            return e.m_nFormat;
    return 4;
}
} // namespace

namespace FontInternal
{
float g_fGlyphWidthFactor = 1.0f;
float g_fReferenceWidth2D = 1280.0f;
float g_fReferenceHeight2D = 720.0f;
bool g_bThaiMode = false;
int g_nNestingDepth = 0;
} // namespace FontInternal

void SetInlineTagEscape(int32_t nCode) { s_nEscape = nCode; }
int32_t GetInlineTagEscape() { return s_nEscape; }
void SetInlineTagTable(const STextTag* pTable) { s_pTagTable = pTable; }
void SetGlyphWidthFactor(float fFactor) { FontInternal::g_fGlyphWidthFactor = fFactor; }
void SetKeepPageColours(bool bKeep) { s_bKeepPageColours = bKeep; }
void SetFontReferenceSize2D(float fWidth, float fHeight)
{
    FontInternal::g_fReferenceWidth2D = fWidth;
    FontInternal::g_fReferenceHeight2D = fHeight;
}
void SetFontThaiMode(bool bOn) { FontInternal::g_bThaiMode = bOn; }
bool IsFontThaiMode() { return FontInternal::g_bThaiMode; }
SBatchedTextSettings& GetBatchedTextSettings() { return s_BatchedSettings; }

// ---------------------------------------------------------------------------------------------
// [SECTION] loading
// ---------------------------------------------------------------------------------------------

CZorvFont::CZorvFont()
{
    RecomputeScale();
}

CZorvFont::~CZorvFont()
{
    FreeContents();
}

// Also the clean-up path of a half-finished Load, so it copes with null arrays and null page
// entries. The counts are cleared last because the loop needs m_nPageCount. Metrics and size
// settings are left alone.
void CZorvFont::FreeContents()
{
    delete[] m_pGlyphs;
    m_pGlyphs = nullptr;
    if (m_ppPages)
        for (uint32_t i = 0; i < m_nPageCount; ++i)
            if (m_ppPages[i])
            {
                ReleaseResourceTexture(m_ppPages[i]);
                delete m_ppPages[i];
            }
    delete[] m_ppPages;
    m_ppPages = nullptr;
    delete[] m_pPageGlyphCounts;
    m_pPageGlyphCounts = nullptr;
    m_nGlyphCount = m_nPageCount = m_nPageSize = 0;
}

// Header layout: bytes 0 to 3 are not looked at, 4 to 7 hold the format tag, 8 to 19 the glyph
// count, page count and page size, and 20 to 35 four floats. The glyph records follow, then the
// pages. The old contents go first, so a failed load leaves the font empty rather than with its
// former glyphs.
bool CZorvFont::Load(CResourceStream* pStream)
{
    FreeContents();
    uint8_t head[8 + 28];
    if (!pStream || !pStream->Read(head, sizeof(head), 1))
    {
        LogPrintf("CZorvFont::Load : font header cut short\n");
        return false;
    }
    const int32_t nFormat = FormatOfFontTag(reinterpret_cast<const char*>(head + 4));
    uint32_t nGlyphs, nPages, nPageSize;
    std::memcpy(&nGlyphs, head + 8, 4);
    std::memcpy(&nPages, head + 12, 4);
    std::memcpy(&nPageSize, head + 16, 4);
    float aMetrics[4];
    std::memcpy(aMetrics, head + 20, 16);

    // Counts and sizes are checked against the element before anything is allocated.
    const size_t nLeft = pStream->Remaining();
    // Dividing the bytes left, instead of multiplying the glyph count, keeps a huge count from
    // overflowing past the test. The page size only matters when there are pages.
    if (nGlyphs > nLeft / sizeof(SGlyphRecord) || nPages > kMaxFontPages || nPages > nLeft ||
        (nPages && (nPageSize == 0 || nPageSize > kMaxPageSize)))
    {
        LogPrintf("CZorvFont::Load : %u glyphs, %u pages of %u texels do not fit the %zu bytes of the element\n",
                  nGlyphs, nPages, nPageSize, nLeft);
        return false;
    }
    // Cell height minus descent is the divisor in RecomputeScale, so equal values would divide by
    // zero.
    if (!std::isfinite(aMetrics[0]) || !std::isfinite(aMetrics[2]) || aMetrics[0] - aMetrics[2] == 0.0f)
    {
        LogPrintf("CZorvFont::Load : cell height %f and descent %f give no size scale\n", double(aMetrics[0]),
                  double(aMetrics[2]));
        return false;
    }
    m_pGlyphs = nGlyphs ? new (std::nothrow) SGlyphRecord[nGlyphs] : nullptr;
    // The trailing () sets every page pointer to null, which lets FreeContents run after any
    // number of pages has been read.
    m_ppPages = nPages ? new (std::nothrow) SResourceTexture*[nPages]() : nullptr;
    m_pPageGlyphCounts = nPages ? new (std::nothrow) int32_t[nPages]() : nullptr;
    if ((nGlyphs && !m_pGlyphs) || (nPages && (!m_ppPages || !m_pPageGlyphCounts)))
    {
        FreeContents();
        return false;
    }
    // Set before the pages are read, because FreeContents walks m_nPageCount entries when a later
    // page fails.
    m_nGlyphCount = nGlyphs;
    m_nPageCount = nPages;
    m_nPageSize = nPageSize;
    m_fCellHeight = aMetrics[0];
    m_fUnused = aMetrics[1];
    m_fDescent = aMetrics[2];
    m_fOutline = aMetrics[3];
    if (nGlyphs && !pStream->Read(m_pGlyphs, sizeof(SGlyphRecord), nGlyphs))
    {
        FreeContents();
        return false;
    }
    // A glyph that names a page the font does not have stays in the table but is counted for no
    // page; the test also keeps the index inside the count array.
    for (uint32_t i = 0; i < nGlyphs; ++i)
        if (m_pGlyphs[i].m_nPage < nPages)
            ++m_pPageGlyphCounts[m_pGlyphs[i].m_nPage];

    for (uint32_t p = 0; p < nPages; ++p)
    {
        SResourceTexture* pPage = new (std::nothrow) SResourceTexture();
        // Stored before the read, so the font already owns the page and FreeContents releases it
        // if the read fails.
        m_ppPages[p] = pPage;
        if (!pPage || !ReadResourceTexture(pStream, int32_t(nPageSize), int32_t(nPageSize), 1, nFormat, pPage, 1))
        {
            LogPrintf("CZorvFont::Load : page %u of %u cannot be read\n", p, nPages);
            FreeContents();
            return false;
        }
        if (!s_bKeepPageColours)
        {
            // Colour channels white, alpha kept: the vertex colour gives the glyph its colour.
            uint32_t nPitch = 0;
            if (uint32_t* pTexels = LockResourceTexture(pPage, &nPitch))
            {
                for (uint32_t y = 0; y < nPageSize; ++y)
                {
                    // The pitch is in bytes and may exceed the width of a row, so rows are stepped
                    // through a byte pointer and not by texel count.
                    uint32_t* pRow = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pTexels) + size_t(y) * nPitch);
                    for (uint32_t x = 0; x < nPageSize; ++x)
                        pRow[x] |= 0x00FFFFFFu;
                }
                UnlockResourceTexture(pPage);
            }
        }
        UploadResourceTexture(pPage); // on failure the page keeps its texels
    }
    // Each successful load resets the frame, offsets and size, so callers must apply their own
    // settings afterwards. SetSize also recomputes the size scale from the metrics just read.
    SetCoordinateFrame(3);
    SetSize(30.0f);
    return true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] layout
// ---------------------------------------------------------------------------------------------

void CZorvFont::RecomputeScale()
{
    m_fScaleX = m_fScreenWidth / m_fReferenceWidth;
    m_fScaleY = m_fScreenHeight / m_fReferenceHeight;
    m_fSizeScale = m_fSize / (m_fCellHeight - m_fDescent);
}

// Overwrites the reference size, screen size and both offsets, so calls to their setters belong
// after it. Modes 0 to 2 use the display size, or 640 by 480 without a draw target; any other mode
// uses 640 by 480 whatever the display.
void CZorvFont::SetCoordinateFrame(int nMode)
{
    const IFontDrawTarget* pTarget = GetFontDrawTarget();
    const float W = pTarget ? float(pTarget->GetDisplayWidth()) : 640.0f;
    const float H = pTarget ? float(pTarget->GetDisplayHeight()) : 480.0f;
    m_fOffsetX = m_fOffsetY = m_fScreenOffsetX = m_fScreenOffsetY = 0.0f;
    m_fScreenWidth = W;
    m_fScreenHeight = H;
    switch (nMode)
    {
    case 0:
        m_fReferenceWidth = W;
        m_fReferenceHeight = H;
        break;
    case 1:
        m_fReferenceWidth = W;
        // The negative reference height makes the vertical scale H / -H = -1, and the screen
        // offset of H goes with it to mirror the y axis. Mode 2 does the same for x with the
        // width.
        m_fReferenceHeight = -H;
        m_fScreenOffsetY = H;
        break;
    case 2:
        m_fReferenceWidth = -W;
        m_fReferenceHeight = H;
        m_fScreenOffsetX = W;
        break;
    default:
        m_fReferenceWidth = m_fScreenWidth = 640.0f;
        m_fReferenceHeight = m_fScreenHeight = 480.0f;
        break;
    }
    RecomputeScale();
}

// The result points into the font's own cache, which the next call fills again, so callers must
// neither free it nor keep it beyond the font's life.
const GlyphCode* CZorvFont::GetDigitGlyphs()
{
    uint32_t nSize = 0;
    const void* p = GetResourceData(kDigitGlyphs, &nSize);
    // Ten codes are read; a shorter block is no digit table. Blocks may lie at any byte address.
    if (!p || nSize < sizeof(m_aDigitCache))
        return nullptr;
    std::memcpy(m_aDigitCache, p, sizeof(m_aDigitCache));
    return m_aDigitCache;
}

void CZorvFont::SetSize(float fSize)
{
    m_fSize = fSize;
    RecomputeScale();
}

void CZorvFont::SetReferenceSize(float x, float y)
{
    m_fReferenceWidth = x;
    m_fReferenceHeight = y;
    RecomputeScale();
}

void CZorvFont::SetScreenSize(float x, float y)
{
    m_fScreenWidth = x;
    m_fScreenHeight = y;
    RecomputeScale();
}

void CZorvFont::SetOffset(float x, float y)
{
    m_fOffsetX = x;
    m_fOffsetY = y;
    RecomputeScale();
}

void CZorvFont::SetScreenOffset(float x, float y)
{
    m_fScreenOffsetX = x;
    m_fScreenOffsetY = y;
    RecomputeScale();
}

// The outline counts twice, once for each side, and its sign is ignored. With outline -2, cell
// height 40, line spacing 6 and size scale 0.6 the result is (4 + 40 + 6) * 0.6 = 30.
float CZorvFont::GetLineHeight() const
{
    return (2.0f * std::fabs(m_fOutline) + m_fCellHeight + m_fLineSpacing) * m_fSizeScale;
}

// Inline tags are not recognised here: an escape code and the tag name after it are advanced over
// like ordinary glyphs. GetTextSize is the one that handles tags.
void CZorvFont::MeasureString(const GlyphCode* pGlyphs, float* pWidth, float* pHeight) const
{
    *pWidth = 0.0f;
    *pHeight = 0.0f;
    for (const GlyphCode* p = pGlyphs; p && *p; ++p)
        AdvanceCursor(*p, pWidth, pHeight);
}

// Walks the text once, adding tag widths directly and passing all other codes to AdvanceCursor.
// Null font or text gives 0 by 0.
void CZorvFont::GetTextSize(CZorvFont* pFont, const GlyphCode* pGlyphs, float* pWidth, float* pHeight, bool bIconHeight)
{
    *pWidth = 0.0f;
    *pHeight = 0.0f;
    if (!pFont || !pGlyphs)
        return;
    bool bTags = false, bOther = false;
    float fTallest = 0.0f;
    for (const GlyphCode* p = pGlyphs; *p;)
    {
        int nName = 0;
        if (const STextTag* pTag = MatchInlineTag(p, &nName))
        {
            bTags = true;
            float w = 0.0f, h = 0.0f;
            switch (pTag->m_nKind)
            {
            case e_TagIcon:
            case e_TagIconAlt: pFont->IconSize(*pTag, bIconHeight, &w, &h); break;
            case e_TagNested:
                // The depth limit ends the recursion when a nested text contains its own tag.
                // Beyond eight levels the tag adds no width or height. The counter is shared by
                // all fonts, so each increment needs its matching decrement.
                if (FontInternal::g_nNestingDepth < kMaxNestingDepth)
                {
                    ++FontInternal::g_nNestingDepth;
                    GetTextSize(pFont, pTag->m_pNested, &w, &h, bIconHeight);
                    --FontInternal::g_nNestingDepth;
                }
                break;
            case e_TagCallback:
                if (pTag->m_pfnMeasure)
                    pTag->m_pfnMeasure(&w, &h, pTag->m_pContext, 0, 0);
                break;
            default: break;
            }
            *pWidth += w;
            fTallest = std::fmax(fTallest, h);
            // Skips the escape code and the name: a name of 3 codes moves on by 4.
            p += 1 + nName;
            continue;
        }
        bOther = true;
        pFont->AdvanceCursor(*p, pWidth, pHeight);
        ++p;
    }
    // Tag heights count only when the text consists of nothing but tags; one ordinary code is
    // enough to leave the height to AdvanceCursor.
    if (bTags && !bOther)
        *pHeight = fTallest;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] tags
// ---------------------------------------------------------------------------------------------

const STextTag* MatchInlineTag(const GlyphCode* pAt, int* pNameLength)
{
    if (s_nEscape < 0 || !s_pTagTable || !pAt || *pAt != GlyphCode(s_nEscape))
        return nullptr;
    for (const STextTag* pTag = s_pTagTable; pTag->m_nKind != e_TagEnd; ++pTag)
    {
        const GlyphCode* pName = pTag->m_pName;
        if (!pName || !pName[0])
            continue;
        int i = 0;
        // A text that ends early stops the comparison, since its 0 differs from the name's next
        // code, so nothing after the terminator is read.
        while (i < kMaxTagNameLength && pName[i] && pName[i] == pAt[1 + i])
            ++i;
        if (i < kMaxTagNameLength && !pName[i])
        {
            *pNameLength = i;
            return pTag;
        }
    }
    return nullptr;
}

// With bIconHeight both sides are scaled by the font size. Otherwise the width follows the aspect
// ratio and the height is reported as 0: dx 0.5, dy 0.25, scale 1 and size 30 give a width of 60
// before the width factor. A zero dy gives width 0 instead of a division by zero.
void CZorvFont::IconSize(const STextTag& tag, bool bIconHeight, float* pWidth, float* pHeight) const
{
    const float dx = tag.m_fX1 - tag.m_fX0, dy = tag.m_fY1 - tag.m_fY0;
    if (bIconHeight)
    {
        *pWidth = std::fabs(dx * tag.m_fScaleX * m_fSize);
        *pHeight = std::fabs(dy * tag.m_fScaleY * m_fSize);
    }
    else
    {
        *pWidth = dy != 0.0f ? std::fabs(dx * tag.m_fScaleX * m_fSize / dy) * FontInternal::g_fGlyphWidthFactor : 0.0f;
        *pHeight = 0.0f;
    }
}

void CZorvFont::ApplyColourTag(const STextTag& tag, uint32_t nStartColour, uint32_t nStartShadow)
{
    // A tag repeating the current colour acts as the closing tag and brings back the starting text
    // and shadow colours. Alpha is ignored in the comparison.
    if ((tag.m_nColour & 0xFFFFFF) == (m_nColour & 0xFFFFFF))
    {
        m_nColour = nStartColour;
        m_nShadowColour = nStartShadow;
        return;
    }
    const uint32_t a = nStartColour & 0xFF000000u;
    m_nColour = a | (tag.m_nColour & 0xFFFFFF);
    const uint32_t r = (tag.m_nColour >> 16) & 0xFF, g = (tag.m_nColour >> 8) & 0xFF, b = tag.m_nColour & 0xFF;
    // The shadow takes half of each channel, rounded down, and the starting alpha: 0xFF8040
    // becomes 0x7F4020.
    m_nShadowColour = a | ((r / 2) << 16) | ((g / 2) << 8) | (b / 2);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] conversions
// ---------------------------------------------------------------------------------------------

GlyphCode* CZorvFont::NumberToGlyphs(CZorvFont* pFont, int32_t nNumber, GlyphCode* pDest)
{
    if (!pDest)
        return nullptr;
    const GlyphCode* pDigits = pFont ? pFont->GetDigitGlyphs() : nullptr;
    if (!pDigits)
    {
        pDest[0] = 0;
        return nullptr;
    }
    uint32_t n = nNumber < 0 ? 0u : uint32_t(nNumber);
    GlyphCode reversed[10];
    int nCount = 0;
    // Digits come out lowest first, so 305 is collected as 5, 0, 3 and then copied backwards.
    // Testing at the end makes 0 produce one digit.
    do
    {
        reversed[nCount++] = pDigits[n % 10];
        n /= 10;
    } while (n && nCount < 10);
    for (int i = 0; i < nCount; ++i)
        pDest[i] = reversed[nCount - 1 - i];
    pDest[nCount] = 0;
    return pDest;
}

// Uses the code page current at the time of the call, so glyphs converted earlier do not follow a
// later change.
int CZorvFont::ToGlyphs(const char* pText, GlyphCode* pDest, size_t nCapacity)
{
    return CodePageToGlyphs(GetCurrentCodePage(), pText, pDest, nCapacity);
}
