// The cheat sequence and the debug keys it unlocks.
#include "app/debug/CheatKeys.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "app/MainGame.h"
#include "app/startup/WindowThread.h"
#include "engine/foundation/debug/DebugMenu.h"
#include "engine/foundation/input/Keyboard.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/levels/items/LevelItems.h"
#include "game/entities/entity/EntityTypes.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "app/AppTestSupport.h"
#include "support/RunFolder.h"
#include "engine/foundation/text/FontDrawTarget.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/text/ZorvFont.h"

#include "game/data/config/GameConfig.h"
#include "game/camp/services/CampManager.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/config/TuningFile.h"
#include "online/stats/StatsSteam.h"
#include "game/entities/session/GameSession.h"
#include "game/fx/blasts/FxBunkerDust.h"
#include "game/fx/FxManager.h"
#include "game/fx/weather/FxMeteo.h"
#include "engine/render/effects/EffectEnvironment.h"
#include "game/fx/pools/FxParticles.h"
#include "game/entities/session/LevelStartState.h"
#include "game/player/character/Personnage.h"
#include "game/npc/description/NpcDescribedComponents.h"
#include "game/npc/character/NpcEntityList.h"
#include "game/entities/session/MenuIds.h"
#include "game/levels/level/CollisionDebugDraw.h"
#include "engine/scene/mesh/PosedCpuMesh.h"
#include "game/entities/presentation/CameraRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include <map>
#include <memory>
#include <vector>

namespace
{
TEST(CheatSequence, AdvancesResetsAndUnlocks)
{
    CCheatSequence seq;
    for (int i = 0; i < 8; ++i)
        seq.Step(kDefaultCheatSequence[i]);
    EXPECT_EQ(seq.GetPosition(), 8);
    seq.Step(17); // a wrong key after eight right ones
    EXPECT_EQ(seq.GetPosition(), 0);
    EXPECT_FALSE(seq.Step(-1)) << "no key, no change";
    for (int i = 0; kDefaultCheatSequence[i] >= 0; ++i)
        seq.Step(kDefaultCheatSequence[i]);
    EXPECT_TRUE(seq.IsUnlocked());

    const int32_t tooLong[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                               1, 1, 1, 1, 1, -1};
    const int32_t empty[] = {-1};
    const int32_t badKey[] = {3, 500, -1};
    CCheatSequence other;
    EXPECT_FALSE(other.SetSequence(tooLong));
    EXPECT_FALSE(other.SetSequence(empty));
    EXPECT_FALSE(other.SetSequence(badKey));
    const int32_t mine[] = {5, 6, -1};
    ASSERT_TRUE(other.SetSequence(mine));
    other.Step(5);
    other.Step(6);
    EXPECT_TRUE(other.IsUnlocked());
}

class DebugKeysTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_DebugKeysBefore = GetDebugKeyState();
        m_bWindowActiveBefore = WindowActive().load();
        GetGeneralSettings().SetStartValues();
        m_pGame = std::make_unique<CMainGame>();
        m_pGame->SetSingleThreadedRendering(true);
        m_pGame->SetRequireDefaultFont(false);
        ASSERT_TRUE(m_pGame->Init());
        m_pKeyboard = CKeyboardZozUre::Get(0);
        GetDebugKeyState() = SDebugKeyState{};
    }
    // The debug keys' switches and the window's focus go back to what the tests before found: a debug mode
    // left on would change what the next games draw.
    void TearDown() override
    {
        m_pGame.reset();
        GetDebugKeyState() = m_DebugKeysBefore;
        WindowActive().store(m_bWindowActiveBefore);
    }
    SDebugKeyState m_DebugKeysBefore;
    bool m_bWindowActiveBefore = false;
    void Press(int32_t nKey)
    {
        for (int k = 0; k < kKeyCount; ++k)
            m_pKeyboard->m_aPressed[k] = 0;
        if (nKey >= 0)
            m_pKeyboard->m_aPressed[nKey] = 1;
        m_pGame->HandleDebugKeys();
    }
    // A level in play with the window active and the cheat sequence typed on the title screen.
    void PlayWithCheatsUnlocked()
    {
        WindowActive().store(true);
        m_pGame->SetState(IMainGameValues::e_StatePlay);
        GetMenuList()->PushMenu(kMenuCombos, 1, 1);
        for (int i = 0; kDefaultCheatSequence[i] >= 0; ++i)
            Press(kDefaultCheatSequence[i]);
        GetMenuList()->ClearStack();
    }
    std::unique_ptr<CMainGame> m_pGame;
    CKeyboardZozUre* m_pKeyboard = nullptr;
};

