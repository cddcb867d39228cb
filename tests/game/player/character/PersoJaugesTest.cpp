// The hunger and thirst gauges: draining over their total times stretched by the player's multipliers,
// the life lost while empty with its 5 % floor, the refill message, and the "jauges" save element with
// its bad values clamped.
#include "game/player/character/PersoJaugesComponent.h"

#include "game/entities/session/MainGameValues.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/player/character/Personnage.h"
#include "../PlayerItemsFixture.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

namespace
{
using playertest::CTuningScope;

// Drives the gauges of a single player directly, with known total times, so that each expected
// fill and life loss can be worked out by hand.
class PersoJauges : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tuning scope is a member, so it is already in place when SetUp runs and before the
        // player is made.
        ASSERT_TRUE(m_tuning.IsLoaded());
        // The frame time is global and Run changes it, so the old value is kept for TearDown.
        m_fFrameBefore = GetGameFrameTime();
        m_pPlayer = std::make_unique<CPersonnage>();
        // The gauges are looked up by position. If another component stood at index 1, the cast
        // would give null and the assertion would stop the test before the pointer is used.
        auto* pComponent = dynamic_cast<CPersoComponent_Jauges*>(m_pPlayer->GetComponent(1));
        ASSERT_NE(pComponent, nullptr) << "the gauges are the player's first component";
        // Points into the player's component and is not owned here, so it must not be used once
        // m_pPlayer is reset.
        m_pGauges = pComponent->GetGauges();
        m_pGauges->Reset();
    }
    void TearDown() override
    {
        m_pPlayer.reset();
        SetGameFrameTime(m_fFrameBefore);
    }
    // Runs the gauges for that many seconds in steps of dt.
    void Run(float fSeconds, float dt = 0.25f)
    {
        SetGameFrameTime(dt);
        // The margin of 0.001 keeps rounding in t from adding a step: 0.75 s at 0.25 gives exactly
        // 3 updates. Note that the frame time stays at dt after the run.
        for (float t = 0.0f; t < fSeconds - 0.001f; t += dt)
            m_pGauges->Update();
    }
    float LifePercent() { return m_pPlayer->GetLife() / m_pPlayer->GetMaxLife() * 100.0f; }

    // With 100 s for hunger and 50 s for thirst, one second drains 1 % and 2 %.
    CTuningScope m_tuning{{{CPersoComponent_Jauges::kTuningHungerTime, 100.0f},
                           {CPersoComponent_Jauges::kTuningThirstTime, 50.0f}}};
    float m_fFrameBefore = 0.0f;
    std::unique_ptr<CPersonnage> m_pPlayer;
    CPersoComponent_Jauges::CGameplayClass* m_pGauges = nullptr;
};

TEST_F(PersoJauges, DrainOverTheirTotalTimesAndAnswerTheStats)
{
    EXPECT_FLOAT_EQ(m_pGauges->GetJauge(e_Jauge_Hunger).fTotalTime, 100.0f);
    // Hunger loses 25 / 100 and thirst 25 / 50, which leaves 0.75 and 0.5.
    Run(25.0f);
    EXPECT_NEAR(m_pGauges->GetValue(e_Jauge_Hunger), 0.75f, 1e-4f);
    EXPECT_NEAR(m_pGauges->GetValue(e_Jauge_Thirst), 0.5f, 1e-4f);
    float afFill[2] = {};
    // The message fills the caller's buffer with both values, hunger first, so the buffer needs
    // room for two floats.
    m_pPlayer->SendGameplayMessage(CPersoComponent_Jauges::kMessageGet, afFill, sizeof(afFill));
    EXPECT_NEAR(afFill[0], 0.75f, 1e-4f);
    EXPECT_NEAR(afFill[1], 0.5f, 1e-4f);
    // This brings the total to 75 s. Hunger still holds about 0.25, so the life lost comes from
    // thirst alone, over the last 25 s.
    Run(50.0f);
    EXPECT_FLOAT_EQ(m_pGauges->GetValue(e_Jauge_Thirst), 0.0f) << "never below empty";
    EXPECT_NEAR(LifePercent(), 75.0f, 1.0f) << "1 % a second since thirst emptied at 50 s";
}

