/*
 * Keeps a ring of console lines, two tables of pointers to adjustable integers and floats, and a
 * mode that decides whether these, the screen log or nothing becomes text. Draw has BuildLines
 * fill an array of coloured lines, then prints them. Integers and floats share one selection
 * number, integers first, and removals and merges pull it back into range. The console ring is
 * used under one lock; entries, mode and selection have none here. The tables hold addresses, not
 * values, so an entry must be removed before its variable goes away.
 */
#include "engine/foundation/debug/DebugMenu.h"

#include "engine/foundation/debug/DebugText.h"
#include "engine/foundation/resources/ResourceTexture.h"
#include "engine/foundation/threads/Thread.h"
#include "platform/process/CallTrace.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

// [SECTION] console
// [SECTION] entries and modes
// [SECTION] texture
// [SECTION] drawing

namespace
{
// The console lock, made on first use (the menu's construction, before the entry point).
CKelvarMutex* ConsoleLock()
{
    static CKelvarMutex* s_pLock = CKelvarMutex::Create();
    return s_pLock;
}

// Copies at most nCapacity - 1 characters and always terminates.
void CopyCut(char* pDest, int nCapacity, const char* pText)
{
    // Passing the text as an argument keeps its percent signs literal; null becomes an empty
    // string.
    std::snprintf(pDest, static_cast<size_t>(nCapacity), "%s", pText ? pText : "");
}

// Cells of the menu texture: 128 rows of 64 two-byte cells; a non-zero first byte lights the texel. A
// frame around the left half with a cross through it.
uint8_t MenuCell(int nRow, int nColumn)
{
    // There are two rows to a column, hence the halved row: row 10 lights the cross at columns 5
    // and 58. The edge test wins where both apply.
    const bool bEdge = nRow == 0 || nRow == 127 || nColumn == 0 || nColumn == 63;
    const bool bCross = nColumn == nRow / 2 || nColumn == 63 - nRow / 2;
    return bEdge ? 0xFF : (bCross ? 0x80 : 0);
}

constexpr int kTextureSize = 128;
constexpr uint32_t kConsoleColour = 0xFFFFFF00;
constexpr uint32_t kScreenLogColour = 0xFF00FF00;
constexpr uint32_t kSelectedColour = 0xFFFF00FF;
constexpr uint32_t kEntryColour = 0xFF00FFFF;
} // namespace

CDebugMenu& GetDebugMenu()
{
    // Built on the first call, so a static initialiser in another source file can already use the
    // menu.
    static CDebugMenu s_menu;
    return s_menu;
}

namespace
{
// Constructs the menu during static initialisation, before the entry point.
[[maybe_unused]] CDebugMenu& s_menuAtStart = GetDebugMenu();
} // namespace

CDebugMenu::CDebugMenu()
{
    // Called for its side effect: the lock exists once the menu does.
    ConsoleLock();
}

CDebugMenu::~CDebugMenu()
{
    DestroyTexture();
}

void CDebugMenu::DestroyTexture()
{
    if (!m_pTexture)
        return;
    ReleaseResourceTexture(m_pTexture);
    delete m_pTexture;
    m_pTexture = nullptr;
    // Clearing the flag as well lets CreateTexture build a new texture later.
    m_bTextureCreated = false;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] console
// ---------------------------------------------------------------------------------------------

void CDebugMenu::ConsolePrint(const char* pText)
{
    CKelvarMutexLock lock(ConsoleLock());
    CopyCut(m_aConsole[m_nConsoleNext], kConsoleLineLength, pText);
    // The next slot wraps round, so a full ring overwrites its oldest line while the count stays
    // at the maximum.
    m_nConsoleNext = (m_nConsoleNext + 1) % kConsoleLines;
    if (m_nConsoleCount < kConsoleLines)
        ++m_nConsoleCount;
}

void DebugConsolePrintf(CDebugMenu* pMenu, const char* pFormat, ...)
{
    if (!pMenu || !pFormat)
        return;
    char sLine[CDebugMenu::kConsoleLineLength];
    va_list args;
    va_start(args, pFormat);
    // Formats into a local buffer, cutting long text, before ConsolePrint takes the lock, so the
    // lock is held just for the copy.
    std::vsnprintf(sLine, sizeof(sLine), pFormat, args);
    va_end(args);
    pMenu->ConsolePrint(sLine);
}

int32_t CDebugMenu::GetConsoleCount() const
{
    CKelvarMutexLock lock(ConsoleLock());
    return m_nConsoleCount;
}

