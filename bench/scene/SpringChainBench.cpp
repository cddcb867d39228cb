// A 64-node spring chain stepped by 0.05 s (three sub-steps), beside the same work written as a plain loop
// over arrays (the reference): follow the instance, then per sub-step gravity, the pull towards the bone
// and the distance to the previous node.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/scene/instance/SpringChain.h"

namespace
{
constexpr int kChainNodes = 64;
constexpr float kGravity = 980.0f, kStiffness = 4.0f, kFollow = 0.5f, kLength = 5.0f;

class CBenchOwner : public ISpringChainOwner
{
public:
    CBenchOwner() : m_aBones(kChainNodes * 12, 0.0f)
    {
        for (int b = 0; b < kChainNodes; ++b)
        {
            float* m = &m_aBones[size_t(b) * 12];
            m[0] = m[5] = m[10] = 1.0f;
            m[7] = -kLength * float(b);
        }
    }
    SVec3 GetSpringPosition() const override { return m_vPosition; }
    const float* GetSpringBoneMatrix(int32_t nBone) const override { return &m_aBones[size_t(nBone) * 12]; }
    const float* GetSpringBoneMatrices(int32_t* pCount) const override
    {
        *pCount = kChainNodes;
        return m_aBones.data();
    }
    void SetBoneMatrix(int32_t nBone, const float* pMatrix12) override
    {
        std::copy(pMatrix12, pMatrix12 + 12, &m_aBones[size_t(nBone) * 12]);
    }
    SVec3 m_vPosition;
    std::vector<float> m_aBones;
};

void BM_SpringChain64Step(benchmark::State& state)
{
    static const float fGravity = kGravity, fStiffness = kStiffness, fFollow = kFollow;
    CBenchOwner owner;
    CSpringChainSet set;
    SSpringChain* pChain = set.AddChain(&owner, kChainNodes);
    for (int i = 0; i < kChainNodes; ++i)
    {
        SSpringNode& node = pChain->m_aNodes[size_t(i)];
        node.m_nBone = i;
        node.m_fRadius = i == 0 ? 0.0f : 1.0f;
        node.m_fLength = kLength;
        node.m_pGravity = &fGravity;
        node.m_pStiffness = &fStiffness;
        node.m_pFollowXZ = node.m_pFollowY = &fFollow;
    }
    pChain->Reset();
    pChain->m_bApplyToBones = false; // the bone write belongs to the instance's own update
    for (auto _ : state)
    {
        owner.m_vPosition.x += 0.1f;
        set.Step(0.05f, false);
    }
    benchmark::DoNotOptimize(pChain->m_aNodes.back().m_vPosition.y);
}
BENCHMARK(BM_SpringChain64Step);

// Reference: the same chain (root pinned, shared tuning, no colliders) as arrays of positions and bones.
void BM_SpringChain64Reference(benchmark::State& state)
{
    std::vector<SVec3> positions(kChainNodes), bones(kChainNodes);
    for (int i = 0; i < kChainNodes; ++i)
        positions[size_t(i)] = bones[size_t(i)] = SVec3(0.0f, -kLength * float(i), 0.0f);
    for (auto _ : state)
    {
        for (SVec3& p : positions)
            p.x += 0.1f * kFollow;
        for (float t = 0.05f; t > 0.0f;)
        {
            const float h = std::min(t, SSpringChain::kMaxSubStep);
            t -= h;
            positions[0] = bones[0];
            for (size_t i = 1; i < positions.size(); ++i)
            {
                SVec3 v(0.0f, -h * kGravity, 0.0f);
                v += (bones[i] - positions[i]) * (kStiffness * h);
                SVec3 p = positions[i] + v * h;
                const SVec3 d = p - positions[i - 1];
                const float len = Length(d);
                if (len > kLength)
                    p = positions[i - 1] + d * (kLength / len);
                positions[i] = p;
            }
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(positions.back().y);
}
BENCHMARK(BM_SpringChain64Reference);
} // namespace
