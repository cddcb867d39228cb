// Destructible objects: armour above a hit's remaining penetration reduces its damage; loot counts and
// entries are picked by weight (counts {0: 1, 2: 3} drop nothing about one time in four); the raid loader's
// placement sets the object up and a malformed one is refused; a killed object drops its loot as world items
// around it and is hidden and out of the entity grid on every peer.
#include "engine/foundation/math/Random.h"
#include "tests/game/camp/TestPresentationServices.h"
#include "game/camp/world/Destructible.h"

#include "game/camp/containers/ItemsContainer.h"
#include "game/data/DataTestSupport.h"
#include "game/data/GameDataFixture.h"
#include "game/entities/buildings/BuildingPresentation.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/levels/level/DataFolders.h"
#include "game/levels/instances/GameObject.h"
#include "game/levels/level/ClickableList.h"
#include "game/entities/buildings/BuildingFxPool.h"
#include "game/levels/level/DebugDraw.h"
#include "game/data/config/GameConfig.h"
#include "game/levels/objects/defences/BuildingTrap.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/mesh/MeshFile.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/world/KelvarWorld.h"
#include "tests/game/player/FlatLevelWorld.h"
#include "tests/engine/scene/mesh/MeshTestFixture.h"
#include "tools/mesh_samples/MeshSamples.h"
#include "game/camp/containers/WorldItem.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/data/items/LootLists.h"
#include "game/entities/EntityFixture.h"
#include "game/entities/entity/EntityGrid.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/levels/level/RaidLoader.h"
#include "support/LogCapture.h"
#include "support/RunFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The arguments are damage, penetration, armour and the share that gets through. Penetration 30
// against armour 50 leaves 40 * 0.25 = 10; at 50 the hit already counts as going through, so
// equality belongs to the full damage.
TEST(Destructibles, ArmourReducesTheHitsItStops)
{
    EXPECT_FLOAT_EQ(CGameComponent_DestructibleObject::ArmouredDamage(40.0f, 30.0f, 50.0f, 0.25f), 10.0f);
    EXPECT_FLOAT_EQ(CGameComponent_DestructibleObject::ArmouredDamage(40.0f, 50.0f, 50.0f, 0.25f), 40.0f);
    EXPECT_FLOAT_EQ(CGameComponent_DestructibleObject::ArmouredDamage(40.0f, 80.0f, 50.0f, 0.25f), 40.0f);
}

TEST(Destructibles, LootIsPickedByWeight)
{
    SLootLevel level;
    // The weights add up to 4, so a count of 0 has a share of 1 / 4: about 1000 of the 4000 draws
    // below.
    level.counts = {{0, 1.0f}, {2, 3.0f}};
    level.objects = {SLootObject{"A", 0, 1.0f, 1, 1}, SLootObject{"B", 1, 1.0f, 2, 2}};
    int32_t nEmpty = 0;
    // A fixed seed makes the draws the same on each run, so the tolerance of 100 cannot fail by
    // chance.
    uint32_t nSeed = 12345u;
    for (int32_t i = 0; i < 4000; ++i)
    {
        // The multiplication is meant to overflow: unsigned arithmetic wraps at 32 bits, which is
        // the modulus of this generator.
        nSeed = nSeed * 1664525u + 1013904223u;
        // The low eight bits are dropped and the other 24 fit a float exactly, so r covers 0 up to
        // but not including 1 and is never rounded up to 1.
        const float r = float(nSeed >> 8) / float(1u << 24);
        const int32_t nCount = CGameComponent_DestructibleObject::PickLootCount(level, r);
        EXPECT_TRUE(nCount == 0 || nCount == 2);
        nEmpty += nCount == 0;
    }
    EXPECT_NEAR(nEmpty, 1000, 100);
    // Two equal weights split the range in half, with 0.1 falling to the first entry and 0.9 to
    // the second. A level without objects gives -1, which a caller must not use as an index.
    EXPECT_EQ(CGameComponent_DestructibleObject::PickLootObject(level, 0.1f), 0);
    EXPECT_EQ(CGameComponent_DestructibleObject::PickLootObject(level, 0.9f), 1);
    EXPECT_EQ(CGameComponent_DestructibleObject::PickLootObject(SLootLevel{}, 0.5f), -1);
}

