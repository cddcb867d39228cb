// The replicated animation state of one player for one frame: the owner packs what its animation player
// plays (six rows, one with a queued animation) and a remote copy applies the record. Both run every frame
// for every player and allocate nothing: the benchmark counts the allocations made while it runs and
// reports them per frame (the "allocations" counter, which must read 0).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/foundation/core/LoaderModes.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/anim/AnimRegistry.h"
#include "engine/scene/anim/AnimStoreWriter.h"
#include "game/player/presentation/PersoAnimState.h"
#include "tests/support/CountingOperatorNew.h"

namespace
{
constexpr int kPersoAnimKeys = 31; // 1 s at 30 keys per second
constexpr int kPersoAnimCount = 6;

SAnimStoreAnim PersoAnim(const std::vector<std::string>& names, float fPhase)
{
    SAnimStoreAnim a;
    a.m_aNodeNames = names;
    a.m_fSampleRate = 30.0f;
    a.m_fLastInterval = 1.0f / 30.0f;
    a.m_nKeyCount = kPersoAnimKeys;
    a.m_fLength = 1.0f;
    for (size_t n = 0; n < names.size(); ++n)
    {
        SAnimStoreTrack track;
        track.m_nFlags = e_AnimTrackRotation | e_AnimTrackPackedRotation | e_AnimTrackPosition;
        for (int k = 0; k < kPersoAnimKeys; ++k)
        {
            const float fAngle = 0.1f * float(k) + fPhase;
            BoneTransform t = kBoneIdentity;
            t.m_aRotation[1] = std::sin(fAngle * 0.5f);
            t.m_aRotation[3] = std::cos(fAngle * 0.5f);
            track.m_aKeys.push_back(t);
        }
        a.m_aTracks.push_back(track);
    }
    return a;
}

// An owner and a remote animation player on one small skeleton, the owner playing every row.
struct SPersoAnimFixture
{
    std::vector<std::string> names{"hip", "spine", "head"};
    std::vector<int32_t> nameIds, parents{-1, 0, 1};
    SAnimSkeleton skeleton;
    CAnimPlayerOwner owner;
    CAnimPlayer from, to;
    std::string path = "/tmp/bench_perso_anim_state.anim";

    SPersoAnimFixture()
    {
        MorvaEngine::CreateMainArena(16u << 20);
        SetLevelResourceFlag(false);
        InitNameDictionary(16, 4096);
        CreateColladaFileManager();
        for (const std::string& name : names)
            nameIds.push_back(RegisterName(name.c_str()));
        skeleton.m_nNodeCount = int32_t(names.size());
        skeleton.m_pNameIds = nameIds.data();
        skeleton.m_pParents = parents.data();
        std::vector<SAnimStoreAnim> anims;
        for (int i = 0; i < kPersoAnimCount; ++i)
            anims.push_back(PersoAnim(names, 0.3f * float(i)));
        WriteAnimStoreFile(path.c_str(), anims);
        owner.m_pSkeleton = &skeleton;
        for (CAnimPlayer* p : {&from, &to})
        {
            p->SetOwner(&owner);
            p->Create(PersoAnimState::kMaxRows, 4);
            p->AddAnimationFile(path.c_str(), 0);
        }
        SetAnimEngineTime(0.0f);
        for (int32_t r = 0; r < PersoAnimState::kMaxRows; ++r)
            from.PlayLoop(r % kPersoAnimCount, 1.0f + 0.1f * float(r), r, 0, 1.0f - 0.1f * float(r));
        from.QueueAnimLoop(2, 1.0f, 1, 0, 0.5f);
    }
    ~SPersoAnimFixture()
    {
        std::remove(path.c_str());
        DestroyColladaFileManager();
    }
};

void BM_PersoAnimStatePackAndApply(benchmark::State& state)
{
    static SPersoAnimFixture s_fixture;
    SPersoAnimHeader header;
    header.nActionState = 1;
    header.nSpeedPercent = 60;
    uint8_t aRecord[PersoAnimState::kMaxBytes];
    float fNow = 0.0f;
    testalloc::t_nCountedAllocations = 0;
    testalloc::t_bCountAllocations = true;
    for (auto _ : state)
    {
        fNow += 1.0f / 60.0f;
        SetAnimEngineTime(fNow);
        const int32_t nLength = PersoAnimState::Pack(header, &s_fixture.from, aRecord);
        PersoAnimState::Apply(s_fixture.to, aRecord, false, false);
        benchmark::DoNotOptimize(nLength);
        benchmark::ClobberMemory();
    }
    testalloc::t_bCountAllocations = false;
    state.counters["allocations"] =
        benchmark::Counter(double(testalloc::t_nCountedAllocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PersoAnimStatePackAndApply);
} // namespace
