// The start-up's calls into the data, level and network services: their order, the paths they are
// given, and a start-up that goes on when their files are missing or the session never opens.
#include "app/AppTestSupport.h"

#include "game/data/config/GameConfig.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "game/data/characters/GameLevels.h"
#include "app/MainGame.h"
#include "engine/media/sound/SoundManager.h"
#include "engine/foundation/io/File.h"
#include "engine/foundation/io/ZorvFile.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/resources/ResourceBank.h"
#include "engine/foundation/resources/ResourceBankWriter.h"
#include "game/data/config/TuningFile.h"
#include "game/data/database/GameDataXML.h"
#include "game/levels/level/LevelPathBlock.h"
#include "net/lobby/MatchMakingEvents.h"
#include "net/object/NetworkLayer.h"
#include "net/object/NetworkObject.h"
#include "net/socket/SocketManagerPC.h"
#include "platform/process/CallTrace.h"
#include "support/LoopbackAddress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace apptest;

namespace
{
class StartupServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetGeneralSettings().SetStartValues();
        ResetNetworkLayerRecord();
        CFileVar::ResetToDefaults();
        ResetTuningState();
        std::filesystem::current_path(m_folder.Path());
        SetDatedLogging(false); // the log is "Log.txt" in the run folder
        OpenLog(&s_logFile);
        m_bLogOpen = true;
        m_pRecorder = std::make_unique<CRecorder>();
    }
    void TearDown() override
    {
        m_pGame.reset();
        m_pRecorder.reset();
        CFileVar::ResetToDefaults();
        ResetTuningState();
        WithholdNetworkHostRecord(false);
        if (m_bLogOpen)
            CloseLog();
        SetDatedLogging(true);
    }
    // Init of a fresh main game; the configuration can be changed before Init runs.
    bool InitGame(void (*configure)(CGameConfig&) = nullptr)
    {
        m_pGame = std::make_unique<CMainGame>();
        m_pGame->SetSingleThreadedRendering(true);
        m_pGame->SetRequireDefaultFont(false); // no resource files here
        if (configure)
            configure(*GetGameConfig());
        return m_pGame->Init();
    }
    // Closes the log and returns what it holds.
    std::string CloseAndReadLog()
    {
        CloseLog();
        m_bLogOpen = false;
        return ReadFileText(m_folder.File("Log.txt"));
    }

    static inline CZorvFile s_logFile; // the log keeps a pointer to its file object
    CTempRunFolder m_folder;            // restores the working folder when it goes
    bool m_bLogOpen = false;
    std::unique_ptr<CRecorder> m_pRecorder;
    std::unique_ptr<CMainGame> m_pGame;
};

// Without any data file the start-up tells which files it missed, in the order it needed them, and still
// ends in the menu level with the game's databases made and a local session open.
TEST_F(StartupServicesTest, MissingFilesAreReportedAndStartUpEndsInTheMenuLevel)
{
    ASSERT_TRUE(InitGame());
    EXPECT_FALSE(m_pGame->IsInitialising());
    EXPECT_TRUE(m_pGame->IsLevelLoaded()) << "the menu level";
    EXPECT_EQ(m_pGame->GetLevelKind(), 0);
    ASSERT_NE(CGameDataXML::Get(), nullptr) << "the game's databases are made";

    // Normal start: no direct connection, so nothing is hosted, joined or listened to; the session is open.
    const Network::CWDM2Connection& connection = Network::GetLocalConnection();
    EXPECT_EQ(connection.GetState(), Network::CWDM2Connection::e_None);
    EXPECT_FALSE(connection.IsListening());
    EXPECT_TRUE(connection.IsBound());
    EXPECT_EQ(connection.GetOwnerCount(), 0u);
    EXPECT_NE(Network::CNetworkSessions::Get().GetHostRecord(), nullptr);
    // The start-up object is left for the lobby, and the main game answers the match-making service.
    EXPECT_NE(Network::GetStartupObject(), nullptr);
    ASSERT_NE(MatchMaking::Basic::GetEventHandler(), nullptr);
    EXPECT_EQ(MatchMaking::Basic::GetEventHandler()->OnLobbyCreated(true), 2);
    EXPECT_EQ(Network::CLobbyController::Get().m_nResultState, 2);

    // No tuning file: the defaults stay.
    EXPECT_FLOAT_EQ(CFileVar::GetValue(142), 55.0f);
    EXPECT_FALSE(CFileVar::IsFound(0));

    // Each file the start-up looked for is named once it is found missing, in the order of need.
    const std::string log = CloseAndReadLog();
    const char* lines[] = {"Can't open file : GeneralVars2.dat",
                           "Start-up goes on without the tuning values",
                           "/Layer1/Common.h' est introuvable",
                           "/Layer1/Local.h' est introuvable",
                           "Raid list ../Data/Raids/RaidsList.xml could not be read",
                           "Creating session NextQuest("};
    size_t pos = 0;
    for (const char* line : lines)
    {
        const size_t found = log.find(line, pos);
        ASSERT_NE(found, std::string::npos) << line << " missing or out of order in:\n" << log;
        pos = found + 1;
    }
    EXPECT_EQ(log.find("No host record"), std::string::npos);
}

