// Two built games on the sample camp over loopback: this test runs the host as "+direct_start" starts it,
// and starts this test binary again as a second game that joins it with "+direct_join <the host's address>".
// Both reach the connected state with owner ids 0 (the host) and 1 (the joiner), the keep-alives measure
// round trips both ways, each game plays the camp with its own player standing in it, and both games'
// session tables put the two players in the same session; the host's HUD marks the joiner's player. Both
// games step their frames by a fixed time; the waits end on what they wait for, the clock limit only ends a
// hung peer.
#include "app/AppTestSupport.h"
#include "app/MainGame.h"
#include "app/startup/GameMain.h"
#include "engine/render/device/Display.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/network/EntityDispatcher.h"
#include "game/entities/session/GameSession.h"
#include "game/player/character/Personnage.h"
#include "net/NetworkLayer.h"
#include "net/NetworkObject.h"
#include "net/NetworkObjectManager.h"
#include "net/NetworkSessions.h"
#include "net/WDM2Connection.h"
#include "platform/FileSystem.h"
#include "platform/ProcessPC.h"
#include "platform/render/GpuDevice.h"
#include "ui/frontend/MenuError.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/hud/MenuHud.h"
#include "ui/hud/MenuTutorial.h"
#include "game/entities/entity/NetworkPosComponent.h"
#include "game/entities/items/InventoryComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <thread>

using namespace apptest;

namespace directjoin
{
using Network::CWDM2Connection;

constexpr const char* kHostFlag = "--rookfield_direct_host=";
constexpr auto kHungGame = std::chrono::seconds(240);
constexpr int32_t kRunWidth = 320, kRunHeight = 180;
// Frames both players stay in view of each other before a game ends.
constexpr int32_t kFramesTogether = 60;
// Frames the joining game plays at most (30 s of its stepped time) waiting for that.
constexpr int32_t kJoinerFramesInPlay = 900;

// The host's address given to the joining game; empty in the host's own process.
std::string HostAddressFlag()
{
    const size_t nFlag = std::strlen(kHostFlag);
    for (const std::string& arg : ::testing::internal::GetArgvs())
        if (arg.compare(0, nFlag, kHostFlag) == 0)
            return arg.substr(nFlag);
    return std::string();
}

// What one game saw of the session, sampled each frame in play.
struct SDirectRunView
{
    uint32_t nState = CWDM2Connection::e_None;
    uint8_t nOwner = Network::kPeerNone;
    uint32_t nTogether = 0;    // owners the session tables place in this game's present session
    bool bRoundTrip = false;   // a keep-alive answer came back from the other game
    int32_t nFramesTogether = 0; // frames in a row connected with both owners in the session
    int32_t nMostTogether = 0;   // the longest such run
    int32_t nLeastPlayersTogether = -1; // the fewest player characters in the game session meanwhile
};

// Samples the session after a frame in play.
void Sample(SDirectRunView& view)
{
    CWDM2Connection& connection = Network::GetLocalConnection();
    view.nState = connection.GetState();
    view.nOwner = GetLocalPeerId();
    view.nTogether = 0;
    const int32_t nSession = Network::GetCurrentSessionNumber();
    for (uint8_t nOwner = 0; nOwner < 2; ++nOwner)
        if (const Network::SSessionPlayer* pRecord = Network::CNetworkSessions::Get().FindPresentRecord(nOwner))
            view.nTogether |= nSession > 0 && pRecord->info.nSession == nSession ? 1u << nOwner : 0u;
    for (uint32_t nSlot = 0; nSlot < connection.GetSlotCount(); ++nSlot)
        view.bRoundTrip = view.bRoundTrip || connection.GetPeerLink(nSlot).afRoundTrips[0] > 0.0f;
    const bool bTogether = view.nState == CWDM2Connection::e_Ok && view.nTogether == 3u && view.bRoundTrip;
    view.nFramesTogether = bTogether ? view.nFramesTogether + 1 : 0;
    view.nMostTogether = std::max(view.nMostTogether, view.nFramesTogether);
    const CGameSession* pSession = CGameSession::Get();
    const int32_t nPlayers = pSession ? pSession->GetPlayerCount() : 0;
    if (bTogether)
        view.nLeastPlayersTogether = view.nLeastPlayersTogether < 0 ? nPlayers : std::min(view.nLeastPlayersTogether, nPlayers);
}

bool InPlay(CMainGame& game)
{
    const CGameSession* pSession = CGameSession::Get();
    return game.IsLevelLoaded() && game.GetLevelKind() == 3 && game.IsLevelStartFadeDone() && pSession &&
           pSession->GetPlayerCount() > 0;
}

// Both games' common checks on the run's log: the handshake's lines and where each player stood.
void ExpectSharedLogLines(const std::string& log)
{
    for (const char* pLine : {"WriteConnect", "ReadConnect", "WriteFirstConnection", "ReadFirstConnectionReceived OK",
                              "Player 0 stands at ("})
        EXPECT_NE(log.find(pLine), std::string::npos) << pLine;
}

class DirectJoinRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
        if (!szData || !*szData)
            GTEST_SKIP() << "no data folder given";
        m_run.emplace(szData, kRunWidth, kRunHeight, "memory");
        ASSERT_TRUE(m_run->IsReady());
    }
    void TearDown() override { m_run.reset(); }

    std::optional<CSampleCampRun> m_run;
    CSteppedTimeSource m_clock{1.0 / 30.0};
};

