/*
 * Reads a video's subtitles from a text file, shows them in time with a spoken track, and writes
 * such files. Load composes both companion paths, empties the table, gives the track to the sound
 * manager and has ReadFile cut the file into lines, which TakeLine checks and stores. Start then
 * sets the track going, and Update moves the clock, picks the entry and draws it; Start needs a
 * preceding Load, and Update does nothing until Start. The table is in time order and an entry
 * with start 0 ends it, so Update can walk forward with one index.
 */
#include "app/frame/Subtitles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/foundation/io/File.h"
#include "engine/foundation/text/GlyphText.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/text/ZorvFont.h"
#include "engine/media/sound/SoundManager.h"
#include "game/data/database/TextTable.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "engine/foundation/resources/FontIds.h"

namespace
{
constexpr int kMusicSlot = 0;
constexpr uint32_t kReadChunk = 256;
constexpr size_t kPathCapacity = kMaxPathLength + 1;

const char kFormatMessage[] =
    "La ligne %d n'est pas correcte: format attendu 'hh:mm:ss,ccc --> hh:mm:ss,ccc' => %s";
// A hex escape swallows every hex digit that follows it, so the literal is broken before the 'd'
// and the 'c'; joined up, they would become part of the escape.
const char kOrderMessage[] =
    "La ligne %d n'est pas correcte: le soustitre commence avant ou pendant son pr\xEF\xBF\xBD"
    "d\xEF\xBF\xBD"
    "cesseur => %s";
const char kTimesMessage[] = "La ligne %d n'est pas correcte: le soustitre semble avoir des temps incorrectes => %s";
const char kUnknownIdMessage[] = "La ligne %d n'est pas correcte: identifiant de text introuvable => %s";
const char kExpectedIdMessage[] = "La ligne %d n'est pas correcte: identifiant de text attendu => %s";

// The time line's pattern "%d:%d:%d,%d --> %d:%d:%d,%d", read as the C library's scanner reads it
// (blanks before a number, an optional sign, blanks in the pattern matching any run of blanks) but with
// every number held to nine digits, so no text overflows it.
bool ScanNumber(const char*& p, int32_t* pOut)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    bool bNegative = false;
    if (*p == '+' || *p == '-')
        bNegative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return false;
    int64_t n = 0;
    while (*p >= '0' && *p <= '9')
    {
        // n is at most 999999999 before the step, so n * 10 + 9 fits 64 bits. Digits beyond the
        // ninth are still consumed, which leaves p on the next separator.
        n = std::min<int64_t>(n * 10 + (*p++ - '0'), 999999999);
    }
    *pOut = int32_t(bNegative ? -n : n);
    return true;
}

// Fills hours, minutes, seconds and milliseconds of the start, then the same four of the end. On
// failure the values are partly written. Text after the eighth number is not looked at here; the
// caller checks the line's length.
bool ScanTimeLine(const char* pLine, int32_t* pValues8)
{
    // Entry i must stand before number i; nothing precedes the first.
    static const char* const kSeparators[8] = {"", ":", ":", ",", " --> ", ":", ":", ","};
    const char* p = pLine;
    for (int i = 0; i < 8; ++i)
    {
        for (const char* s = kSeparators[i]; *s; ++s)
        {
            if (*s == ' ')
            {
                while (*p == ' ' || *p == '\t')
                    ++p;
                continue;
            }
            if (*p != *s)
                return false;
            ++p;
        }
        if (!ScanNumber(p, &pValues8[i]))
            return false;
    }
    return true;
}

// 00:01:02,500 gives 60 + 2 + 0.5 = 62.5. The fields are not held to clock ranges: 90 minutes
// count as 5400 seconds.
float TimeOf(const int32_t* p4)
{
    return float(double(p4[0]) * 3600.0 + double(p4[1]) * 60.0 + double(p4[2]) + double(p4[3]) / 1000.0);
}