TEST_F(DebugKeysTest, SequenceCountsOnlyOnTheTitleScreenAndUnlocksDebugMode)
{
    ASSERT_NE(m_pKeyboard, nullptr);
    WindowActive().store(true);
    m_pGame->SetState(IMainGameValues::e_StatePlay);
    for (int i = 0; kDefaultCheatSequence[i] >= 0; ++i)
        Press(kDefaultCheatSequence[i]);
    EXPECT_FALSE(m_pGame->GetCheatSequence().IsUnlocked()) << "not on screen 61";
    GetMenuList()->PushMenu(kMenuCombos, 1, 1);
    for (int i = 0; kDefaultCheatSequence[i] >= 0; ++i)
        Press(kDefaultCheatSequence[i]);
    EXPECT_TRUE(m_pGame->GetCheatSequence().IsUnlocked());
    GetMenuList()->ClearStack();

    Press(-1);
    EXPECT_EQ(GetDebugKeyState().nHelpLines, 3) << "the hints of the first 30 s";
    Press(62); // F5
    EXPECT_TRUE(GetDebugKeyState().bDebugMode);
    EXPECT_EQ(GetDebugKeyState().nHelpLines, kDebugHelpLines);
    const bool hud = GetDebugKeyState().bHud;
    Press(85); // F12
    EXPECT_NE(GetDebugKeyState().bHud, hud);
    Press(20); // Y
    EXPECT_TRUE(m_pGame->m_bCheatDialogRequested);
    Press(23); // O: one debug step
    EXPECT_TRUE(m_pGame->GetFrameFlags() & e_FrameSingleStep);
    Press(-1);
    EXPECT_FALSE(m_pGame->GetFrameFlags() & e_FrameSingleStep);
    Press(60); // F3
    EXPECT_EQ(m_pGame->GetUpdateMode(), 1);
    Press(60); // F3 again: the game update comes back
    EXPECT_EQ(m_pGame->GetUpdateMode(), 0);
}

TEST_F(DebugKeysTest, LockedCheatsLeaveTheDebugKeysAlone)
{
    WindowActive().store(true);
    m_pGame->SetState(IMainGameValues::e_StatePlay);
    Press(62);
    EXPECT_FALSE(GetDebugKeyState().bDebugMode);
    Press(-1);
    EXPECT_EQ(GetDebugKeyState().nHelpLines, 0);
}
} // namespace

namespace
{
TEST_F(DebugKeysTest, DebugFreeCameraMovesWithTheArrowsAtItsSpeedFactor)
{
    CKelvarCamera::SetDebugCamera(0);
    const int up = KeyOfScanCode(0xC8);
    const int plus = KeyOfScanCode(0x4E);
    ASSERT_LT(up, kKeyNone);
    m_pKeyboard->m_aCurrent[up] = 1;
    m_pGame->PollDebugCamera();
    EXPECT_FLOAT_EQ(CKelvarCamera::GetDebugCamera().m_Input.m_aAmounts[CameraInput::e_Forward], 0.5f);
    m_pKeyboard->m_aCurrent[plus] = 1;
    for (int i = 0; i < 80; ++i)
        m_pGame->PollDebugCamera();
    EXPECT_FLOAT_EQ(m_pGame->GetDebugCameraFactor(), 1.0f) << "kept at most 1";
    EXPECT_FLOAT_EQ(CKelvarCamera::GetDebugCamera().m_Input.m_aAmounts[CameraInput::e_Forward], 1.0f);
    m_pKeyboard->m_aCurrent[up] = 0;
    m_pKeyboard->m_aCurrent[plus] = 0;
    m_pGame->PollDebugCamera();
    EXPECT_FLOAT_EQ(CKelvarCamera::GetDebugCamera().m_Input.m_aAmounts[CameraInput::e_Forward], 0.0f);
    CKelvarCamera::ClearDebugCamera();
}
} // namespace

