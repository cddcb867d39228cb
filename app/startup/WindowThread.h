#pragma once
// The game window's thread and the ring of window messages it hands to the main thread.
//
// The window thread creates the window, runs its message loop and answers the messages in
// GameWindowProc, which does no game work: it sets the close-requested and window-active flags and puts
// typed characters and clipboard commands into a lock-free ring of 1,000 entries. The main thread drains
// the ring once per loop iteration (DrainWindowMessages) and turns a close request into the end of the
// window thread.
#include "engine/foundation/threads/Thread.h"

struct SDisplaySettings;

#include <atomic>
#include <cstdint>
#include <string>

class CWindowPC;

enum EWindowStyleChoice
{
    e_GameWindowCaption = 0,
    e_GameWindowPopup = 1,
    e_GameWindowOverlapped = 2,
};

// Commands of the clipboard accelerators (e_WmCommand ids).
enum EWindowCommand : uint16_t
{
    e_CommandCopy = 15,    // Ctrl+C
    e_CommandCut = 16,     // Ctrl+X
    e_CommandDelete = 17,  // Delete (ignored by the drain)
    e_CommandPaste = 26,   // Ctrl+V
};

// Single producer (window thread), single consumer (main thread). The writer fills an entry before it
// raises the count; the reader copies an entry before it lowers it.
struct SWindowMessageRing
{
    static constexpr int32_t kCapacity = 1000;

    struct SEntry
    {
        uint64_t nMessage; // message number in the low 32 bits
        uint64_t nWParam;
        int64_t nLParam;
    };
    static_assert(sizeof(SEntry) == 24, "ring entries are 24 bytes");

    SEntry m_aEntries[kCapacity];
    int32_t m_nWrite = 0;                // 0..999, window thread only
    int32_t m_nRead = 0;                 // 0..999, main thread only
    std::atomic<int32_t> m_nCount{0};    // filled entries, changed by both threads

    // Window thread. False (the message is dropped) when the ring is full.
    bool Push(uint64_t nMessage, uint64_t nWParam, int64_t nLParam);
    // Main thread. False when the ring is empty.
    bool Pop(SEntry& out);
    // Empties the ring; only while no other thread touches it.
    void Clear();
};

class CWindowThread : public CKelvarThreadWorker
{
public:
    static constexpr uint32_t kStackSize = 1024; // bytes asked for; the thread layer raises it to its minimum

    CWindowThread();
    ~CWindowThread() override;

    // The thread body: creates the window, sets the ready event, runs the message loop while running.
    void Run() override;
    // Clears the running flag; the loop ends at the next message it receives.
    void RequestStop() override { m_bRunning.store(false); }

    // Start-up: fills the thread's inputs (the window's size and windowed flag),
    // resets the ready event, starts the thread and waits until the window exists or its creation
    // failed. Returns true when the window exists.
    bool StartAndWait(int nShowCommand, const char* pCommandLine, const SDisplaySettings& display);
    // Waits for the thread to end.
    void Join();

    bool IsRunning() const { return m_bRunning.load(); }
    void SetRunning(bool bRunning) { m_bRunning.store(bRunning); }
    // The window while the loop runs; null before and after.
    CWindowPC* GetWindow() const { return m_pWindow.load(); }
    CKelvarThread* GetThreadObject() const { return m_pThreadObject; }

private:
    CKelvarThread* m_pThreadObject = nullptr; // "CWindowThread"
    std::atomic<bool> m_bRunning{false};      // set by start-up; cleared by either thread
    int m_nShowCommand = 1;                   // written before the start, read by the thread
    int32_t m_nWidth = 0;                     // client area, pixels; written before the start
    int32_t m_nHeight = 0;
    bool m_bWindowed = false;
    std::string m_sCommandLine;               // kept, not read here
    CKelvarEvent* m_pReady = nullptr;         // manual reset; set once the window exists or failed
    std::atomic<CWindowPC*> m_pWindow{nullptr}; // written by the window thread, read by the main thread
};

// The process-wide window thread and ring.
CWindowThread& GetWindowThread();
SWindowMessageRing& GetWindowMessageRing();

// Flags shared by the window thread (writer) and the main thread.
std::atomic<bool>& WindowCloseRequested();
std::atomic<bool>& WindowActive();

// The window title (and class name): the product's name.
constexpr const char* kGameWindowTitle = "Wyrdmoor 2";

// The window's style for the settings: a titled window, or borderless when it is as tall as the desktop;
// the full-screen game (windowed flag 0) keeps an overlapped window behind its swap chain.
EWindowStyleChoice ChooseGameWindowStyle(bool bWindowed, int nHeight, int nDesktopHeight);
// Top-left corner that centres a window of that size on the desktop.
void CentreGameWindow(int nDesktopWidth, int nDesktopHeight, int nWidth, int nHeight, int& nX, int& nY);

// Window thread: creates the game window of that client size (checked with the settings), windowed or
// for the full-screen game, centred on the desktop. Null when it cannot be made.
CWindowPC* CreateGameWindow(int32_t nWidth, int32_t nHeight, bool bWindowed);

// Window thread: the window procedure.
int64_t GameWindowProc(CWindowPC* pWindow, uint32_t nMessage, uint64_t nWParam, int64_t nLParam);

// Main thread: on a close request ends the window thread (after the frame being drawn, and closing the
// log) and returns true; otherwise hands every ring entry to the menu list and returns false.
bool DrainWindowMessages();
