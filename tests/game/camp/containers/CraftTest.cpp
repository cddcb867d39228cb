// The crafting queue: up to 16 orders, the first ones crafting at once in the active slots, in wall-clock
// time, changed only by the station's owner on request.
#include "tests/game/camp/CampFixture.h"

#include "game/camp/services/CampEventRecords.h"
#include "game/camp/containers/Craft.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/camp/services/CampEntity.h"

#include <tinyxml2.h>

#include <cmath>

#include <gtest/gtest.h>

namespace
{
using CampRecords::SCraftAdd;
using CampRecords::SCraftAtPosition;
using Queue = CGameComponent_Craft::SQueue;

// TestMaxCrafts is handed just the entity, so the value it returns has to live outside the
// fixture. Being static it survives from test to test, and SetUp puts it back to 1.
float s_fMaxCrafts = 1.0f; // main thread
float TestMaxCrafts(CGameEntity*)
{
    return s_fMaxCrafts;
}

// Tests send requests to the station as network events through Add and At, move the clock with
// Wait, and then read the outcome from the queue itself and from the log component on the same
// entity.
class CraftTest : public camptest::CampLayerTest
{
protected:
    static constexpr int32_t kId = 10000;
    const int32_t kForge = int32_t(HashStringId("RECIPE_FORGE")); // 3 s
    const int32_t kGun = int32_t(HashStringId("RECIPE_GUN"));     // 2 s
    const int32_t kWall = int32_t(HashStringId("RECIPE_WALL"));   // 1 s

    void SetUp() override
    {
        CampLayerTest::SetUp();
        // The source is set for the whole component class, not for this one object, so the
        // previous one is kept for TearDown to put back.
        m_pfnPrevious = CGameComponent_Craft::SetMaxCraftsSource(&TestMaxCrafts);
        s_fMaxCrafts = 1.0f;
        m_pEntity = Active(kId, 0);
        m_pCraft = new CGameComponent_Craft(true);
        m_pEntity->AddComponent(m_pCraft);
        m_pLog = new CTestComponent(43, 0);
        m_pEntity->AddComponent(m_pLog);
        // Sent after both components are attached, so the crafting component is there to receive
        // its station.
        int32_t nStation = int32_t(HashStringId("ID_WORKSHOP"));
        m_pEntity->SendGameplayMessage(CGameEntity_CampManager::kMessageStationId, &nStation, 4);
    }
    void TearDown() override
    {
        CGameComponent_Craft::SetMaxCraftsSource(m_pfnPrevious);
        CampLayerTest::TearDown();
    }
    // The step lets the queue take the new stat before the test goes on.
    void Slots(float fSlots)
    {
        s_fMaxCrafts = fSlots;
        Step();
    }
    // Zero for start and duration leaves both to the station: the forge recipe added at clock 1000
    // gets start 1000 and 3 s.
    void Add(int32_t nRecipe, double fStart = 0.0, float fDuration = 0.0f)
    {
        SCraftAdd add;
        add.nRecipeId = nRecipe;
        add.fStart = fStart;
        add.fDuration = fDuration;
        SendHere(kId, SCraftAdd::kId, Bytes(add));
    }
    // The request names the position and the recipe expected there. If the two disagree with the
    // queue, the request is ignored.
    void At(uint16_t nEvent, int32_t nPosition, int32_t nRecipe)
    {
        SCraftAtPosition at;
        at.nPosition = nPosition;
        at.nRecipeId = nRecipe;
        SendHere(kId, nEvent, Bytes(at));
    }
    const Queue& Q() const { return m_pCraft->Gameplay()->GetQueue(); }
    // Counts over the whole log since SetUp, so a test that looks twice must allow for earlier
    // events.
    int32_t Count(uint16_t nEvent) const
    {
        const auto& events = m_pLog->Gameplay()->log.events;
        return int32_t(std::count(events.begin(), events.end(), nEvent));
    }
    // The clock moves before the step, so that step already sees the new time.
    void Wait(double fSeconds)
    {
        camptest::s_fWallClock += fSeconds;
        Step();
    }