TEST_F(DirectJoinRun, AJoiningGameReachesTheHostsSessionWithOwnerIdsZeroAndOne)
{
    SGameStartup& startup = m_run->Startup();
    char sFolder[4096];
    ASSERT_TRUE(PlatformGetExecutableFolder(sFolder, sizeof(sFolder)));
    const std::string sProgram = std::string(sFolder) + "test_app";
    const std::string sHost = std::string(kHostFlag) + OwnLoopbackAddress();
    std::atomic<int> nJoinerExit{-2};
    std::optional<std::thread> joiner;
    SDirectRunView view;
    const auto start = std::chrono::steady_clock::now();
    startup.onFrame = [&](CMainGame& game) {
        if (game.GetFrameCount() == 1)
            game.SetFrameTimeSource(&m_clock);
        PutNpcsOnThePlayersTeam();
        // The host plays on until the joiner has seen enough and gone.
        if (nJoinerExit != -2 || std::chrono::steady_clock::now() - start > kHungGame)
            game.RequestQuit();
        if (joiner)
            Sample(view);
        // In play: the host is listening; the second game starts now.
        if (!joiner && InPlay(game))
            joiner.emplace([&] {
                const char* aArgs[] = {"--gtest_filter=DirectJoinRun.DISABLED_JoiningGame",
                                       "--gtest_also_run_disabled_tests", sHost.c_str()};
                nJoinerExit = RunProgramAndWait(sProgram.c_str(), aArgs, 3);
            });
    };
    const int nResult = m_run->Play();
    if (joiner)
        joiner->join();
    const std::string log = ReadFileText((m_run->Root() / "Bin" / "Log.txt").string());
    m_run->Restore();
    ASSERT_EQ(nResult, 0);
    EXPECT_EQ(nJoinerExit, 0) << "the joining game's own checks";
    EXPECT_EQ(view.nOwner, 0);
    // Connected, both owners in the host's session and the joiner answering the host's keep-alives.
    EXPECT_GE(view.nMostTogether, 1) << "owners in the session " << view.nTogether << ", round trip " << view.bRoundTrip;
    ExpectSharedLogLines(log);
    for (const char* pLine : {"InitForHosting GetNewOwnerID()", "ReadConnect GetNewOwnerID()", "WriteInit", "ReadReady",
                              "CNetworkSessions :: Player 1 Join session"})
        EXPECT_NE(log.find(pLine), std::string::npos) << pLine;
}

