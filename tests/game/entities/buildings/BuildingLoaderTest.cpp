// Camp buildings in the loader's list and the camp base save: duplicates at one spot, unknown buildings,
// health as a fraction of the maximum life, the restore onto standing buildings or new ones from the
// pools (defences as type 2011), and the saves without buildings.
#include "../BuildingPartFixture.h"
#include "../EntityFixture.h"

#include "game/data/quests/Conditions.h"
#include "game/data/database/DataChecksum.h"
#include "game/data/DataTestSupport.h"
#include "game/data/GameDataFixture.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/entities/buildings/BuildingLoader.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/session/SavedObjectXML.h"
#include "game/player/character/ConditionWorld.h"
#include "support/LogCapture.h"

#include <tinyxml2.h>

#include <memory>
#include <span>
#include <string>

namespace
{
using buildingtest::CBuildingPart;
using buildingtest::SBuildingState;

// Puts the loader, the entity pool and loaded game data behind each test. A test calls Pool to
// stock a type, then Place to bring some of those entities into the camp, and reads or changes
// what the loader sees through the state that Part returns.
class BuildingLoaderTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        const std::string path = m_folder.File("WDM2_Test.xml");
        // LoadWorldDescription takes a path, so the fixture world is first written into the
        // temporary folder. A fatal failure in SetUp keeps the test body from running, so no test
        // goes on without its building and item data.
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), datatest::FixtureWorld()));
        m_pData = std::make_unique<CGameDataXML>();
        ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));
        m_pPool->SetLoadTimeIds(1);
    }
    void TearDown() override
    {
        // The pool goes first because it was given bare pointers to the entities that m_Buildings
        // owns. Clearing the vector before it would leave the pool holding pointers to destroyed
        // buildings.
        m_pPool.reset();
        m_Buildings.clear();
        CBuildingLoader::Destroy();
        m_pData.reset();
        CDataChecksum::Reset();
        EntityLayerTest::TearDown();
    }
    // Pooled buildings of the type, each with its part (and an inventory for the workshops).
    void Pool(int32_t nType, int nCount)
    {
        for (int i = 0; i < nCount; ++i)
        {
            auto pBuilding = std::make_unique<CGameEntity_Building>(nType);
            // The order of the two AddComponent calls matters: Part reads the building part at
            // index 1, and the save test looks for the inventory at index 2. A trap gets no
            // inventory, so its component count stays at 2.
            pBuilding->AddComponent(new CBuildingPart());
            if (nType == kEntityTypeCampBuilding)
                pBuilding->AddComponent(new CGameComponent_Inventory(CGameComponent_Inventory::kCapacity, true));
            m_pPool->AddEntity(pBuilding.get());
            m_Buildings.push_back(std::move(pBuilding));
        }
    }
    // A building taken from the pool and placed.
    CGameEntity_Building* Place(int32_t nType, const char* pId, float x, int16_t nLevel, float fLife = 400.0f)
    {
        // Pool has to have stocked enough entities of this type beforehand, since each call uses
        // one up and the state is written straight away.
        auto* pBuilding = static_cast<CGameEntity_Building*>(m_pPool->TakeEntity(nType));
        EXPECT_NE(pBuilding, nullptr);
        SBuildingState& state = Part(pBuilding);
        state.info.aPosition[0] = x;
        state.info.aPosition[2] = 50.0f;
        state.info.nLevel = nLevel;
        // The state holds the hash of the text id, not the text. That also lets a test place an id
        // the world data does not know, such as ID_NOT_A_BUILDING.
        state.info.nBuildingId = static_cast<int32_t>(HashStringId(pId));
        state.fLife = fLife;
        return pBuilding;
    }
    static SBuildingState& Part(CGameEntity* pBuilding)
    {
        // The cast is unchecked, so this is only for buildings made by Pool, which puts a
        // CBuildingPart at index 1.
        return static_cast<CBuildingPart*>(pBuilding->GetComponent(1))->state;
    }
    static std::string Attribute(const tinyxml2::XMLElement* p, const char* pName)
    {
        return p && p->Attribute(pName) ? p->Attribute(pName) : "";
    }

    datatest::CTempFolder m_folder{"buildings"};
    datatest::CMessages m_messages;
    std::unique_ptr<CGameDataXML> m_pData;
    std::vector<std::unique_ptr<CGameEntity_Building>> m_Buildings;
};

