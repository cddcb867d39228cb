// The blood trails of the pieces that come off an NPC: a cut arm (a mesh with two physics boxes) flies off
// and its first body alone leaves drops along its flight, one position every "blood fall dist" (20) units;
// once the piece is at rest no more drops come.
#include "game/npc/deaths/Dismemberment.h"

#include "engine/media/physics/PhysicsEngine.h"
#include "engine/scene/mesh/MeshTestFixture.h"
#include "game/entities/session/MainGameValues.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/trails/FxDripTrails.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "game/levels/level/DataFolders.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "tools/mesh_samples/MeshSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr float kTrailFrame = 1.0f / 30.0f;

class PieceTrailsTest : public AssetTablesTest
{
protected:
    void SetUp() override
    {
        AssetTablesTest::SetUp();
        m_fFrameBefore = GetGameFrameTime();
        SetGameFrameTime(kTrailFrame);
        ClearDataFolders();
        AddDataFolder(m_sFolder.c_str());
        // The arm: two bones, each with a physics box, standing 150 units up.
        const float c[3] = {0, 150, 0}, h[3] = {10, 30, 10};
        const std::vector<MeshSamples::SSampleBone> bones = {{"SK_LeftArm", -1, {0, 150, 0}}, {"SK_LeftHand", 0, {0, 120, 0}}};
        const std::vector<MeshSamples::SPhysicsBox> boxes = {{0, {0, 150, 0}, {8, 15, 8}}, {1, {0, 120, 0}, {6, 10, 6}}};
        for (const char* szExtension : {".p3m", ".cmh"})
        {
            const bool bSwapped = std::string(szExtension) == ".p3m";
            ASSERT_TRUE(MeshSamples::SkinnedMesh(bones, c, h, "Default", "", bSwapped, {}, boxes)
                            .Save(Path(std::string("Arm") + szExtension).c_str()));
        }
        WriteText("Default.mat", "<material type=\"default\"/>\n");
        CMorvaInstanceTable::Create().Init();
        m_pEngine.reset(MorvaEngine::CPhysicsEngine::Create());
        m_pPrevious = CFxParticles::GetCurrent();
        CFxParticles::SetCurrent(CFxParticles::GetStatic());
        CFxParticles::GetStatic()->Clear();
    }
    void TearDown() override
    {
        m_Npc.reset();
        CFxParticles::GetStatic()->Clear();
        CFxParticles::SetCurrent(m_pPrevious);
        m_pEngine.reset();
        CMorvaInstanceTable::Destroy();
        ClearDataFolders();
        SetGameFrameTime(m_fFrameBefore);
        AssetTablesTest::TearDown();
    }
    // The drops of drip trails in the pool.
    static std::vector<SVec3> Drops()
    {
        std::vector<SVec3> drops;
        CFxParticles* pPool = CFxParticles::GetStatic();
        for (int32_t i = 0; i < pPool->GetCount(CFxParticles::e_ListParticles); ++i)
            if (SFxParticle* p = pPool->GetParticle(i); p->m_pfnUpdate == &UpdateDrip)
            {
                const SFxDrop* d = FxPayload<SFxDrop>(p);
                drops.emplace_back(d->m_vPos[0], d->m_vPos[1], d->m_vPos[2]);
            }
        return drops;
    }
    void Frame(CGameComponent& part)
    {
        m_pEngine->StartStep(kTrailFrame);
        m_pEngine->WaitStep();
        part.GetDraw()->Update();
    }

    float m_fFrameBefore = 0.0f;
    std::unique_ptr<MorvaEngine::CPhysicsEngine> m_pEngine;
    CFxParticles* m_pPrevious = nullptr;
    std::unique_ptr<CGameEntity_Character> m_Npc;
};
} // namespace

TEST_F(PieceTrailsTest, ACutArmBleedsATrailAlongItsFlightFromItsFirstBody)
{
    m_Npc = std::make_unique<CGameEntity_Character>();
    SNpcParams arm;
    arm.SetInt("type", e_BodyPartLeftArm);
    arm.SetText("mesh", "/Arm.cmh");
    auto* pPart = new CNpcComponent_CutBodyPart(arm);
    m_Npc->AddComponent(pPart);
    pPart->Reset();
    m_Npc->SendDrawMessage(e_DrawCutLeftArm, nullptr, 0);
    Frame(*pPart); // comes off and is thrown
    ASSERT_EQ(pPart->GetState(), 2);
    EXPECT_TRUE(Drops().empty()) << "the trail starts where the piece is";

    // Half a second of flight: drops along it, one position every "blood fall dist" (20) units at most.
    for (int i = 0; i < 15; ++i)
        Frame(*pPart);
    const std::vector<SVec3> drops = Drops();
    ASSERT_FALSE(drops.empty()) << "the flying arm bleeds";
    float fFarthest = 0.0f;
    for (const SVec3& d : drops)
        fFarthest = std::max(fFarthest, std::hypot(d.x, d.z));
    EXPECT_GT(fFarthest, 20.0f) << "the drops lie along its flight, away from where it came off";

    // One trail (the first body's), a drop position every "blood fall dist" (20) units: no two drops closer.
    for (size_t i = 0; i < drops.size(); ++i)
        for (size_t j = i + 1; j < drops.size(); ++j)
            EXPECT_GT(std::hypot(drops[i].x - drops[j].x, drops[i].y - drops[j].y, drops[i].z - drops[j].z), 19.9f) << i << " " << j;

    // At rest (4 s): no more drops, however the piece moves.
    for (int i = 0; i < 150 && !pPart->IsPieceAtRest(); ++i)
        Frame(*pPart);
    ASSERT_TRUE(pPart->IsPieceAtRest());
    const size_t nAtRest = Drops().size();
    for (int i = 0; i < 10; ++i)
        Frame(*pPart);
    EXPECT_LE(Drops().size(), nAtRest) << "no new drops once it lies still";
}