TEST_F(DirectJoinRun, DISABLED_JoiningGame)
{
    const std::string sHost = HostAddressFlag();
    ASSERT_FALSE(sHost.empty()) << "run by the host's test";
    SGameStartup& startup = m_run->Startup();
    startup.args = {"-device", "memory", "+direct_join", sHost, "+level", "Raids/Camp/Camp/save.xml"};
    SDirectRunView view;
    SDirectRunView atConnect;
    bool bConnected = false;
    int32_t nFramesInPlay = 0;
    const auto start = std::chrono::steady_clock::now();
    startup.onFrame = [&](CMainGame& game) {
        if (game.GetFrameCount() == 1)
            game.SetFrameTimeSource(&m_clock);
        PutNpcsOnThePlayersTeam();
        if (std::chrono::steady_clock::now() - start > kHungGame)
            game.RequestQuit();
        if (!InPlay(game))
            return;
        Sample(view);
        if (++nFramesInPlay >= kJoinerFramesInPlay)
            game.RequestQuit();
        if (!bConnected)
        {
            bConnected = true;
            atConnect = view;
        }
        if (view.nFramesTogether >= kFramesTogether)
            game.RequestQuit();
    };
    const int nResult = m_run->Play();
    const std::string log = ReadFileText((m_run->Root() / "Bin" / "Log.txt").string());
    m_run->Restore();
    ASSERT_EQ(nResult, 0);
    EXPECT_EQ(atConnect.nState, uint32_t(CWDM2Connection::e_Ok)) << "connected before play";
    EXPECT_EQ(atConnect.nOwner, 1);
    EXPECT_GE(view.nFramesTogether, kFramesTogether) << "owners in the session " << view.nTogether << ", round trip "
                                                     << view.bRoundTrip;
    EXPECT_GE(view.nLeastPlayersTogether, 1);
    ExpectSharedLogLines(log);
    for (const char* pLine : {"ReadInit", "ReadInit ReserveOwnerID(owner: 1)", "WriteReady", "ended e_Ok",
                              "joining the host at "})
        EXPECT_NE(log.find(pLine), std::string::npos) << pLine;
}
} // namespace directjoin

