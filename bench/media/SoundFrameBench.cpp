// Cost of one sound-manager frame with every record in use and all 64 voices busy, against a reference
// that only sorts the same number of priority keys with std::stable_sort. Run with ALSOFT_DRIVERS=null.
#include "engine/foundation/resources/ResourceBank.h"
#include "engine/media/sound/SoundController.h"
#include "engine/media/sound/SoundManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace
{
// Builds a silent sound in memory: 8 zero bytes, four 32-bit values, then two zero bytes per
// frame. The first value is the length of the sample data, so it must agree with the final resize;
// 22050 frames give 44100 bytes after a 24-byte head.
std::vector<uint8_t> SoundRecord(int nFrames)
{
    std::vector<uint8_t> out(8, 0);
    for (int32_t v : {nFrames * 2, 22050, 16, 1})
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    out.resize(out.size() + size_t(nFrames) * 2, 0);
    return out;
}
} // namespace

static void BM_SoundFrame150Records(benchmark::State& state)
{
    SSoundSettings settings;
    settings.m_nMusicOn = 0;
    CSoundManager manager(settings);
    manager.Init(150, 4);
    manager.StartDevice();
    manager.m_nStarted = 1;
    CKelvarDefaultSoundController controller(-1);
    std::vector<uint8_t> bytes = SoundRecord(22050);
    CMemoryResourceStream stream(bytes.data(), bytes.size());
    SSoundResource resource;
    manager.LoadResource(&resource, &stream);
    std::mt19937 rng(7);
    for (int i = 0; i < 150; ++i)
    {
        SoundInstance* s = manager.AllocSound();
        // Looping keeps the sounds from running out, so the load stays the same over the run.
        SoundSetLoop(s);
        SoundSetKey(s, 0, float(rng() % 1000));
        AttachSound(s, &controller);
        controller.SubmitSound(s, nullptr, -1);
        ValidateSound(s, &resource);
        manager.StartSound(s);
    }
    // The first frame after the starts stays outside the timing.
    manager.Update(1.0f / 60.0f);
    for (auto _ : state)
        manager.Update(1.0f / 60.0f);
    // The sounds use the resource, so they stop before it is released.
    manager.StopAllSounds();
    manager.ReleaseResource(&resource);
}
BENCHMARK(BM_SoundFrame150Records);

static void BM_ReferenceSortOf150Keys(benchmark::State& state)
{
    // The same seed and draw order give the same 150 keys as the sounds above.
    std::mt19937 rng(7);
    std::vector<float> keys(150);
    for (float& k : keys)
        k = float(rng() % 1000);
    std::vector<float> work;
    for (auto _ : state)
    {
        // Restores the unsorted order, since sorting an already sorted array would measure a
        // different case; this copy is timed too.
        work = keys;
        std::stable_sort(work.begin(), work.end());
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(BM_ReferenceSortOf150Keys);
