// Doors: a use opens a closed door (unlocking one padlock) and closes an open one, the swing ends in the
// open or closed state, a hit shakes only a closed door, the step mesh follows the life, the door swings
// away from its opener, and the door's XML counts "open" only when it is "1" and keeps a negative health
// from taking damage.
#include "CampFixture.h"

#include "game/camp/Door.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/levels/level/RaidLoader.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

namespace
{
// Drives a door on an entity with a life component through the same inputs the game uses and reads
// the state that results. Uses and hits arrive as network events, while locks and XML settings
// arrive as gameplay messages. The events take effect when the entity layer is stepped: one step
// starts a swing and about ninety finish it. The two plain tests need no entity and check the
// static choices of step mesh and swing direction.
class DoorTest : public camptest::CampLayerTest
{
protected:
    void SetUp() override
    {
        CampLayerTest::SetUp();
        m_pEntity = Active(6000, 0, CGameComponent_Door::kEntityType);
        m_pDoor = new CGameComponent_Door;
        m_pEntity->AddComponent(m_pDoor);
        m_pLife = new CGameComponent_Life(CGameComponent_Door::kMaximumLife, true);
        m_pEntity->AddComponent(m_pLife);
        // The reset comes after both components are attached, so that it covers them.
        m_pEntity->Reset();
    }
    void Use(int32_t nOpener = 7000)
    {
        STwoIntTwoFlagEvent use;
        use.nValue = nOpener;
        CGameEntity::SendNetworkEvent(6000, CGameComponent_Door::kEventUse, &use.list, true, false);
        // A single step handles the event but does not finish the swing, so a test sees the
        // opening or closing state right after a use.
        Step(1);
    }
    void Send(int32_t nMessage, int32_t nValue)
    {
        m_pEntity->SendGameplayMessage(nMessage, &nValue, 4);
    }
    void Load(const char* pXml)
    {
        tinyxml2::XMLDocument doc;
        ASSERT_EQ(doc.Parse(pXml), tinyxml2::XML_SUCCESS);
        // The message carries raw pointers into the document, which lives until this method
        // returns and so outlasts both steps.
        SSaveXmlMessage message{&doc, doc.RootElement()};
        m_pEntity->SendGameplayMessage(CGameComponent_Door::kMessageLoad, &message, int32_t(sizeof(message)));
        Step(2);
    }
    int16_t State() const { return m_pDoor->GetState().nState; }