// With sound on, a sound element of a common bank becomes the sound manager's resource; with sound off
// the banks keep no sound.
TEST_F(StartupServicesTest, TheBanksSoundsReachTheSoundManagerOnlyWithSoundOn)
{
    constexpr uint32_t kSampleBytes = 400;
    std::vector<uint8_t> record(8, 0); // 8 ignored bytes, then byte count, rate, bits and channels
    for (const uint32_t v : {kSampleBytes, 22050u, 16u, 1u})
        for (int b = 0; b < 4; ++b)
            record.push_back(uint8_t(v >> (8 * b)));
    record.resize(record.size() + kSampleBytes, 0);
    CResourceFileWriter writer(0);
    writer.AddSound(record);
    const std::vector<uint8_t> bytes = writer.Build();
    for (const bool bSound : {true, false})
    {
        GetGeneralSettings().m_nSfxOn = bSound ? 1 : 0;
        GetGeneralSettings().m_nMusicOn = bSound ? 1 : 0;
        ASSERT_TRUE(InitGame());
        ASSERT_NE(m_pGame->GetSoundManager(), nullptr);
        EXPECT_FLOAT_EQ(m_pGame->GetSoundManager()->GetDistanceFactor(), 1.5f) << "the start-up's 3D factor";
        CMemoryResourceStream stream(bytes.data(), bytes.size());
        LoadResourceStream(&stream, -1, -1);
        const void* pSound = CResourceBank::Find(PackResourceId(0, e_ResourceSound, 0));
        EXPECT_EQ(pSound != nullptr, bSound) << "sound " << bSound;
        m_pGame.reset();
    }
    GetGeneralSettings().SetStartValues();
}

TEST_F(StartupServicesTest, SessionThatNeverOpensIsLoggedAndStartUpGoesOn)
{
    WithholdNetworkHostRecord(true);
    ASSERT_TRUE(InitGame());
    EXPECT_EQ(Network::CNetworkSessions::Get().GetHostRecord(), nullptr);
    EXPECT_EQ(Network::CNetworkSessions::Get().m_nResetLocalPlayerCalls, 1);
    const int init = m_pRecorder->Find("CWDM2Connection::Init");
    EXPECT_GE(m_pRecorder->Find("CMainGame::LoadLevelWithLoadingScreen", init), 0) << "start-up went on";
    EXPECT_FALSE(m_pGame->IsInitialising());
    const std::string log = CloseAndReadLog();
    EXPECT_NE(log.find("No host record after 1000 network steps"), std::string::npos) << log;
}

