/*
 * Steps through the hints of one stage at a time and draws the current one. LoadHintTexts fills
 * the shared cycle; after that each StepAndDrawHint call advances it, looks up the text and
 * records the id drawn. The cycle and that id are unlocked globals, so callers stay on one thread.
 */
#include "app/frame/HintCycle.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/database/TextTable.h"
#include "net/session/ProgressTable.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "engine/foundation/resources/FontIds.h"

#include <algorithm>
#include <utility>

void CHintCycle::SetHints(std::vector<SHintText> hints)
{
    m_Hints = std::move(hints);
    m_nTurn = 0;
    m_fShown = 0.0f;
    m_nStage = kNoStage;
}

int32_t CHintCycle::Update(float dt, int32_t nStage)
{
    if (nStage != m_nStage)
    {
        m_nStage = nStage;
        m_nTurn = 0;
        m_fShown = 0.0f;
    }
    else if (dt > 0.0f)
    {
        m_fShown += dt;
        // Subtracting rather than zeroing keeps the remainder, and a long step can pass several
        // turns: 7.5 s shown plus 9 s gives two turns and 0.5 s.
        while (m_fShown >= kShowSeconds)
        {
            m_fShown -= kShowSeconds;
            ++m_nTurn;
        }
    }
    int32_t nCount = 0;
    for (const SHintText& hint : m_Hints)
        nCount += hint.nStage == nStage ? 1 : 0;
    if (nCount == 0)
        return -1;
    // Wraps the turn; the zero count has already returned, so the division is valid.
    m_nTurn %= nCount;
    for (int32_t i = 0, nSeen = 0; i < int32_t(m_Hints.size()); ++i)
        if (m_Hints[size_t(i)].nStage == nStage && nSeen++ == m_nTurn)
            return i;
    return -1;
}

namespace
{
CHintCycle s_HintCycle; // main thread
std::string s_LastDrawn; // main thread
} // namespace

CHintCycle& GetHintCycle()
{
    return s_HintCycle;
}

void LoadHintTexts(const char* pPath)
{
    CHintTextsXML file;
    file.Load(pPath);
    LogPrintf("Hint texts: %d hints\n", int32_t(file.GetHints().size()));
    s_HintCycle.SetHints(file.GetHints());
    // Room for the longest id, so that naming the hint drawn never allocates in a frame.
    size_t nLongest = 0;
    for (const SHintText& hint : file.GetHints())
        nLongest = std::max(nLongest, hint.sTextId.size());
    s_LastDrawn.reserve(nLongest);
}

const std::string& GetLastDrawnHint()
{
    return s_LastDrawn;
}

void ClearLastDrawnHint()
{
    s_LastDrawn.clear();
}

const char* StepAndDrawHint(float dt)
{
    // Cleared first so that both early returns leave it empty.
    s_LastDrawn.clear();
    const CProgressTable* pTable = CProgressTable::Get();
    const int32_t nHint = s_HintCycle.Update(dt, pTable ? pTable->GetCurrentStage() : -1);
    if (nHint < 0)
        return nullptr;
    const SHintText& hint = s_HintCycle.GetHints()[size_t(nHint)];
    const GlyphCode* pText = CTextTable::GetText(CTextTable::GetTextId(hint.sTextId.c_str()));
    if (!pText)
        return nullptr;
    // A black shadow one unit down and right, then the text.
    CEIHM_DrawInterface& draw = GetDrawInterface();
    draw.DrawTextAligned(kHintX + 1.0f, kHintY + 1.0f, e_TextAlignCentre, pText, kDefaultFontId, kHintTextSize,
                         kHintColour & 0xFF000000u);
    draw.DrawTextAligned(kHintX, kHintY, e_TextAlignCentre, pText, kDefaultFontId, kHintTextSize, kHintColour);
    s_LastDrawn = hint.sTextId;
    // Points into the cycle's own list, so it is good only until SetHints replaces the hints.
    return hint.sTextId.c_str();
}