// Six buildings are placed and three are saved. The workshops at x 100.0 and 100.4 count as one
// spot, the two forges at 300 as another, and the unknown id is dropped: 6 - 2 - 1 = 3. The
// elements come out in list order, newest first, so the wall leads and the workshop ends.
TEST_F(BuildingLoaderTest, TheSaveKeepsOneBuildingPerSpotAndHealthAsAFraction)
{
    Pool(kEntityTypeCampBuilding, 6);
    Pool(kEntityTypeCampTrap, 1);
    CGameEntity_Building* pFirst = Place(kEntityTypeCampBuilding, "ID_WORKSHOP", 100.0f, 2);
    CGameEntity_Building* pSecond = Place(kEntityTypeCampBuilding, "ID_WORKSHOP", 100.4f, 2, 100.0f);
    Place(kEntityTypeCampBuilding, "ID_FORGE", 300.0f, 3, 300.0f);
    Place(kEntityTypeCampBuilding, "ID_FORGE", 300.0f, 1);
    Place(kEntityTypeCampBuilding, "ID_NOT_A_BUILDING", 500.0f, 1);
    Place(kEntityTypeCampTrap, "ID_WALL", 700.0f, 1);
    CGameEntity* apListed[8];
    ASSERT_EQ(CBuildingLoader::Get()->GetBuildings(apListed, 8), 6);
    EXPECT_EQ(apListed[5], pFirst) << "newest first";
    EXPECT_EQ(apListed[4], pSecond);

    EXPECT_FALSE(CBuildingLoader::Get()->IsValid()) << "an inventory is not synchronised yet";
    // Only the five camp buildings carry an inventory; the trap fails the count test and is passed
    // over. The sixth camp building in the pool was never placed, so its inventory stays
    // unsynchronised, and the loader is valid all the same: only listed buildings hold it back.
    for (CGameEntity* p : std::span(apListed, 6))
        if (auto* pInventory = p->GetComponentCount() > 2 ? dynamic_cast<CGameComponent_Inventory*>(p->GetComponent(2)) : nullptr)
        {
            pInventory->GetInventory().SetSynchronised(true);
            pInventory->GetInventory().Add(MakeItemStack(m_pData->FindObjectIndexByName("ID_PLANK"), 2), false);
        }
    EXPECT_TRUE(CBuildingLoader::Get()->IsValid());

    tinyxml2::XMLDocument doc;
    const std::string log = testsupport::CaptureLog([&] { EXPECT_EQ(CBuildingLoader::Get()->SaveBuildings(doc), 3); });
    const tinyxml2::XMLElement* pBuildings = doc.FirstChildElement("buildings");
    ASSERT_NE(pBuildings, nullptr);
    const tinyxml2::XMLElement* pWall = pBuildings->FirstChildElement("b");
    const tinyxml2::XMLElement* pForge = pWall->NextSiblingElement("b");
    const tinyxml2::XMLElement* pWorkshop = pForge->NextSiblingElement("b");
    EXPECT_EQ(Attribute(pWall, "type"), "ID_WALL");
    EXPECT_EQ(Attribute(pForge, "lvl"), "3") << "of levels 1 and 3 at one spot, the higher";
    EXPECT_EQ(Attribute(pForge, "pos"), "300.000 0.000 50.000");
    // A life of 300 out of a maximum of 400 is written as 0.75.
    EXPECT_FLOAT_EQ(pForge->FloatAttribute("health"), 0.75f);
    // The first workshop stands at index 5 with life 400 and the second at index 4 with life 100.
    // Had the second been kept, the health would read 0.25.
    EXPECT_FLOAT_EQ(pWorkshop->FloatAttribute("health"), 1.0f) << "of two equal levels, the later in the list";
    EXPECT_NE(pWorkshop->FirstChildElement("inventory"), nullptr) << "the components add their children";
    EXPECT_EQ(pWorkshop->NextSiblingElement("b"), nullptr);
    size_t nDuplicated = 0;
    // The search restarts one character past each hit, so it counts every occurrence. Two are
    // expected, one for the workshops' spot and one for the forges'.
    for (size_t at = log.find("Duplicated building"); at != std::string::npos; at = log.find("Duplicated building", at + 1))
        ++nDuplicated;
    EXPECT_EQ(nDuplicated, 2u) << log;
    EXPECT_NE(log.find("unknown. can't save building"), std::string::npos);
}

