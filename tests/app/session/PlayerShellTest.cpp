// The main game's services to the player characters: statistics reach the platform statistics (deaths by
// an NPC kind and the current raid's statistic named by the statistics tables), achievements the platform's;
// a held action's progress takes a world gauge of the HUD; the aiming beam and the accurate-shot reticle
// become draws of the frame.
#include "ui/TestMenuList.h"
#include "tests/game/entities/presentation/TestCameraRigWorld.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/buildings/BuildingPresentation.h"
#include "game/camp/services/CampManager.h"
#include "ui/camp/tabs/CharacterScreens.h"
#include "ui/camp/craft/MenuBuildingInfo.h"
#include "ui/camp/tabs/MenuCategory.h"
#include "tests/engine/render/FrameFixture.h"

#include "app/MainGame.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/effects/MaterialLibrary.h"
#include "engine/render/device/ShaderRegistry.h"
#include "engine/scene/assets/AssetLoaderSettings.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "app/level/AmbientSounds.h"
#include "engine/foundation/input/Mouse.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "ui/MenuInputTest.h"
#include "game/entities/presentation/CameraRig.h"
#include "game/fx/FxManager.h"
#include "game/fx/pools/FxParticles.h"
#include "game/entities/presentation/HudProgressGauge.h"
#include "ui/camp/pause/MenuUpgrade.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/hud/HudNotifications.h"
#include "ui/hud/MenuTutorial.h"
#include "game/levels/level/DebugDraw.h"
#include "game/data/DataTestSupport.h"
#include "game/data/camp/BuildingRecords.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/characters/GameLevels.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/levels/level/RaidInfo.h"
#include "game/player/character/PersoShell.h"
#include "game/player/character/Personnage.h"
#include "net/lobby/FriendHelper.h"
#include "net/object/NetworkLayer.h"
#include "net/object/NetworkObject.h"
#include "net/session/NetworkSessions.h"
#include "engine/foundation/resources/ResourceBankWriter.h"
#include "support/LogCapture.h"
#include "online/stats/StatsSteam.h"
#include "online/stats/Trophy.h"

#include "platform/render/ShaderBlob.h"
#include "engine/foundation/text/FontDrawTarget.h"
#include "engine/foundation/text/ZorvFont.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/entities/session/MenuIds.h"
#include "tests/engine/foundation/text/FontTestBank.h" // the text tests' common resource file

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
TEST(PlayerShell, StatisticsAndAchievementsReachThePlatformServices)
{
    ASSERT_EQ(CRaidInfo::Get().GetRaidCount(), 0) << "the test fills the raid table itself";
    InstallPlayerShell();
    IPersoShell& shell = GetPersoShell();
    CStatsSteam& stats = CStatsSteam::Get();
    const int32_t nDeaths = stats.GetValue(0);
    shell.AddOneToStatistic(0);
    EXPECT_EQ(stats.GetValue(0), nDeaths + 1);

    EXPECT_EQ(shell.GetKilledByStatistic(5), 7);
    EXPECT_EQ(shell.GetKilledByStatistic(27), 1);
    EXPECT_EQ(shell.GetKilledByStatistic(28), -1) << "no such NPC kind";

    EXPECT_EQ(shell.GetLevelStatistic(), -1) << "no raid is played";
    SRaidRecord raid;
    raid.sRaidId = "S00R02";
    ASSERT_TRUE(CRaidInfo::Get().AddRaid(raid, false, false));
    CRaidInfo::Get().SetCurrentRaidId(int32_t(HashStringId("S00R02")));
    EXPECT_EQ(shell.GetLevelStatistic(), 29);

    shell.TriggerAchievement(47);
    EXPECT_TRUE(CTrophy::IsUnlocked(47));

    UninstallPlayerShell();
    EXPECT_NE(&GetPersoShell(), &shell) << "the previous shell is back";
    CTrophy::Clear();
    CRaidInfo::Get().Reset();
    stats.SetValue(0, nDeaths);
}

TEST(PlayerShell, APeersNameIsThePersonaOfItsPlatformUser)
{
    InstallPlayerShell();
    IPersoShell& shell = GetPersoShell();
    Network::CNetworkSessions& sessions = Network::CNetworkSessions::Get();
    constexpr uint8_t kPeer = 9;
    EXPECT_EQ(shell.GetPeerName(kPeer), nullptr) << "a peer the connection does not know has no name";
    sessions.SetPeerPresent(kPeer, true);
    sessions.SetPeerAccounts(kPeer, 76561190000000009ull, 0);
    FriendHelper::SetFriendName(76561190000000009ull, "Marguerite");
    ASSERT_NE(shell.GetPeerName(kPeer), nullptr);
    EXPECT_STREQ(shell.GetPeerName(kPeer), "Marguerite");
    FriendHelper::ClearFriendNames();
    sessions.SetPeerPresent(kPeer, false);
    UninstallPlayerShell();
}

// The players' text notifications reach the notification feed while it is stacked, dropped otherwise;
// a notification whose text id names no text adds nothing.
TEST(PlayerShell, NotificationsReachTheFeedOnlyWhileItIsStacked)
{
    ASSERT_TRUE(FontTestBank::LoadCommon());
    menutest::CTestMenuList menus;
    CEIHM_MenuList* pPreviousMenus = SetMenuList(&menus);
    ASSERT_TRUE(menus.Register(CHUDNotifications::kMenuIndex, CHUDNotifications::CreateScreen()));
    CHUDNotifications* pFeed = CHUDNotifications::Get();
    ASSERT_NE(pFeed, nullptr);
    InstallPlayerShell();
    IPersoShell& shell = GetPersoShell();

    shell.PostTextNotification("Hi");
    EXPECT_EQ(pFeed->GetShownCount(), 0) << "the feed is not stacked";
    ASSERT_EQ(menus.PushMenu(CHUDNotifications::kMenuIndex, 0, 0), CEIHM_MenuList::kDone);
    shell.PostTextNotification("Hi");
    EXPECT_EQ(pFeed->GetShownCount(), 1);
    EXPECT_TRUE(pFeed->GetRecord(0).m_bActive);
    EXPECT_EQ(pFeed->GetRecord(0).m_szText[0], FontTestBank::Glyph('H'));
    EXPECT_EQ(pFeed->GetRecord(0).m_szText[2], 0);
    shell.PostNotification(2, 0x01FFFFFFu, "extra");
    EXPECT_EQ(pFeed->GetShownCount(), 1) << "no such text";

    UninstallPlayerShell();
    SetMenuList(pPreviousMenus);
    FontTestBank::UnloadAll();
}

