// The ground objects' table: placement in a full table (oldest replaceable, junk priority, the quest
// package, the dropped object), take requests, updates and the host's expiry; the requests and
// announcements between the host and a peer through the level's instance event, and forged events.
#include "game/entities/entity/WorldItemManager.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/render/frame/views/RenderViews.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/world/Rasterizer.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/player/character/Personnage.h"
#include "tests/engine/scene/mesh/MeshTestFixture.h"
#include "tests/engine/scene/world/WorldFixture.h"
#include "engine/scene/instance/RenderRecord.h"
#include "game/entities/entity/ObjectList.h"
#include "net/object/NetworkChannels.h"
#include "net/object/NetworkLayer.h"
#include "net/object/NetworkObject.h"
#include "net/object/ScriptedPeer.h"
#include "support/LogCapture.h"
#include "support/RunFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>
#include "tests/game/entities/session/MainGameValuesBase.h"

namespace
{
// Seven definitions registered in the process-wide object list serve every test built on this
// fixture. The list is emptied before and after each test, so the indices held in the members stay
// valid for that test only.
class WorldItemManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CObjectList& list = CObjectList::Get();
        list.Clear();
        // The arguments after the name are the kind and two optional flags: the first marks a kept
        // definition such as LANTERN, the second marks junk such as the bottle, the root and the
        // can. RIFLE_PART is protected through its kind, 5, and sets neither flag.
        m_nRock = list.Add("ROCK_PILE", 30);
        m_nBottle = list.Add("BOTTLE_EMPTY", 30, 0, 1);
        m_nRoot = list.Add("RACINE_01", 30, 0, 1);
        m_nKept = list.Add("LANTERN", 30, 1, 0);
        m_nWeapon = list.Add("RIFLE_PART", 5);
        m_nPackage = list.Add("QUEST_PACKAGE", 30);
        m_nCan = list.Add("CAN_EMPTY", 30, 0, 1);
    }
    void TearDown() override
    {
        CNetworkInstance::ResetIds();
        DestroyInstanceEvent();
        CObjectList::Get().Clear();
    }

    // Fills every slot with that object, one second apart, the world id being the slot.
    void Fill(CWorldItemManager& items, int32_t nDefinition, uint8_t nReplaceable)
    {
        for (int32_t i = 0; i < items.GetCapacity(); ++i)
            ASSERT_EQ(items.Add(Event(nDefinition, i, nReplaceable), static_cast<float>(i)), i);
    }
    static SWorldItemEvent Event(int32_t nDefinition, int32_t nWorldId, uint8_t nReplaceable = 0)
    {
        SWorldItemEvent event;
        event.nDefinition = nDefinition;
        event.nWorldId = nWorldId;
        event.nReplaceable = nReplaceable;
        // The x coordinate repeats the world id, so a test can recognise an object by position:
        // the log of a replaced object 2 reads "position 2.000000", and a view test of x < 1.5
        // picks out object 1 alone.
        event.aPosition[0] = static_cast<float>(nWorldId);
        return event;
    }

    int32_t m_nRock = -1, m_nBottle = -1, m_nRoot = -1, m_nKept = -1, m_nWeapon = -1, m_nPackage = -1, m_nCan = -1;
};

TEST_F(WorldItemManagerTest, AnAddFillsTheFirstFreeSlotAndLiesBelowWhereItIsDrawn)
{
    CWorldItemManager items;
    EXPECT_EQ(items.GetCapacity(), CWorldItemManager::kCapacity);
    EXPECT_EQ(CWorldItemManager(CWorldItemManager::kLargeCapacity).GetCapacity(), 512);
    SWorldItemEvent event = Event(m_nRock, 40);
    event.nCount = 3;
    event.aPosition[1] = 10.0f;
    ASSERT_EQ(items.Add(event, 2.5f), 0);
    const SWorldItemSlot* pSlot = items.GetSlot(0);
    EXPECT_EQ(pSlot->nWorldId, 40);
    EXPECT_FLOAT_EQ(pSlot->fCountdown, 2.001f);
    EXPECT_FLOAT_EQ(pSlot->fCreationTime, 2.5f);
    // The event gives y = 10 for the spot where the object lies, and the manager derives the
    // display point from it: 10 + 7 = 17. An event with its own transform bypasses this and
    // supplies the display point itself.
    EXPECT_FLOAT_EQ(pSlot->aDisplayPosition[1], 17.0f) << "drawn 7 above where it lies";
    EXPECT_FLOAT_EQ(pSlot->fLifetime, SWorldItemSlot::kFreeLifetime);

    // Its own transform: the event's display point and the quaternion's rotation (half a turn about y).
    SWorldItemEvent turned = Event(m_nRock, 41);
    turned.nCustomTransform = 1;
    turned.aDisplayPosition[2] = 5.0f;
    // The quaternion is stored x, y, z, w, so this is (0, 1, 0, 0). Its matrix has 1 - 2(y² + z²)
    // = -1 at element 0 and 1 - 2(x² + y²) = -1 at element 8, the two values checked below.
    turned.aOrientation[1] = 1.0f, turned.aOrientation[3] = 0.0f;
    ASSERT_EQ(items.Add(turned, 3.0f), 1);
    EXPECT_FLOAT_EQ(items.GetSlot(1)->aDisplayPosition[2], 5.0f);
    EXPECT_FLOAT_EQ(items.GetSlot(1)->aOrientation[0], -1.0f);
    EXPECT_FLOAT_EQ(items.GetSlot(1)->aOrientation[8], -1.0f);

    // A definition the object list does not hold (a forged or stale event) is refused.
    EXPECT_EQ(items.Add(Event(99, 42), 4.0f), -1);
    EXPECT_EQ(items.Add(Event(-1, 42), 4.0f), -1);
    // The two refused adds took no slot, so the count is still that of the two accepted ones.
    EXPECT_EQ(items.GetObjectCount(), 2);
}

