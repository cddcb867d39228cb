/*
 * Stores whatever is written through the setters and hands it back through the getters, with one
 * array slot per body. No step is simulated: setting a velocity leaves position and rotation as
 * they were. The arrays are public, so a test can also set up or inspect state directly, but they
 * must keep equal lengths because one index addresses them all.
 */
#pragma once
// A body set that holds its bodies' state in memory, for the level objects that drive rigid bodies.
#include "engine/media/physics/PhysicsMeshData.h"

#include <array>
#include <cstring>
#include <vector>

namespace levelstest
{
class CMemoryBodies : public MorvaEngine::CPhysicsMeshData
{
public:
    using Vec = std::array<float, 3>;
    using Mat = std::array<float, 9>;

    // Bodies start at the origin, unrotated, with zero velocities and clear flags, since the
    // vectors value-initialise their elements.
    explicit CMemoryBodies(int nCount)
        : position(static_cast<size_t>(nCount)), rotation(static_cast<size_t>(nCount), Identity()),
          linear(static_cast<size_t>(nCount)), angular(static_cast<size_t>(nCount)),
          flags(static_cast<size_t>(nCount))
    {
    }
    static Mat Identity() { return {1, 0, 0, 0, 1, 0, 0, 0, 1}; }

    int GetBodyCount() override { return static_cast<int>(position.size()); }
    void GetPosition(int n, float* pOut3) override { std::memcpy(pOut3, position[At(n)].data(), 12); }
    // Copies nine floats (36 bytes), so the caller's buffer must hold a full matrix.
    void GetRotation(int n, float* pOut9) override { std::memcpy(pOut9, rotation[At(n)].data(), 36); }
    void SetPosition(int n, const float* p) override { std::memcpy(position[At(n)].data(), p, 12); }
    void SetRotation(int n, const float* p) override { std::memcpy(rotation[At(n)].data(), p, 36); }
    void SetLinearVelocity(int n, const float* p) override { std::memcpy(linear[At(n)].data(), p, 12); }
    void SetAngularVelocity(int n, const float* p) override { std::memcpy(angular[At(n)].data(), p, 12); }
    void GetLinearVelocity(int n, float* pOut3) override { std::memcpy(pOut3, linear[At(n)].data(), 12); }
    void GetAngularVelocity(int n, float* pOut3) override { std::memcpy(pOut3, angular[At(n)].data(), 12); }
    // The index is ignored: one value answers for the whole set.
    bool IsAsleep(int) override { return asleep; }
    bool GetFlag(int nFlag) override { return (setFlags >> nFlag) & 1u; }
    void SetFlag(int n, int nFlag, bool bOn) override
    {
        // nFlag is a bit number from 0 to 31, so flag 3 gives mask 8.
        const unsigned bit = 1u << nFlag;
        if (n < 0)
        {
            // A negative index writes the set's own mask and every body's. A later SetFlag(0, 3,
            // false) clears body 0 only, and GetFlag(3) stays true.
            setFlags = bOn ? (setFlags | bit) : (setFlags & ~bit);
            for (unsigned& f : flags)
                f = bOn ? (f | bit) : (f & ~bit);
        }
        else
            flags[At(n)] = bOn ? (flags[At(n)] | bit) : (flags[At(n)] & ~bit);
    }
    bool BodyFlag(int n, int nFlag) const { return (flags[At(n)] >> nFlag) & 1u; }

    std::vector<Vec> position;
    std::vector<Mat> rotation;
    std::vector<Vec> linear;
    std::vector<Vec> angular;
    std::vector<unsigned> flags;
    unsigned setFlags = 0;
    bool asleep = false;

private:
    static size_t At(int n) { return static_cast<size_t>(n); }
};
} // namespace levelstest
