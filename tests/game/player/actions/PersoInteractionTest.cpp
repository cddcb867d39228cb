// Interaction prompts and the use action: a teammate in last stand comes before an item under the
// player's feet, a full inventory shows the item's prompt but takes nothing, a lock without the skill
// shows the missing-skill prompt and requests the tutorial, traps are not offered while the camp is
// under attack, an NPC's loot nearer than a ground item replaces it, a held item is offered only while its
// holder lets it go, an object of the world item manager nearer than a ground item is offered in its place,
// the uses the player's own components offer go back to them and to the chat menu, and
// a water source within reach is offered and the use input starts the drink.
#include "support/TestPersoShell.h"
#include "game/player/character/Personnage.h"

#include "game/camp/services/CampManager.h"
#include "game/data/database/TextTable.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/EntityFixture.h"
#include "game/entities/entity/EntityGrid.h"
#include "game/entities/entity/ObjectList.h"
#include "game/entities/entity/WorldItemManager.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/player/actions/PersoPlacement.h"
#include "game/player/character/PersoShell.h"
#include "../FlatLevelWorld.h"
#include "../PlayerItemsFixture.h"
#include "game/levels/objects/hazards/FireWaterGenerator.h"
#include "../PlayerPadKeys.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
// The heading handed to EnterLastStand by address. It has the same z-forward direction as the loot
// NPC and the trap test use.
const SVec3 kFacingZ(0.0f, 0.0f, 1.0f);
// The key codes are bound to actions 34 and 35 when m_keys is built, so a test presses a key and
// the player reads an action.
constexpr int kKeyUse = 0x12;
constexpr int kKeyChat = 0x13;

// A presentation half that answers the interaction queries of a world object: its item id (175), its
// lock (136, 183) and its interaction points (143).
class CObjectAnswers : public CGC_DrawInterface
{
public:
    // Each branch that writes first checks that the payload is long enough. A short buffer or an
    // unlisted id leaves the caller's bytes as they were, so the player then works with its own
    // defaults.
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
        else if (nId == 198 && nLength >= 1)
            *static_cast<uint8_t*>(pPayload) = bTakeable;
        else if (nId == 42 && nLength >= 4)
            std::memcpy(pPayload, &nLootItem, 4);
    }
    // The two item ids differ on purpose: 5 can only have come through message 175 and 8 only
    // through message 42, so a test can tell which query supplied the item.
    int32_t nItem = 5;
    int32_t nLootItem = 8;
    // Zero by default, so a held item is refused until a test sets this. Message 198 reports the
    // current value at each query, and a change takes effect on the next frame.
    uint8_t bTakeable = 0;
    uint8_t bLocked = 0;
    // Message 143 hands out a pointer to this array and a count of 1, not a copy, so the array has
    // to stay alive and in place while the player reads the point.
    float afPoint[4] = {};
    // Counts the 172 messages received. That message needs no payload, which is why its branch has
    // no length check.
    int32_t nScreens = 0;
};

// A dead NPC that lists itself with its loot each frame.
class CLootCharacter : public CCharacterMessage
{
public:
    // Writes the position directly and ignores the flag, so a test can move the NPC between two
    // frames and the next frame sees the new place.
    void SetPosition(const float* p, bool) override { m_vPosition = {p[0], p[1], p[2]}; }
    void GetDirection(float* pOut) override { pOut[0] = 0.0f, pOut[1] = 0.0f, pOut[2] = 1.0f; }
    void SetDirection(const float*) override {}
    // Radius and height are constants, so no model has to be loaded for the NPC.
    float GetRadius() override { return 30.0f; }
    float GetHeight() override { return 180.0f; }
};