TEST_F(WorldItemManagerTest, AFullTableSacrificesTheOldestReplaceableObjectAndSaysWhich)
{
    CWorldItemManager items;
    Fill(items, m_nRock, 1);
    // Protected objects are never the victim, however old: a kept definition and a weapon-kind one.
    items.Remove(0);
    items.Remove(1);
    ASSERT_EQ(items.Add(Event(m_nKept, 1000, 1), -10.0f), 0);
    ASSERT_EQ(items.Add(Event(m_nWeapon, 1001, 1), -10.0f), 1);
    // The start value differs from both a slot and the -1 of a refused add, so a callback that
    // never ran cannot pass for either result.
    int32_t nSlot = -2;
    const std::string log = testsupport::CaptureLog([&] { nSlot = items.Add(Event(m_nRock, 2000), 500.0f); });
    EXPECT_EQ(nSlot, 2) << "the oldest replaceable rock";
    EXPECT_EQ(items.GetSlot(2)->nWorldId, 2000);
    EXPECT_NE(log.find("ancien item = ROCK_PILE, position 2.000000"), std::string::npos) << log;
    // The victim's world id has to vanish with it; otherwise later takes or updates for object 2
    // would reach the newcomer in its slot.
    EXPECT_EQ(items.FindSlotByWorldId(2), -1);
}

TEST_F(WorldItemManagerTest, WithNothingReplaceableJunkAndQuestPackagesTakeTheirPlacesAndOthersAreDropped)
{
    CWorldItemManager items;
    // With the replaceable flag at 0 throughout, age no longer decides anything, and a full table
    // can only give way through the junk and quest package rules.
    Fill(items, m_nRock, 0);
    ASSERT_TRUE(items.Remove(90));
    // The root goes in before the bottles and all three share one creation time, so the
    // replacement order 60, 70, 90 found below can only come from the kind of junk and the slot
    // number. World ids repeat the slot numbers, which lets Remove address a slot directly.
    ASSERT_EQ(items.Add(Event(m_nRoot, 90), 1.0f), 90);
    ASSERT_TRUE(items.Remove(60));
    ASSERT_EQ(items.Add(Event(m_nBottle, 60), 1.0f), 60);
    ASSERT_TRUE(items.Remove(70));
    ASSERT_EQ(items.Add(Event(m_nBottle, 70), 1.0f), 70);

    // A junk object replaces the empty bottles first, in slot order, then the roots.
    EXPECT_EQ(items.Add(Event(m_nCan, 500), 2.0f), 60);
    EXPECT_EQ(items.Add(Event(m_nCan, 501), 2.0f), 70);
    EXPECT_EQ(items.Add(Event(m_nCan, 502), 2.0f), 90);
    // A quest package takes the highest slot whose object is no junk.
    EXPECT_EQ(items.Add(Event(m_nPackage, 503), 2.0f), 127);
    // Freeing slot 127 and putting a can there makes the highest slot hold junk. The next package
    // must then pass over it and settle for 126, whose rock is not junk.
    items.Remove(503);
    ASSERT_EQ(items.Add(Event(m_nCan, 504), 3.0f), 127);
    EXPECT_EQ(items.Add(Event(m_nPackage, 505), 3.0f), 126);

    // Anything else is dropped with a message box; so is junk with no object of the list left.
    testsupport::CRecorder recorder;
    EXPECT_EQ(items.Add(Event(m_nRock, 600), 4.0f), -1);
    // The bottles and the root have all been replaced by now. The cans in slots 60, 70, 90 and 127
    // are junk too, but a can does not displace another can, so this one is dropped.
    EXPECT_EQ(items.Add(Event(m_nCan, 601), 4.0f), -1);
    const std::vector<std::string> boxes = recorder.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    // The search compares bytes, so the escaped bytes inside the sentence must match exactly what
    // the manager writes.
    EXPECT_NE(boxes[0].find("Trop d'objets inser\xEF\xBF\xBDs dans le monde. Impossible d'ajouter un objet au sol. "
                            "Il sera detruit : ROCK_PILE"),
              std::string::npos)
        << boxes[0];
    EXPECT_EQ(items.FindSlotByWorldId(600), -1);
}

TEST_F(WorldItemManagerTest, TakesUpdatesAndRemovalsFindTheirObjectByWorldId)
{
    CWorldItemManager items;
    ASSERT_EQ(items.Add(Event(m_nRock, 7), 0.0f), 0);
    SWorldItemEvent empty = Event(m_nRock, 8);
    // An object with a count of 0 still gets a slot and can still be updated by its world id, but
    // it cannot be taken.
    empty.nCount = 0;
    ASSERT_EQ(items.Add(empty, 0.0f), 1);
    EXPECT_EQ(items.FindTakeable(7), 0);
    EXPECT_EQ(items.FindTakeable(8), -1) << "nothing left to take";
    // Two take requests for one object: the first removes it, the second finds nothing.
    EXPECT_TRUE(items.Remove(7));
    EXPECT_EQ(items.FindTakeable(7), -1);
    EXPECT_FALSE(items.Remove(7));
    EXPECT_FALSE(items.UpdateObject(7, 0, 5.0f)) << "unknown world ids change nothing";
    // The arguments are the world id, the shown flag and the remaining lifetime; both values
    // replace what the slot held.
    EXPECT_TRUE(items.UpdateObject(8, 0, 5.0f));
    EXPECT_EQ(items.GetSlot(1)->nShown, 0);
    EXPECT_FLOAT_EQ(items.GetSlot(1)->fLifetime, 5.0f);
}

TEST_F(WorldItemManagerTest, ExpiredObjectsGoOnceOutOfViewEmptyOrHidden)
{
    CWorldItemManager items;
    for (int32_t nId : {1, 2, 3})
    {
        ASSERT_GE(items.Add(Event(m_nRock, nId), 0.0f), 0);
        ASSERT_TRUE(items.UpdateObject(nId, 1, 2.0f));
    }
    ASSERT_TRUE(items.UpdateObject(3, 0, 2.0f)); // hidden
    bool bLooking = true;
    // The predicate stands in for the camera. It reads bLooking by reference, so the test can turn
    // the view away later without building a new predicate.
    auto inView = [&](const float* pPoint) { return bLooking && pPoint[0] < 1.5f; }; // only object 1 is seen
    // Each lifetime started at 2.0, so 0.5 is left after this call. The next call takes 1.0 and
    // brings all three below zero, yet object 1 stays because it is seen.
    EXPECT_TRUE(items.Expire(1.5f, inView).empty());
    EXPECT_EQ(items.Expire(1.0f, inView), (std::vector<int32_t>{2, 3})) << "object 1 is in view and stays";
    // Objects 2 and 3 were reported once and are gone. Object 1 is still overdue but in view, so
    // an empty result does not mean that nothing is waiting to expire.
    EXPECT_TRUE(items.Expire(1.0f, inView).empty());
    EXPECT_EQ(items.FindSlotByWorldId(1), 0);
    bLooking = false; // the camera looks away
    EXPECT_EQ(items.Expire(0.1f, inView), (std::vector<int32_t>{1}));
    EXPECT_EQ(items.GetObjectCount(), 0);
}

