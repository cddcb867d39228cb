// Talking, names and bubbles over players, the pad and keyboard switch and the low-life heartbeat.
#include "support/TestPersoShell.h"
#include "engine/foundation/input/Pad.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/player/character/PersoShell.h"
#include "game/player/character/Personnage.h"
#include "../PlayerEntityFixture.h"
#include "../PlayerPadKeys.h"

#include "game/fx/pools/FxParticles.h"
#include "game/fx/water/FxWaterSplash.h"
#include "game/fx/water/WaterLevels.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/HeatMaps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{
class CNamesShell : public CTestPersoShell
{
public:
    const char* GetPeerName(uint8_t nPeer) const override { return nPeer == 3 ? sLongName.c_str() : "Alice"; }
    void SetMainGameState(int32_t nState) override { nMainState = nState; }
    // The menus' pointer of pad 0 and the menus' controller, as the menus would keep them.
    void ParkMenuCursor(int32_t nPad) override { sPointer = nPad == 0 ? "parked" : "wrong pad"; }
    void ResetMenuCursor(int32_t nPad) override { sPointer = nPad == 0 ? "centre" : "wrong pad"; }
    void CopyMenuCursor(int32_t nPad) override { sCopiedTo += std::to_string(nPad) + " "; }
    std::string sCopiedTo;
    void SetMenuController(int32_t nPad) override { nController = nPad; }
    // The mouse pointer, moved out of the way at most once per switch to the pad.
    void MoveMousePointerAway() override { ++nPointerMovesAway; }
    int32_t nPointerMovesAway = 0;
    std::string sLongName = std::string(200, 'x');
    int32_t nMainState = -1;
    std::string sPointer = "centre";
    int32_t nController = -1;
};

class CKindValues : public CTestValues
{
public:
    CKindValues() { nKind = 1; }
};

class PersoTalk : public playertest::CPlayerEntityTest<CNamesShell>
{
protected:
    void SetUp() override
    {
        CPlayerEntityTest::SetUp();
        m_pSession = CGameSession::Create();
        ASSERT_NE(m_pSession, nullptr);
    }
    void TearDown() override
    {
        // The players go before the session, which deletes the entities still registered.
        m_Players.clear();
        CGameSession::Destroy();
        CPlayerEntityTest::TearDown();
    }
    // A player taken from the pool joins the session's players.
    CPersonnage* Listed(int32_t nId, uint8_t nOwner) { return Player(nId, nOwner); }
    CGameSession* m_pSession = nullptr;
};

TEST_F(PersoTalk, NamesOfOnePeerAreNumberedAndBounded)
{
    CPersonnage* pLocal = Listed(5, 0);
    CPersonnage* pFirst = Listed(6, 2);
    CPersonnage* pSecond = Listed(7, 2);
    CPersonnage* pLong = Listed(8, 3);
    char sz[128];
    EXPECT_FALSE(CPersonnage::GetOverheadName(pLocal, sz, int32_t(sizeof(sz)))) << "no name over a local player";
    ASSERT_TRUE(CPersonnage::GetOverheadName(pFirst, sz, int32_t(sizeof(sz))));
    EXPECT_STREQ(sz, "Alice");
    ASSERT_TRUE(CPersonnage::GetOverheadName(pSecond, sz, int32_t(sizeof(sz))));
    EXPECT_STREQ(sz, "Alice (1)");
    ASSERT_TRUE(CPersonnage::GetOverheadName(pLong, sz, int32_t(sizeof(sz))));
    EXPECT_EQ(std::strlen(sz), size_t(CPersonnage::kMaxPersonaChars)) << "persona names are cut at 64";

    // Chat bubbles keep a bounded copy for 5 s.
    pFirst->ShowChatBubble(m_Shell.sLongName.c_str());
    EXPECT_EQ(std::strlen(pFirst->GetChatBubble()), size_t(CPersonnage::kMaxBubbleChars));
    EXPECT_FLOAT_EQ(pFirst->GetChatBubbleTime(), CPersonnage::kChatBubbleTime);
}

