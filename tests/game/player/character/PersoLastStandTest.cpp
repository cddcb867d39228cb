// Last stand: alone and without a chance it lasts one second and ends in death; a teammate's revival
// (event 255 from a peer) restores the share of life it carries and the player gets up; giving up shows
// its prompt and its hold progress; in a team the dead wait and respawn beside a standing teammate, the
// last death ends the game, and the NPCs that hunted the dead player drop it; the downed pose blends two
// directional aims.
#include "support/TestPersoShell.h"
#include "../PlayerEntityFixture.h"
#include "../PlayerItemsFixture.h"
#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/input/KeyboardFakeInput.h"
#include "engine/foundation/input/PaddleManager.h"
#include "game/data/config/TuningFile.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/quests/QuestTracker.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/player/character/PersoComponents.h"
#include "engine/foundation/math/MathConstants.h"
#include "game/entities/session/MenuIds.h"

#include <string>
#include <vector>

namespace
{
// The HUD's hold-progress display as the shell shows it: the last fill of each display, and which are free.
class CHoldShell : public CTestPersoShell
{
public:
    // A negative number asks for a new display, and the answer is its index in the two lists. The
    // caller has to pass that index back on later frames, or each frame would open another
    // display.
    int32_t ShowHoldProgress(CPersonnage*, int32_t nDisplay, float fFill) override
    {
        if (nDisplay < 0)
        {
            nDisplay = int32_t(fills.size());
            fills.push_back(0.0f);
            freed.push_back(false);
        }
        fills[size_t(nDisplay)] = fFill;
        return nDisplay;
    }
    // Marks the display instead of removing it, so the indexes of the others stay valid and a test
    // can still read its last fill. An index that was never handed out throws.
    void FreeHoldProgress(int32_t nDisplay) override { freed.at(size_t(nDisplay)) = true; }
    // The screen is the world's x and z; the prompt lines drawn are kept.
    bool ProjectToScreen(const float* p, float* pScreen) const override
    {
        pScreen[0] = p[0];
        pScreen[1] = p[2];
        return true;
    }
    // Keeps just what the tests check. A null key is stored as an empty string, so a test can tell
    // a prompt without a key from one that shows its input.
    void DrawPromptLine(float, float, int32_t nLine, int32_t, int32_t, const char* pKey, uint8_t nAlpha,
                        uint8_t) override
    {
        prompts.push_back({nLine, pKey ? pKey : "", nAlpha});
    }
    struct SPrompt
    {
        int32_t nLine;
        std::string sKey;
        uint8_t nAlpha;
    };
    // fills and freed grow together, and one index names the same display in both.
    std::vector<float> fills;
    std::vector<bool> freed;
    std::vector<SPrompt> prompts;
};

// The menus the game opens.
class CMenuValues : public CTestValues
{
public:
    // Notes the menu instead of opening it, so the test can check which menus were asked for and
    // how often.
    void OpenMenu(int32_t nMenu, CGameEntity*) override { menus.push_back(nMenu); }
    int32_t GetGameMode() const override { return nMode; }
    std::vector<int32_t> menus;
    int32_t nMode = 0;
};

using playertest::CTuningScope;

// Runs the downed player frame by frame. The phases the tests see are 1 while falling, 2 with a
// weapon drawn, 3 while waiting and 6 while getting up.
class PersoLastStand : public playertest::CPlayerEntityTest<CHoldShell>
{
protected:
    // Moves the engine clock by one frame time before each Update, so timers read from the clock
    // and timers counted in frames advance together. Calling it for several players in turn moves
    // the clock once for each of them.
    void Frames(CPersonnage* pPlayer, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            SetEngineClockTime(GetEngineClockTime() + GetGameFrameTime());
            pPlayer->Update(true);
            pPlayer->LateUpdate();
        }
    }
};