// Composes "<path without its last three characters><suffix>"; false when it does not fit.
bool ReplaceExtension(char* pOut, size_t nCapacity, const char* pPath, size_t nLength, const char* pSuffix)
{
    // Needs at least three characters, or the subtraction wraps; Load guarantees five. The dot
    // stays in the stem: "intro.mp4" becomes "intro." and then "intro.ogg".
    const size_t nStem = nLength - 3;
    const size_t nSuffix = std::strlen(pSuffix);
    if (nStem + nSuffix + 1 > nCapacity)
        return false;
    std::memcpy(pOut, pPath, nStem);
    std::memcpy(pOut + nStem, pSuffix, nSuffix + 1);
    return true;
}

// The line reader's state between lines.
struct SReadState
{
    int32_t m_nLine = 0;          // lines counted so far
    int32_t m_nCount = 0;         // subtitles completed
    // Set by a time line and cleared by its text line; blank lines between the two leave it set.
    bool m_bExpectText = false;
    float m_fPendingStart = 0.0f; // times of the time line waiting for its text line
    float m_fPendingEnd = 0.0f;
    bool m_bFull = false;         // the table took its last subtitle
};

// Both results other than e_LineOk end the reading, but only e_LineFailed makes ReadFile return
// false.
enum ELineResult
{
    e_LineOk,
    e_LineFailed,
    e_LineStop, // the table is full: the rest of the file is left unread
};
} // namespace

// ---------------------------------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------------------------------
namespace
{
void Fail(const char* pFormat, int32_t nLine, const char* pText)
{
    MessageBoxPrintf(pFormat, nLine, pText);
    char sLine[512];
    std::snprintf(sLine, sizeof(sLine), pFormat, nLine, pText);
    LogPrintf("%s\n", sLine);
}

// Takes one line without its line end and writes a terminator at pLine[nLength], so the buffer
// needs one character more than the line. While a text id is awaited, any non-blank line must be
// one; otherwise a short line is skipped and a longer one must be a time line.
ELineResult TakeLine(char* pLine, size_t nLength, SReadState& st, SSubtitle* pTable, ISubtitleText* pText)
{
    while (nLength > 0 && (pLine[nLength - 1] == ' ' || pLine[nLength - 1] == '\t'))
        --nLength;
    pLine[nLength] = 0;
    ++st.m_nLine;

    if (st.m_bExpectText && nLength > 0)
    {
        if (pLine[0] != 'T')
        {
            Fail(kExpectedIdMessage, st.m_nLine, pLine);
            return e_LineFailed;
        }
        const int32_t nId = pText->GetTextId(pLine);
        if (nId == -1)
        {
            Fail(kUnknownIdMessage, st.m_nLine, pLine);
            return e_LineFailed;
        }
        // The entry is written only once its text id is known, so a time line without a text line
        // leaves no half-filled slot.
        SSubtitle& s = pTable[st.m_nCount++];
        s.m_nTextId = nId;
        s.m_fStart = st.m_fPendingStart;
        s.m_fEnd = st.m_fPendingEnd;
        st.m_bExpectText = false;
        st.m_bFull = st.m_nCount >= CSubtitlePlayer::kMaxSubtitles;
        return e_LineOk;
    }
    // Skips blank lines and running numbers of up to four digits; the numbers' values are never
    // checked.
    if (nLength <= 4)
        return e_LineOk;

    int32_t v[8];
    if (nLength != size_t(CSubtitlePlayer::kTimeLineLength) || !ScanTimeLine(pLine, v))
    {
        Fail(kFormatMessage, st.m_nLine, pLine);
        return e_LineFailed;
    }
    // Tested at the next valid time line rather than at the last entry, so blank lines after entry
    // 128 end the file normally.
    if (st.m_bFull)
    {
        LogPrintf("Subtitles: more than %d subtitles, line %d and the rest of the file are ignored",
                  CSubtitlePlayer::kMaxSubtitles, st.m_nLine);
        return e_LineStop;
    }
    const float fStart = TimeOf(v);
    const float fEnd = TimeOf(v + 4);
    if (st.m_nCount > 0)
    {
        // Comparing with the last entry is enough because the table is already in order. After an
        // entry of 10 to 12 s, a start of 12 is accepted and 11.9 refused.
        const SSubtitle& prev = pTable[st.m_nCount - 1];
        if (fStart < prev.m_fStart || fStart < prev.m_fEnd)
        {
            Fail(kOrderMessage, st.m_nLine, pLine);
            return e_LineFailed;
        }
    }
    if (!(fStart < fEnd))
    {
        Fail(kTimesMessage, st.m_nLine, pLine);
        return e_LineFailed;
    }
    st.m_fPendingStart = fStart;
    st.m_fPendingEnd = fEnd;
    st.m_bExpectText = true;
    return e_LineOk;
}
} // namespace