// Sets up one destructible with a loot list, three spare world items to receive the loot and the
// entity grid. Place() stands in for the raid loader and sends its placement message.
class DestructibleTest : public EntityLayerTest
{
protected:
    static constexpr int32_t kObjectId = 700;

    void SetUp() override
    {
        EntityLayerTest::SetUp();
        // The loot's scatter is drawn from the game's generator: start it where a fresh process does, so the
        // throws do not depend on the tests that ran before.
        RandomSeed(1u);
        JoinSession(0);
        SWorldDescriptionData world;
        SItemData bullets{"ID_BULLETS", "", "Ammunition"};
        bullets.sAmmoType = "AMMO_TYPE_BULLET";
        world.items = {bullets};
        CLootList loot{"LOOT_CRATE", 0, {}};
        // The single count entry is 2, so a kill rolls twice whatever number is drawn, and the
        // number of items dropped can be checked exactly.
        SLootLevel level{0, 100, {{2, 1.0f}}, {}};
        level.objects.push_back(SLootObject{"ID_BULLETS", -1, 1.0f, 5, 5});
        loot.levels.push_back(level);
        world.lootLists = {loot};
        world.destructibles = {SWorldObjectData{"DESTRUCTIBLE_BARREL", "", "", "LOOT_CRATE"}};
        // The aim test expects the placed object at this height above the object's position.
        world.destructibles[0].fAimLockHeight = 30.0f;
        const std::string path = m_Folder.File("WDM2_Destructible.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
        m_pData = std::make_unique<CGameDataXML>();
        ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));
        m_pGrid = std::make_unique<CEntityGrid>();
        m_pGrid->SetWorldSize(4000);
        m_Object.AddComponents({new CGameComponent_DestructibleObject, new CGameComponent_Life(1.0f, true)});
        m_pPool->AddEntity(&m_Object);
        // Two rolls need two items; the third is a spare, so a drop too many would be seen as a
        // third active item.
        for (int i = 0; i < 3; ++i)
        {
            m_Loot.emplace_back(CGameEntity::Assemble(new CGameEntity_Item(kEntityTypeWorldItem),
                                                      {new CGameComponent_WorldItem}));
            m_pPool->AddEntity(m_Loot.back().get());
        }
        m_pPool->SetLoadTimeIds(0);
        m_pDispatcher->RegisterOwner(0, kObjectId, kEntityTypeDestructible);
        // The object is a member of the fixture, so the pool must hand out this very one for the
        // id. The tests look at m_Object directly and would otherwise watch an idle object.
        ASSERT_EQ(m_pPool->GetOrCreateForNetworkId(kEntityTypeDestructible, kObjectId), &m_Object);
    }
    // The object and its loot are deactivated while the grid and the item database still exist,
    // and those are destroyed afterwards.
    void TearDown() override
    {
        m_Object.Deactivate();
        for (auto& pLoot : m_Loot)
            pLoot->Deactivate();
        m_pGrid.reset();
        m_pData.reset();
        EntityLayerTest::TearDown();
    }
    // The size can be given apart from the data, which lets a test send a message that is cut
    // short. By default the whole placement goes out, unturned and at scale 1.
    void Place(int32_t nId, int32_t nBytes = int32_t(sizeof(SRaidDestructiblePlacement)))
    {
        SRaidDestructiblePlacement placement{{100.0f, 0.0f, 200.0f}, {1.0f, 1.0f, 1.0f}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, nId, 0};
        m_Object.SendGameplayMessage(CGameComponent_DestructibleObject::kMessageSetUp, &placement, nBytes);
    }

    testsupport::CTempRunFolder m_Folder;
    std::unique_ptr<CGameDataXML> m_pData;
    std::unique_ptr<CEntityGrid> m_pGrid;
    CGameEntity_InstanceGameObject m_Object;
    std::vector<std::unique_ptr<CGameEntity>> m_Loot;
};