TEST_F(PersoTalk, ATalkWithoutItsPartnerEndsAtOnce)
{
    CPersonnage* pPlayer = Listed(5, 0);
    pPlayer->StartTalk(999);
    EXPECT_EQ(pPlayer->GetActionState(), e_PersoState_Free);
    EXPECT_EQ(pPlayer->GetTalkPartner(), -1);
    EXPECT_EQ(m_Shell.nMainState, 1) << "the main game is back in play";

    CPersonnage* pPartner = Listed(6, 0);
    pPlayer->StartTalk(6);
    EXPECT_EQ(pPlayer->GetActionState(), e_PersoState_Talk);
    EXPECT_EQ(m_Shell.nMainState, 0);
    EXPECT_EQ(pPlayer->GetTalkPartner(), pPartner->GetNetworkId());
    pPlayer->EndTalk();
    EXPECT_EQ(pPlayer->GetActionState(), e_PersoState_Free);
    EXPECT_EQ(m_Shell.nMainState, 1);
}

TEST_F(PersoTalk, TheHeartbeatQuickensWithLowLifeButNeverBelowHalfASecond)
{
    CKindValues values;
    IMainGameValues* pPrevious = SetMainGameValues(&values);
    CPersonnage* pPlayer = Listed(5, 0);
    ASSERT_EQ(CPersonnage::GetFirstLocalPlayer(), pPlayer);
    const float fMax = pPlayer->GetMaxLife();
    const struct
    {
        float fLife;
        float fPeriod;
    } rows[] = {{0.5f, 1.5f}, {0.1f, 0.5f}, {0.01f, 0.5f}};
    for (const auto& r : rows)
    {
        pPlayer->RefillLife();
        pPlayer->AddLife(-fMax * (1.0f - r.fLife), false);
        // Let the running period end, then the next one starts from this life.
        pPlayer->UpdateLowLifeWarning(0.05f);
        for (int32_t i = 0; i < 400 && pPlayer->GetHeartbeatPeriod() != r.fPeriod; ++i)
            pPlayer->UpdateLowLifeWarning(0.05f);
        EXPECT_FLOAT_EQ(pPlayer->GetHeartbeatPeriod(), r.fPeriod) << r.fLife;
        EXPECT_FLOAT_EQ(pPlayer->GetLowLifeIntensity(), std::min(2.0f * r.fLife, 1.0f)) << r.fLife;
    }
    SetMainGameValues(pPrevious);
}

TEST_F(PersoTalk, TheSwitchToKeyboardNeedsARealPress)
{
    constexpr int kScanA = 0x1E;
    playertest::CPadKeys keys({{13, kScanA}}); // any link makes the keyboard
    CPersonnage* pPlayer = Listed(5, 0);
    pPlayer->SetPadIndex(0);
    pPlayer->SetKeyboardMouseMode(false);
    CPersonnage::SetInputSwitching(true);
    keys.Down(kScanA);
    pPlayer->UpdateInputDevice(); // the levels are learnt: the key was held before
    keys.Hold();
    pPlayer->UpdateInputDevice();
    EXPECT_FALSE(pPlayer->IsKeyboardMouseMode()) << "a key held across the switch does not count";
    keys.Up(kScanA);
    pPlayer->UpdateInputDevice();
    EXPECT_FALSE(pPlayer->IsKeyboardMouseMode()) << "nor does its release";
    EXPECT_EQ(m_Shell.sPointer, "centre") << "pad play leaves the pad's pointer alone";
    keys.Down(kScanA);
    pPlayer->UpdateInputDevice();
    EXPECT_TRUE(pPlayer->IsKeyboardMouseMode());
    EXPECT_EQ(m_Shell.sPointer, "centre") << "taking the keyboard up resets the pointer";
    keys.Hold();
    pPlayer->UpdateInputDevice();
    EXPECT_EQ(m_Shell.sPointer, "parked") << "the mouse points from now on";
    CPersonnage::SetInputSwitching(false);
}
// A player whose controls do not switch (another pad, or switching turned off) takes the menu
// controller's pointer each frame while he plays with the keyboard and the mouse, and leaves his own
// pointer alone with a pad; the switching player of pad 0 never copies it.
TEST_F(PersoTalk, PlayersWhoseControlsDoNotSwitchCopyTheMenuPointer)
{
    const struct
    {
        int32_t nPad;
        bool bSwitching;
        bool bKeyboardMouse;
        const char* pCopied;
    } cases[] = {
        {1, true, true, "1 "}, {1, true, false, ""}, {0, false, true, "0 "}, {0, true, true, ""},
    };
    CPersonnage* pPlayer = Listed(5, 0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "pad " << c.nPad << " switching " << c.bSwitching);
        m_Shell.sCopiedTo.clear();
        pPlayer->SetPadIndex(c.nPad);
        pPlayer->SetKeyboardMouseMode(c.bKeyboardMouse);
        CPersonnage::SetInputSwitching(c.bSwitching);
        pPlayer->UpdateInputDevice();
        EXPECT_EQ(m_Shell.sCopiedTo, c.pCopied);
    }
    CPersonnage::SetInputSwitching(false);
    pPlayer->SetPadIndex(0);
    pPlayer->SetKeyboardMouseMode(false);
}

