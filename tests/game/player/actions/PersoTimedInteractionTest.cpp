// The timed interaction: a revive lasts twice the reviving time while the use input is held, then tells
// the downed player's owner (event 255, its fraction clamped to 0..1); releasing the input or sprinting
// ends it with nothing sent.
#include "game/player/character/Personnage.h"

#include "game/data/characters/GameLevels.h"
#include "game/entities/EntityFixture.h"
#include "game/entities/presentation/HudProgressGauge.h"
#include "game/player/character/PersoComponents.h"
#include "net/object/ScriptedPeer.h"
#include "../PlayerItemsFixture.h"
#include "../PlayerPadKeys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{
constexpr int kKeyUse = 0x12;    // E
constexpr int kKeySprint = 0x2A; // left shift
constexpr int32_t kDownedId = 10001;

class PersoTimedInteraction : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        SetGameFrameTime(0.25f); // exact in binary: 8 frames are 2 s
        CHudProgressGauge::ResetPool();
        JoinSession(0);
        m_pPeer = std::make_unique<Network::CScriptedPeer>(2);
        Active(kDownedId, 2);
        m_pPlayer = std::make_unique<CPersonnage>();
        m_pPlayer->SetOwner(0);
        m_pPlayer->SetPadIndex(0);
    }
    void TearDown() override
    {
        m_pPlayer.reset();
        m_pPeer.reset();
        CHudProgressGauge::ResetPool();
        EntityLayerTest::TearDown();
    }
    // A frame of the player; bStep first steps the pad with the keys as they are.
    void Frame(bool bStep = true)
    {
        if (bStep)
            m_keys.Hold();
        CCharacterMessage::SwapFrameLists();
        m_pPlayer->Update(true);
    }
    // The revive events peer 2 received: their fractions.
    std::vector<float> RevivesSent()
    {
        std::vector<float> fractions;
        for (const auto& message : m_pPeer->Receive())
        {
            // target 10001 (3 bytes), event 255 (2), length, stamp, then the payload: the fraction (4
            // bytes) and the reviver's instance id (2).
            if (message.sObject != "ReliableEvent" || message.Bytes.size() < 16 || message.Bytes[3] != 255 ||
                message.Bytes[4] != 0)
                continue;
            float f = 0.0f;
            std::memcpy(&f, message.Bytes.data() + message.Bytes.size() - 6, 4);
            fractions.push_back(f);
        }
        return fractions;
    }

    playertest::CPadKeys m_keys{{34, kKeyUse}, {26, kKeySprint}};
    std::unique_ptr<Network::CScriptedPeer> m_pPeer;
    std::unique_ptr<CPersonnage> m_pPlayer;
};

TEST_F(PersoTimedInteraction, AReviveFiresAfterTwiceTheRevivingTime)
{
    m_keys.Down(kKeyUse);
    m_pPlayer->StartRevive(kDownedId, SVec3(50.0f, 0.0f, 0.0f));
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Interact);
    EXPECT_TRUE(m_pPlayer->GetProgressBar()->IsActive());
    EXPECT_FLOAT_EQ(m_pPlayer->GetProgressBar()->GetTotal(), 2.0f);
    for (int i = 0; i < 7; ++i)
        Frame();
    EXPECT_TRUE(RevivesSent().empty()) << "1.75 s";
    Frame();
    const std::vector<float> sent = RevivesSent();
    ASSERT_EQ(sent.size(), 1u) << "2 s with RevivingTime 1";
    EXPECT_FLOAT_EQ(sent[0], 0.5f) << "the difficulty's 50 % with RevivingHealth 1";
    Frame();
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Free) << "without its animations the action ends";
    EXPECT_FALSE(m_pPlayer->GetProgressBar()->IsActive());
}

TEST_F(PersoTimedInteraction, ReleasingOrSprintingCancelsWithNothingSent)
{
    m_keys.Down(kKeyUse);
    m_pPlayer->StartRevive(kDownedId, SVec3(50.0f, 0.0f, 0.0f));
    Frame();
    m_keys.Up(kKeyUse);
    Frame();
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Free);
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_TRUE(RevivesSent().empty());
    // The button's re-press inhibit (0.1 s) runs out before the next press.
    for (int i = 0; i < 8; ++i)
        m_keys.Hold();

    m_keys.Down(kKeyUse);
    m_pPlayer->StartRevive(kDownedId, SVec3(50.0f, 0.0f, 0.0f));
    Frame();
    m_keys.Down(kKeySprint);
    Frame(false);
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Free) << "sprint ends any interaction";
    EXPECT_TRUE(RevivesSent().empty());
}

TEST_F(PersoTimedInteraction, TheHealthFractionIsClamped)
{
    // RevivingHealth comes from a running potion; the difficulty from the database.
    SWorldDescriptionData world;
    SItemData strong{"ID_STRONG", "", "Potion"};
    strong.statBonuses = {{"RevivingHealth", 3.0f}, {"EffectTime", 100.0f}};
    SItemData weak{"ID_WEAK", "", "Potion"};
    weak.statBonuses = {{"RevivingHealth", 0.1f}, {"EffectTime", 100.0f}};
    world.items = {strong, weak};
    testsupport::CTempRunFolder folder;
    const std::string path = folder.File("WDM2_Test.xml");
    CGameDataXML data;
    ASSERT_TRUE(WriteWorldDescription(path.c_str(), world) && data.LoadWorldDescription(path.c_str()));
    auto* pPotions = const_cast<CPersoComponent_Potion::CGameplayClass*>(
        dynamic_cast<CPersoComponent_Potion*>(m_pPlayer->GetComponent(m_pPlayer->FindComponentIndex(e_ComponentKind_Potion)))
            ->GetBuffs());
    EXPECT_FLOAT_EQ(m_pPlayer->GetReviveHealthFraction(), 0.5f);
    ASSERT_TRUE(pPotions->Start(data.FindObjectIndexByName("ID_STRONG")));
    EXPECT_FLOAT_EQ(m_pPlayer->GetReviveHealthFraction(), 1.0f) << "0.5 + 2 is sent as 1";
    pPotions->Reset();
    ASSERT_TRUE(pPotions->Start(data.FindObjectIndexByName("ID_WEAK")));
    EXPECT_FLOAT_EQ(m_pPlayer->GetReviveHealthFraction(), 0.0f) << "0.5 - 0.9 is sent as 0";
}

} // namespace
