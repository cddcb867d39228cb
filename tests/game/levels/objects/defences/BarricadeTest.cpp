// Barricades: the part table and footprint from the mesh's names, the fit tests of a placement (walls
// across an edge, characters inside or touching an edge), building in stages with the replicated lives,
// the crossing costs a placed barricade raises, the pool, and pieces breaking off and fading.
#include "game/levels/objects/defences/Barricade.h"

#include "engine/foundation/text/FontDrawTarget.h"
#include "engine/foundation/text/FontTestBank.h"
#include "engine/foundation/text/ZorvFont.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/media/physics/PhysicsMeshData.h"
#include "engine/render/effects/EffectFramework.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/mesh/MeshTable.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/media/physics/PhysicsBodyRegistry.h"
#include "tests/game/levels/CpuMeshFixture.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/entities/presentation/ScreenOverlay.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/world/Rasterizer.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/instances/InstanceGameVisibleInterface.h"
#include "game/levels/LevelsTestSupport.h"
#include "game/levels/navigation/PathfindingGraph.h"
#include "game/levels/objects/PhysicsTestBodies.h"
#include "net/object/ScriptedPeer.h"
#include "tests/engine/scene/world/WorldFixture.h"
#include "tests/game/entities/EntityFixture.h"
#include "engine/foundation/resources/FontIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
class CStander : public CCharacterMessage
{
public:
    CStander(float x, float z) { m_vPosition = {x, 0.0f, z}; }
    void SetPosition(const float* p, bool) override { m_vPosition = {p[0], p[1], p[2]}; }
    void GetDirection(float* pOut) override { pOut[0] = 1, pOut[1] = 0, pOut[2] = 0; }
    void SetDirection(const float*) override {}
    float GetRadius() override { return 30.0f; }
    float GetHeight() override { return 180.0f; }
};

// A 200 x 100 footprint: capsule lines along its four sides (touching ends share a corner), a collision
// sphere in its middle; one sub-mesh per piece, one body per sub-mesh.
SBarricadeMeshInfo Mesh()
{
    SBarricadeMeshInfo mesh;
    const char* aNames[] = {"Bois25", "Bois50", "Bois75", "Bois100", "Grille25", "Grille50",
                            "Grille75", "Grille100", "Fer25", "Fer50", "Fer75", "Fer100"};
    for (const char* p : aNames)
        mesh.aSubMeshNames.push_back(std::string("Barriere_") + p);
    for (int i = 0; i < 12; ++i)
        mesh.aBodyNodes.push_back(i);
    mesh.aNodes = {{"capsule_line01", {0, 0, 0}, {200, 0, 0}},
                   {"capsule_line02", {200, 0, 5}, {200, 0, 100}},
                   {"capsule_line03", {0, 0, 100}, {195, 0, 100}},
                   {"helper", {500, 0, 500}, {600, 0, 600}},
                   {"sphere_collision", {100, 0, 50}, {40, 0, 0}}};
    return mesh;
}

class BarricadeTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        CTowerDefense_Obstacle::ForgetPartTable();
        ASSERT_TRUE(CTowerDefense_Obstacle::BuildPartTable(Mesh()));
        CCharacterMessage::ResetCharacterLists();
        CCharacterMessage::SwapFrameLists();
        CWorldBuilder builder({-3000, -100, -3000}, {3000, 1000, 3000}, 1, 1, 1);
        builder.AddFloor(0, -3000, 3000, -3000, 3000);
        // Two walls across where barricades will stand: one facing -x, one facing +x.
        builder.AddWallFacingMinusX(100, 0, 1000, -50, 50);
        builder.AddWallFacingPlusX(1100, 0, 1000, -50, 50);
        ASSERT_TRUE(m_world.LoadFromData(builder.Build(), "barricades"));
    }
    void TearDown() override
    {
        m_barricades.clear();
        m_standers.clear();
        CNetworkInstance::ResetIds();
        CTowerDefense_Obstacle::ForgetPartTable();
        FreePathfindingGraph();
        CCharacterMessage::ResetCharacterLists();
        CCharacterMessage::SwapFrameLists();
        CCharacterMessage::SwapFrameLists();
        EntityLayerTest::TearDown();
    }
    CTowerDefense_Obstacle* Barricade(float x, float z = 0.0f)
    {
        m_barricades.push_back(std::make_unique<CTowerDefense_Obstacle>(1));
        CTowerDefense_Obstacle* p = m_barricades.back().get();
        p->m_vPosition = {x, 0.0f, z};
        p->Reset();
        p->StopAnimation();
        p->UnlinkFromCell();
        return p;
    }
    void Stand(float x, float z)
    {
        m_standers.push_back(std::make_unique<CStander>(x, z));
        m_standers.back()->AddToLivingList();
        CCharacterMessage::SwapFrameLists();
    }

    CKelvarWorld m_world{nullptr};
    std::vector<std::unique_ptr<CTowerDefense_Obstacle>> m_barricades;
    std::vector<std::unique_ptr<CStander>> m_standers;
};

