#pragma once
// Subtitles and the spoken track of a video. CSubtitlePlayer loads both for a video path: the track
// "<video without its 3-character extension>ogg" goes to the sound manager's first music slot, the
// subtitles come from "<...>zorvsrt", a text file of SRT-like entries:
//
//     1
//     00:01:02,500 --> 00:01:04,000
//     TXT_INTRO_LINE_1
//     <blank line>
//
// The main game object owns one player and drives it from its video states: Load when a video starts,
// Start with the video, Update every frame, Stop when the video ends. Main thread only.
//
// The text tables (names to text ids) and the interface's text drawing come through ISubtitleText.
#include <cstdint>

#include "engine/foundation/text/GlyphText.h"

// The text services the subtitles use: by default the text tables and the menu framework's text drawing.
class ISubtitleText
{
public:
    virtual ~ISubtitleText() = default;
    // The text id of a text-id name, -1 when the tables lack it.
    virtual int32_t GetTextId(const char* pName) = 0;
    // The glyph text of a text id, null when there is none.
    virtual const GlyphCode* GetText(int32_t nTextId) = 0;
    // Draws the text of the id in the interface's coordinates (1920 x 1080 layout), centred on x with its
    // top at y, with an outline of the second colour whose width is the factor; the four flags are the
    // font's further parameters (SEIHM_TextParams::FromFlags).
    virtual void DrawText(float x, float y, int32_t nTextId, uint32_t nFontId, float fSize, uint32_t nColour,
                          uint32_t nSecondColour, float fFactor, const int32_t* pFlags4) = 0;
};

// The game's text tables and the menu framework's text drawing.
class CTableSubtitleText : public ISubtitleText
{
public:
    int32_t GetTextId(const char* pName) override;
    const GlyphCode* GetText(int32_t nTextId) override;
    void DrawText(float x, float y, int32_t nTextId, uint32_t nFontId, float fSize, uint32_t nColour,
                  uint32_t nSecondColour, float fFactor, const int32_t* pFlags4) override;
};

struct SSubtitle
{
    int32_t m_nTextId = 0;
    float m_fStart = 0.0f; // seconds; 0 ends the list
    float m_fEnd = 0.0f;   // seconds
};

class CSubtitlePlayer
{
public:
    static constexpr int32_t kMaxSubtitles = 128;
    static constexpr int32_t kMaxLineLength = 255;     // characters; a longer line ends the reading
    static constexpr int32_t kTimeLineLength = 29;     // "hh:mm:ss,ccc --> hh:mm:ss,ccc"
    static constexpr float kFadeOut = 0.3f;            // seconds
    static constexpr float kFontSize = 30.0f;
    static constexpr uint32_t kCodePage = 8;
    static constexpr float kTextX = 960.0f, kTextY = 1010.0f;

    enum EState : int32_t
    {
        e_Idle = 0,
        e_Loaded = 1,
        e_Playing = 2,
    };

    CSubtitlePlayer() = default;
    CSubtitlePlayer(const CSubtitlePlayer&) = delete;
    CSubtitlePlayer& operator=(const CSubtitlePlayer&) = delete;

    // The text services (not owned); null falls back to "no text".
    void SetTextServices(ISubtitleText* pText) { m_pText = pText; }

    // False for a path of fewer than 5 characters (or too long to compose the companions' names).
    // Otherwise prepares the spoken track on music slot 0, reads the subtitles and returns true.
    bool Load(const char* pVideoPath);
    // Only when loaded: plays music slot 0.
    bool Start();
    // While playing (or while the track still plays): stops music slot 0 at once; back to idle.
    void Stop();
    // Advances by dt seconds and draws the current subtitle.
    void Update(float fDt);
    // Reads "<pPathWithDot>zorvsrt"; false for a missing or malformed file (message box and log line).
    bool ReadFile(const char* pPathWithDot, uint32_t nSize);

    int32_t GetState() const { return m_nState; }
    bool HasSubtitles() const { return m_bHasSubtitles != 0; }
    int32_t GetCurrentIndex() const { return m_nCurrent; }
    float GetElapsed() const { return m_fElapsed; }
    // Subtitles read (up to the end marker).
    int32_t GetCount() const;
    const SSubtitle& GetSubtitle(int32_t i) const { return m_aSubtitles[i]; }
    // The alpha of the subtitle being drawn at this elapsed time (0..255).
    static uint32_t AlphaAt(const SSubtitle& s, float fElapsed);

private:
    void Clear();

    SSubtitle m_aSubtitles[kMaxSubtitles];
    int32_t m_nCurrent = 0;
    int32_t m_nState = e_Idle;
    float m_fElapsed = 0.0f;     // seconds since the start
    uint8_t m_bHasSubtitles = 0;
    uint8_t m_bTrackStarted = 0; // music slot 0 was started and not stopped yet
    CTableSubtitleText m_DefaultText;
    ISubtitleText* m_pText = nullptr;
};

// Writes a subtitle file in the reader's format: running number, time line, text-id name and a blank
// line per entry, each line ended by a line feed. False when the file cannot be written.
struct SSubtitleEntry
{
    const char* m_pName; // text-id name, "T..."
    float m_fStart;      // seconds
    float m_fEnd;        // seconds
};
bool WriteSubtitleFile(const char* pPath, const SSubtitleEntry* pEntries, int32_t nCount);
// "hh:mm:ss,ccc" of a time in seconds (rounded to the millisecond); pOut holds at least 16 characters.
void FormatSubtitleTime(float fSeconds, char* pOut);
