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
#include "app/startup/WindowThread.h"
#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/input/KeyboardFakeInput.h"
#include "engine/foundation/input/PaddleManager.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "engine/media/physics/PhysicsMeshData.h"
#include "engine/render/device/Display.h"
#include "engine/scene/camera/CameraMath.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/camp/services/CampEntity.h"
#include "game/camp/services/CampManager.h"
#include "game/data/characters/GameLevels.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/TextTable.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/entity/NetworkMatComponent.h"
#include "game/entities/entity/NetworkPosComponent.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/items/ItemStack.h"
#include "game/entities/network/EntityDispatcher.h"
#include "game/entities/network/EventRecord.h"
#include "game/entities/network/NetworkInstance.h"
#include "game/entities/session/GameSession.h"
#include "game/levels/instances/GameObject.h"
#include "game/levels/instances/MorvaInstanceEntity.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/objects/props/MovableObject.h"
#include "game/levels/objects/props/Obstacle.h"
#include "game/levels/objects/props/PhysicInstance.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/player/actions/PersoActionRecords.h"
#include "game/player/character/PadGoals.h"
#include "game/player/character/PersoStates.h"
#include "game/player/character/Personnage.h"
#include "game/player/character/PersoShell.h"
#include "game/player/network/PersoEventRecords.h"
#include "game/player/presentation/MorvaPerso.h"
#include "game/player/weapons/PersoEquipment.h"
#include "net/connection/WDM2Connection.h"
#include "net/object/NetworkLayer.h"
#include "net/object/NetworkObject.h"
#include "net/object/NetworkObjectManager.h"
#include "net/session/NetworkSessions.h"
#include "online/stats/StatsSteam.h"
#include "platform/process/FileSystem.h"
#include "platform/process/ProcessPC.h"
#include "platform/render/GpuDevice.h"
#include "ui/camp/character/LevelUpRequests.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/frontend/title/MenuError.h"
#include "ui/hud/HudNotifications.h"
#include "ui/hud/HudRadialChat.h"
#include "ui/hud/MenuHud.h"
#include "ui/hud/MenuTutorial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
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
        view.bRoundTrip = view.bRoundTrip || connection.GetPeerLink(nSlot).roundTrips.aValues[0] > 0.0f;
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
    // Two games on one machine as the README starts them: each binds its own loopback address with "-bind".
    startup.args.insert(startup.args.end(), {"-bind", OwnLoopbackAddress()});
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
                nJoinerExit = RunSecondProcess("DirectJoinRun.DISABLED_JoiningGame", {sHost});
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
    EXPECT_EQ(log.find("cannot bind"), std::string::npos) << "no bind of the host refused";
}

TEST_F(DirectJoinRun, DISABLED_JoiningGame)
{
    const std::string sHost = HostAddressFlag();
    ASSERT_FALSE(sHost.empty()) << "run by the host's test";
    SGameStartup& startup = m_run->Startup();
    startup.args = {"-device", "memory", "+direct_join", sHost, "+level", "Raids/Camp/Camp/save.xml",
                    "-bind", OwnLoopbackAddress()};
    SDirectRunView view;
    SDirectRunView atConnect;
    bool bConnected = false;
    bool bStartedAsGuest = false; // in play without the dispatch role: the host's camp event started it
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
            bStartedAsGuest = !CGameSession::GetShell().IsDispatchingPeer();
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
    EXPECT_TRUE(bStartedAsGuest) << "the joiner plays as a guest, started by the host's camp event";
    EXPECT_GE(view.nFramesTogether, kFramesTogether) << "owners in the session " << view.nTogether << ", round trip "
                                                     << view.bRoundTrip;
    EXPECT_GE(view.nLeastPlayersTogether, 1);
    ExpectSharedLogLines(log);
    for (const char* pLine : {"ReadInit", "ReadInit ReserveOwnerID(owner: 1)", "WriteReady", "ended e_Ok",
                              "joining the host at "})
        EXPECT_NE(log.find(pLine), std::string::npos) << pLine;
    EXPECT_EQ(log.find("cannot bind"), std::string::npos) << "no bind of the joiner refused beside the host";
}
} // namespace directjoin

// Two built games that meet in the camp: each game's world holds the other's player, active under the
// other's owner id, and its replicated position follows the other game's moves. Each game walks its own
// player back and forth; the joiner walks beside where it first saw the host's player, so that the host's
// camera has it in view, and the host saves its frame ("DirectJoinMeet.png", beside the test binary). The
// host tells the joiner it has seen enough by sending its own player far off; the joiner then ends its
// process at once, as a killed game does, and the host drops its player: the character leaves the game
// session and the entity table while the host's own player plays on. Before the signal the host's player says
// the chat wheel's first phrase to everyone and the host raises its camp a level, as its camp level screen
// asks (a step at a time): the joiner shows the phrase in a bubble over the host's player, its HUD's feed says
// the camp reached a new level, and it takes the new level from the camp's broadcast and from the host's
// record of the session tables (which carried the camp's level already as the joiner came in). It writes what it held
// into a file of a folder the host names, for the host's checks.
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
constexpr int32_t kDropSettleFrames = 3; // host frames after the drop before its draws are looked at
constexpr const char* kMeetFolderFlag = "--rookfield_direct_meet_folder=";
constexpr const char* kMeetHeldFile = "JoinerHeld.txt";
constexpr int32_t kCampStepFrames = 300;   // host frames the camp's level-up may take
constexpr int32_t kHeldNewsFrames = 300;   // joiner frames with news it waits after the signal for the line and level

std::string MeetAddressFlag()
{
    const size_t nFlag = std::strlen(kMeetFlag);
    for (const std::string& arg : ::testing::internal::GetArgvs())
        if (arg.compare(0, nFlag, kMeetFlag) == 0)
            return arg.substr(nFlag);
    return std::string();
}

// The value of a "--name=value" argument, empty when absent.
std::string ArgumentValue(const char* szFlag)
{
    const size_t nFlag = std::strlen(szFlag);
    for (const std::string& arg : ::testing::internal::GetArgvs())
        if (arg.compare(0, nFlag, szFlag) == 0)
            return arg.substr(nFlag);
    return std::string();
}

// Writes the text as the file in one step: a reader sees the whole of it or nothing.
bool WriteWholeFile(const fs::path& path, const std::string& text)
{
    const fs::path part = path.string() + ".part";
    {
        std::ofstream out(part, std::ios::trunc);
        out << text;
        if (!out.flush())
            return false;
    }
    std::error_code error;
    fs::rename(part, path, error);
    return !error;
}