// An item's pickup line is the feed's next line: the pickup text, a blank and the item's name.
TEST(PlayerShell, APickupLineShowsTheTextAndTheItemsNameOnTheFeed)
{
    ASSERT_TRUE(FontTestBank::LoadCommon());
    menutest::CTestMenuList menus;
    CEIHM_MenuList* pPreviousMenus = SetMenuList(&menus);
    ASSERT_TRUE(menus.Register(CHUDNotifications::kMenuIndex, CHUDNotifications::CreateScreen()));
    ASSERT_EQ(menus.PushMenu(CHUDNotifications::kMenuIndex, 0, 0), CEIHM_MenuList::kDone);
    CHUDNotifications* pFeed = CHUDNotifications::Get();
    ASSERT_NE(pFeed, nullptr);
    InstallPlayerShell();
    CPersonnage player;
    // The common bank's 0x1020000 reads "text" and 0x1020007 "seven".
    GetPersoShell().ShowMessageLine(&player, 0x1020000u, 0x1020007u);
    ASSERT_EQ(pFeed->GetShownCount(), 1);
    const std::string sExpected = "text seven";
    for (size_t i = 0; i < sExpected.size(); ++i)
        EXPECT_EQ(pFeed->GetRecord(0).m_szText[i], FontTestBank::Glyph(sExpected[i])) << i;
    EXPECT_EQ(pFeed->GetRecord(0).m_szText[sExpected.size()], 0);
    GetPersoShell().ShowMessageLine(nullptr, 0x1020000u, 0x1020007u);
    EXPECT_EQ(pFeed->GetShownCount(), 1) << "no player, no line";
    UninstallPlayerShell();
    SetMenuList(pPreviousMenus);
    FontTestBank::UnloadAll();
}

// A chat line names its phrase by text id: only the quick-chat wheel's phrases give a text (the banks'
// bytes); any other id, though the banks hold its text, gives none and is logged.
TEST(PlayerShell, AChatLineNamesOnlyAPhraseOfTheWheel)
{
    InitResourceBanks();
    RegisterStandardResourceHandlers(1);
    CResourceFileWriter writer = FontTestBank::MakeCommonWriter();
    const struct
    {
        int32_t nId;
        const char* pText; // in the bank
        bool bPhrase;
    } cases[] = {
        {0x1023784, "Follow me", true},       // the first category's first phrase
        {0x102378F, "I need healing", true},  // and its twelfth
        {0x1023783, "Orders", false},         // the category's title
        {0x1023790, "Team", false},           // the next category's title
        {0x10237B2, "Eight", true},           // the fourth category's last (it has eight)
        {0x10237B3, "Past the eighth", false},
        {0x1023E99, "Second command", true},  // the command category's two
        {0x1023E9A, "Third command", false},
    };
    // The writer takes blocks in the order of their indexes.
    std::vector<std::pair<int32_t, const char*>> blocks;
    for (const auto& c : cases)
        blocks.emplace_back(c.nId, c.pText);
    std::sort(blocks.begin(), blocks.end());
    for (const auto& [nId, pText] : blocks)
        ASSERT_TRUE(writer.AddDataBlockAt(uint32_t(nId) & 0xFFFFu, pText, uint32_t(std::strlen(pText) + 1)));
    const std::vector<uint8_t> bytes = writer.Build();
    CMemoryResourceStream stream(bytes.data(), bytes.size());
    ASSERT_TRUE(LoadResourceStream(&stream, -1, -1));
    InstallPlayerShell();
    const IPersoShell& shell = GetPersoShell();
    for (const auto& c : cases)
    {
        const char* pText = nullptr;
        const std::string sLog = testsupport::CaptureLog([&] { pText = shell.GetChatText(c.nId); });
        if (c.bPhrase)
        {
            ASSERT_NE(pText, nullptr) << std::hex << c.nId;
            EXPECT_STREQ(pText, c.pText);
        }
        else
        {
            EXPECT_EQ(pText, nullptr) << std::hex << c.nId;
            EXPECT_NE(sLog.find("no phrase of the chat wheel"), std::string::npos) << sLog;
        }
    }
    EXPECT_EQ(shell.GetChatText(0x1023785), nullptr) << "a phrase the banks do not hold";
    UninstallPlayerShell();
    FontTestBank::UnloadAll();
}

// The players to come: offline the local peer is its whole session; in a network game the session tables
// the HOST keeps say who comes.
TEST(PlayerShell, ThePlayersToComeAreTheLocalPeerOfflineAndTheTablesOnline)
{
    const uint8_t nLocal = GetLocalPeerId();
    const Network::CNetworkSessions sessions = Network::CNetworkSessions::Get();
    InstallPlayerShell();
    const IPersoShell& shell = GetPersoShell();
    SetLocalPeerId(Network::kPeerNone);
    EXPECT_TRUE(shell.IsFuturePlayer(Network::kPeerNone));
    EXPECT_FALSE(shell.IsFuturePlayer(3));
    SetLocalPeerId(1);
    Network::CNetworkSessions::Get().AddPlayer(3, Network::SSessionInfo{});
    EXPECT_TRUE(shell.IsFuturePlayer(3)) << "in the HOST's tables";
    EXPECT_FALSE(shell.IsFuturePlayer(4));
    EXPECT_FALSE(shell.IsFuturePlayer(Network::kPeerNone)) << "offline's id is nobody online";
    UninstallPlayerShell();
    Network::CNetworkSessions::Get() = sessions;
    SetLocalPeerId(nLocal);
}

