/*
 * Matches key presses against a secret sequence that unlocks the debug keys, and holds the debug
 * state and help text. FirstKeyPressedThisFrame gives a key number in the form that Step compares
 * with the next expected key. Unlocking lasts until Lock or a new sequence.
 */
#include "app/debug/CheatKeys.h"

#include "engine/foundation/input/Keyboard.h"

namespace
{
SDebugKeyState s_DebugKeys; // main thread

constexpr const char* kHelp[kDebugHelpLines] = {
    "DEBUG MODE (F5 to switch)", "F3 : anim viewerF4 : switch to debug cam", "F : teleport debug cam to perso pos",
    "E : save debug cam pos", "Z : teleport to debug cam saved pos", "PAVNUM+ : accelerate debug cam move",
    "PAVNUM- : decelerate debug cam move", "F6 : show npc infos", "F7 : draw static collisions",
    "F8 : draw morva Objects collisions", "F9 : desactivate Morva Collisions(Objects)", "F10 : show Npc Groups",
    "F11 : show Npc aggro/cone vision/perso noise", "F12 : Show/Hide HUD", "C : afficher combos de melee",
    "H : afficher collisions de melee reelles", "= : show sky", "B : hit buildings 10%", "? : hit perso 60%",
    "2 : spawn 2nd player", "3 : spawn 3nd player", "4 : spawn 4nd player", "5 : show/hide network stats",
    "K : show/hide traps infos", "J : fx bunker alien crash", "K : fx explosion", "L : land mine",
    "N : debug network infos", "O : show/hide triggers and quests info (green log : numpad7/9)", "X : TPS cam",
};
} // namespace

CCheatSequence::CCheatSequence()
{
    SetSequence(kDefaultCheatSequence);
}

bool CCheatSequence::SetSequence(const int32_t* pKeys)
{
    if (!pKeys || pKeys[0] < 0)
        return false;
    int32_t n = 0;
    while (pKeys[n] >= 0)
    {
        // The whole list is checked before anything is copied, so a refused one leaves the current
        // sequence intact. With 32 keys the -1 at index 32 ends the loop first; a 33rd key fails
        // here.
        if (n >= kCheatSequenceMax || pKeys[n] >= kKeyNone)
            return false;
        ++n;
    }
    for (int32_t i = 0; i < n; ++i)
        m_aKeys[i] = pKeys[i];
    m_aKeys[n] = -1;
    m_nPosition = 0;
    m_bUnlocked = false;
    return true;
}

bool CCheatSequence::Step(int32_t nKey)
{
    if (nKey < 0)
        return false;
    // A mismatched key is not tried again as a first key: for the sequence A A B, the input A A A
    // B falls back to 0 at the third A and does not unlock.
    if (m_aKeys[m_nPosition] >= 0 && nKey == m_aKeys[m_nPosition])
    {
        ++m_nPosition;
        if (m_aKeys[m_nPosition] == -1)
            m_bUnlocked = true;
    }
    else
    {
        m_nPosition = 0;
    }
    return true;
}

int32_t FirstKeyPressedThisFrame()
{
    int32_t first = -1;
    for (int i = 0; i < kMaxKeyboards; ++i)
        if (const CKeyboardZozUre* pKeyboard = CKeyboardZozUre::Get(i))
            for (int k = 0; k < kKeyNone; ++k)
                if (pKeyboard->WasPressed(k))
                {
                    // The scan goes upwards, so a keyboard's first hit is its lowest.
                    if (first < 0 || k < first)
                        first = k;
                    break;
                }
    return first;
}

SDebugKeyState& GetDebugKeyState()
{
    return s_DebugKeys;
}

const char* GetDebugHelpLine(int32_t nLine)
{
    return nLine >= 0 && nLine < kDebugHelpLines ? kHelp[nLine] : nullptr;
}