TEST_F(BarricadeTest, ThePartTableAndFootprintComeFromTheMeshNames)
{
    EXPECT_FALSE(CTowerDefense_Obstacle::BuildPartTable(Mesh())) << "once per process";
    for (int k = 0; k < CTowerDefense_Obstacle::kPieces; ++k)
    {
        const auto& part = CTowerDefense_Obstacle::GetPart(k);
        EXPECT_EQ(part.nMaterialId, k + 1);
        // "Bois25" is also found in no other name; "Bois100" does not contain "Bois50".
        ASSERT_EQ(part.nCount, 1) << k;
        EXPECT_EQ(part.aSubMeshes[0], k);
        EXPECT_EQ(part.aBodies[0], k);
    }
    // Touching capsule-line ends give one corner.
    ASSERT_EQ(CTowerDefense_Obstacle::GetCornerCount(), 4);
    EXPECT_EQ(CTowerDefense_Obstacle::GetCorner(2), SVec3(200, 0, 100));
    EXPECT_EQ(CTowerDefense_Obstacle::GetCorner(3), SVec3(0, 0, 100));

    // More than 16 matching sub-meshes: the rest are dropped.
    CTowerDefense_Obstacle::ForgetPartTable();
    SBarricadeMeshInfo many;
    for (int i = 0; i < 20; ++i)
        many.aSubMeshNames.push_back("Fer50_" + std::to_string(i));
    ASSERT_TRUE(CTowerDefense_Obstacle::BuildPartTable(many));
    EXPECT_EQ(CTowerDefense_Obstacle::GetPart(9).nCount, 16);
    EXPECT_EQ(CTowerDefense_Obstacle::GetPart(9).aBodies[0], -1) << "no body moves it";
}

TEST_F(BarricadeTest, WallsAcrossAnEdgeAndCharactersInOrOnItRefuseThePlacement)
{
    CTowerDefense_Obstacle* pAtWallMinus = Barricade(0.0f);
    CTowerDefense_Obstacle* pAtWallPlus = Barricade(1000.0f);
    CTowerDefense_Obstacle* pClear = Barricade(-1000.0f);
    // The edges, 50 above the footprint: 0-U along x, N-V along x at z 100, 0-N and U-V along z.
    SVec3 edges[4][2];
    pClear->ComputeEdges(edges);
    EXPECT_EQ(edges[0][0], SVec3(-1000, 50, 0));
    EXPECT_EQ(edges[0][1], SVec3(-800, 50, 0));
    EXPECT_EQ(edges[2][1], SVec3(-1000, 50, 100));
    EXPECT_EQ(edges[3][1], SVec3(-800, 50, 100));

    EXPECT_FALSE(pAtWallMinus->CanPlace()) << "a wall facing one way";
    EXPECT_FALSE(pAtWallPlus->CanPlace()) << "a wall facing the other way";
    EXPECT_TRUE(pClear->CanPlace());

    Stand(-950.0f, -100.0f); // clear of the quad and of every edge
    EXPECT_TRUE(pClear->CanPlace());
    Stand(-900.0f, -20.0f); // outside the quad, its capsule over edge 0-U
    EXPECT_FALSE(pClear->CanPlace());
    m_standers.clear();
    CCharacterMessage::ResetCharacterLists();
    CCharacterMessage::SwapFrameLists();
    Stand(-900.0f, 50.0f); // inside
    EXPECT_FALSE(pClear->CanPlace());
}

TEST_F(BarricadeTest, PlacedBarricadesTripleTheCostOfTheEdgesAcrossThem)
{
    // Two points on either side of the barricade's footprint, and a pair beside it.
    SetPathfindingGraph(BuildPathfindingGraph({{-900, 0, -300}, {-900, 0, 300}, {-500, 0, -300}, {-500, 0, 300}},
                                              {{0, 1, 1.0f}, {2, 3, 1.0f}}, 1));
    CTowerDefense_Obstacle* p = Barricade(-1000.0f);
    p->SetValidLook();
    EXPECT_FLOAT_EQ(p->GetPreviewColour()[1], 1.0f);
    p->Place();
    EXPECT_TRUE(p->IsPlaced());
    EXPECT_GE(p->m_nSector, 0) << "in the world";
    EXPECT_EQ(p->m_nFloorZone, 0) << "linked with the floor it stands on, as an object typed there is";
    EXPECT_FLOAT_EQ(p->GetPreviewColour()[3], 0.0f) << "plain look";
    const SPathfindingGraph* pGraph = GetPathfindingGraph();
    ASSERT_FALSE(pGraph->edgeFactors.empty());
    EXPECT_FLOAT_EQ(pGraph->edgeFactors[0 * kPathNeighbours], 3.0f);
    EXPECT_FLOAT_EQ(pGraph->edgeFactors[2 * kPathNeighbours], 1.0f) << "the edge beside it";
}