// A building's alert names the building: its first text of the game data follows the alert's text after
// a blank in the feed. A building without a name text, or an index the data does not hold, has no name,
// and the alert's text shows alone.
TEST(PlayerShell, ABuildingsNameFollowsTheNotificationText)
{
    ASSERT_TRUE(FontTestBank::LoadCommon()); // data blocks 0x1020000 "text" and 0x1020006 "six"
    datatest::CTempFolder folder{"player_shell_buildings"};
    SWorldDescriptionData world;
    world.workshops = {SBuildingData{"ID_WORKSHOP"}, SBuildingData{"ID_SHED"}};
    const std::string path = folder.File("WDM2_Test.xml");
    ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
    CGameDataXML data;
    ASSERT_TRUE(data.LoadWorldDescription(path.c_str()));
    ASSERT_EQ(data.GetBuildingCount(), 2);
    const_cast<SBuildingRecord*>(data.GetBuilding(0))->textIds = {0x1020000};

    menutest::CTestMenuList menus;
    CEIHM_MenuList* pPreviousMenus = SetMenuList(&menus);
    ASSERT_TRUE(menus.Register(CHUDNotifications::kMenuIndex, CHUDNotifications::CreateScreen()));
    ASSERT_EQ(menus.PushMenu(CHUDNotifications::kMenuIndex, 0, 0), CEIHM_MenuList::kDone);
    CHUDNotifications* pFeed = CHUDNotifications::Get();
    ASSERT_NE(pFeed, nullptr);
    InstallPlayerShell();
    IPersoShell& shell = GetPersoShell();

    const auto line = [&](int32_t nRecord) {
        std::string text;
        for (const GlyphCode* p = pFeed->GetRecord(nRecord).m_szText; *p; ++p)
            text += char(*p - FontTestBank::kCodeOffset);
        return text;
    };
    const GlyphCode* pName = shell.GetBuildingName(0);
    ASSERT_NE(pName, nullptr);
    shell.PostNamedNotification(2, 0x1020006u, pName);
    ASSERT_EQ(pFeed->GetShownCount(), 1);
    EXPECT_EQ(line(0), "six text");
    EXPECT_EQ(shell.GetBuildingName(1), nullptr) << "no name text";
    EXPECT_EQ(shell.GetBuildingName(2), nullptr) << "no such building";
    EXPECT_EQ(shell.GetBuildingName(-1), nullptr);
    shell.PostNamedNotification(2, 0x1020006u, shell.GetBuildingName(2));
    shell.PostNotification(2, 0x1020006u, "ab");
    ASSERT_EQ(pFeed->GetShownCount(), 3);
    EXPECT_EQ(line(1), "six");
    EXPECT_EQ(line(2), "six ab") << "an 8-bit extra text after the same blank";

    UninstallPlayerShell();
    SetMenuList(pPreviousMenus);
    FontTestBank::UnloadAll();
}

// Keyboard-and-mouse play parks the pad's menu pointer off the screen, but not under an open screen,
// whose pointer stays where that screen put it; taking the keyboard up again puts it back at the centre.
TEST(PlayerShell, TheMenuPointerIsParkedOnlyWhileNoScreenIsOpen)
{
    InstallPlayerShell();
    IPersoShell& shell = GetPersoShell();
    CEIHM_MenuList* pPreviousMenus = GetMenuList();
    menutest::CTestMenuList menus;
    SetMenuList(&menus);
    const int32_t nController = CGameMenu::GetActiveController();
    float fOldX = 0.0f, fOldY = 0.0f;
    ASSERT_TRUE(CGameMenu::GetCursorPosition(0, fOldX, fOldY));

    menus.PushMenu(kMenuHudFirst, 0, 0);
    shell.ParkMenuCursor(0);
    EXPECT_TRUE(CGameMenu::IsCursorParked(0)) << "only the HUD shows";
    float fX = 0.0f, fY = 0.0f;
    ASSERT_TRUE(CGameMenu::GetCursorPosition(0, fX, fY));
    EXPECT_EQ(fX, CGameMenu::kParkedCursor);
    shell.ResetMenuCursor(0);
    ASSERT_TRUE(CGameMenu::GetCursorPosition(0, fX, fY));
    EXPECT_EQ(fX, CGameMenu::kCentreX);
    EXPECT_EQ(fY, CGameMenu::kCentreY);

    menus.PushMenu(CMenuUpgrade::kMenuIndex, 0, 1); // the pause menu, over the HUD still opening
    shell.ParkMenuCursor(0);
    EXPECT_FALSE(CGameMenu::IsCursorParked(0)) << "the pause menu keeps its pointer";
    shell.ParkMenuCursor(9);
    EXPECT_FALSE(CGameMenu::IsCursorParked(9)) << "no such pad";

    shell.SetMenuController(2);
    EXPECT_EQ(CGameMenu::GetActiveController(), 2) << "the pad taken up drives the menus";

    menus.ClearStack();
    CGameMenu::SetActiveController(0);
    CGameMenu::SetCursorPosition(fOldX, fOldY);
    CGameMenu::SetActiveController(nController);
    SetMenuList(pPreviousMenus);
    UninstallPlayerShell();
}

