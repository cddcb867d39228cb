// The tutorials: requests queued once, the gauge triggers with their thresholds (an empty hunger gauge
// counts as empty), the display rules with two local players, and the "Tutorials" save element.
#include "support/TestPersoShell.h"
#include "game/player/actions/PersoTutorials.h"

#include "game/entities/EntityFixture.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/player/character/PersoJaugesComponent.h"
#include "game/player/character/PersoShell.h"
#include "game/player/character/Personnage.h"
#include "../PlayerItemsFixture.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <memory>
#include <utility>
#include <vector>

namespace
{
// Checks how tutorials move from a request or a falling gauge into a player's queue, and from
// there to the screen or the save. Messages and Update fill the queue, while Display takes an
// entry out, marks it seen and tells the shell to open it. The shell used here only records those
// calls, so tests can count what would have been shown. The shell, main game values and frame time
// are global; the fixture installs its own before creating the player and restores the old ones
// after destroying it.
class CTutorialShell : public CTestPersoShell
{
public:
    void ShowTutorial(CPersonnage* pPlayer, int32_t nTutorial) override { shown.emplace_back(pPlayer, nTutorial); }
    // Calls are kept in the order they came; the player pointers are borrowed and serve only for
    // comparison.
    std::vector<std::pair<CPersonnage*, int32_t>> shown;
};

// Searches by type and returns the first match, or null if the player has no such component. The
// result belongs to the player and dies with it.
CPersoComponent_Tutorials::CGameplayClass* TutorialsOf(const CPersonnage& player)
{
    for (int32_t i = 0; i < player.GetComponentCount(); ++i)
        if (auto* p = dynamic_cast<CPersoComponent_Tutorials*>(player.GetComponent(i)))
            return p->GetTutorials();
    return nullptr;
}

class PersoTutorials : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tuning scope is a member, so it is already in place here; without its threshold the
        // gauge test would mean nothing.
        ASSERT_TRUE(m_Tuning.IsLoaded());
        m_fFrame = GetGameFrameTime();
        m_pPreviousValues = SetMainGameValues(&m_Values);
        m_pPreviousShell = SetPersoShell(&m_Shell);
        m_pPlayer = std::make_unique<CPersonnage>();
        m_pTutorials = TutorialsOf(*m_pPlayer);
        ASSERT_NE(m_pTutorials, nullptr);
        m_pTutorials->Reset();
        // The gauges are expected at component index 1. Another type there makes the cast give
        // null, and the next check stops the test.
        auto* pJauges = dynamic_cast<CPersoComponent_Jauges*>(m_pPlayer->GetComponent(1));
        ASSERT_NE(pJauges, nullptr);
        m_pGauges = pJauges->GetGauges();
    }
    void TearDown() override
    {
        // The player must go while the fixture's shell and values are still installed.
        m_pPlayer.reset();
        SetPersoShell(m_pPreviousShell);
        SetMainGameValues(m_pPreviousValues);
        SetGameFrameTime(m_fFrame);
    }
    // Copies the queue in order, so that one comparison covers its contents, order and length.
    std::vector<int32_t> Queue(const CPersoComponent_Tutorials::CGameplayClass* p) const
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < p->GetQueueCount(); ++i)
            out.push_back(p->GetQueued(i));
        return out;
    }
    void Request(CPersonnage& player, int32_t n)
    {
        // The payload is the bare 32-bit number, the same layout that the "set seen" message uses.
        player.SendGameplayMessage(CPersoComponent_Tutorials::kMessageRequest, &n, sizeof(n));
    }

    // With 30 set here, the critical hunger tutorial is still absent at a gauge of 0.54 and is
    // queued at 0.29.
    playertest::CTuningScope m_Tuning{{{CPersoComponent_Tutorials::kTuningGaugeThreshold, 30.0f}}};
    CTestValues m_Values;
    CTutorialShell m_Shell;
    IMainGameValues* m_pPreviousValues = nullptr;
    IPersoShell* m_pPreviousShell = nullptr;
    float m_fFrame = 0.0f;
    std::unique_ptr<CPersonnage> m_pPlayer;
    // This pointer and m_pGauges refer to parts of m_pPlayer and are valid only while it lives.
    CPersoComponent_Tutorials::CGameplayClass* m_pTutorials = nullptr;
    CPersoComponent_Jauges::CGameplayClass* m_pGauges = nullptr;
};