namespace
{
TEST_F(DebugKeysTest, KeysReachTheNpcCampAndBuildingServices)
{
    PlayWithCheatsUnlocked();
    ASSERT_TRUE(m_pGame->GetCheatSequence().IsUnlocked());
    CGameComponent_Aggro_SimpleCone::ResetSwitches();
    CGameComponent_NpcGroup::ResetSwitches();
    CNpcEntityList& npcs = CNpcEntityList::Get();
    npcs = CNpcEntityList{};
    npcs.Add(CNpcEntityList::SEntry{1, 1, SVec3()});
    CCampManager::Destroy();
    CCampManager::Create();
    CCampManager& camp = *CCampManager::Get();
    camp.AddBuilding(CCampManager::SBuilding{2010, false, true, SVec3()});
    camp.AddBuilding(CCampManager::SBuilding{2001, false, true, SVec3()});

    // Debug mode off: the wave, the push and message 113.
    Press(36); // K
    EXPECT_EQ(camp.m_nWaveEventCalls, 1);
    Press(47); // B
    EXPECT_EQ(npcs.m_nLastMessage, 112);
    EXPECT_GE(npcs.m_LastPush.fLength, 200.0f);
    EXPECT_LE(npcs.m_LastPush.fLength, 700.0f);
    EXPECT_NEAR(std::hypot(npcs.m_LastPush.fDirectionX, npcs.m_LastPush.fDirectionZ), 1.0f, 1e-4f);
    Press(48); // N
    EXPECT_EQ(npcs.m_nLastMessage, 113);
    EXPECT_EQ(npcs.m_nMessagesSent, 2);
    EXPECT_EQ(camp.m_nBuildingHitCalls, 0);

    // Debug mode on: the NPC displays, the land mine, the building hit and the traps display.
    Press(62); // F5
    ASSERT_TRUE(GetDebugKeyState().bDebugMode);
    Press(84); // F11
    EXPECT_TRUE(CGameComponent_Aggro_SimpleCone::IsDrawEnabled());
    Press(63); // F6
    EXPECT_TRUE(CGameComponent_Aggro_SimpleCone::IsInfoEnabled());
    Press(67); // F10, tested twice: the ignore-hit cheat and the group display
    EXPECT_TRUE(CGameComponent_NpcGroup::IsDrawEnabled());
    Press(37); // L
    EXPECT_EQ(camp.m_nLandMines, 1);
    Press(47); // B
    EXPECT_EQ(camp.m_nBuildingHitCalls, 1);
    EXPECT_FLOAT_EQ(camp.m_fLastHitFraction, 0.1f);
    EXPECT_EQ(npcs.m_nMessagesSent, 2) << "no push in debug mode";
    Press(36); // K
    EXPECT_TRUE(CCampManager::IsTrapsInfoEnabled());
    EXPECT_EQ(camp.m_nWaveEventCalls, 1);
    Press(84);
    EXPECT_FALSE(CGameComponent_Aggro_SimpleCone::IsDrawEnabled());
    EXPECT_EQ(CGameComponent_Aggro_SimpleCone::GetDrawSwitchCount(), 2);

    CCampManager::Destroy();
    Press(37); // no camp in the level: nothing to place the mine in
    CCampManager::SetTrapsInfoEnabled(false);
    CGameComponent_Aggro_SimpleCone::ResetSwitches();
    CGameComponent_NpcGroup::ResetSwitches();
    npcs = CNpcEntityList{};
}
} // namespace