// A player whose controls do not switch points where the menu controller's pointer is.
TEST(PlayerShell, APadsPointerCopiesTheMenuControllersPointer)
{
    InstallPlayerShell();
    const int32_t nController = CGameMenu::GetActiveController();
    float afOld[2][2] = {};
    ASSERT_TRUE(CGameMenu::GetCursorPosition(1, afOld[0][0], afOld[0][1]));
    ASSERT_TRUE(CGameMenu::GetCursorPosition(2, afOld[1][0], afOld[1][1]));
    CGameMenu::SetActiveController(2);
    CGameMenu::SetCursorPosition(300.0f, 400.0f);
    GetPersoShell().CopyMenuCursor(1);
    float fX = 0.0f, fY = 0.0f;
    ASSERT_TRUE(CGameMenu::GetCursorPosition(1, fX, fY));
    EXPECT_EQ(fX, 300.0f);
    EXPECT_EQ(fY, 400.0f);
    GetPersoShell().CopyMenuCursor(9); // no such pad: nothing happens
    for (int32_t nPad : {1, 2})
    {
        CGameMenu::SetActiveController(nPad);
        CGameMenu::SetCursorPosition(afOld[nPad - 1][0], afOld[nPad - 1][1]);
    }
    CGameMenu::SetActiveController(nController);
    UninstallPlayerShell();
}

// The pause menu over play, driven by pad 0's keys and the mouse, with the player shell installed.
class PlayerShellPointer : public menutest::CMenuInputTest
{
protected:
    static constexpr int kDownScan = 0x50;
    void SetUp() override
    {
        InstallPlayerShell();
        m_nWindowed = GetGeneralSettings().m_nWindowed;
        SetUpInput({{CMenuUpgrade::kGoalDown, kDownScan}});
        ASSERT_TRUE(m_menus.Register(CMenuUpgrade::kMenuIndex, CMenuUpgrade::CreateScreen()));
        CGameMenu::InstallMenuPadGoals(*m_menus.GetInputStatus());
        CMenuUpgrade::Get()->SetOpenContext({0, false, false});
        m_menus.PushMenu(CMenuUpgrade::kMenuIndex, 1, 1);
        for (int i = 0; i < 20; ++i)
            Frame(); // the opening transition ends
    }
    void TearDown() override
    {
        GetGeneralSettings().m_nWindowed = m_nWindowed;
        UninstallPlayerShell();
        CMenuInputTest::TearDown();
    }
    void UpdateMenu() override { m_menus.Update(kFrame); }
    static float RowY(int32_t nCode) { return CMenuUpgrade::kButtonY + CMenuUpgrade::kButtonStep * nCode + 25.0f; }
    // The player hovers a button with the mouse, then takes the pad and moves the highlight down once.
    void HoverThenStepDown(int32_t nRow)
    {
        MouseAt(960.0f, RowY(nRow));
        ASSERT_EQ(CMenuUpgrade::GetHighlight(), nRow);
        Press(kDownScan);
        ASSERT_EQ(CMenuUpgrade::GetHighlight(), nRow + 1);
    }

    int32_t m_nWindowed = 0;
};

// In full screen, taking the pad up moves the mouse pointer, the system's with it, to the right end of the
// top edge, and it stays there through the next polls: the pause menu's highlight, moved by the pad, does
// not jump back to the button the pointer was resting on.
TEST_F(PlayerShellPointer, InFullScreenThePointerGoesToTheTopRightAndTheHighlightStays)
{
    GetGeneralSettings().m_nWindowed = 0;
    HoverThenStepDown(4);
    GetPersoShell().MoveMousePointerAway();
    for (int i = 0; i < 5; ++i)
        Frame();
    const CMouseZozUre* pMouse = CMouseZozUre::Get(0);
    ASSERT_NE(pMouse, nullptr);
    EXPECT_NEAR(pMouse->m_Cursor.m_fX, 640.0f, 1.0f) << "the right edge of the 640 x 480 screen";
    EXPECT_EQ(pMouse->m_Cursor.m_fY, 0.0f);
    EXPECT_EQ(m_input.m_backend.m_nCursorX, m_input.m_backend.m_nClientWidth - 1) << "the system pointer went too";
    EXPECT_EQ(m_input.m_backend.m_nCursorY, 0);
    EXPECT_EQ(CMenuUpgrade::GetHighlight(), 5) << "the highlight stays where the pad put it";
    MouseAt(960.0f, RowY(3));
    EXPECT_EQ(CMenuUpgrade::GetHighlight(), 3) << "the player's own move of the mouse is followed again";
}

// In a window the pointer stays where the player left it.
TEST_F(PlayerShellPointer, InAWindowThePointerStaysWhereItIs)
{
    GetGeneralSettings().m_nWindowed = 1;
    HoverThenStepDown(4);
    const int nX = m_input.m_backend.m_nCursorX, nY = m_input.m_backend.m_nCursorY;
    GetPersoShell().MoveMousePointerAway();
    Frame();
    EXPECT_EQ(m_input.m_backend.m_nCursorX, nX);
    EXPECT_EQ(m_input.m_backend.m_nCursorY, nY);
    EXPECT_EQ(CMenuUpgrade::GetHighlight(), 5);
}

TEST(PlayerShell, HoldProgressIsAWorldGaugeAboveThePlayerUntilFreed)
{
    CHudProgressGauge::ResetPool();
    InstallPlayerShell();
    IPersoShell& shell = GetPersoShell();
    CPersonnage player;
    const int32_t nGauge = shell.ShowHoldProgress(&player, -1, 0.25f);
    const CHudProgressGauge* pGauge = CHudProgressGauge::GetPooled(nGauge);
    ASSERT_NE(pGauge, nullptr);
    EXPECT_FALSE(pGauge->IsFree());
    EXPECT_FLOAT_EQ(pGauge->GetProgress(), 0.25f);
    EXPECT_EQ(shell.ShowHoldProgress(&player, nGauge, 0.5f), nGauge) << "the display is kept while shown";
    EXPECT_FLOAT_EQ(pGauge->GetProgress(), 0.5f);

    // Not shown for longer than a gauge lasts: it goes back to the pool, and the next frame of the hold
    // takes a gauge again.
    CHudProgressGauge::UpdatePool(1.0f);
    ASSERT_TRUE(pGauge->IsFree());
    const int32_t nAgain = shell.ShowHoldProgress(&player, nGauge, 0.75f);
    ASSERT_GE(nAgain, 0);
    EXPECT_FLOAT_EQ(CHudProgressGauge::GetPooled(nAgain)->GetProgress(), 0.75f);

    // Freed: back to the pool at once. With every gauge in use, no display and no failure.
    shell.FreeHoldProgress(nAgain);
    EXPECT_TRUE(CHudProgressGauge::GetPooled(nAgain)->IsFree());
    for (int32_t i = 0; i < CHudProgressGauge::kPoolSize; ++i)
        ASSERT_GE(CHudProgressGauge::TakeFree(), 0);
    EXPECT_EQ(shell.ShowHoldProgress(&player, -1, 0.5f), -1);
    shell.FreeHoldProgress(-1);

    UninstallPlayerShell();
    CHudProgressGauge::ResetPool();
}

