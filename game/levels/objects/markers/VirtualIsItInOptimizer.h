#pragma once
// CVirtualIsItInOptimizer: a placed game object whose skin carries a convex script volume. On its first
// update it poses the volume once and keeps the inverse of the volume's matrix, so that later inside
// tests cost one transform and a plane walk, without touching the skeleton again (moving the object
// afterwards does not move its volume). Main thread.
#include <cstdint>

#include "game/levels/instances/GameObject.h"

class CVirtualIsItInOptimizer : public CInstance_Game
{
public:
    const char* GetClassName() const override { return "CVirtualIsItInOptimizer"; }
    // Prepares the volume; no fade and no base update.
    void Update() override;

    // Once: poses the skeleton and keeps the first script volume's inverse matrix. An object without a
    // volume is reported and answers "outside" from then on.
    void PrepareVolume();
    // False before the preparation and for an object without volume; otherwise the point lies on the
    // inner side of every plane of the volume (a point on a plane is inside).
    bool IsInside(const SVec3& vPoint) const;

    bool IsReady() const { return m_bReady; }
    bool HasVolume() const { return m_bHasVolume; }

private:
    bool m_bReady = false;
    bool m_bHasVolume = false;
    float m_mInverse[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}; // world point -> volume space
};