bool CDebugMenu::GetConsoleLine(int32_t i, char* pOut, int nCapacity) const
{
    if (!pOut || nCapacity <= 0)
        return false;
    CKelvarMutexLock lock(ConsoleLock());
    if (i < 0 || i >= m_nConsoleCount)
        return false;
    const int32_t nIndex = ((m_nConsoleNext - m_nConsoleCount + i) % kConsoleLines + kConsoleLines) % kConsoleLines;
    CopyCut(pOut, nCapacity, m_aConsole[nIndex]);
    return true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] entries and modes
// ---------------------------------------------------------------------------------------------

void CDebugMenu::AddToggle(int32_t* pVariable, const char* pLabel, int32_t nStep, bool bHexadecimal)
{
    // Null is refused here because drawing and stepping dereference the pointer without a test.
    if (!pVariable)
        return;
    if (m_nIntegerCount >= kMaxEntries)
    {
        // One flag serves both kinds of entry, so after the first refusal later ones, integer or
        // float, are dropped silently.
        if (!m_bFullLogged)
            LogPrintf("CDebugMenu: no room for %s (%d entries of a kind)\n", pLabel ? pLabel : "", kMaxEntries);
        m_bFullLogged = true;
        return;
    }
    SIntegerEntry& e = m_aIntegers[m_nIntegerCount++];
    e.m_bHexadecimal = bHexadecimal;
    e.m_pVariable = pVariable;
    e.m_nStep = nStep;
    CopyCut(e.m_sLabel, kLabelLength, pLabel);
}

void CDebugMenu::AddValue(float* pVariable, const char* pLabel, float fStep)
{
    if (!pVariable)
        return;
    if (m_nFloatCount >= kMaxEntries)
    {
        if (!m_bFullLogged)
            LogPrintf("CDebugMenu: no room for %s (%d entries of a kind)\n", pLabel ? pLabel : "", kMaxEntries);
        m_bFullLogged = true;
        return;
    }
    SFloatEntry& e = m_aFloats[m_nFloatCount++];
    e.m_pVariable = pVariable;
    e.m_fStep = fStep;
    CopyCut(e.m_sLabel, kLabelLength, pLabel);
}

void CDebugMenu::RemoveValue(const float* pVariable)
{
    // Slides the kept entries down in their order. Each entry for this variable goes, whatever its
    // label: A, B, A without A leaves B.
    int32_t nKept = 0;
    for (int32_t i = 0; i < m_nFloatCount; ++i)
        if (m_aFloats[i].m_pVariable != pVariable)
            m_aFloats[nKept++] = m_aFloats[i];
    // Clears the vacated tail so that no old pointer stays behind.
    for (int32_t i = nKept; i < m_nFloatCount; ++i)
        m_aFloats[i] = SFloatEntry{};
    m_nFloatCount = nKept;
    const int32_t nTotal = m_nIntegerCount + m_nFloatCount;
    // With 2 integers and 3 floats and number 4 selected, removing one float moves the selection
    // to 3; an empty menu selects 0.
    if (m_nSelected >= nTotal)
        m_nSelected = nTotal > 0 ? nTotal - 1 : 0;
}

void CDebugMenu::RemoveToggle(const int32_t* pVariable)
{
    int32_t nKept = 0;
    for (int32_t i = 0; i < m_nIntegerCount; ++i)
        if (m_aIntegers[i].m_pVariable != pVariable)
            m_aIntegers[nKept++] = m_aIntegers[i];
    for (int32_t i = nKept; i < m_nIntegerCount; ++i)
        m_aIntegers[i] = SIntegerEntry{};
    m_nIntegerCount = nKept;
    // The selection keeps its number, not its entry. With 3 integers, number 4 is the second
    // float; once one integer is gone it is the third.
    const int32_t nTotal = m_nIntegerCount + m_nFloatCount;
    if (m_nSelected >= nTotal)
        m_nSelected = nTotal > 0 ? nTotal - 1 : 0;
}

CDebugMenu::SEntries CDebugMenu::TakeEntries()
{
    // Moves the entries out by value and leaves the menu empty, ready for other registrations
    // until PutBackEntries merges the two lists.
    SEntries taken;
    std::copy(m_aIntegers, m_aIntegers + m_nIntegerCount, taken.aIntegers);
    std::copy(m_aFloats, m_aFloats + m_nFloatCount, taken.aFloats);
    taken.nIntegers = m_nIntegerCount;
    taken.nFloats = m_nFloatCount;
    std::fill(m_aIntegers, m_aIntegers + kMaxEntries, SIntegerEntry{});
    std::fill(m_aFloats, m_aFloats + kMaxEntries, SFloatEntry{});
    m_nIntegerCount = m_nFloatCount = m_nSelected = 0;
    return taken;
}