// The game camera's players: one player standing where the test puts it.
class COnePlayerRigWorld : public CTestCameraRigWorldBase
{
public:
    int32_t GetSessionPlayerCount() const override { return 1; }
    bool IsActivePlayer(int32_t nPlayer) const override { return nPlayer == 0; }
    bool PlayerExists(int32_t nPlayer) const override { return nPlayer == 0; }
    SVec3 GetPlayerPosition(int32_t) const override { return vPlayer; }
    SVec3 vPlayer;
};

TEST(PlayerShell, TripsAndTalksMoveTheGameCameraAndTheSoundEnvironment)
{
    CKelvarCamera::ResetAll();
    InstallPlayerShell();
    IPersoShell& shell = GetPersoShell();
    shell.ResetCameraKillzone(); // without a game camera: nothing
    shell.SetTalkCamera(true);
    shell.SetTalkCamera(false);
    shell.SetSoundEnvironment(3); // without ambience: nothing
    {
        COnePlayerRigWorld world;
        CRookfieldCameraKillzone rig(&world);
        rig.Recentre(0, 0, 0);
        // A trip: the player is far away at once, and the game camera takes it up there.
        world.vPlayer = SVec3(4000.0f, 120.0f, -2500.0f);
        shell.ResetCameraKillzone();
        SVec3 vFocus;
        rig.GetFocus(&vFocus);
        EXPECT_FLOAT_EQ(vFocus.x, 4000.0f);
        EXPECT_FLOAT_EQ(vFocus.z, -2500.0f);
        // A peer places the player elsewhere: the game camera starts over there too.
        world.vPlayer = SVec3(-1500.0f, 80.0f, 900.0f);
        shell.ResetCameraRig();
        rig.GetFocus(&vFocus);
        EXPECT_FLOAT_EQ(vFocus.x, -1500.0f);
        EXPECT_FLOAT_EQ(vFocus.z, 900.0f);

        // A talk frames from the closest zoom, then the player's own zoom comes back.
        rig.SetZoomLevel(0.5f);
        shell.SetTalkCamera(true);
        EXPECT_FLOAT_EQ(rig.GetZoomLevel(), 1.0f);
        shell.SetTalkCamera(true); // asked again while talking: the zoom to restore stays
        shell.SetTalkCamera(false);
        EXPECT_FLOAT_EQ(rig.GetZoomLevel(), 0.5f);
        shell.SetTalkCamera(false);
        EXPECT_FLOAT_EQ(rig.GetZoomLevel(), 0.5f);
    }
    {
        // The base's environment underground, the level's own back above.
        CAmbientSounds ambience(nullptr, nullptr);
        ambience.SetDefaultEnvironment(2);
        ambience.RestoreDefaultEnvironment();
        shell.SetSoundEnvironment(5);
        EXPECT_EQ(ambience.GetCurrentEnvironment(), 5);
        shell.SetSoundEnvironment(-1);
        EXPECT_EQ(ambience.GetCurrentEnvironment(), 2);
    }
    UninstallPlayerShell();
    CKelvarCamera::ResetAll();
}

// The difficulty the players' revive health and NPC damage read is the one the game plays.
TEST(PlayerShell, TheDifficultyIsTheGamesCurrentOne)
{
    const int32_t nDifficulty = GetGameLevels().m_nDifficulty;
    InstallPlayerShell();
    for (int32_t n : {0, 2, 1})
    {
        GetGameLevels().m_nDifficulty = n;
        EXPECT_EQ(GetPersoShell().GetDifficulty(), n);
    }
    UninstallPlayerShell();
    GetGameLevels().m_nDifficulty = nDifficulty;
}

TEST(PlayerShell, ATutorialOpensItsScreenForThePlayersPad)
{
    const int32_t nController = CGameMenu::GetActiveController();
    CEIHM_MenuList* pPreviousMenus = GetMenuList();
    menutest::CTestMenuList menus;
    SetMenuList(&menus);
    ASSERT_TRUE(menus.Register(CMenuTutorial::kMenuIndex, CMenuTutorial::CreateScreen()));
    InstallPlayerShell();
    CPersonnage player;
    player.SetPadIndex(2);
    GetPersoShell().ShowTutorial(&player, 5);
    EXPECT_EQ(menus.GetTopMenu(), CMenuTutorial::kMenuIndex);
    EXPECT_EQ(CMenuTutorial::Get()->GetTutorial(), 5);
    EXPECT_EQ(CGameMenu::GetActiveController(), 2) << "the player's pad answers it";

    // A tutorial the screen does not know never stays on the stack.
    CMenuTutorial::Get()->Close(CMenuTutorial::kCodeOk);
    menus.Settle();
    GetPersoShell().ShowTutorial(nullptr, 25);
    EXPECT_FALSE(menus.IsMenuInStack(CMenuTutorial::kMenuIndex));

    UninstallPlayerShell();
    SetMenuList(pPreviousMenus);
    CGameMenu::SetActiveController(nController);
}