TEST_F(BarricadeTest, MaterialsGrowOneStageABuildAndTheirLivesReachThePeers)
{
    JoinSession(0);
    Network::CScriptedPeer peer(2);
    CTowerDefense_Obstacle* p = Barricade(-1000.0f);
    int32_t nStage = -1, nCount = -1;
    p->GetStatus(CTowerDefense_Obstacle::e_Grate, &nStage, &nCount);
    EXPECT_EQ(nStage, 1) << "reset builds one stage of grate";
    EXPECT_EQ(nCount, 4);
    p->BuildWood();
    EXPECT_TRUE(p->Build(CTowerDefense_Obstacle::e_Wood));
    p->GetStatus(CTowerDefense_Obstacle::e_Wood, &nStage, &nCount);
    EXPECT_EQ(nStage, 2) << "half its maximum";
    EXPECT_FLOAT_EQ(p->GetLife(CTowerDefense_Obstacle::e_Grate), 0.0f) << "a build starts from fresh pieces";
    for (int i = 0; i < 4; ++i)
        p->Build(CTowerDefense_Obstacle::e_Iron);
    EXPECT_FLOAT_EQ(p->GetHealth(), 1.5f / 3.0f);
    const auto countLives = [&] {
        int32_t n = 0;
        for (const Network::SChannelMessage& m : peer.Receive())
            n += m.sObject == "CNetworkInstanceEvent";
        return n;
    };
    countLives();
    EXPECT_FALSE(p->Build(CTowerDefense_Obstacle::e_Iron)) << "full";
    EXPECT_EQ(countLives(), 0) << "a full material sends nothing";
    EXPECT_TRUE(p->Build(CTowerDefense_Obstacle::e_Wood));
    EXPECT_EQ(countLives(), 1);

    // The lives event: three finite lives within their maxima, else dropped.
    const auto send = [&](std::vector<float> lives, int32_t nBytes) {
        p->GetVisibleInterface()->ProcessNetworkEvent(CTowerDefense_Obstacle::kEventLives, lives.data(), nBytes);
    };
    send({0.25f, 0.5f, 1.0f}, 12);
    EXPECT_FLOAT_EQ(p->GetLife(CTowerDefense_Obstacle::e_Grate), 0.5f);
    send({0.5f, 0.5f, std::numeric_limits<float>::quiet_NaN()}, 12);
    send({0.5f, 2.0f, 1.0f}, 12);
    send({0.5f, -1.0f, 1.0f}, 12);
    send({1.0f, 1.0f, 1.0f}, 8);
    EXPECT_FLOAT_EQ(p->GetLife(CTowerDefense_Obstacle::e_Wood), 0.25f);
    EXPECT_FLOAT_EQ(p->GetLife(CTowerDefense_Obstacle::e_Grate), 0.5f);
}

TEST_F(BarricadeTest, ThePoolHandsOutBarricadesOutOfTheWorld)
{
    levelstest::CBoxes boxes;
    SetMessageBoxHandler(&boxes);
    SetMessageBoxesEnabled(true);
    CTowerDefense_Obstacle* a = Barricade(-1000.0f);
    CTowerDefense_Obstacle* b = Barricade(-2000.0f);
    EXPECT_EQ(CTowerDefense_Obstacle::GetPoolCount(), 2);
    EXPECT_EQ(CTowerDefense_Obstacle::FindFree(), a);
    a->Place();
    EXPECT_EQ(CTowerDefense_Obstacle::FindFree(), b);
    b->Place();
    EXPECT_EQ(CTowerDefense_Obstacle::FindFree(), nullptr);
    SetMessageBoxHandler(nullptr);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"Plus de Barricade disponible : max = 2"});
    EXPECT_TRUE(CTowerDefense_Obstacle::SetPreview(1, b));
    EXPECT_FALSE(CTowerDefense_Obstacle::SetPreview(2, a));
    EXPECT_EQ(CTowerDefense_Obstacle::GetPreview(1), b);
    EXPECT_EQ(CTowerDefense_Obstacle::GetPreview(2), nullptr);
    a->UnlinkFromCell();
    b->UnlinkFromCell();
    m_barricades.clear();
    EXPECT_EQ(CTowerDefense_Obstacle::GetPoolCount(), 0);
    EXPECT_EQ(CTowerDefense_Obstacle::GetPreview(1), nullptr);
}

