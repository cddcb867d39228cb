#pragma once
// Helpers of the physics tests: registry entries made in code and a flat level.
#include <vector>

#include "engine/media/physics/PhysicsBodyRegistry.h"
#include "engine/media/physics/PhysicsEngineImpl.h"

namespace physics_test
{
inline SPhysicsBoxDesc Box(float fHalf, float x = 0, float y = 0, float z = 0)
{
    SPhysicsBoxDesc box{};
    box.m_vCentre[0] = x;
    box.m_vCentre[1] = y;
    box.m_vCentre[2] = z;
    const float r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::copy(r, r + 9, box.m_mRotation);
    box.m_vHalfExtents[0] = box.m_vHalfExtents[1] = box.m_vHalfExtents[2] = fHalf;
    return box;
}

inline SPhysicsSphereDesc Sphere(float fRadius, float x = 0, float y = 0, float z = 0)
{
    return SPhysicsSphereDesc{{x, y, z}, fRadius};
}

// One body with one box of half extent fHalf.
inline SPhysicsMeshDesc BoxEntry(float fHalf)
{
    SPhysicsMeshDesc entry;
    SPhysicsBodyDesc body;
    body.m_aBoxes.push_back(Box(fHalf));
    body.m_nNode = 0;
    entry.m_aBodies.push_back(body);
    return entry;
}

// A square floor at height y, 2 triangles, facing up.
inline void BuildFloor(MorvaEngine::CPhysicsEngineImpl* pEngine, float y = 0.0f, float fHalf = 4000.0f)
{
    const float afVertices[] = {-fHalf, y, -fHalf, fHalf, y, -fHalf, fHalf, y, fHalf, -fHalf, y, fHalf};
    // Counter-clockwise seen from above: (b - a) x (c - a) points up.
    const int32_t anIndices[] = {0, 2, 1, 0, 3, 2};
    pEngine->BuildStaticLevelFromTriangles(afVertices, 4, anIndices, 2);
}

// One frame as the game runs it.
inline void Frame(MorvaEngine::CPhysicsEngine* pEngine, float fFrameTime = 1.0f / 60.0f)
{
    pEngine->StartStep(2.0f * fFrameTime);
    pEngine->WaitStep();
}

inline const float* Identity9()
{
    static const float s_m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    return s_m;
}
} // namespace physics_test