namespace
{
class CUsedBuilding : public CGameEntity
{
public:
    CUsedBuilding() { SetEntityType(kEntityTypePrivateChest); }
    void GetPosition(SEntityPosition* pOut) override { *pOut = SEntityPosition{}; }
};
} // namespace

// In a split game a building's use opens its screens for the local player who used it, on that player's
// pad; a use naming no local player opens them for the first one.
TEST(PlayerShell, ABuildingsScreensOpenForThePlayerWhoUsedIt)
{
    const int32_t nController = CGameMenu::GetActiveController();
    CEIHM_MenuList* pPreviousMenus = GetMenuList();
    CCampManager::InstallInSession();
    InstallPlayerShell();
    CPersonnage first, second;
    CUsedBuilding building;
    CGameEntityManager manager; // goes before the entities it holds
    first.SetNetworkId(7);
    first.SetPadIndex(0);
    second.SetNetworkId(8);
    second.SetPadIndex(1);
    ASSERT_TRUE(manager.Add(&first));
    ASSERT_TRUE(manager.Add(&second));
    ASSERT_NE(CPersonnage::GetFirstLocalPlayer(), &second);
    const struct
    {
        int32_t nUser;
        const CPersonnage* pExpected;
        int32_t nPad;
    } cases[] = {{8, &second, 1}, {7, &first, 0}};
    for (const auto& c : cases)
    {
        menutest::CTestMenuList menus;
        SetMenuList(&menus);
        ASSERT_TRUE(menus.Register(CMenuCategory::kMenuIndex, CMenuCategory::CreateScreen()));
        ASSERT_TRUE(menus.Register(CMenuBuildingInfo::kMenuIndex, CMenuBuildingInfo::CreateScreen()));
        GetBuildingPresentationServices().OpenInteractionMenu(building, c.nUser, true, 0.0f, 0.0f);
        EXPECT_TRUE(menus.IsMenuInStack(CMenuCategory::kMenuIndex)) << c.nUser;
        EXPECT_EQ(CharacterScreens::GetMenuPlayer(), c.pExpected) << c.nUser;
        EXPECT_EQ(CGameMenu::GetActiveController(), c.nPad) << c.nUser;
        CharacterScreens::ClearMenuPlayers();
        SetMenuList(pPreviousMenus);
    }
    UninstallPlayerShell();
    CCampManager::UninstallFromSession();
    CGameMenu::SetActiveController(nController);
}

// The frame's draw lists on the memory device, the 2D shader from stub shader files, the debug material
// recording the draws it is given; camera 0 looks down at the origin from behind.
class PlayerShellFrame : public FrameFixture
{
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        if (GetGameSemanticBase() < 0)
            GetGameSemanticList()->RegisterAll();
        DynamicGeometry::Release();
        ASSERT_TRUE(DynamicGeometry::Create(1 << 20, 1));
        m_Dir = std::filesystem::path(::testing::TempDir()) / ("player_shell_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_Dir);
        SetShaderFolder(0, (m_Dir.string() + "/").c_str());
        ASSERT_TRUE(Gpu::WriteStubShaderFiles(m_Dir.string().c_str(), "2DShader", false));
        ASSERT_TRUE(Gpu::WriteStubShaderFiles(m_Dir.string().c_str(), "2DShader", true));
        static const MaterialLibraryEntry kTable[] = {{"DebugDraw", &FrameTest::DrawOnce}, {nullptr, nullptr}};
        ASSERT_TRUE(RegisterMaterialLibrary(kTable));
        CKelvarCamera::ResetAll();
        CKelvarCamera::SetMode(0, 1);
        CKelvarCamera::SetFixeMotion(0, m_afCamera);
        CKelvarCamera::GetTargetCamera(0)->m_pTarget = m_afLook;
        CKelvarCamera::UpdateSlot(0, 0.1f);
        DynamicGeometry::BeginFrame();
        ClearDebugLineBuffers();
        m_bDebugLines = AreDebugLinesEnabled();
        EnableDebugLines(false); // the beam is a game effect, drawn without the debug lines
        m_nViewMask = GetCurrentViewMask();
        SetCurrentViewMask(0xFFFFFFFFu); // every view drawn, as a frame before its views are chosen
        InstallPlayerShell();
    }
    void TearDown() override
    {
        UninstallPlayerShell();
        ClearDebugLineBuffers();
        EnableDebugLines(m_bDebugLines);
        SetCurrentViewMask(m_nViewMask);
        if (DynamicGeometry::IsMapped())
            DynamicGeometry::EndFrame();
        CKelvarCamera::ResetAll();
        ResetMaterialLibrariesForTests();
        ReleaseRegisteredShaders();
        SetShaderFolder(0, nullptr);
        std::error_code ec;
        std::filesystem::remove_all(m_Dir, ec);
        FrameFixture::TearDown();
    }
    static SVec3 Vertex(const DynamicDraw* pDraw, int32_t n)
    {
        const auto* p = static_cast<const float*>(DynamicGeometry::Address(pDraw->m_apStreams[0], pDraw->m_aOffsets[0]));
        return {p[3 * n], p[3 * n + 1], p[3 * n + 2]};
    }
    static uint32_t Colour(const DynamicDraw* pDraw, int32_t n)
    {
        return static_cast<const uint32_t*>(DynamicGeometry::Address(pDraw->m_apStreams[11], pDraw->m_aOffsets[11]))[n];
    }

    std::filesystem::path m_Dir;
    bool m_bDebugLines = false;
    uint32_t m_nViewMask = 0;
    float m_afCamera[3] = {0.0f, 600.0f, -800.0f};
    float m_afLook[3] = {0.0f, 0.0f, 0.0f};
};