// The shell's chat menu: the openings asked and the entries it holds. Its screen is the world's x and z
// (a point with z below -500 lies behind the camera), and it keeps the prompt lines drawn.
class CChatShell : public CTestPersoShell
{
public:
    struct SPromptLine
    {
        float x, y;
        int32_t nLine, nTextId, nSuffix;
        // Held as a string of its own, so the recorded key can still be compared after the frame
        // that drew it.
        std::string sKey;
        uint8_t nTextAlpha, nBoxAlpha;
    };
    // Keeps only the mode of each opening. The vector's length therefore gives the number of
    // openings and its values give their modes.
    void OpenChatMenu(CPersonnage*, int32_t, bool bSecondMode) override { openings.push_back(bSecondMode); }
    int32_t GetChatMenuEntryCount(const CPersonnage*) const override { return nEntries; }
    // Screen y is the negated world y, so a higher point has a smaller screen y: 180 up gives
    // -180. The coordinates are written even when the result is false, and the depth limit itself,
    // -500, still counts as visible.
    bool ProjectToScreen(const float* p, float* pScreen) const override
    {
        pScreen[0] = p[0];
        pScreen[1] = -p[1];
        return p[2] >= -500.0f;
    }
    void DrawPromptLine(float x, float y, int32_t nLine, int32_t nTextId, int32_t nSuffix, const char* pKey,
                        uint8_t nTextAlpha, uint8_t nBoxAlpha) override
    {
        // A null key is stored as an empty string, because building a std::string from null is
        // undefined. Tests therefore check for "" when no key was asked for.
        prompts.push_back({x, y, nLine, nTextId, nSuffix, pKey ? pKey : "", nTextAlpha, nBoxAlpha});
    }
    std::vector<bool> openings;
    // Two entries by default, enough for the two-choice prompt. The offered-use test lowers it to
    // 1 to switch that prompt off.
    int32_t nEntries = 2;
    // Lines pile up over frames and nothing here empties them, so a test clears the vector before
    // the frame it wants to measure.
    std::vector<SPromptLine> prompts;
};

// The player's own component offering a use here (message 151) and taking it (152).
class COfferingHalf : public CTestGameplayHalf
{
public:
    COfferingHalf() : CTestGameplayHalf(0) {}
    // The base class handles every message first, so this half behaves like the plain test half
    // and adds its answers to 151 and 152 on top.
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override
    {
        CTestGameplayHalf::HandleMessage(nId, pPayload, nLength, pContinue);
        // The offer is copied out at each query, so a test changes what the player sees by
        // assigning the field between frames.
        if (nId == 151 && nLength >= int32_t(sizeof(SOfferedUse)))
            *static_cast<SOfferedUse*>(pPayload) = offer;
        else if (nId == 152 && nLength >= int32_t(sizeof(SOfferedUse)))
            taken.push_back(*static_cast<SOfferedUse*>(pPayload));
    }
    SOfferedUse offer;
    // Copies of the offers that came back with message 152, in order. The size shows how often the
    // player took one and the content shows which.
    std::vector<SOfferedUse> taken;
};

class PersoInteraction : public EntityLayerTest
{
protected:
    // The session, the grid's size and the camp manager are set up before the player is built. The
    // player then gets owner 0 and pad 0, the pad whose keys the tests press.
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
    void TearDown() override
    {
        // Puts back the shell that was installed before this fixture. m_Shell is a member and dies
        // with the fixture, so leaving it installed would leave a dangling pointer for the next
        // test.
        SetPersoShell(m_pPreviousShell);
        m_pOther.reset();
        m_pPlayer.reset();
        CCampManager::Destroy();
        EntityLayerTest::TearDown();
        // The loot list forgets the NPC before it goes.
        CCharacterMessage::SwapFrameLists();
        // Frame adds the NPC and then swaps, so an added entry becomes current with one swap and
        // is gone only after a second. The pool also holds the NPC by raw pointer, so it is freed
        // after the base fixture has been torn down.
        CCharacterMessage::SwapFrameLists();
        m_pLoot.reset();
    }
    // An active object of the type at the point, in the grid, answering the queries.
    CObjectAnswers* Object(int32_t nId, int32_t nType, const SVec3& v)
    {
        CTestEntity* pEntity = Active(nId, 0, nType);
        pEntity->position.x = v.x;
        pEntity->position.y = v.y;
        pEntity->position.z = v.z;
        auto* pAnswers = new CObjectAnswers;
        // The interaction point sits 50 units above the object's base. The pointer to the answers
        // goes back to the test, which can then change them between frames.
        pAnswers->afPoint[0] = v.x;
        pAnswers->afPoint[1] = v.y + 50.0f;
        pAnswers->afPoint[2] = v.z;
        pEntity->AddComponent(new CGameComponent(43, nullptr, pAnswers));
        // The grid is given the point separately from the entity's own position, so both have to
        // be set to the same value.
        m_Grid.Add(pEntity, v);
        return pAnswers;
    }
    void Frame()
    {
        // The NPC is listed anew for each frame and before the swap. Added after it, the entry
        // would not be in the current list when the player's update looks for loot.
        if (m_pLoot)
            CCharacterMessage::AddToLootList(m_pLoot.get());
        CCharacterMessage::SwapFrameLists();
        m_pPlayer->Update(true);
    }
    // A dead NPC with loot at the point, active under that network id, its loot answering message 42.
    CObjectAnswers* Loot(int32_t nId, const SVec3& v, CTestGameplayHalf** ppEvents)
    {
        m_pLoot = std::make_unique<CLootCharacter>();
        const float a[3] = {v.x, v.y, v.z};
        m_pLoot->SetPosition(a, false);
        auto* pAnswers = new CObjectAnswers;
        auto* pEvents = new CTestGameplayHalf(0);
        m_pLoot->AddComponent(new CGameComponent(43, pEvents, pAnswers));
        // The type is set before the NPC joins the pool, because it is later asked for by type
        // 2020. The expectation at the end checks that the network id leads to this very NPC and
        // not to a new one.
        m_pLoot->SetEntityType(2020);
        m_pPool->AddEntity(m_pLoot.get());
        m_pPool->SetLoadTimeIds(0);
        m_pDispatcher->RegisterOwner(0, nId, 2020);
        EXPECT_EQ(m_pPool->GetOrCreateForNetworkId(2020, nId), m_pLoot.get());
        *ppEvents = pEvents;
        return pAnswers;
    }
    // Lets the key go and then runs eight input steps, so the button's re-press inhibit runs out.
    // Without them a following Down might not count as a fresh press.
    void Release(int nKey)
    {
        m_keys.Up(nKey);
        for (int i = 0; i < 8; ++i)
            m_keys.Hold();
    }

