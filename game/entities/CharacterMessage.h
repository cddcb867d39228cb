#pragma once
// The characters' message lists: one list is filled during a frame while the other is read, swapped at
// the frame's begin. The messages come with the characters; these count the list steps. Main thread.
#include <cstdint>

class CCharacterMessage
{
public:
    static void SwapFrameLists();
    static void EndFrame();
    static void LevelReset();
    static void LevelRelease();

    // Steps taken since the process started (tests compare before and after).
    static int32_t GetSwapCount();
};