namespace
{
TEST_F(DebugKeysTest, KeysReachTheSessionStatisticsTuningWeatherAndDebugMenu)
{
    PlayWithCheatsUnlocked();
    const bool bHadSession = CGameSession::Get() != nullptr;
    CGameSession* pSession = bHadSession ? CGameSession::Get() : CGameSession::Create();
    ASSERT_NE(pSession, nullptr);
    // The players leave before a session made here closes (a session's close destroys the level's entities).
    auto pFirst = std::make_unique<CPersonnage>();
    CPersonnage& first = *pFirst;
    ASSERT_TRUE(pSession->AddPlayer(&first));
    pSession->MakeFirst(&first);
    const int32_t nPlayers = pSession->GetPlayerCount();
    const int32_t nMode = pSession->GetSessionMode();

    // debug mode off: U simulates an owner change
    const int32_t nOwnerChanges = pSession->m_nOwnerChanges;
    Press(21);
    EXPECT_EQ(pSession->m_nOwnerChanges, nOwnerChanges + 1);

    Press(62); // F5: debug mode, and in the same pass the render debug flag
    ASSERT_TRUE(GetDebugKeyState().bDebugMode);
    EXPECT_TRUE(GetDebugKeyState().bRenderDebug);
    // F7 draws the level's collision nodes over the scene (the collision volumes' value) and hides them again.
    const float fVolumes = CollisionVolumeDebugValue();
    Press(64);
    EXPECT_FLOAT_EQ(CollisionVolumeDebugValue(), kCpuMeshDebugCollisionValue);
    Press(64);
    EXPECT_FLOAT_EQ(CollisionVolumeDebugValue(), 0.0f);
    CollisionVolumeDebugValue() = fVolumes;
    Press(21);
    EXPECT_EQ(pSession->m_nOwnerChanges, nOwnerChanges + 1) << "U only outside debug mode";

    // 3 joins a local player on pad 2 with one of the level's free player characters.
    Press(3);
    ASSERT_EQ(pSession->GetPlayerCount(), nPlayers + 1);
    CPersonnage* pJoined = pSession->GetPlayer(nPlayers);
    EXPECT_EQ(pJoined->GetEntityType(), kEntityTypePlayer);
    EXPECT_EQ(pJoined->GetPadIndex(), 2);
    pSession->LeaveLocalPlayer(pJoined);
    EXPECT_EQ(pSession->GetPlayerCount(), nPlayers) << "it leaves again";
    // The joined character never got its inventory, so its save on leaving is refused and says so on the
    // error screen, which takes the game to the menus; back to play for the other keys.
    EXPECT_EQ(GetMenuList()->GetTopMenu(), CMainGame::kStartMenuErrorPage);
    GetMenuList()->ClearStack();
    m_pGame->SetState(IMainGameValues::e_StatePlay);
    Press(43); // Z
    EXPECT_EQ(pSession->GetSessionMode(), nMode ? 0 : 1);
    Press(43);
    EXPECT_EQ(pSession->GetSessionMode(), nMode);

    const float aAt[3] = {12, 3, -40};
    first.SetPosition(aAt, false);
    const int32_t nDeaths = CStatsSteam::Get().GetDeathRecords();
    Press(44); // X: the third-person camera and a death where the first player stands
    EXPECT_EQ(CStatsSteam::Get().GetDeathRecords(), nDeaths + 1);
    EXPECT_FLOAT_EQ(CStatsSteam::Get().GetLastDeath()[0], 12.0f);
    EXPECT_FLOAT_EQ(CStatsSteam::Get().GetLastDeath()[2], -40.0f);

    const uint8_t bSwitch = GetGameConfig()->m_bDebugDisplaySwitch;
    Press(6);
    EXPECT_NE(GetGameConfig()->m_bDebugDisplaySwitch, bSwitch);
    Press(51); // .
    EXPECT_TRUE(GetDebugKeyState().bRenderItemFlag);
    // O shows the level's triggers (their meshes are drawn in play) and hides them again.
    const bool bTriggers = IsTriggerDisplayOn();
    Press(23);
    EXPECT_NE(IsTriggerDisplayOn(), bTriggers);
    Press(23);
    EXPECT_EQ(IsTriggerDisplayOn(), bTriggers);

    // 0 reloads the tuning file; 9 steps the weather and restarts the tuning record
    {
        // The reload reads "../Data/GeneralVars2.dat" from the working folder.
        testsupport::CTempRunFolder run;
        std::filesystem::create_directories(run.Path() / "Bin");
        std::filesystem::create_directories(run.Path() / "Data");
        float afValues[CFileVar::kCount];
        for (float& fValue : afValues)
            fValue = 2.5f;
        ASSERT_TRUE(WriteTuningFile((run.Path() / "Data" / "GeneralVars2.dat").string().c_str(), afValues));
        std::filesystem::current_path(run.Path() / "Bin");
        CFileVar::ResetToDefaults();
        Press(10);
        EXPECT_TRUE(CFileVar::IsFound(143));
        EXPECT_FLOAT_EQ(CFileVar::GetValue(143), 2.5f);
        EXPECT_FLOAT_EQ(CFileVar::GetValue(0), 2.5f);
    }
    CFileVar::ResetToDefaults();
    ResetTuningState();
    Press(9);
    EXPECT_EQ(GetTuningState().nRestarts, 1);
    EXPECT_EQ(GetTuningState().anRestartRecord[0], 1);
    EXPECT_EQ(GetTuningState().anRestartRecord[1], 0);

    // the weather's level keys follow their held keys, each at 0.5 a second, down with a shift held
    const SEffectEnvironment keptEnvironment = GetEffectEnvironment();
    const bool bOwnWeather = CFX_Meteo::Get() == nullptr;
    CFX_Meteo* pMeteo = bOwnWeather ? CFX_Meteo::Create() : CFX_Meteo::Get();
    pMeteo->Reset();
    CFxManager::Get().SetFrameTime(1.0f, false);
    m_pKeyboard->m_aCurrent[12] = 1; // = storm darkness
    m_pKeyboard->m_aCurrent[39] = 1; // ' wet ground
    Press(-1);
    EXPECT_FLOAT_EQ(pMeteo->m_fLuminosityLevel, 0.5f);
    EXPECT_FLOAT_EQ(pMeteo->m_fWaterLevel, 0.5f);
    EXPECT_EQ(pMeteo->m_fCloudsLevel, 0.0f);
    EXPECT_EQ(pMeteo->m_fRainLevel, 0.0f);
    m_pKeyboard->m_aCurrent[12] = 0;
    m_pKeyboard->m_aCurrent[KeyOfScanCode(0x2A)] = 1; // left shift
    Press(-1);
    EXPECT_FLOAT_EQ(pMeteo->m_fLuminosityLevel, 0.5f);
    EXPECT_EQ(pMeteo->m_fWaterLevel, 0.0f);
    std::fill(std::begin(m_pKeyboard->m_aCurrent), std::end(m_pKeyboard->m_aCurrent), 0);
    CFxManager::Get().SetFrameTime(0.0f, false);
    if (bOwnWeather)
        CFX_Meteo::Destroy();
    SetEffectEnvironment(keptEnvironment);

    // the keypad drives the debug menu: 9 next mode, 5 next entry, 6 and 4 the value
    CDebugMenu& menu = GetDebugMenu();
    static int32_t s_nValue = 10;
    s_nValue = 10;
    menu.AddToggle(&s_nValue, "debug key test value", 5, false);
    menu.SetMode(CDebugMenu::e_ModeScreenLog);
    Press(72); // keypad 9
    EXPECT_EQ(menu.GetMode(), CDebugMenu::e_ModeMenu);
    while (menu.GetSelected() != menu.GetIntegerCount() - 1)
        Press(75); // keypad 5
    Press(76); // keypad 6
    EXPECT_EQ(s_nValue, 15);
    Press(74); // keypad 4
    Press(74);
    EXPECT_EQ(s_nValue, 5);
    Press(70); // keypad 7
    EXPECT_EQ(menu.GetMode(), CDebugMenu::e_ModeScreenLog);
    menu.SetMode(CDebugMenu::e_ModeOff);
    menu.RemoveToggle(&s_nValue);

    pSession->RemovePlayer(&first);
    pFirst.reset();
    if (!bHadSession)
        CGameSession::Destroy();
}

TEST_F(DebugKeysTest, KeysReachThePlayersAndTheEffects)
{
    PlayWithCheatsUnlocked();
    Press(62); // F5
    ASSERT_TRUE(GetDebugKeyState().bDebugMode);
    const bool bHadSession = CGameSession::Get() != nullptr;
    CGameSession* pSession = bHadSession ? CGameSession::Get() : CGameSession::Create();
    ASSERT_NE(pSession, nullptr);
    auto pFirst = std::make_unique<CPersonnage>();
    auto pSecond = std::make_unique<CPersonnage>();
    CPersonnage& first = *pFirst;
    CPersonnage& second = *pSecond;
    ASSERT_TRUE(pSession->AddPlayer(&first));
    ASSERT_TRUE(pSession->AddPlayer(&second));
    pSession->MakeFirst(&first);
    second.AddLife(-50.0f, false);

    Press(49); // M: kind 15 for 98% of the health
    EXPECT_EQ(first.GetLastHitKind(), 15);
    EXPECT_FLOAT_EQ(first.GetLife(), 2.0f);
    EXPECT_FLOAT_EQ(second.GetLife(), 1.0f);
    ASSERT_NE(CLevelStartState::Get(), nullptr);
    CLevelStartState::Get()->Reset();
    first.TeleportTo(SVec3(100.0f, 0.0f, 200.0f));
    const float aAway[3] = {500.0f, 0.0f, 500.0f};
    first.SetPosition(aAway, false);
    Press(16); // W: every player back at its start position, the level's start done
    EXPECT_FLOAT_EQ(first.GetLogicalPosition().x, first.GetStartPosition().x);
    EXPECT_FLOAT_EQ(first.GetLogicalPosition().z, first.GetStartPosition().z);
    EXPECT_FLOAT_EQ(first.GetStartPosition().z, 200.0f);
    EXPECT_TRUE(CLevelStartState::IsLevelStarted());
    ASSERT_NE(m_pGame->GetCameraRig(), nullptr);
    SVec3 vFocus;
    m_pGame->GetCameraRig()->GetFocus(&vFocus);
    // The game camera looks at the players where they now stand: between the first one's start and the second.
    const SVec3& vSecond = second.GetLogicalPosition();
    EXPECT_FLOAT_EQ(vFocus.x, (100.0f + vSecond.x) / 2.0f);
    EXPECT_FLOAT_EQ(vFocus.z, (200.0f + vSecond.z) / 2.0f);
    CLevelStartState::Get()->Reset();
    Press(45); // C
    EXPECT_TRUE(CPersonnage::IsMeleeCombosDisplay());
    Press(34); // H
    EXPECT_TRUE(CPersonnage::IsMeleeCollisionsDisplay());
    const float aAbove[3] = {10, 20, 30};
    first.SetPosition(aAbove, false);
    Press(32); // F: the debug camera goes above the first player
    float eye[3] = {};
    const CKelvarCamera* pDebug = CKelvarCamera::GetDebugCamera().Chosen();
    eye[0] = pDebug->m_aPosition[0];
    eye[1] = pDebug->m_aPosition[1];
    eye[2] = pDebug->m_aPosition[2];
    EXPECT_FLOAT_EQ(eye[0], 10.0f);
    EXPECT_FLOAT_EQ(eye[1], 190.0f);
    EXPECT_FLOAT_EQ(eye[2], 30.0f);
    Press(17); // E: the first player takes the debug camera's place on a flattened heading
    EXPECT_FLOAT_EQ(first.GetLogicalPosition().y, 190.0f);
    float aFacing[3] = {};
    first.GetDirection(aFacing);
    EXPECT_FLOAT_EQ(aFacing[1], 0.0f);
    EXPECT_NEAR(std::hypot(aFacing[0], aFacing[2]), 1.0f, 1e-5f);
    // P: the camera's place is the first player's saved position, written with the camera's direction
    // (x and y negated); G: every player goes to the saved position read back.
    testsupport::CTempRunFolder savedFolder;
    CPersonnage::SetSavedPositionPath(savedFolder.File(CPersonnage::kSavedPositionFile).c_str());
    Press(24);
    std::ifstream saved(CPersonnage::GetSavedPositionPath(), std::ios::binary);
    float aSaved[6] = {};
    saved.read(reinterpret_cast<char*>(aSaved), sizeof(aSaved));
    EXPECT_EQ(saved.gcount(), std::streamsize(sizeof(aSaved)));
    EXPECT_FLOAT_EQ(aSaved[1], pDebug->m_aPosition[1]);
    EXPECT_FLOAT_EQ(aSaved[3], -pDebug->m_aOrientation[6]);
    EXPECT_FLOAT_EQ(aSaved[4], -pDebug->m_aOrientation[7]);
    EXPECT_FLOAT_EQ(aSaved[5], pDebug->m_aOrientation[8]);
    const float aElsewhere[3] = {-300, 0, -300};
    second.SetPosition(aElsewhere, false);
    Press(33);
    EXPECT_FLOAT_EQ(second.GetSavedPosition().x, pDebug->m_aPosition[0]);
    EXPECT_FLOAT_EQ(second.GetLogicalPosition().x, pDebug->m_aPosition[0]);
    CPersonnage::SetSavedPositionPath(nullptr);
    // 9: the weather's current state is over.
    const bool bOwnWeather = CFX_Meteo::Get() == nullptr;
    CFX_Meteo* pMeteo = bOwnWeather ? CFX_Meteo::Create() : CFX_Meteo::Get();
    const SEffectEnvironment keptEnvironment = GetEffectEnvironment();
    pMeteo->Reset();
    EXPECT_LT(pMeteo->m_fStatusTime, pMeteo->m_fStatusMaxTime);
    Press(9);
    EXPECT_EQ(pMeteo->m_fStatusTime, pMeteo->m_fStatusMaxTime);
    if (bOwnWeather)
        CFX_Meteo::Destroy();
    SetEffectEnvironment(keptEnvironment);
    const bool bSky = CFxManager::Get().IsSkyDisplay();
    Press(8);
    EXPECT_NE(CFxManager::Get().IsSkyDisplay(), bSky);
    Press(8);
    EXPECT_EQ(CFxManager::Get().IsSkyDisplay(), bSky);
    CFxParticles* pKeptPool = CFxParticles::GetCurrent();
    CFxParticles::SetCurrent(CFxParticles::GetStatic());
    CFxParticles::GetStatic()->Clear();
    Press(35); // J: a bunker quake
    ASSERT_GE(CFxParticles::GetStatic()->GetCount(CFxParticles::e_ListParticles), 1);
    EXPECT_EQ(CFxParticles::GetStatic()->GetParticle(0)->m_pfnUpdate, &BunkerQuakeUpdate);
    CFxParticles::GetStatic()->Clear();
    Press(36); // K: a large explosion's sprites ahead of the players
    EXPECT_GT(CFxParticles::GetStatic()->GetCount(CFxParticles::e_ListSprites) +
                  CFxParticles::GetStatic()->GetCount(CFxParticles::e_ListParticles),
              0);
    CFxParticles::GetStatic()->Clear();
    CFxParticles::SetCurrent(pKeptPool);

    pSession->RemovePlayer(&first);
    pSession->RemovePlayer(&second);
    pSecond.reset();
    pFirst.reset();
    if (!bHadSession)
        CGameSession::Destroy();
    CPersonnage::SetMeleeCombosDisplay(false);
    CPersonnage::SetMeleeCollisionsDisplay(false);
    CCampManager::SetTrapsInfoEnabled(false);
}
} // namespace

