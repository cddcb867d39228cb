// Interaction prompts and the use action: a teammate in last stand comes before an item under the
// player's feet, a full inventory shows the item's prompt but takes nothing, a lock without the skill
// shows the missing-skill prompt and requests the tutorial, and traps are not offered while the camp is
// under attack.
#include "game/player/Personnage.h"

#include "game/camp/CampManager.h"
#include "game/entities/EntityFixture.h"
#include "game/entities/EntityGrid.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/player/PersoPlacement.h"
#include "PlayerItemsFixture.h"
#include "PlayerPadKeys.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
const SVec3 kFacingZ(0.0f, 0.0f, 1.0f);
// Scan code of the key that m_keys links to goal 34.
constexpr int kKeyUse = 0x12;

// A presentation half that answers the interaction queries of a world object: its item id (175), its
// lock (136, 183) and its interaction points (143).
class CObjectAnswers : public CGC_DrawInterface
{
public:
    // Each query is answered only when its payload has room for the reply; otherwise the buffer
    // stays as it came. Message 172 carries no answer and is only counted, so a test can tell
    // whether the object's screen was asked for.
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        if (nId == 175 && nLength >= 4)
            std::memcpy(pPayload, &nItem, 4);
        else if (nId == 136 && nLength >= 1)
            *static_cast<uint8_t*>(pPayload) = bLocked;
        else if (nId == 183 && nLength >= int32_t(sizeof(SLockQuery)))
            static_cast<SLockQuery*>(pPayload)->bPickable = 1;
        else if (nId == 143 && nLength >= int32_t(sizeof(SInteractionPoints)))
            *static_cast<SInteractionPoints*>(pPayload) = SInteractionPoints{afPoint, 1};
        else if (nId == 172)
            ++nScreens;
    }
    int32_t nItem = 5;
    uint8_t bLocked = 0;
    float afPoint[4] = {};
    int32_t nScreens = 0;
};

class PersoInteraction : public EntityLayerTest
{
protected:
    // The session and the camp manager exist before the player is made. Pad index 0 matches the
    // pad that CPadKeys drives, so key presses in m_keys reach this character.
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        m_Grid.SetWorldSize(64000);
        CCampManager::Create();
        m_pPlayer = std::make_unique<CPersonnage>();
        m_pPlayer->SetOwner(0);
        m_pPlayer->SetPadIndex(0);
    }
    // Undoes SetUp in reverse: the characters go first, while the camp manager and the entity
    // layer still exist.
    void TearDown() override
    {
        m_pOther.reset();
        m_pPlayer.reset();
        CCampManager::Destroy();
        EntityLayerTest::TearDown();
    }
    // An active object of the type at the point, in the grid, answering the queries.
    CObjectAnswers* Object(int32_t nId, int32_t nType, const SVec3& v)
    {
        CTestEntity* pEntity = Active(nId, 0, nType);
        pEntity->position.x = v.x;
        pEntity->position.y = v.y;
        pEntity->position.z = v.z;
        auto* pAnswers = new CObjectAnswers;
        pAnswers->afPoint[0] = v.x;
        pAnswers->afPoint[1] = v.y + 50.0f;
        pAnswers->afPoint[2] = v.z;
        pEntity->AddComponent(new CGameComponent(43, nullptr, pAnswers));
        m_Grid.Add(pEntity, v);
        return pAnswers;
    }
    // Only m_pPlayer is updated; a teammate in m_pOther stays exactly as the test left it.
    void Frame()
    {
        CCharacterMessage::SwapFrameLists();
        m_pPlayer->Update(true);
    }

    CEntityGrid m_Grid;
    // Built with the fixture, before SetUp runs, and its constructor already steps the pad past
    // the delay of a new link, so the first press counts.
    playertest::CPadKeys m_keys{{34, kKeyUse}};
    std::unique_ptr<CPersonnage> m_pPlayer;
    std::unique_ptr<CPersonnage> m_pOther;
};

TEST_F(PersoInteraction, ATeammateInLastStandComesBeforeAnItemUnderFoot)
{
    Object(10300, 2002, SVec3(0, 0, 0));
    Frame();
    EXPECT_EQ(m_pPlayer->GetInteraction().nPrompt, e_Prompt_Take);
    EXPECT_EQ(m_pPlayer->GetInteraction().nItem, 5);

    m_pOther = std::make_unique<CPersonnage>();
    const float a[3] = {99.0f, 0.0f, 0.0f};
    m_pOther->SetPosition(a, false);
    m_pOther->SetOwner(0);
    m_pOther->EnterLastStand(0, &kFacingZ);
    Frame();
    EXPECT_EQ(m_pPlayer->GetInteraction().nPrompt, e_Prompt_Revive) << "99 units away";
    // Down also steps the pad manager, so the press is in place when the next Frame updates the
    // player.
    m_keys.Down(kKeyUse);
    Frame();
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Interact) << "the use input starts the revive";
    EXPECT_EQ(m_pPlayer->GetInteract().nMode, SPersoInteract::kModeRevive);
}