    CEntityGrid m_Grid;
    playertest::CPadKeys m_keys{{34, kKeyUse}, {35, kKeyChat}};
    std::unique_ptr<CPersonnage> m_pPlayer;
    std::unique_ptr<CPersonnage> m_pOther;
    std::unique_ptr<CLootCharacter> m_pLoot;
    CChatShell m_Shell;
    // The initialiser installs the test shell and keeps the former one. Members are built in
    // declaration order, so m_Shell has to stay declared above this line. The installation happens
    // before SetUp, so the player is created with the shell already in place.
    IPersoShell* m_pPreviousShell = SetPersoShell(&m_Shell);
};

// The item stays under the player's feet throughout. The change from the take prompt to the revive
// prompt is therefore a matter of precedence and not of the item going away.
TEST_F(PersoInteraction, ATeammateInLastStandComesBeforeAnItemUnderFoot)
{
    Object(10300, 2002, SVec3(0, 0, 0));
    Frame();
    EXPECT_EQ(m_pPlayer->GetInteraction().nPrompt, e_Prompt_Take);
    EXPECT_EQ(m_pPlayer->GetInteraction().nItem, 5);

    m_pOther = std::make_unique<CPersonnage>();
    const float a[3] = {99.0f, 0.0f, 0.0f};
    m_pOther->SetPosition(a, false);
    // The teammate gets the same owner id as the player before it enters last stand.
    m_pOther->SetOwner(0);
    m_pOther->EnterLastStand(0, &kFacingZ);
    Frame();
    EXPECT_EQ(m_pPlayer->GetInteraction().nPrompt, e_Prompt_Revive) << "99 units away";
    m_keys.Down(kKeyUse);
    Frame();
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Interact) << "the use input starts the revive";
    EXPECT_EQ(m_pPlayer->GetInteract().nMode, SPersoInteract::kModeRevive);
}

TEST_F(PersoInteraction, AFullInventoryShowsTheItemButTakesNothing)
{
    // Built without the answering half: what matters here is the object's event log, which shows
    // whether a pick-up was asked for.
    CTestEntity* pLog = Active(10301, 0, 2002);
    auto* pEvents = new CTestComponent(43, 0);
    pLog->AddComponent(pEvents);
    m_Grid.Add(pLog, SVec3(10, 0, 0));
    SInventory& bag = m_pPlayer->GetInventory()->GetInventory();
    SItemStack stack = MakeItemStack(0, 1, e_StackPlain);
    // Fills the bag whatever its size. The assertion ends the test if an add is refused while the
    // bag still reports room, so the loop cannot run forever.
    while (!bag.IsFull())
        ASSERT_GE(bag.Add(stack, true), 0);
    Frame();
    EXPECT_EQ(m_pPlayer->GetInteraction().nPrompt, e_Prompt_Take) << "the prompt still shows";
    m_keys.Down(kKeyUse);
    Frame();
    EXPECT_TRUE(pEvents->Gameplay()->log.events.empty()) << "no pick-up asked";

    // Taking out the first entry makes room. The key is then released and its inhibit run down,
    // since a key still held from the refused try would not be a new press.
    bag.Remove(bag.MakeHandle(0), -1);
    m_keys.Up(kKeyUse);
    for (int i = 0; i < 8; ++i)
        m_keys.Hold();
    m_keys.Down(kKeyUse);
    Frame();
    // The comparison covers the whole log, so it also shows that the new press asked once and that
    // the refused one left nothing behind.
    EXPECT_EQ(pEvents->Gameplay()->log.events, std::vector<uint16_t>{261}) << "with room: event 261";
}