TEST_F(PlayerShellFrame, TheAimingBeamAndTheReticleAreDrawnInTheFrame)
{
    IPersoShell& shell = GetPersoShell();
    // A beam from a muzzle at (0, 100, 0) along +x, 200 units long and 15 wide, fading to black.
    const float afMuzzle[3] = {0.0f, 100.0f, 0.0f}, afAlong[3] = {1.0f, 0.0f, 0.0f};
    shell.DrawAimBeam(afMuzzle, afAlong, 200.0f, 15.0f, 0xFF40C020u, 0xFF000000u);
    int32_t nTriangles = 0;
    const DynamicDraw* pBeam = GetDebugBatch(e_DebugBatchTriangles, &nTriangles);
    ASSERT_NE(pBeam, nullptr);
    ASSERT_EQ(nTriangles, 2) << "one quad";
    const SVec3 vMuzzle(0.0f, 100.0f, 0.0f), vCamera(m_afCamera[0], m_afCamera[1], m_afCamera[2]);
    float fFar = 0.0f;
    for (int32_t v = 0; v < 6; ++v)
    {
        const SVec3 p = Vertex(pBeam, v);
        const SVec3 vAcross = p - SVec3(p.x, 100.0f, 0.0f);
        EXPECT_NEAR(Length(vAcross), 7.5f, 1e-3f) << "half the width off the beam's line";
        EXPECT_NEAR(Dot(vAcross, vCamera - vMuzzle), 0.0f, 1e-2f) << "the ribbon faces the camera";
        EXPECT_TRUE(p.x == 0.0f || p.x == 200.0f) << p.x;
        EXPECT_EQ(Colour(pBeam, v), p.x == 0.0f ? 0xFF40C020u : 0xFF000000u) << "the colours at both ends";
        fFar = std::max(fFar, p.x);
    }
    EXPECT_FLOAT_EQ(fFar, 200.0f);

    // The reticle on the camera's target point: a quad centred on the screen.
    const float afTarget[3] = {0.0f, 0.0f, 0.0f};
    shell.DrawReticle(afTarget, 0x000103FDu, 0xFFFFFFFFu, 1.5f);
    // Behind the camera: nothing.
    const float afBehind[3] = {0.0f, 900.0f, -1500.0f};
    shell.DrawReticle(afBehind, 0x000103FDu, 0xFFFFFFFFu, 1.5f);

    DynamicGeometry::EndFrame();
    FrameTest::TakeRan();
    Dev()->ClearTrace();
    DrawList::Get()->Flush(e_DrawLayers, DrawLayerBit(kDebugDraw3DLayer), e_DrawOrderList);
    EXPECT_EQ(FrameTest::TakeRan().size(), 1u) << "the beam is drawn with the world";
    DrawList::Get()->Flush(e_DrawLayers, DrawLayerBit(kDebugDraw2DLayer), e_DrawOrderList);
    int32_t nReticles = 0;
    for (const Gpu::STraceRecord& r : Dev()->GetTrace())
        if (r.m_sCall.find("Draw") == 0 && r.m_sVertexShader.find("2DShader") != std::string::npos)
        {
            ++nReticles;
            EXPECT_EQ(r.m_nCount, 4u) << "one quad";
            EXPECT_GT(r.m_nPixels, 0u) << "on the screen";
        }
    EXPECT_EQ(nReticles, 1) << "the reticle is drawn on the screen's 2D list, not the one behind the camera";
}

// The texts drawn over the players, their boxes and sprites: the common text bank's font as the overhead
// font (its text 0x1020000 reads "text", 0x1020007 "seven"), the fonts' commands recorded on a display of
// 1280 x 1024 (another shape than the design area's).
class PlayerShellScreen : public PlayerShellFrame
{
protected:
    void SetUp() override
    {
        PlayerShellFrame::SetUp();
        ASSERT_TRUE(FontTestBank::LoadCommon());
        m_pPreviousTarget = GetFontDrawTarget();
        m_Recorder.SetDisplaySize(1280, 1024);
        SetFontDrawTarget(&m_Recorder);
    }
    void TearDown() override
    {
        SetFontDrawTarget(m_pPreviousTarget);
        FontTestBank::UnloadAll();
        PlayerShellFrame::TearDown();
    }
    // The recorded text's box on the display (0..1) and the colour of its first vertex.
    struct SBox
    {
        float fLeft = 1e9f, fTop = 1e9f, fRight = -1e9f, fBottom = -1e9f;
        uint32_t nColour = 0;
        int32_t nVertices = 0;
    };
    SBox TextBox() const
    {
        SBox b;
        for (const SFontDrawCommand& cmd : m_Recorder.Commands())
            for (int32_t i = 0; i < cmd.m_nVertexCount; ++i)
            {
                const SFontVertex& v = m_Recorder.Vertices(cmd)[i];
                if (b.nVertices++ == 0)
                    b.nColour = v.m_nColour;
                b.fLeft = std::min(b.fLeft, v.m_fX);
                b.fRight = std::max(b.fRight, v.m_fX);
                b.fTop = std::min(b.fTop, v.m_fY);
                b.fBottom = std::max(b.fBottom, v.m_fY);
            }
        return b;
    }
    // The 2D shader's draws of the screen's list: their count, each one quad on the screen.
    int32_t ScreenQuads()
    {
        DynamicGeometry::EndFrame();
        Dev()->ClearTrace();
        DrawList::Get()->Flush(e_DrawLayers, DrawLayerBit(kDebugDraw2DLayer), e_DrawOrderList);
        int32_t n = 0;
        for (const Gpu::STraceRecord& r : Dev()->GetTrace())
            if (r.m_sCall.find("Draw") == 0 && r.m_sVertexShader.find("2DShader") != std::string::npos)
            {
                ++n;
                EXPECT_EQ(r.m_nCount, 4u) << "one quad";
                EXPECT_GT(r.m_nPixels, 0u) << "on the screen";
            }
        return n;
    }

    CFontDrawRecorder m_Recorder;
    IFontDrawTarget* m_pPreviousTarget = nullptr;
};