TEST_F(DestructibleTest, AKilledObjectDropsItsLootAroundItAndIsHidden)
{
    const int32_t nId = int32_t(HashStringId("DESTRUCTIBLE_BARREL"));
    // A message of 40 bytes is shorter than a placement. It must be reported and leave the object
    // without a definition, which is the -1 checked next.
    const std::string log = testsupport::CaptureLog([&] { Place(nId, 40); });
    EXPECT_NE(log.find("set-up of 40 bytes"), std::string::npos);
    EXPECT_EQ(CGameComponent_DestructibleObject::Of(&m_Object)->GetDefinition(), -1);
    Place(nId);
    ASSERT_EQ(CGameComponent_DestructibleObject::Of(&m_Object)->GetDefinition(), 0);
    SEntityPosition at;
    m_Object.GetPosition(&at);
    EXPECT_FLOAT_EQ(at.z, 200.0f);
    // First and last occurrence are compared to show that the message appears once over two steps.
    // They would also be equal if it were missing altogether, so its presence is checked
    // separately.
    const std::string sLoad = testsupport::CaptureLog([&] { Step(2); });
    EXPECT_EQ(sLoad.find("No mesh loaded for destructible 'DESTRUCTIBLE_BARREL'."),
              sLoad.rfind("No mesh loaded for destructible 'DESTRUCTIBLE_BARREL'."))
        << "said once per load";
    EXPECT_NE(sLoad.find("No mesh loaded"), std::string::npos);
    CGameEntity* aFound[4] = {};
    // The same search is repeated after the kill; this one proves that the object was in the grid
    // to begin with.
    EXPECT_EQ(m_pGrid->FindNear(SVec3(100.0f, 0.0f, 200.0f), false, aFound, 4), 1);

    HitInfo hit;
    // Far more than the object's life, so one hit destroys it. The hit is packed and delivered as
    // a network event, the way a hit from another peer would arrive.
    hit.m_fDamage = 1000.0f;
    uint8_t aBytes[HitInfo::kBytes];
    hit.Pack(aBytes, sizeof(aBytes));
    m_Object.ProcessNetworkEvent(HitInfo::kId, aBytes, HitInfo::kBytes);
    Step();
    int32_t nDropped = 0;
    for (auto& pLoot : m_Loot)
        if (pLoot->IsActive())
        {
            ++nDropped;
            const float* p = CGameComponent_WorldItem::Of(pLoot.get())->GetPosition();
            // The distance is taken in the ground plane, since the items may lie at any height.
            EXPECT_LE(std::hypot(p[0] - 100.0f, p[2] - 200.0f), 100.0f);
        }
    EXPECT_EQ(nDropped, 2) << "the loot level's one count entry: two rolls";
    EXPECT_TRUE(CGameComponent_DestructibleObject::Of(&m_Object)->IsHidden());
    const int32_t nNear = m_pGrid->FindNear(SVec3(100.0f, 0.0f, 200.0f), false, aFound, 4);
    // Only the first nNear entries are counted, because the array may still hold the object's
    // pointer from the earlier search.
    EXPECT_EQ(std::count(aFound, aFound + nNear, &m_Object), 0) << "out of the grid (its loot is there now)";
}

// The clickable-instance list of a loaded level, made before the object comes out of the pool.
class DestructibleAimTest : public DestructibleTest
{
protected:
    // The list has to exist before the base setup, as the object enters it when the pool hands it
    // out there. The check beforehand makes sure that no list of another test is replaced.
    void SetUp() override
    {
        ASSERT_EQ(CPointerList::Get(), nullptr) << "no level is loaded";
        CPointerList::Create();
        DestructibleTest::SetUp();
    }
    // Runs in the reverse order: the base teardown deactivates the object, which takes it off the
    // list, and then the list is destroyed.
    void TearDown() override
    {
        DestructibleTest::TearDown();
        CPointerList::Destroy();
    }
    // Counts the entries that point at the placed object instead of stopping at the first, so
    // being listed twice would give 2 and fail the checks for 1.
    int32_t Listed() const
    {
        int32_t n = 0;
        for (int32_t i = 0; i < CPointerList::Get()->GetCount(); ++i)
            n += CPointerList::Get()->GetAt(i) == &m_Object.GetPlacedObject();
        return n;
    }
};

