// Quick use of consumables through the quick-use button: the hold time with its bar, the release and
// chained uses, potions the potion component refuses (not consumed, nothing applied), food and medical
// items by state, revival items in last stand only, the flashlight tool that stays in the bag, the
// accepted potions the potions achievement lists counting for its statistic, and the item effects a peer
// sends (event 260).
#include "support/TestPersoShell.h"
#include "game/player/character/Personnage.h"

#include "game/data/quests/AchievementsInfo.h"
#include "game/data/database/GameDataWriter.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/presentation/HudProgressGauge.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/network/NetworkEntityEvent.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/player/character/PersoComponents.h"
#include "game/player/character/PersoJaugesComponent.h"
#include "game/data/database/StringId.h"
#include "game/player/character/PersoShell.h"
#include "../PlayerItemsFixture.h"
#include "../PlayerPadKeys.h"
#include "game/player/character/PadGoals.h"

#include "game/entities/session/GameSession.h"

#include "game/player/network/PollEffects.h"

#include <gtest/gtest.h>

#include <memory>
#include <tinyxml2.h>

namespace
{
const SVec3 kFacingZ(0.0f, 0.0f, 1.0f);
constexpr int kKeyQuick = 0x10; // Q
constexpr float kStep = playertest::CPadKeys::kStep;

SWorldDescriptionData ConsumablesWorld()
{
    SWorldDescriptionData world;
    SItemData buff{"ID_BUFF", "", "Potion"};
    buff.statBonuses = {{"EffectTime", 30.0f}, {"CooldownTime", 60.0f}, {"Heal", 10.0f}, {"HungerDuration", 10.0f}};
    buff.fTimeToUse = 5.0f; // 0.05 s: used on the press
    SItemData food{"ID_STEW", "", "Potion"};
    food.statBonuses = {{"HungerDuration", 25.0f}, {"ThirstDuration", 10.0f}};
    food.fTimeToUse = 50.0f; // held 0.5 s
    SItemData water{"ID_WATER", "", "Potion"};
    water.statBonuses = {{"ThirstDuration", 20.0f}};
    water.fTimeToUse = 5.0f;
    water.bNextUseWithoutRelease = true;
    SItemData bandage{"ID_BANDAGE", "", "Potion"};
    bandage.statBonuses = {{"Heal", 20.0f}};
    bandage.fTimeToUse = 5.0f;
    SItemData kit{"ID_REVIVAL_KIT", "", "Potion"};
    kit.statBonuses = {{"ReviveHealth", 50.0f}, {"HungerDuration", 10.0f}};
    kit.fTimeToUse = 5.0f;
    SItemData torch{"ID_TOOL_FLASHLIGHT", "", "Light"};
    torch.fTimeToUse = 5.0f;
    SItemData never{"ID_NEVER", "", "Potion"};
    never.statBonuses = {{"Heal", 20.0f}};
    never.fTimeToUse = 0.0f;
    world.items = {buff, food, water, bandage, kit, torch, never};
    return world;
}

class PersoQuickUse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string path = m_folder.File("WDM2_Test.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), ConsumablesWorld()) && m_data.LoadWorldDescription(path.c_str()));
        m_fFrameBefore = GetGameFrameTime();
        SetGameFrameTime(kStep);
        CHudProgressGauge::ResetPool();
        m_pManager = std::make_unique<CGameEntityManager>();
        m_pPlayer = std::make_unique<CPersonnage>();
        m_pPlayer->SetPadIndex(0);
        m_pPlayer->SetNetworkId(40);
        ASSERT_TRUE(m_pManager->Add(m_pPlayer.get())) << "the removal events reach the player's inventory";
        m_pGauges = dynamic_cast<CPersoComponent_Jauges*>(m_pPlayer->GetComponent(1))->GetGauges();
        m_pGauges->SetValue(e_Jauge_Hunger, 0.5f);
        m_pGauges->SetValue(e_Jauge_Thirst, 0.5f);
    }
    void TearDown() override
    {
        if (CGameSession::Get())
            EndSession();
        m_pManager.reset();
        m_pPlayer.reset();
        m_pSecond.reset();
        CHudProgressGauge::ResetPool();
        SetGameFrameTime(m_fFrameBefore);
    }
    // The session's end deletes every registered entity, the players with them.
    void EndSession()
    {
        (void)m_pPlayer.release();
        (void)m_pSecond.release();
        CGameSession::Destroy();
    }
    SInventory& Bag() { return m_pPlayer->GetInventory()->GetInventory(); }
    int32_t Def(const char* pName) const { return m_data.FindObjectIndexByName(pName); }
    // Puts n of the item in the bag and makes it the quick item.
    void Give(const char* pName, uint32_t n)
    {
        ASSERT_GE(Bag().Add(MakeItemStack(Def(pName), n, e_StackPlain), false), 0);
        m_pPlayer->SetQuickItem(Def(pName));
    }
    uint32_t Count(const char* pName)
    {
        int32_t h = -1;
        const SItemStack* p = Bag().GetItems(Def(pName), &h, 1) ? Bag().GetItem(h) : nullptr;
        return p ? p->GetCount() : 0;
    }
    void Frame()
    {
        CCharacterMessage::SwapFrameLists();
        m_pPlayer->Update(true);
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            m_keys.Hold();
            Frame();
        }
    }
    void Press()
    {
        m_keys.Down(kKeyQuick);
        Frame();
    }
    // The release, then the button's re-press inhibit (0.1 s) runs out.
    void Release()
    {
        m_keys.Up(kKeyQuick);
        Frame();
        Frames(8);
    }
    float LifePercent() { return m_pPlayer->GetLife() / m_pPlayer->GetMaxLife() * 100.0f; }

    testsupport::CTempRunFolder m_folder;
    CGameDataXML m_data;
    playertest::CPadKeys m_keys{{e_PadGoal_QuickUse, kKeyQuick}};
    float m_fFrameBefore = 0.0f;
    std::unique_ptr<CGameEntityManager> m_pManager;
    std::unique_ptr<CPersonnage> m_pPlayer;
    std::unique_ptr<CPersonnage> m_pSecond; // a second local player, when a test takes one
    CPersoComponent_Jauges::CGameplayClass* m_pGauges = nullptr;
};