namespace
{
// Entries first, then the menu's own that are not among them, as far as the table goes; returns the count.
template <typename TEntry>
int32_t MergeEntries(const TEntry* pFirst, int32_t nFirst, TEntry* pMenu, int32_t nMenu, int32_t nMax)
{
    // Works in a separate vector, because the menu's table is both a source and the destination.
    std::vector<TEntry> merged(pFirst, pFirst + std::clamp(nFirst, 0, nMax));
    for (int32_t i = 0; i < nMenu; ++i)
    {
        // Variable and label must both match, so one variable may appear under two labels. The
        // search includes entries just added, which also removes repeats within the menu's own
        // list.
        const bool bKnown = std::any_of(merged.begin(), merged.end(), [&](const TEntry& e) {
            return e.m_pVariable == pMenu[i].m_pVariable && std::strcmp(e.m_sLabel, pMenu[i].m_sLabel) == 0;
        });
        // Saved entries have priority: with a limit of 4, 3 saved and 2 new ones, the second new
        // one is dropped.
        if (!bKnown && int32_t(merged.size()) < nMax)
            merged.push_back(pMenu[i]);
    }
    std::fill(pMenu, pMenu + nMax, TEntry{});
    std::copy(merged.begin(), merged.end(), pMenu);
    return int32_t(merged.size());
}
} // namespace

void CDebugMenu::PutBackEntries(const SEntries& saved)
{
    m_nIntegerCount = MergeEntries(saved.aIntegers, saved.nIntegers, m_aIntegers, m_nIntegerCount, kMaxEntries);
    m_nFloatCount = MergeEntries(saved.aFloats, saved.nFloats, m_aFloats, m_nFloatCount, kMaxEntries);
    const int32_t nTotal = m_nIntegerCount + m_nFloatCount;
    if (m_nSelected >= nTotal)
        m_nSelected = nTotal > 0 ? nTotal - 1 : 0;
}

void CDebugMenu::SetMode(int32_t nMode)
{
    // A value out of range leaves the mode as it was, which keeps the wrapping steps below within
    // range.
    if (nMode >= e_ModeOff && nMode <= e_ModeMenu)
        m_nMode = nMode;
}

void CDebugMenu::NextMode()
{
    m_nMode = (m_nMode + 1) % 4;
}

void CDebugMenu::PreviousMode()
{
    // Adding 3 modulo 4 is one step back without a negative remainder: 0 goes to 3, and 2 goes to
    // 1.
    m_nMode = (m_nMode + 3) % 4;
}

void CDebugMenu::SelectNext()
{
    const int32_t nTotal = m_nIntegerCount + m_nFloatCount;
    // The test for an empty menu also prevents a remainder by zero.
    if (m_nMode != e_ModeMenu || nTotal == 0)
        return;
    m_nSelected = (m_nSelected + 1) % nTotal;
}

void CDebugMenu::SelectPrevious()
{
    const int32_t nTotal = m_nIntegerCount + m_nFloatCount;
    if (m_nMode != e_ModeMenu || nTotal == 0)
        return;
    m_nSelected = (m_nSelected + nTotal - 1) % nTotal;
}

void CDebugMenu::Increase()
{
    if (m_nMode != e_ModeMenu || m_nSelected < 0)
        return;
    // Numbers past the integers index the floats: with 3 integers, number 4 changes float 1. In an
    // empty menu neither test holds and nothing changes.
    if (m_nSelected < m_nIntegerCount)
        *m_aIntegers[m_nSelected].m_pVariable += m_aIntegers[m_nSelected].m_nStep;
    else if (m_nSelected - m_nIntegerCount < m_nFloatCount)
        *m_aFloats[m_nSelected - m_nIntegerCount].m_pVariable += m_aFloats[m_nSelected - m_nIntegerCount].m_fStep;
}

void CDebugMenu::Decrease()
{
    if (m_nMode != e_ModeMenu || m_nSelected < 0)
        return;
    // Splits the selection as Increase does. No limit is applied, so 1 with a step of 2 becomes
    // -1.
    if (m_nSelected < m_nIntegerCount)
        *m_aIntegers[m_nSelected].m_pVariable -= m_aIntegers[m_nSelected].m_nStep;
    else if (m_nSelected - m_nIntegerCount < m_nFloatCount)
        *m_aFloats[m_nSelected - m_nIntegerCount].m_pVariable -= m_aFloats[m_nSelected - m_nIntegerCount].m_fStep;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] texture
// ---------------------------------------------------------------------------------------------

