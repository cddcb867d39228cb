#pragma once
// The steps a whole-game run's frame hook takes first in each frame, before its own.
#include <cstdint>

class CMainGame;
class CPersonnage;

namespace apptest
{
// For SRunFrameSteps::nLevelKind: whichever level the game plays.
constexpr int32_t kLevelPlayed = -1;

// What the hook does each frame, in this order: the window held active (the fake input's keys and pad reach
// the game), the game asked to quit from frame nQuitFrame on (0: never), the OpenGL device noted, the NPCs put
// on the players' team, the tutorials marked seen, the tutorial page closed as its OK button does; then it
// looks for the first player in a level of nLevelKind, in play or, with bAnyState, whatever screen stands over
// the level.
struct SRunFrameSteps
{
    bool bWindowActive = false;
    uint32_t nQuitFrame = 0;
    bool bQuietNpcs = false;
    bool bTutorialsSeen = false;
    bool bCloseTutorial = false;
    int32_t nLevelKind = kLevelPlayed;
    bool bAnyState = false;
};

// A run's frame preamble. With bWindowActive it gives back the window's active flag as it found it, at
// Restore() or at its end.
class CRunFramePreamble
{
public:
    explicit CRunFramePreamble(const SRunFrameSteps& steps);
    ~CRunFramePreamble();
    CRunFramePreamble(const CRunFramePreamble&) = delete;
    CRunFramePreamble& operator=(const CRunFramePreamble&) = delete;

    // This frame's steps; the first player once the awaited level is loaded with its start's fade over (and the
    // game in play, as PlayerInLevel, unless bAnyState), null before.
    CPersonnage* Step(CMainGame& game);
    // Gives back what the preamble changed now, once, rather than at its end.
    void Restore();
    // Some frame so far drew through the OpenGL device.
    bool DrewThroughOpenGL() const { return m_bOpenGL; }

private:
    SRunFrameSteps m_Steps;
    bool m_bWasActive = false;
    bool m_bOpenGL = false;
    bool m_bRestored = false;
};
} // namespace apptest