TEST_F(PersoQuickUse, AHeldItemIsUsedAfterItsTimeWithItsBar)
{
    Give("ID_STEW", 3);
    Press();
    EXPECT_TRUE(m_pPlayer->GetProgressBar()->IsActive()) << "the bar starts on the press";
    EXPECT_FLOAT_EQ(m_pPlayer->GetProgressBar()->GetTotal(), 0.5f);
    Frames(20);
    EXPECT_EQ(Count("ID_STEW"), 3u) << "not yet after 21 frames";
    Frames(10);
    EXPECT_EQ(Count("ID_STEW"), 2u);
    EXPECT_NEAR(m_pGauges->GetValue(e_Jauge_Hunger), 0.75f, 1e-3f);
    EXPECT_NEAR(m_pGauges->GetValue(e_Jauge_Thirst), 0.6f, 1e-3f);
    EXPECT_FALSE(m_pPlayer->GetProgressBar()->IsActive()) << "the bar stops with the use";

    // Without NextUseWithoutReleaseButton, holding on uses nothing more.
    Frames(60);
    EXPECT_EQ(Count("ID_STEW"), 2u);
    Release();

    // A release before the time stops the bar and uses nothing.
    Press();
    Frames(10);
    Release();
    EXPECT_FALSE(m_pPlayer->GetProgressBar()->IsActive());
    Frames(40);
    EXPECT_EQ(Count("ID_STEW"), 2u);
}