TEST_F(PersoLastStand, AloneWithoutAChanceItLastsOneSecond)
{
    SetGameFrameTime(0.05f);
    CPersonnage* pPlayer = Player(20000);
    // The chance decides how long last stand lasts, so the test makes sure there is none before it
    // expects the one second.
    ASSERT_FALSE(pPlayer->HasLastStandChance());
    pPlayer->EnterLastStand(1, nullptr);
    ASSERT_EQ(pPlayer->GetActionState(), e_PersoState_LastStand);
    EXPECT_FLOAT_EQ(pPlayer->GetLife(), 0.0f);
    pPlayer->EnterLastStand(2, nullptr); // refused: already down
    Frames(pPlayer, 1);                  // the fall ends
    EXPECT_EQ(pPlayer->GetLastStandPhase(), 3);
    EXPECT_FLOAT_EQ(pPlayer->GetLastStandTotal(), 1.0f);
    // 19 frames of 0.05 s make 0.95 s, one frame short of the end.
    Frames(pPlayer, 19);
    EXPECT_EQ(pPlayer->GetActionState(), e_PersoState_LastStand) << "0.95 s into the countdown";
    // The first of these frames reaches 1 s, and the second leaves room for rounding in the summed
    // frame times.
    Frames(pPlayer, 2);
    EXPECT_EQ(pPlayer->GetActionState(), e_PersoState_Dying);
    // The refused second call must not count another death.
    EXPECT_EQ(pPlayer->GetDeathCount(), 1);
}

TEST_F(PersoLastStand, ATeammatesRevivalRestoresItsShareAndThePlayerGetsUp)
{
    CPersonnage* pPlayer = Player(20000);
    pPlayer->EnterLastStand(1, nullptr);
    // Four bytes for the float and two for the 16-bit field, which stays zero.
    std::vector<uint8_t> payload(6);
    const float fFactor = 0.25f;
    std::memcpy(payload.data(), &fFactor, 4); // the value travels first, then the 16-bit field
    // Send succeeds because the event is delivered; it is the player who ignores it, as the phase
    // shows.
    ASSERT_TRUE(Send(20000, CPersoComponent_NetworkEvent::e_Event_Revived, payload));
    EXPECT_EQ(pPlayer->GetLastStandPhase(), 1) << "no revival while falling";
    Frames(pPlayer, 1);
    ASSERT_EQ(pPlayer->GetLastStandPhase(), 3);
    // The same payload works now that the fall is over, so the phase alone made the difference.
    ASSERT_TRUE(Send(20000, CPersoComponent_NetworkEvent::e_Event_Revived, payload));
    EXPECT_FLOAT_EQ(pPlayer->GetLife(), pPlayer->GetMaxLife() * 0.25f);
    // Phase 6 is the getting up. Life is already restored here, but the player is free again only
    // after the next frame.
    EXPECT_EQ(pPlayer->GetLastStandPhase(), 6);
    Frames(pPlayer, 1);
    EXPECT_EQ(pPlayer->GetActionState(), e_PersoState_Free);
    EXPECT_FALSE(pPlayer->IsDown());
    EXPECT_TRUE(pPlayer->IsRespawned());
}

