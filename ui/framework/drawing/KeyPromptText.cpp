/*
 * Writes a row's inline key prompt into a caller's buffer and keeps one shared highlight flag,
 * which holds its value until the next SetHighlight.
 */
#include "ui/framework/drawing/KeyPromptText.h"

#include "engine/foundation/text/InlineTagTable.h"
#include "engine/foundation/text/ZorvFont.h"

namespace
{
bool s_bKeyPromptHighlight = false; // main thread
} // namespace

int32_t KeyPromptText::MakeRowPrompt(int32_t nRow, GlyphCode* pOut, int32_t nCapacity)
{
    if (!pOut || nCapacity <= 0)
        return 0;
    pOut[0] = kGlyphEnd;
    const int32_t nEscape = GetInlineTagEscape();
    GlyphCode aName[kMaxInlineTagNameLength + 1];
    if (nEscape <= 0 || nRow < 0 || nCapacity < 3 || !ReadInlineTagName(kTagRowKeyFirst + uint32_t(nRow), aName))
        return 0;
    const GlyphCode* pName = aName;
    int32_t n = 0;
    pOut[n++] = GlyphCode(nEscape);
    // A name too long for the buffer is cut: with a capacity of 4, the escape and two name codes
    // fit before the end code.
    for (int32_t i = 0; pName[i] != kGlyphEnd && n < nCapacity - 1; ++i)
        pOut[n++] = pName[i];
    pOut[n] = kGlyphEnd;
    return n;
}

void KeyPromptText::SetHighlight(bool bOn)
{
    s_bKeyPromptHighlight = bOn;
}

bool KeyPromptText::IsHighlight()
{
    return s_bKeyPromptHighlight;
}