TEST_F(PersoQuickUse, ShortUsesGoOnThePressAndChainOnlyWhenAllowed)
{
    Give("ID_WATER", 3);
    Press();
    EXPECT_FALSE(m_pPlayer->GetProgressBar()->IsActive()) << "below 0.1 s: no bar";
    EXPECT_EQ(Count("ID_WATER"), 2u) << "used on the press";
    Frames(1);
    EXPECT_EQ(Count("ID_WATER"), 1u) << "NextUseWithoutReleaseButton: used again while held";
    Release();

    Give("ID_BANDAGE", 3);
    m_pPlayer->AddLife(-50.0f, false);
    Press();
    Frames(10);
    EXPECT_EQ(Count("ID_BANDAGE"), 2u) << "a new press for each use";
    EXPECT_NEAR(LifePercent(), 70.0f, 1e-3f) << "healed by 20 % of the maximum";
    Release();
    Press();
    EXPECT_EQ(Count("ID_BANDAGE"), 1u);

    // A use time of 0 cannot be quick-used.
    Release();
    Give("ID_NEVER", 1);
    Press();
    Frames(5);
    EXPECT_EQ(Count("ID_NEVER"), 1u);
}

TEST_F(PersoQuickUse, ARefusedPotionIsKeptAndAppliesNothing)
{
    Give("ID_BUFF", 2);
    m_pPlayer->AddLife(-50.0f, false);
    Press();
    EXPECT_EQ(Count("ID_BUFF"), 1u);
    EXPECT_NEAR(LifePercent(), 60.0f, 1e-3f);
    EXPECT_NEAR(m_pGauges->GetValue(e_Jauge_Hunger), 0.6f, 1e-3f);
    Release();

    Press(); // during its cooldown the potion component refuses it
    EXPECT_EQ(Count("ID_BUFF"), 1u) << "not consumed";
    EXPECT_NEAR(LifePercent(), 60.0f, 1e-3f) << "no heal";
    EXPECT_NEAR(m_pGauges->GetValue(e_Jauge_Hunger), 0.6f, 1e-3f) << "no food";
    EXPECT_EQ(m_pPlayer->GetHeadMessage().nTextId, CPersonnage::kPotionRefusedTextId);
    EXPECT_FLOAT_EQ(m_pPlayer->GetHeadMessage().fTimer, 1.5f);
}

TEST_F(PersoQuickUse, RevivalItemsInLastStandOnlyAndMedicalItemsWhenFree)
{
    Give("ID_REVIVAL_KIT", 1);
    const int32_t h = m_pPlayer->FindQuickItem();
    ASSERT_GE(h, 0);
    EXPECT_FALSE(m_pPlayer->CanQuickUse(h)) << "a revival item is not used when free";
    m_pPlayer->EnterLastStand(0, &kFacingZ);
    for (int32_t nPhase : {1, 2, 5})
    {
        m_pPlayer->SetLastStandPhase(nPhase, 1.0f);
        EXPECT_FALSE(m_pPlayer->CanQuickUse(h)) << nPhase;
    }
    m_pPlayer->SetLastStandPhase(3, 1.0f);
    EXPECT_TRUE(m_pPlayer->CanQuickUse(h));
    EXPECT_TRUE(m_pPlayer->CanUseQuickItemNow());
    EXPECT_FALSE(m_pPlayer->ApplyItemEffects(Def("ID_REVIVAL_KIT"), h)) << "the revival ends the last stand later";
    EXPECT_EQ(m_pPlayer->GetLastStandPhase(), 5);
    EXPECT_EQ(m_pPlayer->GetEquipment().GetInHands(), e_Slot_LastStandWeapon);
    EXPECT_EQ(m_pPlayer->GetEquipment().GetSlotItem(e_Slot_LastStandWeapon), h);
    EXPECT_NEAR(m_pGauges->GetValue(e_Jauge_Hunger), 0.6f, 1e-3f) << "its food still counts";

    // A medical item does nothing in last stand.
    Give("ID_BANDAGE", 1);
    m_pPlayer->SetLastStandPhase(3, 1.0f);
    EXPECT_FALSE(m_pPlayer->CanQuickUse(m_pPlayer->FindQuickItem()));
}