bool CDebugMenu::CreateTexture()
{
    if (m_bTextureCreated)
        return true;
    auto* pTexture = new SResourceTexture;
    pTexture->m_nWidth = kTextureSize;
    pTexture->m_nHeight = kTextureSize;
    pTexture->m_nFormat = kTextureFormatRaw32;
    // Starts with all texels zero; the loop writes just columns 0 to 63, so the right half stays
    // zero.
    pTexture->m_aTexels.assign(static_cast<size_t>(kTextureSize * kTextureSize) * 4, 0);
    for (int nRow = 0; nRow < kTextureSize; ++nRow)
    {
        const int nCellRow = kTextureSize - 1 - nRow; // the table's rows in reverse order
        for (int x = 0; x < 64; ++x)
        {
            const uint8_t nCell = MenuCell(nCellRow, x);
            // The cell value goes into the low byte: an edge gives 0xFFFFFFFF, the cross
            // 0xFFFFFF80.
            const uint32_t nTexel = nCell ? 0xFFFFFF00u + nCell : 0u;
            std::memcpy(&pTexture->m_aTexels[(static_cast<size_t>(nRow) * kTextureSize + x) * 4], &nTexel, 4);
        }
    }
    // A failed upload is logged but not fatal: the texture is kept, marked as created, and the
    // result is still true.
    if (!UploadResourceTexture(pTexture))
        LogPrintf("CDebugMenu: the menu texture keeps its texels (no device texture)\n");
    m_pTexture = pTexture;
    m_bTextureCreated = true;
    return true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] drawing
// ---------------------------------------------------------------------------------------------

int CDebugMenu::BuildLines(SLine* pOut, int nMax)
{
    if (!pOut || nMax <= 0)
        return 0;
    int n = 0;
    switch (m_nMode)
    {
    case e_ModeConsole:
    {
        // The visible lines are copied under the lock, so a printer on another thread never tears one.
        CKelvarMutexLock lock(ConsoleLock());
        int nShown = m_nConsoleCount < kVisibleConsoleLines ? m_nConsoleCount : kVisibleConsoleLines;
        // Cutting to the caller's room drops the oldest lines, since the slots are counted back
        // from the newest.
        if (nShown > nMax)
            nShown = nMax;
        for (int row = 0; row < nShown; ++row)
        {
            // Oldest shown line first: in a ring of 8 with next at 1 and 3 lines shown, the slots
            // are 6, 7 and 0.
            const int32_t nIndex = ((m_nConsoleNext - nShown + row) % kConsoleLines + kConsoleLines) % kConsoleLines;
            CopyCut(pOut[n].m_sText, kConsoleLineLength, m_aConsole[nIndex]);
            pOut[n++].m_nColour = kConsoleColour;
        }
        break;
    }
    case e_ModeScreenLog:
        // Both limits are tested before the call, so no line is fetched without a place for it.
        while (n < nMax && n < kVisibleScreenLogLines)
        {
            const char* pLine = ScreenLogNext();
            if (!pLine)
                break;
            CopyCut(pOut[n].m_sText, kConsoleLineLength, pLine);
            pOut[n++].m_nColour = kScreenLogColour;
        }
        break;
    case e_ModeMenu:
        for (int32_t i = 0; i < m_nIntegerCount && n < nMax; ++i)
        {
            const SIntegerEntry& e = m_aIntegers[i];
            // Reads the variable at each build, so changes made elsewhere show too; 255 appears as
            // ff in a hexadecimal entry.
            std::snprintf(pOut[n].m_sText, kMenuLineLength, e.m_bHexadecimal ? "%s : %x" : "%s : %d", e.m_sLabel,
                          *e.m_pVariable);
            pOut[n].m_nColour = i == m_nSelected ? kSelectedColour : kEntryColour;
            ++n;
        }
        for (int32_t i = 0; i < m_nFloatCount && n < nMax; ++i)
        {
            const SFloatEntry& e = m_aFloats[i];
            std::snprintf(pOut[n].m_sText, kMenuLineLength, "%s : %f", e.m_sLabel,
                          static_cast<double>(*e.m_pVariable));
            // A float's position is offset by the integer count to match the shared selection
            // number.
            pOut[n].m_nColour = m_nIntegerCount + i == m_nSelected ? kSelectedColour : kEntryColour;
            ++n;
        }
        break;
    default:
        break;
    }
    return n;
}

void CDebugMenu::Draw()
{
    // The limit leaves a line for each entry even when both tables are full. Rows are 0.022 apart,
    // so row 10 is drawn at 0.23.
    m_nDrawn = BuildLines(m_aDrawn, 2 * kMaxEntries);
    for (int row = 0; row < m_nDrawn; ++row)
        DrawDebugConsoleText(0.01f, 0.01f + static_cast<float>(row) * 0.022f, 8.0f, m_aDrawn[row].m_nColour, "%s",
                             m_aDrawn[row].m_sText);
}

void CDebugMenu::ResetFrameState()
{
    TraceCall("CDebugMenu::ResetFrameState");
}
