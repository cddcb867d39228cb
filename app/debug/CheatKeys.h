#pragma once
// The cheat key sequence that unlocks the debug keys, and the debug keys' table and state. The sequence
// is a setting whose default is the developers' one; it is read only on the title screen (screen 61).
#include <cstdint>

#include "game/data/config/CheatSequence.h"


class CCheatSequence
{
public:
    CCheatSequence();
    // The sequence ended by -1 (at most 32 keys); false, keeping the current one, for an empty or
    // longer sequence or a key outside the keyboard.
    bool SetSequence(const int32_t* pKeys);
    // One frame with the first key pressed (negative: none): a match advances, a mismatch goes back to
    // the start; the last key unlocks. Returns whether a key was taken.
    bool Step(int32_t nKey);
    bool IsUnlocked() const { return m_bUnlocked; }
    int32_t GetPosition() const { return m_nPosition; }
    void Lock()
    {
        m_bUnlocked = false;
        m_nPosition = 0;
    }

private:
    int32_t m_aKeys[kCheatSequenceMax + 1];
    int32_t m_nPosition = 0;
    bool m_bUnlocked = false;
};

// The lowest key number pressed this frame on any keyboard; -1 when none.
int32_t FirstKeyPressedThisFrame();

// Debug state (main thread).
struct SDebugKeyState
{
    bool bDebugMode = false;       // F5
    bool bLevelEditorActive = false; // BACKSPACE in editor mode
    bool bDebugCamera = false;     // F4
    bool bShowNpcInfo = false;     // F6
    bool bStaticCollisions = false;// F7
    bool bPhysicsDraw = false;     // F8
    bool bPhysicsCollisions = true;// F9
    bool bNpcAggro = false;        // F11
    bool bHud = true;              // F12
    bool bNetworkDebug = false;    // N
    bool bTriggerInfo = false;     // O
    bool bSky = true;              // 8 and =
    bool bNetworkStats = false;    // 5
    bool bMeleeCombos = false;     // C
    bool bMeleeCollisions = false; // H
    bool bNpcGroups = false;       // F10, second test
    bool bTrapsInfo = false;       // K
    bool bThirdPersonCamera = false; // X
    bool bRenderDebug = false;     // F5 in debug mode
    bool bRenderItemFlag = false;  // .
    bool bMouseCaptured = true;    // BACKSPACE with the level editor, F5
    float fFarDistance = 2000.0f;
    float fFarFactor = 0.85f;
    int32_t nHelpLines = 0;        // lines of help drawn this frame
};
SDebugKeyState& GetDebugKeyState();

// The help lines of the debug mode (30).
constexpr int32_t kDebugHelpLines = 30;
const char* GetDebugHelpLine(int32_t nLine);