TEST_F(StartupServicesTest, DirectConnectionHostsOrJoinsBeforeTheSessionStarts)
{
    struct SCase
    {
        int32_t nRole;
        const char* aOrder[6];
    } cases[] = {
        {0, {"CWDM2Connection::Init", "CWDM2Connection::SetMaxPlayers", "CWDM2Connection::InitForHosting",
             "BaseConnection::Listen", "NetworkTick", "CNetworkSessions::ResetLocalPlayer"}},
        {1, {"CWDM2Connection::Init", "CWDM2Connection::InitForJoining", "BaseConnection::Listen",
             "BaseConnection::Connect", "NetworkTick", "CNetworkSessions::ResetLocalPlayer"}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.nRole);
        ResetNetworkLayerRecord();
        m_pRecorder.reset(); // one recorder at a time
        m_pRecorder = std::make_unique<CRecorder>();
        static int32_t s_nRole;
        s_nRole = c.nRole;
        // This run's own loopback addresses: the host listens on .1; nobody listens on .9, so the client's
        // connection is refused.
        static std::string s_sHostAddress;
        s_sHostAddress = testsupport::ProcessLoopbackAddress(9);
        const uint32_t nBind = Network::GetSocketManagerPCImpl().GetBindAddress();
        // The game listens on its fixed ports: with one of them held by another program on every address,
        // it would listen elsewhere, which is not what this test is about.
        if (const std::string sTaken = apptest::GamePortTakenAt(testsupport::ProcessLoopbackAddress(1)); !sTaken.empty())
            GTEST_SKIP() << sTaken;
        ASSERT_TRUE(Network::GetSocketManagerPCImpl().SetBindAddressText(testsupport::ProcessLoopbackAddress(1).c_str()));
        // The level is named as the direct start's "+level" names it (nothing here holds its file: the
        // default world plays); a level that nothing names would be asked for first.
        std::snprintf(CreateLevelPathBlock().sLevelFile, SLevelPathBlock::kPathBytes, "%s",
                      "../Data/Raids/Direct/save.xml");
        ASSERT_TRUE(InitGame([](CGameConfig& config) {
            config.m_bDirectConnection = 1;
            config.m_nDirectRole = s_nRole;
            config.m_nTestProfileLevel = 7;
            std::snprintf(config.m_sDirectHostAddress, sizeof(config.m_sDirectHostAddress), "%s", s_sHostAddress.c_str());
        }));
        int at = 0;
        for (const char* name : c.aOrder)
        {
            const int found = m_pRecorder->Find(name, at);
            ASSERT_GE(found, at) << name << " missing or out of order";
            at = found + 1;
        }
        const Network::CWDM2Connection& connection = Network::GetLocalConnection();
        EXPECT_TRUE(connection.IsListening());
        EXPECT_EQ(connection.GetListenPort(), 4242);
        EXPECT_EQ(GetGameLevels().m_nProfileLevel, 7);
        if (c.nRole == 0)
        {
            EXPECT_EQ(connection.GetMaxPlayers(), 8u);
            EXPECT_EQ(connection.GetState(), Network::CWDM2Connection::e_Ok);
            EXPECT_EQ(connection.GetOwnerCount(), 1u) << "the host holds owner id 0";
            EXPECT_EQ(connection.GetLocalIdentity().nOwner, 0);
            EXPECT_EQ(GetLocalPeerId(), Network::kPeerNone) << "offline until a peer links";
            EXPECT_EQ(m_pRecorder->Count("BaseConnection::Connect"), 0);
        }
        else
        {
            EXPECT_EQ(connection.GetState(), Network::CWDM2Connection::e_Timeout) << "nobody answered at the address";
            EXPECT_EQ(m_pRecorder->Count("CWDM2Connection::SetMaxPlayers"), 0);
        }
        m_pGame.reset();
        DestroyLevelPathBlock();
        ResetNetworkLayerRecord();
        Network::GetSocketManagerPCImpl().SetBindAddress(nBind);
    }
}

TEST_F(StartupServicesTest, TuningFileFoundInTheSearchFoldersLoads)
{
    std::ofstream(m_folder.File("GeneralVars2.dat"), std::ios::binary) << "heure aube:7.5\n";
    ClearSearchFolders();
    ASSERT_TRUE(AddSearchFolder((m_folder.Path().string() + "/").c_str(), 0));
    EXPECT_TRUE(LoadTuningFile("GeneralVars2.dat"));
    EXPECT_FLOAT_EQ(CFileVar::GetValue(0), 7.5f);
    EXPECT_FALSE(LoadTuningFile("Missing.dat"));
    EXPECT_FALSE(LoadTuningFile(nullptr));
    ClearSearchFolders();
    const std::string log = CloseAndReadLog();
    EXPECT_NE(log.find("File Var : heure aube, Updated = 7.5"), std::string::npos);
    EXPECT_NE(log.find("Can't open file : Missing.dat"), std::string::npos);
}
} // namespace
