#pragma once
// The developer overlay: a console of the last 100 lines printed by any subsystem, the engine's screen log,
// and a menu of live-tunable integer and float variables registered by pointer. One process-wide object
// (GetDebugMenu), constructed before the program's entry runs. The frame loop calls Draw once a frame; the
// debug keys call NextMode / PreviousMode / SelectNext / SelectPrevious / Increase / Decrease.
//
// Threads: any thread may print to the console (DebugConsolePrintf); the ring and its counts are guarded
// by the console lock, and drawing copies the visible lines under that lock. Entries, mode and selection
// belong to the main thread.
#include <cstdint>

#include "engine/foundation/debug/Log.h" // KELVAR_PRINTF

struct SResourceTexture;

class CDebugMenu
{
public:
    static constexpr int kConsoleLines = 100;
    static constexpr int kConsoleLineLength = 200; // characters including the terminator
    static constexpr int kMaxEntries = 40;         // of each kind
    static constexpr int kLabelLength = 50;        // characters including the terminator
    static constexpr int kVisibleConsoleLines = 30;
    static constexpr int kVisibleScreenLogLines = 60;
    static constexpr int kMenuLineLength = 100;

    enum EMode
    {
        e_ModeOff = 0,
        e_ModeConsole = 1,
        e_ModeScreenLog = 2,
        e_ModeMenu = 3,
    };

    struct SIntegerEntry
    {
        bool m_bHexadecimal = false;
        int32_t* m_pVariable = nullptr;
        int32_t m_nStep = 0;
        char m_sLabel[kLabelLength] = {};
    };
    struct SFloatEntry
    {
        float* m_pVariable = nullptr;
        float m_fStep = 0.0f;
        char m_sLabel[kLabelLength] = {};
    };
    // The registered entries, as a caller sets them aside and puts them back.
    struct SEntries
    {
        SIntegerEntry aIntegers[kMaxEntries];
        SFloatEntry aFloats[kMaxEntries];
        int32_t nIntegers = 0;
        int32_t nFloats = 0;
    };

    CDebugMenu();
    ~CDebugMenu();
    CDebugMenu(const CDebugMenu&) = delete;
    CDebugMenu& operator=(const CDebugMenu&) = delete;

    // Writes one console line, cut at 199 characters. Any thread.
    void ConsolePrint(const char* pText);

    // An integer entry shown in decimal or hexadecimal; ignored (logged once) once 40 exist.
    void AddToggle(int32_t* pVariable, const char* pLabel, int32_t nStep, bool bHexadecimal);
    // A float entry; ignored (logged once) once 40 exist.
    void AddValue(float* pVariable, const char* pLabel, float fStep);
    // Withdraws the float entries of that variable (an object that registered its own fields does so
    // before it goes); the others keep their order.
    void RemoveValue(const float* pVariable);
    // The same for the integer entries of that variable.
    void RemoveToggle(const int32_t* pVariable);
    // Sets every entry aside and empties the menu, so that what registers next finds the whole room (a run
    // that must see its own entries); PutBackEntries then puts them in front again, followed by those
    // registered meanwhile and still there that were not among them, as far as room goes.
    SEntries TakeEntries();
    void PutBackEntries(const SEntries& saved);

    int32_t GetMode() const { return m_nMode; }
    void SetMode(int32_t nMode);
    void NextMode();     // 0 -> 1 -> 2 -> 3 -> 0
    void PreviousMode(); // the reverse
    // Mode 3 only: the selection moves over the integer entries, then the float entries, wrapping.
    void SelectNext();
    void SelectPrevious();
    // Mode 3 only, with an entry: adds (subtracts) the selected entry's step to (from) its variable.
    void Increase();
    void Decrease();

    // Builds the menu's 128 x 128 texture (start-up); false when it cannot be made.
    bool CreateTexture();
    // Releases the texture (shutdown, before the render device goes; the destructor does it otherwise).
    void DestroyTexture();
    const SResourceTexture* GetTexture() const { return m_pTexture; }

    // Draws the current mode with the debug font.
    void Draw();
    // The end of the menu's frame, after its drawing (the game update calls it once a frame). The menu
    // keeps no per-frame state of its own yet; this is where it is reset.
    void ResetFrameState();

    // One line of the current mode as Draw shows it, row by row.
    struct SLine
    {
        char m_sText[kConsoleLineLength];
        uint32_t m_nColour;
    };
    // Fills up to nMax lines of the current mode (mode 2 reads the screen log); returns their count.
    int BuildLines(SLine* pOut, int nMax);
    // The lines the last Draw showed (with the debug font or without it, when it is not loaded), top row
    // first; GetDrawnLine answers null past the count.
    int GetDrawnLineCount() const { return m_nDrawn; }
    const SLine* GetDrawnLine(int nRow) const { return nRow >= 0 && nRow < m_nDrawn ? &m_aDrawn[nRow] : nullptr; }

    int32_t GetConsoleCount() const;
    int32_t GetIntegerCount() const { return m_nIntegerCount; }
    int32_t GetFloatCount() const { return m_nFloatCount; }
    int32_t GetSelected() const { return m_nSelected; }
    // Console line i, oldest first (0 .. count - 1), copied under the lock; false when out of range.
    bool GetConsoleLine(int32_t i, char* pOut, int nCapacity) const;

private:
    // Guarded by the console lock.
    char m_aConsole[kConsoleLines][kConsoleLineLength] = {};
    int32_t m_nConsoleCount = 0; // at most 100
    int32_t m_nConsoleNext = 0;  // 0 .. 99

    SIntegerEntry m_aIntegers[kMaxEntries];
    SFloatEntry m_aFloats[kMaxEntries];
    int32_t m_nIntegerCount = 0;
    int32_t m_nFloatCount = 0;
    int32_t m_nSelected = 0;
    int32_t m_nMode = e_ModeScreenLog;
    SLine m_aDrawn[2 * kMaxEntries] = {}; // the last Draw's rows; the longest mode has 80
    int m_nDrawn = 0;
    SResourceTexture* m_pTexture = nullptr;
    bool m_bTextureCreated = false;
    bool m_bFullLogged = false;
};

// The process-wide menu.
CDebugMenu& GetDebugMenu();

// Formats into the next console line of the menu (cut at 199 characters). The format is the caller's.
void DebugConsolePrintf(CDebugMenu* pMenu, const char* pFormat, ...) KELVAR_PRINTF(2, 3);