TEST_F(PersoQuickUse, TheFlashlightToolTogglesAndStays)
{
    Give("ID_TOOL_FLASHLIGHT", 1);
    Press();
    EXPECT_EQ(m_pPlayer->GetFlashlightMode(), 1);
    EXPECT_EQ(Count("ID_TOOL_FLASHLIGHT"), 1u) << "the tool is not consumed";
    Frames(30);
    EXPECT_EQ(m_pPlayer->GetFlashlightMode(), 1) << "held: it needs a new press";
    Release();
    Press();
    EXPECT_EQ(m_pPlayer->GetFlashlightMode(), 0);
}

class CStatisticsShell : public CTestPersoShell
{
public:
    void AddOneToStatistic(int32_t nStat) override { stats.push_back(nStat); }
    std::vector<int32_t> stats;
};

TEST_F(PersoQuickUse, AcceptedPotionsTheAchievementListsCountForItsStatistic)
{
    const std::string path = m_folder.File("AchievementsInfo.xml");
    ASSERT_TRUE(WriteAchievementsInfo(path.c_str(), {{"ACHIEV_ID_USE_X_POTIONS", 20, {"ID_BUFF", "ID_STEW"}},
                                                     {"ACHIEV_ID_CRAFT_FIRST_POTION", 1, {"ID_BANDAGE"}}}));
    CAchievementsInfoXML achievements(path.c_str());
    CStatisticsShell shell;
    IPersoShell* pPrevious = SetPersoShell(&shell);
    Give("ID_BUFF", 2);
    Press();
    EXPECT_EQ(shell.stats, std::vector<int32_t>{175}) << "a listed potion, accepted";
    Release();
    Press();
    EXPECT_EQ(shell.stats.size(), 1u) << "refused during its cooldown: not counted";
    Release();
    Give("ID_BANDAGE", 1);
    Press();
    EXPECT_EQ(shell.stats.size(), 1u) << "listed by another achievement only, and no timed buff";
    SetPersoShell(pPrevious);
}

// Event 260 names an item by its id: a known item's effects apply as its use would; an id the database
// does not hold, or a record too short to hold one, changes nothing.
TEST_F(PersoQuickUse, AnItemEffectFromTheNetworkAppliesOnlyAKnownItem)
{
    CGC_GameplayInterface* pEvents = nullptr;
    for (int32_t i = 0; i < m_pPlayer->GetComponentCount() && !pEvents; ++i)
        if (dynamic_cast<CPersoComponent_NetworkEvent*>(m_pPlayer->GetComponent(i)))
            pEvents = m_pPlayer->GetComponent(i)->GetGameplay();
    ASSERT_NE(pEvents, nullptr);
    const int32_t nStew = int32_t(HashStringId("ID_STEW"));
    const int32_t nUnknown = int32_t(HashStringId("ID_NOT_IN_THE_DATABASE"));
    ASSERT_LT(m_data.FindObjectIndexById(uint32_t(nUnknown)), 0);

    pEvents->ProcessNetworkEvent(CPersoComponent_NetworkEvent::e_Event_ItemEffect, &nUnknown, 4);
    pEvents->ProcessNetworkEvent(CPersoComponent_NetworkEvent::e_Event_ItemEffect, &nStew, 3);
    EXPECT_FLOAT_EQ(m_pGauges->GetValue(e_Jauge_Hunger), 0.5f);
    EXPECT_FLOAT_EQ(m_pGauges->GetValue(e_Jauge_Thirst), 0.5f);
    pEvents->ProcessNetworkEvent(CPersoComponent_NetworkEvent::e_Event_ItemEffect, &nStew, 4);
    EXPECT_GT(m_pGauges->GetValue(e_Jauge_Hunger), 0.5f) << "the stew feeds";
    EXPECT_GT(m_pGauges->GetValue(e_Jauge_Thirst), 0.5f);
}