// Fills the table from slot 0 without clearing it; Load does that first. After a failure the
// entries already read remain, but Load leaves m_bHasSubtitles at 0, so Update does not draw them.
bool CSubtitlePlayer::ReadFile(const char* pPathWithDot, uint32_t /*nSize*/)
{
    if (!pPathWithDot)
        return false;
    char sPath[kPathCapacity];
    const int nWritten = std::snprintf(sPath, sizeof(sPath), "%szorvsrt", pPathWithDot);
    // snprintf returns the length it needed, so a value of at least the buffer size means the path
    // was cut.
    if (nWritten < 0 || size_t(nWritten) >= sizeof(sPath))
    {
        LogPrintf("Subtitles: path too long: %s", pPathWithDot);
        return false;
    }
    if (!MorvaEngine::CFile::Exists(sPath, nullptr))
        return false;
    MorvaEngine::CFile file;
    if (!file.Open(sPath, MorvaEngine::e_FileRead | MorvaEngine::e_FileBinary, false))
        return false;

    ISubtitleText* pText = m_pText ? m_pText : &m_DefaultText;
    SReadState st;
    char sLine[kMaxLineLength + 1];
    size_t nLength = 0;
    uint8_t aChunk[kReadChunk];
    bool bOk = true;
    bool bDone = false;
    // sLine and nLength outlive a chunk, so a line may span two reads.
    while (!bDone)
    {
        const uint32_t nRead = file.Read(aChunk, kReadChunk);
        if (nRead == 0)
            break;
        for (uint32_t i = 0; i < nRead && !bDone; ++i)
        {
            const char c = char(aChunk[i]);
            // Either character ends a line. A CR LF pair therefore yields an additional empty
            // line, which TakeLine counts and skips.
            if (c == '\n' || c == '\r')
            {
                const ELineResult r = TakeLine(sLine, nLength, st, m_aSubtitles, pText);
                nLength = 0;
                bOk = r != e_LineFailed;
                bDone = r != e_LineOk;
                continue;
            }
            if (nLength == size_t(kMaxLineLength))
            {
                // A line of 256 characters or more ends the reading; what was read stays.
                LogPrintf("Subtitles: line %d of %s is longer than %d characters, the rest of the file is ignored",
                          st.m_nLine + 1, sPath, kMaxLineLength);
                bDone = true;
                break;
            }
            sLine[nLength++] = c;
        }
        // A short read is taken as the end of the file.
        if (nRead < kReadChunk)
            break;
    }
    // The last line may lack its line end.
    if (!bDone && nLength > 0)
        bOk = TakeLine(sLine, nLength, st, m_aSubtitles, pText) != e_LineFailed;
    if (bOk && st.m_bExpectText)
        LogPrintf("Subtitles: %s ends after a time line without its text id", sPath);
    file.Close();
    return bOk;
}

