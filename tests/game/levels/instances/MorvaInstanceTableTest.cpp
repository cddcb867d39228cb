// The level's engine-instance table: lookups and their bounds, loading instances from data paths (a
// missing mesh reported once), slots linked to the world's game instances, and the object code-name list.
#include "game/levels/instances/MorvaInstanceTable.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/anim/AnimTestData.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/levels/level/DataFolders.h"
#include "game/levels/instances/GameObject.h"
#include "game/levels/instances/MorvaInstanceGame.h"
#include "game/entities/entity/ObjectList.h"
#include "support/LogCapture.h"
#include "support/RunFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace
{
// Counts the lines that contain the text; a line with two occurrences counts once.
int CountContaining(const std::vector<std::string>& lines, const char* pText)
{
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& s) { return s.find(pText) != s.npos; }));
}

// Gives each test an empty data folder and a fresh table. The table and the record of a reported
// mesh failure are global, so both are reset on each side of a test; a failure reported by an
// earlier test would otherwise keep the message from a later one.
class MorvaInstanceTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(AnimTest::InitEngine()); // the animation players' arena
        CMorvaInstanceTable::ResetMeshFailureReport();
        ClearDataFolders();
        AddDataFolder((m_folder.Path().string() + "/").c_str());
        CMorvaInstanceTable::Create().Init();
    }
    void TearDown() override
    {
        // The table goes before the engine is restored, because its instances hold animation
        // players that live in the engine's arena.
        CMorvaInstanceTable::Destroy();
        ClearDataFolders();
        CMorvaInstanceTable::ResetMeshFailureReport();
        AnimTest::RestoreEngine();
    }
    // Fetched anew at each use, since some tests destroy the table and create another; a kept
    // reference would dangle.
    CMorvaInstanceTable& Table() { return *CMorvaInstanceTable::GetTable(); }

    testsupport::CTempRunFolder m_folder;
};
} // namespace

TEST_F(MorvaInstanceTableTest, LookupsOutsideTheTableGiveNothing)
{
    CMorvaInstanceGame instance;
    // 8999 is the last valid slot; the capacity is 9000.
    ASSERT_TRUE(Table().Set(8999, &instance));
    EXPECT_EQ(Table().Get(8999), &instance);
    EXPECT_EQ(GetMorvaInstance(8999), &instance) << "the engine's lookup answers from the level's table";
    // 9000 is the first handle past the end. 0x12300005 ends in 5 but must not be taken for slot
    // 5, although 0x1000005 does reach that slot in the render value test below.
    for (uint32_t nHandle : {kInvalidInstanceHandle, 9000u, 0x12300000u + 5u, 0xFFFFFFu})
    {
        SCOPED_TRACE(nHandle);
        EXPECT_EQ(Table().Get(nHandle), nullptr);
        EXPECT_FALSE(Table().Set(nHandle, &instance));
    }
    // The instance is a local of this test, so its slot is emptied before the table is destroyed.
    Table().Set(8999, nullptr);
    CMorvaInstanceTable::Destroy();
    EXPECT_EQ(GetMorvaInstance(8999), nullptr) << "no table, no lookup";
    CMorvaInstanceTable::Create().Init();
}

