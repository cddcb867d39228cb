// Session flow against recording session tables: close modes, quest history, requests, the one-time
// quest refusal, invites and the join retry.
#include "app/AppTestSupport.h"
#include "tests/net/lobby/LoopbackHub.h"
#include "tests/net/lobby/RawHubUser.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "engine/scene/world/Rasterizer.h"
#include "app/MainGame.h"
#include "app/frame/FrameServices.h"
#include "app/session/SessionFlowServices.h"
#include "app/startup/CommandLine.h"
#include "game/data/database/StringId.h"
#include "game/entities/sound/AmbientMusic.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/player/character/Personnage.h"
#include "game/data/database/XmlDataSets.h"
#include "net/lobby/LobbyController.h"
#include "net/lobby/FriendHelper.h"
#include "net/lobby/MatchMaking.h"
#include "net/lobby/RoomEvents.h"
#include "net/object/NetworkLayer.h"
#include "net/object/NetworkObject.h"
#include "net/session/NetworkRights.h"
#include "online/http/SaveHttp.h"
#include "online/account/SaveXMLManager.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/popups/MenuChoiceList.h"
#include "ui/frontend/online/MenuGamesList.h"
#include "ui/frontend/online/MenuJoinRaid.h"
#include "ui/frontend/title/MenuError.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
class CRecordingSessions : public ISessionTables
{
public:
    std::vector<SSessionRequest> created;
    std::vector<SSessionRequest> moved;
    int nJoins = 0;
    bool bJoinNeeded = false;
    int32_t nState = 0;
    int32_t nRoleOwner = 0;
    bool bPlayers = true;
    uint8_t nPresent = 1;
    uint8_t nFuture = 2;
    int nLeaves = 0;
    bool bInvite = false;
    int nInviteClears = 0;
    uint8_t nOwner = 3;
    int32_t nSession = 40;

    void CreateSession(const SSessionRequest& r) override { created.push_back(r); }
    void Next(int32_t, const SSessionRequest& r) override { moved.push_back(r); }
    void Join() override { ++nJoins; }
    bool IsJoinNeeded() override { return bJoinNeeded; }
    void GetLocalSession(uint8_t& o, int32_t& s) override
    {
        o = nOwner;
        s = nSession;
    }
    int32_t GetRoleOwner(int32_t) override { return nRoleOwner; }
    bool GetPresentPlayerByte(int32_t, uint8_t& n) override
    {
        n = nPresent;
        return bPlayers;
    }
    bool GetFuturePlayerByte(int32_t, uint8_t& n) override
    {
        n = nFuture;
        return bPlayers;
    }
    bool GetPresentPlayerRaidLevel(int32_t, int32_t&) override { return false; }
    int32_t GetConnectionState() override { return nState; }
    void LeaveNetworkGame() override { ++nLeaves; }
    bool GetStoredInvite(uint64_t& l, int32_t& k) override
    {
        l = 77;
        k = 21;
        return bInvite;
    }
    bool IsRoomInLobby(uint64_t) override { return false; }
    void ClearInviteJoinPending() override { ++nInviteClears; }
};

class CQuests : public IQuestDatabase
{
public:
    bool ResolveLevelPath(int32_t nQuest, char* p, int32_t n) override
    {
        if (nQuest == 999)
            return false;
        std::strncpy(p, "Raids/q/save.xml", static_cast<size_t>(n));
        return true;
    }
    bool IsKnownQuest(int32_t nQuest) override { return nQuest != 555; }
    bool IsOneTimeQuest(int32_t nQuest) override { return nQuest == 7; }
};

class SessionFlowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetGeneralSettings().SetStartValues();
        m_pGame = std::make_unique<CMainGame>();
        m_pGame->SetSingleThreadedRendering(true);
        m_pGame->SetRequireDefaultFont(false);
        ASSERT_TRUE(m_pGame->Init());
        m_pGame->SetSessionServices(&m_sessions, &m_quests);
        m_pGame->SetFrameTimeSource(&m_clock);
    }
    void TearDown() override
    {
        m_pGame.reset();
        CRaidInfo::Get().Reset();
    }
    apptest::CSteppedTimeSource m_clock{0.02};
    std::unique_ptr<CMainGame> m_pGame;
    CRecordingSessions m_sessions;
    CQuests m_quests;
};

