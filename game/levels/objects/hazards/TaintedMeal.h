#pragma once
// CTaintedMeal: a carcass prop lying on the ground, dressed with a decal under it and three stains around
// it, all drawn while the level's events show it. Its reset puts it on a random point of its polyline
// (when it has one), drops it to the ground and turns it at random about the vertical. Main thread.
#include <cstdint>

#include "game/levels/instances/GameObject.h"

// One ground decal as the carcass hands it to the effects.
struct SGroundDecal
{
    float vPosition[3] = {0, 0, 0};
    float vNormal[3] = {0, -1, 0};
    float fAngle = 0.0f;
    int32_t nTexture = 0; // packed resource id
    float fSize = 0.0f;
    bool bFlag = false;
    uint32_t nColour = 0xFF808080u; // ARGB
};

class CTaintedMeal : public CInstance_Game
{
public:
    static constexpr int32_t kStains = 3;
    static constexpr float kTwoPi = 6.28f;
    static constexpr float kStainReach = 50.0f;
    static constexpr float kViewRadius = 150.0f;
    static constexpr int32_t kDecalTexture = 0x1000e;
    static constexpr float kDecalSize = 80.0f;
    static constexpr const char* kMeshPath = "ObjetCommun/Objects/Props/carcasse/Compiled/carcasse.cmh";

    const char* GetClassName() const override { return "CTaintedMeal"; }
    void Reset() override;
    // The draw request (flag 4) is dropped while the level's events hide it.
    void UpdateSkeleton(uint32_t nFlags) override;
    // While shown and near view 0: the decal and the stains; then the base.
    void DrawOverlays() override;

    const SGroundDecal& GetStain(int32_t n) const { return m_aStains[n]; }
    float GetDecalAngle() const { return m_fDecalAngle; }

    // What draws the decals (the effects install it); without it nothing is drawn.
    using FDrawDecal = void (*)(const SGroundDecal& decal);
    static void SetDecalDrawer(FDrawDecal pfn);

private:
    float m_fDecalAngle = 0.0f;
    SGroundDecal m_aStains[kStains];
};