// Two built games that meet in the camp: each game's world holds the other's player, active under the
// other's owner id, and its replicated position follows the other game's moves. Each game walks its own
// player back and forth; the joiner walks beside where it first saw the host's player, so that the host's
// camera has it in view, and the host saves its frame ("DirectJoinMeet.png", beside the test binary). The
// host tells the joiner it has seen enough by sending its own player far off; the joiner then ends its
// process at once, as a killed game does, and the host drops its player: the character leaves the game
// session and the entity table while the host's own player plays on.
namespace directmeet
{
using Network::CWDM2Connection;
namespace fs = std::filesystem;

constexpr const char* kMeetFlag = "--rookfield_direct_meet=";
constexpr auto kHungGame = std::chrono::seconds(300);
constexpr int32_t kWidth = 320, kHeight = 180;
constexpr float kSwing = 200.0f;       // units each player walks either side of its anchor
constexpr int32_t kSwingFrames = 120;  // frames of one walk there and back
constexpr float kMoved = 150.0f;       // units the other's replicated player must travel
constexpr int32_t kFramesSeen = 60;    // frames the other's player is seen before a game is satisfied
constexpr float kSignal = 1500.0f;     // how far the host sends its player to tell the joiner it is done
constexpr int32_t kLeaveFrames = 1800; // host frames (60 s of stepped time) for the ended game's player to go
constexpr int32_t kJoinerFrames = 2700; // the joiner's frames with news from the host before it gives up
constexpr double kFrameSeconds = 1.0 / 30.0; // the stepped frame of both games

std::string MeetAddressFlag()
{
    const size_t nFlag = std::strlen(kMeetFlag);
    for (const std::string& arg : ::testing::internal::GetArgvs())
        if (arg.compare(0, nFlag, kMeetFlag) == 0)
            return arg.substr(nFlag);
    return std::string();
}

bool InPlay(CMainGame& game)
{
    const CGameSession* pSession = CGameSession::Get();
    return game.IsLevelLoaded() && game.GetLevelKind() == 3 && game.IsLevelStartFadeDone() && pSession &&
           pSession->GetPlayerCount() > 0;
}

// This game's own first player.
CPersonnage* OwnPlayer()
{
    CGameSession* pSession = CGameSession::Get();
    for (int32_t i = 0; pSession && i < pSession->GetPlayerCount(); ++i)
        if (CPersonnage* pPlayer = pSession->GetPlayer(i); pPlayer && pPlayer->IsLocallyOwned())
            return pPlayer;
    return nullptr;
}

// The player of the peer with that owner id in this game: in the game session, not driven here, active in
// the entity table under its network id and recorded by the dispatcher as that peer's.
CPersonnage* OthersPlayer(uint8_t nOwner)
{
    CGameSession* pSession = CGameSession::Get();
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    const CGameEntity_Dispatcher* pDispatcher = CGameEntity_Dispatcher::Get();
    if (!pSession || !pManager || !pDispatcher)
        return nullptr;
    for (int32_t i = 0; i < pSession->GetPlayerCount(); ++i)
    {
        CPersonnage* pPlayer = pSession->GetPlayer(i);
        if (pPlayer && !pPlayer->IsLocallyOwned() && pPlayer->GetOwner() == nOwner && pPlayer->GetNetworkId() >= 0 &&
            pManager->FindByNetworkId(pPlayer->GetNetworkId()) == pPlayer &&
            pDispatcher->GetOwnerPeer(pPlayer->GetNetworkId()) == nOwner)
            return pPlayer;
    }
    return nullptr;
}

// Where the newest state received of a remote player puts it; false before the first has come (it then
// stands at its reset position, which says nothing of where the other game has it). The display shows
// the states on this game's clock, which the other game, stepping its own time at its own pace, may be
// well ahead of: the newest state is what the other game last said.
bool NewestReplicatedPosition(const CPersonnage& player, SVec3* pOut)
{
    const int32_t nIndex = player.FindComponentIndex(e_ComponentKind_NetworkPos);
    const auto* pPos = static_cast<const CGameComponent_NetworkPos*>(nIndex >= 0 ? player.GetComponent(nIndex) : nullptr);
    float aAt[3], fHeading = 0.0f;
    if (!pPos || !pPos->Draw() || !pPos->Draw()->SampleAt(std::numeric_limits<float>::max(), aAt, &fHeading))
        return false;
    *pOut = SVec3{aAt[0], aAt[1], aAt[2]};
    return true;
}

// The network time of the last message from any linked peer.
float LastHeardFromPeers()
{
    const CWDM2Connection& connection = Network::GetLocalConnection();
    float fLast = -1.0f;
    for (uint32_t nSlot = 0; nSlot < connection.GetSlotCount(); ++nSlot)
        fLast = std::max(fLast, connection.GetPeerLink(nSlot).fLastUpdate);
    return fLast;
}

float Horizontal(const SVec3& a, const SVec3& b)
{
    return std::hypot(a.x - b.x, a.z - b.z);
}

// What a game saw of the other's player.
struct SOthersView
{
    int32_t nId = -1;
    int32_t nFramesSeen = 0;
    SVec3 vFirst;
    SVec3 vLast;
    float fMoved = 0.0f; // the farthest it was seen from where it was first seen

    void Sample(const CPersonnage& player)
    {
        if (!NewestReplicatedPosition(player, &vLast))
            return;
        if (nFramesSeen++ == 0)
        {
            nId = player.GetNetworkId();
            vFirst = vLast;
        }
        fMoved = std::max(fMoved, Horizontal(vFirst, vLast));
    }
    bool Satisfied() const { return nFramesSeen >= kFramesSeen && fMoved >= kMoved; }
};

// The camp's tutorial pages are confirmed as they open: the players stay in play.
void CloseTutorialPage()
{
    if (CEIHM_MenuList* pMenus = GetMenuList(); pMenus && pMenus->GetTopMenu() == CMenuTutorial::kMenuIndex)
        CMenuTutorial::Get()->Close(CMenuTutorial::kCodeOk);
}

// Walks the player back and forth along x about the anchor.
void Walk(CPersonnage& player, const SVec3& vAnchor, int32_t nFrame)
{
    const float fPhase = float(nFrame % kSwingFrames) / float(kSwingFrames);
    const float fOffset = kSwing * (fPhase < 0.5f ? 4.0f * fPhase - 1.0f : 3.0f - 4.0f * fPhase);
    player.TeleportTo(SVec3{vAnchor.x + fOffset, vAnchor.y, vAnchor.z});
}

class DirectJoinMeetRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
        if (!szData || !*szData)
            GTEST_SKIP() << "no data folder given";
        // The host draws through OpenGL for its picture; the joiner draws nothing anybody looks at.
        m_run.emplace(szData, kWidth, kHeight, MeetAddressFlag().empty() ? "gl" : "memory");
        ASSERT_TRUE(m_run->IsReady());
        // Each game steps its own time: one drawing its picture on a busy machine falls far behind the
        // other, which must not drop it for silence meanwhile. A game that ends is noticed by its closed
        // link.
        CWDM2Connection::KeepAliveSwitch() = false;
        // The network clock steps with the game's frames: measured on the wall clock, a slow frame would
        // pull the engine clock and the game's time seconds ahead of the stepped frames.
        SetNetworkFrameDeltaSource(&SteppedFrameSeconds);
    }
    void TearDown() override
    {
        m_run.reset();
        SetNetworkFrameDeltaSource(nullptr);
        CWDM2Connection::KeepAliveSwitch() = m_bKeepAlive;
    }
    static double SteppedFrameSeconds() { return kFrameSeconds; }

    std::optional<CSampleCampRun> m_run;
    CSteppedTimeSource m_clock{kFrameSeconds};
    bool m_bKeepAlive = CWDM2Connection::KeepAliveSwitch();
};

