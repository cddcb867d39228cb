// Last stand: alone and without a chance it lasts one second and ends in death; a teammate's revival
// (event 255 from a peer) restores the share of life it carries and the player gets up.
#include "PlayerEntityFixture.h"
#include "PlayerItemsFixture.h"
#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/input/KeyboardFakeInput.h"
#include "engine/foundation/input/PaddleManager.h"
#include "game/data/TuningFile.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/player/PersoComponents.h"

namespace
{
class PersoLastStand : public playertest::CPlayerEntityTest<IPersoShell>
{
protected:
    // The engine clock moves by one frame time before each update, so code that reads the clock
    // and code that counts frame times see the same duration. Set the frame time beforehand when a
    // test counts seconds.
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
    // Twenty frames make one second.
    SetGameFrameTime(0.05f);
    CPersonnage* pPlayer = Player(20000);
    // Having no chance is what shortens the countdown to the one second checked below.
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
    // The 20th frame of the countdown reaches 1 s; the 21st leaves a margin for rounding in the
    // summed frame times.
    Frames(pPlayer, 2);
    EXPECT_EQ(pPlayer->GetActionState(), e_PersoState_Dying);
    // One death, although EnterLastStand was called twice.
    EXPECT_EQ(pPlayer->GetDeathCount(), 1);
}

TEST_F(PersoLastStand, ATeammatesRevivalRestoresItsShareAndThePlayerGetsUp)
{
    CPersonnage* pPlayer = Player(20000);
    pPlayer->EnterLastStand(1, nullptr);
    // Four bytes for the factor and two, left at zero, for the field behind it.
    std::vector<uint8_t> payload(6);
    const float fFactor = 0.25f;
    std::memcpy(payload.data(), &fFactor, 4); // the value travels first, then the 16-bit field
    ASSERT_TRUE(Send(20000, CPersoComponent_NetworkEvent::e_Event_Revived, payload));
    EXPECT_EQ(pPlayer->GetLastStandPhase(), 1) << "no revival while falling";
    Frames(pPlayer, 1);
    ASSERT_EQ(pPlayer->GetLastStandPhase(), 3);
    // The same bytes as before, now accepted because the countdown phase has begun: a factor of
    // 0.25 gives a quarter of the maximum life.
    ASSERT_TRUE(Send(20000, CPersoComponent_NetworkEvent::e_Event_Revived, payload));
    EXPECT_FLOAT_EQ(pPlayer->GetLife(), pPlayer->GetMaxLife() * 0.25f);
    EXPECT_EQ(pPlayer->GetLastStandPhase(), 6);
    Frames(pPlayer, 1);
    EXPECT_EQ(pPlayer->GetActionState(), e_PersoState_Free);
    EXPECT_FALSE(pPlayer->IsDown());
    EXPECT_TRUE(pPlayer->IsRespawned());
}

TEST_F(PersoLastStand, HoldingUseForOneAndAHalfSecondsGivesUp)
{
    testsupport::CTempRunFolder run;
    // The file holds every tuning value, so the current ones are copied first and only one is
    // changed.
    float afValues[CFileVar::kCount];
    for (int i = 0; i < CFileVar::kCount; ++i)
        afValues[i] = CFileVar::GetValue(i);
    afValues[117] = 10.0f; // last stand lasts 10 s
    ASSERT_TRUE(WriteTuningFile(run.File("Tuning.dat").c_str(), afValues));
    ASSERT_TRUE(CFileVar::Load(run.File("Tuning.dat").c_str()));
    SWorldDescriptionData world = playertest::GearWorld();
    SItemData syringe{"ID_SYRINGE", "", "Potion"};
    // The bonus that makes this item a means of revival; nothing in the basic gear has it. The
    // item must be in the database before the player receives it.
    syringe.statBonuses = {{"ReviveHealth", 50.0f}};
    world.items.push_back(syringe);
    CGameDataXML data;
    ASSERT_TRUE(WriteWorldDescription(run.File("WDM2_Test.xml").c_str(), world) &&
                data.LoadWorldDescription(run.File("WDM2_Test.xml").c_str()));
    constexpr int kUseKey = 0x12; // E
    inputtest::CFakeInputScope input;
    CPaddleManager manager;
    ASSERT_TRUE(manager.SetLinkKeyboard(0, 34, KeyOfScanCode(kUseKey)));
    manager.SetPlayerPaddle(0, 0, 0);
    SetGameFrameTime(0.05f);
    // Six updates of 0.05 s are 0.3 s, longer than the 0.1 s for which a newly linked button is
    // inhibited.
    for (int i = 0; i < 6; ++i)
        manager.Update(GetGameFrameTime());
    CPersonnage* pPlayer = Player(20000);
    pPlayer->SetPadIndex(0);
    pPlayer->GetInventory()->GetInventory().Add(MakeItemStack(data.FindObjectIndexByName("ID_SYRINGE"), 1, e_StackPlain), true);
    ASSERT_TRUE(pPlayer->HasLastStandChance()) << "a revival item gives a chance";
    pPlayer->EnterLastStand(1, nullptr);
    EXPECT_GE(pPlayer->GetQuickItem(), 0) << "the revival item is chosen for quick use";
    // The pad is stepped before the player in each frame, so the update sees that frame's key
    // state. Calling Frames directly would leave the pad standing still.
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i)
        {
            manager.Update(GetGameFrameTime());
            Frames(pPlayer, 1);
        }
    };
    frames(1);
    ASSERT_EQ(pPlayer->GetLastStandPhase(), 3);
    input.m_backend.Key(kUseKey, true);
    frames(28); // 1.4 s
    input.m_backend.Key(kUseKey, false);
    // Two frames with the key up break the hold, so the next one has to start again from zero.
    frames(2);
    EXPECT_EQ(pPlayer->GetActionState(), e_PersoState_LastStand) << "released at 1.4 s";
    input.m_backend.Key(kUseKey, true);
    // 31 frames are 1.55 s, just over the limit. Only about 3 s of the 10 s countdown have passed
    // by then, so the death comes from the hold and not from the time running out.
    frames(31);
    EXPECT_EQ(pPlayer->GetActionState(), e_PersoState_Dying) << "held 1.5 s";
    // Tuning values are shared by the whole process and would otherwise carry over into later
    // tests.
    CFileVar::ResetToDefaults();
}
} // namespace