// The "name values..." lines of a file written by WriteWholeFile.
std::map<std::string, std::string> ReadNamedLines(const fs::path& path)
{
    std::map<std::string, std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (const size_t nSpace = line.find(' '); nSpace != std::string::npos)
            lines[line.substr(0, nSpace)] = line.substr(nSpace + 1);
    return lines;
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

// Every render instance a player's character draws: its body, its companions, the meshes on its slots and
// its weapon's modules.
std::vector<const CMorvaInstance*> DrawnInstances(const CPersonnage& player)
{
    std::vector<const CMorvaInstance*> instances;
    const auto add = [&](const CMorvaInstance* pInstance) {
        if (pInstance && std::find(instances.begin(), instances.end(), pInstance) == instances.end())
            instances.push_back(pInstance);
    };
    add(player.GetCharacterInstance());
    add(player.GetCompanionInstance(0));
    add(player.GetCompanionInstance(1));
    if (const CPersoAttachments* pAttachments = player.GetAttachments())
    {
        for (int32_t i = 0; i < CPersoAttachments::kSlots; ++i)
            add(pAttachments->GetSlot(i).pInstance);
        for (int32_t i = 0; i < CPersoAttachments::kModules; ++i)
            add(pAttachments->GetModuleInstance(i));
    }
    return instances;
}

// The frame each instance was last submitted for drawing.
std::vector<int32_t> DrawFrames(const std::vector<const CMorvaInstance*>& instances)
{
    std::vector<int32_t> frames;
    for (const CMorvaInstance* pInstance : instances)
        frames.push_back(pInstance->m_nDrawFrame);
    return frames;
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
        // The meet's host draws through OpenGL for its picture, its joiner draws nothing anybody looks at (a
        // run may choose its own device).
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
    // Keeps the run's log beside the test binary under the name, for whoever looks into a failure.
    void KeepLog(const char* szName) const
    {
        std::error_code error;
        char sFolder[4096];
        if (PlatformGetExecutableFolder(sFolder, sizeof(sFolder)))
            fs::copy_file(m_run->Root() / "Bin" / "Log.txt", fs::path(sFolder) / szName,
                          fs::copy_options::overwrite_existing, error);
    }
    // The joining game's end, from inside its frame: keeps its log, removes its run folder (which goes with
    // the process) and leaves with the code.
    [[noreturn]] void EndJoiningGame(const char* szLog, int nCode) const
    {
        KeepLog(szLog);
        std::error_code error;
        fs::remove_all(m_run->Root(), error);
        PlatformExitNow(nCode);
    }

    std::optional<CSampleCampRun> m_run;
    CSteppedTimeSource m_clock{kFrameSeconds};
    bool m_bKeepAlive = CWDM2Connection::KeepAliveSwitch();
};

TEST_F(DirectJoinMeetRun, EachGameHoldsTheOthersPlayerMovingAndDropsItWhenTheOtherGameEnds)
{
    SGameStartup& startup = m_run->Startup();
    const std::string sHost = std::string(kMeetFlag) + OwnLoopbackAddress();
    const fs::path exchange = m_run->Root() / "MeetExchange";
    fs::create_directories(exchange);
    const std::string sExchange = std::string(kMeetFolderFlag) + exchange.string();
    const fs::path keep = fs::current_path() / "DirectJoinMeet.png";
    std::atomic<int> nJoinerExit{-2};
    std::optional<std::thread> joiner;
    SOthersView others;
    // The chat line and the camp's level-up: the level before and after, the level and progression last asked
    // from, when the raise began, the host's own session record's level once raised.
    int32_t nChatSent = -1, nCampBefore = -1, nCampAfter = -1, nAskedLevel = -1, nAskedProgress = -1;
    int32_t nRaiseFrames = 0, nRequests = 0, nOwnSessionLevel = -1;
    bool bCampRaised = false;
    SVec3 vAnchor;
    int32_t nFramesInPlay = 0, nSatisfiedAt = -1;
    bool bSaved = false, bSignalled = false;
    float aProjected[2] = {-1.0f, -1.0f}; // the joiner's player on the 640 x 480 design screen
    CMenu_HUD::SPartyView hudParty;
    uint8_t nOwnOwner = Network::kPeerNone;
    bool bOwnLocal = false;
    int32_t nFramesAfterExit = -1, nDroppedAfter = -1;
    bool bOwnAfterDrop = false;
    // The joiner's player as this game last held it, and what it and the host's own player drew after the
    // drop: the dropped one's instances are submitted no more while the host's own body goes on drawing.
    const CPersonnage* pOthersHeld = nullptr;
    std::vector<const CMorvaInstance*> droppedInstances;
    std::vector<int32_t> droppedFramesAtDrop, droppedFramesLater;
    int32_t nOwnDrawnAtDrop = -2, nOwnDrawnLater = -2;
    int32_t nTeammatesAfterDrop = -1;
    const auto start = std::chrono::steady_clock::now();
    startup.onFrame = [&](CMainGame& game) {
        if (game.GetFrameCount() == 1)
            game.SetFrameTimeSource(&m_clock);
        PutNpcsOnThePlayersTeam();
        CloseTutorial();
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
                nJoinerExit =
                    RunSecondProcess("DirectJoinMeetRun.DISABLED_JoiningGameMeetsTheHost", {sHost, sExchange});
            });
        // Until the joiner is told to go, the host walks about its anchor; then it stands far off.
        if (!bSignalled)
            Walk(*pOwn, vAnchor, nFramesInPlay);
        else
            pOwn->TeleportTo(SVec3{vAnchor.x + kSignal, vAnchor.y, vAnchor.z});
        if (nJoinerExit == -2)
        {
            if (CPersonnage* pOthers = OthersPlayer(1))
            {
                others.Sample(*pOthers);
                pOthersHeld = pOthers;
            }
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
                // The wheel's first phrase ("Follow me") to everyone in the session, as the wheel sends it.
                if (CHUDRadialChat* pWheel = CHUDRadialChat::Get())
                {
                    pWheel->SetPlayer(pOwn->GetOwner(), pOwn->GetNetworkId());
                    pWheel->SetCategory(0);
                    pWheel->SetRecipientOption(0);
                    nChatSent = pWheel->SendEntry(0);
                    pWheel->ClearPlayer();
                }
            }
            // The camp a level up: the camp level screen's request, with the level and progression it shows,
            // once for each step.
            if (nSatisfiedAt >= 0 && !bCampRaised && nRaiseFrames++ < kCampStepFrames)
            {
                CCampManager* pManager = CCampManager::Get();
                CGameEntity* pCamp = pManager ? pManager->GetCampEntity() : nullptr;
                int32_t nLevel = -1, nProgress = -1;
                if (pCamp && QueryGlobalLevel(*pCamp, &nLevel, &nProgress))
                {
                    if (nCampBefore < 0)
                        nCampBefore = nLevel;
                    if (nLevel > nCampBefore && nProgress == 0)
                    {
                        bCampRaised = true;
                        nCampAfter = nLevel;
                    }
                    else if (nLevel != nAskedLevel || nProgress != nAskedProgress)
                    {
                        nRequests += SendLevelUpRequest(pCamp->GetNetworkId(), pOwn->GetNetworkId(), nLevel, nProgress);
                        nAskedLevel = nLevel;
                        nAskedProgress = nProgress;
                    }
                }
            }
            if (bCampRaised && nOwnSessionLevel < 0)
                if (const Network::SSessionPlayer* pRecord = Network::CNetworkSessions::Get().FindLocalPresentRecord())
                    nOwnSessionLevel = pRecord->info.params.nRaidLevel;
            // One more walk there and back before the signal: the joiner, which came later and runs at
            // its own pace, sees a whole swing of this player too; and the camp has its level (or gave up).
            if (nSatisfiedAt >= 0 && nFramesInPlay >= nSatisfiedAt + kSwingFrames &&
                (bCampRaised || nRaiseFrames >= kCampStepFrames))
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
        // A few frames after the drop (the frame's hand-off may still hold what was submitted before it),
        // and again later.
        if (nDroppedAfter >= 0 && nFramesAfterExit == nDroppedAfter + kDropSettleFrames && pOthersHeld)
        {
            // The item meshes are the item's, one copy per player slot: one the host's own player draws too
            // is not the dropped player's to end.
            const std::vector<const CMorvaInstance*> own = DrawnInstances(*pOwn);
            for (const CMorvaInstance* pInstance : DrawnInstances(*pOthersHeld))
                if (std::find(own.begin(), own.end(), pInstance) == own.end())
                    droppedInstances.push_back(pInstance);
            droppedFramesAtDrop = DrawFrames(droppedInstances);
            nOwnDrawnAtDrop = pOwn->GetCharacterInstance() ? pOwn->GetCharacterInstance()->m_nDrawFrame : -2;
        }
        if (nDroppedAfter >= 0 && nFramesAfterExit >= nDroppedAfter + 30)
        {
            droppedFramesLater = DrawFrames(droppedInstances);
            nOwnDrawnLater = pOwn->GetCharacterInstance() ? pOwn->GetCharacterInstance()->m_nDrawFrame : -2;
            if (const CMenu_HUD* pHud = CMenu_HUD::Get(CMenu_HUD::kFirstMenuIndex))
                nTeammatesAfterDrop = pHud->GetParty().nTeammates;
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
    const std::map<std::string, std::string> held = ReadNamedLines(exchange / kMeetHeldFile);
    if (bSaved)
        fs::copy_file(m_run->Root() / "Bin" / "DirectJoinMeet.png", keep, fs::copy_options::overwrite_existing);
    KeepLog("DirectJoinMeetHost.log");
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
    // Nothing of the dropped player is drawn on the host: its body and everything it carried stop being
    // submitted, and the HUD marks it no more, while the host's own body is drawn on.
    EXPECT_GT(nOwnDrawnLater, nOwnDrawnAtDrop) << "the host's own body is drawn after the drop";
    EXPECT_FALSE(droppedInstances.empty()) << "the joiner's player drew a body on the host";
    ASSERT_EQ(droppedFramesLater.size(), droppedFramesAtDrop.size());
    for (size_t i = 0; i < droppedInstances.size(); ++i)
        EXPECT_EQ(droppedFramesLater[i], droppedFramesAtDrop[i])
            << "instance " << i << " of the dropped player is still submitted for drawing";
    EXPECT_EQ(nTeammatesAfterDrop, 0) << "the HUD still marks the dropped player";
    for (const char* pLine : {"CGameEntity_Owner addPlayer 1", "entities made offline now owned by peer 0"})
        EXPECT_NE(log.find(pLine), std::string::npos) << pLine;
    // The chat line said on the host shows over the host's player in the joining game.
    EXPECT_GT(nChatSent, 0) << "the wheel sent the line";
    const auto heldLine = [&](const char* szName) {
        const auto it = held.find(szName);
        return it == held.end() ? std::string("(none)") : it->second;
    };
    EXPECT_EQ(heldLine("bubble"), "\xA4" "CHAT_BUBBLE Follow me") << "the joiner's bubble over the host's player";
    // The camp's new level: on the host, in its session record; on the joiner, from the camp's broadcast (the
    // profile level outside the camp's own level kind) and in its copy of the host's session record.
    std::cout << "The host's camp went from level " << nCampBefore << " to " << nCampAfter << " in " << nRequests
              << " requests; the joiner held profile levels \"" << heldLine("profile") << "\" and the host's session "
              << "levels \"" << heldLine("session") << "\" (first, last)\n";
    ASSERT_TRUE(bCampRaised) << "the camp stayed at level " << nCampBefore;
    EXPECT_EQ(nCampAfter, nCampBefore + 1);
    EXPECT_EQ(nOwnSessionLevel, nCampAfter) << "the host's own session record";
    int32_t nProfileFirst = -1, nProfileLast = -1, nSessionFirst = -1, nSessionLast = -1;
    std::istringstream(heldLine("profile")) >> nProfileFirst >> nProfileLast;
    std::istringstream(heldLine("session")) >> nSessionFirst >> nSessionLast;
    EXPECT_EQ(nProfileLast, nCampAfter) << "the joiner's level from the camp's broadcast";
    EXPECT_EQ(nSessionLast, nCampAfter) << "the joiner's copy of the host's session record";
    EXPECT_EQ(nSessionFirst, nCampBefore) << "the host's session carried the camp's level as the joiner came in";
    EXPECT_EQ(heldLine("notice"), "yes") << "the joiner's HUD feed shows the camp's new level";
}

// The joining game: run by the host's test. It reports through its exit code, ending at once (no goodbye
// to the host) once the host has sent its player off and the host's chat line and camp level have come (or
// it waited long enough for them): 0 when it saw the host's player moving. What it held of the line and the
// level goes into the host's folder.
TEST_F(DirectJoinMeetRun, DISABLED_JoiningGameMeetsTheHost)
{
    const std::string sHost = MeetAddressFlag();
    const fs::path exchange = ArgumentValue(kMeetFolderFlag);
    ASSERT_FALSE(sHost.empty() || exchange.empty()) << "run by the host's test";
    SGameStartup& startup = m_run->Startup();
    startup.args = {"-device", "memory", "+direct_join", sHost, "+level", "Raids/Camp/Camp/save.xml"};
    SOthersView others;
    SVec3 vAnchor;
    int32_t nFramesInPlay = 0, nWalked = 0, nHeldNews = -1;
    float fLastHeard = -1.0f;
    // The bubble over the host's player; the profile level and the host's session record's level, first in
    // play and now; whether the HUD's feed showed the camp's new level.
    std::string sBubble;
    int32_t anProfile[2] = {-1, -1}, anSession[2] = {-1, -1};
    bool bNotice = false;
    const auto sampleHeld = [&] {
        if (CPersonnage* pOthers = OthersPlayer(0); pOthers && sBubble.empty() && pOthers->GetChatBubble()[0])
            sBubble = pOthers->GetChatBubble();
        const CHUDNotifications* pFeed = CHUDNotifications::Get();
        const GlyphCode* pWanted = CTextTable::GetText(CGameEntity_CampManager::CGameComponent_Save::kLevelGainedTextId);
        for (int32_t i = 0; pFeed && pWanted && !bNotice && i < CHUDNotifications::kRecordCount; ++i)
        {
            const CHUDNotifications::SNotification& record = pFeed->GetRecord(i);
            int32_t n = 0;
            while (pWanted[n] && record.m_szText[n] == pWanted[n] && n + 1 < CHUDNotifications::kTextCapacity)
                ++n;
            bNotice = record.m_bActive && !pWanted[n] && !record.m_szText[n];
        }
        const Network::SSessionPlayer* pHost = Network::CNetworkSessions::Get().FindPresentRecord(0);
        anProfile[1] = GetGameLevels().m_nProfileLevel;
        anSession[1] = pHost ? pHost->info.params.nRaidLevel : -1;
        if (anProfile[0] == -1 && anSession[0] == -1)
            anProfile[0] = anProfile[1], anSession[0] = anSession[1];
    };
    const auto heldAll = [&] {
        return !sBubble.empty() && bNotice && anSession[1] != anSession[0] && anProfile[1] == anSession[1];
    };
    const auto start = std::chrono::steady_clock::now();
    const auto report = [&](int nCode, const char* szWhat) {
        WriteWholeFile(exchange / kMeetHeldFile, "bubble " + sBubble + "\nprofile " + std::to_string(anProfile[0]) +
                                                     " " + std::to_string(anProfile[1]) + "\nsession " +
                                                     std::to_string(anSession[0]) + " " + std::to_string(anSession[1]) +
                                                     "\nnotice " + (bNotice ? "yes" : "no") + "\n");
        float aShown[3] = {0.0f, 0.0f, 0.0f};
        if (CPersonnage* pOthers = OthersPlayer(0))
            pOthers->SendDrawMessage(e_DrawPosDisplayed, aShown, sizeof(aShown));
        std::fprintf(stderr,
                     "joining game: %s (host's player %d seen %d frames, moved %.0f units, first at %.0f %.0f, "
                     "shown at %.0f %.0f)\n",
                     szWhat, others.nId, others.nFramesSeen, double(others.fMoved), double(others.vFirst.x),
                     double(others.vFirst.z), double(aShown[0]), double(aShown[2]));
        std::fflush(stderr);
        EndJoiningGame("DirectJoinMeetJoiner.log", nCode);
    };
    startup.onFrame = [&](CMainGame& game) {
        if (game.GetFrameCount() == 1)
            game.SetFrameTimeSource(&m_clock);
        PutNpcsOnThePlayersTeam();
        CloseTutorial();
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
        const bool bNews = fHeard != fLastHeard;
        fLastHeard = fHeard;
        if (bNews && ++nFramesInPlay > kJoinerFrames)
            report(others.nFramesSeen ? 4 : 3, "the host never sent its player off");
        sampleHeld();
        // After the signal: the line and the level, which travel on their own channel, may still be coming.
        if (nHeldNews >= 0 && (heldAll() || (bNews && ++nHeldNews > kHeldNewsFrames)))
            report(others.Satisfied() ? 0 : 4, others.Satisfied() ? "the host is done" : "the host's player did not move");
        CPersonnage* pOthers = OthersPlayer(0);
        if (!pOthers || nHeldNews >= 0)
            return;
        SVec3 vNewest;
        if (others.nFramesSeen > 0 && NewestReplicatedPosition(*pOthers, &vNewest) &&
            Horizontal(vNewest, others.vFirst) > kSignal - 3.0f * kSwing)
        {
            nHeldNews = 0;
            return;
        }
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
// A cart pushed on one game comes to rest at the same transform on the other. The joining game tells the
// host (each game writes what it has to tell to a file in a folder the host names) once its player stands
// out of the cart's way and its copy of the cart follows the host's states. The host's player then takes
// the camp cart's handle with the use input (pressed again until the cart holds it), pushes it with the
// movement keys for a fixed stretch of stepped game time, stops and lets go; the host's game plays on until
// its cart has come to rest (its transform unchanged over many frames) and writes that rest transform. The
// joining game plays on until its copy of the cart stands there: the transform it draws, and the body and
// instance its own characters and the world's queries meet; it writes what it holds for the host's checks.
// Both copies stand well away from where the cart stood before the push. The host saves its frame
// ("DirectJoinCart.png", beside the test binary).
constexpr const char* kCartFlag = "--rookfield_direct_cart=";
constexpr const char* kCartFolderFlag = "--rookfield_direct_cart_folder=";
constexpr int32_t kCartPushFrames = 120;    // frames the movement keys are held (4 s of stepped time)
constexpr float kCartMoved = 25.0f;         // units each copy must stand from where the cart stood before the push
constexpr int32_t kCartRestFrames = 60;     // frames without a change that put the host's cart at rest
constexpr float kCartStill = 0.001f;        // a change in a frame below this (units, rotation terms) is none
constexpr float kCartKept = 0.01f;          // how far the cart at rest may go from its rest transform after
constexpr int32_t kCartStepFrames = 900;    // host frames any one step may take before the run gives up
constexpr int32_t kCartGrabFrames = 30;     // frames a use press has to take the handle before it is pressed again
constexpr float kCartNear = 0.5f;           // units between the joiner's copy and the host's rest transform
constexpr float kCartNearTurn = 0.01f;      // the same for each rotation term
constexpr int32_t kCartNearFrames = 10;     // joiner frames in a row its copy stands there
constexpr int32_t kCartWatchFrames = 2700;  // joiner frames with news from the host before it gives up
constexpr float kCartClear = 300.0f;        // units the joiner's player stands from the cart
// The files the two games exchange: the joiner watching, the host's cart at rest, the joiner's copy of it.
constexpr const char* kCartWatchFile = "JoinerWatching.txt";
constexpr const char* kCartRestFile = "HostRest.txt";
constexpr const char* kCartCopyFile = "JoinerCopy.txt";
constexpr int kCartScanForward = 0x11, kCartScanBack = 0x1F, kCartScanLeft = 0x1E, kCartScanRight = 0x20;

// The camp's one movable object.
CGameComponent_MovableObject* CampCart()
{
    return CGameComponent_MovableObject::GetActiveCount() > 0 ? CGameComponent_MovableObject::GetActive(0) : nullptr;
}

// Whether the cart here is another game's, carried by the states received from it.
bool CarriedByReceivedStates(const CGameComponent_MovableObject& cart)
{
    const CGameEntity* pEntity = cart.GetEntity();
    const int32_t nIndex = pEntity ? pEntity->FindComponentIndex(e_ComponentKind_NetworkPos) : -1;
    const auto* pMat = dynamic_cast<const CGameComponent_NetworkMat*>(nIndex >= 0 ? pEntity->GetComponent(nIndex) : nullptr);
    return pEntity && !pEntity->IsSimulatedHere() && pMat && pMat->GetSampleCount() > 0;
}

// A transform of 12 floats: the rotation rows, then the position.
struct SCartTransform
{
    float a[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

    const float* Position() const { return a + 9; }
    float Distance(const SCartTransform& other) const
    {
        return std::hypot(a[9] - other.a[9], a[10] - other.a[10], a[11] - other.a[11]);
    }
    float HorizontalDistance(const SCartTransform& other) const { return std::hypot(a[9] - other.a[9], a[11] - other.a[11]); }
    float TurnDifference(const SCartTransform& other) const
    {
        float fMost = 0.0f;
        for (int k = 0; k < 9; ++k)
            fMost = std::max(fMost, std::fabs(a[k] - other.a[k]));
        return fMost;
    }
    bool Near(const SCartTransform& other, float fUnits, float fTurn) const
    {
        return Distance(other) <= fUnits && TurnDifference(other) <= fTurn;
    }
    std::string Text() const
    {
        std::string s;
        char sValue[32];
        for (float f : a)
        {
            std::snprintf(sValue, sizeof(sValue), "%s%.9g", s.empty() ? "" : " ", double(f));
            s += sValue;
        }
        return s;
    }
    bool Parse(const std::string& text)
    {
        std::istringstream in(text);
        for (float& f : a)
            if (!(in >> f) || !std::isfinite(f))
                return false;
        return true;
    }
};

// The replicated state of the object (simulated here: what it sends; elsewhere: the last state received).
SCartTransform StateTransform(const SMovableObjectState& state)
{
    SCartTransform t;
    CameraMath::QuaternionToMatrix(state.aOrientation, t.a);
    std::memcpy(t.a + 9, state.aPosition, sizeof(state.aPosition));
    return t;
}

SCartTransform InstanceTransform(const CMorvaInstanceEntity* pInstance)
{
    SCartTransform t;
    if (pInstance)
    {
        std::memcpy(t.a, pInstance->m_aOrientation, 9 * sizeof(float));
        std::memcpy(t.a + 9, pInstance->m_aPosition, 3 * sizeof(float));
    }
    return t;
}

SCartTransform BodyTransform(MorvaEngine::CPhysicsMeshData* pBody)
{
    SCartTransform t;
    if (pBody)
    {
        pBody->GetRotation(0, t.a);
        pBody->GetPosition(0, t.a + 9);
    }
    return t;
}

// What one game holds of the cart: the transform it draws, its body, the instance the world's queries meet.
struct SCartCopy
{
    SCartTransform shown, body, instance;

    static SCartCopy Of(CGameComponent_MovableObject& cart)
    {
        SCartCopy copy;
        copy.shown = InstanceTransform(cart.Draw()->GetInstance());
        copy.body = BodyTransform(cart.Gameplay()->GetBody());
        copy.instance = InstanceTransform(cart.Gameplay()->GetInstance());
        return copy;
    }
    bool Near(const SCartTransform& at) const
    {
        return shown.Near(at, kCartNear, kCartNearTurn) && body.Near(at, kCartNear, kCartNearTurn) &&
               instance.Near(at, kCartNear, kCartNearTurn);
    }
};

// The movement keys (forward, back, left, right) that send the host's player, pushing, closest to the way.
struct SCartKeys
{
    int anScans[2] = {0, 0};
    float fAlong = -2.0f; // how well they match the way (the cosine)
};
SCartKeys KeysAlong(const SVec3& vWay)
{
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    CKelvarCamera::GetCameraMatrix(0, m);
    const float fForwardLength = std::hypot(m[6], m[8]);
    const float aForward[2] = {fForwardLength > 0.0f ? m[6] / fForwardLength : 0.0f,
                               fForwardLength > 0.0f ? m[8] / fForwardLength : 1.0f};
    const float aRight[2] = {m[0], m[2]};
    SCartKeys best;
    for (int f = -1; f <= 1; ++f)
        for (int r = -1; r <= 1; ++r)
        {
            const float x = aForward[0] * float(f) + aRight[0] * float(r);
            const float z = aForward[1] * float(f) + aRight[1] * float(r);
            const float fLength = std::hypot(x, z);
            if (fLength <= 0.0f)
                continue;
            const float fAlong = (x * vWay.x + z * vWay.z) / (fLength * std::hypot(vWay.x, vWay.z));
            if (fAlong > best.fAlong)
            {
                best.fAlong = fAlong;
                best.anScans[0] = f > 0 ? kCartScanForward : f < 0 ? kCartScanBack : 0;
                best.anScans[1] = r > 0 ? kCartScanRight : r < 0 ? kCartScanLeft : 0;
            }
        }
    return best;
}

// The movement goals on the four keys for the first pad's player.
void LinkMovementKeys()
{
    LinkGoalsToKeys({{0, kCartScanForward}, {1, kCartScanBack}, {2, kCartScanLeft}, {3, kCartScanRight}});
}

TEST_F(DirectJoinMeetRun, ACartPushedOnTheHostComesToRestAtTheSameTransformOnTheJoiner)
{
    inputtest::CFakeInputScope input;
    const bool bWindowActive = WindowActive().load();
    SGameStartup& startup = m_run->Startup();
    const fs::path exchange = m_run->Root() / "CartExchange";
    fs::create_directories(exchange);
    const fs::path watchFile = exchange / kCartWatchFile, restFile = exchange / kCartRestFile,
                   joinerFile = exchange / kCartCopyFile;
    const std::string sHost = std::string(kCartFlag) + OwnLoopbackAddress();
    const std::string sExchange = std::string(kCartFolderFlag) + exchange.string();
    const fs::path keep = fs::current_path() / "DirectJoinCart.png";
    std::atomic<int> nJoinerExit{-2};
    std::optional<std::thread> joiner;
    enum EStep { e_Meet, e_Grab, e_Approach, e_Push, e_Stop, e_Release, e_Settle, e_Watch, e_Done };
    EStep eStep = e_Meet;
    int32_t nStepFrames = 0, nUsePresses = 0, nCancelPresses = 0, nPressedAt = -1, nStill = 0, nFramesInPlay = 0;
    int32_t nCartId = -1;
    SCartTransform before, last, rest;
    SCartKeys keys;
    float fLastChange = 0.0f; // the change of the host's cart's transform in the last frame
    float fMostCreep = 0.0f;  // the farthest the host's cart went from its rest transform after it came to rest
    float fPushSpeed = 0.0f;  // the cart's speed while pushed, as its simulation last set it
    bool bSaved = false, bRestWritten = false;
    const auto start = std::chrono::steady_clock::now();
    const auto next = [&](EStep e) {
        eStep = e;
        nStepFrames = 0;
    };
    startup.onFrame = [&](CMainGame& game) {
        if (game.GetFrameCount() == 1)
            game.SetFrameTimeSource(&m_clock);
        WindowActive().store(true);
        PutNpcsOnThePlayersTeam();
        CloseTutorial();
        if (std::chrono::steady_clock::now() - start > kHungGame)
            game.RequestQuit();
        if (!InPlay(game) || eStep == e_Done)
            return;
        CPersonnage* pOwn = OwnPlayer();
        CGameComponent_MovableObject* pCart = CampCart();
        if (!pOwn || !pCart || !pCart->GetEntity())
            return;
        if (nFramesInPlay++ == 0)
        {
            nCartId = pCart->GetEntity()->GetNetworkId();
            joiner.emplace([&] {
                nJoinerExit =
                    RunSecondProcess("DirectJoinMeetRun.DISABLED_JoiningGameWatchesTheCart", {sHost, sExchange});
            });
        }
        if (nJoinerExit != -2 && eStep != e_Watch)
        {
            ADD_FAILURE() << "the joining game ended early (" << nJoinerExit << ") at step " << eStep;
            next(e_Done);
            game.RequestQuit();
            return;
        }
        // The steps of this game's own play have a frame limit; the waits on the joiner end on what they wait
        // for (the joiner has its own limit, the clock only ends a hung game).
        if (++nStepFrames > kCartStepFrames && eStep != e_Meet && eStep != e_Watch)
        {
            ADD_FAILURE() << "step " << eStep << " did not end in " << kCartStepFrames
                          << " frames (the cart's last change " << fLastChange << ")";
            next(e_Done);
            game.RequestQuit();
            return;
        }
        const SCartTransform now = StateTransform(pCart->Gameplay()->GetState());
        const int16_t nHeld = pCart->Gameplay()->GetState().nActivePushers;
        switch (eStep)
        {
        case e_Meet:
        {
            // The joiner watches the cart from now on, and its player, in this game too, stands out of the
            // cart's way.
            SVec3 vOthers;
            const CPersonnage* pOthers = OthersPlayer(1);
            if (fs::exists(watchFile) && pOthers && NewestReplicatedPosition(*pOthers, &vOthers) &&
                Horizontal(vOthers, SVec3{now.a[9], now.a[10], now.a[11]}) > kCartClear)
            {
                before = now;
                next(e_Grab);
            }
            break;
        }
        case e_Grab:
        {
            // Before the handle, the use input; pressed again while the cart does not hold the handle.
            if (pOwn->GetActionState() == e_PersoState_PushObject && (nHeld & 1))
            {
                ForceGoal(e_PadGoal_Use, e_ButtonNoForcedState);
                next(e_Approach);
                break;
            }
            if (nPressedAt >= 0 && nStepFrames < nPressedAt + kCartGrabFrames)
            {
                ForceGoal(e_PadGoal_Use, e_ButtonNoForcedState); // one frame's press
                break;
            }
            float m[12];
            if (!pCart->GetHandleMatrix(0, m))
                break;
            SVec3 vWay(m[0], 0.0f, m[8]);
            vWay = vWay * (1.0f / std::max(std::hypot(vWay.x, vWay.z), 1e-6f));
            const SVec3 vHandle(m[3], pOwn->GetLogicalPosition().y, m[11]);
            pOwn->TeleportTo(vHandle - vWay * (pOwn->GetRadius() + 10.0f));
            if (pOwn->GetInteraction().nKind == e_Interaction_Push && pOwn->GetInteraction().nTarget == nCartId)
            {
                ForceGoal(e_PadGoal_Use, e_ButtonJustPressed);
                nPressedAt = nStepFrames;
                ++nUsePresses;
            }
            break;
        }
        case e_Approach:
        {
            // At the handle: the keys that push the cart the way its handle pushes.
            float m[12];
            if (pOwn->GetPush().nPhase != 1 || !pCart->GetHandleMatrix(0, m))
                break;
            LinkMovementKeys();
            keys = KeysAlong(SVec3(m[0], 0.0f, m[8]));
            for (int nScan : keys.anScans)
                if (nScan)
                    input.m_backend.Key(nScan, true);
            next(e_Push);
            break;
        }
        case e_Push:
            fPushSpeed = std::max(fPushSpeed, pCart->Gameplay()->GetPushSpeed());
            if (nStepFrames >= kCartPushFrames)
            {
                for (int nScan : keys.anScans)
                    if (nScan)
                        input.m_backend.Key(nScan, false);
                next(e_Stop);
            }
            break;
        case e_Stop:
            // The keys up: the cart stops; then the handle is let go.
            if (pCart->Gameplay()->GetPushSpeed() == 0.0f && nStepFrames >= 10)
                next(e_Release);
            break;
        case e_Release:
            if (!(nHeld & 1) && pOwn->GetActionState() != e_PersoState_PushObject)
            {
                ForceGoal(e_PadGoal_Cancel, e_ButtonNoForcedState);
                last = now;
                next(e_Settle);
                break;
            }
            ForceGoal(e_PadGoal_Cancel, nStepFrames % 10 == 1 ? e_ButtonJustPressed : e_ButtonNoForcedState);
            nCancelPresses += nStepFrames % 10 == 1;
            break;
        case e_Settle:
        {
            // At rest: the same transform frame after frame.
            fLastChange = std::max(now.Distance(last), now.TurnDifference(last));
            nStill = fLastChange < kCartStill ? nStill + 1 : 0;
            last = now;
            if (nStill < kCartRestFrames)
                break;
            rest = now;
            if (const CDisplay* pDisplay = GetDisplay(); pDisplay && pDisplay->m_pSwapChain)
                bSaved = pDisplay->m_pSwapChain->SaveFramePng("DirectJoinCart.png");
            bRestWritten = WriteWholeFile(restFile, "before " + before.Text() + "\nrest " + rest.Text() + "\n");
            next(e_Watch);
            break;
        }
        case e_Watch:
            // The joiner plays on until its copy stands at the rest transform; the cart stays there.
            fMostCreep = std::max(fMostCreep, std::max(now.Distance(rest), now.TurnDifference(rest)));
            if (nJoinerExit != -2)
            {
                next(e_Done);
                game.RequestQuit();
            }
            break;
        case e_Done:
            break;
        }
    };
    const int nResult = m_run->Play();
    WindowActive().store(bWindowActive);
    if (joiner)
        joiner->join();
    const std::map<std::string, std::string> joined = ReadNamedLines(joinerFile);
    if (bSaved)
        fs::copy_file(m_run->Root() / "Bin" / "DirectJoinCart.png", keep, fs::copy_options::overwrite_existing);
    KeepLog("DirectJoinCartHost.log");
    m_run->Restore();
    ASSERT_EQ(nResult, 0);
    std::cout << "The host pressed use " << nUsePresses << " and cancel " << nCancelPresses
              << " times; the keys pushed " << keys.fAlong << " along the handle at " << fPushSpeed
              << " units a second\n";
    std::cout << "Before the push at " << before.Text() << "\nat rest at " << rest.Text() << "\n";
    EXPECT_EQ(nJoinerExit, 0) << "the joining game's view of the cart (see its output)";
    EXPECT_TRUE(bRestWritten);
    EXPECT_TRUE(bSaved);
    EXPECT_GT(fPushSpeed, 0.0f) << "the cart was pushed";
    EXPECT_GE(rest.HorizontalDistance(before), kCartMoved) << "the host's cart moved";
    EXPECT_LT(fMostCreep, kCartKept) << "the host's cart stays at rest";
    SCartCopy copy;
    SCartTransform first;
    const auto parsed = [&](const char* szName, SCartTransform& t) {
        const auto it = joined.find(szName);
        return it != joined.end() && t.Parse(it->second);
    };
    ASSERT_TRUE(parsed("shown", copy.shown) && parsed("body", copy.body) && parsed("instance", copy.instance) &&
                parsed("first", first))
        << "the joiner's copy of the cart";
    std::cout << "The joiner first held it at " << first.Text() << "\nand shows it at " << copy.shown.Text() << "\n";
    EXPECT_EQ(joined.count("remote"), 1u) << "simulated on the host only";
    EXPECT_LT(first.Distance(before), kCartNear) << "the joiner's copy before the push";
    for (const auto& [szWhat, pAt] : {std::pair{"shown", &copy.shown}, {"body", &copy.body}, {"instance", &copy.instance}})
    {
        EXPECT_LE(pAt->Distance(rest), kCartNear) << szWhat;
        EXPECT_LE(pAt->TurnDifference(rest), kCartNearTurn) << szWhat;
        EXPECT_GE(pAt->HorizontalDistance(first), kCartMoved) << szWhat << " moved on the joiner";
    }
}

// The joining game of the cart run: run by the host's test. It watches the cart from before the push until
// its copy stands at the rest transform the host wrote, writes what it holds and ends: 0 when it stood there.
TEST_F(DirectJoinMeetRun, DISABLED_JoiningGameWatchesTheCart)
{
    const std::string sHost = ArgumentValue(kCartFlag);
    const fs::path exchange = ArgumentValue(kCartFolderFlag);
    ASSERT_FALSE(sHost.empty() || exchange.empty()) << "run by the host's test";
    SGameStartup& startup = m_run->Startup();
    startup.args = {"-device", "memory", "+direct_join", sHost, "+level", "Raids/Camp/Camp/save.xml"};
    int32_t nFramesInPlay = 0, nWatched = 0, nNear = 0;
    float fLastHeard = -1.0f;
    bool bWatching = false, bRestKnown = false;
    SCartTransform first, rest;
    const auto start = std::chrono::steady_clock::now();
    const auto report = [&](CGameComponent_MovableObject* pCart, int nCode, const char* szWhat) {
        std::string text = "first " + first.Text() + "\n";
        if (pCart)
        {
            const SCartCopy copy = SCartCopy::Of(*pCart);
            text += "shown " + copy.shown.Text() + "\nbody " + copy.body.Text() + "\ninstance " + copy.instance.Text() + "\n";
            if (pCart->GetEntity() && !pCart->GetEntity()->IsSimulatedHere())
                text += "remote yes\n";
        }
        WriteWholeFile(exchange / kCartCopyFile, text);
        std::fprintf(stderr, "joining game: %s after %d frames with news (%d in play)\n", szWhat, nWatched, nFramesInPlay);
        std::fflush(stderr);
        EndJoiningGame("DirectJoinCartJoiner.log", nCode);
    };
    startup.onFrame = [&](CMainGame& game) {
        if (game.GetFrameCount() == 1)
            game.SetFrameTimeSource(&m_clock);
        PutNpcsOnThePlayersTeam();
        CloseTutorial();
        if (std::chrono::steady_clock::now() - start > kHungGame)
            report(CampCart(), 5, "hung");
        if (!InPlay(game))
            return;
        CPersonnage* pOwn = OwnPlayer();
        CGameComponent_MovableObject* pCart = CampCart();
        if (!pOwn || !pCart)
            return;
        if (nFramesInPlay++ == 0)
        {
            const SVec3 vAt = pOwn->GetLogicalPosition();
            pOwn->TeleportTo(SVec3{vAt.x, vAt.y, vAt.z - kCartClear});
        }
        // Its player out of the cart's way and the cart carried by the host's states: the host may push now.
        if (!bWatching && CarriedByReceivedStates(*pCart))
        {
            bWatching = true;
            first = StateTransform(pCart->Gameplay()->GetState());
            WriteWholeFile(exchange / kCartWatchFile, "first " + first.Text() + "\n");
        }
        // Only frames with news from the host count toward the limit.
        const float fHeard = LastHeardFromPeers();
        if (fHeard != fLastHeard && ++nWatched > kCartWatchFrames)
            report(pCart, bRestKnown ? 4 : 3, bRestKnown ? "the cart never came to the host's rest" : "the host never wrote the rest");
        fLastHeard = fHeard;
        if (!bWatching)
            return;
        if (!bRestKnown)
        {
            const std::map<std::string, std::string> lines = ReadNamedLines(exchange / kCartRestFile);
            const auto it = lines.find("rest");
            bRestKnown = it != lines.end() && rest.Parse(it->second);
            if (!bRestKnown)
                return;
        }
        nNear = SCartCopy::Of(*pCart).Near(rest) ? nNear + 1 : 0;
        if (nNear >= kCartNearFrames)
            report(pCart, 0, "the cart stands where the host's rests");
    };
    m_run->Play();
    report(CampCart(), 6, "the game ended by itself");
}

// The showcase's physic props on a joining game. The host plays the showcase alone until its cart (a physic
// prop) has come to rest and an explosion at it (sent as another peer sends one) has broken it; then the second
// game joins and loads the showcase too. The host's state of each prop reaches it as its player enters the
// session: its copy of the cart is broken (life 0, the broken model shown in place of the intact one) and the
// obstacle, which a level's start loads hidden and inactive until its owner's state stands it up, stands and
// blocks paths; both stand where the host's stand. The joining game saves its frame before the cart
// ("DirectJoinShowcase.png", beside the test binary) and writes what it held into a folder the host names.
constexpr const char* kShowcaseFlag = "--rookfield_direct_showcase=";
constexpr const char* kShowcaseFolderFlag = "--rookfield_direct_showcase_folder=";
constexpr const char* kShowcaseLevel = "Raids/Showcase/Showcase/save.xml";
constexpr const char* kShowcaseHeldFile = "JoinerProps.txt";
constexpr int32_t kShowcaseCartSlot = 4008, kShowcaseObstacleSlot = 4010; // the props' slots of the level's world
constexpr float kShowcaseCartSpot[3] = {940.0f, 35.0f, -600.0f};
constexpr float kShowcaseStandOff = 450.0f;   // the players stand this far before the cart (the blast reaches 300)
constexpr int32_t kShowcaseRestFrames = 60;   // host frames in play before the explosion (the cart has come to rest)
constexpr int32_t kShowcaseBreakFrames = 60;  // host frames the explosion may take to break the cart
constexpr int32_t kShowcaseHeldFrames = 10;   // joiner frames in a row its props stand as the host's before it ends
constexpr int32_t kShowcaseViewFrames = 15;   // joiner frames before the cart before its frame is saved
constexpr int32_t kShowcaseNewsFrames = 900;  // joiner frames with news from the host before it gives up
constexpr float kShowcaseSamePlace = 1.0f;    // units between a prop and the host's copy of it

CInstance_Game* ShowcaseObject(int32_t nSlot)
{
    CKelvarWorld* pWorld = g_pKelvarWorld;
    CKelvarInstance* pInstance = pWorld ? pWorld->GetInstance(nSlot) : nullptr;
    return pInstance ? GetGamePartOf(pInstance) : nullptr;
}

// What a game holds of the showcase's two props.
struct SShowcaseProps
{
    bool bCart = false, bBroken = false, bBrokenShown = false, bIntactHidden = false;
    float fLife = -1.0f;
    SVec3 vCart;
    bool bObstacle = false, bObstacleShown = false, bObstacleActive = false;
    SVec3 vObstacle;

    static SShowcaseProps Look()
    {
        SShowcaseProps out;
        if (const auto* pCart = dynamic_cast<const CPhysicInstance*>(ShowcaseObject(kShowcaseCartSlot)))
        {
            out.bCart = true;
            out.bBroken = pCart->IsBroken();
            out.fLife = pCart->GetLife();
            const CMorvaInstance* pBroken = pCart->GetBrokenModel();
            const CMorvaInstance* pIntact = pCart->GetEngineInstance();
            out.bBrokenShown = pBroken && (pBroken->m_nFlags & CInstance_Game::kHiddenFlag) == 0;
            out.bIntactHidden = pIntact && (pIntact->m_nFlags & CInstance_Game::kHiddenFlag) != 0;
            out.vCart = pCart->m_vPosition;
        }
        if (const auto* pObstacle = dynamic_cast<const CObstacle*>(ShowcaseObject(kShowcaseObstacleSlot)))
        {
            const CMorvaInstance* pModel = pObstacle->GetEngineInstance();
            out.bObstacle = true;
            out.bObstacleShown = pModel && (pModel->m_nFlags & CInstance_Game::kHiddenFlag) == 0;
            out.bObstacleActive = pObstacle->IsActive();
            out.vObstacle = pObstacle->m_vPosition;
        }
        return out;
    }
    // The cart broken and the obstacle standing, as the host holds them after the explosion.
    bool AsTheHostHoldsThem() const
    {
        return bBroken && fLife <= 0.0f && bBrokenShown && bIntactHidden && bObstacleShown && bObstacleActive;
    }
    std::string Text() const
    {
        char s[256];
        std::snprintf(s, sizeof(s), "%d %d %d %d %.9g %.9g %.9g %.9g %d %d %d %.9g %.9g %.9g", int(bCart), int(bBroken),
                      int(bBrokenShown), int(bIntactHidden), double(fLife), double(vCart.x), double(vCart.y),
                      double(vCart.z), int(bObstacle), int(bObstacleShown), int(bObstacleActive), double(vObstacle.x),
                      double(vObstacle.y), double(vObstacle.z));
        return s;
    }
    bool Parse(const std::string& text)
    {
        std::istringstream in(text);
        int a[7];
        in >> a[0] >> a[1] >> a[2] >> a[3] >> fLife >> vCart.x >> vCart.y >> vCart.z >> a[4] >> a[5] >> a[6] >>
            vObstacle.x >> vObstacle.y >> vObstacle.z;
        bCart = a[0], bBroken = a[1], bBrokenShown = a[2], bIntactHidden = a[3];
        bObstacle = a[4], bObstacleShown = a[5], bObstacleActive = a[6];
        return bool(in);
    }
};

// The player before the cart, facing it.
void FaceTheCart(CPersonnage& player)
{
    player.TeleportTo(SVec3(kShowcaseCartSpot[0] - kShowcaseStandOff, 0.0f, kShowcaseCartSpot[2]));
    const float aToCart[3] = {1.0f, 0.0f, 0.0f};
    player.SetDirection(aToCart);
}

TEST_F(DirectJoinMeetRun, TheHostsBrokenCartAndStandingObstacleReachAGameThatJoinsLater)
{
    // The host draws nothing anybody looks at; the joining game saves the picture.
    m_run.emplace(std::getenv("ROOKFIELD_TEST_DATA"), kWidth, kHeight, "memory");
    ASSERT_TRUE(m_run->IsReady());
    SGameStartup& startup = m_run->Startup();
    startup.args = {"-device", "memory", "+direct_start", "+level", kShowcaseLevel};
    const fs::path exchange = m_run->Root() / "ShowcaseExchange";
    fs::create_directories(exchange);
    const std::string sHost = std::string(kShowcaseFlag) + OwnLoopbackAddress();
    const std::string sExchange = std::string(kShowcaseFolderFlag) + exchange.string();
    std::atomic<int> nJoinerExit{-2};
    std::optional<std::thread> joiner;
    int32_t nFramesInPlay = 0, nExplodedAt = -1, nBrokenAt = -1;
    SShowcaseProps atRest, broken, atEnd;
    const auto start = std::chrono::steady_clock::now();
    startup.onFrame = [&](CMainGame& game) {
        if (game.GetFrameCount() == 1)
            game.SetFrameTimeSource(&m_clock);
        CloseTutorial();
        if (std::chrono::steady_clock::now() - start > kHungGame || nJoinerExit != -2)
        {
            atEnd = SShowcaseProps::Look();
            game.RequestQuit();
        }
        if (!InPlay(game))
            return;
        CPersonnage* pOwn = OwnPlayer();
        if (!pOwn || nBrokenAt >= 0)
            return;
        ++nFramesInPlay;
        if (nFramesInPlay == kShowcaseRestFrames)
        {
            // Out of the blast's reach, then the explosion at the cart, as another peer would send it.
            atRest = SShowcaseProps::Look();
            FaceTheCart(*pOwn);
            PersoRecords::SExplosion explosion;
            explosion.point.af[0] = atRest.vCart.x;
            explosion.point.af[1] = atRest.vCart.y;
            explosion.point.af[2] = atRest.vCart.z;
            const NetworkRecord::COutgoing out(explosion);
            if (atRest.bCart && pOwn->GetVisibleInterface() &&
                CNetworkInstance::SendEvent(pOwn->GetVisibleInterface()->GetNetworkInstanceId(),
                                            PersoRecords::SExplosion::kId, out.List()))
                nExplodedAt = nFramesInPlay;
        }
        if (nExplodedAt < 0 && nFramesInPlay > kShowcaseRestFrames)
            game.RequestQuit();
        if (nExplodedAt >= 0 && SShowcaseProps::Look().bBroken)
        {
            // Broken: the second game starts now.
            nBrokenAt = nFramesInPlay;
            broken = SShowcaseProps::Look();
            joiner.emplace([&] {
                const char* szJoiner = "DirectJoinMeetRun.DISABLED_JoiningGameLooksAtTheShowcasesProps";
                nJoinerExit = RunSecondProcess(szJoiner, {sHost, sExchange});
            });
        }
        else if (nExplodedAt >= 0 && nFramesInPlay > nExplodedAt + kShowcaseBreakFrames)
            game.RequestQuit();
    };
    const int nResult = m_run->Play();
    if (joiner)
        joiner->join();
    const std::map<std::string, std::string> held = ReadNamedLines(exchange / kShowcaseHeldFile);
    KeepLog("DirectJoinShowcaseHost.log");
    m_run->Restore();
    ASSERT_EQ(nResult, 0);
    ASSERT_TRUE(atRest.bCart && atRest.bObstacle) << "the showcase's props on the host";
    EXPECT_FALSE(atRest.bBroken);
    ASSERT_GE(nBrokenAt, 0) << "the explosion never broke the host's cart";
    EXPECT_TRUE(broken.AsTheHostHoldsThem()) << broken.Text();
    EXPECT_EQ(nJoinerExit, 0) << "the joining game's view of the props (see its output)";
    SShowcaseProps first, last;
    const auto parsed = [&](const char* szName, SShowcaseProps& props) {
        const auto it = held.find(szName);
        return it != held.end() && props.Parse(it->second);
    };
    ASSERT_TRUE(parsed("first", first) && parsed("last", last)) << "the joiner's props";
    std::cout << "The host's props once broken: " << broken.Text() << "\nthe joiner's first in play: " << first.Text()
              << "\nand last: " << last.Text() << "\n";
    // The cart and the obstacle as the host holds them, where the host's stand.
    EXPECT_TRUE(last.bBroken) << "the joiner's cart";
    EXPECT_LE(last.fLife, 0.0f);
    EXPECT_TRUE(last.bBrokenShown) << "the broken model in place of the cart";
    EXPECT_TRUE(last.bIntactHidden);
    EXPECT_TRUE(last.bObstacleShown) << "the host's state stands the joiner's obstacle up";
    EXPECT_TRUE(last.bObstacleActive) << "and makes it block paths";
    EXPECT_LE(Horizontal(last.vCart, broken.vCart), kShowcaseSamePlace) << "the cart stands where the host's stands";
    EXPECT_LE(Horizontal(last.vObstacle, broken.vObstacle), kShowcaseSamePlace);
    // The host's cart stays broken and its obstacle standing while another player enters.
    EXPECT_TRUE(atEnd.AsTheHostHoldsThem()) << atEnd.Text();
}

// The joining game of the showcase run: run by the host's test. It plays until its props stand as the host's
// (or it gave up), saves its frame before the cart, writes what it held and ends: 0 when they stood so.
TEST_F(DirectJoinMeetRun, DISABLED_JoiningGameLooksAtTheShowcasesProps)
{
    const std::string sHost = ArgumentValue(kShowcaseFlag);
    const fs::path exchange = ArgumentValue(kShowcaseFolderFlag);
    ASSERT_FALSE(sHost.empty() || exchange.empty()) << "run by the host's test";
    SGameStartup& startup = m_run->Startup();
    startup.args = {"-device", "gl", "+direct_join", sHost, "+level", kShowcaseLevel};
    char sFolder[4096];
    ASSERT_TRUE(PlatformGetExecutableFolder(sFolder, sizeof(sFolder)));
    const fs::path keep = fs::path(sFolder) / "DirectJoinShowcase.png"; // beside the test binary
    int32_t nNews = 0, nHeld = 0, nFacedAt = -1, nFrames = 0;
    float fLastHeard = -1.0f;
    bool bFirst = false;
    SShowcaseProps first;
    const auto start = std::chrono::steady_clock::now();
    const auto report = [&](int nCode, const char* szWhat) {
        const SShowcaseProps last = SShowcaseProps::Look();
        WriteWholeFile(exchange / kShowcaseHeldFile, "first " + first.Text() + "\nlast " + last.Text() + "\n");
        std::fprintf(stderr, "joining game: %s after %d frames with news\n", szWhat, nNews);
        std::fflush(stderr);
        KeepLog("DirectJoinShowcaseJoiner.log");
        if (fs::exists(m_run->Root() / "Bin" / "DirectJoinShowcase.png"))
        {
            std::error_code error;
            fs::copy_file(m_run->Root() / "Bin" / "DirectJoinShowcase.png", keep, fs::copy_options::overwrite_existing,
                          error);
        }
        EndJoiningGame("DirectJoinShowcaseJoiner.log", nCode);
    };
    startup.onFrame = [&](CMainGame& game) {
        if (game.GetFrameCount() == 1)
            game.SetFrameTimeSource(&m_clock);
        CloseTutorial();
        if (std::chrono::steady_clock::now() - start > kHungGame)
            report(5, "hung");
        if (!InPlay(game))
            return;
        CPersonnage* pOwn = OwnPlayer();
        if (!pOwn)
            return;
        ++nFrames;
        if (!bFirst)
        {
            bFirst = true;
            first = SShowcaseProps::Look();
            FaceTheCart(*pOwn);
        }
        const float fHeard = LastHeardFromPeers();
        if (fHeard != fLastHeard && ++nNews > kShowcaseNewsFrames)
            report(3, "the props never stood as the host's");
        fLastHeard = fHeard;
        nHeld = SShowcaseProps::Look().AsTheHostHoldsThem() ? nHeld + 1 : 0;
        if (nHeld == kShowcaseHeldFrames && nFacedAt < 0)
        {
            FaceTheCart(*pOwn);
            nFacedAt = nFrames;
        }
        if (nFacedAt >= 0 && nFrames >= nFacedAt + kShowcaseViewFrames)
        {
            if (const CDisplay* pDisplay = GetDisplay(); pDisplay && pDisplay->m_pSwapChain)
                pDisplay->m_pSwapChain->SaveFramePng("DirectJoinShowcase.png");
            report(SShowcaseProps::Look().AsTheHostHoldsThem() ? 0 : 4, "the props stand as the host's");
        }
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
                nJoinerExit = RunSecondProcess("DirectJoinMeetRun.DISABLED_JoiningGameOfAnotherVersion", {sHost});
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

// A joining game's rifle kills one of the host's NPCs. The host simulates the camp's NPCs, which stand by
// (only the joiner's player fights). The joiner's player, the rifle loaded in his hands, holds the aim key
// with the cursor on the NPC nearest him as his screen shows it and taps the fire key: his bullets fly the
// joiner's world, strike the NPC's copy and send their hits to the host, where the NPC dies and whence the
// kill's record goes back to the joiner's player. The joiner finds the shot in its own hit history and counts
// the kill among the rifle's ("nbKillsWithSnipers", the rifle's class). It writes what it held into a file
// of a folder the host names; the host checks the NPCs dead on both games are the same and its own, and
// saves its frame of the body ("DirectJoinRifle.png", beside the test binary).
constexpr const char* kRifleFolderFlag = "--rookfield_direct_rifle_folder=";
constexpr const char* kRifleHeldFile = "JoinerRifle.txt";
constexpr int kRifleFireScan = 0x39; // space
constexpr int kRifleAimScan = 0x2A;  // left shift
constexpr float kRifleRange = 200.0f; // units between the joiner's player and the NPC he shoots
constexpr int32_t kRifleSettleFrames = 90; // joiner frames in play before it arms (the host's states come)
constexpr int32_t kRifleMostShots = 40;
constexpr int32_t kRifleCameraFrames = 2; // shot periods the camera is given after each move
constexpr float kRifleAimSlack = 60.0f; // units the aim may fall beside the NPC
constexpr int32_t kRifleShotFrames = 30;   // frames after each shot
constexpr int32_t kRifleCreditFrames = 300; // joiner frames it waits for the kill's record once the NPC died

// The NPCs of the camp as this game holds them.
std::vector<CGameEntity_Character*> CampNpcs()
{
    std::vector<CGameEntity_Character*> walkers;
    for (int32_t i = 0; i < CCharacterMessage::GetRegistryCount(); ++i)
        if (auto* p = dynamic_cast<CGameEntity_Character*>(CCharacterMessage::GetRegistered(i));
            p && p->IsActive() && p->GetEntityType() >= kEntityTypeNpcFirst && p->GetNetworkId() >= 0)
            walkers.push_back(p);
    return walkers;
}

TEST_F(DirectJoinMeetRun, AJoinersRifleKillOfTheHostsNpcIsCountedAsTheRiflesOnTheJoiner)
{
    SGameStartup& startup = m_run->Startup();
    const std::string sHost = std::string(kMeetFlag) + OwnLoopbackAddress();
    const fs::path exchange = m_run->Root() / "RifleExchange";
    fs::create_directories(exchange);
    const std::string sExchange = std::string(kRifleFolderFlag) + exchange.string();
    const fs::path keep = fs::current_path() / "DirectJoinRifle.png";
    std::atomic<int> nJoinerExit{-2};
    std::optional<std::thread> joiner;
    std::vector<int32_t> diedHere; // the host's NPCs that died while the joiner played
    std::vector<int32_t> diedOwned; // of those, the ones simulated here
    std::map<std::string, std::string> held;
    int32_t nAfterExit = -1, nShotWalker = -1;
    bool bSaved = false;
    const auto start = std::chrono::steady_clock::now();
    startup.onFrame = [&](CMainGame& game) {
        if (game.GetFrameCount() == 1)
            game.SetFrameTimeSource(&m_clock);
        PutNpcsOnThePlayersTeam();
        CloseTutorial();
        if (std::chrono::steady_clock::now() - start > kHungGame)
            game.RequestQuit();
        if (!InPlay(game))
            return;
        CPersonnage* pOwn = OwnPlayer();
        if (!pOwn)
            return;
        if (!joiner)
            joiner.emplace([&] {
                nJoinerExit = RunSecondProcess("DirectJoinMeetRun.DISABLED_JoiningGameShootsAnNpc", {sHost, sExchange});
            });
        for (CGameEntity_Character* pWalker : CampNpcs())
            if (pWalker->IsDead() && std::find(diedHere.begin(), diedHere.end(), pWalker->GetNetworkId()) == diedHere.end())
            {
                diedHere.push_back(pWalker->GetNetworkId());
                if (pWalker->IsSimulatedHere())
                    diedOwned.push_back(pWalker->GetNetworkId());
            }
        if (nJoinerExit == -2)
            return;
        // The joiner has ended: the NPC it shot, seen from beside its body.
        if (nAfterExit++ < 0)
        {
            held = ReadNamedLines(exchange / kRifleHeldFile);
            if (const auto it = held.find("walker"); it != held.end())
                nShotWalker = std::atoi(it->second.c_str());
            const CGameEntityManager* pManager = CGameEntityManager::Get();
            auto* pWalker = pManager ? dynamic_cast<CGameEntity_Character*>(pManager->FindByNetworkId(nShotWalker)) : nullptr;
            if (pWalker)
            {
                float w[3];
                pWalker->GetPosition(w);
                pOwn->TeleportTo(SVec3{w[0], w[1], w[2] + kRifleRange});
            }
        }
        if (nAfterExit == 30)
        {
            if (const CDisplay* pDisplay = GetDisplay(); pDisplay && pDisplay->m_pSwapChain)
                bSaved = pDisplay->m_pSwapChain->SaveFramePng("DirectJoinRifle.png");
            game.RequestQuit();
        }
    };
    const int nResult = m_run->Play();
    if (joiner)
        joiner->join();
    if (bSaved)
        fs::copy_file(m_run->Root() / "Bin" / "DirectJoinRifle.png", keep, fs::copy_options::overwrite_existing);
    KeepLog("DirectJoinRifleHost.log");
    m_run->Restore();
    ASSERT_EQ(nResult, 0);
    const auto heldLine = [&](const char* szName) {
        const auto it = held.find(szName);
        return it == held.end() ? std::string("(none)") : it->second;
    };
    std::cout << "The joiner fired " << heldLine("shots") << " shots at NPC " << nShotWalker << "; its rifle kills went "
              << heldLine("kills") << "; dead there: " << heldLine("dead") << "\n";
    EXPECT_EQ(nJoinerExit, 0) << "the joining game's kill (see its output)";
    ASSERT_GE(nShotWalker, 0) << "the joiner named the NPC it shot";
    // What the joiner's shots killed died in the host's world, where it is simulated, and nothing else died.
    std::vector<int32_t> deadThere;
    std::istringstream deadLine(heldLine("dead"));
    for (int32_t nId = -1; deadLine >> nId;)
        deadThere.push_back(nId);
    EXPECT_FALSE(deadThere.empty()) << "the joiner saw an NPC die";
    std::sort(deadThere.begin(), deadThere.end());
    std::sort(diedHere.begin(), diedHere.end());
    std::sort(diedOwned.begin(), diedOwned.end());
    EXPECT_EQ(diedHere, deadThere) << "the NPCs dead on the host and on the joiner";
    EXPECT_EQ(diedOwned, diedHere) << "each simulated by the host";
    int32_t nBefore = -1, nAfter = -1;
    std::istringstream(heldLine("kills")) >> nBefore >> nAfter;
    EXPECT_EQ(nAfter, nBefore + 1) << "the joiner counts the kill as its rifle's";
    EXPECT_TRUE(bSaved);
}

// The joining game of the rifle run: run by the host's test; ends at once with its report (0: the NPC
// died and the kill was counted as the rifle's).
TEST_F(DirectJoinMeetRun, DISABLED_JoiningGameShootsAnNpc)
{
    const std::string sHost = MeetAddressFlag();
    const fs::path exchange = ArgumentValue(kRifleFolderFlag);
    ASSERT_FALSE(sHost.empty() || exchange.empty()) << "run by the host's test";
    SGameStartup& startup = m_run->Startup();
    startup.args = {"-device", "memory", "+direct_join", sHost, "+level", "Raids/Camp/Camp/save.xml"};
    // The cursor and keys of a 640 x 480 window that has the keyboard.
    inputtest::CFakeInputScope input;
    input.m_backend.m_bHasWindow = true;
    input.m_backend.m_nClientWidth = int(CameraMath::kVirtualScreenW);
    input.m_backend.m_nClientHeight = int(CameraMath::kVirtualScreenH);
    const int32_t nRifleKills = CStatsSteam::FindStatistic("nbKillsWithSnipers");
    ASSERT_GE(nRifleKills, 0);
    int32_t nFramesInPlay = 0, nKillsBefore = -1, nShots = 0, nShotFrames = 0, nDeadFrames = -1, nOnScreen = 0;
    int32_t nAimFrames = 0;
    int32_t nApproach = -1; // eighths of a turn round the NPC from the player's first side
    float fApproach = 0.0f;
    CGameEntity_Character* pWalker = nullptr;
    int32_t nWalkerId = -1;
    const auto start = std::chrono::steady_clock::now();
    const auto report = [&](int nCode, const char* szWhat) {
        const int32_t nKillsNow = CStatsSteam::Get().GetValue(nRifleKills);
        std::string sDead;
        for (CGameEntity_Character* p : CampNpcs())
            if (p->IsDead())
                sDead += (sDead.empty() ? "" : " ") + std::to_string(p->GetNetworkId());
        WriteWholeFile(exchange / kRifleHeldFile, "walker " + std::to_string(nWalkerId) + "\nshots " +
                                                      std::to_string(nShots) + "\nkills " + std::to_string(nKillsBefore) +
                                                      " " + std::to_string(nKillsNow) + "\ndead " + sDead + "\n");
        float w[3] = {0.0f, 0.0f, 0.0f};
        if (pWalker)
            pWalker->GetPosition(w);
        const CPersonnage* pOwn = OwnPlayer();
        const SVec3 vOwn = pOwn ? pOwn->GetLogicalPosition() : SVec3(), vAim = pOwn ? pOwn->GetAimPoint() : SVec3();
        for (CGameEntity_Character* p : CampNpcs())
        {
            float a[3];
            p->GetPosition(a);
            std::fprintf(stderr, "joining game: NPC %d of type %d%s at %.0f %.0f %.0f, life %.0f\n", p->GetNetworkId(),
                         p->GetEntityType(), p->IsSimulatedHere() ? " (simulated here)" : "", double(a[0]), double(a[1]),
                         double(a[2]), double(p->GetLife()));
        }
        std::fprintf(stderr,
                     "joining game: %s (NPC %d at %.0f %.0f %.0f, %d shots, %d frames on screen, life %.0f, "
                     "player at %.0f %.0f %.0f aiming %d at %.0f %.0f %.0f, rifle kills %d -> %d)\n",
                     szWhat, nWalkerId, double(w[0]), double(w[1]), double(w[2]), nShots, nOnScreen,
                     pWalker ? double(pWalker->GetLife()) : -1.0, double(vOwn.x), double(vOwn.y), double(vOwn.z),
                     pOwn ? int(pOwn->IsAiming()) : -1, double(vAim.x), double(vAim.y), double(vAim.z), nKillsBefore,
                     nKillsNow);
        std::fflush(stderr);
        EndJoiningGame("DirectJoinRifleJoiner.log", nCode);
    };
    startup.onFrame = [&](CMainGame& game) {
        if (game.GetFrameCount() == 1)
            game.SetFrameTimeSource(&m_clock);
        WindowActive().store(true);
        PutNpcsOnThePlayersTeam();
        CloseTutorial();
        if (std::chrono::steady_clock::now() - start > kHungGame)
            report(5, "hung");
        if (!InPlay(game))
            return;
        CPersonnage* pOwn = OwnPlayer();
        if (!pOwn || ++nFramesInPlay < kRifleSettleFrames)
            return;
        if (!pWalker)
        {
            // The nearest of the host's NPCs, the rifle loaded in the player's hands, its bullets beside it,
            // the aim and fire keys of keyboard-and-mouse play.
            float fNearest = std::numeric_limits<float>::max();
            const SVec3 vOwn = pOwn->GetLogicalPosition();
            for (CGameEntity_Character* p : CampNpcs())
            {
                float w[3];
                p->GetPosition(w);
                const float fDistance = std::hypot(w[0] - vOwn.x, w[2] - vOwn.z);
                if (!p->IsSimulatedHere() && !p->IsDead() && fDistance < fNearest)
                {
                    fNearest = fDistance;
                    pWalker = p;
                }
            }
            if (!pWalker)
            {
                if (nFramesInPlay > kJoinerFrames)
                    report(3, "no NPC of the host's came");
                return;
            }
            nWalkerId = pWalker->GetNetworkId();
            nKillsBefore = CStatsSteam::Get().GetValue(nRifleKills);
            const CGameDataXML* pData = CGameDataXML::Get();
            const int32_t nRifle = pData ? pData->FindObjectIndexByName("ID_RIFLE") : -1;
            const int32_t nBullets = pData ? pData->FindObjectIndexByName("ID_BULLETS") : -1;
            SInventory& inventory = pOwn->GetInventory()->GetInventory();
            const int32_t nWeapon = nRifle >= 0 ? inventory.Add(MakeItemStack(nRifle, 1, e_StackWeapon), true) : -1;
            const int32_t nAmmo = nBullets >= 0 ? inventory.Add(MakeItemStack(nBullets, 60, e_StackPlain), true) : -1;
            if (nWeapon < 0 || nAmmo < 0)
                report(3, "the rifle or its bullets could not be given");
            inventory.GetItem(nWeapon)->state.weapon.nBullets = 20;
            pOwn->GetEquipment().SetSlotItem(e_Slot_Weapon_01, nWeapon);
            pOwn->GetEquipment().SetSlotItem(e_Slot_Ammo_01, nAmmo);
            pOwn->GetEquipment().SetInHands(e_Slot_Weapon_01);
            pOwn->SetKeyboardMouseMode(true);
            LinkGoalsToKeys({{e_PadGoal_Fire, kRifleFireScan}, {e_PadGoal_AimKey, kRifleAimScan}});
            input.m_backend.Key(kRifleAimScan, true);
        }
        // A few metres off the NPC, and, while something stands between them (his aim, taken from the cursor
        // on the NPC, falls short of it), an eighth of a turn further round.
        const auto placeOff = [&] {
            float w[3];
            pWalker->GetPosition(w);
            const float fAngle = fApproach + float(nApproach) * 0.785398f;
            pOwn->TeleportTo(SVec3{w[0] + kRifleRange * std::cos(fAngle), w[1], w[2] + kRifleRange * std::sin(fAngle)});
            nShotFrames = 0;
            nAimFrames = 0;
        };
        if (nApproach < 0)
        {
            // Square to the host's player from the NPC: he stays out of the line of fire, and the camera,
            // which keeps both players in view, has the NPC between them.
            float w[3];
            pWalker->GetPosition(w);
            SVec3 vHost = pOwn->GetLogicalPosition();
            if (CPersonnage* pHost = OthersPlayer(0))
                NewestReplicatedPosition(*pHost, &vHost);
            fApproach = std::atan2(vHost.z - w[2], vHost.x - w[0]) + 1.570796f;
            nApproach = 0;
            placeOff();
            return;
        }
        // The cursor on the NPC's body as the screen shows it.
        float w[3], afScreen[2];
        pWalker->GetPosition(w);
        w[1] += 90.0f;
        if (GetPersoShell().ProjectToScreen(w, afScreen))
        {
            input.m_backend.m_nCursorX = int(std::lround(afScreen[0]));
            input.m_backend.m_nCursorY = int(std::lround(afScreen[1]));
            ++nOnScreen;
        }
        // The host's record of the kill comes back to this player, counted as the rifle's; the NPC's death
        // comes with the host's next state of it.
        const bool bCounted = CStatsSteam::Get().GetValue(nRifleKills) > nKillsBefore;
        if (bCounted || pWalker->IsDead())
        {
            input.m_backend.Key(kRifleFireScan, false);
            if (bCounted && pWalker->IsDead())
                report(0, "the NPC died and the kill counts as the rifle's");
            if (++nDeadFrames > kRifleCreditFrames)
                report(4, bCounted ? "the kill was counted but the NPC lives on here" : "the NPC died but no kill was counted");
            return;
        }
        // The aim pose rises, then a tap of the fire key and its shot's time.
        ++nShotFrames;
        if (nShotFrames == kRifleShotFrames && nShots == 0 && nAimFrames++ < kRifleCameraFrames)
            nShotFrames = 0; // the camera follows the player to his new place
        else if (nShotFrames == kRifleShotFrames)
        {
            float w[3];
            pWalker->GetPosition(w);
            const SVec3 vAim = pOwn->GetAimPoint();
            if (std::hypot(vAim.x - w[0], vAim.z - w[2]) > kRifleAimSlack)
            {
                if (++nApproach >= 8)
                    report(3, "no clear line to the NPC");
                placeOff();
                return;
            }
            if (nShots++ >= kRifleMostShots)
                report(4, "the NPC outlived the shots");
            input.m_backend.Key(kRifleFireScan, true);
        }
        else if (nShotFrames > kRifleShotFrames)
        {
            input.m_backend.Key(kRifleFireScan, false);
            nShotFrames = 0;
        }
    };
    m_run->Play();
    report(6, "the game ended by itself");
}
} // namespace directmeet
