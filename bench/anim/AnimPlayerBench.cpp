// Animation player frame cost: sampling only the keys around t (the player) against decompressing every
// key of both animations to floats first and then interpolating (the reference), for a 100-bone skeleton
// with two rows cross-fading.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/foundation/core/LoaderModes.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/anim/AnimRegistry.h"
#include "engine/scene/anim/AnimStoreWriter.h"

namespace
{
constexpr int kBones = 100;
constexpr int kKeys = 61;  // 2 s at 30 keys per second

// Builds one looping source animation. Each key turns 0.05 rad further than the last, and fPhase
// offsets the whole turn, so two animations made with different phases hold different rotations
// for the cross-fade to blend.
SAnimStoreAnim MakeAnim(const std::vector<std::string>& names, float fPhase)
{
    SAnimStoreAnim a;
    a.m_aNodeNames = names;
    a.m_fSampleRate = 30.0f;
    a.m_fLastInterval = 1.0f / 30.0f;
    a.m_nKeyCount = kKeys;
    // 61 keys bound 60 intervals, and 60 / 30 gives the 2.0 s; length, rate and key count have to
    // change together.
    a.m_fLength = 2.0f;
    for (int n = 0; n < kBones; ++n)
    {
        SAnimStoreTrack track;
        // No scale flag is set, which is why the reference fills in a scale of 1 itself.
        track.m_nFlags = e_AnimTrackRotation | e_AnimTrackPackedRotation | e_AnimTrackPosition;
        for (int k = 0; k < kKeys; ++k)
        {
            // Key 10 of bone 5 at phase 1 gives 0.5 + 1 + 0.05 = 1.55 rad. The sine and cosine of
            // half that angle form a unit quaternion with its scalar part in slot 3.
            const float angle = 0.05f * float(k) + fPhase + 0.01f * float(n);
            BoneTransform t = kBoneIdentity;
            t.m_aRotation[1] = std::sin(angle * 0.5f);
            t.m_aRotation[3] = std::cos(angle * 0.5f);
            t.m_aPosition[0] = 0.1f * float(k);
            t.m_aPosition[1] = 1.0f;
            track.m_aKeys.push_back(t);
        }
        a.m_aTracks.push_back(track);
    }
    return a;
}

// State shared by both benchmarks. The skeleton keeps raw pointers into nameIds and parents, so
// those vectors must not grow once the constructor has taken their data.
struct SFixture
{
    std::vector<std::string> names;
    std::vector<int32_t> nameIds, parents;
    SAnimSkeleton skeleton;
    CAnimPlayerOwner owner;
    CAnimPlayer player;
    AnimSet* pSet = nullptr;
    std::string path;