TEST_F(PersoInteraction, ALockWithoutTheSkillIsDroppedAndAsksForTheTutorial)
{
    CObjectAnswers* pChest = Object(10302, 2001, SVec3(0, 0, 60));
    // The answers to message 183 always report the lock as pickable, so what refuses the chest
    // here is the player's missing skill and not the kind of lock.
    pChest->bLocked = 1;
    // Tutorial requests reach the player's own components as message 145, so a logging component
    // on the player is enough to see them.
    auto* pTutorials = new CTestComponent(43, 0);
    m_pPlayer->AddComponent(pTutorials);
    Frame();
    EXPECT_EQ(m_pPlayer->GetInteraction().nPrompt, e_Prompt_MissingSkill);
    // The prompt and the target are separate: the text still tells the player why, while the empty
    // kind leaves the use input nothing to act on.
    EXPECT_EQ(m_pPlayer->GetInteraction().nKind, e_Interaction_None) << "the target is dropped";
    const auto& messages = pTutorials->Gameplay()->log.messages;
    EXPECT_NE(std::find(messages.begin(), messages.end(), 145), messages.end()) << "tutorial 17 requested";
    m_keys.Down(kKeyUse);
    Frame();
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Free) << "the use input does nothing";
}

TEST_F(PersoInteraction, TrapsAreHiddenWhileTheCampIsUnderAttack)
{
    CObjectAnswers* pTrap = Object(10303, kEntityTypeCampTrap, SVec3(0, 0, 300));
    // The trap lies 300 units ahead, much farther than the other objects in these tests, so the
    // player is turned to face it explicitly.
    const float aFacing[3] = {0.0f, 0.0f, 1.0f};
    m_pPlayer->SetDirection(aFacing);
    Frame();
    EXPECT_EQ(m_pPlayer->GetInteraction().nPrompt, e_Prompt_Use);
    CCampManager::Get()->SetCampState(CCampManager::kCampUnderAttack);
    Frame();
    EXPECT_EQ(m_pPlayer->GetInteraction().nPrompt, e_Prompt_None);
    // The attack is over before the key goes down, so the one screen counted below belongs to a
    // frame in which the trap was offered again.
    CCampManager::Get()->SetCampState(0);
    m_keys.Down(kKeyUse);
    Frame();
    EXPECT_EQ(pTrap->nScreens, 1) << "the use input opens its screen";
}

TEST_F(PersoInteraction, AnNpcLootNearerThanTheGroundItemReplacesIt)
{
    // The ground item is 60 units away along x. The loot starts at 70 along z and therefore loses.
    Object(10304, 2002, SVec3(60, 0, 0));
    CTestGameplayHalf* pLootEvents = nullptr;
    Loot(10305, SVec3(0, 0, 70), &pLootEvents);
    Frame();
    EXPECT_EQ(m_pPlayer->GetInteraction().nKind, e_Interaction_GroundItem) << "the loot is farther";

    // Nearness is measured on the ground plane: the loot is now 40 away against the item's 60.
    // With the height counted it would be about 155 away (150 up, 40 across) and the ground item
    // would still win.
    const float aNear[3] = {0.0f, 150.0f, 40.0f};
    m_pLoot->SetPosition(aNear, false);
    Frame();
    EXPECT_EQ(m_pPlayer->GetInteraction().nKind, e_Interaction_NpcLoot) << "nearer, 150 units higher";
    EXPECT_EQ(m_pPlayer->GetInteraction().nItem, 8) << "its item from message 42";
    EXPECT_EQ(m_pPlayer->GetInteraction().nPrompt, e_Prompt_Take);
    m_keys.Down(kKeyUse);
    Frame();
    ASSERT_EQ(pLootEvents->log.events, std::vector<uint16_t>{276});
    const std::vector<uint8_t>& payload = pLootEvents->log.eventPayloads[0];
    // Two bytes of object index and four of taker, packed without padding. The taker starts at
    // offset 2, which is not aligned for an int32_t, so both fields are read with memcpy.
    ASSERT_EQ(payload.size(), 6u);
    int16_t nObject = -1;
    int32_t nTaker = -1;
    std::memcpy(&nObject, payload.data(), 2);
    std::memcpy(&nTaker, payload.data() + 2, 4);
    // The loot's record: the object index (16 bits), then the taker.
    EXPECT_EQ(nObject, 8);
    EXPECT_EQ(nTaker, m_pPlayer->GetNetworkId());

    // Only the height changes, from 150 to 181; the loot is still nearer on the ground plane than
    // the item. The switch back to the ground item is therefore due to height alone.
    const float aHigh[3] = {0.0f, 181.0f, 40.0f};
    m_pLoot->SetPosition(aHigh, false);
    Frame();
    EXPECT_EQ(m_pPlayer->GetInteraction().nKind, e_Interaction_GroundItem) << "181 units higher is out of reach";
}