// The frame's update counts down only on the host, and an expired object goes once the main view no longer
// holds the sphere about its display point.
TEST_F(WorldItemManagerTest, TheHostsFrameUpdateExpiresObjectsOutOfTheMainView)
{
    // The local peer id and the views are process-wide, so the id is kept here and put back at the
    // end, and the views are cleared on both sides of the test.
    const uint8_t nPeer = GetLocalPeerId();
    CWorldItemManager items;
    ASSERT_GE(items.Add(Event(m_nRock, 1), 0.0f), 0);
    ASSERT_GE(items.Add(Event(m_nRock, 2), 0.0f), 0);
    SWorldItemEvent far = Event(m_nRock, 3);
    // Each object meets one condition: 1 is shown and inside the sphere of radius 50, 2 lies
    // inside it but is hidden, and 3 is shown but lies at x = 5000, far outside.
    far.aPosition[0] = 5000.0f;
    ASSERT_GE(items.Add(far, 0.0f), 0);
    for (int32_t nId : {1, 2, 3})
        ASSERT_TRUE(items.UpdateObject(nId, 1, 1.0f));
    ASSERT_TRUE(items.UpdateObject(2, 0, 1.0f)); // hidden
    ClearViews();
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    SetViewSphere(0, centre, 50.0f);

    SetLocalPeerId(2); // a peer: the host's events alone change its table
    // Five seconds is well past the lifetime of 1.0. The unchanged value shows that a peer does
    // not even count down, rather than merely holding back the removal.
    items.Update(5.0f);
    EXPECT_EQ(items.GetObjectCount(), 3);
    EXPECT_FLOAT_EQ(items.GetSlot(items.FindSlotByWorldId(1))->fLifetime, 1.0f);

    SetLocalPeerId(0); // the host
    items.Update(0.5f);
    EXPECT_EQ(items.GetObjectCount(), 3) << "nothing has expired yet";
    // 1.0 - 0.5 - 0.5 is exactly 0, so a lifetime that reaches zero already counts as expired; it
    // need not fall below.
    items.Update(0.5f);
    EXPECT_EQ(items.FindSlotByWorldId(2), -1) << "hidden";
    EXPECT_EQ(items.FindSlotByWorldId(3), -1) << "out of view";
    ASSERT_GE(items.FindSlotByWorldId(1), 0) << "an expired object in view stays";
    const float away[3] = {9000.0f, 0.0f, 0.0f};
    SetViewSphere(0, away, 50.0f); // the camera moves on
    items.Update(0.1f);
    EXPECT_EQ(items.GetObjectCount(), 0);

    ClearViews();
    SetLocalPeerId(nPeer);
}

// Objects lie in the list of the floor zone under them; Draw shows those of the zones some view sees, a
// party-only object once the session has two players, never a hidden one, each where it is drawn; the
// large kinds carry every bone from the second on along with them.
class WorldItemCellsTest : public AssetTablesTest
{
protected:
    void SetUp() override
    {
        AssetTablesTest::SetUp();
        CObjectList& list = CObjectList::Get();
        list.Clear();
        m_nShown = list.Add("SHOWN_BOX", 30);
        m_nLarge = list.Add("LARGE_BOX", 21);
        m_nBare = list.Add("BARE_BOX", 30);
        // GetAt hands out a read-only definition, so the cast is what allows the instance to be
        // attached. Two definitions share the one instance and BARE_BOX gets none, which is the
        // case where nothing can be drawn.
        const_cast<SObjectDefinition*>(list.GetAt(m_nShown))->m_pInstance = &m_Instance;
        const_cast<SObjectDefinition*>(list.GetAt(m_nLarge))->m_pInstance = &m_Instance;
        // The global world and rasterizer pointers are noted before the test's own objects are
        // built, so TearDown can put back what was there.
        m_pPreviousWorld = g_pKelvarWorld;
        m_pPreviousRasterizer = g_pRasterizer;
        // Two cells along x, each with its floor (zone 0 under x < 100, zone 1 beyond).
        CWorldBuilder builder({0, 0, 0}, {200, 100, 100}, 2, 1, 1);
        // The arguments are the floor's height, then its x range and its z range. Both floors lie
        // at y = 10, the height At gives its objects.
        builder.AddFloor(10, 0, 100, 0, 100);
        builder.AddFloor(10, 100, 200, 0, 100);
        // These are running ends over the floors in the order added: zone 0 covers the first
        // floor, up to 1, and zone 1 the second, from 1 up to 2.
        builder.m_aZoneEnds = {1, 2};
        m_pWorld = std::make_unique<CKelvarWorld>(nullptr);
        ASSERT_TRUE(m_pWorld->LoadFromData(builder.Build(), "items"));
        ASSERT_EQ(m_pWorld->GetFloorZoneCount(), 2);
        m_pRasterizer = std::make_unique<CRasterizer>(16);
        // A mesh of one sub-mesh and three bones in a chain, root -> arm -> hand, with identity bind poses.
        static const char* const s_apNames[] = {"root", "arm", "hand"};
        // Each pair is a node and its parent, with -1 for the root.
        static const int32_t s_aNodes[3][2] = {{0, -1}, {1, 0}, {2, 1}};
        const int nHierarchy = RegisterHierarchy(SHierarchyDescription{3, s_apNames, 3, s_aNodes});
        ASSERT_GE(nHierarchy, 0);
        // A bone takes twelve floats, three rows of four. Elements 0, 5 and 10 are the diagonal,
        // and 3, 7 and 11 hold the translation, which stays zero here.
        float aIdentity[36] = {};
        for (int b = 0; b < 3; ++b)
            aIdentity[b * 12 + 0] = aIdentity[b * 12 + 5] = aIdentity[b * 12 + 10] = 1.0f;
        SMeshRecordDesc mesh;
        mesh.m_nHierarchy = nHierarchy;
        mesh.m_nBoneCount = 3;
        mesh.m_pBoneTransforms = aIdentity;
        mesh.m_pInverseBindPose = aIdentity;
        const int32_t nMesh = MeshAddRecord(mesh);
        ASSERT_GE(nMesh, 0);
        MeshRecord* pMesh = MeshGetRecord(nMesh);
        // One sub-mesh makes one recorded draw per object, so the length of DrawnAt can be read as
        // the number of objects drawn.
        pMesh->m_nSubMeshCount = 1;
        pMesh->m_aSubMeshes.assign(1, SubMeshRecord());
        pMesh->m_aSubMeshes[0].m_nPassMask = 1;
        m_Instance.m_nMesh = nMesh;
        GetSceneGpuRecorder()->Clear();
    }
    void TearDown() override
    {
        CGameSession::Destroy();
        // A test may have pointed the instance at matrix arrays on its own stack, which no longer
        // exist by now. The pointers are dropped before anything can follow them.
        m_Instance.m_pBoneMatrices = m_Instance.m_pSkinMatrices = nullptr;
        m_Instance.m_nMatrixCount = 0;
        GetSceneGpuRecorder()->Clear();
        m_pRasterizer.reset();
        m_pWorld.reset();
        // The globals go back only after the test's world and rasterizer are destroyed, so
        // whatever their destruction does to these pointers is overwritten.
        g_pKelvarWorld = m_pPreviousWorld;
        g_pRasterizer = m_pPreviousRasterizer;
        // The definitions still point at m_Instance, a member of this fixture, so the list is
        // emptied before the fixture itself goes away.
        CObjectList::Get().Clear();
        AssetTablesTest::TearDown();
    }
    static SWorldItemEvent At(int32_t nDefinition, int32_t nWorldId, float x)
    {
        SWorldItemEvent event;
        event.nDefinition = nDefinition;
        event.nWorldId = nWorldId;
        event.aPosition[0] = x;
        event.aPosition[1] = 10.0f;
        event.aPosition[2] = 50.0f;
        return event;
    }
    // The world ids of a cell's list, in list order.
    static std::vector<int32_t> Listed(const CWorldItemManager& items, int32_t nCell)
    {
        std::vector<int32_t> ids;
        // The list is threaded through the slots: the head is a slot number, nNext leads to the
        // next one, and a negative value ends it. A cell with no objects has a negative head and
        // gives an empty result.
        for (int32_t i = items.GetCellHead(nCell); i >= 0; i = items.GetSlot(i)->nNext)
            ids.push_back(items.GetSlot(i)->nWorldId);
        return ids;
    }
    // The x of the draws the renderer received since the last call, in order.
    static std::vector<float> DrawnAt()
    {
        std::vector<float> xs;
        CSceneGpuRecorder* pGpu = GetSceneGpuRecorder();
        for (int i = 0; i < pGpu->GetDrawCount(); ++i)
            xs.push_back(pGpu->GetDraw(i)->m_vCentre[0]);
        // Clearing after reading makes each call report only the draws made since the previous
        // one. A test that skips a call finds the older draws mixed into the next.
        pGpu->Clear();
        return xs;
    }

