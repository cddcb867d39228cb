/*
 * Builds the inline tag table from resource blocks and installs it together with its escape code.
 * A fill clears s_Tags, then appends the fixed rows, the nested-text rows and the caller-drawn
 * rows; each takes the slot at nRows, which advances only once its blocks were read. The
 * caller-drawn rows are kept apart in s_TagCallbacks, so they outlast a refill. Installed rows
 * point into static storage, so a nested text can be rewritten in place between fills.
 */
#include "engine/foundation/text/InlineTagTable.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/LittleEndianReader.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/text/GlyphText.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int kColourRows = 2;
constexpr int kIconRows = 4;

// The installed table; the names are copies, so that unloading a bank leaves no name pointing into it.
// Main thread.
struct SInlineTags
{
    // Row i takes its name from aNames[i]; the two arrays share an index, and one slot stays free
    // for the closing record.
    STextTag aRows[kMaxInlineTags];
    GlyphCode aNames[kMaxInlineTags][kMaxInlineTagNameLength + 1] = {};
    GlyphCode aNested[kMaxInlineTagNestedRows][kMaxInlineTagNestedLength + 1] = {};
    // Indexed like aNested, not like aRows.
    uint32_t aNestedTextIds[kMaxInlineTagNestedRows] = {}; // the text block each nested text came from
    int nNested = 0;
    int nRows = 0;
    // Set even by a fill that finds no escape code, so that new caller-drawn rows still trigger
    // another try.
    bool bFilled = false;
};
SInlineTags s_Tags;

// The caller-drawn rows every fill adds. Main thread.
struct SInlineTagCallbacks
{
    SInlineTagCallbackRow aRows[kMaxInlineTagCallbackRows];
    int nRows = 0;
};
SInlineTagCallbacks s_TagCallbacks;
int s_nInlineTagFills = 0; // main thread

// The block's glyph string cut to the name length; false when the block is absent, empty or odd-sized.
bool ReadName(uint32_t nId, GlyphCode* pOut)
{
    uint32_t nSize = 0;
    const void* pData = GetResourceData(nId, &nSize);
    if (!pData || nSize < sizeof(GlyphCode) || nSize % sizeof(GlyphCode) != 0)
        return false;
    const size_t nCodes = nSize / sizeof(GlyphCode);
    size_t n = 0;
    for (; n < nCodes && n < size_t(kMaxInlineTagNameLength); ++n)
    {
        GlyphCode c;
        // Copied bytewise because a block may lie at any byte address.
        std::memcpy(&c, static_cast<const uint8_t*>(pData) + n * sizeof(GlyphCode), sizeof(c));
        if (c == kGlyphEnd)
            break;
        pOut[n] = c;
    }
    // n is at most 15 here, so the terminator fits the 16 codes of a name. A block that starts
    // with 0 gives an empty name and counts as a failure.
    pOut[n] = kGlyphEnd;
    return n > 0;
}

// The text block in the current code page, cut to the nested length; false when the block is absent or
// holds no glyph.
bool ReadInlineTagNestedText(uint32_t nId, GlyphCode* pOut)
{
    uint32_t nSize = 0;
    const char* pData = static_cast<const char*>(GetResourceData(nId, &nSize));
    if (!pData)
        return false;
    char aText[kMaxInlineTagNestedLength + 1];
    // The search is bounded by the block's size as well, since the block need not hold a
    // terminator. The cut is made in bytes, and each byte gives at most one glyph, so the result
    // fits pOut.
    const size_t nLength = strnlen(pData, std::min<size_t>(nSize, kMaxInlineTagNestedLength));
    std::memcpy(aText, pData, nLength);
    aText[nLength] = '\0';
    return CodePageToGlyphs(GetCurrentCodePage(), aText, pOut, kMaxInlineTagNestedLength + 1) > 0;
}