TEST_F(PersoInteraction, AGroundObjectNearerThanTheGroundItemIsOfferedInItsPlace)
{
    CWorldItemManager* pObjects = CWorldItemManager::Create();
    ASSERT_NE(pObjects, nullptr);
    // The first definition added gets index 0, and the laid events refer to it through nDefinition
    // = 0.
    ASSERT_EQ(CObjectList::Get().Add("ID_ROPE", 7), 0);
    Object(10307, 2002, SVec3(60, 0, 0));
    // Lays one object and returns the manager's result; the loop takes a negative one as a
    // failure. The height is relative to the player's feet, while x and z are world coordinates.
    const auto lay = [&](int32_t nWorldId, const SVec3& v) {
        SWorldItemEvent event;
        event.nDefinition = 0;
        event.nWorldId = nWorldId;
        // Heights from the player's feet, which may drift a little on the test's empty floor.
        event.aPosition[0] = v.x, event.aPosition[1] = v.y + m_pPlayer->GetLogicalPosition().y, event.aPosition[2] = v.z;
        return pObjects->Add(event, 0.0f);
    };
    const float fTop = m_pPlayer->GetHeight() + 80.0f; // the highest an object may lie above the feet
    const struct
    {
        SVec3 v;
        // False makes the loop call UpdateObject on the object after laying it, which hides it
        // before the frame runs.
        bool bShown;
        // The prompt is the same for both sources, so the kind and the target tell which one was
        // chosen.
        int32_t nKind;
        const char* pWhy;
    } cases[] = {
        {SVec3(0, 0, 80), true, e_Interaction_GroundItem, "the ground item is nearer"},
        {SVec3(0, 0, 30), true, e_Interaction_GroundObject, "the object is nearer"},
        {SVec3(0, 0, 30), false, e_Interaction_GroundItem, "a hidden object is not offered"},
        {SVec3(0, -100, 30), true, e_Interaction_GroundItem, "100 units below the feet"},
        {SVec3(0, fTop + 20.0f, 30), true, e_Interaction_GroundItem, "above the player's reach"},
        {SVec3(0, 60, 30), true, e_Interaction_GroundObject, "within the player's reach"},
    };
    // Raised before each use, so the six cases get the ids 41 to 46 and no case can be satisfied
    // by an id left from an earlier one.
    int32_t nWorldId = 40;
    for (const auto& c : cases)
    {
        ASSERT_GE(lay(++nWorldId, c.v), 0);
        if (!c.bShown)
            pObjects->UpdateObject(nWorldId, 0, 100.0f);
        Frame();
        const SPersoInteraction& t = m_pPlayer->GetInteraction();
        EXPECT_EQ(t.nKind, c.nKind) << c.pWhy;
        EXPECT_EQ(t.nPrompt, e_Prompt_Take) << c.pWhy;
        // The target holds a world id for an object of the manager and a network id for a ground
        // item, so a reader has to look at the kind first.
        EXPECT_EQ(t.nTarget, c.nKind == e_Interaction_GroundObject ? nWorldId : 10307) << c.pWhy;
        // Removed after each case, so the next one starts with the ground item alone.
        pObjects->Remove(nWorldId);
    }
    // The item manager and the object list are process-wide, so both are emptied here before
    // another test uses them.
    CWorldItemManager::Destroy();
    CObjectList::Get().Clear();
}