TEST_F(SessionFlowTest, LeaveLevelCloseModesAndQuestHistory)
{
    CMainGame& game = *m_pGame;
    struct SCase
    {
        int32_t nPlayer;
        int32_t nMode;
    } cases[] = {{-1, 3}, {-2, 0}, {12, 1}, {5, 2}};
    for (const SCase& c : cases)
    {
        CRaidInfo::Get().SetCurrentRaidId(12);
        game.LeaveLevel(0.5f, c.nPlayer, false);
        EXPECT_EQ(CRaidInfo::Get().GetCurrentRaidId(), c.nPlayer) << "the raid left for becomes current";
        EXPECT_TRUE(game.IsClosing());
        EXPECT_EQ(game.GetNextLevelKind(), c.nMode) << c.nPlayer;
        if (c.nMode == 0)
        {
            EXPECT_EQ(game.GetNextState(), IMainGameValues::e_StateMenu);
            EXPECT_EQ(game.GetNextScreen(), 0);
        }
    }
    EXPECT_EQ(game.GetQuestHistory().nCurrent, 5);
    EXPECT_EQ(static_cast<uint32_t>(game.GetQuestHistory().nNext), GetDefaultQuestId());
    // The first player's keyboard-and-mouse flag is kept when the level is left.
    const bool bHadSession = CGameSession::Get() != nullptr;
    CGameSession* pSession = bHadSession ? CGameSession::Get() : CGameSession::Create();
    // The player leaves before a session made here closes (a session's close destroys the level's entities).
    auto pPlayer = std::make_unique<CPersonnage>();
    pSession->AddPlayer(pPlayer.get());
    pSession->MakeFirst(pPlayer.get());
    for (bool bOn : {true, false})
    {
        pPlayer->SetKeyboardMouseMode(bOn);
        game.LeaveLevel(0.5f, -1, false);
        EXPECT_EQ(game.IsFirstPlayerKeyboardMouse(), bOn);
    }
    pSession->RemovePlayer(pPlayer.get());
    pPlayer.reset();
    if (!bHadSession)
        CGameSession::Destroy();
}

// The level load's question before the host starts a level from the camp save: is this the session's own
// raid? A session asked for the camp gets its camp, also when hosting the online game reset the session
// tables (their raid -1); a session asked for a raid quest never does.
TEST_F(SessionFlowTest, TheCampASessionWasAskedForIsItsRaidAfterTheTablesWereReset)
{
    CMainGame& game = *m_pGame;
    const int32_t nCamp = static_cast<int32_t>(GetDefaultQuestId());
    constexpr int32_t kMenuRaid = 531004727, kRaid = 4321, kRaidQuest = 8765, kResetRaid = -1;
    struct SCase
    {
        int32_t nQuest;       // asked for by the session flow
        int32_t nTarget;      // the raid the connection screen leaves the level for
        int32_t nSessionRaid; // the session tables' raid at the load
        bool bMatches;
    } cases[] = {
        {nCamp, kMenuRaid, kMenuRaid, true},    // a local game from the start screen
        {nCamp, kMenuRaid, kResetRaid, true},   // an online camp hosted from the games list
        {nCamp, kRaid, kResetRaid, true},       // back to the camp from a raid
        {kRaidQuest, kRaid, kMenuRaid, false},  // a raid
        {kRaidQuest, kRaid, kResetRaid, false}, // a raid of an online game
        {kRaid, kRaid, kResetRaid, true},       // a quest whose id is its raid's
    };
    for (const SCase& c : cases)
    {
        CRaidInfo::Get().Reset();
        ASSERT_TRUE(game.CreateSession(c.nQuest, 3, 4));
        game.LeaveLevel(0.5f, c.nTarget, false);
        EXPECT_EQ(LevelIsSessionRaid(game.GetQuestHistory(), c.nSessionRaid, nCamp), c.bMatches)
            << "quest " << c.nQuest << ", target " << c.nTarget << ", session raid " << c.nSessionRaid;
    }
}

TEST_F(SessionFlowTest, CreateSessionKeepsTheRaidLevelForZeroAndRefusesUnknownPaths)
{
    CMainGame& game = *m_pGame;
    const int32_t level = game.GetRaidLevel();
    const int32_t left = game.GetLeftSessions().nCount;
    SetNetworkHostFlag(1);
    EXPECT_TRUE(game.CreateSession(3, 0, 4));
    EXPECT_EQ(game.GetRaidLevel(), level);
    EXPECT_EQ(GetNetworkHostFlag(), 0) << "a new session clears the host flag";
    EXPECT_STREQ(game.GetSessionRaidInfoPath(), "Raids/q/raidinfos.xml");
    EXPECT_EQ(game.GetQuestHistory().nNext, 3);
    ASSERT_EQ(m_sessions.created.size(), 1u);
    EXPECT_EQ(m_sessions.created[0].nQuestId, 3);
    EXPECT_EQ(m_sessions.created[0].nKind, 4);
    EXPECT_TRUE(game.CreateSession(static_cast<int32_t>(GetDefaultQuestId()), 9, 4));
    EXPECT_EQ(game.GetRaidLevel(), 9);
    EXPECT_EQ(game.GetCampLevel(), 9);
    EXPECT_TRUE(game.CreateSession(3, 101, 4));
    EXPECT_EQ(game.GetRaidLevel(), 9) << "levels stay within 1..100";
    const SQuestHistory before = game.GetQuestHistory();
    SetNetworkHostFlag(1);
    EXPECT_FALSE(game.CreateSession(999, 4, 4));
    EXPECT_EQ(game.GetQuestHistory().nNext, before.nNext) << "a failed request changes nothing";
    EXPECT_EQ(GetNetworkHostFlag(), 1);
    EXPECT_EQ(game.GetRaidLevel(), 9);
    EXPECT_EQ(m_sessions.created.size(), 3u);
    EXPECT_EQ(game.GetLeftSessions().nCount, left + 3);
}