TEST_F(PersoLastStand, HoldingUseForOneAndAHalfSecondsGivesUp)
{
    testsupport::CTempRunFolder run;
    const CTuningScope tuning({{117, 10.0f}}); // last stand lasts 10 s
    ASSERT_TRUE(tuning.IsLoaded());
    SWorldDescriptionData world = playertest::GearWorld();
    SItemData syringe{"ID_SYRINGE", "", "Potion"};
    // The ReviveHealth bonus is what makes this potion a revival item; its id plays no part.
    syringe.statBonuses = {{"ReviveHealth", 50.0f}};
    world.items.push_back(syringe);
    CGameDataXML data;
    ASSERT_TRUE(WriteWorldDescription(run.File("WDM2_Test.xml").c_str(), world) &&
                data.LoadWorldDescription(run.File("WDM2_Test.xml").c_str()));
    constexpr int kUseKey = 0x12; // E
    inputtest::CFakeInputScope input;
    CPaddleManager manager;
    // Binds input 34, the use input, to the E key of pad 0. The player gets the same pad index
    // below, otherwise the key would not reach him.
    ASSERT_TRUE(manager.SetLinkKeyboard(0, 34, KeyOfScanCode(kUseKey)));
    manager.SetPlayerPaddle(0, 0, 0);
    SetGameFrameTime(0.05f);
    // Lets the manager run a few frames with no key down before the player exists, so that the
    // later press is seen as a new one.
    for (int i = 0; i < 6; ++i)
        manager.Update(GetGameFrameTime());
    CPersonnage* pPlayer = Player(20000);
    pPlayer->SetPadIndex(0);
    // The item has to be in the inventory before the player goes down, because EnterLastStand
    // picks the quick item.
    pPlayer->GetInventory()->GetInventory().Add(MakeItemStack(data.FindObjectIndexByName("ID_SYRINGE"), 1, e_StackPlain), true);
    ASSERT_TRUE(pPlayer->HasLastStandChance()) << "a revival item gives a chance";
    pPlayer->EnterLastStand(1, nullptr);
    EXPECT_GE(pPlayer->GetQuickItem(), 0) << "the revival item is chosen for quick use";
    // The input is updated before the player, so a key pressed in the test already counts in the
    // same frame.
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i)
        {
            manager.Update(GetGameFrameTime());
            Frames(pPlayer, 1);
        }
    };
    frames(1);
    ASSERT_EQ(pPlayer->GetLastStandPhase(), 3);
    // The prompt is checked one frame after the fall ends, when the player has run a frame in
    // phase 3.
    frames(1);
    EXPECT_TRUE(pPlayer->IsGiveUpPromptShown());
    EXPECT_TRUE(m_Shell.fills.empty()) << "no hold progress before use is held";
    input.m_backend.Key(kUseKey, true);
    frames(28); // 1.4 s
    ASSERT_EQ(m_Shell.fills.size(), 1u);
    // 1.4 of 1.5 s fills about 0.93. The tolerance of 0.04 allows for one frame more or less,
    // which is 0.05 / 1.5, or about 0.033.
    EXPECT_NEAR(m_Shell.fills[0], 1.4f / 1.5f, 0.04f);
    EXPECT_FALSE(m_Shell.freed[0]);
    input.m_backend.Key(kUseKey, false);
    // Two frames let the release pass through the manager and the player before the fill is
    // checked.
    frames(2);
    EXPECT_EQ(pPlayer->GetActionState(), e_PersoState_LastStand) << "released at 1.4 s";
    EXPECT_TRUE(m_Shell.freed[0]) << "releasing frees the display";
    EXPECT_FLOAT_EQ(pPlayer->GetGiveUpFill(), 0.0f);
    input.m_backend.Key(kUseKey, true);
    // 31 frames make 1.55 s, just over the hold time, and count from zero because the release
    // cleared the fill.
    frames(31);
    // About 3.2 s of the 10 s have passed by now, so the death comes from the hold and not from
    // the countdown running out.
    EXPECT_EQ(pPlayer->GetActionState(), e_PersoState_Dying) << "held 1.5 s";
    EXPECT_FALSE(pPlayer->IsGiveUpPromptShown());
    ASSERT_EQ(m_Shell.fills.size(), 2u) << "the hold starts a new display";
    EXPECT_TRUE(m_Shell.freed[1]) << "dying frees it";
}

// The player's own level (1, as its level component answers it) bounds the revival items that count.
TEST_F(PersoLastStand, ARevivalItemCountsUpToThePlayersLevelOnly)
{
    testsupport::CTempRunFolder run;
    SWorldDescriptionData world = playertest::GearWorld();
    const struct
    {
        // The items differ just in their lowest level, 0, 1 and 2, with 10 as the highest. For a
        // player of level 1 the first two count, the second exactly on the limit, and the third
        // does not.
        const char* pId;
        int32_t nLevel;
        bool bChance;
    } cases[] = {{"ID_SYRINGE_0", 0, true}, {"ID_SYRINGE_1", 1, true}, {"ID_SYRINGE_2", 2, false}};
    for (const auto& c : cases)
    {
        SItemData syringe{c.pId, "", "Potion"};
        syringe.statBonuses = {{"ReviveHealth", 50.0f}};
        syringe.nLevelMin = c.nLevel;
        syringe.nLevelMax = 10;
        world.items.push_back(syringe);
    }
    CGameDataXML data;
    ASSERT_TRUE(WriteWorldDescription(run.File("WDM2_Test.xml").c_str(), world) &&
                data.LoadWorldDescription(run.File("WDM2_Test.xml").c_str()));
    int32_t nId = 20000;
    for (const auto& c : cases)
    {
        // Each row gets its own player, so no syringe or downed state is carried over from the row
        // before.
        CPersonnage* pPlayer = Player(nId++);
        ASSERT_EQ(pPlayer->QueryLevel(), 1);
        // Checked before the item is added, so the chance found afterwards can come from nothing
        // but the syringe.
        ASSERT_FALSE(pPlayer->HasLastStandChance());
        pPlayer->GetInventory()->GetInventory().Add(MakeItemStack(data.FindObjectIndexByName(c.pId), 1, e_StackPlain), true);
        EXPECT_EQ(pPlayer->HasLastStandChance(), c.bChance) << c.pId;
        pPlayer->EnterLastStand(1, nullptr);
        // The quick item follows the same level rule as the chance. An item that is too high must
        // not be chosen, and the index then stays negative.
        EXPECT_EQ(pPlayer->GetQuickItem() >= 0, c.bChance) << c.pId << ": chosen for quick use";
    }
}