// The nested-text rows of the bank's list after the rows already made; the number of pairs left out.
int AddInlineTagNestedRows()
{
    uint32_t nSize = 0;
    const void* pList = GetResourceData(kInlineTagNestedList, &nSize);
    if (!pList)
        return 0;
    constexpr uint32_t kPairSize = 2 * sizeof(uint32_t);
    // A list of 20 bytes, for example, is two and a half pairs and is rejected whole.
    if (nSize % kPairSize != 0)
    {
        LogPrintf("Inline tags: the nested-text list 0x%x holds %u bytes, not whole pairs of ids; not read\n",
                  kInlineTagNestedList, nSize);
        return 0;
    }
    int nPairs = int(nSize / kPairSize);
    if (nPairs > kMaxInlineTagNestedRows)
    {
        LogPrintf("Inline tags: %d nested-text rows, only the first %d are read\n", nPairs, kMaxInlineTagNestedRows);
        nPairs = kMaxInlineTagNestedRows;
    }
    int nLeftOut = 0, nNested = 0;
    for (int i = 0; i < nPairs; ++i)
    {
        const uint8_t* pPair = static_cast<const uint8_t*>(pList) + size_t(i) * kPairSize;
        const uint32_t nNameId = LittleEndian::LoadU32(pPair);
        const uint32_t nTextId = LittleEndian::LoadU32(pPair + sizeof(uint32_t));
        const int nRow = s_Tags.nRows;
        // Both reads write straight into the next free slots. When either fails, nRow and nNested
        // stay put and the next pair overwrites them. No room check is needed: 10 fixed and 16
        // nested rows stay well below 64.
        if (!ReadName(nNameId, s_Tags.aNames[nRow]) || !ReadInlineTagNestedText(nTextId, s_Tags.aNested[nNested]))
        {
            ++nLeftOut;
            continue;
        }
        STextTag& row = s_Tags.aRows[nRow];
        row.m_pName = s_Tags.aNames[nRow];
        row.m_nKind = e_TagNested;
        s_Tags.aNestedTextIds[nNested] = nTextId;
        row.m_pNested = s_Tags.aNested[nNested++];
        ++s_Tags.nRows;
    }
    s_Tags.nNested = nNested;
    if (nLeftOut > 0)
        LogPrintf("Inline tags: %d of the %d nested-text rows have no name or no text in the resources\n", nLeftOut,
                  nPairs);
    return nLeftOut;
}

// nName is the index of the name block, not of the row, so a missing name shifts the rows but not
// their colours or cells. Name 2 is cell 0, with y from 0.5 to 127.5; name 6 is cell 4, with y
// from 512.5 to 639.5 and the pad scale.
void SetRow(STextTag& row, int nName)
{
    if (nName < kColourRows)
    {
        row.m_nKind = e_TagColour;
        row.m_nColour = kInlineTagColours[nName];
        return;
    }
    const bool bPad = nName >= kColourRows + kIconRows;
    const int nCell = nName - kColourRows;
    row.m_nKind = e_TagIcon;
    row.m_nIconTexture = kInlineTagIconTexture;
    row.m_fX0 = kInlineTagCellLeft;
    // The left edge already includes one inset, so both are taken off the width: 896.5 + 128 - 1 =
    // 1023.5.
    row.m_fX1 = kInlineTagCellLeft + kInlineTagCellSize - 2.0f * kInlineTagCellInset;
    row.m_fY0 = kInlineTagCellSize * float(nCell) + kInlineTagCellInset;
    row.m_fY1 = kInlineTagCellSize * float(nCell + 1) - kInlineTagCellInset;
    // The width factor is read at fill time; a later change reaches these rows only with the next
    // fill.
    const float fScale = (bPad ? kInlineTagPadScale : kInlineTagIconScale) * GetGlyphWidthFactor();
    row.m_fScaleX = fScale;
    row.m_fScaleY = fScale;
    row.m_nIconColour = kInlineTagIconColour;
}
} // namespace