// A quest launched from its briefing is kept for its level's spawn, which asks once; any other session
// request forgets it (a return to the camp, a join), as does a refused launch.
TEST_F(SessionFlowTest, ALaunchedQuestIsKeptForItsLevelUntilAnotherSessionIsAsked)
{
    CMainGame& game = *m_pGame;
    const int32_t nCamp = static_cast<int32_t>(GetDefaultQuestId());
    struct SCase
    {
        const char* pName;
        int32_t nLaunched;             // the quest launched (999: a quest without a level)
        void (*pfnThen)(CMainGame&);   // what the player does before the spawn asks
        int32_t nAsked;
        bool bKept;
    };
    const SCase cases[] = {
        {"the camp's quest launched", nCamp, nullptr, nCamp, true},
        {"another quest launched", 3, nullptr, 3, true},
        {"asked for another quest", 3, nullptr, nCamp, false},
        {"the camp asked again", nCamp, [](CMainGame& g) { g.CreateSession(static_cast<int32_t>(GetDefaultQuestId()), -1, 4); }, nCamp, false},
        {"a raid joined", nCamp, [](CMainGame& g) { g.StartQuestSession(1, 3, -1, -1); }, nCamp, false},
        {"a refused launch", 999, nullptr, 999, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.pName);
        EXPECT_EQ(game.LaunchQuest(c.nLaunched, 1, 4), c.nLaunched != 999);
        if (c.pfnThen)
            c.pfnThen(game);
        EXPECT_EQ(game.TakeLaunchedQuest(c.nAsked), c.bKept);
        EXPECT_FALSE(game.TakeLaunchedQuest(c.nAsked)) << "the spawn's answer is given once";
    }
}

TEST_F(SessionFlowTest, StartQuestSessionKindsAndTheOneTimeQuest)
{
    CMainGame& game = *m_pGame;
    EXPECT_TRUE(game.StartQuestSession(0, 555, 2, 4));
    EXPECT_EQ(m_sessions.moved.back().nKind, -1) << "a quest the database lacks";
    EXPECT_TRUE(game.StartQuestSession(0, 8, 2, -1));
    EXPECT_EQ(m_sessions.moved.back().nKind, 4);
    // The left list now holds the local session: a one-time quest in it is refused with its message.
    EXPECT_FALSE(game.StartQuestSession(0, 7, 2, 4));
    EXPECT_EQ(GetMenuList()->GetTopMenu(), CMainGame::kStartMenuErrorPage);
    EXPECT_EQ(m_sessions.moved.size(), 2u);

    SLeftSessions left;
    for (int i = 0; i < SLeftSessions::kCapacity; ++i)
        ASSERT_TRUE(left.Add(1, i));
    EXPECT_FALSE(left.Add(1, 99)) << "a full list records no more";
    EXPECT_FALSE(left.Contains(1, 99));
}

TEST_F(SessionFlowTest, InviteOnTheTitleScreenOpensTheConnectionScreenAtOnce)
{
    CMainGame& game = *m_pGame;
    m_sessions.bInvite = true;
    CMenuGamesList::ClearInviteLobby();
    game.OnInviteAccepted();
    EXPECT_EQ(GetMenuList()->GetTopMenu(), 65);
    EXPECT_TRUE(CMenuGamesList::HasInvite());
    EXPECT_EQ(CMenuGamesList::GetInviteLobby(), 77u) << "the games list is given the lobby";
    CMenuGamesList::ClearInviteLobby();
    EXPECT_EQ(m_sessions.nInviteClears, 1);
}

TEST_F(SessionFlowTest, LeavingALevelSavesTheCharactersOnlyWhenAskedOutsideTheMenuLevel)
{
    CMainGame& game = *m_pGame;
    CSaveXMLManagerPC& saves = CSaveXMLManagerPC::Get();
    ASSERT_EQ(game.GetLevelKind(), 0);
    int32_t before = saves.m_nCharacterSaveRequests;
    game.LeaveLevel(0.5f, -2, true);
    EXPECT_EQ(saves.m_nCharacterSaveRequests, before) << "the menu level has no characters to save";
    for (int i = 0; i < 30 && game.IsClosing(); ++i)
        game.Frame();

    game.SetState(IMainGameValues::e_StatePlay);
    game.RequestLevelClose(0.0f, true, 2, IMainGameValues::e_StatePlay, 0, false);
    game.Frame();
    ASSERT_EQ(game.GetLevelKind(), 2);
    before = saves.m_nCharacterSaveRequests;
    game.LeaveLevel(0.5f, -1, false);
    EXPECT_EQ(saves.m_nCharacterSaveRequests, before) << "not asked";
    game.LeaveLevel(0.5f, -1, true);
    EXPECT_EQ(saves.m_nCharacterSaveRequests, before + 1) << "every character (-1) once";
}