    CKelvarWorld* m_pPreviousWorld = nullptr;
    CRasterizer* m_pPreviousRasterizer = nullptr;
    std::unique_ptr<CKelvarWorld> m_pWorld;
    std::unique_ptr<CRasterizer> m_pRasterizer;
    CMorvaInstance m_Instance;
    int32_t m_nShown = -1, m_nLarge = -1, m_nBare = -1;
};

TEST_F(WorldItemCellsTest, ObjectsListInTheirFloorZoneAndLeaveItWhenTheyGo)
{
    CWorldItemManager items;
    // The manager sizes its cells from the floor zones of the loaded world, so the world has to be
    // in place before the manager is built.
    ASSERT_EQ(items.GetCellCount(), 2);
    ASSERT_EQ(items.Add(At(m_nShown, 1, 50.0f), 0.0f), 0);
    ASSERT_EQ(items.Add(At(m_nShown, 2, 150.0f), 0.0f), 1);
    ASSERT_EQ(items.Add(At(m_nShown, 3, 60.0f), 0.0f), 2);
    SWorldItemEvent below = At(m_nShown, 4, 50.0f);
    below.aPosition[1] = -100.0f; // no floor under it: in no list, still on the ground
    ASSERT_EQ(items.Add(below, 0.0f), 3);
    EXPECT_EQ(items.GetSlot(3)->nCell, -1);
    // An add links its object at the head of the list, so object 3, added after object 1, comes
    // first.
    EXPECT_EQ(Listed(items, 0), (std::vector<int32_t>{3, 1})) << "newest first";
    EXPECT_EQ(Listed(items, 1), (std::vector<int32_t>{2}));

    // Removals, expiries and a slot taken over by another object unlink the old object.
    ASSERT_TRUE(items.Remove(3));
    EXPECT_EQ(Listed(items, 0), (std::vector<int32_t>{1}));
    ASSERT_TRUE(items.UpdateObject(1, 0, 0.0f));
    // A null predicate is accepted. Object 1 was given a lifetime of 0 and hidden, so the first
    // countdown removes it, while the others keep their initial lifetime and remain.
    EXPECT_EQ(items.Expire(0.1f, nullptr), (std::vector<int32_t>{1}));
    EXPECT_TRUE(Listed(items, 0).empty());
    // Slots 0 and 2 were freed by the expiry and the removal and are now reused. A link left over
    // from objects 1 or 3 would show up as a wrong id or a wrong order in the list checked below.
    ASSERT_EQ(items.Add(At(m_nShown, 5, 20.0f), 0.0f), 0);
    ASSERT_EQ(items.Add(At(m_nShown, 6, 30.0f), 0.0f), 2);
    EXPECT_EQ(Listed(items, 0), (std::vector<int32_t>{6, 5}));
    // Valid cells are 0 and 1; asking for one past the end gives -1, the same as an empty list.
    EXPECT_EQ(items.GetCellHead(2), -1);
}