// With LastStandPossibility (a running potion) a downed player draws a handgun-type weapon (WeaponType 1
// or 2) into the hands; with only another firearm he waits in phase 3.
TEST_F(PersoLastStand, OnlyAHandgunTypeWeaponIsDrawnInLastStand)
{
    testsupport::CTempRunFolder run;
    SWorldDescriptionData world = playertest::GearWorld();
    SItemData chance{"ID_LAST_CHANCE", "", "Potion"};
    // LastStandPossibility gives the chance to fight on while downed, and 100 s of effect outlasts
    // the few frames run here.
    chance.statBonuses = {{"LastStandPossibility", 1.0f}, {"EffectTime", 100.0f}};
    SItemData pistol{"ID_PISTOL", "", "Weapon"};
    pistol.sAnimSet = "ANIMSET_GUN";
    pistol.slots = {"SLOT_WEAPON_01"};
    pistol.sWeaponType = "WEAPON_TYPE_GUN_BULLET";
    world.items.push_back(chance);
    world.items.push_back(pistol);
    CGameDataXML data;
    ASSERT_TRUE(WriteWorldDescription(run.File("WDM2_Test.xml").c_str(), world) &&
                data.LoadWorldDescription(run.File("WDM2_Test.xml").c_str()));
    SetGameFrameTime(0.05f);
    // Both weapons sit in the same slot and both players run the same potion, so the weapon's type
    // alone decides between waiting in phase 3 and drawing in phase 2.
    const struct
    {
        const char* pWeapon; // ID_GUN is the fixture's shotgun
        int32_t nPhase;
    } cases[] = {{"ID_GUN", 3}, {"ID_PISTOL", 2}};
    int32_t nId = 20000;
    for (const auto& c : cases)
    {
        CPersonnage* pPlayer = Player(nId++);
        SInventory& inventory = pPlayer->GetInventory()->GetInventory();
        // Add returns the index of the new stack, and the equipment slot refers to the weapon by
        // that index.
        const int32_t nWeapon = inventory.Add(MakeItemStack(data.FindObjectIndexByName(c.pWeapon), 1, e_StackWeapon), true);
        pPlayer->GetEquipment().SetSlotItem(e_Slot_Weapon_01, nWeapon);
        // The message works both ways: the first four bytes carry the potion's item index in, and
        // byte 4 comes back non-zero if the potion has started.
        uint8_t aOffer[8] = {};
        const int32_t nPotion = data.FindObjectIndexByName("ID_LAST_CHANCE");
        std::memcpy(aOffer, &nPotion, sizeof(nPotion));
        pPlayer->SendGameplayMessage(CPersoComponent_Potion::kMessageStart, aOffer, sizeof(aOffer));
        ASSERT_NE(aOffer[4], 0) << "the potion runs";
        // The potion has to run before this call, since the chance it gives is what lets the
        // weapon be drawn.
        pPlayer->EnterLastStand(1, nullptr);
        Frames(pPlayer, 1); // the fall ends
        EXPECT_EQ(pPlayer->GetLastStandPhase(), c.nPhase) << c.pWeapon;
    }
}