TEST_F(SessionFlowTest, LeavingTheGameResetsTheCloudSaveOnlyWhenAsked)
{
    CMainGame& game = *m_pGame;
    const int resets = SaveHTTP::s_nResetCalls;
    game.LeaveGame(false);
    EXPECT_EQ(SaveHTTP::s_nResetCalls, resets);
    EXPECT_EQ(m_sessions.nLeaves, 1);
    game.LeaveGame(true);
    EXPECT_EQ(SaveHTTP::s_nResetCalls, resets + 1);
    EXPECT_EQ(m_sessions.nLeaves, 2);
    ASSERT_EQ(m_sessions.created.size(), 2u);
    EXPECT_EQ(static_cast<uint32_t>(m_sessions.created.back().nQuestId), GetDefaultQuestId());
}

TEST_F(SessionFlowTest, InviteInALevelFadesOutThenOpensTheScreenAfterTheLoad)
{
    CMainGame& game = *m_pGame;
    game.SetState(IMainGameValues::e_StatePlay);
    game.RequestLevelClose(0.0f, true, 2, IMainGameValues::e_StatePlay, 0, false);
    game.Frame();
    ASSERT_EQ(game.GetLevelKind(), 2);
    ASSERT_NE(CGameSession::Get(), nullptr);
    CAmbientMusic& music = CGameSession::Get()->GetAmbientMusic();
    music = CAmbientMusic(); // as the level made it: no mode yet
    m_sessions.bInvite = true;
    game.OnInviteAccepted();
    EXPECT_EQ(m_sessions.nLeaves, 1);
    EXPECT_EQ(music.GetMode(), 1) << "leaving a level sets the ambient music's mode";
    EXPECT_TRUE(game.IsClosing());
    EXPECT_EQ(game.GetNextLevelKind(), 0);
    EXPECT_EQ(game.GetNextScreen(), 65);
    for (int i = 0; i < 30 && game.IsClosing(); ++i)
        game.Frame();
    EXPECT_EQ(game.GetLevelKind(), 0);
    EXPECT_TRUE(GetMenuList()->IsMenuInStack(65));
}

TEST_F(SessionFlowTest, JoinRetriesOnlyWhenTheHostChanges)
{
    CMainGame& game = *m_pGame;
    m_sessions.bJoinNeeded = true;
    game.RetryJoin(0.02f);
    EXPECT_EQ(m_sessions.nJoins, 1);
    EXPECT_TRUE(game.IsRetryingJoin());
    m_sessions.bJoinNeeded = false;
    game.RetryJoin(0.02f);
    EXPECT_EQ(m_sessions.nJoins, 1) << "same host: wait";
    m_sessions.nRoleOwner = 4;
    game.RetryJoin(0.0f);
    EXPECT_EQ(m_sessions.nJoins, 1) << "not before an unpaused frame has passed";
    game.RetryJoin(0.02f);
    EXPECT_EQ(m_sessions.nJoins, 2);
    m_sessions.nFuture = m_sessions.nPresent;
    game.RetryJoin(0.02f);
    EXPECT_FALSE(game.IsRetryingJoin());
    m_sessions.bJoinNeeded = true;
    m_sessions.nState = 1; // joining already
    game.RetryJoin(0.02f);
    EXPECT_EQ(m_sessions.nJoins, 2);
}
} // namespace

namespace
{
TEST_F(SessionFlowTest, StartMenuErrorsOpenTheirPagesAndPopUps)
{
    CMainGame& game = *m_pGame;
    struct SCase
    {
        void (*pfnShow)(CMainGame&);
        int32_t nPage, nTextId, nValue, nParameter;
    } cases[] = {
        {[](CMainGame& g) { g.ShowStartMenuErrorFlag(3); }, 49, 0x102300D, 3, 1},
        {[](CMainGame& g) { g.ShowStartMenuErrorValue(8, 2); }, 49, -1, 8, 2},
        {[](CMainGame& g) { g.ShowStartMenuPopup(0x55); }, 52, -1, 0x55, 0},
        {[](CMainGame& g) { g.ShowStartMenuPage(0x10231a5, nullptr); }, 50, 0x10231a5, 0, 0},
        {[](CMainGame& g) { g.ShowStartMenuPage51(6, 7); }, 51, -1, 6, 7},
        // The game layer's message screen (a refused building placement) is the notification page.
        {[](CMainGame&) { MainGameShowMessageScreen(0x01024BA2); }, 51, 0x01024BA2, 0, 0},
    };
    for (const SCase& c : cases)
    {
        c.pfnShow(game);
        EXPECT_EQ(GetMenuList()->GetTopMenu(), c.nPage);
        EXPECT_EQ(game.GetStartMenuPopup().nPage, c.nPage);
        EXPECT_EQ(game.GetStartMenuPopup().nTextId, c.nTextId);
        EXPECT_EQ(game.GetStartMenuPopup().nValue, c.nValue);
        EXPECT_EQ(game.GetStartMenuPopup().nParameter, c.nParameter);
    }
    // The error page's completion runs once, with the screen's result, when the player dismisses it.
    std::vector<int32_t> completions;
    game.ShowStartMenuError(0x1023892, 3, 0, [&completions](int32_t nResult) { completions.push_back(nResult); });
    ASSERT_EQ(GetMenuList()->GetTopMenu(), 49);
    ASSERT_NE(CMenuError::Get(), nullptr);
    EXPECT_TRUE(completions.empty()) << "not before the player answers";
    CMenuError::Get()->SelectMenu(CMenuError::kCodeBack);
    CMenuError::Get()->SelectMenu(CMenuError::kCodeBack);
    EXPECT_EQ(completions, std::vector<int32_t>{CMenuError::kResultDismissed});
    game.SetState(IMainGameValues::e_StatePlay);
    game.OpenScreen7();
    EXPECT_EQ(game.GetState(), IMainGameValues::e_StateMenu);
    EXPECT_EQ(GetMenuList()->GetTopMenu(), 7);
    game.SetSessionFlag(true);
    game.ReturnToMenuState();
    EXPECT_EQ(GetMenuList()->GetStackDepth(), 0) << "in a session the menu stack is cleared";
}
} // namespace

