#pragma once
// The camp manager: the camp's step of the game update, and the entity messages of the camp's objects
// (the land mine's placement, the spawner's wave event). The camp's buildings and attacks come with their
// own module; until then the manager counts what it was asked.
#include <cstdint>

class CCampManager
{
public:
    static constexpr int32_t kLandMineType = 2015;   // takes message 197 (position)
    static constexpr int32_t kSpawnerType = 2009;    // takes event 329 for its wave entities
    static constexpr int32_t kWaveEntityType = 2010;

    // The camp of the running level; null when the level has none.
    static CCampManager* Get();
    static void Create();
    static void Destroy();

    // One step of the camp (main thread, from the game update).
    void Update(float fFrameTime);

    int32_t m_nUpdates = 0;
    float m_fLastFrameTime = 0.0f;  // seconds
};