TEST_F(BarricadeTest, BrokenPiecesFlyOffStayFadeAndHide)
{
    CRasterizer raster{2048};
    raster.AdvanceFrame(0.25f, 0.25f);
    SetGameFrameTime(0.25f);
    CTowerDefense_Obstacle* p = Barricade(-1000.0f);
    levelstest::CMemoryBodies bodies(12);
    p->SetBodySet(&bodies);
    p->GetPiece(5).bBreakRequest = true;
    p->UpdateSkeleton(1);
    EXPECT_TRUE(p->GetPiece(5).bBroken);
    EXPECT_TRUE(bodies.BodyFlag(5, MorvaEngine::CPhysicsMeshData::e_FlagDynamic));
    EXPECT_FALSE(bodies.BodyFlag(4, MorvaEngine::CPhysicsMeshData::e_FlagDynamic));
    const auto& v = bodies.linear[5];
    const float fSpeed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    EXPECT_TRUE(fSpeed >= 199.0f && fSpeed <= 701.0f) << fSpeed;
    for (float w : bodies.angular[5])
        EXPECT_TRUE(std::fabs(w) >= 3.0f && std::fabs(w) <= 6.0f) << w;

    // 5 s nearly opaque, then 2 s fading, then hidden and whole again.
    for (int i = 0; i < 20; ++i)
        p->Update();
    EXPECT_TRUE(p->IsTranslucent());
    EXPECT_FLOAT_EQ(p->GetMaterialAlpha(6), 0.999f);
    for (int i = 0; i < 4; ++i)
        p->Update();
    EXPECT_FLOAT_EQ(p->GetMaterialAlpha(6), 0.5f) << "1 s into the fade";
    for (int i = 0; i < 5; ++i)
        p->Update();
    EXPECT_FALSE(p->GetPiece(5).bBroken);
    EXPECT_FALSE(bodies.BodyFlag(5, MorvaEngine::CPhysicsMeshData::e_FlagCollides));
    EXPECT_FALSE(p->IsTranslucent());
    p->SetBodySet(nullptr);
}

// A barricade's engine instance in slot 5 of a level's instance table, on a mesh of three sub-meshes, with
// the game's render values registered; everything made here goes when the fixture ends.
class CBarricadeEngineSlot
{
public:
    static constexpr uint32_t kSlot = 5;
    static constexpr MeshHandle kMesh = 3;
    CBarricadeEngineSlot()
    {
        if (!MorvaEngine::GetLevelArena())
            m_bOwnArena = MorvaEngine::CreateLevelArena(1u << 20);
        if (GetGameSemanticBase() < 0)
            GetGameSemanticList()->RegisterAll();
        if (MeshGetCapacity() <= 0)
            m_bOwnMeshTable = InitMeshTable(8, 4);
        MeshRecord* pMesh = MeshGetRecord(kMesh);
        if (pMesh)
        {
            m_nSavedSubMeshes = pMesh->m_nSubMeshCount;
            pMesh->m_nSubMeshCount = 3;
            pMesh->m_aSubMeshes.resize(3);
        }
        InitInstanceDrawCallbackTable(16);
        CMorvaInstanceTable::Create().Reserve(16);
        m_engine.m_nMesh = kMesh;
        CMorvaInstanceTable::GetTable()->Set(kSlot, &m_engine);
    }
    ~CBarricadeEngineSlot()
    {
        CMorvaInstanceTable::GetTable()->Set(kSlot, nullptr);
        CMorvaInstanceTable::Destroy();
        FreeInstanceDrawCallbackTable();
        if (MeshRecord* pMesh = MeshGetCapacity() > 0 ? MeshGetRecord(kMesh) : nullptr)
        {
            pMesh->m_nSubMeshCount = m_nSavedSubMeshes;
            pMesh->m_aSubMeshes.resize(m_nSavedSubMeshes);
        }
        if (m_bOwnMeshTable)
            MeshReleaseTable();
        if (m_bOwnArena)
            MorvaEngine::DestroyGlobalArenas();
    }
    // The float values of a game semantic on the slot (null when none is set there).
    static const float* Value(int32_t nGameSemantic)
    {
        return static_cast<const float*>(GetInstanceSemanticValue(GameSemantic(nGameSemantic), int32_t(kSlot)));
    }

    CMorvaInstance m_engine;

private:
    bool m_bOwnArena = false;
    bool m_bOwnMeshTable = false;
    uint32_t m_nSavedSubMeshes = 0;
};
} // namespace