TEST_F(WorldItemCellsTest, DrawShowsTheObjectsOfTheSeenZones)
{
    CWorldItemManager items;
    ASSERT_GE(items.Add(At(m_nShown, 1, 50.0f), 0.0f), 0);
    SWorldItemEvent party = At(m_nShown, 2, 40.0f);
    party.nPartyOnly = 1;
    ASSERT_GE(items.Add(party, 0.0f), 0);
    SWorldItemEvent hidden = At(m_nShown, 3, 30.0f);
    hidden.nShown = 0;
    ASSERT_GE(items.Add(hidden, 0.0f), 0);
    ASSERT_GE(items.Add(At(m_nShown, 4, 150.0f), 0.0f), 0);

    EXPECT_EQ(items.Draw(), 0) << "no view sees a zone";
    EXPECT_TRUE(DrawnAt().empty());
    // The first argument is the zone and the second a mask of the views that see it. Setting bit 0
    // for zone 1 brings in object 4 at x = 150 and leaves the three objects of zone 0 out.
    m_pRasterizer->SetZoneViews(1, 1u, 0);
    EXPECT_EQ(items.Draw(), 1);
    EXPECT_EQ(DrawnAt(), std::vector<float>{150.0f});
    ASSERT_NE(m_Instance.GetRenderItem(), nullptr);
    EXPECT_FLOAT_EQ(m_Instance.GetRenderItem()->m_vPosition[1], 10.0f + CWorldItemManager::kDisplayRaise)
        << "at the display point";
    m_pRasterizer->SetZoneViews(1, 0u, 0);
    m_pRasterizer->SetZoneViews(0, 1u, 0);
    EXPECT_EQ(items.Draw(), 1) << "one player: no party-only object; never a hidden one";
    // Zone 0 lists objects 3, 2 and 1. The first is hidden and the second waits for a party, which
    // leaves the one at x = 50.
    EXPECT_EQ(DrawnAt(), std::vector<float>{50.0f});

    CGameSession* pSession = CGameSession::Create();
    ASSERT_TRUE(pSession->AddPlayer(new CPersonnage)); // owned by the entity registry
    ASSERT_TRUE(pSession->AddPlayer(new CPersonnage));
    EXPECT_EQ(items.Draw(), 2) << "a second player joined";
    // The draws follow the cell's list, newest first, so the party object at 40 precedes the one
    // at 50. Both use the same instance, so each draw must keep the position it was submitted
    // with.
    EXPECT_EQ(DrawnAt(), (std::vector<float>{40.0f, 50.0f})) << "each object of one definition has its draw";
}

TEST_F(WorldItemCellsTest, LargeKindsCarryTheirBonesAndAnObjectWithoutInstanceIsNotDrawn)
{
    float aBones[36] = {};
    float aSkin[36] = {};
    for (int b = 0; b < 3; ++b)
        aBones[b * 12 + 0] = aBones[b * 12 + 5] = aBones[b * 12 + 10] = 1.0f;
    // The instance borrows these local arrays, so DrawObject writes its results straight into
    // aBones, where the test can read them.
    m_Instance.m_pBoneMatrices = aBones;
    m_Instance.m_pSkinMatrices = aSkin;
    m_Instance.m_nMatrixCount = 3;
    CWorldItemManager items;
    ASSERT_EQ(items.Add(At(m_nLarge, 1, 150.0f), 0.0f), 0);
    ASSERT_TRUE(items.DrawObject(*items.GetSlot(0)));
    EXPECT_FLOAT_EQ(aBones[0 * 12 + 3], 0.0f) << "the first bone keeps its own pose";
    for (int32_t nBone : {1, 2})
    {
        // Elements 3 and 7 of a bone's twelve floats are its x and y translation. Bones 1 and 2
        // move from the origin to the display point, x = 150 and y raised above 10, while bone 0
        // stays at 0.
        EXPECT_FLOAT_EQ(aBones[nBone * 12 + 3], 150.0f);
        EXPECT_FLOAT_EQ(aBones[nBone * 12 + 7], 10.0f + CWorldItemManager::kDisplayRaise);
    }
    ASSERT_NE(m_Instance.GetRenderItem(), nullptr);
    // A large kind is drawn with a fixed bounding radius, whatever the mesh says.
    EXPECT_FLOAT_EQ(m_Instance.GetRenderItem()->m_fSphereRadius, CWorldItemManager::kLargeKindRadius);
    EXPECT_EQ(DrawnAt().size(), 1u);
    ASSERT_EQ(items.Add(At(m_nBare, 2, 150.0f), 0.0f), 1);
    EXPECT_FALSE(items.DrawObject(*items.GetSlot(1))) << "a definition without engine instance";
    EXPECT_TRUE(DrawnAt().empty());
}

// Without its own transform an object takes the main camera's orientation turned about the camera's
// vertical axis, made orthonormal again.
TEST_F(WorldItemManagerTest, ObjectsFaceTheCameraTurnedAboutItsVerticalAxis)
{
    CKelvarCamera* pCamera = CKelvarCamera::GetActiveCamera(0);
    ASSERT_NE(pCamera, nullptr);
    float aSaved[9];
    // The active camera is shared by the whole process. Its orientation is put back right after
    // the two adds, because the slots hold their own copy of the result.
    std::memcpy(aSaved, pCamera->m_aOrientation, sizeof(aSaved));
    // Rolled a quarter turn about the forward axis: the camera's up is the world's -x.
    const float aRolled[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    std::memcpy(pCamera->m_aOrientation, aRolled, sizeof(aRolled));
    float aRows[9];
    // The reference rows are read while the camera is rolled, the same state in which the adds
    // below see it.
    CKelvarCamera::GetCameraMatrix(0, aRows);
    CWorldItemManager items;
    ASSERT_EQ(items.Add(Event(m_nRock, 1), 0.0f, 0.0f), 0);
    // The last argument is the turn in radians, here a quarter turn; the add before it passes 0
    // and must give the camera's rows unchanged.
    ASSERT_EQ(items.Add(Event(m_nRock, 2), 0.0f, 1.5707964f), 1);
    std::memcpy(pCamera->m_aOrientation, aSaved, sizeof(aSaved));
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(items.GetSlot(0)->aOrientation[i], aRows[i], 1e-6f) << i;
    // The rows are right, up and forward. A quarter turn about up maps right to minus the old
    // forward and forward to the old right. As the rolled camera's up is the world's -x, a turn
    // about the world's y would move the middle row and fail the check.
    const float* m = items.GetSlot(1)->aOrientation;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(m[3 + i], aRows[3 + i], 1e-6f) << "the vertical axis stays";
        EXPECT_NEAR(m[i], -aRows[6 + i], 1e-6f) << "right turns to the former back";
        EXPECT_NEAR(m[6 + i], aRows[i], 1e-6f) << "forward turns to the former right";
    }
}