// One placed workshop leaves two camp buildings and a trap in the pool, just enough for the two
// forges and the wall. The entry with the unknown id and the one without a position are skipped,
// so four of the six entries are applied.
TEST_F(BuildingLoaderTest, TheLoadAppliesToStandingBuildingsAndTakesNewOnes)
{
    Pool(kEntityTypeCampBuilding, 3);
    Pool(kEntityTypeCampTrap, 1);
    CGameEntity_Building* pStanding = Place(kEntityTypeCampBuilding, "ID_WORKSHOP", 100.0f, 2);
    tinyxml2::XMLDocument doc;
    // The first entry lies 0.3 from the standing workshop and has the same type and level, so it
    // is matched to that building instead of taking one from the pool. Its health of 0.5 would
    // mean a life of 200, which shows below whether the standing building's life was overwritten.
    ASSERT_EQ(doc.Parse(R"(<buildings>
  <b type="ID_WORKSHOP" pos="100.300 0.000 50.000" rot="1.5" lvl="2" health="0.5"/>
  <b type="ID_FORGE" pos="300 0 0" rot="0.5" lvl="3" health="0.25"/>
  <b type="ID_FORGE" pos="400 0 0" lvl="1" health="1.5"/>
  <b type="ID_WALL" pos="500 0 0" lvl="1" health="1"/>
  <b type="ID_NOWHERE" pos="1 2 3"/>
  <b type="ID_FORGE"/>
</buildings>)"), tinyxml2::XML_SUCCESS);
    int32_t nApplied = 0;
    const std::string loadLog = testsupport::CaptureLog([&] { nApplied = CBuildingLoader::Get()->LoadBuildings(doc); });
    EXPECT_EQ(nApplied, 4);
    EXPECT_NE(loadLog.find("End base loading. Active buildings : 4 (4 from the save, 0 active ones it does not name)"),
              std::string::npos)
        << "the restored camp counts its buildings, the standing one included: " << loadLog;
    EXPECT_EQ(Part(pStanding).nLoads, 1) << "the standing workshop takes its components' data";
    EXPECT_FLOAT_EQ(Part(pStanding).fLife, 400.0f) << "and keeps its own life";

    CGameEntity* apListed[8];
    ASSERT_EQ(CBuildingLoader::Get()->GetBuildings(apListed, 8), 4);
    // The list is newest first, so it runs against the order of the save: the wall at 0, the forge
    // from x 400 at 1, the forge from x 300 at 2 and the standing workshop at 3.
    const SBuildingState& wall = Part(apListed[0]);
    EXPECT_EQ(apListed[0]->GetEntityType(), kEntityTypeCampTrap) << "a defence comes back as a defence";
    EXPECT_EQ(wall.info.nBuildingId, static_cast<int32_t>(HashStringId("ID_WALL")));
    const SBuildingState& unrotated = Part(apListed[1]);
    // The saved 1.5 would give 600 without the limit; the life stops at the maximum of 400.
    EXPECT_FLOAT_EQ(unrotated.fLife, 400.0f) << "a health above 1 is full health";
    EXPECT_FLOAT_EQ(unrotated.info.fRotation, 0.0f) << "no rot: unrotated";
    const SBuildingState& forge = Part(apListed[2]);
    EXPECT_FLOAT_EQ(forge.fLife, 100.0f) << "0.25 of 400";
    EXPECT_FLOAT_EQ(forge.info.fRotation, 0.5f);
    EXPECT_EQ(forge.info.nLevel, 3);
    EXPECT_FLOAT_EQ(forge.info.aPosition[0], 300.0f);
    EXPECT_EQ(forge.nLoads, 1);

    // The pool is empty now: a further building is refused with the message.
    tinyxml2::XMLDocument more;
    // Nothing stands at x 900, so this entry can't be matched to a building and needs one from the
    // pool.
    ASSERT_EQ(more.Parse(R"(<buildings><b type="ID_FORGE" pos="900 0 0"/></buildings>)"), tinyxml2::XML_SUCCESS);
    EXPECT_EQ(CBuildingLoader::Get()->LoadBuildings(more), 0);
    // Saves without buildings load nothing.
    tinyxml2::XMLDocument empty;
    ASSERT_EQ(empty.Parse("<buildings/>"), tinyxml2::XML_SUCCESS);
    // The root element is there but has no b child, and the load still logs that no buildings tag
    // was found.
    const std::string log = testsupport::CaptureLog([&] { EXPECT_EQ(CBuildingLoader::Get()->LoadBuildings(empty), 0); });
    EXPECT_NE(log.find("no buildings tag found"), std::string::npos);
}

// The loader is made by the first building and lives on through the level closes: a camp entered after
// another level still writes its buildings through the saved-object table.
TEST_F(BuildingLoaderTest, ALevelCloseLeavesTheLoaderInTheSaveTable)
{
    Pool(kEntityTypeCampBuilding, 1);
    Place(kEntityTypeCampBuilding, "ID_WORKSHOP", 100.0f, 2);
    ResetSavedObjects(); // the close of the level before the camp
    tinyxml2::XMLDocument doc;
    // Saving goes through the table instead of calling SaveBuildings, so the document gets its
    // buildings element only if the loader is still registered after the reset.
    for (int32_t i = 0; i < CSavedObjectXML::GetSavedObjectCount(); ++i)
        CSavedObjectXML::GetSavedObject(i)->SaveBase(doc);
    const tinyxml2::XMLElement* pBuildings = doc.FirstChildElement("buildings");
    ASSERT_NE(pBuildings, nullptr) << "the loader left the table";
    const tinyxml2::XMLElement* pB = pBuildings->FirstChildElement("b");
    ASSERT_NE(pB, nullptr);
    EXPECT_EQ(Attribute(pB, "type"), "ID_WORKSHOP");
    EXPECT_EQ(Attribute(pB, "lvl"), "2");
    EXPECT_EQ(pB->NextSiblingElement("b"), nullptr);
}

// The game's building conditions read the loader's list: a building counts from its placement until it
// leaves the camp, defences included.
TEST_F(BuildingLoaderTest, BuildingConditionsCountTheListedBuildings)
{
    CConditionWorld world;
    // SetConditionWorld hands back the previous world, and this guard puts it back at the end of
    // the test. It is declared after world and so destroyed before it, which keeps the global
    // pointer from outliving the object it points to.
    struct SRestoreWorld
    {
        IConditionWorld* pPrevious;
        ~SRestoreWorld() { SetConditionWorld(pPrevious); }
    } restore{SetConditionWorld(&world)};
    const auto Holds = [](const char* pXml) {
        tinyxml2::XMLDocument doc;
        EXPECT_EQ(doc.Parse(pXml), tinyxml2::XML_SUCCESS);
        CCondition condition;
        EXPECT_TRUE(condition.Parse(doc.RootElement())) << pXml;
        return condition.Evaluate();
    };
    const char* const pAnyTwo = R"(<BuildingExists ID="ID_BUILDING_ANY" Count="2"/>)";
    const char* const pTwoForges = R"(<BuildingExists ID="ID_FORGE" Count="2"/>)";
    const char* const pWall = R"(<BuildingExists ID="ID_WALL"/>)";
    // Zero buildings against a count of 0 would satisfy a plain "at least" comparison, yet the
    // condition is false while the list is empty.
    EXPECT_FALSE(Holds(R"(<BuildingExists ID="ID_BUILDING_ANY" Count="0"/>)")) << "no building: never";

    Pool(kEntityTypeCampBuilding, 3);
    Pool(kEntityTypeCampTrap, 1);
    CGameEntity_Building* pForge = Place(kEntityTypeCampBuilding, "ID_FORGE", 100.0f, 1);
    EXPECT_FALSE(Holds(pAnyTwo));
    Place(kEntityTypeCampTrap, "ID_WALL", 200.0f, 1);
    // This makes three buildings, two of them forges. ID_BUILDING_ANY counts every type, and the
    // wall condition, which gives no count, is met by a single wall.
    Place(kEntityTypeCampBuilding, "ID_FORGE", 300.0f, 1);
    EXPECT_TRUE(Holds(pAnyTwo));
    EXPECT_TRUE(Holds(pTwoForges));
    EXPECT_TRUE(Holds(pWall)) << "a defence is a building of the camp";

    pForge->Deactivate();
    EXPECT_FALSE(Holds(pTwoForges)) << "a building that left the camp no longer counts";
    // One forge and the wall remain. The count of two is reached only because the trap is counted
    // along with the camp building.
    EXPECT_TRUE(Holds(pAnyTwo));
}

// A building's state goes out only in a frame whose components flagged it changed: a hit that takes its
// life sends it, so its presentation here (the broken mesh, the camp's life figures) and on the peers shows
// the lowered life; nothing goes out by the clock.
TEST_F(BuildingLoaderTest, AHitBuildingsLowerLifeReachesItsPresentation)
{
    JoinSession(0);
    // Built by hand instead of through Pool, because this test needs a real life component in
    // place of the CBuildingPart.
    m_Buildings.push_back(std::make_unique<CGameEntity_Building>(kEntityTypeCampBuilding));
    CGameEntity_Building* pBuilding = m_Buildings.back().get();
    auto* pLife = new CGameComponent_Life(600.0f, false);
    ASSERT_GE(pBuilding->AddComponent(pLife), 0);
    m_pPool->AddEntity(pBuilding);
    m_pPool->SetLoadTimeIds(0);
    m_pDispatcher->RegisterOwner(0, 8200, kEntityTypeCampBuilding); // this peer owns it
    ASSERT_EQ(m_pPool->GetOrCreateForNetworkId(kEntityTypeCampBuilding, 8200), pBuilding);
    ASSERT_TRUE(pBuilding->IsSimulatedHere());
    const auto Shown = [pBuilding] {
        // The -1 shows when nothing answers the message: it would stay in place and match neither
        // 600 nor 450.
        float afLife[2] = {-1.0f, 0.0f};
        pBuilding->SendDrawMessage(e_MsgLifeGet, afLife, 5);
        return afLife[0];
    };
    // These steps let the starting life reach the presentation, so the later 450 can only come
    // from the hit.
    Step(30);
    EXPECT_FLOAT_EQ(Shown(), 600.0f);

    HitInfo hit;
    hit.m_nAttackerId = -1;
    hit.m_fDamage = 150.0f;
    hit.m_nHitKind = 2;
    uint8_t aWire[kHitInfoPayloadBytes];
    // The hit is packed into its wire form so that it takes the same path as one received from a
    // peer.
    ASSERT_EQ(hit.Pack(aWire, sizeof(aWire)), int32_t(kHitInfoPayloadBytes));
    pBuilding->ProcessNetworkEvent(kNetEventHit, aWire, sizeof(aWire)); // as the owner receives it
    // The gameplay side loses the 150 at once, 600 - 150 = 450. What Shown reads is checked only
    // after further steps.
    ASSERT_FLOAT_EQ(pLife->Gameplay()->GetLife(), 450.0f);
    Step(30);
    EXPECT_FLOAT_EQ(Shown(), 450.0f) << "the hit's frame sent the lowered life";
    EXPECT_FALSE(pBuilding->HasPeriodicSync()) << "nothing goes out by the clock";
}
} // namespace