// A barricade a player places is linked where it stands, its engine instance (whose hull the characters
// walk into) with it: both with the floor under them.
TEST_F(BarricadeTest, APlacedBarricadesEngineInstanceStandsWithItOnItsFloor)
{
    CTowerDefense_Obstacle* p = Barricade(-1000.0f, 300.0f);
    CBarricadeEngineSlot slot;
    p->SetEngineHandle(CBarricadeEngineSlot::kSlot);
    p->Place();
    EXPECT_EQ(p->m_nFloorZone, 0);
    EXPECT_EQ(slot.m_engine.m_vPosition, p->m_vPosition);
    EXPECT_GE(slot.m_engine.m_nSector, 0) << "in the world's queries";
    EXPECT_EQ(slot.m_engine.m_nFloorZone, 0);
    m_world.UnlinkPlacedInstance(&slot.m_engine);
}

// The preview's tint reaches the engine instance as game semantic 146 (alpha 0.2 last), the plain look
// puts transparency type 0 back; every update hands the piece materials' levels to semantic 168, and a
// fading piece switches every sub-mesh to the fading draw until it has gone.
TEST_F(BarricadeTest, PreviewTintsAndFadingPiecesReachTheEngineInstancesRenderValues)
{
    CRasterizer raster{2048};
    raster.AdvanceFrame(0.25f, 0.25f);
    SetGameFrameTime(0.25f);
    CTowerDefense_Obstacle* p = Barricade(-1000.0f);
    CBarricadeEngineSlot slot;
    p->SetEngineHandle(CBarricadeEngineSlot::kSlot);

    struct SLook
    {
        void (CTowerDefense_Obstacle::*pfnLook)();
        float aTint[4];
    };
    for (const SLook& look : {SLook{&CTowerDefense_Obstacle::SetValidLook, {0, 1, 0, 0.2f}},
                              SLook{&CTowerDefense_Obstacle::SetInvalidLook, {1, 0, 0, 0.2f}}})
    {
        (p->*look.pfnLook)();
        const float* pTint = CBarricadeEngineSlot::Value(146);
        ASSERT_NE(pTint, nullptr);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(pTint[i], look.aTint[i]) << i;
    }
    const int32_t nType = EngineSemantic(e_EngineTransparencyType);
    EXPECT_FLOAT_EQ(*static_cast<const float*>(GetInstanceSemanticValue(nType, 5)), 11.0f) << "drawn glowing";
    EXPECT_EQ(GetInstanceDrawCallback(CBarricadeEngineSlot::kSlot, 2), &DrawChainTransparent) << "see-through";
    p->SetPlainLook();
    EXPECT_FLOAT_EQ(*static_cast<const float*>(GetInstanceSemanticValue(nType, 5)), 0.0f);
    EXPECT_EQ(GetInstanceDrawCallback(CBarricadeEngineSlot::kSlot, 2), nullptr) << "the materials' own draws";

    // Whole: every material level 1, the materials' own draws.
    p->Update();
    const float* pLevels = CBarricadeEngineSlot::Value(168);
    ASSERT_NE(pLevels, nullptr);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(pLevels[i], 1.0f) << i;
    EXPECT_EQ(GetInstanceDrawCallback(CBarricadeEngineSlot::kSlot, 0), nullptr);

    // Piece 5 (material 6) breaks: nearly opaque for 5 s, then fading, drawn by the fading draw.
    ASSERT_NE(CTowerDefense_Obstacle::GetTranslucentDrawCallback(), nullptr);
    p->GetPiece(5).bBreakRequest = true;
    p->UpdateSkeleton(1);
    for (int i = 0; i < 24; ++i)
        p->Update();
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(GetInstanceDrawCallback(CBarricadeEngineSlot::kSlot, s),
                  CTowerDefense_Obstacle::GetTranslucentDrawCallback()) << s;
    p->Update(); // the level the previous update left
    pLevels = CBarricadeEngineSlot::Value(168);
    EXPECT_NEAR(pLevels[6], 0.5f, 1e-5f) << "1 s into the 2 s fade";
    EXPECT_FLOAT_EQ(pLevels[5], 1.0f);
    for (int i = 0; i < 5; ++i)
        p->Update();
    EXPECT_FALSE(p->IsTranslucent());
    EXPECT_EQ(GetInstanceDrawCallback(CBarricadeEngineSlot::kSlot, 0), nullptr) << "gone: the own draws again";
    p->SetEngineHandle(0x12300000); // none, as made
}