TEST_F(PersoInteraction, AHeldItemIsOfferedOnlyWhileItsHolderLetsItGo)
{
    CObjectAnswers* pHeld = Object(10306, 2017, SVec3(0, 0, 50));
    // The holder answers the item query from the start, yet the first frame shows no prompt.
    // Knowing the item is not enough without the yes to message 198.
    pHeld->nItem = 12;
    Frame();
    EXPECT_EQ(m_pPlayer->GetInteraction().nPrompt, e_Prompt_None);
    pHeld->bTakeable = 1;
    Frame();
    EXPECT_EQ(m_pPlayer->GetInteraction().nPrompt, e_Prompt_Take);
    EXPECT_EQ(m_pPlayer->GetInteraction().nItem, 12);
}

TEST_F(PersoInteraction, AnOfferedUseGoesBackToTheComponentsAndTheChatMenu)
{
    auto* pHalf = new COfferingHalf;
    m_pPlayer->AddComponent(new CGameComponent(43, pHalf, nullptr));
    struct SCase
    {
        uint8_t bFirst, bSecond;
        int32_t nVariant, nEntries, nPrompt;
        bool bTwoChoice;
    };
    // With only the first use offered, the variant picks the prompt (0 or 3 here). The second use
    // alone and both together have prompts of their own. Two choices need both uses and more than
    // one chat menu entry: the same offer with one entry keeps Offered3 but loses the second
    // choice. With neither use offered the variant counts for nothing.
    const SCase cases[] = {
        {1, 0, 0, 2, e_Prompt_Offered0, false}, {1, 0, 3, 2, e_Prompt_Offered1, false},
        {0, 1, 0, 2, e_Prompt_Offered2, false}, {1, 1, 0, 2, e_Prompt_Offered3, true},
        {1, 1, 0, 1, e_Prompt_Offered3, false}, {0, 0, 1, 2, e_Prompt_None, false},
    };
    for (const SCase& c : cases)
    {
        pHalf->offer = SOfferedUse{c.bFirst, c.bSecond, c.nVariant};
        m_Shell.nEntries = c.nEntries;
        Frame();
        EXPECT_EQ(m_pPlayer->GetInteraction().nPrompt, c.nPrompt) << int(c.bFirst) << int(c.bSecond) << c.nVariant;
        EXPECT_EQ(m_pPlayer->GetInteraction().bTwoChoice != 0, c.bTwoChoice) << int(c.bFirst) << int(c.bSecond);
    }

    // Variant 4 appears in no earlier case, so finding it in the taken offer proves that the
    // current offer went back.
    pHalf->offer = SOfferedUse{1, 1, 4};
    Frame();
    m_keys.Down(kKeyChat);
    Frame();
    EXPECT_EQ(m_Shell.openings, std::vector<bool>{true}) << "the chat menu opens in its second mode";
    // The chat key is let go and its inhibit run out before the use key goes down, so the second
    // press is read by itself.
    Release(kKeyChat);
    m_keys.Down(kKeyUse);
    Frame();
    // A size of one also shows that opening the chat menu did not take the offer.
    ASSERT_EQ(pHalf->taken.size(), 1u) << "message 152 takes the offer";
    EXPECT_EQ(pHalf->taken[0].nVariant, 4);
}
} // namespace