TEST_F(PlayerShellScreen, ANameIsCentredOnItsProjectionOnAnyDisplayShape)
{
    IPersoShell& shell = GetPersoShell();
    // A point off the screen's centre: its projection, then the name centred there.
    const float afHead[3] = {120.0f, 140.0f, 50.0f};
    float afScreen[2] = {};
    ASSERT_TRUE(shell.ProjectToScreen(afHead, afScreen));
    shell.DrawScreenText(afScreen[0], afScreen[1] - 30.0f, "Alice (1)", kDefaultFontId, 20.0f, 0xFFFFFFFFu);
    const SBox b = TextBox();
    ASSERT_EQ(b.nVertices, 9 * 6) << "two triangles a glyph";
    // Centred across (the last glyph is drawn narrower than its advance) and on its line.
    EXPECT_NEAR(0.5f * (b.fLeft + b.fRight), afScreen[0] / 640.0f, 1e-3f);
    EXPECT_NEAR(0.5f * (b.fTop + b.fBottom), (afScreen[1] - 30.0f) / 480.0f, 2e-2f) << "centred on its line";
    EXPECT_EQ(b.nColour, 0xFFFFFFFFu);

    // Behind nothing: an empty text and a font that is not loaded draw nothing.
    m_Recorder.Clear();
    shell.DrawScreenText(320.0f, 240.0f, "", kDefaultFontId, 20.0f, 0xFFFFFFFFu);
    shell.DrawScreenText(320.0f, 240.0f, "Bob", 0x01030007u, 20.0f, 0xFFFFFFFFu);
    EXPECT_EQ(TextBox().nVertices, 0);
}

TEST_F(PlayerShellScreen, APromptIsItsKeyTextAndSuffixOnABox)
{
    IPersoShell& shell = GetPersoShell();
    // "text (seven)" without a key, bright, on line 0 at the screen's centre.
    shell.DrawPromptLine(320.0f, 240.0f, 0, 0x1020000, 0x1020007, nullptr, 255, 85);
    const SBox b = TextBox();
    EXPECT_EQ(b.nVertices, 12 * 6) << "\"text (seven)\"";
    EXPECT_NEAR(0.5f * (b.fLeft + b.fRight), 0.5f, 1e-3f);
    EXPECT_EQ(b.nColour, 0xFFFFFFFFu) << "white at alpha 255";

    // Dim, with a key code before it: the key's glyphs and a blank come first, the text fades to 84.
    m_Recorder.Clear();
    shell.DrawPromptLine(320.0f, 240.0f, 0, 0x1020000, -1, "AB", 84, 28);
    const SBox d = TextBox();
    EXPECT_EQ(d.nVertices, 7 * 6) << "\"AB text\"";
    EXPECT_EQ(d.nColour, 0x54FFFFFFu);

    // The second line stands under the first.
    m_Recorder.Clear();
    shell.DrawPromptLine(320.0f, 240.0f, 1, 0x1020000, -1, nullptr, 255, 85);
    EXPECT_GT(TextBox().fTop, b.fBottom) << "line 1 under line 0";

    // A text the banks do not hold shows nothing, not even its key and box.
    m_Recorder.Clear();
    shell.DrawPromptLine(320.0f, 240.0f, 0, 0x1020FFF, -1, "AB", 255, 85);
    EXPECT_EQ(TextBox().nVertices, 0);
    EXPECT_EQ(ScreenQuads(), 3) << "one box for each line drawn";
}

TEST_F(PlayerShellScreen, ThePlayerNumberIsASpriteOnTheScreensList)
{
    IPersoShell& shell = GetPersoShell();
    shell.DrawScreenSprite(320.0f, 200.0f, CPersonnage::kPlayerNumberSprite + 1, 0xFF808080u, 0.375f);
    shell.DrawScreenSprite(320.0f, 200.0f, CPersonnage::kPlayerNumberSprite, 0xFF808080u, 0.0f); // no size
    EXPECT_EQ(ScreenQuads(), 1);
}

// A shot's camera kick shakes the target camera along the shot's screen direction at the strength it gives,
// and the effects' timer of the shake hands the camera the effect time each frame, so the view moves.
TEST(PlayerShell, ACameraKickShakesTheTargetCameraFedByTheEffectTime)
{
    InstallPlayerShell();
    CFxParticles* pKeptPool = CFxParticles::GetCurrent();
    CFxParticles* pPool = CFxParticles::GetStatic();
    CFxParticles::SetCurrent(pPool);
    pPool->Clear();
    CFxManager::Get().SetFrameTime(0.05f, false);
    CKelvarCamera_Target* pCamera = CKelvarCamera::GetTargetCamera(0);
    ASSERT_NE(pCamera, nullptr);
    CKelvarCamera_Target::StartShake(pCamera, 0.0f, 0.0f);
    pCamera->m_fShakeStep = 0.0f;

    GetPersoShell().CameraKick(0, 0.2f, 9.0f * 0.0005f, 1.0f, 0.0f);
    EXPECT_EQ(pCamera->m_nShakeKind, 1) << "along a direction";
    EXPECT_FLOAT_EQ(pCamera->m_fShakeFactor1, 1.0f);
    EXPECT_FLOAT_EQ(pCamera->m_fShakeAmplitude, 9.0f * 0.0005f);
    EXPECT_FLOAT_EQ(pCamera->m_fShakeDuration, 0.2f);
    pPool->Update(0.05f);
    EXPECT_FLOAT_EQ(pCamera->m_fShakeStep, 0.05f) << "the kick's timer feeds the camera";
    for (int i = 0; i < 5; ++i)
        pPool->Update(0.05f);
    EXPECT_EQ(pPool->GetCount(CFxParticles::e_ListParticles), 0) << "the timer ends with the kick";

    CKelvarCamera_Target::StartShake(pCamera, 0.0f, 0.0f);
    pCamera->m_fShakeStep = 0.0f;
    pPool->Clear();
    CFxParticles::SetCurrent(pKeptPool);
    CFxManager::Get().SetFrameTime(0.0f, false);
}
} // namespace