TEST_F(DirectJoinMeetRun, EachGameHoldsTheOthersPlayerMovingAndDropsItWhenTheOtherGameEnds)
{
    SGameStartup& startup = m_run->Startup();
    char sFolder[4096];
    ASSERT_TRUE(PlatformGetExecutableFolder(sFolder, sizeof(sFolder)));
    const std::string sProgram = std::string(sFolder) + "test_app";
    const std::string sHost = std::string(kMeetFlag) + OwnLoopbackAddress();
    const fs::path keep = fs::current_path() / "DirectJoinMeet.png";
    std::atomic<int> nJoinerExit{-2};
    std::optional<std::thread> joiner;
    SOthersView others;
    SVec3 vAnchor;
    int32_t nFramesInPlay = 0, nSatisfiedAt = -1;
    bool bSaved = false, bSignalled = false;
    float aProjected[2] = {-1.0f, -1.0f}; // the joiner's player on the 640 x 480 design screen
    CMenu_HUD::SPartyView hudParty;
    uint8_t nOwnOwner = Network::kPeerNone;
    bool bOwnLocal = false;
    int32_t nFramesAfterExit = -1, nDroppedAfter = -1;
    bool bOwnAfterDrop = false;
    const auto start = std::chrono::steady_clock::now();
    startup.onFrame = [&](CMainGame& game) {
        if (game.GetFrameCount() == 1)
            game.SetFrameTimeSource(&m_clock);
        PutNpcsOnThePlayersTeam();
        CloseTutorialPage();
        if (std::chrono::steady_clock::now() - start > kHungGame)
            game.RequestQuit();
        if (!InPlay(game))
            return;
        CPersonnage* pOwn = OwnPlayer();
        if (!pOwn)
            return;
        if (nFramesInPlay++ == 0)
            vAnchor = pOwn->GetLogicalPosition();
        if (!joiner)
            joiner.emplace([&] {
                const char* aArgs[] = {"--gtest_filter=DirectJoinMeetRun.DISABLED_JoiningGameMeetsTheHost",
                                       "--gtest_also_run_disabled_tests", sHost.c_str()};
                nJoinerExit = RunProgramAndWait(sProgram.c_str(), aArgs, 3);
            });
        // Until the joiner is told to go, the host walks about its anchor; then it stands far off.
        if (!bSignalled)
            Walk(*pOwn, vAnchor, nFramesInPlay);
        else
            pOwn->TeleportTo(SVec3{vAnchor.x + kSignal, vAnchor.y, vAnchor.z});
        if (nJoinerExit == -2)
        {
            if (CPersonnage* pOthers = OthersPlayer(1))
                others.Sample(*pOthers);
            nOwnOwner = pOwn->GetOwner();
            bOwnLocal = pOwn->IsLocallyOwned();
            if (others.Satisfied() && nSatisfiedAt < 0)
            {
                nSatisfiedAt = nFramesInPlay;
                const float aPoint[3] = {others.vLast.x, others.vLast.y + 90.0f, others.vLast.z};
                CKelvarCamera::ProjectToScreen(0, aPoint, aProjected);
                // The first HUD marks the joiner's player with its standing marker, under its name.
                if (const CMenu_HUD* pHud = CMenu_HUD::Get(CMenu_HUD::kFirstMenuIndex))
                    hudParty = pHud->GetParty();
                if (const CDisplay* pDisplay = GetDisplay(); pDisplay && pDisplay->m_pSwapChain)
                    bSaved = pDisplay->m_pSwapChain->SaveFramePng("DirectJoinMeet.png");
            }
            // One more walk there and back before the signal: the joiner, which came later and runs at
            // its own pace, sees a whole swing of this player too.
            if (nSatisfiedAt >= 0 && nFramesInPlay >= nSatisfiedAt + kSwingFrames)
                bSignalled = true;
            return;
        }
        // The joining game has ended: its player leaves this game.
        ++nFramesAfterExit;
        if (nDroppedAfter < 0 && !OthersPlayer(1))
        {
            const CGameEntityManager* pManager = CGameEntityManager::Get();
            if (!pManager || !pManager->FindByNetworkId(others.nId))
                nDroppedAfter = nFramesAfterExit;
        }
        if (nDroppedAfter >= 0 && nFramesAfterExit >= nDroppedAfter + 30)
        {
            CPersonnage* pStill = OwnPlayer();
            bOwnAfterDrop = pStill == pOwn && pStill->GetNetworkId() >= 0 && CGameSession::Get()->GetPlayerCount() == 1;
            game.RequestQuit();
        }
        if (nFramesAfterExit >= kLeaveFrames)
            game.RequestQuit();
    };
    const int nResult = m_run->Play();
    if (joiner)
        joiner->join();
    const std::string log = ReadFileText((m_run->Root() / "Bin" / "Log.txt").string());
    if (bSaved)
        fs::copy_file(m_run->Root() / "Bin" / "DirectJoinMeet.png", keep, fs::copy_options::overwrite_existing);
    std::error_code error;
    fs::copy_file(m_run->Root() / "Bin" / "Log.txt", fs::path(sFolder) / "DirectJoinMeetHost.log",
                  fs::copy_options::overwrite_existing, error);
    m_run->Restore();
    ASSERT_EQ(nResult, 0);
    EXPECT_EQ(nJoinerExit, 0) << "the joining game's view of the host's player (see its output)";
    EXPECT_EQ(nOwnOwner, 0) << "the host's player, made before the joiner linked, is owner 0's";
    EXPECT_TRUE(bOwnLocal);
    EXPECT_GE(others.nId, CGameEntity_Dispatcher::kFirstDispatchedId) << "the joiner's player, given an id by the host";
    EXPECT_GE(others.nFramesSeen, kFramesSeen) << "the joiner's player in the host's game";
    EXPECT_GE(others.fMoved, kMoved) << "its replicated position follows the joiner's walk";
    EXPECT_TRUE(bSaved);
    EXPECT_EQ(hudParty.nSessionPlayers, 2);
    ASSERT_EQ(hudParty.nTeammates, 1) << "the HUD's marker of the joiner's player";
    EXPECT_EQ(hudParty.aTeammates[0].nIcon, CMenu_HUD::kSpriteMateUp);
    EXPECT_TRUE(hudParty.aTeammates[0].bProjected);
    EXPECT_TRUE(hudParty.abPadUsed[0]) << "the host's own player is local";
    std::cout << "The HUD marks it at (" << hudParty.aTeammates[0].fX << ", " << hudParty.aTeammates[0].fY
              << ") of the design space, named \"" << hudParty.aTeammates[0].szName << "\"\n";
    std::cout << "The joiner's player projects to (" << aProjected[0] << ", " << aProjected[1]
              << ") of the 640 x 480 screen in DirectJoinMeet.png\n";
    EXPECT_GE(nDroppedAfter, 0) << "the ended game's player stayed in the host's game";
    EXPECT_TRUE(bOwnAfterDrop) << "the host's own player plays on alone";
    for (const char* pLine : {"CGameEntity_Owner addPlayer 1", "entities made offline now owned by peer 0"})
        EXPECT_NE(log.find(pLine), std::string::npos) << pLine;
}