// Out of the pool, the object's placed object is in the clickable-instance list as an aim target; its first
// update puts it at the object's aim point (30 units up); destroyed, it leaves the list, and so it does when
// it goes back to the pool.
TEST_F(DestructibleAimTest, ItsPlacedObjectIsAnAimTargetAtItsAimPointUntilItIsDestroyed)
{
    EXPECT_EQ(Listed(), 1) << "listed when it came out of the pool";
    CInstance_Game& placed = m_Object.GetPlacedObject();
    // The kind is held in the low five bits of the type word; the other bits are masked out
    // because they are not part of this check.
    EXPECT_EQ(*placed.GetTypeWord() & 0x1Fu, CGameEntity_InstanceGameObject::kAimTargetKind);
    EXPECT_FLOAT_EQ(placed.m_vPosition.x, 0.0f) << "not placed yet";
    Place(int32_t(HashStringId("DESTRUCTIBLE_BARREL")));
    testsupport::CaptureLog([&] { Step(2); }); // no mesh in this fixture: said once
    EXPECT_FLOAT_EQ(placed.m_vPosition.x, 100.0f);
    EXPECT_FLOAT_EQ(placed.m_vPosition.y, 30.0f) << "its aim point";
    EXPECT_FLOAT_EQ(placed.m_vPosition.z, 200.0f);
    // Still exactly 1: being placed and updated must not add a second entry.
    EXPECT_EQ(Listed(), 1);

    HitInfo hit;
    hit.m_fDamage = 1000.0f;
    uint8_t aBytes[HitInfo::kBytes];
    hit.Pack(aBytes, sizeof(aBytes));
    m_Object.ProcessNetworkEvent(HitInfo::kId, aBytes, HitInfo::kBytes);
    Step();
    ASSERT_TRUE(CGameComponent_DestructibleObject::Of(&m_Object)->IsHidden());
    EXPECT_EQ(Listed(), 0) << "destroyed: no cursor locks onto it";

    // Reset() brings the object back into play without going through the pool, and it must enter
    // the list again although it was destroyed before.
    m_Object.Reset();
    EXPECT_EQ(Listed(), 1) << "out of the pool again";
    m_Object.Deactivate();
    EXPECT_EQ(Listed(), 0) << "back in the pool";
}

// The debug display switch (debug key 6) shows the object's life over it.
TEST_F(DestructibleAimTest, TheDebugDisplayShowsItsHealth)
{
    SGeneralSettings settings;
    settings.SetStartValues();
    std::unique_ptr<CGameConfig> pOwnConfig;
    // A configuration is made only when none exists yet. Once made, it is the one GetGameConfig()
    // returns, and it goes away with this test.
    if (!GetGameConfig())
        pOwnConfig = std::make_unique<CGameConfig>(settings);
    // The switch and the debug lines are shared settings, so their values are kept and put back at
    // the end.
    const uint8_t bSwitch = GetGameConfig()->m_bDebugDisplaySwitch;
    Place(int32_t(HashStringId("DESTRUCTIBLE_BARREL")));
    testsupport::CaptureLog([&] { Step(2); });
    const bool bLines = AreDebugLinesEnabled();
    // Lines are on for both halves of the test, which leaves the switch as the one difference
    // between them.
    EnableDebugLines(true);
    GetGameConfig()->m_bDebugDisplaySwitch = 0;
    Step();
    // The last text may be null when nothing has been drawn, and a string cannot be built from
    // null, hence the empty fallback. With the switch off, any other text is accepted.
    EXPECT_NE(std::string(GetLastDebugText() ? GetLastDebugText() : ""), "health: 1.00") << "off";
    GetGameConfig()->m_bDebugDisplaySwitch = 1;
    Step();
    EXPECT_EQ(std::string(GetLastDebugText() ? GetLastDebugText() : ""), "health: 1.00");
    GetGameConfig()->m_bDebugDisplaySwitch = bSwitch;
    EnableDebugLines(bLines);
}


// The meshes come straight from the mesh table (no level instance table in these tests).
class CTableMeshServices : public CTestBuildingPresentationServicesBase
{
public:
    // Reports success when the mesh table returns an index of 0 or more, and fails early when no
    // path can be built. The third argument is ignored.
    bool LoadMeshInstance(CMorvaInstance& instance, const char* szPath, const char*) override
    {
        // Counted before anything can fail, so the tests see attempts to load and not just
        // successes.
        ++nLoads;
        char path[512];
        if (!MakeDataPath(path, sizeof(path), szPath))
            return false;
        instance.m_nMesh = LoadMesh(path);
        instance.Init();
        return instance.m_nMesh >= 0;
    }
    int32_t nLoads = 0;
};