// A chat poll's potion choice: each of its potions is used once by the first local player, or once by each
// local player when it affects all; the event reaches the players through the entity events.
TEST_F(PersoQuickUse, AChatPollsPotionsReachTheFirstOrEveryLocalPlayerOncePerPotion)
{
    m_pSecond = std::make_unique<CPersonnage>();
    CPersonnage* pSecond = m_pSecond.get();
    pSecond->SetPadIndex(1);
    pSecond->SetNetworkId(41);
    ASSERT_TRUE(m_pManager->Add(pSecond));
    m_pPlayer->SetSimulatedHere(true);
    pSecond->SetSimulatedHere(true);
    CPersoComponent_Jauges::CGameplayClass* pSecondGauges =
        dynamic_cast<CPersoComponent_Jauges*>(pSecond->GetComponent(1))->GetGauges();
    CNetworkEntityEvent::Get().RegisterEntityEvent(); // the events' object, as the start-up registers it
    ASSERT_EQ(CGameSession::Get(), nullptr);
    CGameSession::Create();
    CGameSession* pSession = CGameSession::Get();
    ASSERT_NE(pSession, nullptr);
    ASSERT_TRUE(pSession->AddPlayer(m_pPlayer.get()));
    ASSERT_TRUE(pSession->AddPlayer(pSecond));
    ASSERT_TRUE(pSession->SetLocalPlayerCount(2));
    // The session's entity table, where the events find their players.
    CGameEntityManager* pLive = CGameEntityManager::Get();
    ASSERT_NE(pLive, nullptr);
    if (pLive != m_pManager.get())
    {
        ASSERT_TRUE(pLive->Add(m_pPlayer.get()));
        ASSERT_TRUE(pLive->Add(pSecond));
    }

    struct SGauges
    {
        float fHunger, fThirst;
    };
    const auto Read = [](CPersoComponent_Jauges::CGameplayClass* p) {
        return SGauges{p->GetValue(e_Jauge_Hunger), p->GetValue(e_Jauge_Thirst)};
    };
    const auto Apply = [&](const char* pXml) {
        for (auto* p : {m_pGauges, pSecondGauges})
        {
            p->SetValue(e_Jauge_Hunger, 0.2f);
            p->SetValue(e_Jauge_Thirst, 0.2f);
        }
        tinyxml2::XMLDocument doc;
        ASSERT_EQ(doc.Parse(pXml), tinyxml2::XML_SUCCESS);
        CPotionEffect effect(*doc.RootElement());
        effect.Apply(nullptr, 0);
    };
    // The first player alone: the stew and the water, once each.
    Apply(R"(<Use><Potion id="ID_STEW"/><Potion id="ID_WATER"/></Use>)");
    const SGauges once = Read(m_pGauges);
    EXPECT_GT(once.fHunger, 0.2f);
    EXPECT_GT(once.fThirst, 0.2f);
    EXPECT_FLOAT_EQ(Read(pSecondGauges).fHunger, 0.2f) << "the second player is left out";
    EXPECT_FLOAT_EQ(Read(pSecondGauges).fThirst, 0.2f);
    // Every local player: each gets both potions once, as the first player did alone.
    Apply(R"(<use affectAll="true"><potion id="ID_STEW"/><Potion id="ID_WATER"/></use>)");
    for (auto* p : {m_pGauges, pSecondGauges})
    {
        EXPECT_FLOAT_EQ(Read(p).fHunger, once.fHunger);
        EXPECT_FLOAT_EQ(Read(p).fThirst, once.fThirst);
    }
    EndSession();
}
} // namespace