// The same flow against the game's own services: the network session tables and the game database.
namespace
{
class SessionServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetGeneralSettings().SetStartValues();
        ResetNetworkLayerRecord();
        // The camp raid, which the default quest's session takes place in.
        CRaidInfo::Get().Reset();
        SRaidRecord camp;
        camp.sRaidId = "RAID_CAMP";
        camp.sLevelPath = "Raids/Camp/Camp/save.xml";
        CRaidInfo::Get().AddRaid(camp, true, false);
        for (const char* pRaid : {"RAID_MINE", "RAID_ONCE"})
        {
            SRaidRecord raid;
            raid.sRaidId = pRaid;
            raid.sLevelPath = std::string("Raids/") + pRaid + "/save.xml";
            CRaidInfo::Get().AddRaid(raid, false, false);
        }
        m_pGame = std::make_unique<CMainGame>();
        m_pGame->SetSingleThreadedRendering(true);
        m_pGame->SetRequireDefaultFont(false);
        ASSERT_TRUE(m_pGame->Init());
        // The game database the quests are looked up in (the one made last).
        m_pData = std::make_unique<CGameDataXML>();
        m_pData->AddQuest(SQuestRecord{HashStringId("QUEST_ID_MINE"), false, Quest("RAID_MINE")});
        m_pData->AddQuest(SQuestRecord{HashStringId("QUEST_ID_ONCE"), true, Quest("RAID_ONCE")});
        m_pData->AddQuest(SQuestRecord{HashStringId("QUEST_ID_NOWHERE"), false, 9});
        GetGameDataQuests().SetGameData(m_pData.get());
    }
    void TearDown() override
    {
        m_pGame.reset();
        GetGameDataQuests().SetGameData(nullptr);
        m_pData.reset();
        ResetNetworkLayerRecord();
        CRaidInfo::Get().Reset();
    }
    static int32_t Quest(const char* pName) { return static_cast<int32_t>(HashStringId(pName)); }
    Network::CNetworkSessions& Sessions() { return Network::CNetworkSessions::Get(); }

    std::unique_ptr<CMainGame> m_pGame;
    std::unique_ptr<CGameDataXML> m_pData;
};

TEST_F(SessionServicesTest, StartUpOpensTheDefaultQuestSessionThroughTheTables)
{
    EXPECT_GE(Sessions().m_nCreateCalls, 1);
    EXPECT_EQ(static_cast<uint32_t>(Sessions().m_LastRequest.nQuestId), GetDefaultQuestId());
    EXPECT_EQ(Sessions().GetRoleOwner(0), GetLocalPeerId());
    EXPECT_TRUE(Sessions().LocalPlayerHasRole(1));
}

TEST_F(SessionServicesTest, CreateSessionHandsKnownQuestsToTheTablesAndRefusesTheRest)
{
    CMainGame& game = *m_pGame;
    const int creates = Sessions().m_nCreateCalls;
    const Network::SSessionName before = Sessions().GetLocalSession();
    ASSERT_TRUE(game.CreateSession(Quest("QUEST_ID_MINE"), 6, 7));
    EXPECT_EQ(Sessions().m_nCreateCalls, creates + 1);
    EXPECT_EQ(Sessions().m_LastRequest.nQuestId, Quest("QUEST_ID_MINE"));
    EXPECT_EQ(Sessions().m_LastRequest.nKind, 7);
    EXPECT_EQ(Sessions().GetLocalSession().nNumber, before.nNumber + 1);
    const SLeftSessions& left = game.GetLeftSessions();
    EXPECT_TRUE(left.Contains(before.nOwner, before.nNumber)) << "the session left behind is recorded";

    const SQuestHistory history = game.GetQuestHistory();
    for (const char* pQuest : {"QUEST_ID_ABSENT", "QUEST_ID_NOWHERE"})
    {
        EXPECT_FALSE(game.CreateSession(Quest(pQuest), 6, 4)) << pQuest;
        EXPECT_FALSE(game.StartQuestSession(0, Quest(pQuest), 6, 4)) << pQuest;
    }
    EXPECT_EQ(Sessions().m_nCreateCalls, creates + 1);
    EXPECT_EQ(Sessions().m_nNextCalls, 0);
    EXPECT_EQ(game.GetQuestHistory().nNext, history.nNext);
}