namespace
{
// The prompts' texts named in a text header, as the language files give them.
class PersoPrompt : public PersoInteraction
{
protected:
    void SetUp() override
    {
        PersoInteraction::SetUp();
        // The process id in the name keeps test processes that run side by side from overwriting
        // each other's header.
        m_Header = std::filesystem::path(::testing::TempDir()) / ("prompts_" + std::to_string(::getpid()) + ".h");
        FILE* f = std::fopen(m_Header.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("#define TEXT_PROMPT_TAKE 0x1024101\n#define TEXT_PROMPT_OFFERED_USE_2 0x1024102\n"
                   "#define TEXT_PROMPT_OFFERED_USE_3 0x1024103\n", f);
        std::fclose(f);
        m_pTable = std::make_unique<CTextTable>();
        // The file was closed just before, so its buffered text is on disk when the table reads
        // it.
        ASSERT_TRUE(m_pTable->Parse(m_Header.c_str()));
    }
    void TearDown() override
    {
        m_pTable.reset();
        std::error_code ec;
        // The error_code overload does not throw, so a header that is already gone cannot
        // interrupt the teardown before the base fixture runs.
        std::filesystem::remove(m_Header, ec);
        PersoInteraction::TearDown();
    }
    std::filesystem::path m_Header;
    // No test hands the table to the player. It only has to be parsed and alive while prompts are
    // drawn.
    std::unique_ptr<CTextTable> m_pTable;
};

TEST_F(PersoPrompt, TheFoundPromptIsDrawnBrightOverThePlayerWithTheUseInput)
{
    // An x other than zero, so the expected screen x of 40 shows that the prompt follows the
    // player and is not drawn at the origin.
    const float a[3] = {40.0f, 0.0f, 0.0f};
    m_pPlayer->SetPosition(a, false);
    Object(10310, 2002, SVec3(40, 0, 20));
    Frame();
    ASSERT_EQ(m_Shell.prompts.size(), 1u);
    const CChatShell::SPromptLine& line = m_Shell.prompts[0];
    EXPECT_EQ(line.nTextId, 0x1024101) << "the take prompt's text";
    EXPECT_FLOAT_EQ(line.x, 40.0f);
    EXPECT_FLOAT_EQ(line.y, -(180.0f + CPersonnage::kPromptLift)) << "above the player's height";
    EXPECT_EQ(line.nLine, 0);
    EXPECT_EQ(line.nSuffix, -1);
    EXPECT_EQ(line.sKey, CPersonnage::kPadUseButtonCode) << "a pad player sees its button";
    EXPECT_EQ(line.nTextAlpha, 255);
    EXPECT_EQ(line.nBoxAlpha, 85) << "the box at a third";

    m_Shell.prompts.clear();
    // Only the input mode changes between the two frames, so the new key text comes from the mode
    // and not from another target.
    m_pPlayer->SetKeyboardMouseMode(true);
    Frame();
    ASSERT_EQ(m_Shell.prompts.size(), 1u);
    EXPECT_EQ(m_Shell.prompts[0].sKey, CPersonnage::kUseKeyCode) << "keyboard and mouse: the bound key";

    // Nothing to offer: no prompt.
    m_Shell.prompts.clear();
    // The temporary array lives until the end of the full statement, so the pointer from data() is
    // valid during the call.
    m_pPlayer->SetPosition(std::array<float, 3>{4000.0f, 0.0f, 0.0f}.data(), false);
    Frame();
    EXPECT_TRUE(m_Shell.prompts.empty());
}

TEST_F(PersoPrompt, DimPromptsBehindTheCameraAndTwoChoices)
{
    struct SCase
    {
        bool bBright;
        float z;            // the player's depth: below -500 behind the camera
        size_t nLines;
        uint8_t nText, nBox;
    };
    // The box has a third of the text's alpha: 255 / 3 = 85 when bright and 84 / 3 = 28 when dim.
    // The last row expects no line at all, so its two alphas are never compared.
    const SCase kCases[] = {{true, 0.0f, 1, 255, 85}, {false, 0.0f, 1, 84, 28}, {true, -600.0f, 0, 0, 0}};
    for (const SCase& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << "bright " << c.bBright << " depth " << c.z);
        m_Shell.prompts.clear();
        const float a[3] = {0.0f, 0.0f, c.z};
        m_pPlayer->SetPosition(a, false);
        // Called directly, without a frame, so no search for a target runs and the one line
        // recorded is this call's own.
        m_pPlayer->DrawPrompt(0x1024101, nullptr, false, c.bBright);
        ASSERT_EQ(m_Shell.prompts.size(), c.nLines);
        if (c.nLines)
        {
            EXPECT_EQ(m_Shell.prompts[0].nTextAlpha, c.nText);
            EXPECT_EQ(m_Shell.prompts[0].nBoxAlpha, c.nBox);
            EXPECT_EQ(m_Shell.prompts[0].sKey, "") << "no key asked";
        }
    }