// ---------------------------------------------------------------------------------------------------
// Playing
// ---------------------------------------------------------------------------------------------------
void CSubtitlePlayer::Clear()
{
    // The whole table is reset because zero starts mark its end; otherwise a shorter list would
    // run on into the previous video's entries.
    for (SSubtitle& s : m_aSubtitles)
        s = SSubtitle();
    m_nCurrent = 0;
    m_nState = e_Idle;
    m_fElapsed = 0.0f;
    m_bHasSubtitles = 0;
}

int32_t CSubtitlePlayer::GetCount() const
{
    // A full table has no end marker, so the bound must be tested first.
    int32_t n = 0;
    while (n < kMaxSubtitles && m_aSubtitles[n].m_fStart != 0.0f)
        ++n;
    return n;
}

bool CSubtitlePlayer::Load(const char* pVideoPath)
{
    const size_t nLength = pVideoPath ? std::strlen(pVideoPath) : 0;
    if (nLength < 5)
        return false;
    char sTrack[kPathCapacity];
    char sStem[kPathCapacity];
    // Both names are composed before anything changes, so a refused path leaves the current track
    // and subtitles alone.
    if (!ReplaceExtension(sTrack, sizeof(sTrack), pVideoPath, nLength, "ogg") ||
        !ReplaceExtension(sStem, sizeof(sStem), pVideoPath, nLength, ""))
    {
        LogPrintf("Subtitles: video path too long: %.64s...", pVideoPath);
        return false;
    }
    // The old track must stop before the slot gets the new one. Stop also sets the state to idle,
    // so it has to precede e_Loaded.
    if (m_bTrackStarted)
        Stop();
    Clear();
    if (g_pSoundManager)
        g_pSoundManager->SetMusic(sTrack, kMusicSlot);
    // Missing or malformed subtitles do not fail the load; the track can still play alone.
    m_bHasSubtitles = ReadFile(sStem, uint32_t(nLength - 3)) ? 1 : 0;
    m_nState = e_Loaded;
    return true;
}

bool CSubtitlePlayer::Start()
{
    // The video code calls Start with each picture; this test lets only the first call after a
    // Load through.
    if (m_nState != e_Loaded)
        return false;
    if (g_pSoundManager)
        g_pSoundManager->PlayMusic(nullptr, false, kMusicSlot);
    m_bTrackStarted = 1;
    m_nState = e_Playing;
    return true;
}

void CSubtitlePlayer::Stop()
{
    // The track also stops when the subtitles ran out before the video ended.
    if (m_nState != e_Playing && !m_bTrackStarted)
        return;
    if (g_pSoundManager)
        g_pSoundManager->StopMusic(0.0f, 0, kMusicSlot);
    m_bTrackStarted = 0;
    m_nState = e_Idle;
}

// Full alpha until 0.3 s before the end, then a linear fall: with 0.15 s left it is about 127.
uint32_t CSubtitlePlayer::AlphaAt(const SSubtitle& s, float fElapsed)
{
    const float fLeft = s.m_fEnd - fElapsed;
    if (fLeft >= kFadeOut)
        return 255;
    const float a = 255.0f * fLeft / kFadeOut;
    // Past the end the value is negative, and converting that to unsigned would be undefined.
    return a > 0.0f ? uint32_t(std::min(a, 255.0f)) : 0;
}

int32_t CTableSubtitleText::GetTextId(const char* pName)
{
    return CTextTable::GetTextId(pName);
}

const GlyphCode* CTableSubtitleText::GetText(int32_t nTextId)
{
    return CTextTable::GetText(nTextId);
}

void CTableSubtitleText::DrawText(float x, float y, int32_t nTextId, uint32_t nFontId, float fSize, uint32_t nColour,
                                  uint32_t nSecondColour, float fFactor, const int32_t* pFlags4)
{
    // The factor comes before the second colour here, the reverse of this method's own order.
    GetDrawInterface().DrawTextAligned(x, y, e_TextAlignCentre, GetText(nTextId), nFontId, fSize, nColour, fFactor,
                                       nSecondColour, SEIHM_TextParams::FromFlags(pFlags4));
}

