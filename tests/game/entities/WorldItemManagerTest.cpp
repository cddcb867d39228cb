// The ground objects' table: placement in a full table (oldest replaceable, junk priority, the quest
// package, the dropped object), take requests, updates and the host's expiry.
#include "game/entities/WorldItemManager.h"

#include "engine/render/frame/RenderViews.h"
#include "game/levels/ObjectList.h"
#include "net/NetworkObject.h"
#include "support/LogCapture.h"
#include "support/RunFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class WorldItemManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CObjectList& list = CObjectList::Get();
        list.Clear();
        m_nRock = list.Add("ROCK_PILE", 30);
        m_nBottle = list.Add("BOTTLE_EMPTY", 30, 0, 1);
        m_nRoot = list.Add("RACINE_01", 30, 0, 1);
        m_nKept = list.Add("LANTERN", 30, 1, 0);
        m_nWeapon = list.Add("RIFLE_PART", 5);
        m_nPackage = list.Add("QUEST_PACKAGE", 30);
        m_nCan = list.Add("CAN_EMPTY", 30, 0, 1);
    }
    void TearDown() override { CObjectList::Get().Clear(); }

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
    EXPECT_FLOAT_EQ(pSlot->aDisplayPosition[1], 17.0f) << "drawn 7 above where it lies";
    EXPECT_FLOAT_EQ(pSlot->fLifetime, SWorldItemSlot::kFreeLifetime);

    // Its own transform: the event's display point and the quaternion's rotation (half a turn about y).
    SWorldItemEvent turned = Event(m_nRock, 41);
    turned.nCustomTransform = 1;
    turned.aDisplayPosition[2] = 5.0f;
    turned.aOrientation[1] = 1.0f, turned.aOrientation[3] = 0.0f;
    ASSERT_EQ(items.Add(turned, 3.0f), 1);
    EXPECT_FLOAT_EQ(items.GetSlot(1)->aDisplayPosition[2], 5.0f);
    EXPECT_FLOAT_EQ(items.GetSlot(1)->aOrientation[0], -1.0f);
    EXPECT_FLOAT_EQ(items.GetSlot(1)->aOrientation[8], -1.0f);

    // A definition the object list does not hold (a forged or stale event) is refused.
    EXPECT_EQ(items.Add(Event(99, 42), 4.0f), -1);
    EXPECT_EQ(items.Add(Event(-1, 42), 4.0f), -1);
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
    int32_t nSlot = -2;
    const std::string log = testsupport::CaptureLog([&] { nSlot = items.Add(Event(m_nRock, 2000), 500.0f); });
    EXPECT_EQ(nSlot, 2) << "the oldest replaceable rock";
    EXPECT_EQ(items.GetSlot(2)->nWorldId, 2000);
    EXPECT_NE(log.find("ancien item = ROCK_PILE, position 2.000000"), std::string::npos) << log;
    EXPECT_EQ(items.FindSlotByWorldId(2), -1);
}

TEST_F(WorldItemManagerTest, WithNothingReplaceableJunkAndQuestPackagesTakeTheirPlacesAndOthersAreDropped)
{
    CWorldItemManager items;
    Fill(items, m_nRock, 0);
    ASSERT_TRUE(items.Remove(90));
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
    items.Remove(503);
    ASSERT_EQ(items.Add(Event(m_nCan, 504), 3.0f), 127);
    EXPECT_EQ(items.Add(Event(m_nPackage, 505), 3.0f), 126);

    // Anything else is dropped with a message box; so is junk with no object of the list left.
    testsupport::CRecorder recorder;
    EXPECT_EQ(items.Add(Event(m_nRock, 600), 4.0f), -1);
    EXPECT_EQ(items.Add(Event(m_nCan, 601), 4.0f), -1);
    const std::vector<std::string> boxes = recorder.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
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
    empty.nCount = 0;
    ASSERT_EQ(items.Add(empty, 0.0f), 1);
    EXPECT_EQ(items.FindTakeable(7), 0);
    EXPECT_EQ(items.FindTakeable(8), -1) << "nothing left to take";
    // Two take requests for one object: the first removes it, the second finds nothing.
    EXPECT_TRUE(items.Remove(7));
    EXPECT_EQ(items.FindTakeable(7), -1);
    EXPECT_FALSE(items.Remove(7));
    EXPECT_FALSE(items.UpdateObject(7, 0, 5.0f)) << "unknown world ids change nothing";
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
    auto inView = [&](const float* pPoint) { return bLooking && pPoint[0] < 1.5f; }; // only object 1 is seen
    EXPECT_TRUE(items.Expire(1.5f, inView).empty());
    EXPECT_EQ(items.Expire(1.0f, inView), (std::vector<int32_t>{2, 3})) << "object 1 is in view and stays";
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
    const uint8_t nPeer = GetLocalPeerId();
    CWorldItemManager items;
    ASSERT_GE(items.Add(Event(m_nRock, 1), 0.0f), 0);
    ASSERT_GE(items.Add(Event(m_nRock, 2), 0.0f), 0);
    SWorldItemEvent far = Event(m_nRock, 3);
    far.aPosition[0] = 5000.0f;
    ASSERT_GE(items.Add(far, 0.0f), 0);
    for (int32_t nId : {1, 2, 3})
        ASSERT_TRUE(items.UpdateObject(nId, 1, 1.0f));
    ASSERT_TRUE(items.UpdateObject(2, 0, 1.0f)); // hidden
    ClearViews();
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    SetViewSphere(0, centre, 50.0f);

    SetLocalPeerId(2); // a peer: the host's events alone change its table
    items.Update(5.0f);
    EXPECT_EQ(items.GetObjectCount(), 3);
    EXPECT_FLOAT_EQ(items.GetSlot(items.FindSlotByWorldId(1))->fLifetime, 1.0f);

    SetLocalPeerId(0); // the host
    items.Update(0.5f);
    EXPECT_EQ(items.GetObjectCount(), 3) << "nothing has expired yet";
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
} // namespace