TEST_F(PersoLastStand, TheGiveUpPromptGoesWhenLessThanOneAndAHalfSecondsAreLeft)
{
    const CTuningScope tuning({{117, 10.0f}});
    ASSERT_TRUE(tuning.IsLoaded());
    SetGameFrameTime(0.05f);
    CPersonnage* pPlayer = Player(20000);
    // The qualified name picks the entity fixture's list, which tells the game who is in the team.
    // The plain m_Players used in FramesUntil is another list, the one that owns the players made
    // here.
    EntityLayerTest::m_Players.players = {{pPlayer, 0}, {Player(20001), 0}}; // a team: the full time
    pPlayer->EnterLastStand(1, nullptr);
    Frames(pPlayer, 2);
    EXPECT_TRUE(pPlayer->IsGiveUpPromptShown());
    // Sets the time left by hand. One frame brings it to 1.51 s, still enough for a hold of 1.5 s.
    pPlayer->SetLastStandPhase(3, 1.56f);
    // The earlier frames have drawn the prompt too, so the list is emptied to count the lines of a
    // single frame.
    m_Shell.prompts.clear();
    Frames(pPlayer, 1);
    EXPECT_TRUE(pPlayer->IsGiveUpPromptShown()) << "1.51 s left";
    ASSERT_EQ(m_Shell.prompts.size(), 1u) << "its prompt box is drawn over the player";
    EXPECT_EQ(m_Shell.prompts[0].nAlpha, 255);
    EXPECT_FALSE(m_Shell.prompts[0].sKey.empty()) << "with the use input";
    m_Shell.prompts.clear();
    // The time left falls to 1.46 s. A full hold no longer fits, so the prompt goes and nothing is
    // drawn.
    Frames(pPlayer, 1);
    EXPECT_FALSE(pPlayer->IsGiveUpPromptShown());
    EXPECT_TRUE(m_Shell.prompts.empty());
}

// Adds the menus and game mode that the death of a whole team depends on, with helpers that bring
// one player down and run all of them together.
class PersoLastStandTeam : public PersoLastStand
{
protected:
    void SetUp() override
    {
        PersoLastStand::SetUp();
        // m_Menus is a member, so the global pointer set here must be put back in TearDown, before
        // the fixture goes away.
        m_pValues = SetMainGameValues(&m_Menus);
        SetGameFrameTime(0.05f);
    }
    void TearDown() override
    {
        SetMainGameValues(m_pValues);
        PersoLastStand::TearDown();
    }
    // Down with a moment of last stand left.
    void KnockOut(CPersonnage* pPlayer)
    {
        pPlayer->EnterLastStand(1, nullptr);
        Frames(pPlayer, 1);
        // The first frame ended the fall. The 0.01 s left is shorter than the 0.05 s frame, so the
        // next frame brings the player to the dying state without waiting out the countdown.
        pPlayer->SetLastStandPhase(3, 0.01f);
        Frames(pPlayer, 1);
    }
    // Frames of every player until the player reaches the state (at most n).
    void FramesUntil(CPersonnage* pPlayer, int32_t nState, int n = 100)
    {
        // All the players get a frame on each pass, so teammates keep running while one dies. It
        // stops silently after n passes, so the caller has to check the state itself.
        for (int i = 0; i < n && pPlayer->GetActionState() != nState; ++i)
            for (auto& p : m_Players)
                Frames(p.get(), 1);
    }
    CMenuValues m_Menus;
    IMainGameValues* m_pValues = nullptr;
};

TEST_F(PersoLastStandTeam, TheSecondDeathOfTwoPlayersOpensTheGameOverScreen)
{
    // Entry 126 is the respawn time, here long enough for the first player to stay dead until the
    // second one dies.
    const CTuningScope tuning({{126, 5.0f}});
    ASSERT_TRUE(tuning.IsLoaded());
    CPersonnage* pFirst = Player(20000);
    CPersonnage* pSecond = Player(20001);
    EntityLayerTest::m_Players.players = {{pFirst, 0}, {pSecond, 0}};
    KnockOut(pFirst);
    ASSERT_EQ(pFirst->GetActionState(), e_PersoState_Dying);
    FramesUntil(pFirst, e_PersoState_Dead);
    ASSERT_EQ(pFirst->GetActionState(), e_PersoState_Dead);
    EXPECT_TRUE(m_Menus.menus.empty()) << "a teammate still stands";
    // The countdown has just started, and the tolerance of 0.06 covers the one frame of 0.05 s
    // that may already have run.
    EXPECT_NEAR(pFirst->GetRespawnCountdown(), 5.0f, 0.06f);
    KnockOut(pSecond);
    FramesUntil(pSecond, e_PersoState_Dead);
    ASSERT_EQ(pSecond->GetActionState(), e_PersoState_Dead);
    // Comparing the whole list shows that the screen opens once, and not on each frame that both
    // players are dead.
    EXPECT_EQ(m_Menus.menus, std::vector<int32_t>{kMenuGameOver});
    // A huge countdown stands for no respawn at all, since there is no living teammate to place
    // the player beside.
    EXPECT_GT(pSecond->GetRespawnCountdown(), 1000000.0f) << "nobody is left to respawn beside";
}