TEST_F(WorldItemManagerTest, TheDeveloperListingIsWrittenOnceAfterFiveSeconds)
{
    // Only IsDebugListing matters to this test, as it is the switch for the listing; the other
    // overrides are there because the interface requires them.
    class CListingValues : public CMainGameValuesBase
    {
    public:
        bool IsLevelRunning() const override { return true; }
        bool IsLoading() const override { return false; }
        int32_t GetLevelKind() const override { return 2; }
        bool IsClosing() const override { return false; }
        bool IsMenuInStack(int32_t) const override { return false; }
        void ShowStartMenuError(uint32_t) override {}
        bool IsNetworkDebugDisplay() const override { return false; }
        bool IsDebugListing() const override { return true; }
    } values;
    const float fClock = GetEngineClockTime();
    // The record that the listing was written belongs to the process and not to a manager. It is
    // reset before the test, in case another one wrote it, and again afterwards.
    CWorldItemManager::ResetListing();
    CWorldItemManager items;
    ASSERT_EQ(items.Add(Event(m_nRock, 1), 0.0f), 0);
    ASSERT_EQ(items.Add(Event(m_nBottle, 2), 0.0f), 1);
    ASSERT_TRUE(items.Remove(1));
    SetEngineClockTime(6.0f);
    // The clock is already past five seconds, so only the switch holds the listing back. Neither
    // this refusal nor the next uses up the single listing, as the later call still writes it.
    EXPECT_FALSE(items.WriteListingIfDue()) << "the switch is off";
    IMainGameValues* pPrevious = SetMainGameValues(&values);
    SetEngineClockTime(4.0f);
    EXPECT_FALSE(items.WriteListingIfDue()) << "before 5 s";
    SetEngineClockTime(6.0f);
    std::string log;
    log = testsupport::CaptureLog([&] { EXPECT_TRUE(items.WriteListingIfDue()); });
    // The number printed is the slot, not the world id: the bottle has world id 2 but lies in slot
    // 1. Slot 0 was emptied by the removal, so the rock does not appear.
    EXPECT_NE(log.find("\ndescription items au sol\nobjet 1, nom BOTTLE_EMPTY\nfin\n"), std::string::npos) << log;
    EXPECT_FALSE(items.WriteListingIfDue()) << "once per process";
    // The installed values are a local object, so the previous pointer must be back before this
    // test returns.
    SetMainGameValues(pPrevious);
    SetEngineClockTime(fClock);
    CWorldItemManager::ResetListing();
}

// ---- The events between the host (peer 0) and a peer (peer 1), played in one process: each side's
// outgoing messages are read from its channel and delivered to the other side through a scripted peer.
class CRecordingInstance : public CNetworkInstance
{
public:
    void ProcessNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength) override
    {
        const uint8_t* p = static_cast<const uint8_t*>(pData);
        // The payload is copied because the pointer is only lent for the call. A null pointer is
        // recorded as an empty payload, whatever length came with it.
        events.push_back({nEventId, std::vector<uint8_t>(p, p + (pData ? nLength : 0))});
    }
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> events;
};

// One manager and one recording instance play both sides in turn: BecomePeer switches the side,
// and the table and the recorded events carry over. Tests therefore have to undo the host's
// changes by hand before they replay its announcements as a peer.
class WorldItemEventsTest : public WorldItemManagerTest
{
protected:
    void SetUp() override
    {
        WorldItemManagerTest::SetUp();
        m_nPeer = GetLocalPeerId();
        // This is a copy of the session state, not a reference, so the changes made by BecomePeer
        // can be undone by assigning it back.
        m_Sessions = Network::CNetworkSessions::Get();
        m_fClock = GetEngineClockTime();
        m_bMessageBoxes = AreMessageBoxesEnabled();
        SetMessageBoxesEnabled(false);
        // Objects the host adds on request are stamped with this clock, which is why a creation
        // time of 50 is expected later.
        SetEngineClockTime(50.0f);
        Network::ClearChannelMessages();
        m_pItems = std::make_unique<CWorldItemManager>();
        m_pTaker = std::make_unique<CRecordingInstance>();
    }
    void TearDown() override
    {
        // The instance and the manager go before the base TearDown, which resets the network ids
        // and destroys the event they communicate through.
        m_pTaker.reset();
        m_pItems.reset();
        Network::ClearChannelMessages();
        Network::CNetworkSessions::Get() = m_Sessions;
        SetLocalPeerId(m_nPeer);
        SetEngineClockTime(m_fClock);
        SetMessageBoxesEnabled(m_bMessageBoxes);
        WorldItemManagerTest::TearDown();
    }

    // The local peer becomes that peer of a session numbered 1 (peer 0 hosts).
    static void BecomePeer(uint8_t nPeer)
    {
        SetLocalPeerId(nPeer);
        Network::CNetworkSessions& sessions = Network::CNetworkSessions::Get();
        sessions.SetLocalSessionNumber(1);
        // Every role is given to peer 0, so that peer is the host whichever side the local peer is
        // playing.
        for (int32_t role = 0; role < Network::CNetworkSessions::kRoles; ++role)
            sessions.SetRoleOwner(role, 0);
    }
    // What the local peer sent to nTo while running f, given that peer.
    template <class F> static std::vector<std::vector<uint8_t>> Sent(uint8_t nTo, F&& f)
    {
        // The scripted peer must exist before f runs, as the messages are read from it afterwards.
        // It is also handed to f, so a test can deliver requests from that peer and collect the
        // answers to it in one call.
        Network::CScriptedPeer other(nTo);
        f(other);
        std::vector<std::vector<uint8_t>> out;
        for (const Network::SChannelMessage& message : other.Receive())
            out.push_back(message.Bytes);
        return out;
    }
    // Delivers the messages to the local peer as nFrom's; the number accepted.
    static int Deliver(uint8_t nFrom, const std::vector<std::vector<uint8_t>>& messages)
    {
        Network::CScriptedPeer from(nFrom);
        return Deliver(from, messages);
    }
    static int Deliver(const Network::CScriptedPeer& from, const std::vector<std::vector<uint8_t>>& messages)
    {
        int n = 0;
        // The count covers messages the network layer accepted. It says nothing about their
        // effect: a second take of the same object is accepted and still changes nothing.
        for (const std::vector<uint8_t>& bytes : messages)
            n += from.Send("CNetworkInstanceEvent", bytes) ? 1 : 0;
        return n;
    }
    // An instance event as it travels: target, event id, packed length, payload.
    std::vector<uint8_t> Wire(uint16_t nEventId, const std::vector<uint8_t>& payload) const
    {
        const int32_t nIndex = m_pItems->GetNetworkInstanceId().nIndex;
        // The first four bytes are the target's index and the next four stay zero. With the two
        // bytes of the event id, the length marker and one length byte, the header is 12 bytes, or
        // 11 when there is no payload.
        std::vector<uint8_t> out(8, 0);
        std::memcpy(out.data(), &nIndex, 4);
        out.push_back(uint8_t(nEventId & 0xFF));
        out.push_back(uint8_t(nEventId >> 8));
        out.push_back(payload.empty() ? 0 : 1);
        // The length is written as a single byte, so this helper is only good for payloads of up
        // to 255 bytes.
        if (!payload.empty())
            out.push_back(uint8_t(payload.size()));
        out.insert(out.end(), payload.begin(), payload.end());
        return out;
    }
    static std::vector<uint8_t> Pack(const Network::PackList& list)
    {
        std::vector<uint8_t> out(list.GetPackedSize());
        EXPECT_EQ(list.Pack(out.data(), uint32_t(out.size())), int32_t(out.size()));
        return out;
    }
    static std::vector<uint8_t> Ints(std::initializer_list<int32_t> values)
    {
        std::vector<uint8_t> out;
        for (int32_t v : values) // declared first, travelling last
        {
            uint8_t b[4];
            std::memcpy(b, &v, 4);
            // Inserting at the front reverses the order by whole integers: Ints({3, 999}) gives
            // the four bytes of 999 followed by those of 3.
            out.insert(out.begin(), b, b + 4);
        }
        return out;
    }
    static std::vector<uint8_t> AddPayload(SWorldItemEvent event)
    {
        CWorldItemEventFields fields(event);
        return Pack(fields.m_List);
    }
    // A snapshot of the table's occupied slots: (world id, definition, count, shown, lifetime).
    std::vector<std::tuple<int32_t, int32_t, int32_t, int, float>> Table() const
    {
        std::vector<std::tuple<int32_t, int32_t, int32_t, int, float>> out;
        for (int32_t i = 0; i < m_pItems->GetCapacity(); ++i)
            if (const SWorldItemSlot* p = m_pItems->GetSlot(i); !p->IsFree())
                out.emplace_back(p->nWorldId, p->nDefinition, p->nCount, p->nShown, p->fLifetime);
        return out;
    }