TEST_F(SessionServicesTest, QuestLevelsResolveThroughTheRaidInformation)
{
    CMainGame& game = *m_pGame;
    SRaidRecord forest;
    forest.sRaidId = "RAID_FOREST"; // its id is negative as a signed value
    forest.sLevelPath = "Raids/Forest/save.xml";
    ASSERT_TRUE(CRaidInfo::Get().AddRaid(forest, false, false));
    const int32_t raid = static_cast<int32_t>(HashStringId("RAID_FOREST"));
    ASSERT_LT(raid, 0);
    m_pData->AddQuest(SQuestRecord{HashStringId("QUEST_ID_FOREST"), false, raid});
    m_pData->AddQuest(SQuestRecord{HashStringId("QUEST_ID_VIDEO"), false, -1});

    const int creates = Sessions().m_nCreateCalls;
    ASSERT_TRUE(game.CreateSession(Quest("QUEST_ID_FOREST"), 2, 4));
    EXPECT_NE(std::string(game.GetSessionRaidInfoPath()).find("/Raids/Forest/raidinfos.xml"), std::string::npos)
        << game.GetSessionRaidInfoPath();
    ASSERT_TRUE(game.CreateSession(static_cast<int32_t>(GetDefaultQuestId()), -1, 4));
    EXPECT_NE(std::string(game.GetSessionRaidInfoPath()).find("/Raids/Camp/Camp/raidinfos.xml"), std::string::npos)
        << "the default quest is played in the camp, the base raid";
    EXPECT_EQ(Sessions().m_nCreateCalls, creates + 2);

    // A quest without a level, a raid the list lacks, and no camp at all: no session is asked for.
    EXPECT_FALSE(game.CreateSession(Quest("QUEST_ID_VIDEO"), 2, 4));
    EXPECT_FALSE(game.StartQuestSession(0, Quest("QUEST_ID_NOWHERE"), 2, 4)) << "raid 9 is not listed";
    CRaidInfo::Get().Reset();
    EXPECT_FALSE(game.CreateSession(static_cast<int32_t>(GetDefaultQuestId()), -1, 4));
    EXPECT_EQ(Sessions().m_nCreateCalls, creates + 2);
    EXPECT_EQ(Sessions().m_nNextCalls, 0);
}

TEST_F(SessionServicesTest, StartQuestSessionMovesThePlayerAndTheRetryJoinsOnce)
{
    CMainGame& game = *m_pGame;
    ASSERT_TRUE(game.StartQuestSession(0, Quest("QUEST_ID_MINE"), 3, -1));
    EXPECT_EQ(Sessions().m_nNextCalls, 1);
    EXPECT_EQ(Sessions().m_nLastNextPlayer, 0);
    EXPECT_EQ(Sessions().m_LastRequest.nKind, 4);
    EXPECT_TRUE(Sessions().IsJoinNeeded());
    game.RetryJoin(0.02f);
    EXPECT_EQ(Sessions().m_nJoinCalls, 1);
    game.RetryJoin(0.02f);
    EXPECT_FALSE(game.IsRetryingJoin()) << "present and future records agree after the join";
    EXPECT_EQ(Sessions().m_nJoinCalls, 1);

    // The quest records' one-time flag reaches the flow; a quest the database lacks is not one-time.
    EXPECT_TRUE(GetGameDataQuests().IsOneTimeQuest(Quest("QUEST_ID_ONCE")));
    EXPECT_FALSE(GetGameDataQuests().IsOneTimeQuest(Quest("QUEST_ID_MINE")));
    EXPECT_FALSE(GetGameDataQuests().IsOneTimeQuest(Quest("QUEST_ID_ABSENT")));
}

// A rights service that answers nothing: it stands for the cloud-save service of a hosted camp.
class CSilentRightsService final : public Network::IRightsService
{
public:
    uint32_t GetSaveId() const override { return 7; }
    bool RequestPlayerRights(int32_t) override { return false; }
    bool IsCompleted() const override { return false; }
    int32_t GetStatus() const override { return 0; }
    bool ReadAnswer(Network::SRightsAnswer&) const override { return false; }
    std::string GetBody() const override { return std::string(); }
    void Release() override {}
};

TEST_F(SessionServicesTest, LeaveGameClosesPeersResetsOwnersRestartsTheLobbyAndOpensAFreshSession)
{
    CMainGame& game = *m_pGame;
    const int creates = Sessions().m_nCreateCalls;
    const int rights = Network::CNetworkRights::Get().m_nResetCalls;
    CSilentRightsService service;
    Network::CNetworkRights::Get().SetRightsService(&service);
    game.LeaveGame(false);
    EXPECT_FALSE(Network::CNetworkRights::Get().HasRightsService()) << "the hosted camp's rights go with it";
    EXPECT_TRUE(Network::CNetworkRights::Get().HasRight(3, 5)) << "a local game's player holds every right";
    const Network::CWDM2Connection& connection = Network::GetLocalConnection();
    EXPECT_EQ(connection.GetActiveCount(), 0u);
    EXPECT_EQ(connection.GetOwnerCount(), 0u);
    EXPECT_EQ(connection.GetState(), Network::CWDM2Connection::e_None);
    EXPECT_EQ(Network::CLobbyController::Get().m_nRestartCalls, 1);
    EXPECT_EQ(Network::CNetworkRights::Get().m_nResetCalls, rights + 1);
    EXPECT_EQ(Sessions().m_nCreateCalls, 1) << "the tables were reset, then the default session made";
    EXPECT_GE(creates, 1);
    EXPECT_EQ(static_cast<uint32_t>(Sessions().m_LastRequest.nQuestId), GetDefaultQuestId());
}

