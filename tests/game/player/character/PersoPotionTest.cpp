// The running potions: restart without cooldown, refusal during a cooldown or with a full list, the
// phases counted down in order, and the "buffs" save element read back by code name with its bad values.
#include "game/player/character/PersoComponents.h"

#include "game/entities/session/MainGameValues.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/player/character/Personnage.h"
#include "../PlayerItemsFixture.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>

namespace
{
// Each test gets a fresh player and a small item world written to a temporary file and loaded
// back. The tests start potions either through the player's message, as in Offer, or directly on
// the potion component's gameplay class, then move time on with Step and read the entries by
// position.
class PersoPotion : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The three named potions differ only in their times: QUICK has an effect and no cooldown,
        // SLOW has both, and FLASH has a cooldown behind an effect of zero seconds.
        SWorldDescriptionData world;
        SItemData quick{"ID_QUICK", "", "Potion"};
        quick.statBonuses = {{"EffectTime", 10.0f}};
        SItemData slow{"ID_SLOW", "", "Potion"};
        slow.statBonuses = {{"EffectTime", 2.0f}, {"CooldownTime", 3.0f}};
        SItemData flash{"ID_FLASH", "", "Potion"};
        flash.statBonuses = {{"EffectTime", 0.0f}, {"CooldownTime", 1.0f}};
        world.items = {quick, slow, flash};
        // The list-limit test needs a valid record past the capacity, Filler(64), so that its
        // refusal comes from the full list and not from an unknown item. Effects of 100 s outlast
        // the time steps used here.
        for (int32_t i = 0; i < 70; ++i)
        {
            SItemData filler{"ID_FILLER_" + std::to_string(i), "", "Potion"};
            filler.statBonuses = {{"EffectTime", 100.0f}};
            world.items.push_back(filler);
        }
        const std::string path = m_folder.File("WDM2_Test.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world) && m_data.LoadWorldDescription(path.c_str()));
        auto* p = dynamic_cast<CPersoComponent_Potion*>(m_player.GetComponent(m_player.FindComponentIndex(e_ComponentKind_Potion)));
        ASSERT_NE(p, nullptr);
        // GetBuffs returns a const pointer; the cast lets the tests call Start, Update, Reset and
        // Load on the player's own list.
        m_pBuffs = const_cast<CPersoComponent_Potion::CGameplayClass*>(p->GetBuffs());
        // The frame time is global, so it is kept here and put back in TearDown for the tests that
        // follow.
        m_fFrameBefore = GetGameFrameTime();
    }
    void TearDown() override { SetGameFrameTime(m_fFrameBefore); }
    int32_t Def(const char* pName) const { return m_data.FindObjectIndexByName(pName); }
    int32_t Filler(int32_t n) const { return Def(("ID_FILLER_" + std::to_string(n)).c_str()); }
    // One call is one frame of dt seconds, however long, so a single update can run past the end
    // of a phase.
    void Step(float dt)
    {
        SetGameFrameTime(dt);
        m_pBuffs->Update();
    }
    // Message 144 as the quick use sends it.
    bool Offer(int32_t nItem)
    {
        // The item index fills bytes 0 to 3 and the answer comes back in byte 4. Starting at zero,
        // a message that nobody accepts reads as a refusal.
        uint8_t aPayload[8] = {};
        std::memcpy(aPayload, &nItem, sizeof(nItem));
        m_player.SendGameplayMessage(CPersoComponent_Potion::kMessageStart, aPayload, sizeof(aPayload));
        return aPayload[4] != 0;
    }

    testsupport::CTempRunFolder m_folder;
    CGameDataXML m_data;
    CPersonnage m_player;
    CPersoComponent_Potion::CGameplayClass* m_pBuffs = nullptr;
    float m_fFrameBefore = 0.0f;
};

TEST_F(PersoPotion, RestartWithoutCooldownAndRefusalWithOne)
{
    ASSERT_TRUE(Offer(Def("ID_QUICK")));
    // Leaves 6 s of QUICK, so the 10 s expected below can only come from a restart.
    Step(4.0f);
    ASSERT_TRUE(Offer(Def("ID_QUICK"))) << "no cooldown: drunk again at once";
    EXPECT_EQ(m_pBuffs->GetCount(), 1) << "never two entries of one potion";
    EXPECT_FLOAT_EQ(m_pBuffs->GetBuff(0).fTime, 10.0f) << "its effect starts over";

    ASSERT_TRUE(Offer(Def("ID_SLOW")));
    EXPECT_FALSE(Offer(Def("ID_SLOW"))) << "refused during the effect";
    // The 2 s effect is overrun by 0.5 s, yet the cooldown starts at its full 3 s: the excess is
    // not carried over.
    Step(2.5f);
    EXPECT_EQ(m_pBuffs->GetBuff(1).nStatus, SPotionBuff::kCooldown);
    EXPECT_FLOAT_EQ(m_pBuffs->GetBuff(1).fTime, 3.0f);
    EXPECT_FALSE(Offer(Def("ID_SLOW"))) << "refused during the cooldown";
    EXPECT_FLOAT_EQ(m_pBuffs->GetBuff(1).fTime, 3.0f) << "a refusal changes nothing";
    // Exactly the cooldown's length, so reaching zero is enough to remove the entry. QUICK still
    // has 4.5 s and stays.
    Step(3.0f);
    EXPECT_EQ(m_pBuffs->GetCount(), 1) << "the cooldown ended: the entry is gone";
    EXPECT_TRUE(Offer(Def("ID_SLOW")));

    // An index without an object record is refused.
    EXPECT_FALSE(Offer(-1));
    EXPECT_FALSE(Offer(10000));
    EXPECT_EQ(m_pBuffs->GetCount(), 2);
}