namespace
{
// The help lines as the debug mode draws them: right-aligned to 1890 of the design width, from y 300 in
// steps of 25, at size 25, grey.
TEST_F(DebugKeysTest, DebugHelpIsDrawnRightAlignedFromTheTopInItsGrey)
{
    apptest::CTextCapture capture(true);
    ASSERT_TRUE(capture.IsReady());
    CFontDrawRecorder& rec = capture.m_Recorder;
    rec.SetDisplaySize(1280, 720);

    PlayWithCheatsUnlocked();
    rec.Clear();
    Press(62); // F5
    ASSERT_TRUE(GetDebugKeyState().bDebugMode);

    // Each command holds glyphs of one line (one command per page texture a line uses): lines by their top.
    std::map<int, std::pair<float, float>> lines; // top in design units -> left and right (0..1)
    for (const SFontDrawCommand& cmd : rec.Commands())
    {
        const SFontVertex* v = rec.Vertices(cmd);
        float fTop = 2.0f, fLeft = 2.0f, fRight = -1.0f;
        for (int32_t i = 0; i < cmd.m_nVertexCount; ++i)
        {
            EXPECT_EQ(v[i].m_nColour, 0xFF808080u);
            fTop = std::min(fTop, v[i].m_fY);
            fLeft = std::min(fLeft, v[i].m_fX);
            fRight = std::max(fRight, v[i].m_fX);
        }
        auto& lr = lines.try_emplace(int(std::lround(fTop * 1080.0f)), 2.0f, -1.0f).first->second;
        lr.first = std::min(lr.first, fLeft);
        lr.second = std::max(lr.second, fRight);
    }
    ASSERT_EQ(lines.size(), size_t(kDebugHelpLines));
    int32_t i = 0;
    for (const auto& [nTop, lr] : lines)
    {
        SCOPED_TRACE(GetDebugHelpLine(i));
        EXPECT_EQ(nTop, 300 + 25 * i);
        GlyphCode aGlyphs[256];
        CZorvFont::ToGlyphs(GetDebugHelpLine(i), aGlyphs, 256);
        float w = 0.0f, h = 0.0f;
        ASSERT_TRUE(CEIHM_DrawInterface::MeasureText(aGlyphs, kDefaultFontId, 25.0f, &w, &h));
        EXPECT_NEAR(lr.first, (1890.0f - w) / 1920.0f, 1e-4f);
        EXPECT_LE(lr.second, 1890.0f / 1920.0f);
        ++i;
    }
}
} // namespace
