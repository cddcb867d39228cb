// One physics step of 200 boxes on a level mesh, alone and with 1,000 queued records replayed at its
// start. The replay should cost at most a fifth of the plain step. The plain step of 50 to 800 boxes shows
// how a step grows with the bodies awake (about linearly while the boxes stand apart).
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <vector>

#include "engine/media/physics/PhysicsBodyRegistry.h"
#include "engine/media/physics/PhysicsCollision.h"
#include "engine/media/physics/PhysicsEngineImpl.h"
#include "engine/media/physics/PhysicsMeshDataImpl.h"

namespace
{
using MorvaEngine::CPhysicsEngine;
using MorvaEngine::CPhysicsEngineImpl;
using MorvaEngine::CPhysicsMeshData;
using MorvaEngine::CPhysicsMeshDataImpl;

struct SScene
{
    CPhysicsEngineImpl* m_pEngine;
    std::vector<CPhysicsMeshDataImpl*> m_apBoxes;
    SPhysicsMeshDesc m_entry;

    explicit SScene(int nBoxes = 200)
    {
        m_pEngine = static_cast<CPhysicsEngineImpl*>(CPhysicsEngine::Create());
        // A level of 32 x 32 quads.
        std::vector<float> afVertices;
        std::vector<int32_t> anIndices;
        const int n = 32;
        const float fCell = 100.0f;
        for (int z = 0; z <= n; ++z)
            for (int x = 0; x <= n; ++x)
                afVertices.insert(afVertices.end(), {(x - n / 2) * fCell, 0.0f, (z - n / 2) * fCell});
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x)
            {
                const int32_t a = z * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
                anIndices.insert(anIndices.end(), {a, c, b, b, c, d});
            }
        m_pEngine->BuildStaticLevelFromTriangles(afVertices.data(), static_cast<int32_t>(afVertices.size() / 3),
                                                 anIndices.data(), static_cast<int32_t>(anIndices.size() / 3));
        SPhysicsBodyDesc body;
        SPhysicsBoxDesc box{{0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {20, 20, 20}};
        body.m_aBoxes.push_back(box);
        m_entry.m_aBodies.push_back(body);
        static const float s_mIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        for (int i = 0; i < nBoxes; ++i)
        {
            const float pos[3] = {(i % 20 - 10) * 60.0f, 25.0f + (i / 100) * 50.0f, (i / 20 % 5 - 2) * 60.0f};
            auto* p = static_cast<CPhysicsMeshDataImpl*>(m_pEngine->CreateMeshData(&m_entry, pos, s_mIdentity, nullptr, nullptr));
            p->SetFlagAll(CPhysicsMeshData::e_FlagGravity, true);
            p->SetFlagAll(CPhysicsMeshData::e_FlagDynamic, true);
            m_apBoxes.push_back(p);
        }
        for (int i = 0; i < 60; ++i)
        {
            m_pEngine->StartStep(1.0f / 60.0f);
            m_pEngine->WaitStep();
        }
        // Kept awake so that every step simulates all the boxes.
        for (CPhysicsMeshDataImpl* p : m_apBoxes)
            p->GetBody(0)->m_pBody->forceActivationState(DISABLE_DEACTIVATION);
    }
    ~SScene() { delete m_pEngine; }
};

void BM_Step200Boxes(benchmark::State& state)
{
    SScene scene;
    for (auto _ : state)
    {
        scene.m_pEngine->StartStep(1.0f / 60.0f);
        scene.m_pEngine->WaitStep();
    }
}

void BM_StepBoxes(benchmark::State& state)
{
    SScene scene(int(state.range(0)));
    for (auto _ : state)
    {
        scene.m_pEngine->StartStep(1.0f / 60.0f);
        scene.m_pEngine->WaitStep();
    }
    state.SetComplexityN(state.range(0));
}

void BM_Step200BoxesReplaying1000Records(benchmark::State& state)
{
    SScene scene;
    for (auto _ : state)
    {
        // 1,000 records, five per box, that leave the simulation as it is: three wakes and the
        // box's own velocities (the setters scale by 0.4).
        for (CPhysicsMeshDataImpl* p : scene.m_apBoxes)
        {
            float v[3], w[3];
            p->GetLinearVelocity(0, v);
            p->GetAngularVelocity(0, w);
            for (int i = 0; i < 3; ++i)
            {
                v[i] /= 0.4f;
                w[i] /= 0.4f;
            }
            p->Wake(0);
            p->SetLinearVelocity(0, v);
            p->Wake(0);
            p->SetAngularVelocity(0, w);
            p->Wake(0);
        }
        scene.m_pEngine->StartStep(1.0f / 60.0f);
        scene.m_pEngine->WaitStep();
    }
}
} // namespace

// The step runs on the worker: wall-clock time is what counts.
BENCHMARK(BM_Step200Boxes)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Step200BoxesReplaying1000Records)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_StepBoxes)
    ->RangeMultiplier(2)
    ->Range(50, 800)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Complexity(benchmark::oN);
