#pragma once
// Where the running level's start stands: 0 before it, 1 while the start plays (the black screen and the
// first fade), 2 once it has finished. The level load sets it back to 0; the frame's level-start step
// moves it on. Main thread only.
#include <cstdint>

class CLevelStartState
{
public:
    enum EState : int32_t
    {
        e_NotStarted = 0,
        e_Starting = 1,
        e_Done = 2,
    };
    static int32_t Get();
    static void Set(int32_t nState);
    static bool IsDone() { return Get() == e_Done; }
};
