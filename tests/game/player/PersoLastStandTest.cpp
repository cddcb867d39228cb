// Last stand: alone and without a chance it lasts one second and ends in death; a teammate's revival
// (event 255 from a peer) restores the share of life it carries and the player gets up.
#include "PlayerEntityFixture.h"
#include "game/player/PersoComponents.h"

namespace
{
class PersoLastStand : public playertest::CPlayerEntityTest<IPersoShell>
{
protected:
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
    ASSERT_FALSE(pPlayer->HasLastStandChance());
    pPlayer->EnterLastStand(1, nullptr);
    ASSERT_EQ(pPlayer->GetActionState(), e_PersoState_LastStand);
    EXPECT_FLOAT_EQ(pPlayer->GetLife(), 0.0f);
    pPlayer->EnterLastStand(2, nullptr); // refused: already down
    Frames(pPlayer, 1);                  // the fall ends
    EXPECT_EQ(pPlayer->GetLastStandPhase(), 3);
    EXPECT_FLOAT_EQ(pPlayer->GetLastStandTotal(), 1.0f);
    Frames(pPlayer, 19);
    EXPECT_EQ(pPlayer->GetActionState(), e_PersoState_LastStand) << "0.95 s into the countdown";
    Frames(pPlayer, 2);
    EXPECT_EQ(pPlayer->GetActionState(), e_PersoState_Dying);
    EXPECT_EQ(pPlayer->GetDeathCount(), 1);
}

TEST_F(PersoLastStand, ATeammatesRevivalRestoresItsShareAndThePlayerGetsUp)
{
    CPersonnage* pPlayer = Player(20000);
    pPlayer->EnterLastStand(1, nullptr);
    std::vector<uint8_t> payload(6);
    const float fFactor = 0.25f;
    std::memcpy(payload.data(), &fFactor, 4); // the value travels first, then the 16-bit field
    ASSERT_TRUE(Send(20000, CPersoComponent_NetworkEvent::e_Event_Revived, payload));
    EXPECT_EQ(pPlayer->GetLastStandPhase(), 1) << "no revival while falling";
    Frames(pPlayer, 1);
    ASSERT_EQ(pPlayer->GetLastStandPhase(), 3);
    ASSERT_TRUE(Send(20000, CPersoComponent_NetworkEvent::e_Event_Revived, payload));
    EXPECT_FLOAT_EQ(pPlayer->GetLife(), pPlayer->GetMaxLife() * 0.25f);
    EXPECT_EQ(pPlayer->GetLastStandPhase(), 6);
    Frames(pPlayer, 1);
    EXPECT_EQ(pPlayer->GetActionState(), e_PersoState_Free);
    EXPECT_FALSE(pPlayer->IsDown());
    EXPECT_TRUE(pPlayer->IsRespawned());
}
} // namespace