TEST_F(MorvaInstanceTableTest, MissingMeshIsReportedOnceAndLeavesAUsableInstance)
{
    testsupport::CRecorder recorder;
    CMorvaInstance* pFirst = Table().LoadInstance("Objects/missing.p3m", 2, 4, nullptr, nullptr);
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(pFirst->m_nMesh, -1);
    // Taken after the first failure, as the base for the bound below: the two later loads may add
    // two boxes between them, but not the failure message again.
    const size_t nBoxes = recorder.Boxes().size();
    EXPECT_EQ(CountContaining(recorder.Boxes(), "Impossible de charger"), 1);

    CMorvaInstance* pSecond = Table().LoadInstance("Objects/missing.p3m", 2, 4, nullptr, nullptr);
    CMorvaInstance* pOther = Table().LoadInstance("Objects/other.p3m", 0, 0, nullptr, nullptr);
    EXPECT_EQ(pSecond->m_nMesh, -1);
    EXPECT_EQ(pOther->m_nMesh, -1);
    EXPECT_EQ(CountContaining(recorder.Boxes(), "Impossible de charger"), 1) << "only the run's first failure";
    EXPECT_LE(recorder.Boxes().size(), nBoxes + 2) << "the failed path is not loaded again";

    // The loader's defaults: handle none, placed, unlinked, kind 4 with the dynamic flag, turned start
    // orientation, an animation player of the asked size.
    EXPECT_EQ(uint32_t(pFirst->m_nId), kInvalidInstanceHandle);
    EXPECT_EQ(pFirst->m_nFloorZone, 0);
    EXPECT_EQ(pFirst->m_nSector, -1);
    // 0x24 is kind 4 plus the dynamic flag 0x20.
    EXPECT_EQ(pFirst->m_nFlags, 0x24u);
    // Three rows of three, each with a single 1 or -1 and a determinant of +1: a pure rotation,
    // without mirroring or scale.
    const float aRows[9] = {0, 0, -1, -1, 0, 0, 0, 1, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(pFirst->m_aOrientation[i], aRows[i]) << i;
    // The rows and slots are the 2 and 4 passed to the load; they differ, so swapped arguments
    // would show.
    EXPECT_EQ(pFirst->GetAnimPlayer()->GetRowCount(), 2);
    EXPECT_EQ(pFirst->GetAnimPlayer()->GetSlotCount(), 4);
    // An instance whose mesh failed is still created and listed, so all three loads count.
    EXPECT_EQ(Table().GetCreatedCount(), 3);
    EXPECT_TRUE(Table().IsCreated(pSecond));
}

TEST_F(MorvaInstanceTableTest, LoadAtStoresLinksAndCopiesTheWorldInstance)
{
    CKelvarWorld world(nullptr);
    world.InitInstanceTable(8);
    world.SetInstanceCount(0);
    auto* pGame = new CInstance_Game(); // the world destroys it
    pGame->m_vPosition = {10.0f, 20.0f, 30.0f};
    pGame->m_vScale[0] = 2.0f;
    // With the count at 0, ids are given out from 0. This filler takes 0 so that pGame gets 1, the
    // slot loaded below.
    world.AddInstance(new CInstance_Game());
    world.AddInstance(pGame);
    ASSERT_EQ(pGame->m_nId, 1);

    // The test writes no crate mesh; linking and placing must work without one.
    Table().LoadInstanceAt(1, "Objects/crate.p3m", 1, 1, nullptr, false);
    auto* pEngine = dynamic_cast<CMorvaInstanceGame*>(Table().Get(1));
    ASSERT_NE(pEngine, nullptr);
    EXPECT_EQ(pEngine->GetGameInstance(), pGame);
    EXPECT_EQ(pEngine->m_nId, 1);
    EXPECT_FLOAT_EQ(pEngine->m_vPosition.y, 20.0f);
    // The engine instance holds its position both as m_vPosition and as m_aPosition, and the load
    // has to fill both.
    EXPECT_FLOAT_EQ(pEngine->m_aPosition[2], 30.0f);
    EXPECT_FLOAT_EQ(pEngine->m_aScale[0], 2.0f);

    // A game object at a fixed id past the slots given out in turn (a script's typed light): its engine
    // instance stands where it does, not at the world's origin.
    auto* pFixed = new CInstance_Game(); // the world destroys it
    pFixed->m_vPosition = {-1450.0f, 5.0f, -1300.0f};
    ASSERT_TRUE(world.PlaceInstance(5, pFixed));
    // PlaceInstance fills slot 5 without raising the count to cover it, so a link that looked only
    // below the count would miss this object.
    ASSERT_LT(world.GetInstanceCount(), 6) << "past the count";
    Table().LoadInstanceAt(5, "Objects/crate.p3m", 0, 0, nullptr, false);
    auto* pFixedEngine = dynamic_cast<CMorvaInstanceGame*>(Table().Get(5));
    ASSERT_NE(pFixedEngine, nullptr);
    EXPECT_EQ(pFixedEngine->GetGameInstance(), pFixed);
    EXPECT_FLOAT_EQ(pFixedEngine->m_vPosition.x, -1450.0f);
    EXPECT_FLOAT_EQ(pFixedEngine->m_aPosition[2], -1300.0f);

    // An empty index past the world's count: a new instance without game instance.
    Table().LoadInstanceAt(7, "Objects/crate.p3m", 0, 0, nullptr, false);
    auto* pLone = dynamic_cast<CMorvaInstanceGame*>(Table().Get(7));
    ASSERT_NE(pLone, nullptr);
    EXPECT_EQ(pLone->GetGameInstance(), nullptr);

    // Re-initialising the same instance with skip-if-registered does not list it twice.
    const int32_t nCreated = Table().GetCreatedCount();
    Table().LoadInstanceAt(2, "Objects/crate.p3m", 0, 0, pLone, true);
    EXPECT_EQ(Table().Get(2), pLone);
    EXPECT_EQ(pLone->m_nId, 2);
    EXPECT_EQ(Table().GetCreatedCount(), nCreated);

    // pLone was first loaded at 7 and then again at 2. Its id is now 2, but slot 7 still holds it,
    // so a link made through 7 reaches it.
    Table().SetLinkedGameInstance(7, pGame);
    EXPECT_EQ(pLone->GetGameInstance(), pGame);
    EXPECT_EQ(pLone->GetBlendProvider(), pGame) << "a game instance with a type word answers the blends";
    // Both outputs start at values other than the expected ones, so the call must write them.
    bool bFlag = false;
    float fTime = 0.0f;
    EXPECT_TRUE(pLone->GetOwnerParameter(&bFlag, &fTime, false));
    EXPECT_TRUE(bFlag);
    EXPECT_FLOAT_EQ(fTime, 0.2f);
    // The world is a local and dies before TearDown runs, so waiting for the table's usual
    // destruction there would be too late.
    CMorvaInstanceTable::Destroy(); // the created instances go with the table, before the world
    CMorvaInstanceTable::Create().Init();
}

TEST_F(MorvaInstanceTableTest, SlotOperationsRefuseHandlesPastTheCapacity)
{
    const std::string sLog = testsupport::CaptureLog([&] {
        // 9000 is 0x2328, the handle the log line names.
        EXPECT_EQ(Table().LoadInstanceAt(9000, "Objects/crate.p3m", 0, 0, nullptr, false), nullptr);
        Table().AddAnimationFileAt(9000, "Objects/crate.anim", 0);
        // Handle 12 lies inside the table but its slot is empty, which is logged with a different
        // message from a handle out of range.
        Table().AddAnimationFileAt(12, "Objects/crate.anim", 0);
        Table().SetLinkedGameInstance(0x12300000, nullptr);
        Table().CopyTransformFromWorld(0x12300000);
    });
    EXPECT_EQ(Table().GetCreatedCount(), 0);
    EXPECT_NE(sLog.find("LoadInstanceAt: handle 0x2328 outside the table"), std::string::npos) << sLog;
    EXPECT_NE(sLog.find("pas d'instance Collada pour c"), std::string::npos) << sLog;
    EXPECT_NE(sLog.find("SetLinkedGameInstance: handle 0x12300000 outside"), std::string::npos) << sLog;
}

TEST(ObjectListTest, CodeNamesHashAndLookUp)
{
    testsupport::CRecorder recorder;
    // Three characters are below the minimum of four, yet the name is still hashed; the short
    // length is only reported.
    EXPECT_EQ(HashObjectCodeName("abc"), 0xCD16A0B9u);
    ASSERT_EQ(CountContaining(recorder.Boxes(), "trop court, au moins 4 caracteres : abc"), 1);

    CObjectList list;
    EXPECT_EQ(list.Add("AXE_01", 20), 0);
    EXPECT_EQ(list.Add("BOW_01", 5), 1);
    // A duplicate name is accepted and gets its own index, 2, while the lookup keeps answering 0.
    EXPECT_EQ(list.Add("AXE_01", 7), 2);
    EXPECT_EQ(list.FindByCodeName("AXE_01"), 0) << "the first of equal hashes";
    EXPECT_EQ(list.FindByCodeName("NONE_01"), -1);
    EXPECT_EQ(list.GetAt(3), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);
    ASSERT_NE(list.GetAt(1), nullptr);
    EXPECT_EQ(list.GetAt(1)->m_sName, "BOW_01");
    // Three entries exist already, so starting at 3 fills the list exactly and the next Add has to
    // return -1.
    for (int i = 3; i < CObjectList::kCapacity; ++i)
        list.Add("FILL_ITEM", 0);
    EXPECT_EQ(list.Add("ONE_MORE", 0), -1);
    EXPECT_EQ(list.GetCount(), CObjectList::kCapacity);

    // Both ends of each range count: 23 and 13 are in, 24 and 2 are out. 7 is the gap between 6
    // and 8.
    EXPECT_TRUE(IsKindInRange20To23(23) && !IsKindInRange20To23(24));
    EXPECT_TRUE(IsKind3To6Or8(8) && !IsKind3To6Or8(7));
    EXPECT_TRUE(IsKindInRange3To13(13) && !IsKindInRange3To13(2));
}

// Each slot of the table carries its instance's render values, which render items of that instance read;
// a game object sets its transparency type there (and a glow of level 1 or more with transparency sets
// type 11). Handles outside the table carry none; the values go with the table.
TEST_F(MorvaInstanceTableTest, SlotsCarryTheirInstancesRenderValues)
{
    // The arena is global, so the test creates one only where none exists and remembers that, to
    // tear down at the end only what it made itself.
    const bool bOwnArena = MorvaEngine::GetLevelArena() == nullptr;
    if (bOwnArena)
    {
        ASSERT_TRUE(MorvaEngine::CreateLevelArena(1u << 20));
    }
    const int32_t nKey = EngineSemantic(e_EngineTransparencyType);
    CInstance_Game object;
    // The handle 0x1000005 stands for slot 5: the value set through it is read back below with the
    // plain 5 as well.
    object.SetEngineHandle(0x1000005);
    ASSERT_TRUE(object.SetTransparencyType(3.0f));
    const void* pValue = GetInstanceSemanticValue(nKey, 0x1000005);
    ASSERT_NE(pValue, nullptr);
    EXPECT_FLOAT_EQ(*static_cast<const float*>(pValue), 3.0f);
    EXPECT_EQ(GetInstanceSemanticValue(nKey, 6), nullptr) << "another slot";
    // A glow level of 1.0 just reaches the limit and the last argument asks for transparency, so
    // type 11 replaces the 3 set before.
    object.SetGlow(1.0f, 0.5f, -1, true);
    EXPECT_FLOAT_EQ(*static_cast<const float*>(GetInstanceSemanticValue(nKey, 5)), 11.0f);

    CInstance_Game outside;
    for (const uint32_t nHandle : {9000u, 0x12300000u})
    {
        outside.SetEngineHandle(nHandle);
        std::string sLog;
        sLog = testsupport::CaptureLog([&] { EXPECT_FALSE(outside.SetTransparencyType(2.0f)); });
        EXPECT_NE(sLog.find("SetTransparencyType: no engine instance slot"), std::string::npos) << sLog;
    }
    CMorvaInstanceTable::Destroy();
    // The object still exists with its handle, so this shows that the value belongs to the table's
    // slot and not to the object.
    EXPECT_EQ(GetInstanceSemanticValue(nKey, 5), nullptr) << "gone with the table";
    CMorvaInstanceTable::Create().Init();
    EXPECT_EQ(GetInstanceSemanticValue(nKey, 5), nullptr) << "a new table starts without values";
    if (bOwnArena)
        MorvaEngine::DestroyGlobalArenas();
}