    CTestEntity* m_pEntity = nullptr;
    CGameComponent_Door* m_pDoor = nullptr;
    CGameComponent_Life* m_pLife = nullptr;
};

TEST(DoorSteps, TheStepMeshFollowsTheLife)
{
    // Full life shows slot 0 and no life shows the last slot, 3 - 1 = 2. Anything between falls on
    // the middle one: 50 and 1 of 100 both give slot 1.
    EXPECT_EQ(CGameComponent_Door::StepSlot(100.0f, 100.0f, 3), 0);
    EXPECT_EQ(CGameComponent_Door::StepSlot(50.0f, 100.0f, 3), 1);
    EXPECT_EQ(CGameComponent_Door::StepSlot(1.0f, 100.0f, 3), 1);
    EXPECT_EQ(CGameComponent_Door::StepSlot(0.0f, 100.0f, 3), 2);
}

TEST(DoorSwing, TheDoorOpensAwayFromItsOpener)
{
    const float door[3] = {0.0f, 0.0f, 0.0f}, z[3] = {0.0f, 0.0f, 1.0f};
    const float front[3] = {0.0f, 0.0f, -50.0f}, back[3] = {0.0f, 0.0f, 50.0f};
    // An opener at z = -50 lies against the door's axis and gets animation 2; one at z = +50 lies
    // along it and gets animation 1.
    EXPECT_EQ(CGameComponent_Door::OpeningAnimation(door, z, front), 2);
    EXPECT_EQ(CGameComponent_Door::OpeningAnimation(door, z, back), 1);
}

TEST_F(DoorTest, AUseOpensAndTheNextClosesTheDoor)
{
    Use();
    EXPECT_EQ(State(), CGameComponent_Door::e_Opening);
    EXPECT_EQ(int32_t(m_pDoor->GetState().nOpener), 7000);
    Step(90);
    EXPECT_EQ(State(), CGameComponent_Door::e_Open);
    Use();
    EXPECT_EQ(State(), CGameComponent_Door::e_Closing);
    Step(90);
    EXPECT_EQ(State(), CGameComponent_Door::e_Closed);
    int32_t nShown = 0;
    m_pEntity->SendDrawMessage(CGameComponent_Door::kDrawMessageState, &nShown, 4);
    EXPECT_EQ(nShown, CGameComponent_Door::e_Closed) << "every peer's presentation follows";
}

TEST_F(DoorTest, OnePadlockUnlocksAndOpensTwoOpenAndStayLocked)
{
    // The count is sent first and the lock message after it, which carries no payload of its own.
    Send(CGameComponent_Door::kMessageLockCount, 1);
    m_pEntity->SendGameplayMessage(CGameComponent_Door::kMessageLock, nullptr, 0);
    ASSERT_TRUE(m_pDoor->GetState().IsLocked());
    Use();
    EXPECT_EQ(State(), CGameComponent_Door::e_Opening);
    EXPECT_FALSE(m_pDoor->GetState().IsLocked());

    // Finishes the opening, uses the door again and lets it shut, so the second half starts from a
    // closed door.
    Step(90);
    Use();
    Step(90);
    // With two padlocks a use takes one off and opens the door all the same. One is left, so the
    // open door still counts as locked.
    Send(CGameComponent_Door::kMessageLockCount, 2);
    m_pEntity->SendGameplayMessage(CGameComponent_Door::kMessageLock, nullptr, 0);
    Use();
    EXPECT_EQ(State(), CGameComponent_Door::e_Opening);
    EXPECT_TRUE(m_pDoor->GetState().IsLocked());
    EXPECT_EQ(m_pDoor->GetState().GetLockCount(), 1);
}

TEST_F(DoorTest, AHitShakesOnlyAClosedDoor)
{
    HitInfo hit;
    // No damage at all: the shake comes from the hit arriving and not from life lost.
    hit.m_fDamage = 0.0f;
    CGameEntity::SendNetworkEvent(6000, kNetEventHit, &hit.m_PackList, true, false);
    Step(1);
    EXPECT_EQ(State(), CGameComponent_Door::e_Shaken);
    Step(60);
    EXPECT_EQ(State(), CGameComponent_Door::e_Closed);
    Use();
    Step(90);
    ASSERT_EQ(State(), CGameComponent_Door::e_Open);
    CGameEntity::SendNetworkEvent(6000, kNetEventHit, &hit.m_PackList, true, false);
    Step(1);
    EXPECT_EQ(State(), CGameComponent_Door::e_Open);
}

TEST_F(DoorTest, OpenCountsOnlyWhenItIsOneAndAShortUseIsDropped)
{
    // "true" is not "1", so the door stays closed. The next load differs only in that value and
    // starts the opening.
    Load(R"(<info conf="0" open="true"/>)");
    EXPECT_EQ(State(), CGameComponent_Door::e_Closed);
    Load(R"(<info conf="0" open="1"/>)");
    EXPECT_EQ(State(), CGameComponent_Door::e_Opening);
    // The door has to be fully open here. A use that was accepted would then begin to close it, so
    // staying open shows that the three-byte request was dropped.
    Step(90);
    const uint8_t abShort[3] = {1, 0, 0};
    Network::PackList list;
    Network::SPackField node;
    Network::PackList::Begin(&list);
    Network::PackList::AddField(&list, const_cast<uint8_t*>(abShort), 3, &node);
    CGameEntity::SendNetworkEvent(6000, CGameComponent_Door::kEventUse, &list, true, false);
    Step(1);
    EXPECT_EQ(State(), CGameComponent_Door::e_Open);
}

TEST_F(DoorTest, ANegativeHealthTakesNoDamageAndCountsAsAHundred)
{
    // Two meshes are counted, but only one of the two tools, since the other name is not in the
    // data.
    Load(R"(<list health="-5"><mesh file="a"/><mesh file="b"/><toolID>ID_NO_SUCH_TOOL</toolID><toolID>ID_PLANK</toolID></list>)");
    EXPECT_EQ(int32_t(m_pDoor->GetState().bIndestructible), 1);
    EXPECT_EQ(m_pDoor->GetMeshCount(), 2);
    EXPECT_EQ(int32_t(m_pDoor->GetState().nToolCount), 1) << "an unknown tool is skipped";
    uint8_t aLife[5] = {};
    m_pEntity->SendGameplayMessage(e_MsgLifeGetMaximum, aLife, 5);
    float fMax = 0.0f;
    // The reply is five bytes with the life as a float in the first four; it is copied out because
    // a byte array need not be aligned for a float.
    std::memcpy(&fMax, aLife, 4);
    EXPECT_GT(fMax, 0.0f);
    HitInfo hit;
    hit.m_fDamage = 30.0f;
    CGameEntity::SendNetworkEvent(6000, kNetEventHit, &hit.m_PackList, true, false);
    Step(2);
    m_pEntity->SendGameplayMessage(e_MsgLifeGet, aLife, 5);
    float fLife = 0.0f;
    std::memcpy(&fLife, aLife, 4);
    // The hit of 30 took nothing off, so the life still equals the maximum.
    EXPECT_FLOAT_EQ(fLife, fMax);
}
} // namespace