    std::unique_ptr<CWorldItemManager> m_pItems;
    std::unique_ptr<CRecordingInstance> m_pTaker;
    uint8_t m_nPeer = 0;
    Network::CNetworkSessions m_Sessions;
    float m_fClock = 0.0f;
    bool m_bMessageBoxes = true;
};

TEST_F(WorldItemEventsTest, AnAddRequestGetsTheHostsWorldIdOnEveryPeerAndTheRequesterHearsIt)
{
    const int32_t nTaker = m_pTaker->GetNetworkInstanceId().nIndex;
    // The world id 777 is the requester's own and must not survive: the host numbers the two
    // objects 0 and 1 instead.
    SWorldItemEvent event = Event(m_nRock, 777);
    event.nCount = 2;
    event.nValue = 0x5150;
    event.nRequester = nTaker;

    // The peer asks; its own table waits for the host.
    BecomePeer(1);
    const auto requests = Sent(0, [&](const Network::CScriptedPeer&) {
        EXPECT_TRUE(m_pItems->RequestAdd(event));
        // The second form of the request travels as its own event and is announced with 55 instead
        // of 54, yet it must leave the same kind of entry in the table.
        EXPECT_TRUE(m_pItems->RequestAdd(event, true));
    });
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].size(), 12u + CWorldItemEventFields::kBytes);
    EXPECT_TRUE(Table().empty());

    // The host numbers the objects and tells everybody; the requester hears each world id.
    BecomePeer(0);
    // The requests are delivered through the same scripted peer that collects the announcements,
    // so the host's answers to peer 1 are what this returns.
    const auto announced = Sent(1, [&](const Network::CScriptedPeer& peer) { EXPECT_EQ(Deliver(peer, requests), 2); });
    using Row = std::tuple<int32_t, int32_t, int32_t, int, float>;
    const std::vector<Row> expected = {{0, m_nRock, 2, 1, SWorldItemSlot::kFreeLifetime},
                                       {1, m_nRock, 2, 1, SWorldItemSlot::kFreeLifetime}};
    EXPECT_EQ(Table(), expected);
    EXPECT_FLOAT_EQ(m_pItems->GetSlot(0)->fCreationTime, 50.0f);
    ASSERT_EQ(m_pTaker->events.size(), 2u);
    EXPECT_EQ(m_pTaker->events[0].first, CWorldItemManager::e_EventAddReply);
    // The reply carries the definition and the new world id, declared in that order, which lets
    // the requester learn the number the host chose.
    EXPECT_EQ(m_pTaker->events[0].second, Ints({m_nRock, 0}));
    EXPECT_EQ(m_pTaker->events[1].second, Ints({m_nRock, 1}));
    ASSERT_EQ(announced.size(), 4u); // 54, 59, 55, 59

    // The peer's table follows the host's announcements.
    for (int32_t nId : {0, 1})
        ASSERT_TRUE(m_pItems->Remove(nId));
    m_pTaker->events.clear();
    BecomePeer(1);
    EXPECT_EQ(Deliver(0, announced), 4);
    EXPECT_EQ(Table(), expected);
    EXPECT_EQ(m_pItems->GetSlot(0)->nValue, 0x5150);
    // The same local instance is the requester on both sides, so it hears the two replies again
    // when the announcements are played back at the peer.
    EXPECT_EQ(m_pTaker->events.size(), 2u);
}

TEST_F(WorldItemEventsTest, ATakeGivesTheObjectOnceAndRemovesItEverywhere)
{
    const int32_t nTaker = m_pTaker->GetNetworkInstanceId().nIndex;
    SWorldItemEvent event = Event(m_nBottle, 9);
    event.nCount = 3;
    event.nValue = 12;
    ASSERT_GE(m_pItems->Add(event, 0.0f), 0);

    BecomePeer(1);
    const auto requests = Sent(0, [&](const Network::CScriptedPeer&) {
        // The taker names itself with its high bits set: only the low 24 bits index it.
        EXPECT_TRUE(m_pItems->RequestTake(9, nTaker | 0x7000000));
        EXPECT_TRUE(m_pItems->RequestTake(9, nTaker));
    });
    ASSERT_EQ(requests.size(), 2u);
    // Asking removes nothing at the peer; the object stays until the host announces that it is
    // gone.
    EXPECT_EQ(m_pItems->GetObjectCount(), 1);

    BecomePeer(0);
    const auto answers = Sent(1, [&](const Network::CScriptedPeer& peer) { EXPECT_EQ(Deliver(peer, requests), 2); });
    EXPECT_EQ(m_pItems->GetObjectCount(), 0);
    ASSERT_EQ(m_pTaker->events.size(), 1u) << "the second request finds nothing";
    EXPECT_EQ(m_pTaker->events[0].first, CWorldItemManager::e_EventGiven);
    SWorldItemGivenEvent given;
    const std::vector<uint8_t>& payload = m_pTaker->events[0].second;
    // Unpacking fills the fields of the given event through its list, so the definition, count and
    // value can be compared with those of the object that was taken.
    ASSERT_TRUE(given.m_List.Unpack(payload.data(), uint32_t(payload.size())));
    EXPECT_EQ(given.nDefinition, m_nBottle);
    EXPECT_EQ(given.nCount, 3);
    EXPECT_EQ(given.nValue, 12);
    ASSERT_EQ(answers.size(), 2u); // 57, 58

    BecomePeer(1);
    // The host's turn emptied the shared table, so the object is put back to give the announced
    // removal something to remove.
    ASSERT_GE(m_pItems->Add(event, 0.0f), 0);
    EXPECT_EQ(Deliver(0, answers), 2);
    EXPECT_EQ(m_pItems->GetObjectCount(), 0);
}