// Exercises the presentation side alone: no pool, network session or stepping. Place() passes the
// state over by hand and Frame() runs one update of the drawing part.
class DestructibleMeshTest : public AssetTablesTest
{
protected:
    void SetUp() override
    {
        AssetTablesTest::SetUp();
        WriteText("Default.mat", "<material type=\"default\"/>\n");
        // The same box is written in two forms, byte-swapped as .p3m and plain as .cmh, though the
        // definitions below name the .cmh file alone.
        for (const bool bSwapped : {true, false})
        {
            CMeshFileWriter w;
            const float c[3] = {0, 0, 0}, e[3] = {40, 40, 40};
            // With 40 as the half size of the box, a corner lies 40 * sqrt(3) = 69.3 from the
            // centre, so a radius of 70 encloses it.
            w.Header(c, 70.0f, e, 1);
            // The parent index of -1 makes this the root node. Its name is what the burning
            // definition's first effect refers to.
            w.NodeNames({"crate"}, {-1});
            w.BoneNames({"crate"});
            w.BindBlock(std::vector<std::array<float, 12>>(1, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}),
                        std::vector<std::array<float, 3>>(1, {0, 0, 0}));
            w.Materials({"Default"});
            w.SubMesh(MeshSamples::BoxSubMesh(c, e, bSwapped));
            w.End();
            ASSERT_TRUE(w.Save(Path(bSwapped ? "crate.p3m" : "crate.cmh").c_str()));
        }
        for (const char* szExtension : {".p3m", ".cmh"})
            ASSERT_TRUE(MeshSamples::CollisionBox().Save(Path(std::string("wall") + szExtension).c_str()));
        // This folder exists until the end of SetUp, which is enough because the description is
        // read before then.
        datatest::CTempFolder folder("destructible_mesh");
        SWorldDescriptionData world = datatest::FixtureWorld();
        SWorldObjectData burning{"DESTRUCTIBLE_BURNING", "crate.cmh"};
        // One effect names a node the mesh has and the other a node it lacks, so a single fire is
        // expected and not two.
        burning.effects = {{"crate", "barrel_fire"}, {"nowhere", "barrel_fire"}};
        world.destructibles = {SWorldObjectData{"DESTRUCTIBLE_CRATE", "crate.cmh"}, SWorldObjectData{"DESTRUCTIBLE_GHOST"},
                               SWorldObjectData{"DESTRUCTIBLE_WALL", "wall.cmh"}, burning};
        const std::string path = folder.File("WDM2_Test.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
        m_pData = std::make_unique<CGameDataXML>();
        ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));
        // The services must be in place before the first frame, when the object asks for its mesh.
        SetBuildingPresentationServices(&m_Services);
        m_Object.AddComponents({new CGameComponent_DestructibleObject, new CGameComponent_Life(1.0f, true)});
        m_Object.Reset();
    }
    // The object gives up its mesh while the services are still set. They are then cleared,
    // because they are a member of this fixture and must not be reached after it is gone.
    void TearDown() override
    {
        m_Object.Deactivate();
        SetBuildingPresentationServices(nullptr);
        m_pData.reset();
        AssetTablesTest::TearDown();
    }
    // The placement, as every peer's presentation receives it, and one presentation frame.
    void Place(const char* pId)
    {
        // The rotation is a quarter turn about the vertical axis. It puts -1 at element 2 and 1 at
        // element 6, the two places a test checks, and an unturned object would have 0 in both.
        SRaidDestructiblePlacement placement{{100.0f, 0.0f, 200.0f}, {2.0f, 2.0f, 2.0f}, {0, 0, -1, 0, 1, 0, 1, 0, 0},
                                             int32_t(HashStringId(pId)), 0};
        m_Object.SendGameplayMessage(CGameComponent_DestructibleObject::kMessageSetUp, &placement, int32_t(sizeof(placement)));
        CGameComponent_DestructibleObject* p = CGameComponent_DestructibleObject::Of(&m_Object);
        // The drawing part works on its own copy of the state. Without this step the next frame
        // would still see the definition from before the message.
        p->GetDraw()->CopyStateFrom(p->GetGameplay());
    }
    void Frame() { CGameComponent_DestructibleObject::Of(&m_Object)->GetDraw()->Update(); }
    CMorvaInstance* Answer135()
    {
        STrapInstanceQuery query;
        m_Object.SendDrawMessage(CGameComponent_DestructibleObject::kMessageInstance, &query, int32_t(sizeof(query)));
        // Starts from a pointer that is not null, so that an answer of null has to be written by
        // the object and cannot be mistaken for an untouched variable.
        CMorvaInstance* pBare = reinterpret_cast<CMorvaInstance*>(uintptr_t(1));
        m_Object.SendDrawMessage(CGameComponent_DestructibleObject::kMessageInstance, &pBare, int32_t(sizeof(pBare)));
        EXPECT_EQ(pBare, query.pInstance) << "both forms of the question get the same answer";
        return query.pInstance;
    }

    std::unique_ptr<CGameDataXML> m_pData;
    CTableMeshServices m_Services;
    CGameEntity_InstanceGameObject m_Object;
};

