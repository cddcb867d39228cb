#pragma once
// Lasting decals: textured patches laid on the scene (scorches, stains). CFX_Decal keeps them in a ring of
// at most 100, replacing the oldest when full. The ring lives for the process and is emptied at each level
// setup by the effect manager; the decals' per-frame pass and their deferred draw come with the renderer's
// decal effect, so for now a decal is only kept (what effects and their tests read). Main thread only.
#include <cstdint>

struct SFxDecal
{
    float m_vPos[3] = {0, 0, 0};
    int32_t m_nTexture = -1;     // packed resource id, -1 none
    float m_fSize = 0.0f;        // radius of the decal's volume
    float m_fGrowthSpeed = 0.0f; // size units a second still to be added
    float m_fGrowthDeceleration = 0.0f;
    uint8_t m_bLit = 0;
    uint8_t m_bFlipA = 0;
    uint8_t m_bFlipB = 0;
    float m_fExpiry = 0.0f;   // game-clock seconds
    float m_fCreation = 0.0f; // game-clock seconds
    float m_vNormal[3] = {0, 1, 0};
    float m_fAngle = 0.0f; // radians about the normal
};

class CFX_Decal
{
public:
    static constexpr int32_t kMaxDecals = 100;

    // Adds a lasting decal (angle in radians about the normal, growth speed in size units a second, growth
    // time and lifetime in seconds); a full ring replaces its oldest decal (the first of equal age).
    static void Add(const float* pPosition, const float* pNormal, float fAngle, int32_t nTexture, float fSize,
                    bool bLit, bool bFlipA, bool bFlipB, float fGrowthSpeed, float fGrowthTime, float fLifetime);
    // Every decal gone (the level's setup).
    static void Clear();
    static int32_t GetCount();
    // Null outside 0..count-1.
    static const SFxDecal* GetDecal(int32_t nIndex);
};