TEST_F(PersoLastStandTeam, ARespawnPicksTheTeammateStandingOverOneInLastStand)
{
    const CTuningScope tuning({{126, 0.5f}});
    ASSERT_TRUE(tuning.IsLoaded());
    CPersonnage* pDead = Player(20000);
    CPersonnage* pDown = Player(20001);
    CPersonnage* pStanding = Player(20002);
    // The downed player comes before the standing one in the list, so picking simply the first
    // teammate would give the wrong one.
    EntityLayerTest::m_Players.players = {{pDead, 0}, {pDown, 0}, {pStanding, 0}};
    // The two teammates stand at different x, so the position after the respawn tells which one
    // was chosen.
    pDown->TeleportTo(SVec3(500.0f, 0.0f, 0.0f));
    pStanding->TeleportTo(SVec3(1000.0f, 0.0f, 0.0f));
    KnockOut(pDead);
    FramesUntil(pDead, e_PersoState_Dead);
    ASSERT_EQ(pDead->GetActionState(), e_PersoState_Dead);
    // He goes down after the first player has died, so at the moment of the respawn one teammate
    // is in last stand and the other is standing.
    pDown->EnterLastStand(1, nullptr);
    // 20 frames make 1 s, twice the 0.5 s respawn time, and leave the downed teammate still in
    // last stand, as checked below.
    FramesUntil(pDead, e_PersoState_Free, 20);
    EXPECT_EQ(pDead->GetActionState(), e_PersoState_Free);
    EXPECT_TRUE(pDead->IsRespawned());
    EXPECT_FLOAT_EQ(pDead->GetLogicalPosition().x, 1000.0f);
    EXPECT_EQ(pDown->GetActionState(), e_PersoState_LastStand);
}