// The joining game: run by the host's test. It reports through its exit code, ending at once (no goodbye
// to the host) once the host has sent its player off: 0 when it saw the host's player moving.
TEST_F(DirectJoinMeetRun, DISABLED_JoiningGameMeetsTheHost)
{
    const std::string sHost = MeetAddressFlag();
    ASSERT_FALSE(sHost.empty()) << "run by the host's test";
    SGameStartup& startup = m_run->Startup();
    startup.args = {"-device", "memory", "+direct_join", sHost, "+level", "Raids/Camp/Camp/save.xml"};
    SOthersView others;
    SVec3 vAnchor;
    int32_t nFramesInPlay = 0, nWalked = 0;
    float fLastHeard = -1.0f;
    const auto start = std::chrono::steady_clock::now();
    const auto report = [&](int nCode, const char* szWhat) {
        float aShown[3] = {0.0f, 0.0f, 0.0f};
        if (CPersonnage* pOthers = OthersPlayer(0))
            pOthers->SendDrawMessage(e_DrawPosDisplayed, aShown, sizeof(aShown));
        std::fprintf(stderr,
                     "joining game: %s (host's player %d seen %d frames, moved %.0f units, first at %.0f %.0f, "
                     "shown at %.0f %.0f)\n",
                     szWhat, others.nId, others.nFramesSeen, double(others.fMoved), double(others.vFirst.x),
                     double(others.vFirst.z), double(aShown[0]), double(aShown[2]));
        std::fflush(stderr);
        // Its log is kept beside the test binary; the run folder goes with the process.
        std::error_code error;
        char sFolder[4096];
        if (PlatformGetExecutableFolder(sFolder, sizeof(sFolder)))
            fs::copy_file(m_run->Root() / "Bin" / "Log.txt", fs::path(sFolder) / "DirectJoinMeetJoiner.log",
                          fs::copy_options::overwrite_existing, error);
        fs::remove_all(m_run->Root(), error);
        PlatformExitNow(nCode);
    };
    startup.onFrame = [&](CMainGame& game) {
        if (game.GetFrameCount() == 1)
            game.SetFrameTimeSource(&m_clock);
        PutNpcsOnThePlayersTeam();
        CloseTutorialPage();
        if (std::chrono::steady_clock::now() - start > kHungGame)
            report(5, "hung");
        if (!InPlay(game))
            return;
        CPersonnage* pOwn = OwnPlayer();
        if (!pOwn)
            return;
        // Only frames with news from the host count toward the limit: a host drawing its picture on a busy
        // machine plays far fewer frames than this game meanwhile.
        const float fHeard = LastHeardFromPeers();
        if (fHeard != fLastHeard && ++nFramesInPlay > kJoinerFrames)
            report(others.nFramesSeen ? 4 : 3, "the host never sent its player off");
        fLastHeard = fHeard;
        CPersonnage* pOthers = OthersPlayer(0);
        if (!pOthers)
            return;
        SVec3 vNewest;
        if (others.nFramesSeen > 0 && NewestReplicatedPosition(*pOthers, &vNewest) &&
            Horizontal(vNewest, others.vFirst) > kSignal - 3.0f * kSwing)
            report(others.Satisfied() ? 0 : 4, others.Satisfied() ? "the host is done" : "the host's player did not move");
        others.Sample(*pOthers);
        if (others.nFramesSeen == 0)
            return;
        // Beside where the host's player stood first, in its camera's view.
        if (nWalked++ == 0)
            vAnchor = SVec3{others.vFirst.x, others.vFirst.y, others.vFirst.z + 250.0f};
        Walk(*pOwn, vAnchor, nWalked);
    };
    m_run->Play();
    report(6, "the game ended by itself");
}
// A joining game of another "Network Version" is refused by the host: the host kicks it with the version
// reason, and the joiner's connection ends in e_Version with the start menu's error screen showing the
// version message (text 0x1023170). The host's session goes on without a peer.
constexpr const char* kOtherVersionFlag = "--rookfield_direct_other_version=";
constexpr int32_t kRefusedFrames = 60;

