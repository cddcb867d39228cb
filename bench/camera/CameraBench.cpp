// Camera-bone sampling on a long track (2,000 keys): the narrowing search of SamplePositionNoCut against a
// linear scan from the first key (the reference). The search should run well ahead of the scan.
#include <benchmark/benchmark.h>

#include <initializer_list>
#include <vector>

#include "engine/scene/camera/BoneSampling.h"
#include "engine/scene/instance/InstancePolygonal.h"

namespace
{
constexpr int kKeys = 2000;

struct STrack
{
    std::vector<float> aKeys;
    SSkinKeyRange range{0, kKeys};
    SSkinBone bone;
    STrack()
    {
        for (int i = 0; i < kKeys; ++i)
            aKeys.insert(aKeys.end(), {float(i * 4), float(i), float(2 * i), 0.0f});
        bone.m_nDirectoryCount = 1;
        bone.m_pPositionKeys = &range;
        bone.m_pKeyData = aKeys.data();
        bone.m_nKeyDataWords = static_cast<int32_t>(aKeys.size());
    }
};

// Reference: the first key not below t by a scan from the start, then the same interpolation.
void SampleLinear(const STrack& track, float t, float* pOut)
{
    const float* k = track.aKeys.data();
    int i = 0;
    while (i < kKeys && k[4 * i] < t)
        ++i;
    if (i >= kKeys)
        i = kKeys - 1;
    const float* k1 = k + 4 * i;
    const float* k0 = i > 0 ? k1 - 4 : k;
    const float span = k1[0] - k0[0];
    const float f = span != 0.0f ? (t - k0[0]) / span : 0.0f;
    for (int c = 0; c < 3; ++c)
        pOut[c] = k0[1 + c] + (k1[1 + c] - k0[1 + c]) * f;
}

void BM_CameraBoneSample(benchmark::State& state)
{
    STrack track;
    float t = 0.0f, p[3];
    for (auto _ : state)
    {
        SamplePositionNoCut(&track.bone, p, 0, t);
        benchmark::DoNotOptimize(p);
        t = t > kKeys * 4.0f ? 0.0f : t + 13.7f;
    }
}
BENCHMARK(BM_CameraBoneSample);

void BM_CameraBoneSampleLinearReference(benchmark::State& state)
{
    STrack track;
    float t = 0.0f, p[3];
    for (auto _ : state)
    {
        SampleLinear(track, t, p);
        benchmark::DoNotOptimize(p);
        t = t > kKeys * 4.0f ? 0.0f : t + 13.7f;
    }
}
BENCHMARK(BM_CameraBoneSampleLinearReference);

}  // namespace