// Out of the camp, a quest that holds the dead stops the respawn countdown while the level's tracker follows
// it; back in the camp's mode the countdown runs again and the player respawns.
TEST_F(PersoLastStandTeam, TheLevelsQuestHoldsTheDeadOutOfTheCamp)
{
    const CTuningScope tuning({{126, 0.5f}});
    ASSERT_TRUE(tuning.IsLoaded());
    // Makes a database just when none is there yet, and keeps it for the length of the test. An
    // existing one is used as it is and gets the quest added.
    std::unique_ptr<CGameDataXML> pData;
    if (!CGameDataXML::Get())
        pData = std::make_unique<CGameDataXML>();
    const uint32_t kHolding = HashStringId("QUEST_ID_HOLD_THE_LINE");
    SQuestRecord holding(kHolding, false, -1);
    // This flag is what holds the dead. The single objective stays open, so the quest cannot
    // finish and release them during the test.
    holding.bBlocksRespawn = true;
    holding.nObjectiveCount = 1;
    holding.aObjectives[0].nKind = e_QuestTalk; // never done here
    holding.aObjectives[0].nNpcCount = 1;
    holding.aObjectives[0].aNpcs[0].nNpcId = 3;
    ASSERT_GE(CGameDataXML::Get()->AddQuest(holding), 0);

    CGameEntity_QuestTracker tracker;
    m_pPool->AddEntity(&tracker);
    CPersonnage* pDead = Player(20000);
    CPersonnage* pStanding = Player(20001);
    // Registers network id 10000 for a quest tracker, so that the lookup below binds the tracker
    // already in the pool. The assertion checks that it is this object and not a new one.
    m_pDispatcher->RegisterOwner(0, 10000, kEntityTypeQuestTracker);
    ASSERT_EQ(m_pPool->GetOrCreateForNetworkId(kEntityTypeQuestTracker, 10000), &tracker);
    EntityLayerTest::m_Players.players = {{pDead, 0}, {pStanding, 0}};
    m_Menus.nMode = 2; // a raid
    EXPECT_FALSE(pDead->IsRespawnBlocked()) << "no quest yet";
    // The quest is named by the hash of its id, passed as the same 32 bits in a signed integer,
    // which is why the payload is 4 bytes long.
    int32_t nQuest = static_cast<int32_t>(kHolding);
    tracker.SendGameplayMessage(e_MsgQuestStart, &nQuest, 4);

    KnockOut(pDead);
    FramesUntil(pDead, e_PersoState_Dead);
    ASSERT_EQ(pDead->GetActionState(), e_PersoState_Dead);
    EXPECT_TRUE(pDead->IsRespawnBlocked());
    // 40 frames make 2 s, four times the respawn time, so a countdown that ran at all would have
    // ended.
    FramesUntil(pDead, e_PersoState_Free, 40);
    EXPECT_EQ(pDead->GetActionState(), e_PersoState_Dead) << "two seconds later, still held";
    // The countdown still holds its full value, so it is stopped and not merely kept from ending.
    EXPECT_NEAR(pDead->GetRespawnCountdown(), 0.5f, 1e-4f);

    m_Menus.nMode = 1; // the camp
    // The quest is still running; the change of mode alone lifts the block, and at once.
    EXPECT_FALSE(pDead->IsRespawnBlocked());
    FramesUntil(pDead, e_PersoState_Free, 40);
    EXPECT_EQ(pDead->GetActionState(), e_PersoState_Free) << "respawned";
    EntityLayerTest::m_Players.players.clear();
}

// An NPC of the level hunting a target: it answers message 74 and drops the target on event 284.
class CHunterHalf : public CGC_GameplayInterface
{
public:
    // The reply holds a flag in byte 0 and the target's id in bytes 4 to 7. The length check keeps
    // the write inside the caller's buffer.
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        if (nId == 74 && nLength >= 8)
        {
            uint8_t* p = static_cast<uint8_t*>(pPayload);
            p[0] = nTarget >= 0 ? 1 : 0;
            std::memcpy(p + 4, &nTarget, 4);
        }
    }
    // Event 284 clears the target. Event 283 carries an id in its first four bytes, which is kept
    // so the test can see what the hunter was told to follow.
    void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override
    {
        if (nEventId == 284)
            nTarget = -1;
        if (nEventId == 283 && nLength >= 4)
            std::memcpy(&nFollowed, pData, 4);
    }
    int32_t nTarget = -1;
    int32_t nFollowed = 0;
};

// A minimal NPC: it has a type, a size and the hunting component, and it ignores moves and turns,
// so nothing but the two events can change what the test checks.
class CHunter : public CCharacterMessage
{
public:
    CHunter() : m_pHalf(new CHunterHalf)
    {
        // The type must match the 1000 used when the test registers and looks up the hunters by
        // network id.
        SetEntityType(1000);
        AddComponent(new CGameComponent(90, m_pHalf, nullptr));
    }
    void SetPosition(const float*, bool) override {}
    void GetDirection(float* pOut) override { pOut[0] = 0.0f, pOut[1] = 0.0f, pOut[2] = 1.0f; }
    void SetDirection(const float*) override {}
    float GetRadius() override { return 40.0f; }
    float GetHeight() override { return 180.0f; }
    CHunterHalf* m_pHalf;
};