TEST_F(PersoTutorials, RequestsAreQueuedOnceAndOutOfRangeNumbersIgnored)
{
    // The second 9 is a duplicate, and 25 and -1 fall outside 0 to 24, which leaves 9 and 4 in the
    // order they were asked for.
    for (int32_t n : {9, 9, 25, -1, 4})
        Request(*m_pPlayer, n);
    EXPECT_EQ(Queue(m_pTutorials), (std::vector<int32_t>{9, 4}));
    int32_t n = 3;
    m_pPlayer->SendGameplayMessage(CPersoComponent_Tutorials::kMessageSetSeen, &n, sizeof(n));
    Request(*m_pPlayer, 3);
    EXPECT_EQ(m_pTutorials->GetQueueCount(), 2) << "a seen tutorial is not queued";
    // Bytes 0 to 3 hold the number, lowest byte first, and byte 4 receives the answer. Starting it
    // at 7 tells a written answer from an untouched byte.
    uint8_t aQuery[8] = {3, 0, 0, 0, 7, 0, 0, 0};
    m_pPlayer->SendGameplayMessage(CPersoComponent_Tutorials::kMessageQuery, aQuery, sizeof(aQuery));
    EXPECT_EQ(aQuery[4], 1);
    uint8_t aOutside[8] = {25, 0, 0, 0, 7, 0, 0, 0};
    m_pPlayer->SendGameplayMessage(CPersoComponent_Tutorials::kMessageQuery, aOutside, sizeof(aOutside));
    EXPECT_EQ(aOutside[4], 7) << "unchanged for a number outside 0..24";
}

TEST_F(PersoTutorials, GaugesTriggerTheirTutorialsAsTheyFall)
{
    SetGameFrameTime(1.0f / 60.0f);
    // Full thirst keeps that gauge from queuing tutorials of its own.
    m_pGauges->SetValue(e_Jauge_Thirst, 1.0f);
    // The expected queues grow from step to step because nothing is displayed in between, so the
    // rows must run from high to low hunger.
    const struct
    {
        float fHunger;
        std::vector<int32_t> queue;
    } steps[] = {
        {0.6f, {}},
        {0.54f, {e_Tutorial_Hunger}},
        {0.29f, {e_Tutorial_Hunger, e_Tutorial_HungerCritical}},
        // The gauge stops at 0: an empty one calls for the "both at zero" tutorial as thirst does.
        {0.0f, {e_Tutorial_Hunger, e_Tutorial_HungerCritical, e_Tutorial_HungerThirstZero}},
    };
    for (const auto& step : steps)
    {
        m_pGauges->SetValue(e_Jauge_Hunger, step.fHunger);
        m_pTutorials->Update();
        EXPECT_EQ(Queue(m_pTutorials), step.queue) << step.fHunger;
    }
    // Once the critical one is seen, hunger is not tested again.
    m_pTutorials->Reset();
    m_pTutorials->SetSeen(e_Tutorial_HungerCritical);
    // A gauge of 0.1 would queue both hunger tutorials if they were still tested.
    m_pGauges->SetValue(e_Jauge_Hunger, 0.1f);
    m_pTutorials->Update();
    EXPECT_EQ(Queue(m_pTutorials), (std::vector<int32_t>{}));
}