// The match-making service is signed in while the game lives, so the games list can take it online; the
// sign-in's first frames read as going on, never as the controller's state before it; the game's end
// signs the service out and leaves no rights service behind.
TEST_F(SessionServicesTest, TheGameSignsTheMatchMakingServiceInAndEverythingOnlineLeavesWithIt)
{
    EXPECT_EQ(MatchMaking::GetMatchMaking().GetServiceState(), MatchMaking::CMatchMaking::e_SignedIn);
    const CMenuGamesList::SShellHooks hooks = CMenuGamesList::SetShellHooks({});
    CMenuGamesList::SetShellHooks(hooks);
    ASSERT_TRUE(hooks.pfnStartSignIn && hooks.pfnGetLobbyState);
    hooks.pfnStartSignIn();
    EXPECT_EQ(hooks.pfnGetLobbyState(), 1) << "before the controller's first step";
    Network::CLobbyController::Get().Update();
    EXPECT_EQ(hooks.pfnGetLobbyState(), 0) << "no Steam client here: the sign-in goes no further";

    CSilentRightsService service;
    Network::CNetworkRights::Get().SetRightsService(&service);
    m_pGame.reset();
    EXPECT_EQ(MatchMaking::GetMatchMaking().GetServiceState(), MatchMaking::CMatchMaking::e_None);
    EXPECT_FALSE(Network::CNetworkRights::Get().HasRightsService());
    EXPECT_EQ(Network::CLobbyController::Get().GetMode(), Network::CLobbyController::e_ModeGoingOffline);
}

TEST_F(SessionServicesTest, AStoredInviteOpensTheConnectionScreenOnceUnlessTheRoomIsThere)
{
    CMainGame& game = *m_pGame;
    Network::StoreLobbyInvite(77, 21);
    MatchMaking::Room::SetSession(77);
    game.OnInviteAccepted();
    EXPECT_FALSE(GetMenuList()->IsMenuInStack(65)) << "already in the invited lobby";
    EXPECT_FALSE(Network::IsInviteJoinPending());

    Network::StoreLobbyInvite(78, 21);
    game.OnInviteAccepted();
    EXPECT_EQ(GetMenuList()->GetTopMenu(), 65);
    uint64_t lobby = 0;
    int32_t kind = 0;
    EXPECT_FALSE(Network::GetStoredLobbyInvite(lobby, kind)) << "the invitation is used once";
    GetMenuList()->ClearStack();
    game.OnInviteAccepted();
    EXPECT_NE(GetMenuList()->GetTopMenu(), 65);

    // The games list was given lobby 78; a game started later in this process must not join it.
    ASSERT_TRUE(CMenuGamesList::HasInvite());
    m_pGame.reset();
    EXPECT_FALSE(CMenuGamesList::HasInvite()) << "an invitation ends with the game that accepted it";
}

// The two ways an invitation reaches a running game, a friend's join request from the platform and the
// start's "+connect_lobby" option, each open the games list on their lobby; a request without its lobby
// opens nothing.
TEST_F(SessionServicesTest, AFriendsJoinRequestAndTheStartsLobbyOptionOpenTheGamesListOnTheirLobby)
{
    CMenuGamesList::ClearInviteLobby();
    GetMenuList()->ClearStack();
    Network::OnJoinRequest(false, 0);
    EXPECT_FALSE(GetMenuList()->IsMenuInStack(65));
    EXPECT_FALSE(CMenuGamesList::HasInvite());

    Network::OnJoinRequest(true, 76561198000000123ull);
    EXPECT_EQ(GetMenuList()->GetTopMenu(), 65) << "the friend's invitation opens the games list";
    EXPECT_EQ(CMenuGamesList::GetInviteLobby(), 76561198000000123ull);
    EXPECT_FALSE(Network::IsInviteJoinPending()) << "acted upon once";
    EXPECT_EQ(Network::GetInviteState().nJoinPending, 0);

    GetMenuList()->ClearStack();
    CMenuGamesList::ClearInviteLobby();
    EXPECT_EQ(ParseConnectLobbyOption("rookfield +connect_lobby 109775240917139112"), 109775240917139112ull);
    EXPECT_EQ(GetMenuList()->GetTopMenu(), 65) << "the lobby named at start opens the games list";
    EXPECT_EQ(CMenuGamesList::GetInviteLobby(), 109775240917139112ull);
    CMenuGamesList::ClearInviteLobby();
    GetMenuList()->ClearStack();
}

