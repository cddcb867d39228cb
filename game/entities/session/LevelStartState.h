#pragma once
// The level-start latch: pending while a level has just been loaded, done once the level has started. The
// game session makes one with itself (so one a level load) and destroys it with itself; Get() is null
// without a session. The session's first update of a pending latch resets every player of the session once
// and marks the latch done; the shell marks it done at the end of the load of the menu level, and a
// developer key does. Main thread only.
#include <cstdint>

class CLevelStartState
{
public:
    enum EState : int32_t
    {
        e_Pending = 0,
        e_Done = 2,
    };
    CLevelStartState();
    ~CLevelStartState();
    CLevelStartState(const CLevelStartState&) = delete;
    CLevelStartState& operator=(const CLevelStartState&) = delete;

    static CLevelStartState* Get();

    // The session's per-frame step: a pending latch becomes done and each player of the session gets its
    // full reset, in list order; a done latch does nothing.
    void Update();
    void SetDone() { m_nState = e_Done; }
    void Reset() { m_nState = e_Pending; }
    bool IsDone() const { return m_nState == e_Done; }
    int32_t GetState() const { return m_nState; }

    // The running level's latch is done (false without a session).
    static bool IsLevelStarted();
    // Marks the running level's latch done; nothing without a session.
    static void SetLevelStarted();

private:
    int32_t m_nState = e_Pending;
};