TEST_F(PersoJauges, EmptyGaugesTakeOnePercentEachPerSecondDownToTheFloor)
{
    m_pGauges->SetValue(e_Jauge_Hunger, 0.0f);
    m_pGauges->SetValue(e_Jauge_Thirst, 0.0f);
    // Three steps of 0.25 s leave the damage timer just short of its first tick; the single step
    // that follows completes the second.
    Run(0.75f);
    EXPECT_FLOAT_EQ(LifePercent(), 100.0f) << "the first tick comes at 1 s";
    Run(0.25f);
    EXPECT_NEAR(LifePercent(), 98.0f, 1e-3f) << "two losses in one tick";
    // Three more ticks at 1 % for each of the two gauges take 6 %, from 98 to 92.
    Run(3.0f);
    EXPECT_NEAR(LifePercent(), 92.0f, 1e-3f);

    // One empty gauge alone takes 1 %.
    m_pGauges->SetValue(e_Jauge_Hunger, 0.5f);
    Run(1.0f);
    EXPECT_NEAR(LifePercent(), 91.0f, 1e-3f);

    // From 6 % the next tick stops at 5 %, and the timer then stays still.
    m_pGauges->SetValue(e_Jauge_Hunger, 0.0f);
    // AddLife takes points and not percent, so the distance down to 6 % is converted through the
    // maximum life. From 91 % that is minus 85 % of it.
    m_pPlayer->AddLife(-(LifePercent() - 6.0f) * m_pPlayer->GetMaxLife() / 100.0f, false);
    // Two empty gauges would take 2 % and leave 4 %, so the floor cuts the loss to 1 %.
    Run(1.0f);
    EXPECT_NEAR(LifePercent(), 5.0f, 1e-3f);
    Run(10.0f);
    EXPECT_NEAR(LifePercent(), 5.0f, 1e-3f);
    EXPECT_FLOAT_EQ(m_pGauges->GetDamageTimer(), 0.0f);
}

TEST_F(PersoJauges, AMultiplierOfTwoDoublesTheDuration)
{
    // A running potion doubles the hunger multiplier.
    SWorldDescriptionData world;
    SItemData potion{"ID_SLOW_HUNGER", "", "Potion"};
    // The effect lasts 1000 s, well beyond the 100 s run below, so the multiplier holds for the
    // whole drain.
    potion.statBonuses = {{"HungerJaugeMultiplier", 2.0f}, {"EffectTime", 1000.0f}};
    world.items = {potion};
    testsupport::CTempRunFolder folder;
    const std::string path = folder.File("WDM2_Test.xml");
    CGameDataXML data;
    ASSERT_TRUE(WriteWorldDescription(path.c_str(), world) && data.LoadWorldDescription(path.c_str()));
    // Found by its kind, because the potion component's place among the components is not fixed
    // here.
    auto* pPotions = dynamic_cast<CPersoComponent_Potion*>(m_pPlayer->GetComponent(m_pPlayer->FindComponentIndex(e_ComponentKind_Potion)));
    ASSERT_NE(pPotions, nullptr);
    // GetBuffs gives read-only access, so the const is cast away to start the potion directly,
    // without going through the start message.
    ASSERT_TRUE(const_cast<CPersoComponent_Potion::CGameplayClass*>(pPotions->GetBuffs())->Start(data.FindObjectIndexByName("ID_SLOW_HUNGER")));

    // The 100 s hunger time becomes 200 s, so half is left after 100 s. Thirst, at its plain 50 s,
    // has long been empty.
    Run(100.0f, 0.5f);
    EXPECT_NEAR(m_pGauges->GetValue(e_Jauge_Hunger), 0.5f, 1e-4f) << "200 s from full to empty";
    EXPECT_FLOAT_EQ(m_pGauges->GetValue(e_Jauge_Thirst), 0.0f) << "thirst keeps its multiplier of 1";
}