TEST_F(PersoTutorials, AShownTutorialIsSeenByEveryLocalPlayer)
{
    CGameSession* pSession = CGameSession::Create();
    ASSERT_NE(pSession, nullptr);
    auto pSecondPlayer = std::make_unique<CPersonnage>();
    CPersonnage& second = *pSecondPlayer;
    ASSERT_TRUE(pSession->AddPlayer(m_pPlayer.get()));
    ASSERT_TRUE(pSession->AddPlayer(&second));
    auto* pSecond = TutorialsOf(second);
    // The second player gets the same clean start that SetUp gives the first.
    pSecond->Reset();
    Request(*m_pPlayer, e_Tutorial_Craft);
    // Both players now wait for the same tutorial, which is what lets the test tell one opening
    // from two.
    Request(second, e_Tutorial_Craft);

    // Not shown outside play or outside the free state.
    SetGameFrameTime(1.0f);
    m_pTutorials->Display();
    m_Values.nState = 1;
    // The game is now in play, so the talking state alone must hold the tutorial back. The check
    // below covers both refusals at once.
    m_pPlayer->SetActionState(e_PersoState_Talk);
    m_pTutorials->Display();
    EXPECT_TRUE(m_Shell.shown.empty());
    m_pPlayer->SetActionState(e_PersoState_Free);
    m_pTutorials->Display();
    // Stops the test here if nothing was recorded, since the next line reads the first entry.
    ASSERT_EQ(m_Shell.shown.size(), 1u);
    EXPECT_EQ(m_Shell.shown[0], std::make_pair(m_pPlayer.get(), int32_t(e_Tutorial_Craft)));
    // The second player has not called Display yet, so its mark comes from the first player's
    // showing.
    EXPECT_TRUE(pSecond->IsSeen(e_Tutorial_Craft));
    EXPECT_EQ(m_pTutorials->GetQueueCount(), 0);

    // The other player's copy leaves its queue without opening the screen again.
    pSecond->Display();
    EXPECT_EQ(m_Shell.shown.size(), 1u);
    EXPECT_EQ(pSecond->GetQueueCount(), 0);
    // The players go before the session, which deletes the entities still registered.
    pSecondPlayer.reset();
    // m_pTutorials and m_pGauges must not be used after this.
    m_pPlayer.reset();
    CGameSession::Destroy();
}

TEST_F(PersoTutorials, SeenAndWaitingTutorialsAreSavedAndReadBack)
{
    m_pTutorials->SetSeen(e_Tutorial_Map);
    m_pTutorials->SetSeen(e_Tutorial_Shoot);
    // This one is only waiting, not seen, so it must be saved under a different element name from
    // the two above.
    m_pTutorials->Request(e_Tutorial_XP);
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* pCharacter = doc.NewElement("character");
    // The document owns the element, and linking it in gives the save code a parent to write
    // under.
    doc.InsertEndChild(pCharacter);
    m_pPlayer->SaveCharacterElements(doc, pCharacter);
    const tinyxml2::XMLElement* pSaved = pCharacter->FirstChildElement("Tutorials");
    ASSERT_NE(pSaved, nullptr);
    EXPECT_STREQ(pSaved->FirstChildElement("Tuto")->Attribute("name"), "Map");
    EXPECT_STREQ(pSaved->FirstChildElement("Tuto_waiting")->Attribute("name"), "XP");

    // Clearing first proves that the state checked below came from the document.
    m_pTutorials->Reset();
    m_pPlayer->LoadCharacterElements(doc, pCharacter);
    EXPECT_TRUE(m_pTutorials->IsSeen(e_Tutorial_Map));
    EXPECT_TRUE(m_pTutorials->IsSeen(e_Tutorial_Shoot));
    // A waiting tutorial returns to the queue without being marked as seen.
    EXPECT_FALSE(m_pTutorials->IsSeen(e_Tutorial_XP));
    EXPECT_EQ(Queue(m_pTutorials), (std::vector<int32_t>{e_Tutorial_XP}));

    tinyxml2::XMLDocument bad;
    ASSERT_EQ(bad.Parse("<Tutorials><Tuto name='Nope'/><Tuto_waiting name='Health'/><Tuto_waiting name='Unknown'/>"
                        "</Tutorials>"),
              tinyxml2::XML_SUCCESS);
    // The element sits at the top of this document, so no parent is passed. Loading replaces the
    // earlier state: Map is no longer seen, XP leaves the queue, and the unknown names are skipped
    // while Health is kept.
    m_pTutorials->Load(bad, nullptr);
    EXPECT_FALSE(m_pTutorials->IsSeen(e_Tutorial_Map));
    EXPECT_EQ(Queue(m_pTutorials), (std::vector<int32_t>{e_Tutorial_Health}));
}
} // namespace
