#pragma once
// CFxLightPool: the level's pool of effect lights. Effects borrow a light (Acquire), set its colour, range,
// intensity and position, and give it back (Release); no engine light is made during play. The level load
// makes the pool once its physics world exists (50 lights, the first 15 casting shadows) and the level
// close frees it; the lights themselves belong to the engine's object list, which the close clears.
// One process-wide pool; main thread only.
#include <cstdint>
#include <vector>

class CMorvaInstanceLight;

struct SFxLightEntry
{
    CMorvaInstanceLight* m_pLight = nullptr; // null when the object list refused it (never handed out)
    int32_t m_nLightIndex = -1;              // the light's index in the object list and the lights manager
    uint8_t m_bFree = 1;                     // 1 while in the pool
    uint8_t m_nKind = 0;                     // 1 shadow-casting, 0 plain
};

class CFxLightPool
{
public:
    static constexpr int32_t kLevelLights = 50;
    static constexpr int32_t kLevelShadowLights = 15;

    // Makes the process-wide pool of n lights (an earlier pool is freed first); the first nShadow are
    // shadow-casting. Each light is parked switched off at (0, -50000, 0), below any level.
    static CFxLightPool& Init(int32_t n, int32_t nShadow);
    // Null while no level's pool exists.
    static CFxLightPool* Get();
    // Frees the process-wide pool (its lights stay in the object list); nothing without one.
    static void Free();
    // Changes with each Init and Free: a holder that kept the generation it borrowed under can tell that
    // its entry went with the pool (and must not be touched).
    static uint32_t GetGeneration();

    // The first free light of that kind (1 shadow-casting, 0 plain), its lights-manager intensity factor
    // 1; a shadow-casting request falls back to a plain light. Null when none is free.
    SFxLightEntry* Acquire(uint8_t nKind);
    // Back to the pool, switched off: colour, ranges, intensity and intensity factor 0. Twice is harmless.
    static void Release(SFxLightEntry* pEntry);
    // The light view that draws the entry's shadow casters this frame (an instance's light-mask bit): its
    // lights-manager record's view when the record has a shadow map, -1 otherwise. Main thread.
    static int32_t GetShadowView(const SFxLightEntry* pEntry);
    int32_t CountFree() const;
    int32_t GetCount() const { return static_cast<int32_t>(m_aEntries.size()); }
    const SFxLightEntry* GetEntry(int32_t nIndex) const;

private:
    CFxLightPool() = default;
    std::vector<SFxLightEntry> m_aEntries;
};