    // Both offered uses with a chat menu of several entries: a second line for the second choice, with
    // the use action's second binding.
    auto* pOffering = new COfferingHalf;
    // Both uses are offered and the shell still has its default of two entries, which together
    // make the two-choice prompt.
    pOffering->offer = SOfferedUse{1, 1, 0};
    m_pPlayer->AddComponent(new CGameComponent(43, pOffering, nullptr));
    m_pPlayer->SetKeyboardMouseMode(true);
    m_Shell.prompts.clear();
    const float a[3] = {0.0f, 0.0f, 0.0f};
    m_pPlayer->SetPosition(a, false);
    Frame();
    ASSERT_EQ(m_Shell.prompts.size(), 2u);
    EXPECT_EQ(m_Shell.prompts[0].nTextId, 0x1024103) << "both choices";
    EXPECT_EQ(m_Shell.prompts[1].nLine, 1);
    EXPECT_EQ(m_Shell.prompts[1].nTextId, 0x1024102) << "the second choice";
    EXPECT_EQ(m_Shell.prompts[1].sKey, CPersonnage::kSecondUseKeyCode);
}

TEST_F(PersoPrompt, TheHeadMessageRisesAndFadesInItsLastThreeQuarterSecond)
{
    // The frame time is global. It is saved here and put back at the end, so later tests run with
    // the value they expect.
    const float fFrameBefore = GetGameFrameTime();
    SetGameFrameTime(0.5f);
    m_pPlayer->ShowMessage(0x1024FA0);
    struct SStep
    {
        float fAlpha; // -1: no longer drawn
        float fRise;
    };
    // The timer at 1.0, 0.5 and 0 after each half second.
    const SStep kSteps[] = {{1.0f, 0.0f}, {1.0f - 0.25f / 0.75f, 50.0f * 0.25f / 0.75f}, {-1.0f, 0.0f}};
    for (const SStep& step : kSteps)
    {
        m_Shell.prompts.clear();
        m_pPlayer->UpdateInstance();
        std::vector<CChatShell::SPromptLine> lines;
        // Picks out the message by its text id, so another prompt drawn by the same update cannot
        // upset the count.
        for (const CChatShell::SPromptLine& line : m_Shell.prompts)
            if (line.nTextId == 0x1024FA0)
                lines.push_back(line);
        if (step.fAlpha < 0.0f)
        {
            EXPECT_TRUE(lines.empty()) << "the message is over";
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].nTextAlpha, uint8_t(std::lround(255.0f * step.fAlpha)));
        // Screen y falls as a point rises, so the rise is subtracted from the resting place above
        // the head.
        EXPECT_NEAR(lines[0].y, -(180.0f + CPersonnage::kPromptLift) - step.fRise, 1e-3f);
        EXPECT_EQ(lines[0].sKey, "");
    }
    SetGameFrameTime(fFrameBefore);
}

TEST_F(PersoInteraction, AWaterSourceWithinReachIsOfferedAndTheUseInputStartsTheDrink)
{
    // The current world is a global pointer. It is kept here so the test can put it back after its
    // own flat world is gone.
    CKelvarWorld* pPreviousWorld = g_pKelvarWorld;
    std::unique_ptr<CKelvarWorld> pWorld = MakeFlatLevelWorld();
    auto* pWater = new CFireWaterGenerator(CFireWaterGenerator::e_Water);
    pWater->m_vPosition = SVec3(150.0f, 0.0f, 0.0f);
    ASSERT_TRUE(pWorld->PlaceInstance(7, pWater));
    pWater->Reset();
    pWater->LinkToCell();
    Frame();
    EXPECT_EQ(m_pPlayer->GetInteraction().nKind, e_Interaction_None) << "150 units: out of its reach";

    pWater->m_vPosition = SVec3(60.0f, 0.0f, 0.0f);
    // Changing the position alone is not enough: the source is reset and linked again, so the cell
    // it is registered in matches the place it was moved to.
    pWater->Reset();
    pWater->LinkToCell();
    Frame();
    EXPECT_EQ(m_pPlayer->GetInteraction().nKind, e_Interaction_WaterSource);
    EXPECT_EQ(m_pPlayer->GetInteraction().nPrompt, e_Prompt_Use);
    m_keys.Down(kKeyUse);
    Frame();
    // Without animations the drink fires and ends within the frame.
    EXPECT_EQ(m_pPlayer->GetInteract().nMode, SPersoInteract::kModeDrink);
    EXPECT_EQ(m_pPlayer->GetInteract().vTarget, SVec3(60.0f, 0.0f, 0.0f)) << "turning to the source";
    EXPECT_EQ(m_pPlayer->GetInteract().bPendingGive, 1) << "the source was asked for water";
    // The world is destroyed first and the global then returns to its former value, so it is not
    // left pointing at the freed world.
    pWorld.reset();
    g_pKelvarWorld = pPreviousWorld;
}
} // namespace
