#pragma once
// The level's world-item manager: created per level, a timed step once the level script has run a while
// and a step every frame. The items come with the entities; this counts the steps. Main thread.
#include <cstdint>

class CWorldItemManager
{
public:
    static CWorldItemManager* Get(); // null outside a level
    static CWorldItemManager* Create();
    static void Destroy();

    void TimedUpdate(float fSeconds);
    void Update(float fSeconds);

    int32_t m_nTimedUpdates = 0;
    int32_t m_nUpdates = 0;
};