// A pad button pressed during keyboard-and-mouse play hands the menus to the pad and moves the mouse
// pointer out of the way once; a button held since before play began does not switch.
TEST_F(PersoTalk, TakingThePadUpMovesTheMousePointerAwayOnce)
{
    playertest::CPadKeys keys({{13, 0x1E}});
    CPCPaddle* pPad = CPCPaddle::Create();
    ASSERT_NE(pPad, nullptr);
    CPersonnage* pPlayer = Listed(5, 0);
    pPlayer->SetPadIndex(0);
    pPlayer->SetKeyboardMouseMode(true);
    CPersonnage::SetInputSwitching(true);
    pPad->m_aButtons[0] = 1; // held before the first look
    pPlayer->UpdateInputDevice();
    pPlayer->UpdateInputDevice();
    EXPECT_TRUE(pPlayer->IsKeyboardMouseMode()) << "a button held across the start does not count";
    EXPECT_EQ(m_Shell.nPointerMovesAway, 0);
    pPad->m_aButtons[0] = 0;
    pPlayer->UpdateInputDevice();
    pPad->m_aButtons[2] = 1;
    pPlayer->UpdateInputDevice();
    EXPECT_FALSE(pPlayer->IsKeyboardMouseMode());
    EXPECT_EQ(m_Shell.nController, 0) << "the player's pad drives the menus";
    EXPECT_EQ(m_Shell.nPointerMovesAway, 1);
    pPlayer->UpdateInputDevice();
    pPad->m_aButtons[2] = 0;
    pPlayer->UpdateInputDevice();
    pPad->m_aButtons[1] = 1;
    pPlayer->UpdateInputDevice();
    EXPECT_EQ(m_Shell.nPointerMovesAway, 1) << "pad play goes on: the pointer is not moved again";
    CPersonnage::SetInputSwitching(false);
    CPCPaddle::DestroyAllPads();
}

// Animation key 2 with value 100 splashes grey water 40 units in front of the player and 10 to his right;
// another effect of key 2 is the instance's own.
TEST_F(PersoTalk, TheSplashKeySplashesInFrontOfThePlayer)
{
    CPersonnage* pPlayer = Listed(5, 0);
    const float aAt[3] = {100.0f, 5.0f, 200.0f};
    pPlayer->SetPosition(aAt, false);
    const float aFacing[3] = {1.0f, 0.0f, 0.0f};
    pPlayer->SetDirection(aFacing);
    CFxParticles* pKept = CFxParticles::GetCurrent();
    CFxParticles* pPool = CFxParticles::GetStatic();
    CFxParticles::SetCurrent(pPool);
    pPool->Clear();
    const auto keyOf = [](const int32_t (&aData)[3]) {
        SAnimCustomKey key{};
        key.m_nType = 2;
        key.m_pData = reinterpret_cast<const uint8_t*>(aData);
        key.m_nDataBytes = int32_t(sizeof(aData));
        return key;
    };
    const int32_t aOther[3] = {7, 0, 0};
    pPlayer->OnMocapCustomKey(keyOf(aOther));
    EXPECT_EQ(pPool->GetCount(CFxParticles::e_ListSprites), 0);
    const int32_t aSplash[3] = {100, 0, 0};
    pPlayer->OnMocapCustomKey(keyOf(aSplash));
    // A grey water column of size 0.8 at the spot: its drops there, the largest 30 x 0.8 + 30 + 0.8 wide.
    ASSERT_EQ(pPool->GetCount(CFxParticles::e_ListSprites), kWaterColumnDrops);
    const SFxSprite* pDrop = pPool->GetSprite(0);
    EXPECT_EQ(pDrop->m_nTexture, kWaterColumnTexture);
    EXPECT_FLOAT_EQ(pDrop->m_vPos[0], 140.0f);
    EXPECT_FLOAT_EQ(pDrop->m_vPos[1], 5.0f);
    EXPECT_FLOAT_EQ(pDrop->m_vPos[2], 190.0f) << "facing +x, his right is -z";
    EXPECT_EQ(pDrop->m_Color[0], 0x80);
    EXPECT_EQ(pDrop->m_Color[1], 0x80);
    EXPECT_EQ(pDrop->m_Color[2], 0x80);
    EXPECT_FLOAT_EQ(pDrop->m_fSize, 54.8f);
    EXPECT_EQ(pPool->GetCount(CFxParticles::e_ListOriented), 2) << "its rings";
    pPool->Clear();
    CFxParticles::SetCurrent(pKept);
}

