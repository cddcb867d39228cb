#pragma once
// The fire of a broken fire bottle: a flash on impact (two rings and three sheets), then a patch of 21
// flames that catch from the impact point outward, burn 5.5 to 7 s and die down; heavy rain puts them out
// early. Pure show: it hurts nothing and sets nothing burning. CFX_Molotov is the level's molotov
// singleton, made by the effect manager at each level's set-up and freed at the close; it builds the
// fire pattern (a fixed table of flame points) once a process. The fire itself lives in pool particles.
// Main thread only.
#include <cstdint>

struct SFxParticle;
struct SFxOrientedSprite;

class CFX_Molotov
{
public:
    static constexpr int32_t kMaxPatternPoints = 30;
    static constexpr float kPatternRadius = 300.0f; // world units a pattern unit spans
    static constexpr float kDieDownTime = 1.5f;    // seconds
    static constexpr float kRainPutOutLevel = 0.5f; // the weather's rain level above which flames die
    static constexpr int32_t kTexture = 0x10000;

    // Registers the singleton and builds the pattern while it is empty.
    CFX_Molotov();
    ~CFX_Molotov();
    CFX_Molotov(const CFX_Molotov&) = delete;
    CFX_Molotov& operator=(const CFX_Molotov&) = delete;
    // Null outside a level.
    static CFX_Molotov* Get();
    static CFX_Molotov* Create(); // frees an earlier one first
    static void Destroy();

    // The process-wide pattern: points (x, 0, z) in pattern units.
    static int32_t GetPatternCount();
    static const float* GetPatternPoint(int32_t n);
};

// The flash and the 21 flames about the impact point P (each dropped to the ground under it).
void SpawnMolotovFire(const float* P);

void UpdateMolotovFlame(SFxParticle* p);
void UpdateMolotovRing(SFxOrientedSprite* p);
void UpdateMolotovSheet(SFxOrientedSprite* p);