// A level object's glow (the obstacles' remains fading, the barricades' previews): a partial glow draws the
// chosen sub-meshes with the glow effect at that strength, black and without bloom; a full one draws them
// see-through with the alpha; none gives the materials their own draws back.
TEST_F(BarricadeTest, AGlowGivesTheSubMeshesTheGlowOrSeeThroughDrawWithItsRenderValues)
{
    CBarricadeEngineSlot slot;
    CInstance_Game object;
    object.SetEngineHandle(CBarricadeEngineSlot::kSlot);
    object.SetGlow(0.5f, 1.0f, 1, true);
    EXPECT_EQ(GetInstanceDrawCallback(CBarricadeEngineSlot::kSlot, 0), nullptr) << "only the sub-mesh asked for";
    EXPECT_EQ(GetInstanceDrawCallback(CBarricadeEngineSlot::kSlot, 1), &DrawChainOstrelLight);
    ASSERT_NE(CBarricadeEngineSlot::Value(126), nullptr);
    EXPECT_FLOAT_EQ(CBarricadeEngineSlot::Value(126)[0], 0.5f);
    const float* pColour = CBarricadeEngineSlot::Value(127);
    ASSERT_NE(pColour, nullptr);
    EXPECT_FLOAT_EQ(pColour[0] + pColour[1] + pColour[2], 0.0f);
    EXPECT_FLOAT_EQ(pColour[3], 1.0f);
    EXPECT_FLOAT_EQ(CBarricadeEngineSlot::Value(128)[0], 0.0f);

    object.SetGlow(1.0f, 0.25f, -1, true);
    for (int32_t s = 0; s < 3; ++s)
        EXPECT_EQ(GetInstanceDrawCallback(CBarricadeEngineSlot::kSlot, s), &DrawChainTransparent) << s;
    ASSERT_NE(CBarricadeEngineSlot::Value(146), nullptr);
    EXPECT_FLOAT_EQ(CBarricadeEngineSlot::Value(146)[3], 0.25f);
    EXPECT_FLOAT_EQ(*static_cast<const float*>(GetInstanceSemanticValue(EngineSemantic(e_EngineTransparencyType), 5)),
                    11.0f);

    object.SetGlow(0.0f, 1.0f, -1, false);
    for (int32_t s = 0; s < 3; ++s)
        EXPECT_EQ(GetInstanceDrawCallback(CBarricadeEngineSlot::kSlot, s), nullptr) << s;
}

namespace
{
// The grey glyph runs (first vertex x, display fraction) and the shadow runs written this frame.
struct SStageTexts
{
    std::vector<float> grey;
    int32_t nShadows = 0;
};
SStageTexts StageTexts(const CFontDrawRecorder& recorder)
{
    SStageTexts texts;
    for (const SFontDrawCommand& cmd : recorder.Commands())
    {
        const SFontVertex* v = recorder.Vertices(cmd);
        if (v->m_nColour == 0xFF808080u)
            texts.grey.push_back(v->m_fX);
        else if (v->m_nColour == 0xFF000000u)
            ++texts.nShadows;
    }
    return texts;
}
} // namespace