// Wading: where the level's water map puts the surface above the player's feet, the move speed is capped
// at 0.7 of its dry value; out of the water, or above a surface lower than the feet, it is not.
TEST_F(PersoTalk, WadingInTheLevelsWaterCapsTheMoveSpeed)
{
    ResetWaterLevels();
    CGameLevel level; // 2 x 2 sectors, from -2000 to 2000
    ASSERT_TRUE(level.InitGrid(2));
    auto pMaps = std::make_unique<CHeatMaps>(2);
    pMaps->SetValue(CHeatMaps::kWaterMap, 0, 0, 0); // dry
    pMaps->SetValue(CHeatMaps::kWaterMap, 1, 0, 7); // a pond, its surface at 30
    pMaps->SetValue(CHeatMaps::kWaterMap, 0, 1, 3); // its surface at -150
    level.AdoptHeatMaps(std::move(pMaps));
    CPersonnage* pPlayer = Listed(5, 0);
    const float aDry[3] = {-500, 0, -500};
    pPlayer->SetPosition(aDry, false);
    const float fDry = pPlayer->GetMoveSpeed();
    ASSERT_GT(fDry, 0.0f);
    const struct
    {
        const char* pName;
        float aAt[3];
        float fFactor;
    } rows[] = {{"in the pond", {500, 0, -500}, 0.7f},
                {"above the pond's surface", {500, 31, -500}, 1.0f},
                {"above a low surface", {-500, 0, 500}, 1.0f},
                {"outside the level", {9000, -500, 0}, 1.0f}};
    for (const auto& r : rows)
    {
        pPlayer->SetPosition(r.aAt, false);
        EXPECT_FLOAT_EQ(pPlayer->GetMoveSpeed(), fDry * r.fFactor) << r.pName;
    }
    ResetWaterLevels();
}

// A wading player leaves a ripple and a small splash at the water's surface every 100 units he moves, on
// every peer; out of the water, or before he moved 100 units, nothing new comes.
TEST_F(PersoTalk, AWadingPlayerSplashesEveryHundredUnits)
{
    ResetWaterLevels();
    CGameLevel level; // 2 x 2 sectors, from -2000 to 2000
    ASSERT_TRUE(level.InitGrid(2));
    auto pMaps = std::make_unique<CHeatMaps>(2);
    pMaps->SetValue(CHeatMaps::kWaterMap, 1, 0, 7); // a pond, its surface at 30
    level.AdoptHeatMaps(std::move(pMaps));
    CFxParticles* pKept = CFxParticles::GetCurrent();
    CFxParticles* pPool = CFxParticles::GetStatic();
    CFxParticles::SetCurrent(pPool);
    pPool->Clear();
    CPersonnage* pPlayer = Listed(5, 0);
    const auto splashes = [pPool]() { return pPool->GetCount(CFxParticles::e_ListSprites); };
    const float aDry[3] = {-500, 0, -500};
    pPlayer->SetPosition(aDry, false);
    pPlayer->Update(false);
    EXPECT_EQ(splashes(), 0) << "dry land";
    const float aPond[3] = {500, 0, -500};
    pPlayer->SetPosition(aPond, false);
    pPlayer->Update(false);
    ASSERT_GT(splashes(), 0) << "in the pond, far from where he last splashed";
    const int32_t nOriented = pPool->GetCount(CFxParticles::e_ListOriented);
    ASSERT_GT(nOriented, 0) << "the ripple and the rings";
    const SFxOrientedSprite* pRing = pPool->GetOrientedSprite(nOriented - 1);
    EXPECT_NEAR(pRing->m_vPos[1], 30.5f, 1e-3f) << "the rings lie on the surface";
    const int32_t nAfterFirst = splashes();
    const float aNear[3] = {550, 0, -500};
    pPlayer->SetPosition(aNear, false);
    pPlayer->Update(false);
    EXPECT_EQ(splashes(), nAfterFirst) << "50 units on: no new splash";
    const float aFar[3] = {650, 0, -500};
    pPlayer->SetPosition(aFar, false);
    pPlayer->Update(false);
    EXPECT_GT(splashes(), nAfterFirst) << "150 units on: a new splash";
    pPool->Clear();
    CFxParticles::SetCurrent(pKept);
    ResetWaterLevels();
}
} // namespace