std::string OtherVersionFlag()
{
    const size_t nFlag = std::strlen(kOtherVersionFlag);
    for (const std::string& arg : ::testing::internal::GetArgvs())
        if (arg.compare(0, nFlag, kOtherVersionFlag) == 0)
            return arg.substr(nFlag);
    return std::string();
}

TEST_F(DirectJoinMeetRun, AGameOfAnotherNetworkVersionIsRefusedWithTheVersionMessage)
{
    SGameStartup& startup = m_run->Startup();
    startup.args = {"-device", "memory", "+direct_start", "+level", "Raids/Camp/Camp/save.xml"};
    char sFolder[4096];
    ASSERT_TRUE(PlatformGetExecutableFolder(sFolder, sizeof(sFolder)));
    const std::string sProgram = std::string(sFolder) + "test_app";
    const std::string sHost = std::string(kOtherVersionFlag) + OwnLoopbackAddress();
    std::atomic<int> nJoinerExit{-2};
    std::optional<std::thread> joiner;
    uint32_t nPeersAfter = ~0u;
    const auto start = std::chrono::steady_clock::now();
    startup.onFrame = [&](CMainGame& game) {
        if (game.GetFrameCount() == 1)
            game.SetFrameTimeSource(&m_clock);
        PutNpcsOnThePlayersTeam();
        if (std::chrono::steady_clock::now() - start > kHungGame)
            game.RequestQuit();
        if (!joiner && InPlay(game))
            joiner.emplace([&] {
                const char* aArgs[] = {"--gtest_filter=DirectJoinMeetRun.DISABLED_JoiningGameOfAnotherVersion",
                                       "--gtest_also_run_disabled_tests", sHost.c_str()};
                nJoinerExit = RunProgramAndWait(sProgram.c_str(), aArgs, 3);
            });
        if (nJoinerExit != -2)
        {
            nPeersAfter = Network::CNetworkSessions::Get().GetPresentPeersMask();
            game.RequestQuit();
        }
    };
    const int nResult = m_run->Play();
    if (joiner)
        joiner->join();
    const std::string log = ReadFileText((m_run->Root() / "Bin" / "Log.txt").string());
    m_run->Restore();
    ASSERT_EQ(nResult, 0);
    EXPECT_EQ(nJoinerExit, 0) << "the refused game's own checks";
    EXPECT_NE(log.find("WriteKick e_Version"), std::string::npos);
    EXPECT_EQ(nPeersAfter, 0u) << "no peer stays in the host's session";
}

