#pragma once
// The main game object: made once at start-up and never destroyed before the process ends. The main
// loop calls Frame once per iteration; a return of 1 means the game quits from within.
#include <cstdint>

class CMainGame
{
public:
    CMainGame();
    ~CMainGame();
    CMainGame(const CMainGame&) = delete;
    CMainGame& operator=(const CMainGame&) = delete;

    // Builds the game's services. False when the game cannot run.
    bool Init();
    // One frame. 1 when the game quits from within, else 0.
    int Frame();
    // Joins the lobby stored as the invitation.
    void OnInviteAccepted();

    // Asks the next frame to quit from within (the menus' quit).
    void RequestQuit() { m_bQuitRequested = true; }

    uint32_t GetFrameCount() const { return m_nFrames; }
    int GetInviteCount() const { return m_nInvites; }

    // Set by the debug keys; the main loop runs the cheat dialog and clears it.
    bool m_bCheatDialogRequested = false;

private:
    bool m_bQuitRequested = false; // main thread
    uint32_t m_nFrames = 0;        // main thread
    int m_nInvites = 0;            // main thread
};

// The process-wide main game, null before start-up makes it. Main thread.
CMainGame* GetMainGame();
void SetMainGame(CMainGame* pGame);