TEST_F(PersoJauges, TheRefillMessageClampsAndIgnoresOtherGauges)
{
    m_pGauges->SetValue(e_Jauge_Hunger, 0.5f);
    m_pGauges->SetValue(e_Jauge_Thirst, 0.5f);
    // The rows build on each other, as nothing is reset between them: hunger goes from 0.5 to 0.75
    // and is then capped at 1, and thirst falls from 0.5 to 0. Indexes 2 and -1 name no gauge and
    // must leave both values as they were.
    const struct
    {
        SJaugeAdd add;
        float fHunger, fThirst;
    } rows[] = {
        {{e_Jauge_Hunger, 0.25f}, 0.75f, 0.5f},
        {{e_Jauge_Hunger, 1.0f}, 1.0f, 0.5f},
        {{e_Jauge_Thirst, -2.0f}, 1.0f, 0.0f},
        {{2, 0.5f}, 1.0f, 0.0f},
        {{-1, 0.5f}, 1.0f, 0.0f},
    };
    for (const auto& r : rows)
    {
        // The message takes a writable payload, while the table row is const, so it gets a copy.
        SJaugeAdd add = r.add;
        m_pPlayer->SendGameplayMessage(CPersoComponent_Jauges::kMessageAdd, &add, sizeof(add));
        EXPECT_FLOAT_EQ(m_pGauges->GetValue(e_Jauge_Hunger), r.fHunger) << r.add.nJauge << " " << r.add.fAmount;
        EXPECT_FLOAT_EQ(m_pGauges->GetValue(e_Jauge_Thirst), r.fThirst) << r.add.nJauge << " " << r.add.fAmount;
    }
}

TEST_F(PersoJauges, SavedValuesComeBackAndBadOnesAreClamped)
{
    // Both values differ from a full gauge and from each other, so a load that does nothing or
    // swaps the two would show.
    m_pGauges->SetValue(e_Jauge_Hunger, 0.25f);
    m_pGauges->SetValue(e_Jauge_Thirst, 0.625f);
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* pCharacter = doc.NewElement("character");
    doc.InsertEndChild(pCharacter);
    m_pPlayer->SaveCharacterElements(doc, pCharacter);
    ASSERT_NE(pCharacter->FirstChildElement("jauges"), nullptr);
    EXPECT_FLOAT_EQ(pCharacter->FirstChildElement("jauges")->FirstChildElement("e_Jauge_Thirst")->FloatAttribute("value"),
                    0.625f);

    // Refills the gauges, so the values checked next can come from nowhere but the saved element.
    m_pGauges->Reset();
    m_pPlayer->LoadCharacterElements(doc, pCharacter);
    EXPECT_FLOAT_EQ(m_pGauges->GetValue(e_Jauge_Hunger), 0.25f);
    EXPECT_FLOAT_EQ(m_pGauges->GetValue(e_Jauge_Thirst), 0.625f);

    // Without the element nothing changes; out-of-range and non-numbers are clamped.
    const struct
    {
        // The rows run on from one another: the first must keep the 0.25 and 0.625 just loaded. A
        // value of 3 is cut to 1 and -1 raised to 0, while a non-number or a missing attribute
        // gives 0.
        const char* pXml;
        float fHunger, fThirst;
    } rows[] = {
        {"<character/>", 0.25f, 0.625f},
        {"<character><jauges><e_Jauge_Hunger value='3'/><e_Jauge_Thirst value='-1'/></jauges></character>", 1.0f, 0.0f},
        {"<character><jauges><e_Jauge_Hunger value='nan'/></jauges></character>", 0.0f, 0.0f},
        {"<character><jauges><e_Jauge_Thirst/></jauges></character>", 0.0f, 0.0f},
    };
    for (const auto& r : rows)
    {
        tinyxml2::XMLDocument saved;
        ASSERT_EQ(saved.Parse(r.pXml), tinyxml2::XML_SUCCESS);
        // A load message without a document must be ignored. It is sent before the real load, so a
        // crash would show here and a changed value in the first row, where nothing is loaded over
        // it.
        m_pGauges->HandleMessage(e_MsgLoadXML, nullptr, 0, nullptr); // no payload: nothing
        m_pGauges->Load(saved, saved.RootElement());
        EXPECT_FLOAT_EQ(m_pGauges->GetValue(e_Jauge_Hunger), r.fHunger) << r.pXml;
        EXPECT_FLOAT_EQ(m_pGauges->GetValue(e_Jauge_Thirst), r.fThirst) << r.pXml;
    }
}
} // namespace
