// The bullet manager's frame on a generated world of 10,000 polygons in 1,000 cells: Update of 128 live
// bullets, each flying one 50-unit step of a 1/60 s frame, against the same 128 segments given to the
// world's segment query alone (the reference). The manager's own work (its ring of hit characters, the
// character test, its tracers) should keep the frame within 1.5 times the reference.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/foundation/debug/Log.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/camp/bullets/BulletNetworkManager.h"
#include "game/data/database/GameDataXML.h"
#include "tests/engine/scene/world/WorldFixture.h"
#include "tests/game/data/GameDataFixture.h"

namespace
{
constexpr int32_t kBullets = CBulletNetworkManager::kMaxBullets;
constexpr float kFrame = 1.0f / 60.0f;
constexpr float kSpeed = 3000.0f; // units per second: 50 units a frame

struct SFixture
{
    CKelvarWorld world{nullptr};
    std::unique_ptr<CGameDataXML> pData;
    std::vector<SBulletShot> aShots;
    std::vector<SVec3> aStarts, aEnds;

    SFixture()
    {
        SetMessageBoxesEnabled(false);
        InitWorldQueries(2048);
        world.LoadFromData(RandomCellWorld(10, 10, 1000.0f, 99), "bench");
        // The game data with one bullet ammunition.
        SWorldDescriptionData description = datatest::FixtureWorld();
        for (SItemData& item : description.items)
            if (item.sId == "ID_SHELLS")
                item.sAmmoType = "AMMO_TYPE_BULLET";
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("rookfield_bullet_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        const std::string sPath = (folder / "WDM2_Bullets.xml").string();
        WriteWorldDescription(sPath.c_str(), description);
        pData = std::make_unique<CGameDataXML>();
        pData->LoadWorldDescription(sPath.c_str());
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        const int32_t nAmmo = pData->FindObjectIndexByName("ID_SHELLS");

        uint32_t nState = 2024;
        auto next = [&nState]() {
            nState = nState * 1664525u + 1013904223u;
            return static_cast<float>(nState >> 8) / static_cast<float>(1 << 24);
        };
        for (int32_t i = 0; i < kBullets; ++i)
        {
            SBulletShot shot;
            shot.Init();
            shot.nProjectileItem = nAmmo;
            shot.fFixed = 2.0f;
            float d[3] = {next() - 0.5f, next() - 0.5f, next() - 0.5f};
            const float fLength = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) + 1e-6f;
            for (int k = 0; k < 3; ++k)
            {
                shot.afSimStart[k] = shot.afVisualStart[k] = 100.0f + next() * 800.0f;
                shot.afSimVelocity[k] = shot.afVisualVelocity[k] = kSpeed * d[k] / fLength;
            }
            aShots.push_back(shot);
            aStarts.emplace_back(shot.afSimStart[0], shot.afSimStart[1], shot.afSimStart[2]);
            aEnds.emplace_back(shot.afSimStart[0] + kFrame * shot.afSimVelocity[0],
                               shot.afSimStart[1] + kFrame * shot.afSimVelocity[1],
                               shot.afSimStart[2] + kFrame * shot.afSimVelocity[2]);
        }
    }
};

SFixture& Fixture()
{
    static SFixture s_Fixture;
    return s_Fixture;
}

// One frame of the 128 bullets, each freshly fired (the firing and the clearing are not timed).
void BM_BulletUpdate(benchmark::State& state)
{
    SFixture& f = Fixture();
    auto pManager = std::make_unique<CBulletNetworkManager>();
    for (auto _ : state)
    {
        state.PauseTiming();
        while (pManager->GetActiveCount() > 0)
            pManager->Update(10.0f); // past every lifetime
        for (const SBulletShot& shot : f.aShots)
            pManager->SpawnBullet(shot);
        state.ResumeTiming();
        pManager->Update(kFrame);
        benchmark::DoNotOptimize(pManager->GetBullet(0));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBullets);
}
BENCHMARK(BM_BulletUpdate);

// The same 128 segments through the world's segment query, with the same untimed pause per frame.
void BM_BulletSegmentsReference(benchmark::State& state)
{
    SFixture& f = Fixture();
    for (auto _ : state)
    {
        state.PauseTiming();
        state.ResumeTiming();
        for (int32_t i = 0; i < kBullets; ++i)
        {
            WorldQueryResult = SWorldQueryResult();
            WorldQueryResult.m_fHitDistance = 1e30f;
            f.world.QuerySegment(f.aStarts[size_t(i)], f.aEnds[size_t(i)]);
            benchmark::DoNotOptimize(WorldQueryResult.m_fHitDistance);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBullets);
}
BENCHMARK(BM_BulletSegmentsReference);
} // namespace