    SFixture()
    {
        MorvaEngine::CreateMainArena(64u << 20);
        SetLevelResourceFlag(false);
        InitNameDictionary(16, 4096);
        CreateColladaFileManager();
        for (int n = 0; n < kBones; ++n)
        {
            names.push_back("bone" + std::to_string(n));
            nameIds.push_back(RegisterName(names.back().c_str()));
            // A binary tree: bones 1 and 2 hang from 0, bone 99 from 49. Every parent has a lower
            // index than its child, which the reference's single matrix pass depends on.
            parents.push_back(n == 0 ? -1 : (n - 1) / 2);
        }
        skeleton.m_nNodeCount = kBones;
        skeleton.m_pNameIds = nameIds.data();
        skeleton.m_pParents = parents.data();
        path = "/tmp/bench_anim_player.anim";
        WriteAnimStoreFile(path.c_str(), {MakeAnim(names, 0.0f), MakeAnim(names, 1.0f)});
        owner.m_pSkeleton = &skeleton;
        player.SetOwner(&owner);
        player.Create(2, 4);
        player.InitPoseBlend();
        player.AddAnimationFile(path.c_str(), 0);
        // The reference reads its keys from this loaded set, so both benchmarks work on the same
        // stored data.
        pSet = player.FindAnimSet(0, nullptr);
        SetAnimEngineTime(0.0f);
        player.PlayLoop(0, 1.0f, 0, 0, 1.0f);
        player.PlayLoop(1, 1.0f, 1, 0, 0.5f);
        player.SetFadeTimes(1, 0.2f, 0.2f);
    }
    ~SFixture()
    {
        std::remove(path.c_str());
        DestroyColladaFileManager();
    }
};

// Built on the first call, which both benchmarks make before their timed loop, so the setup stays
// out of the figures.
SFixture& Fixture()
{
    static SFixture s_fixture;
    return s_fixture;
}

void BM_PlayerSampleAroundT(benchmark::State& state)
{
    SFixture& f = Fixture();
    float fNow = 0.0f;
    for (auto _ : state)
    {
        // Half a key interval a frame, so samples fall alternately on a key and midway between
        // two, apart from float rounding.
        fNow += 1.0f / 60.0f;
        SetAnimEngineTime(fNow);
        f.player.UpdateRows();
        f.player.BuildPose();
        benchmark::DoNotOptimize(f.owner.m_pBoneMatrices[12 * (kBones - 1) + 3]);
    }
}
BENCHMARK(BM_PlayerSampleAroundT);

// Reference: every key of both animations to floats, then the same interpolation, blend and matrices.
void BM_ReferenceDecompressAll(benchmark::State& state)
{
    SFixture& f = Fixture();
    const AnimSet& set = *f.pSet;
    std::vector<BoneTransform> keys[2];
    // Sized before the loop so that allocation is not timed. Keys lie bone by bone, key k of bone
    // n at n * 61 + k.
    for (auto& k : keys)
        k.resize(size_t(kBones) * kKeys);
    std::vector<BoneTransform> pose[2];
    for (auto& p : pose)
        p.resize(kBones);
    std::vector<float> affine(size_t(kBones) * 12);
    float fNow = 0.0f;
    for (auto _ : state)
    {
        fNow += 1.0f / 60.0f;
        for (int a = 0; a < 2; ++a)
        {
            const AnimData& anim = set.m_pAnims[a];
            for (int n = 0; n < kBones; ++n)
                for (int k = 0; k < kKeys; ++k)
                {
                    // Sampling exactly at a key decodes that key alone.
                    BoneTransform& t = keys[a][size_t(n) * kKeys + k];
                    const float fKeyTime = float(k) / anim.m_fSampleRate;
                    anim.SampleRotation(t.m_aRotation, n, fKeyTime);
                    anim.SamplePosition(t.m_aPosition, n, fKeyTime);
                    t.m_aScale[0] = t.m_aScale[1] = t.m_aScale[2] = 1.0f;
                }
            // At fNow = 2.55 the wrapped time is 0.55, fKey is 16.5, and keys 16 and 17 are mixed
            // half and half.
            const float t = std::fmod(fNow, anim.m_fLength);
            const float fKey = t * anim.m_fSampleRate;
            // Holding k1 at the last key keeps the read from running into the next bone's keys.
            const int k0 = int(fKey), k1 = k0 + 1 < kKeys ? k0 + 1 : k0;
            const float x = fKey - float(k0);
            for (int n = 0; n < kBones; ++n)
            {
                const BoneTransform& a0 = keys[a][size_t(n) * kKeys + k0];
                const BoneTransform& a1 = keys[a][size_t(n) * kKeys + k1];
                BoneTransform& out = pose[a][n];
                QuaternionSlerp(out.m_aRotation, a0.m_aRotation, a1.m_aRotation, x);
                for (int i = 0; i < 3; ++i)
                {
                    out.m_aPosition[i] = a0.m_aPosition[i] + (a1.m_aPosition[i] - a0.m_aPosition[i]) * x;
                    out.m_aScale[i] = 1.0f;
                }
            }
        }
        // The blend is written over pose[0], which the next iteration fills again from the keys.
        BlendPoses(pose[0].data(), pose[0].data(), pose[1].data(), 0.5f, f.skeleton, nullptr);
        // One forward pass is enough: a parent's matrix is finished before any child multiplies by
        // it.
        for (int n = 0; n < kBones; ++n)
        {
            float local[12];
            BoneTransformToMatrix(local, pose[0][n]);
            const int p = f.parents[n];
            if (p < 0)
                std::copy(local, local + 12, &affine[12 * size_t(n)]);
            else
                MultiplyAffineMatrix(&affine[12 * size_t(n)], local, &affine[12 * size_t(p)]);
        }
        benchmark::DoNotOptimize(affine[12 * (kBones - 1) + 9]);
    }
}
BENCHMARK(BM_ReferenceDecompressAll);
}  // namespace
