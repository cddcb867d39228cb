#pragma once
// One rigid body that keeps what it is given (the velocity as given, without the engine's scale); the
// test's own physics step moves it by its velocity, and the test says what the last step touched.
#include "engine/media/physics/PhysicsMeshData.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace levelstest
{
class CTestRigidBody : public MorvaEngine::CPhysicsMeshData
{
public:
    int GetBodyCount() override { return 1; }
    void GetPosition(int, float* pOut3) override { std::memcpy(pOut3, aPosition, sizeof(aPosition)); }
    void GetRotation(int, float* pOut9) override { std::memcpy(pOut9, aRotation, sizeof(aRotation)); }
    void SetPosition(int, const float* p) override { std::memcpy(aPosition, p, sizeof(aPosition)); }
    void SetRotation(int, const float* p) override { std::memcpy(aRotation, p, sizeof(aRotation)); }
    void SetLinearVelocity(int, const float* p) override { std::memcpy(aVelocity, p, sizeof(aVelocity)); }
    void GetLinearVelocity(int, float* pOut3) override { std::memcpy(pOut3, aVelocity, sizeof(aVelocity)); }
    void SetAngularVelocity(int, const float* p) override { std::memcpy(aTurning, p, sizeof(aTurning)); }
    void GetAngularVelocity(int, float* pOut3) override { std::memcpy(pOut3, aTurning, sizeof(aTurning)); }
    bool GetFlag(int nFlag) override { return nFlag >= 0 && nFlag < 32 && ((nFlags >> nFlag) & 1u); }
    void SetFlag(int, int nFlag, bool bValue) override
    {
        if (nFlag >= 0 && nFlag < 32)
            nFlags = bValue ? nFlags | (1u << nFlag) : nFlags & ~(1u << nFlag);
    }
    int GetContacts(int, CPhysicsMeshData** pOut, int nMax) override
    {
        const int n = std::min(int(contacts.size()), nMax);
        std::copy_n(contacts.begin(), n, pOut);
        return n;
    }
    void StepPhysics(float fSeconds)
    {
        for (int k = 0; k < 3; ++k)
            aPosition[k] += aVelocity[k] * fSeconds;
    }

    std::vector<CPhysicsMeshData*> contacts; // what the last step touched (null: the level)
    float aPosition[3] = {0, 0, 0};
    float aRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float aVelocity[3] = {0, 0, 0};
    float aTurning[3] = {0, 0, 0}; // the angular velocity last set
    uint32_t nFlags = e_BitGravity | e_BitDynamic | e_BitCollides; // as a movable object's body is made
};
} // namespace levelstest