TEST_F(DirectJoinMeetRun, DISABLED_JoiningGameOfAnotherVersion)
{
    const std::string sHost = OtherVersionFlag();
    ASSERT_FALSE(sHost.empty()) << "run by the host's test";
    SGameStartup& startup = m_run->Startup();
    startup.args = {"-device", "memory", "+direct_join", sHost, "+level", "Raids/Camp/Camp/save.xml"};
    int32_t& nVersion = CWDM2Connection::NetworkVersion();
    const int32_t nSavedVersion = nVersion;
    nVersion = Network::kProtocolVersion - 1;
    uint32_t nState = CWDM2Connection::e_None;
    int32_t nShownText = -1;
    startup.onFrame = [&](CMainGame& game) {
        if (game.GetFrameCount() == 1)
            game.SetFrameTimeSource(&m_clock);
        nState = Network::GetLocalConnection().GetState();
        if (const CMenuError* pError = CMenuError::Get(); pError && pError->GetState() != e_MenuState_Closed)
            nShownText = pError->GetTextId();
        if (game.GetFrameCount() >= uint32_t(kRefusedFrames))
            game.RequestQuit();
    };
    const int nResult = m_run->Play();
    nVersion = nSavedVersion;
    const std::string log = ReadFileText((m_run->Root() / "Bin" / "Log.txt").string());
    m_run->Restore();
    ASSERT_EQ(nResult, 0);
    EXPECT_EQ(nState, uint32_t(CWDM2Connection::e_Version));
    EXPECT_EQ(nShownText, int32_t(CWDM2Connection::kTextKickVersion)) << "the start menu's error screen";
    EXPECT_NE(log.find("Start Menu Error, textId 1023170"), std::string::npos);
}
} // namespace directmeet