void CSubtitlePlayer::Update(float fDt)
{
    if (m_nState != e_Playing || !m_bHasSubtitles)
        return;
    m_fElapsed += fDt;
    // A loop, since one long frame can pass several entries: with ends at 2 and 4 s, an elapsed
    // time of 5 moves on to the third. With an empty list the first end is 0, so the player goes
    // idle at once.
    while (m_fElapsed >= m_aSubtitles[m_nCurrent].m_fEnd)
    {
        ++m_nCurrent;
        if (m_nCurrent >= kMaxSubtitles || m_aSubtitles[m_nCurrent].m_fStart == 0.0f)
        {
            // Keeps the index inside the table for GetCurrentIndex. m_bTrackStarted stays set, so
            // a later Stop still ends the track.
            m_nCurrent = std::min(m_nCurrent, kMaxSubtitles - 1);
            m_nState = e_Idle;
            return;
        }
    }
    const SSubtitle& s = m_aSubtitles[m_nCurrent];
    if (m_fElapsed < s.m_fStart)
        return;

    // Alpha goes in the top byte over a fixed grey; an alpha of 127 gives 0x7F808080.
    const uint32_t nColour = (AlphaAt(s, m_fElapsed) << 24) | 0x808080u;
    if (CZorvFont* pFont = GetResourceFont(kDefaultFontId))
    {
        pFont->SetSize(kFontSize);
        pFont->m_nColour = nColour;
    }
    // The code page is shared state: it is switched for this one draw and put back afterwards, so
    // other text keeps its own.
    const uint32_t nPreviousPage = GetCurrentCodePage();
    SetCurrentCodePage(kCodePage);
    static const int32_t kFlags[4] = {1, 0, 1, 0};
    ISubtitleText* pText = m_pText ? m_pText : &m_DefaultText;
    // The black outline fades with the text.
    const uint32_t nOutline = nColour & 0xFF000000u;
    pText->DrawText(kTextX, kTextY, s.m_nTextId, kDefaultFontId, kFontSize, nColour, nOutline, 0.1f, kFlags);
    SetCurrentCodePage(nPreviousPage);
}

// ---------------------------------------------------------------------------------------------------
// Writer
// ---------------------------------------------------------------------------------------------------
void FormatSubtitleTime(float fSeconds, char* pOut)
{
    // Rounding to whole milliseconds before splitting carries correctly: 59.9996 s becomes
    // 00:01:00,000, not 59 seconds and 1000 milliseconds. Negative times become 0.
    const int64_t nMs = std::max<int64_t>(0, std::llround(double(fSeconds) * 1000.0));
    // The cap keeps the hours at two digits, and so the time line at the exact length the reader
    // demands.
    const int64_t h = std::min<int64_t>(nMs / 3600000, 99);
    std::snprintf(pOut, 16, "%02d:%02d:%02d,%03d", int(h), int(nMs / 60000 % 60), int(nMs / 1000 % 60),
                  int(nMs % 1000));
}

bool WriteSubtitleFile(const char* pPath, const SSubtitleEntry* pEntries, int32_t nCount)
{
    // Binary mode keeps the line feeds as written on every platform.
    std::FILE* f = std::fopen(pPath, "wb");
    if (!f)
    {
        LogPrintf("Subtitles: cannot write %s", pPath);
        return false;
    }
    bool bOk = true;
    for (int32_t i = 0; i < nCount && bOk; ++i)
    {
        char a[16], b[16];
        FormatSubtitleTime(pEntries[i].m_fStart, a);
        FormatSubtitleTime(pEntries[i].m_fEnd, b);
        bOk = std::fprintf(f, "%d\n%s --> %s\n%s\n\n", int(i + 1), a, b, pEntries[i].m_pName) > 0;
    }
    // fclose stands first so that the file is closed even after a failed write. It also flushes
    // buffered data, so its own failure counts as a write failure.
    bOk = std::fclose(f) == 0 && bOk;
    return bOk;
}