TEST_F(BarricadeTest, AShownStatusWritesEachMaterialsStageOverTheBarricade)
{
    using namespace FontTestBank;
    ASSERT_TRUE(LoadCommon());
    CFontDrawRecorder recorder;
    IFontDrawTarget* pPrevious = GetFontDrawTarget();
    SetFontDrawTarget(&recorder);
    // View 0 looks along +z at the barricade from 1,000 units away, at the text's height.
    CKelvarCamera_Free* pCamera = CKelvarCamera::GetFreeCamera(0);
    float aKeptPosition[3], aKeptOrientation[9];
    std::memcpy(aKeptPosition, pCamera->m_aPosition, sizeof(aKeptPosition));
    std::memcpy(aKeptOrientation, pCamera->m_aOrientation, sizeof(aKeptOrientation));
    const float aEye[3] = {0.0f, 107.5f, -1000.0f}, aIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(pCamera->m_aPosition, aEye, sizeof(aEye));
    std::memcpy(pCamera->m_aOrientation, aIdentity, sizeof(aIdentity));
    auto pOverlay = std::make_unique<CScreenOverlay>();
    // The texts are placed on the 1280 x 720 screen.
    CZorvFont* pFont = GetResourceFont(kDefaultFontId);
    ASSERT_NE(pFont, nullptr);
    pFont->SetReferenceSize(1280.0f, 720.0f);

    CTowerDefense_Obstacle* p = Barricade(0.0f);
    p->UpdateSkeleton(4);
    EXPECT_TRUE(StageTexts(recorder).grey.empty()) << "nothing while the status is not shown";

    // Wood at a quarter, grate at its first stage, iron empty: "1/4", "1/4", "0/4".
    ASSERT_TRUE(p->Build(CTowerDefense_Obstacle::e_Wood));
    p->ShowStatus();
    p->UpdateSkeleton(1);
    EXPECT_TRUE(StageTexts(recorder).grey.empty()) << "only the draw step writes";
    p->UpdateSkeleton(4);
    const SStageTexts texts = StageTexts(recorder);
    ASSERT_FALSE(texts.grey.empty());
    EXPECT_EQ(texts.grey.size() % 3, 0u) << "three texts of three glyphs";
    EXPECT_EQ(static_cast<size_t>(texts.nShadows), texts.grey.size()) << "each over its black shadow";
    EXPECT_LT(*std::min_element(texts.grey.begin(), texts.grey.end()), 0.5f) << "the first left of the barricade";
    EXPECT_GT(*std::max_element(texts.grey.begin(), texts.grey.end()), 0.5f) << "the last right of it";

    // Overlays drawn, the overlay disabled, or the view turned away: nothing more.
    struct SCase
    {
        const char* pName;
        bool bDrawOverlays, bOverlayOff, bTurnAway;
    };
    for (const SCase& k : {SCase{"overlays drawn", true, false, false}, SCase{"overlay disabled", false, true, false},
                           SCase{"behind the view", false, false, true}})
    {
        recorder.Clear();
        p->ShowStatus();
        if (k.bDrawOverlays)
            p->DrawOverlays();
        pOverlay->m_bEnabled = k.bOverlayOff ? 0 : 1;
        const float aBack[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
        std::memcpy(pCamera->m_aOrientation, k.bTurnAway ? aBack : aIdentity, sizeof(aIdentity));
        p->UpdateSkeleton(4);
        EXPECT_TRUE(StageTexts(recorder).grey.empty()) << k.pName;
    }

    pOverlay.reset();
    std::memcpy(pCamera->m_aPosition, aKeptPosition, sizeof(aKeptPosition));
    std::memcpy(pCamera->m_aOrientation, aKeptOrientation, sizeof(aKeptOrientation));
    {
        // The views cached for this frame still show the test's camera: rebuild them from the restored one
        // (a new frame number), so a later projection in this process sees the camera as it was.
        CRasterizer frame{16};
        frame.m_nFrameCounter = 1;
        CKelvarCamera::UpdateViews();
    }
    SetFontDrawTarget(pPrevious);
    UnloadAll();
}

namespace
{
class BarricadeMeshTest : public levelstest::CCpuMeshTest
{
protected:
    void SetUp() override
    {
        levelstest::CCpuMeshTest::SetUp();
        ASSERT_TRUE(MorvaEngine::CreateLevelArena(1u << 20)); // where the hierarchy's records go
        ASSERT_TRUE(InitNameDictionary(8, 256));
        CTowerDefense_Obstacle::ForgetPartTable();
    }
    void TearDown() override
    {
        CTowerDefense_Obstacle::ForgetPartTable();
        levelstest::CCpuMeshTest::TearDown();
    }
    // A capsule node from a to b (its centre and half axis in the file's record).
    static int32_t AddCapsule(CpuMeshHandle h, const char* pName, const SVec3& a, const SVec3& b)
    {
        SCpuMeshNodeRecord record = levelstest::NodeRecord(0, 0, 0);
        const SVec3 c = (a + b) * 0.5f, half = (a - b) * 0.5f;
        std::memcpy(record.m_vPosition, &c, sizeof(record.m_vPosition));
        std::memcpy(record.m_vCapsuleHalfAxis, &half, sizeof(record.m_vCapsuleHalfAxis));
        record.m_fCapsuleRadius = 5.0f;
        return CpuMeshAddNode(h, pName, record);
    }
};
} // namespace

// A barricade mesh as the exporter leaves it: a hierarchy whose piece nodes each carry one sub-mesh (node
// "Barriere_Bois50" carries sub-mesh 1 ...), a physics body on most piece nodes, capsule lines along three
// sides whose touching ends make one corner, a collision sphere, and a node that is no piece. The part
// table, bodies and footprint come from it.
TEST_F(BarricadeMeshTest, ThePartTableBodiesAndFootprintComeFromALoadedMesh)
{
    const char* aPieces[] = {"Bois25", "Bois50", "Bois75", "Bois100", "Grille25", "Grille50",
                             "Grille75", "Grille100", "Fer25", "Fer50", "Fer75", "Fer100"};
    std::vector<std::string> names = {"Barriere_root"};
    for (const char* p : aPieces)
        names.push_back(std::string("Barriere_") + p);
    names.push_back("Barriere_Poteau");
    std::vector<const char*> apNames;
    for (const std::string& n : names)
        apNames.push_back(n.c_str());
    std::vector<std::array<int32_t, 2>> nodes;
    for (int32_t i = 0; i < int32_t(names.size()); ++i)
        nodes.push_back({i, i == 0 ? -1 : 0});
    const int32_t nHierarchy = RegisterHierarchy(SHierarchyDescription{
        int32_t(nodes.size()), apNames.data(), int32_t(apNames.size()),
        reinterpret_cast<const int32_t(*)[2]>(nodes.data())});
    ASSERT_GE(nHierarchy, 0);

    const CpuMeshHandle hCpu = CpuMeshAllocHandle();
    ASSERT_GE(AddCapsule(hCpu, "capsule_line01", {0, 0, 0}, {200, 0, 0}), 0);
    ASSERT_GE(AddCapsule(hCpu, "capsule_line02", {200, 0, 5}, {200, 0, 100}), 0);
    ASSERT_GE(AddCapsule(hCpu, "capsule_line03", {0, 0, 100}, {195, 0, 100}), 0);
    SCpuMeshNodeRecord sphere = levelstest::NodeRecord(0, 0, 0);
    const float aCentre[3] = {100, 0, 50};
    std::memcpy(sphere.m_vPosition, aCentre, sizeof(aCentre));
    sphere.m_fSphereRadius = 40.0f;
    ASSERT_GE(CpuMeshAddNode(hCpu, "sphere_collision", sphere), 0);

    // Sub-mesh s is carried by node s + 1 (the pieces in order), the last one by the post.
    SMeshRecordDesc desc;
    desc.m_nCpuMesh = hCpu;
    desc.m_nHierarchy = nHierarchy;
    const int32_t nMesh = MeshAddRecord(desc);
    ASSERT_GE(nMesh, 0);
    MeshRecord* pMesh = MeshGetRecord(nMesh);
    ASSERT_NE(pMesh, nullptr);
    pMesh->m_nSubMeshCount = 13;
    pMesh->m_aSubMeshes.assign(13, SubMeshRecord());
    for (int32_t s = 0; s < 13; ++s)
        pMesh->m_aSubMeshes[size_t(s)].m_aPalette = {s + 1};

    // Bodies on the pieces' nodes but Grille75's (node 7), and one on the post.
    SPhysicsMeshDesc bodies;
    for (int32_t nNode = 1; nNode <= 13; ++nNode)
        if (nNode != 7)
        {
            bodies.m_aBodies.emplace_back();
            bodies.m_aBodies.back().m_nNode = nNode;
        }

    const SBarricadeMeshInfo info = CTowerDefense_Obstacle::ReadMeshInfo(nMesh, &bodies);
    ASSERT_EQ(info.aSubMeshNames.size(), 13u);
    EXPECT_EQ(info.aSubMeshNames[1], "Barriere_Bois50");
    ASSERT_TRUE(CTowerDefense_Obstacle::BuildPartTable(info));
    for (int32_t k = 0; k < CTowerDefense_Obstacle::kPieces; ++k)
    {
        const CTowerDefense_Obstacle::SPart& part = CTowerDefense_Obstacle::GetPart(k);
        ASSERT_EQ(part.nCount, 1) << aPieces[k];
        EXPECT_EQ(part.aSubMeshes[0], k) << aPieces[k];
        // Bodies are listed in node order with node 7 skipped: piece k moves with body k, or k - 1 after it.
        EXPECT_EQ(part.aBodies[0], k < 6 ? k : (k == 6 ? -1 : k - 1)) << aPieces[k];
    }
    ASSERT_EQ(CTowerDefense_Obstacle::GetCornerCount(), 4);
    EXPECT_EQ(CTowerDefense_Obstacle::GetCorner(0), SVec3(0, 0, 0));
    EXPECT_EQ(CTowerDefense_Obstacle::GetCorner(1), SVec3(200, 0, 0));
    EXPECT_EQ(CTowerDefense_Obstacle::GetCorner(2), SVec3(200, 0, 100)) << "(200, 0, 5) is the same corner";
    EXPECT_EQ(CTowerDefense_Obstacle::GetCorner(3), SVec3(0, 0, 100));

    // Without a physics description no piece has a body; a mesh without hierarchy or CPU mesh gives nothing.
    CTowerDefense_Obstacle::ForgetPartTable();
    ASSERT_TRUE(CTowerDefense_Obstacle::BuildPartTable(CTowerDefense_Obstacle::ReadMeshInfo(nMesh, nullptr)));
    EXPECT_EQ(CTowerDefense_Obstacle::GetPart(0).aBodies[0], -1);
    const SBarricadeMeshInfo empty = CTowerDefense_Obstacle::ReadMeshInfo(MeshAddRecord(SMeshRecordDesc()), &bodies);
    EXPECT_TRUE(empty.aSubMeshNames.empty());
    EXPECT_TRUE(empty.aNodes.empty());
}