// The invite command in a hosted lobby: the game's own dialog, the choice list under the raid joining
// screen's command, names the players this user played with who are not in the lobby; the one the player chooses
// is handed the lobby's join request by the hub.
TEST_F(SessionServicesTest, TheInviteCommandOffersTheRecentPlayersAndTheChosenOneIsAskedToJoin)
{
    constexpr uint64_t kSelf = 7001, kFriend = 7200;
    CMainGame& game = *m_pGame;
    const nettest::CLoopbackHub hub;
    ASSERT_NO_FATAL_FAILURE(hub.SignIn(kSelf));
    struct SEnd
    {
        ~SEnd()
        {
            FriendHelper::ClearFriendNames();
            MatchMaking::Room::ResetRequests();
            SteamApiShutdown();
        }
    } end;
    MatchMaking::Room::SCreateParams params;
    params.nMaxMembers = 4;
    ASSERT_NO_FATAL_FAILURE(nettest::CreateLobby(params));
    const uint64_t nLobby = MatchMaking::Room::GetSession(0)->GetId();
    nettest::CRawHubUser invited(hub.GetPort(), kFriend);
    const uint64_t aPlayed[] = {kFriend};
    MatchMaking::AddPlayedWith(aPlayed, 1);
    FriendHelper::SetFriendName(kFriend, "Hanna");

    CEIHM_MenuList& menus = *GetMenuList();
    menus.ClearStack();
    const auto Frames = [&](auto condition) {
        return nettest::RunCallbacksUntil([&] {
            game.Frame();
            StepFrameServices(e_FrameServicesAfterFrame, game.GetClock().m_fFrameTime); // as the main loop does
            return condition();
        });
    };
    // What the screen's invite command asks (the games-list run presses it on the screen itself).
    ASSERT_TRUE(Network::CLobbyController::Get().OpenInviteDialog());
    ASSERT_TRUE(Frames([&] { return menus.GetTopMenu() == kMenuChoiceList; })) << "the dialog opens once the players came";
    const CMenuChoiceList* pChoices = CMenuChoiceList::Get();
    ASSERT_NE(pChoices, nullptr);
    ASSERT_EQ(pChoices->GetChoiceCount(), 1);
    GlyphCode aName[16] = {};
    TextToGlyphs(aName, "Hanna", 16);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(pChoices->GetCaption(0))),
              std::u16string(reinterpret_cast<const char16_t*>(aName)));
    EXPECT_FLOAT_EQ(pChoices->GetButton(0).y, CMenuJoinRaid::kCommandY + CMenuJoinRaid::kCommandHeight + CMenuChoiceList::kButtonInset)
        << "under the invite command";

    ASSERT_TRUE(Frames([&] { return menus.GetMenu(kMenuChoiceList)->GetState() == e_MenuState_Open; }));
    menus.GetMenu(kMenuChoiceList)->SelectMenu(0);
    ASSERT_TRUE(Frames([&] { return !menus.IsMenuInStack(kMenuChoiceList); }));
    std::vector<uint8_t> request;
    ASSERT_TRUE(invited.WaitForFrame(e_HubLobbyJoinRequested, &request)) << "Hanna is asked to join";
    ASSERT_EQ(request.size(), 16u);
    uint64_t nRequested = 0;
    std::memcpy(&nRequested, request.data(), 8);
    EXPECT_EQ(nRequested, nLobby);
    menus.ClearStack();
}
} // namespace

namespace
{
// A player of a cloud camp (the cloud save in its short states) who becomes HOST takes the camp over: it
// holds the camp's lock and brings the camp down, and asks everybody's rights again; a HOST that stops
// being one stops the cloud save, which hands the lock on at its next idle step. A player that only held a
// token has nothing to stop.
TEST_F(SessionServicesTest, ACloudCampPlayerWhoBecomesHostTakesTheCampOver)
{
    SaveHTTP::Reset();
    SCloudSaveMeta meta;
    meta.Id = 41;
    SaveHTTP::Begin(7001, SCloudToken(), meta);
    ASSERT_TRUE(SaveHTTP::IsShortState(SaveHTTP::GetState()));
    Network::CNetworkRights& rights = Network::CNetworkRights::Get();
    Network::SRightsAnswer answer;
    answer.bRead = answer.bWrite = true;
    rights.UpdateOrAddPlayerRights(1, answer);
    ASSERT_NE(rights.FindRecord(1), nullptr);
    ASSERT_EQ(rights.FindRecord(1)->bFetchPending, 0);

    OnLocalHostChange(false);
    EXPECT_TRUE(SaveHTTP::IsShortState(SaveHTTP::GetState())) << "a token holder has no lock to give up";

    OnLocalHostChange(true);
    EXPECT_EQ(SaveHTTP::GetState(), SaveHTTP::e_State_Idle) << "hosting the camp";
    EXPECT_FALSE(SaveHTTP::IsStopped());
    EXPECT_EQ(rights.FindRecord(1)->bFetchPending, 1) << "everybody's rights asked again";

    OnLocalHostChange(false);
    EXPECT_TRUE(SaveHTTP::IsStopped()) << "the lock goes to the next host";
    rights.Reset();
    SaveHTTP::Reset();
}
} // namespace
