#pragma once
// The level's boomerang manager: created per level, a timed step once the level script has run a while
// and a step every frame. The thrown objects come with the levels; this counts the steps. Main thread.
#include <cstdint>

class CBoomerangManager
{
public:
    static CBoomerangManager* Get(); // null outside a level
    static CBoomerangManager* Create();
    static void Destroy();

    void TimedUpdate(float fSeconds);
    void Update(float fSeconds);

    int32_t m_nTimedUpdates = 0;
    int32_t m_nUpdates = 0;
};
