// The camp settings as the host's peer sends them: taken from the host only, and only within what a camp may
// be set to; a record outside that range changes nothing and says so in the log.
#include "net/session/NetworkCampParams.h"
#include "net/session/NetworkSessions.h"
#include "support/LogCapture.h"
#include "tests/net/NetworkTableFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using Network::CNetworkCampParams;

class NetworkCampParamsTest : public nettest::CNetworkTableTest
{
protected:
    void SetUp() override
    {
        CNetworkTableTest::SetUp();
        SetLocalPeerId(1);
        OpenPeer(0); // the host
        OpenPeer(2);
        Network::CNetworkSessions::Get().SetPeerPresent(0, true);
        Network::CNetworkSessions::Get().SetPeerPresent(2, true);
        CNetworkCampParams& params = CNetworkCampParams::Get();
        params.Reset();
        params.Reattach(Network::kPeerUnassigned);
        params.SetOwner(Network::kPeerUnassigned);
    }
    void TearDown() override
    {
        Network::CNetworkSessions::Get().SetPeerPresent(0, false);
        Network::CNetworkSessions::Get().SetPeerPresent(2, false);
        CNetworkCampParams::Get().Reset();
        CNetworkTableTest::TearDown();
    }
    // The four settings as they travel: public, friendly fire, maximum players, default rights.
    static std::vector<uint8_t> Record(int32_t nPublic, int32_t nFriendlyFire, int32_t nPlayers, int32_t nRights)
    {
        const int32_t aValues[4] = {nPublic, nFriendlyFire, nPlayers, nRights};
        std::vector<uint8_t> bytes(sizeof(aValues));
        std::memcpy(bytes.data(), aValues, sizeof(aValues));
        return bytes;
    }
    static void Deliver(uint8_t nSender, const std::vector<uint8_t>& bytes)
    {
        Network::DeliverChannelMessage(nSender, "CNetworkCampParams", bytes.data(), uint32_t(bytes.size()));
    }
};

TEST_F(NetworkCampParamsTest, OnlyTheHostsSettingsWithinACampsRangeAreTaken)
{
    Deliver(0, Record(1, 50, 4, 2));
    const Network::SCampParams& params = CNetworkCampParams::GetParams();
    ASSERT_TRUE(CNetworkCampParams::Get().HasReceived());
    EXPECT_EQ(params.nFriendlyFirePercent, 50);
    EXPECT_EQ(params.nMaxPlayers, 4);
    EXPECT_EQ(params.nDefaultRights, 2);

    struct SCase
    {
        uint8_t nSender;
        int32_t nFriendlyFire, nPlayers, nRights;
        const char* pLog;
    };
    const SCase aCases[] = {
        {2, 80, 4, 2, "not the camp's owner"},
        {0, 100000, 4, 2, "out of range"},
        {0, -5, 4, 2, "out of range"},
        {0, 80, 0, 2, "out of range"},
        {0, 80, 1000, 2, "out of range"},
        {0, 80, 4, 7, "out of range"},
        {0, 80, 4, -1, "out of range"},
    };
    for (const SCase& c : aCases)
    {
        const std::string log = testsupport::CaptureLog([&] { Deliver(c.nSender, Record(1, c.nFriendlyFire, c.nPlayers, c.nRights)); });
        EXPECT_NE(log.find(c.pLog), std::string::npos) << c.nFriendlyFire << " " << c.nPlayers << " " << c.nRights << "\n" << log;
        EXPECT_EQ(params.nFriendlyFirePercent, 50) << "unchanged";
        EXPECT_EQ(params.nMaxPlayers, 4);
        EXPECT_EQ(params.nDefaultRights, 2);
    }
    // The edges of the range are settings a camp may have.
    Deliver(0, Record(0, 200, 32, 4));
    EXPECT_EQ(params.nFriendlyFirePercent, 200);
    EXPECT_EQ(params.nMaxPlayers, 32);
    EXPECT_EQ(params.nDefaultRights, 4);
}
} // namespace