TEST_F(DestructibleMeshTest, ItsMeshStandsWhereItIsPlacedAndAnswersTheBlastsInstanceQuestion)
{
    EXPECT_EQ(Answer135(), nullptr) << "no definition yet";
    Place("DESTRUCTIBLE_CRATE");
    Frame();
    CGameComponent_DestructibleObject* p = CGameComponent_DestructibleObject::Of(&m_Object);
    CMorvaInstance* pInstance = p->GetInstance();
    ASSERT_NE(pInstance, nullptr);
    EXPECT_EQ(m_Services.nLoads, 1);
    EXPECT_EQ(Answer135(), pInstance) << "a blast finds the object through its own instance";
    EXPECT_FLOAT_EQ(pInstance->m_vPosition.x, 100.0f);
    EXPECT_FLOAT_EQ(pInstance->m_vPosition.z, 200.0f);
    EXPECT_FLOAT_EQ(pInstance->m_aScale[1], 2.0f);
    EXPECT_NEAR(pInstance->m_aOrientation[2], -1.0f, 1e-5f) << "turned by the placement's rotation";
    EXPECT_NEAR(pInstance->m_aOrientation[6], 1.0f, 1e-5f);
    EXPECT_EQ(pInstance->m_nFlags & CMorvaInstance::kDisabledFlag, 0u) << "shown";
    Frame();
    // The count stays at 1 after a second frame with the same definition.
    EXPECT_EQ(m_Services.nLoads, 1) << "loaded once per definition";
    EXPECT_EQ(p->GetPieces().GetPieceCount(), 0) << "a mesh without physics nodes has no pieces";

    // Given back to the pool: the mesh leaves the world and the question is answered with null.
    m_Object.Deactivate();
    EXPECT_EQ(Answer135(), nullptr);
}

TEST_F(DestructibleMeshTest, ADefinitionWithoutAMeshIsSaidOncePerLoadAndStaysWithoutAnInstance)
{
    Place("DESTRUCTIBLE_GHOST");
    const std::string log = testsupport::CaptureLog([&] {
        Frame();
        Frame();
    });
    const size_t nFirst = log.find("No mesh loaded for destructible 'DESTRUCTIBLE_GHOST'.");
    ASSERT_NE(nFirst, std::string::npos);
    // The search resumes one character after the first match, so it finds a second message if the
    // second frame produced one.
    EXPECT_EQ(log.find("No mesh loaded", nFirst + 1), std::string::npos) << "once per load";
    EXPECT_EQ(Answer135(), nullptr);
    // The definition names no mesh, so the loader is not even asked.
    EXPECT_EQ(m_Services.nLoads, 0);
}
// The shared effects pool of buildings and destructibles, recording what it is asked.
class CRecordingFxPool : public IBuildingFxPool
{
public:
    // Hands out the same emitter number, 7, each time; that is enough for a capacity of 1. Another
    // effect type or a full pool gets -1, which means no emitter.
    int32_t Take(int32_t nType) override
    {
        if (nType != kTypeBarrelFire || nBusy >= nCapacity)
            return -1;
        ++nBusy;
        return 7;
    }
    // Keeps the number given back as well as lowering the count, so a test can tell whether the
    // right emitter was returned.
    void Release(int32_t nEmitter) override
    {
        released.push_back(nEmitter);
        --nBusy;
    }
    void PlaceAndUpdate(int32_t, const float* p) override { placed.push_back({p[0], p[1], p[2]}); }
    int32_t GetCapacity() const override { return nCapacity; }
    int32_t nCapacity = 1, nBusy = 0;
    std::vector<int32_t> released;
    std::vector<std::array<float, 3>> placed;
};