TEST_F(WorldItemEventsTest, TheHostsUpdatesAndExpiriesReachThePeers)
{
    ASSERT_GE(m_pItems->Add(Event(m_nRock, 4), 0.0f), 0);
    SWorldItemEvent far = Event(m_nRock, 5);
    far.aPosition[0] = 5000.0f;
    ASSERT_GE(m_pItems->Add(far, 0.0f), 0);
    ClearViews();
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    SetViewSphere(0, centre, 50.0f);

    BecomePeer(0);
    std::vector<int32_t> expired;
    const auto sent = Sent(1, [&](const Network::CScriptedPeer&) {
        EXPECT_TRUE(m_pItems->SendUpdate(4, 0, 2.0f));
        EXPECT_TRUE(m_pItems->SendUpdate(5, 1, 1.0f));
        // Object 4 has 2.0 - 1.5 = 0.5 left and stays. Object 5 drops to -0.5 and lies at x =
        // 5000, outside the view sphere, so it expires and its removal is sent after the two
        // updates.
        expired = m_pItems->Update(1.5f);
    });
    EXPECT_EQ(expired, std::vector<int32_t>{5});
    ASSERT_EQ(sent.size(), 3u); // 60, 60, 58
    ClearViews();

    BecomePeer(1);
    // Object 5 left the table in the host's role and returns here, so that the announced removal
    // is what takes it away again.
    ASSERT_GE(m_pItems->Add(far, 0.0f), 0);
    EXPECT_EQ(Deliver(0, sent), 3);
    using Row = std::tuple<int32_t, int32_t, int32_t, int, float>;
    // The lifetime is 2.0 rather than the 0.5 left after the host's countdown, because the
    // delivered update writes the announced value back into the slot.
    EXPECT_EQ(Table(), (std::vector<Row>{{4, m_nRock, 1, 0, 2.0f}}));
}

TEST_F(WorldItemEventsTest, ForgedOrMalformedEventsChangeNothing)
{
    ASSERT_GE(m_pItems->Add(Event(m_nRock, 3), 0.0f), 0);
    const auto before = Table();
    SWorldItemEvent unknown = Event(999, 20);
    SWorldItemEvent empty = Event(m_nRock, 21);
    empty.nCount = 0;
    // The duplicate uses another definition than the rock with the same id, so an overwrite would
    // be visible in the table.
    SWorldItemEvent duplicate = Event(m_nBottle, 3);
    std::vector<uint8_t> shortAdd = AddPayload(Event(m_nRock, 22));
    shortAdd.pop_back();
    SWorldItemUpdateEvent update;
    update.nWorldId = 3;
    // These values differ from what object 3 holds, so an update that was wrongly applied would
    // alter the snapshot.
    update.fLifetime = 0.5f;
    std::vector<uint8_t> shortUpdate = Pack(update.m_List);
    shortUpdate.pop_back();

    // At a peer: announcements that do not come from the host, or that do not hold together.
    struct SCase
    {
        const char* pWhat;
        uint8_t nFrom; // at the host, always peer 1
        uint16_t nEvent;
        std::vector<uint8_t> payload;
    };
    BecomePeer(1);
    // The first three cases are well formed and sent by peer 2, so only their sender can get them
    // refused. The rest come from the host and each has one flaw in its payload.
    const std::vector<SCase> atPeer = {
        {"an add from a peer", 2, 54, AddPayload(Event(m_nRock, 20))},
        {"a removal from a peer", 2, 58, Ints({3})},
        {"an update from a peer", 2, 60, Pack(update.m_List)},
        {"a short add", 0, 55, shortAdd},
        {"an unknown definition", 0, 54, AddPayload(unknown)},
        {"a count of 0", 0, 54, AddPayload(empty)},
        {"a world id already on the ground", 0, 54, AddPayload(duplicate)},
        {"a long removal", 0, 58, Ints({3, 3})},
        {"a removal without its id", 0, 58, {}},
        {"a short update", 0, 60, shortUpdate},
    };
    for (const SCase& c : atPeer)
    {
        // The number accepted is ignored on purpose: a refusal by the network layer and one by the
        // manager are equally good, as long as the table stays the same.
        Deliver(c.nFrom, {Wire(c.nEvent, c.payload)});
        EXPECT_EQ(Table(), before) << c.pWhat;
    }

    // At the host: requests naming no instance, or short ones; nothing is announced, no id is spent.
    BecomePeer(0);
    SWorldItemEvent stranger = Event(m_nRock, 0);
    stranger.nRequester = 999;
    // The takes name object 3, which is on the ground, so it is the taker or the missing four
    // bytes that must stop them.
    const std::vector<SCase> atHost = {
        {"an add for an unknown requester", 1, 52, AddPayload(stranger)},
        {"an add of a count of 0", 1, 53, AddPayload(empty)},
        {"a take for an unknown taker", 1, 56, Ints({3, 999})},
        {"a take for a negative taker", 1, 56, Ints({3, -1})},
        {"a short take", 1, 56, Ints({3})},
    };
    for (const SCase& c : atHost)
    {
        const auto sent = Sent(1, [&](const Network::CScriptedPeer& peer) { Deliver(peer, {Wire(c.nEvent, c.payload)}); });
        EXPECT_TRUE(sent.empty()) << c.pWhat;
        EXPECT_EQ(Table(), before) << c.pWhat;
    }
    // TakeWorldId hands out the next number, so a result of 0 shows that none of the refused adds
    // used one up. Object 3 was placed directly with an id of its own and does not count.
    EXPECT_EQ(m_pItems->TakeWorldId(), 0);
    EXPECT_TRUE(m_pTaker->events.empty());
}
} // namespace