TEST_F(PersoLastStandTeam, TheNpcsHuntingADeadPlayerDropIt)
{
    CPersonnage* pDead = Player(20000);
    CPersonnage* pOther = Player(20001);
    EntityLayerTest::m_Players.players = {{pDead, 0}, {pOther, 0}};
    CHunter hunters[2];
    const int32_t anIds[2] = {30000, 30001};
    for (int i = 0; i < 2; ++i)
    {
        m_pPool->AddEntity(&hunters[i]);
        m_pPool->SetLoadTimeIds(0);
        // As with the quest tracker, the network id is registered first, so that the lookup binds
        // this hunter and does not create another entity.
        m_pDispatcher->RegisterOwner(0, anIds[i], 1000);
        ASSERT_EQ(m_pPool->GetOrCreateForNetworkId(1000, anIds[i]), &hunters[i]);
        // 7 is no id used here, so a value that is still 7 at the end shows that event 283 did not
        // reach this hunter.
        hunters[i].m_pHalf->nFollowed = 7;
    }
    hunters[0].m_pHalf->nTarget = 20000;
    hunters[1].m_pHalf->nTarget = 20001;
    // The hunters are added between two swaps of the frame lists: the first begins a new frame,
    // and the second makes the hunters visible to the game when the player dies.
    CCharacterMessage::SwapFrameLists();
    hunters[0].AddToLivingList();
    hunters[1].AddToLivingList();
    CCharacterMessage::SwapFrameLists();
    KnockOut(pDead);
    FramesUntil(pDead, e_PersoState_Dead);
    ASSERT_EQ(pDead->GetActionState(), e_PersoState_Dead);
    // The hunters are told through network events, which need a step to arrive, so checking right
    // after the death would be too early.
    Step(2);
    EXPECT_EQ(hunters[0].m_pHalf->nTarget, -1) << "the dead player's hunter drops it";
    // The dropped hunter also gets event 283 with -1, so it is left following no one.
    EXPECT_EQ(hunters[0].m_pHalf->nFollowed, -1);
    EXPECT_EQ(hunters[1].m_pHalf->nTarget, 20001) << "the other hunter keeps its target";
    EXPECT_EQ(hunters[1].m_pHalf->nFollowed, 7);
    CCharacterMessage::SwapFrameLists();
}

TEST_F(PersoLastStand, TheDownedPoseBlendsTheTwoAimsAroundTheHeading)
{
    SetGameFrameTime(0.05f);
    CPersonnage* pPlayer = Player(20000);
    pPlayer->EnterLastStand(1, nullptr);
    // 100 s left keeps the player in the waiting phase, so the pose does not change for another
    // reason during the test.
    pPlayer->SetLastStandPhase(3, 100.0f);
    // The facing is +z (heading 0); headings grow toward +x, the right side.
    const struct
    {
        float fHeading;
        // 254 aims straight ahead, 258 and 262 an eighth of a turn to the right and left of it,
        // and 274 backwards. The numbers do not rise with the heading, so the pairs cannot be
        // worked out by counting.
        int32_t nFirst, nSecond;
        // The weight is how far the heading lies past the last eighth of a turn, measured from the
        // front on either side. For pi - 0.1 that step is at 3/4 pi, which leaves pi/4 - 0.1 and a
        // weight of about 0.87.
        float fWeight;
    } cases[] = {
        {0.1f, 254, 258, 0.1f / (kPi / 4)},
        {2.0f * kPi - 0.1f, 254, 262, 0.1f / (kPi / 4)},
        {kPi / 4 + 0.2f, 258, 282, 0.2f / (kPi / 4)},
        {-(kPi / 4 + 0.2f) + 2.0f * kPi, 262, 266, 0.2f / (kPi / 4)},
        {kPi / 2 + 0.3f, 278, 282, 0.3f / (kPi / 4)},
        {kPi - 0.1f, 278, 274, (kPi / 4 - 0.1f) / (kPi / 4)},
        {kPi + 0.1f, 270, 274, (kPi / 4 - 0.1f) / (kPi / 4)},
    };
    for (const auto& c : cases)
    {
        pPlayer->SetLastStandAimTarget(c.fHeading);
        for (int i = 0; i < 200; ++i) // the heading blends in by a tenth per frame
            pPlayer->UpdateLastStandPose();
        const CPersonnage::SLastStandPose& pose = pPlayer->GetLastStandPose();
        EXPECT_EQ(pose.nFirst, c.nFirst) << c.fHeading;
        EXPECT_EQ(pose.nSecond, c.nSecond) << c.fHeading;
        EXPECT_NEAR(pose.fWeight, c.fWeight, 1e-3f) << c.fHeading;
        // No shot is fired here, so the pose must stay a plain aim.
        EXPECT_FALSE(pose.bShot);
    }
}
} // namespace