// The definition's FX entries hang an emitter of the shared pool on the mesh's node of that name (none for a
// name the mesh lacks); it burns where the node stands each frame and goes back to the pool with the object.
// An exhausted pool says so and hangs nothing.
TEST_F(DestructibleMeshTest, ItsEffectsBurnOnTheirNodesUntilTheObjectGoesBack)
{
    CRecordingFxPool pool;
    // The previous pool is kept and put back at the end, since this one is a local variable and
    // must not stay installed.
    IBuildingFxPool* pPrevious = SetBuildingFxPool(&pool);
    Place("DESTRUCTIBLE_BURNING");
    Frame();
    EXPECT_EQ(pool.nBusy, 1) << "one emitter, on the node the mesh has";
    Frame();
    // Two frames give two placements: the frame that takes the emitter already places it.
    ASSERT_EQ(pool.placed.size(), 2u) << "placed and run every frame";
    EXPECT_FLOAT_EQ(pool.placed.back()[0], 100.0f);
    EXPECT_FLOAT_EQ(pool.placed.back()[2], 200.0f);
    m_Object.Deactivate();
    EXPECT_EQ(pool.released, std::vector<int32_t>{7});
    EXPECT_EQ(pool.nBusy, 0);

    // With a capacity of 0 the first request is refused. The object has to be reset and placed
    // anew, because it was deactivated above.
    pool.nCapacity = 0;
    m_Object.Reset();
    Place("DESTRUCTIBLE_BURNING");
    const std::string log = testsupport::CaptureLog([&] { Frame(); });
    EXPECT_NE(log.find("Not enough FXs of the same type available for buildings use. Current max : 0"), std::string::npos);
    EXPECT_EQ(pool.nBusy, 0);
    SetBuildingFxPool(pPrevious);
}

// Placed in play, the object's mesh stands in the level's queries: a segment across its spot (a walker's look
// ahead, a shot) meets it, and once it goes back to the pool the same segment passes.
TEST_F(DestructibleMeshTest, APlacedObjectIsMetByTheWorldsSegmentQueriesUntilItGoes)
{
    CRasterizer rasterizer(16);
    rasterizer.m_nFrameCounter = 1000;
    std::unique_ptr<CKelvarWorld> pWorld = MakeFlatLevelWorld();
    // The table of mobile instances is what brings the placed mesh into the level's queries. It is
    // freed by hand at the end, after the check that it is empty.
    InitMobileInstances(64, nullptr, 0);
    // A presentation frame when the object is in play, then the segment across its spot.
    const auto across = [&](bool bInPlay) -> CKelvarInstance* {
        // The frame counter moves on before each query, so each one is made in a frame of its own.
        ++rasterizer.m_nFrameCounter;
        if (bInPlay)
            Frame();
        WorldQueryResult = SWorldQueryResult();
        // The shared result is cleared and given a huge distance, so that a hit left from the
        // previous query cannot be taken for a new one and any real hit is nearer.
        WorldQueryResult.m_fHitDistance = 1e30f;
        pWorld->QuerySegment(SVec3(100.0f, 25.0f, -400.0f), SVec3(100.0f, 25.0f, 800.0f));
        // A hit on anything but an instance, such as the ground, counts as nothing in the way.
        return WorldQueryResult.m_nHitState == e_WorldHit_Instance ? pWorld->GetInstance(WorldQueryResult.m_nHitInstance)
                                                                   : nullptr;
    };
    EXPECT_EQ(across(true), nullptr) << "nothing placed";

    Place("DESTRUCTIBLE_WALL"); // the 100-unit box at (100, 0, 200), scaled by 2
    CKelvarInstance* pHit = across(true);
    CMorvaInstance* pInstance = CGameComponent_DestructibleObject::Of(&m_Object)->GetInstance();
    ASSERT_NE(pInstance, nullptr);
    EXPECT_EQ(pHit, pInstance) << "the placed object stands in the way";
    // The box is 200 units wide after scaling, so its near face is at z = 200 - 100 = 100, which
    // is 500 units from the start at -400. The distance is a fraction of the 1200-unit segment,
    // about 0.417, and is multiplied back.
    EXPECT_NEAR(WorldQueryResult.m_fHitDistance * 1200.0f, 500.0f, 5.0f) << "at its near face, z = 100";

    m_Object.Deactivate();
    // No frame is run for an object that is out of play; deactivating it must be enough to clear
    // the way.
    EXPECT_EQ(across(false), nullptr) << "given back to the pool";
    EXPECT_EQ(GetMobileInstanceCount(), 0) << "nothing left behind for the queries";
    FreeMobileInstances();
}
} // namespace
