// An online camp kept by the cloud-save service, played by two processes over a loopback link: the host
// holds the camp's lock and uploads the camp as a delta; the joining player's process signs in with a
// ticket of its own; the host admits it with the rights the service gives it (the rights layer's request
// through the cloud service) and passes them on; when the host quits, it hands the lock to the joining
// player, whose process then takes the lock and downloads the host's camp. The waits end on what they wait
// for; their limit only ends a hung peer.
#include "tests/online/CloudSaveServer.h"
#include "FixedTicket.h"
#include "net/socket/MemoryNetworkBuffer.h"
#include "net/session/NetworkRights.h"
#include "net/lobby/SteamAuthenticate.h"
#include "net/TwoProcessesLink.h"
#include "online/http/CloudRightsService.h"
#include "online/http/HttpHelper.h"
#include "online/http/SaveHttp.h"
#include "online/http/Vcdiff.h"
#include "support/RunFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace twoprocesses;

namespace
{
constexpr uint64_t kHostSteamId = 76561198000000401ull;
constexpr uint64_t kJoinerSteamId = 76561198000000402ull;
constexpr int32_t kHostWebId = 1401, kJoinerWebId = 2402;
constexpr uint8_t kHostOwner = 0, kJoinerOwner = 1;
constexpr uint32_t kCampId = 7;
// The rights the service gives the joining player: taking from chests (7) and crafting buildings (11).
constexpr uint32_t kJoinerRights = (1u << 7) | (1u << 11);

// What the two processes tell each other beside the game's own messages (the first byte of a report).
enum ECampReport : uint8_t
{
    e_ReportService = 'V',  // host -> joiner: the service's port and CA file
    e_ReportSignedIn = 'S', // joiner -> host: it holds a token
    e_ReportRights = 'R',   // host -> joiner: the rights layer's message about the joining player
    e_ReportHost = 'H',     // host -> joiner: the host quit, the joining player hosts now
    e_ReportCamp = 'C',     // joiner -> host: what it holds as host (rights seen, then the camp text)
};

std::vector<uint8_t> Report(ECampReport nKind, const std::string& text)
{
    std::vector<uint8_t> bytes{static_cast<uint8_t>(nKind)};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

// The two players as both processes see them: owner 0 the host, owner 1 the joining player.
class CTwoPlayers final : public Network::IRightsConnection
{
public:
    explicit CTwoPlayers(bool bLocalHost) : m_bLocalHost(bLocalHost) {}
    bool GetPlayer(uint8_t nOwner, SPlayer& player) const override
    {
        if (nOwner == kHostOwner)
            player = {kHostOwner, kHostOwner, kHostSteamId, kHostWebId};
        else if (nOwner == kJoinerOwner)
            player = {kJoinerOwner, kJoinerOwner, kJoinerSteamId, kJoinerWebId};
        else
            return false;
        return true;
    }
    bool FindBySteamId(uint64_t nSteamId, SPlayer& player) const override
    {
        return GetPlayer(nSteamId == kHostSteamId ? kHostOwner : nSteamId == kJoinerSteamId ? kJoinerOwner : 200,
                         player);
    }
    void ContinueConnection(uint8_t nOwner, bool bAllow, int32_t nReason) override
    {
        m_Decisions.push_back({nOwner, bAllow, nReason});
    }
    void Kick(uint8_t nOwner, int32_t nReason) override { m_Decisions.push_back({nOwner, false, nReason}); }
    void RemoveFromLobby(uint8_t, bool) override {}
    bool IsCampPublic() const override { return false; }
    bool IsLocalHost() const override { return m_bLocalHost; }
    uint8_t GetHostOwner() const override { return kHostOwner; }

    struct SDecision
    {
        uint8_t nOwner;
        bool bAllow;
        int32_t nReason;
    };
    std::vector<SDecision> m_Decisions;
    bool m_bLocalHost;
};

std::vector<uint8_t> CampBytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

const std::vector<uint8_t>& Reference(int nIndex)
{
    static const std::vector<uint8_t> s_aRefs[2] = {
        CampBytes("<camp><reference number=\"0\" text=\"the first reference of the camps\"/></camp>"),
        CampBytes("<camp><reference number=\"1\" text=\"the second reference of the camps\"/><buildings/></camp>")};
    return s_aRefs[nIndex];
}

// The service's twelve right flags of a rights record, in their bit order.
std::string RightsFlags(uint32_t nBits)
{
    static const char* const kNames[] = {
        "CanDeleteCamp",         "CanAccessParamsScreen", "CanAccessCommunityManagementScreen",
        "CanBanishSubHierarchy", "CanDestroyBuildings",   "CanLevelUpCamp",
        "CanLayDownBuildings",   "CanTakeItemsFromChest", "CanTriggerBarskChallenges",
        "CanLevelUpBuildings",   "CanCraftFromBuildings", "CanCraftBuildings"};
    std::string text;
    for (int i = 0; i < 12; ++i)
        text += std::string(", \"") + kNames[i] + "\": " + ((nBits >> i) & 1u ? "true" : "false");
    return text;
}

const std::string kHostCamp =
    "<camp><reference number=\"1\" text=\"the host's camp\"/><buildings><b kind=\"4\" x=\"12\"/></buildings></camp>";

class CloudCampTwoProcesses : public ::testing::Test
{
protected:
    // The service (its port and CA), this process's player and whether it hosts.
    void Join(int nPort, const std::string& sCaFile, uint64_t nSteamId, bool bHost)
    {
        ASSERT_TRUE(HTTPHelper::Init(10));
        HTTPHelper::SetServer(HTTPHelper::e_Https, "127.0.0.1", nPort, HTTPHelper::e_V2, HTTPHelper::e_Steam);
        HTTPHelper::SetCertificateFile(sCaFile.c_str());
        HTTPHelper::SetTicketProvider(&m_Ticket);
        m_bHost = bHost;
        m_nHostOwner = kHostOwner;
        m_nLocalOwner = bHost ? kHostOwner : kJoinerOwner;
        SaveHTTP::SHooks hooks;
        hooks.showStartMenuError = [this](int32_t nId) { m_Errors.push_back(nId); };
        hooks.isCampLevel = [] { return true; };
        hooks.loadBase = [this] { m_Loaded.push_back(SaveHTTP::GetCloudSaveData()); };
        hooks.hasEntityManager = [] { return true; };
        hooks.getOwnerCount = [] { return 2u; };
        hooks.isLocalHost = [this] { return m_bHost; };
        hooks.getHostOwner = [this] { return m_nHostOwner; };
        hooks.getLocalOwner = [this] { return m_nLocalOwner; };
        hooks.getWebId = [](uint8_t nOwner) {
            return nOwner == kHostOwner ? kHostWebId : nOwner == kJoinerOwner ? kJoinerWebId : -1;
        };
        SaveHTTP::SetHooks(hooks);
        SaveHTTP::Reset();
        for (int i = 0; i < 2; ++i)
            SaveHTTP::SetReference(i, Reference(i).data(), Reference(i).size());
        m_bJoined = true;
        SCloudSaveMeta meta;
        meta.Id = kCampId;
        SaveHTTP::Begin(nSteamId, SCloudToken(), meta);
    }
    void TearDown() override
    {
        if (!m_bJoined)
            return;
        SaveHTTP::Reset();
        SaveHTTP::SetHooks({});
        HTTPHelper::SetTicketProvider(nullptr);
        HTTPHelper::Shutdown();
        HTTPHelper::SetServer(HTTPHelper::e_Https, "127.0.0.1", 443, HTTPHelper::e_V2, HTTPHelper::e_Steam);
    }

    // Steps the cloud machine and the rights (0.1 s of game time a step, none while an answer is awaited)
    // and pumps the link, until done() holds; false when the link ended or the peer hung.
    template <typename F>
    bool StepUntil(CTwoProcessesLink& link, uint8_t nOther, Network::CNetworkRights* pRights, F&& done)
    {
        const auto end = TwoProcessesDeadline();
        while (!done())
        {
            if (Expired(end) || !link.Pump(nOther, 0))
                return false;
            const bool bWaiting = SaveHTTP::IsRequestPending();
            const float dt = bWaiting ? 0.0f : 0.1f;
            HTTPHelper::Update(dt);
            SaveHTTP::Step(dt);
            if (pRights)
                pRights->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    static bool HasToken() { return SaveHTTP::GetToken().Token[0] != 0 && SaveHTTP::GetState() == 1; }
    static const std::vector<uint8_t>* FindReport(const CTwoProcessesLink& link, ECampReport nKind)
    {
        for (const std::vector<uint8_t>& report : link.m_Reports)
            if (!report.empty() && report[0] == nKind)
                return &report;
        return nullptr;
    }

    onlinetest::CFixedTicket m_Ticket{{0x1A, 0x2B, 0x3C, 0x4D}};
    std::vector<int32_t> m_Errors;
    std::vector<std::string> m_Loaded;
    bool m_bHost = false, m_bJoined = false;
    int32_t m_nHostOwner = kHostOwner, m_nLocalOwner = kHostOwner;
};
} // namespace

TEST_F(CloudCampTwoProcesses, TheJoinerIsAdmittedWithItsRightsAndTakesTheLockWhenTheHostQuits)
{
    testsupport::CTempRunFolder folder;
    CCloudSaveServer server(folder.Path().string(), true);
    ASSERT_TRUE(server.IsRunning());
    const std::string state = "{\"webIds\": {\"" + std::to_string(kHostSteamId) + "\": " + std::to_string(kHostWebId) +
                              ", \"" + std::to_string(kJoinerSteamId) + "\": " + std::to_string(kJoinerWebId) +
                              "}, \"rights\": {\"" + std::to_string(kJoinerWebId) + "\": {\"Id\": 5001, \"PlatformId\": \"" +
                              std::to_string(kJoinerSteamId) +
                              "\", \"Rights\": {\"Author\": false, \"Read\": true, \"Write\": true, \"Category\": 600" +
                              RightsFlags(kJoinerRights) + "}}}}";
    ASSERT_EQ(server.Control("/control/state", state), 200);

    // The host: token, lock, the (empty) camp downloaded, then its camp uploaded as a delta.
    Join(server.Port(), server.CaFile(), kHostSteamId, true);
    CTwoProcessesLink link;
    CTwoProcessesPeer peer;
    ASSERT_TRUE(peer.Start(link, "test_online", "CloudCampTwoProcesses.DISABLED_JoiningPlayerProcess"));
    ASSERT_TRUE(link.SendReport(Report(e_ReportService, std::to_string(server.Port()) + "\n" + server.CaFile())));
    ASSERT_TRUE(StepUntil(link, kJoinerOwner, nullptr, [] { return HasToken(); }));
    SaveHTTP::StartHosting(SCloudLock());
    SaveHTTP::Download();
    ASSERT_TRUE(StepUntil(link, kJoinerOwner, nullptr, [this] { return !m_Loaded.empty(); }));
    EXPECT_EQ(m_Loaded[0], "") << "a new camp";
    SaveHTTP::Upload(kHostCamp.c_str(), kHostCamp.size() + 1, 2);
    std::vector<uint8_t> delta(102400);
    SVcdiffOutput out{delta.data(), delta.size(), 0};
    ASSERT_TRUE(VcdiffEncode({Reference(1).data(), Reference(1).size()},
                             {reinterpret_cast<const uint8_t*>(kHostCamp.data()), kHostCamp.size()}, out));
    delta.resize(out.nLength);
    ASSERT_TRUE(StepUntil(link, kJoinerOwner, nullptr, [&] {
        std::string stored;
        server.Control("/control/state", "", &stored);
        return SaveHTTP::IsIdle() && stored.find("\"hex\": \"" + onlinetest::LowerHex(delta) + "\"") != std::string::npos;
    })) << "the camp's delta against the second reference is on the service";

    // The joining player signs in; the host asks the service for its rights before admitting it.
    ASSERT_TRUE(StepUntil(link, kJoinerOwner, nullptr, [&] { return FindReport(link, e_ReportSignedIn) != nullptr; }));
    Network::CNetworkRights rights;
    CTwoPlayers players(true);
    CCloudRightsService service;
    rights.SetConnection(&players);
    rights.SetRightsService(&service);
    rights.Reset();
    rights.NewPlayerConnected(kJoinerOwner, true, false);
    EXPECT_FALSE(rights.HasRight(kJoinerOwner, 7)) << "nothing before the service answers";
    ASSERT_TRUE(StepUntil(link, kJoinerOwner, &rights, [&] { return !players.m_Decisions.empty(); }));
    ASSERT_EQ(players.m_Decisions.size(), 1u);
    EXPECT_EQ(players.m_Decisions[0].nOwner, kJoinerOwner);
    EXPECT_TRUE(players.m_Decisions[0].bAllow) << "admitted once the service answered";
    EXPECT_TRUE(rights.HasRight(kJoinerOwner, 7));
    EXPECT_TRUE(rights.HasRight(kJoinerOwner, 11));
    EXPECT_FALSE(rights.HasRight(kJoinerOwner, 0)) << "not the camp's deletion";
    // The rights go to the joining player as the rights layer writes them.
    Network::CMemoryBufferOut message;
    message.BeginWrite();
    rights.WritePayload(message, kJoinerOwner);
    message.EndWrite();
    uint32_t nLength = 0;
    const uint8_t* pMessage = message.PeekMessage(&nLength);
    std::vector<uint8_t> rightsReport{e_ReportRights};
    rightsReport.insert(rightsReport.end(), pMessage, pMessage + nLength);
    ASSERT_TRUE(link.SendReport(rightsReport));
    rights.SetRightsService(nullptr);
    service.Release();

    // The host quits: the lock goes to the joining player, who hosts from then on.
    m_bHost = false;
    m_nHostOwner = kJoinerOwner;
    SaveHTTP::Stop();
    ASSERT_TRUE(StepUntil(link, kJoinerOwner, nullptr, [] { return SaveHTTP::GetState() == SaveHTTP::e_State_IdleShort; }));
    std::string stored;
    ASSERT_EQ(server.Control("/control/state", "", &stored), 200);
    EXPECT_NE(stored.find("\"lock\": {\"" + std::to_string(kCampId) + "\": \"" + std::to_string(kJoinerSteamId) + "\"}"),
              std::string::npos)
        << stored;
    ASSERT_TRUE(link.SendReport(Report(e_ReportHost, "")));
    ASSERT_TRUE(StepUntil(link, kJoinerOwner, nullptr, [&] { return FindReport(link, e_ReportCamp) != nullptr; }));
    const std::vector<uint8_t> camp = *FindReport(link, e_ReportCamp);
    EXPECT_EQ(peer.Finish(link), 0) << "the joining player's own checks";
    ASSERT_GE(camp.size(), 2u);
    EXPECT_EQ(camp[1], 1) << "the joining process holds the rights the host admitted it with";
    EXPECT_EQ(std::string(camp.begin() + 2, camp.end()), kHostCamp) << "the new host downloads the host's camp";
    EXPECT_TRUE(m_Errors.empty());
}

// The joining player's side, run only by the test above in a process of its own.
TEST_F(CloudCampTwoProcesses, DISABLED_JoiningPlayerProcess)
{
    const uint16_t nPort = TwoProcessesPortArgument();
    if (nPort == 0)
        GTEST_SKIP() << "started by the two-process test only";
    CTwoProcessesLink link;
    ASSERT_TRUE(link.Connect(nPort));
    const auto end = TwoProcessesDeadline();
    while (!FindReport(link, e_ReportService) && !Expired(end))
        ASSERT_TRUE(link.Pump(kHostOwner, 100));
    const std::vector<uint8_t>* pService = FindReport(link, e_ReportService);
    ASSERT_NE(pService, nullptr);
    const std::string text(pService->begin() + 1, pService->end());
    const size_t nBreak = text.find('\n');
    ASSERT_NE(nBreak, std::string::npos);
    Join(std::stoi(text.substr(0, nBreak)), text.substr(nBreak + 1), kJoinerSteamId, false);

    // A joining player only keeps a token: it neither downloads nor uploads.
    ASSERT_TRUE(StepUntil(link, kHostOwner, nullptr, [] { return HasToken(); }));
    SaveHTTP::Download();
    EXPECT_TRUE(SaveHTTP::IsIdle());
    ASSERT_TRUE(link.SendReport(Report(e_ReportSignedIn, "")));

    // The host's rights message about this player, read as coming from the host's slot.
    Network::CNetworkRights rights;
    CTwoPlayers players(false);
    rights.SetConnection(&players);
    rights.Reset();
    ASSERT_TRUE(StepUntil(link, kHostOwner, nullptr, [&] { return FindReport(link, e_ReportRights) != nullptr; }));
    const std::vector<uint8_t> message = *FindReport(link, e_ReportRights);
    Network::CMemoryBufferIn in;
    ASSERT_TRUE(in.Push(message.data() + 1, static_cast<uint32_t>(message.size() - 1)));
    in.BeginRead();
    EXPECT_TRUE(rights.ReadMessage(in, kHostOwner));
    const bool bRights = rights.HasRight(kJoinerOwner, 7) && rights.HasRight(kJoinerOwner, 11) &&
                         !rights.HasRight(kJoinerOwner, 0) && !rights.HasRight(kJoinerOwner, 5);

    // The host quit: this process hosts, takes the lock and downloads the camp.
    ASSERT_TRUE(StepUntil(link, kHostOwner, nullptr, [&] { return FindReport(link, e_ReportHost) != nullptr; }));
    m_bHost = true;
    m_nHostOwner = kJoinerOwner;
    SaveHTTP::StartHosting(SCloudLock());
    SaveHTTP::Download();
    ASSERT_TRUE(StepUntil(link, kHostOwner, nullptr, [this] { return !m_Loaded.empty(); }));
    const uint64_t nHolder = SaveHTTP::GetLock().PlatformId; // the record is packed
    EXPECT_EQ(nHolder, kJoinerSteamId);
    EXPECT_TRUE(m_Errors.empty());
    std::vector<uint8_t> report{e_ReportCamp, static_cast<uint8_t>(bRights ? 1 : 0)};
    report.insert(report.end(), m_Loaded.back().begin(), m_Loaded.back().end());
    ASSERT_TRUE(link.SendReport(report));
    while (link.Pump(kHostOwner, 100) && !Expired(end))
    {
    }
}