TEST_F(PersoPotion, EntriesEndInOrderWithinOneFrame)
{
    // A (10 s), B (no effect time: straight to its 1 s cooldown), C (100 s).
    ASSERT_TRUE(m_pBuffs->Start(Def("ID_QUICK")));
    ASSERT_TRUE(m_pBuffs->Start(Def("ID_FLASH")));
    ASSERT_TRUE(m_pBuffs->Start(Filler(0)));
    Step(0.5f);
    EXPECT_EQ(m_pBuffs->GetBuff(1).nStatus, SPotionBuff::kCooldown);
    // Ends B's cooldown in the middle of the list. C goes from 99.5 s to 98.5 s in the same
    // update; a loop that skipped the entry moved into the gap would leave it at 99.5 s.
    Step(1.0f);
    ASSERT_EQ(m_pBuffs->GetCount(), 2);
    EXPECT_EQ(m_pBuffs->GetBuff(0).nItem, Def("ID_QUICK"));
    EXPECT_EQ(m_pBuffs->GetBuff(1).nItem, Filler(0));
    EXPECT_FLOAT_EQ(m_pBuffs->GetBuff(1).fTime, 98.5f) << "the entry after the removed one still advanced";
    EXPECT_EQ(m_pBuffs->GetBuff(2).nItem, -1) << "the freed place is cleared";
}

TEST_F(PersoPotion, TheSixtyFifthIsRefused)
{
    for (int32_t i = 0; i < CPersoComponent_Potion::kMaxBuffs; ++i)
        ASSERT_TRUE(m_pBuffs->Start(Filler(i))) << i;
    EXPECT_FALSE(m_pBuffs->Start(Filler(64)));
    EXPECT_EQ(m_pBuffs->GetCount(), CPersoComponent_Potion::kMaxBuffs);
    // The list is still full here, so the search for an existing entry has to come before the
    // capacity check.
    EXPECT_TRUE(m_pBuffs->Start(Filler(3))) << "one already listed without cooldown still restarts";
}

TEST_F(PersoPotion, SaveAndLoadKeepOrderStatusAndTimes)
{
    ASSERT_TRUE(m_pBuffs->Start(Def("ID_SLOW")));
    ASSERT_TRUE(m_pBuffs->Start(Def("ID_QUICK")));
    Step(2.5f); // SLOW in its cooldown (3 s), QUICK at 7.5 s
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* pCharacter = doc.NewElement("character");
    doc.InsertEndChild(pCharacter);
    m_player.SaveCharacterElements(doc, pCharacter);
    const tinyxml2::XMLElement* pBuffs = pCharacter->FirstChildElement("buffs");
    ASSERT_NE(pBuffs, nullptr);
    ASSERT_NE(pBuffs->FirstChildElement("b"), nullptr);
    EXPECT_STREQ(pBuffs->FirstChildElement("b")->Attribute("item"), "ID_SLOW");

    m_pBuffs->Reset();
    // An unrelated entry, absent from the saved element, shows whether the load clears the list or
    // adds to it.
    ASSERT_TRUE(m_pBuffs->Start(Filler(9)));
    m_player.LoadCharacterElements(doc, pCharacter);
    ASSERT_EQ(m_pBuffs->GetCount(), 2) << "the load replaces the list";
    EXPECT_EQ(m_pBuffs->GetBuff(0).nItem, Def("ID_SLOW"));
    EXPECT_EQ(m_pBuffs->GetBuff(0).nStatus, SPotionBuff::kCooldown);
    EXPECT_FLOAT_EQ(m_pBuffs->GetBuff(0).fTime, 3.0f);
    EXPECT_EQ(m_pBuffs->GetBuff(1).nItem, Def("ID_QUICK"));
    EXPECT_EQ(m_pBuffs->GetBuff(1).nStatus, SPotionBuff::kRunning);
    EXPECT_FLOAT_EQ(m_pBuffs->GetBuff(1).fTime, 7.5f);
}

TEST_F(PersoPotion, ABadTimeOrAMissingStatusReadsAsZero)
{
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse("<character><buffs><b item='ID_QUICK' time='nan'/><b item='ID_SLOW' status='1' time='inf'/>"
                        "</buffs></character>"),
              tinyxml2::XML_SUCCESS);
    // Load takes the parent character element and finds the buffs element inside it.
    m_pBuffs->Load(*doc.RootElement());
    ASSERT_EQ(m_pBuffs->GetCount(), 2);
    EXPECT_EQ(m_pBuffs->GetBuff(0).nStatus, SPotionBuff::kFree) << "no status reads as 0";
    EXPECT_FLOAT_EQ(m_pBuffs->GetBuff(0).fTime, 0.0f) << "a time that is not a number reads as 0";
    EXPECT_FLOAT_EQ(m_pBuffs->GetBuff(1).fTime, 0.0f) << "an endless time reads as 0";
    // Both times are 0, so the status alone decides: the entry without one is dropped, while SLOW
    // passes from its effect to its cooldown and moves up to position 0.
    Step(0.1f);
    ASSERT_EQ(m_pBuffs->GetCount(), 1) << "the status-0 entry leaves at the update";
    EXPECT_EQ(m_pBuffs->GetBuff(0).nStatus, SPotionBuff::kCooldown) << "the other's effect ended: its cooldown runs";
}
} // namespace