TEST_F(PersoInteraction, AFullInventoryShowsTheItemButTakesNothing)
{
    CTestEntity* pLog = Active(10301, 0, 2002);
    // A recording component stands in for CObjectAnswers here, because the test needs the events
    // sent to the item, not replies to queries.
    auto* pEvents = new CTestComponent(43, 0);
    pLog->AddComponent(pEvents);
    m_Grid.Add(pLog, SVec3(10, 0, 0));
    SInventory& bag = m_pPlayer->GetInventory()->GetInventory();
    SItemStack stack = MakeItemStack(0, 1, e_StackPlain);
    // Add returns a negative value on failure, and the assertion then ends the test; without it a
    // refused stack would leave this loop running forever.
    while (!bag.IsFull())
        ASSERT_GE(bag.Add(stack, true), 0);
    Frame();
    EXPECT_EQ(m_pPlayer->GetInteraction().nPrompt, e_Prompt_Take) << "the prompt still shows";
    m_keys.Down(kKeyUse);
    Frame();
    EXPECT_TRUE(pEvents->Gameplay()->log.events.empty()) << "no pick-up asked";

    // Frees room in the bag, the one condition that differs between the two presses.
    bag.Remove(bag.MakeHandle(0), -1);
    // The key has to come up before it can count as a new press; eight more steps of 1/60 s let
    // about 0.13 s pass in between.
    m_keys.Up(kKeyUse);
    for (int i = 0; i < 8; ++i)
        m_keys.Hold();
    m_keys.Down(kKeyUse);
    Frame();
    // Comparing the whole log also proves that the first press, made with a full bag, sent
    // nothing.
    EXPECT_EQ(pEvents->Gameplay()->log.events, std::vector<uint16_t>{261}) << "with room: event 261";
}

TEST_F(PersoInteraction, ALockWithoutTheSkillIsDroppedAndAsksForTheTutorial)
{
    CObjectAnswers* pChest = Object(10302, 2001, SVec3(0, 0, 60));
    // Locked, while the answer to query 183 says the lock can be picked: what stands in the way is
    // the player's missing skill.
    pChest->bLocked = 1;
    // Attached to the player itself, since the tutorial request is a message to the player's own
    // components.
    auto* pTutorials = new CTestComponent(43, 0);
    m_pPlayer->AddComponent(pTutorials);
    Frame();
    EXPECT_EQ(m_pPlayer->GetInteraction().nPrompt, e_Prompt_MissingSkill);
    EXPECT_EQ(m_pPlayer->GetInteraction().nKind, e_Interaction_None) << "the target is dropped";
    const auto& messages = pTutorials->Gameplay()->log.messages;
    // Searched for instead of compared with the whole log, as the player's components may receive
    // other messages in the same frame.
    EXPECT_NE(std::find(messages.begin(), messages.end(), 145), messages.end()) << "tutorial 17 requested";
    m_keys.Down(kKeyUse);
    Frame();
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Free) << "the use input does nothing";
}

TEST_F(PersoInteraction, TrapsAreHiddenWhileTheCampIsUnderAttack)
{
    CObjectAnswers* pTrap = Object(10303, kEntityTypeTrap, SVec3(0, 0, 300));
    const float aFacing[3] = {0.0f, 0.0f, 1.0f};
    // The trap lies 300 units along +z, so the player is turned that way to have it in front.
    m_pPlayer->SetDirection(aFacing);
    Frame();
    EXPECT_EQ(m_pPlayer->GetInteraction().nPrompt, e_Prompt_Use);
    CCampManager::Get()->SetCampState(CCampManager::kCampUnderAttack);
    Frame();
    EXPECT_EQ(m_pPlayer->GetInteraction().nPrompt, e_Prompt_None);
    // With the attack over, the same trap is offered again in the next frame, and the press made
    // before that frame acts on it.
    CCampManager::Get()->SetCampState(0);
    m_keys.Down(kKeyUse);
    Frame();
    EXPECT_EQ(pTrap->nScreens, 1) << "the use input opens its screen";
}
} // namespace