int FillInlineTagTable()
{
    // Off while the table is rebuilt: no text reads a half-made row.
    SetInlineTagEscape(-1);
    SetInlineTagTable(nullptr);
    s_Tags = SInlineTags{};
    s_Tags.bFilled = true;
    // Counted before anything can fail, so a fill that ends without tags is seen as a change too.
    ++s_nInlineTagFills;

    uint32_t nSize = 0;
    const void* pEscape = GetResourceData(kInlineTagEscape, &nSize);
    // The end code doubles as "none", so an absent block, a short one and a stored 0 all take the
    // same exit.
    GlyphCode nEscape = kGlyphEnd;
    if (pEscape && nSize >= sizeof(GlyphCode))
        std::memcpy(&nEscape, pEscape, sizeof(nEscape));
    if (nEscape == kGlyphEnd)
    {
        LogPrintf("Inline tags: no escape code in block 0x%x, the tags are off\n", kInlineTagEscape);
        return 0;
    }

    int nMissing = 0;
    for (int i = 0; i < kInlineTagNameCount; ++i)
    {
        const int nRow = s_Tags.nRows;
        if (!ReadName(kInlineTagNameFirst + uint32_t(i), s_Tags.aNames[nRow]))
        {
            ++nMissing;
            continue;
        }
        STextTag& row = s_Tags.aRows[nRow];
        row.m_pName = s_Tags.aNames[nRow];
        // Takes i, not nRow: the kind of a row follows its name block even after an earlier name
        // was skipped.
        SetRow(row, i);
        ++s_Tags.nRows;
    }
    if (nMissing > 0)
        LogPrintf("Inline tags: %d of the %d tag names are missing from the common resources\n", nMissing,
                  kInlineTagNameCount);
    AddInlineTagNestedRows();
    int nMissingCallbacks = 0;
    for (int i = 0; i < s_TagCallbacks.nRows; ++i)
    {
        const SInlineTagCallbackRow& callback = s_TagCallbacks.aRows[i];
        const int nRow = s_Tags.nRows;
        // Keeps the last slot for the closing record, so at most 63 rows are used. The present
        // limits give 10 + 16 + 32 = 58.
        if (nRow >= kMaxInlineTags - 1)
        {
            LogPrintf("Inline tags: the table is full, %d caller-drawn rows left out\n", s_TagCallbacks.nRows - i);
            break;
        }
        if (!ReadName(callback.nNameId, s_Tags.aNames[nRow]))
        {
            ++nMissingCallbacks;
            continue;
        }
        STextTag& row = s_Tags.aRows[nRow];
        row.m_pName = s_Tags.aNames[nRow];
        row.m_nKind = e_TagCallback;
        row.m_pfnDraw = callback.pfnDraw;
        row.m_pfnMeasure = callback.pfnMeasure;
        // The context is stored as a bare pointer; its owner must keep it valid while the row is
        // installed.
        row.m_pContext = callback.pContext;
        ++s_Tags.nRows;
    }
    if (nMissingCallbacks > 0)
        LogPrintf("Inline tags: %d of the %d caller-drawn tag names are missing from the resources\n",
                  nMissingCallbacks, s_TagCallbacks.nRows);
    s_Tags.aRows[s_Tags.nRows] = STextTag(); // the closing record
    // The escape goes in last, so a tag is not recognised before the table it is looked up in is
    // there.
    SetInlineTagTable(s_Tags.aRows);
    SetInlineTagEscape(nEscape);
    return s_Tags.nRows;
}

const STextTag* GetInlineTagTable()
{
    return s_Tags.bFilled ? s_Tags.aRows : nullptr;
}

int GetInlineTagCount()
{
    return s_Tags.nRows;
}

int SetInlineTagCallbackRows(const SInlineTagCallbackRow* pRows, int nCount)
{
    if (!pRows || nCount < 0)
        nCount = 0;
    if (nCount > kMaxInlineTagCallbackRows)
    {
        LogPrintf("Inline tags: %d caller-drawn rows, only the first %d are kept\n", nCount, kMaxInlineTagCallbackRows);
        nCount = kMaxInlineTagCallbackRows;
    }
    // Clears the entries left from an earlier, longer list.
    s_TagCallbacks = SInlineTagCallbacks{};
    for (int i = 0; i < nCount; ++i)
        s_TagCallbacks.aRows[i] = pRows[i];
    s_TagCallbacks.nRows = nCount;
    // Before the first fill the rows are only kept, and that fill picks them up. The returned
    // count is of rows kept, which can exceed those installed when names are missing.
    if (s_Tags.bFilled)
        FillInlineTagTable();
    return nCount;
}

// Writes into the storage the row already points to, so nothing is reinstalled. The new text lasts
// until the next fill, which reads the bank's text again.
bool SetInlineTagNestedText(uint32_t nTextId, const GlyphCode* pText)
{
    bool bFound = false;
    for (int n = 0; n < s_Tags.nNested; ++n)
    {
        // The loop runs on after a match, because several tags may name the same text block.
        if (s_Tags.aNestedTextIds[n] != nTextId)
            continue;
        GlyphCode* pNested = s_Tags.aNested[n];
        int i = 0;
        for (; pText && pText[i] != kGlyphEnd && i < kMaxInlineTagNestedLength; ++i)
            pNested[i] = pText[i];
        // With a null pText, i is still 0 here and the text becomes empty.
        pNested[i] = kGlyphEnd;
        bFound = true;
    }
    return bFound;
}

bool ReadInlineTagName(uint32_t nNameId, GlyphCode* pOut)
{
    if (!pOut)
        return false;
    // ReadName leaves pOut untouched when it rejects a block, so the empty name is set beforehand.
    pOut[0] = kGlyphEnd;
    return ReadName(nNameId, pOut);
}

int GetInlineTagFillCount()
{
    return s_nInlineTagFills;
}