    CTestEntity* m_pEntity = nullptr;
    CGameComponent_Craft* m_pCraft = nullptr;
    CTestComponent* m_pLog = nullptr;
    CGameComponent_Craft::FMaxCrafts m_pfnPrevious = nullptr;
};

TEST_F(CraftTest, OneSlotCraftsInTurnAndTheNextStartsWhenTheFirstEnds)
{
    Add(kForge);
    Add(kGun);
    ASSERT_EQ(Q().nCount, 2);
    EXPECT_DOUBLE_EQ(Q().aOrders[0].fStart, 1000.0);
    EXPECT_FLOAT_EQ(Q().aOrders[0].fDuration, 3.0f);
    EXPECT_DOUBLE_EQ(Q().aOrders[1].fStart, -1.0) << "B waits";
    EXPECT_EQ(Count(CampRecords::e_CampEvent_CraftAdded), 2);
    // At 1002.9 the 3 s order that began at 1000 still has 0.1 s to go.
    Wait(2.9);
    EXPECT_EQ(Q().nCount, 2);
    Wait(0.2);
    ASSERT_EQ(Q().nCount, 1);
    EXPECT_EQ(Q().aOrders[0].nRecipeId, kGun);
    // The first order was due at 1003.0, but the next one starts at the time of the update that
    // found it over.
    EXPECT_DOUBLE_EQ(Q().aOrders[0].fStart, 1003.1) << "B starts when A ends";
    EXPECT_EQ(Count(CampRecords::e_CampEvent_CraftFinished), 1);
    Add(kWall);
    EXPECT_FLOAT_EQ(Q().aOrders[1].fDuration, 1.0f) << "a later order gets its own recipe's time";
    // The presentation half shows the queue from the replicated block.
    EXPECT_GT(Count(CampRecords::e_CampEvent_Changed), 0);
}

TEST_F(CraftTest, TwoSlotsRegroupSoNoRecipeCraftsTwiceAtOnce)
{
    Slots(2.0f);
    ASSERT_EQ(Q().nActiveSlots, 2);
    Add(kGun);
    Wait(1.0);
    Add(kGun);
    EXPECT_DOUBLE_EQ(Q().aOrders[1].fStart, 1001.0) << "both A start when added";
    Wait(0.5);
    // At 1001.5 both 2 s orders are still running (due at 1002 and 1003). The new recipe takes the
    // second slot and pushes the repeated one to third place.
    Add(kForge);
    ASSERT_EQ(Q().nCount, 3);
    EXPECT_EQ(Q().aOrders[0].nRecipeId, kGun);
    EXPECT_EQ(Q().aOrders[1].nRecipeId, kForge);
    EXPECT_DOUBLE_EQ(Q().aOrders[1].fStart, 1001.5);
    EXPECT_FLOAT_EQ(Q().aOrders[1].fDuration, 3.0f);
    EXPECT_EQ(Q().aOrders[2].nRecipeId, kGun);
    EXPECT_DOUBLE_EQ(Q().aOrders[2].fStart, 1001.0) << "the second A waits with the start it had";
}

TEST_F(CraftTest, MovingAnOrderToTheFrontPausesTheOneThatLeaves)
{
    Add(kForge);
    Add(kGun);
    Wait(1.0);
    // The forge order has run 1 s of its 3 when it loses the slot, so it waits with duration 2 and
    // start -1.
    At(CampRecords::e_CampEvent_CraftToFront, 1, kGun);
    EXPECT_EQ(Q().aOrders[0].nRecipeId, kGun);
    EXPECT_DOUBLE_EQ(Q().aOrders[0].fStart, 1001.0);
    EXPECT_EQ(Q().aOrders[1].nRecipeId, kForge);
    EXPECT_DOUBLE_EQ(Q().aOrders[1].fStart, -1.0);
    EXPECT_FLOAT_EQ(Q().aOrders[1].fDuration, 2.0f) << "the time it had left";
    // At 1003 the 2 s order begun at 1001 is over and the paused one resumes. With 2 s left it
    // ends at 1005: still there at 1004.9, gone at 1005.1.
    Wait(2.0);
    ASSERT_EQ(Q().nCount, 1);
    EXPECT_DOUBLE_EQ(Q().aOrders[0].fStart, 1003.0);
    Wait(1.9);
    EXPECT_EQ(Q().nCount, 1);
    Wait(0.2);
    EXPECT_EQ(Q().nCount, 0);
}

TEST_F(CraftTest, AnotherPeersStartAndDurationAreNotTaken)
{
    SCraftAdd add;
    add.nRecipeId = kForge;
    add.fStart = 10.0;
    add.fDuration = 0.01f;
    ASSERT_TRUE(SendFromOtherPeer(kId, SCraftAdd::kId, Bytes(add)));
    ASSERT_EQ(Q().nCount, 1);
    EXPECT_DOUBLE_EQ(Q().aOrders[0].fStart, 1000.0);
    EXPECT_FLOAT_EQ(Q().aOrders[0].fDuration, 3.0f);
    // 0.02 s is longer than the 0.01 s the peer asked for, so the order would be gone had its
    // duration been kept.
    Wait(0.02);
    EXPECT_EQ(Q().nCount, 1) << "no peer crafts at once";
    // This peer's own short order (a loaded one) is taken as asked.
    At(CampRecords::e_CampEvent_CraftCancel, 0, kForge);
    // Start 999 plus 0.01 s is already behind the clock, so the next update ends it.
    Add(kForge, 999.0, 0.01f);
    Wait(0.02);
    EXPECT_EQ(Q().nCount, 0);
}

TEST_F(CraftTest, RequestsThatDoNotMatchTheQueueAreIgnored)
{
    Add(kForge);
    Add(kGun);
    Add(int32_t(HashStringId("RECIPE_UNKNOWN")));
    // With two orders queued, 2 is the first free position and 16 lies past the capacity.
    for (int32_t nPosition : {2, 16, -1, 1000})
        At(CampRecords::e_CampEvent_CraftCancel, nPosition, kGun);
    // The position is valid, but it holds the gun recipe, so naming the forge must not cancel it.
    At(CampRecords::e_CampEvent_CraftCancel, 1, kForge);
    At(CampRecords::e_CampEvent_CraftToFront, 7, kGun);
    ASSERT_EQ(Q().nCount, 2);
    EXPECT_EQ(Q().aOrders[0].nRecipeId, kForge);
    EXPECT_EQ(Q().aOrders[1].nRecipeId, kGun);
    // Two orders are queued already, so 14 of these fit and the last six are dropped.
    for (int i = 0; i < 20; ++i)
        Add(kWall);
    EXPECT_EQ(Q().nCount, CGameComponent_Craft::kMaxOrders);
    At(CampRecords::e_CampEvent_CraftCancel, 0, kForge);
    EXPECT_EQ(Q().nCount, 15);
    EXPECT_EQ(Q().aOrders[0].nRecipeId, kGun);
    EXPECT_DOUBLE_EQ(Q().aOrders[0].fStart, 1000.0) << "moved into the window, it starts now";
    // The refused cancels above raised no event; just the one that took effect is counted.
    EXPECT_EQ(Count(CampRecords::e_CampEvent_CraftCancelled), 1);
}

TEST_F(CraftTest, ActiveSlotsStayWithinOneToSixteen)
{
    // Fractions are cut, so 3.7 gives 3. Zero, negative and NaN stats fall back to one slot, and
    // 40 is held at 16.
    for (const auto& [fStat, nSlots] : {std::pair{0.0f, 1}, {3.7f, 3}, {40.0f, 16}, {-5.0f, 1}, {NAN, 1}})
    {
        Slots(fStat);
        EXPECT_EQ(Q().nActiveSlots, nSlots) << fStat;
    }
}

TEST_F(CraftTest, OrdersSurviveASaveAndAnOrderLongOverFinishesAtOnce)
{
    Add(kForge);
    Add(kGun);
    Add(kWall);
    tinyxml2::XMLDocument document;
    document.InsertEndChild(document.NewElement("camp"));
    SSaveXmlMessage message{&document, nullptr};
    m_pEntity->SendGameplayMessage(e_MsgSaveXML, &message, int32_t(sizeof(message)));
    tinyxml2::XMLElement* pCraft = document.RootElement()->FirstChildElement("craft");
    ASSERT_NE(pCraft, nullptr);
    ASSERT_NE(pCraft->FirstChildElement("q"), nullptr);
    EXPECT_STREQ(pCraft->FirstChildElement("q")->Attribute("id"), "RECIPE_FORGE");
    // Unknown recipes in the save are skipped.
    pCraft->InsertNewChildElement("q")->SetAttribute("id", "RECIPE_GONE");

    At(CampRecords::e_CampEvent_CraftCancel, 0, kForge);
    m_pEntity->SendGameplayMessage(e_MsgLoadXML, &message, int32_t(sizeof(message)));
    // Two orders were left after the cancel and three were saved. A count of three shows that
    // loading replaces the queue, as appending would give five.
    ASSERT_EQ(Q().nCount, 3);
    EXPECT_EQ(Q().aOrders[0].nRecipeId, kForge);
    EXPECT_DOUBLE_EQ(Q().aOrders[0].fStart, 1000.0);
    EXPECT_EQ(Q().aOrders[1].nRecipeId, kGun);
    EXPECT_EQ(Q().aOrders[2].nRecipeId, kWall);

    // Days later the first order is over at the first update.
    Wait(86400.0);
    // The forge order was due at 1003, so at least that one must go; the check leaves open how
    // many follow it in the same update.
    EXPECT_LT(Q().nCount, 3);
}
} // namespace
