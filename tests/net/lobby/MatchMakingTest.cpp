// The lobby data's text forms: base64 of the binary properties, property keys and decimal Steam ids; the
// room record of a lobby with more members than it holds.
#include "tests/net/lobby/LoopbackHub.h"
#include "tests/net/lobby/RawHubUser.h"
#include "tests/net/NetworkTableFixture.h"
#include "net/connection/WDM2Connection.h"
#include "net/lobby/LobbyController.h"
#include "net/lobby/MatchMaking.h"
#include "net/lobby/RoomEvents.h"
#include "net/object/NetworkLayer.h"
#include "net/object/NetworkState.h"
#include "net/socket/SocketManagerSteam.h"
#include "support/LogCapture.h"
#include "platform/socket/SocketPC.h"
#include "platform/steam/SteamPC.h"
#include "platform/steam/SteamPC_local.h"
#include "support/RunFolder.h"
#include "ThreadWait.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
using nettest::CRawHubUser;

TEST(MatchMakingText, Base64HasNoPaddingAndItsDecoderSkipsWhatIsNotInTheAlphabet)
{
    char sText[16];
    const uint8_t aThree[] = {0x00, 0x10, 0x83};
    EXPECT_EQ(MatchMaking::Base64Encode(aThree, 3, sText, sizeof(sText)), 4u);
    EXPECT_STREQ(sText, "ABCD");
    EXPECT_EQ(MatchMaking::Base64Encode(aThree, 2, sText, sizeof(sText)), 3u);
    EXPECT_STREQ(sText, "ABA");
    EXPECT_EQ(MatchMaking::Base64Encode(aThree, 3, sText, 3), 0u) << "no room";

    uint8_t aOut[8] = {};
    EXPECT_EQ(MatchMaking::Base64Decode("AB CD==", aOut, sizeof(aOut)), 3u);
    EXPECT_EQ(std::memcmp(aOut, aThree, 3), 0);
    EXPECT_EQ(MatchMaking::Base64Decode("ABA", aOut, sizeof(aOut)), 2u);
    EXPECT_EQ(std::memcmp(aOut, aThree, 2), 0);

    // Every byte value goes there and back; a longer text than the buffer is cut and says so.
    uint8_t aAll[256];
    for (int i = 0; i < 256; ++i)
        aAll[i] = uint8_t(i);
    char sLong[400];
    ASSERT_EQ(MatchMaking::Base64Encode(aAll, 256, sLong, sizeof(sLong)), 342u);
    uint8_t aBack[MatchMaking::kBinPropertyMax] = {};
    bool bCut = false;
    EXPECT_EQ(MatchMaking::Base64Decode(sLong, aBack, MatchMaking::kBinPropertyMax, &bCut), MatchMaking::kBinPropertyMax);
    EXPECT_TRUE(bCut);
    EXPECT_EQ(std::memcmp(aBack, aAll, MatchMaking::kBinPropertyMax), 0);
}

TEST(MatchMakingText, SteamIdTextsAreDigitsOnlyAndNeverOverflow)
{
    struct SCase
    {
        const char* pText;
        bool bOk;
        uint64_t nValue;
    };
    const SCase aCases[] = {
        {"76561197960287930", true, 76561197960287930ull},
        {"18446744073709551615", true, 18446744073709551615ull},
        {"18446744073709551616", false, 0},
        {"99999999999999999999999", false, 0},
        {"12a4", false, 0},
        {"-5", false, 0},
        {" 7", false, 0},
        {"", false, 0},
    };
    for (const SCase& c : aCases)
    {
        uint64_t nValue = 0;
        EXPECT_EQ(MatchMaking::Int64FromText(c.pText, uint32_t(std::strlen(c.pText)), &nValue), c.bOk) << c.pText;
        if (c.bOk)
        {
            EXPECT_EQ(nValue, c.nValue) << c.pText;
        }
    }
    const std::string sTooLong(1024, '1');
    uint64_t nValue = 0;
    EXPECT_FALSE(MatchMaking::Int64FromText(sTooLong.c_str(), uint32_t(sTooLong.size()), &nValue));
    char sKey[16];
    MatchMaking::FormatLobbyKey(sKey, sizeof(sKey), "Int_", 12);
    EXPECT_STREQ(sKey, "Int_12");
}
class MatchMakingRoom : public ::testing::Test
{
protected:
    void TearDown() override
    {
        MatchMaking::Room::ResetRequests();
        SteamApiShutdown();
    }
};

// What a lobby tells its event manager.
class CEnteredRooms final : public MatchMaking::Room::EventManager
{
public:
    void OnEnter(MatchMaking::Room::InternalInfoRoom& room) override { m_Entered.push_back(room.GetId()); }
    void OnLeft(MatchMaking::Room::InternalInfoRoom&) override { ++m_nLeft; }
    void OnRemoved(MatchMaking::Room::InternalInfoRoom& room) override { m_Removed.push_back(room.GetId()); }
    void OnMemberEntered(MatchMaking::Room::InternalInfoRoom&, const MatchMaking::User::MemberInfoSteam& member) override
    {
        m_MembersIn.push_back(member.nSteamId);
    }
    void OnMemberLeft(MatchMaking::Room::InternalInfoRoom&, const MatchMaking::User::MemberInfoSteam& member) override
    {
        m_MembersOut.push_back(member.nSteamId);
    }
    void OnMemberAddress(MatchMaking::Room::InternalInfoRoom&, uint64_t nId, bool, const char* pAddress, int32_t,
                         int32_t) override
    {
        m_Addresses.push_back(std::to_string(nId) + "=" + pAddress);
    }
    std::vector<uint64_t> m_Entered, m_Removed, m_MembersIn, m_MembersOut;
    std::vector<std::string> m_Addresses;
    int m_nLeft = 0;
};

constexpr uint64_t kHubFirstLobby = 0x0186000000000001ull;

TEST_F(MatchMakingRoom, TheCreatorEntersTheLobbyItMade)
{
    const nettest::CLoopbackHub hub;
    ASSERT_NO_FATAL_FAILURE(hub.SignIn(7001));
    CEnteredRooms events;
    MatchMaking::Room::SCreateParams params;
    params.nMaxMembers = 4;
    params.pEvents = &events;
    ASSERT_NO_FATAL_FAILURE(nettest::CreateLobby(params));
    const MatchMaking::Room::InternalInfoRoom* pRoom = MatchMaking::Room::GetSession(0);
    ASSERT_NE(pRoom, nullptr);
    EXPECT_EQ(events.m_Entered, (std::vector<uint64_t>{pRoom->GetId()})) << "entered once, the lobby made";
}

// What the game was told of accepted invitations, and the invitation stored then.
struct SInvitationsHeard
{
    int nHeard = 0;
    uint64_t nStoredLobby = 0;
    int32_t nStoredKind = -1;
};
SInvitationsHeard s_Invitations; // main thread

void HearInvitation()
{
    ++s_Invitations.nHeard;
    Network::GetStoredLobbyInvite(s_Invitations.nStoredLobby, s_Invitations.nStoredKind);
}

// A member of a lobby invites this user over the hub: the join request reaches the game as the invitation
// to that lobby, stored as this game's invitation, and the game is told at once.
TEST_F(MatchMakingRoom, AnInvitationFromALobbyMemberBecomesTheGamesJoinRequest)
{
    s_Invitations = {};
    const Network::FInvitationAccepted pfnBefore = Network::SetInvitationAcceptedHandler(&HearInvitation);
    struct SRestore
    {
        Network::FInvitationAccepted pfn;
        ~SRestore()
        {
            Network::SetInvitationAcceptedHandler(pfn);
            Network::SetInviteJoinPending(0);
        }
    } restore{pfnBefore};

    constexpr uint64_t kSelf = 7001, kFriend = 7200;
    const nettest::CLoopbackHub hub;
    ASSERT_NO_FATAL_FAILURE(hub.SignIn(kSelf));
    MatchMaking::Room::SCreateParams params;
    params.nMaxMembers = 4;
    ASSERT_NO_FATAL_FAILURE(nettest::CreateLobby(params));
    const uint64_t nLobby = MatchMaking::Room::GetSession(0)->GetId();
    EXPECT_TRUE(Network::CLobbyController::Get().InviteToLobby(kFriend)) << "our lobby's invitation goes out";

    Network::ClearJoinRequest();
    CRawHubUser other(hub.GetPort(), kFriend);
    ASSERT_TRUE(other.Join(nLobby));
    ASSERT_TRUE(other.Invite(nLobby, kSelf));
    ASSERT_TRUE(nettest::RunCallbacksUntil([&] { return Network::GetInviteState().nJoinPending != 0; }));
    EXPECT_EQ(Network::GetInviteState().nLobbyId, nLobby) << "the lobby the friend invited us to";
    EXPECT_EQ(s_Invitations.nHeard, 1) << "the game is told of the invitation";
    EXPECT_EQ(s_Invitations.nStoredLobby, nLobby);
    EXPECT_EQ(s_Invitations.nStoredKind, Network::kInviteJoinVersion) << "this game's invitation";
    Network::ClearJoinRequest();

    // A join request without its lobby is reported and tells the game nothing.
    Network::OnJoinRequest(false, 0);
    EXPECT_EQ(s_Invitations.nHeard, 1);
    EXPECT_EQ(Network::GetInviteState().nJoinPending, 0);
}

// The invite dialog as the lobby controller hands it to the game.
struct SInviteDialogSeen
{
    int nShown = 0;
    uint64_t nLobby = 0;
    std::vector<uint64_t> users;
};
SInviteDialogSeen s_InviteDialog; // main thread

void SeeInviteDialog(uint64_t nLobby, const uint64_t* pUsers, int32_t nUsers)
{
    ++s_InviteDialog.nShown;
    s_InviteDialog.nLobby = nLobby;
    s_InviteDialog.users.assign(pUsers, pUsers + nUsers);
}

uint64_t ReadU64(const std::vector<uint8_t>& body, size_t nAt)
{
    uint64_t n = 0;
    for (size_t i = 0; i < 8 && nAt + i < body.size(); ++i)
        n |= uint64_t(body[nAt + i]) << (8 * i);
    return n;
}

// The invite dialog offers the players this user played with, the most recent first, the lobby's members
// left out; the one chosen is handed the lobby's join request by the hub. Without the platform's client the
// dialog opens at once with nobody to offer.
TEST_F(MatchMakingRoom, TheInviteDialogOffersRecentPlayersOutsideTheLobbyAndTheChosenOneIsAskedToJoin)
{
    constexpr uint64_t kSelf = 7001, kFriend = 7200, kMember = 7300, kAway = 7400;
    s_InviteDialog = {};
    Network::CLobbyController& controller = Network::CLobbyController::Get();
    struct SRestore
    {
        Network::CLobbyController::FShowInviteDialog pfn;
        ~SRestore()
        {
            Network::CLobbyController::SetInviteDialog(pfn);
            Network::CLobbyController::Get().Reset();
        }
    } restore{Network::CLobbyController::SetInviteDialog(&SeeInviteDialog)};
    EXPECT_FALSE(controller.OpenInviteDialog()) << "no lobby";

    const nettest::CLoopbackHub hub;
    ASSERT_NO_FATAL_FAILURE(hub.SignIn(kSelf));
    MatchMaking::Room::SCreateParams params;
    params.nMaxMembers = 4;
    ASSERT_NO_FATAL_FAILURE(nettest::CreateLobby(params));
    MatchMaking::Room::InternalInfoRoom* pRoom = MatchMaking::Room::GetSession(0);
    const uint64_t nLobby = pRoom->GetId();
    CRawHubUser member(hub.GetPort(), kMember), invited(hub.GetPort(), kFriend);
    ASSERT_TRUE(member.Join(nLobby));
    ASSERT_TRUE(nettest::RunCallbacksUntil([&] { return pRoom->FindMember(kMember) >= 0; }));
    const uint64_t aPlayed[] = {kFriend, kMember, kAway};
    MatchMaking::AddPlayedWith(aPlayed, 3);

    ASSERT_TRUE(controller.OpenInviteDialog());
    ASSERT_TRUE(nettest::RunCallbacksUntil([&] {
        controller.Update();
        return s_InviteDialog.nShown > 0;
    }));
    EXPECT_EQ(s_InviteDialog.nShown, 1);
    EXPECT_EQ(s_InviteDialog.nLobby, nLobby);
    EXPECT_EQ(s_InviteDialog.users, (std::vector<uint64_t>{kAway, kFriend})) << "most recent first, no member";
    EXPECT_EQ(controller.GetPendingInviteLobby(), 0u);

    ASSERT_TRUE(controller.InviteToLobby(s_InviteDialog.users[1]));
    std::vector<uint8_t> request;
    ASSERT_TRUE(invited.WaitForFrame(e_HubLobbyJoinRequested, &request));
    ASSERT_EQ(request.size(), 16u);
    EXPECT_EQ(ReadU64(request, 0), nLobby);
    EXPECT_EQ(ReadU64(request, 8), kSelf) << "from the member who invited";

    SteamApiShutdown();
    ASSERT_TRUE(controller.OpenInviteDialog());
    EXPECT_EQ(s_InviteDialog.nShown, 2) << "no client to ask: shown at once";
    EXPECT_TRUE(s_InviteDialog.users.empty());
}

// A Steam stream of this user (kSelf) to a peer of the hub (kPeer), its session accepted, with the network up.
class MatchMakingStream : public MatchMakingRoom
{
protected:
    static constexpr uint64_t kSelf = 7001, kPeer = 7300;
    void SetUp() override
    {
        MatchMakingRoom::SetUp();
        m_Hub.emplace();
        ASSERT_NO_FATAL_FAILURE(m_Hub->SignIn(kSelf));
        ASSERT_TRUE(SteamAcceptP2PSessionWithUser(kPeer));
        m_pManager = &Network::GetSocketManagerSteamImpl();
        m_nStream = m_pManager->RegisterSocket(nullptr);
        ASSERT_GE(m_nStream, 0);
        ASSERT_TRUE(m_pManager->CreateStream(m_nStream, 0));
        ASSERT_TRUE(m_pManager->Connect(m_nStream, std::to_string(kPeer).c_str(), 0));
        SetNetworkState(1, 0);
    }
    void TearDown() override
    {
        if (m_nStream >= 0)
        {
            ResetNetworkState();
            m_pManager->Close(m_nStream);
            m_pManager->UnregisterSocket(m_nStream);
        }
        m_Hub.reset();
        MatchMakingRoom::TearDown();
    }
    uint16_t GetHubPort() const { return m_Hub->GetPort(); }
    std::optional<nettest::CLoopbackHub> m_Hub;
    Network::SocketManagerSteam* m_pManager = nullptr;
    int32_t m_nStream = -1;
};

// A peer's packet larger than the whole poll arena could never be taken: it is dropped (logged) instead of
// holding every later packet of its channel back.
TEST_F(MatchMakingStream, APacketLargerThanThePollArenaIsDroppedAndTheChannelFlowsOn)
{
    Network::SocketManagerSteam& manager = *m_pManager;
    const int32_t nStream = m_nStream;

    CRawHubUser peer(GetHubPort(), kPeer);
    ASSERT_TRUE(peer.SendTo(kSelf, 0, std::vector<uint8_t>(Network::kSteamArenaBytes, 0xAB)));
    ASSERT_TRUE(peer.SendTo(kSelf, 0, {1, 2, 3}));
    std::string log;
    bool bReadable = false;
    log = testsupport::CaptureLog([&] {
        bReadable = nettest::RunCallbacksUntil([&] {
            manager.Poll();
            return manager.IsReadable(nStream);
        });
    });
    ASSERT_TRUE(bReadable) << "the small packet behind the large one arrives";
    uint8_t aBytes[16] = {};
    EXPECT_EQ(manager.Receive(nStream, aBytes, sizeof(aBytes)), 3);
    EXPECT_EQ(aBytes[0], 1);
    EXPECT_EQ(aBytes[2], 3);
    EXPECT_NE(log.find("dropped (larger than"), std::string::npos) << log;

}

// One Poll reads up to its 1 MB budget: after a first packet, a packet of exactly the budget left less
// its 16-byte node is still read in the same Poll; one byte more waits for the next Poll.
TEST_F(MatchMakingStream, APacketOfTheBudgetLeftLessItsNodeIsReadAndOneByteMoreWaits)
{
    Network::SocketManagerSteam& manager = *m_pManager;
    const int32_t nStream = m_nStream;
    CRawHubUser peer(GetHubPort(), kPeer);

    constexpr uint32_t kFirst = 1000;
    constexpr uint32_t kBudgetLeft = Network::kSteamArenaBytes - (kFirst + Network::kSteamNodeBytes);
    for (const uint32_t nExtra : {0u, 1u})
    {
        const uint32_t nSecond = kBudgetLeft - Network::kSteamNodeBytes + nExtra;
        ASSERT_TRUE(peer.SendTo(kSelf, 0, std::vector<uint8_t>(kFirst, 0x11)));
        ASSERT_TRUE(peer.SendTo(kSelf, 0, std::vector<uint8_t>(nSecond, 0x22)));
        // The hub keeps one peer's packets in order: once the datagram behind them is here, both are.
        ASSERT_TRUE(peer.SendTo(kSelf, 1, {9}));
        uint32_t nSize = 0;
        ASSERT_TRUE(nettest::RunCallbacksUntil([&] { return SteamIsP2PPacketAvailable(&nSize, 1); }));
        uint8_t nMarker = 0;
        uint32_t nRead = 0;
        uint64_t nSender = 0;
        ASSERT_TRUE(SteamReadP2PPacket(&nMarker, 1, &nRead, &nSender, 1)); // the budget may leave it unread
        manager.Poll();
        ASSERT_TRUE(manager.IsReadable(nStream));
        std::vector<uint8_t> bytes(Network::kSteamArenaBytes);
        ASSERT_EQ(manager.Receive(nStream, bytes.data(), kFirst), int32_t(kFirst));
        EXPECT_EQ(manager.IsReadable(nStream) != 0, nExtra == 0) << "second packet of " << nSecond << " bytes";
        if (nExtra != 0)
            manager.Poll();
        ASSERT_TRUE(manager.IsReadable(nStream)) << "the next Poll reads it";
        ASSERT_EQ(manager.Receive(nStream, bytes.data(), uint32_t(bytes.size())), int32_t(nSecond));
        EXPECT_EQ(bytes[nSecond - 1], 0x22);
        EXPECT_FALSE(manager.IsReadable(nStream));
    }

}

TEST_F(MatchMakingRoom, ALobbyOfMoreThan32MembersKeepsTheFirst32)
{
    constexpr uint64_t kHost = 7001, kFirstJoiner = 7100;
    const nettest::CLoopbackHub hub;
    ASSERT_NO_FATAL_FAILURE(hub.SignIn(kHost));
    MatchMaking::Room::SCreateParams params;
    params.nMaxMembers = 40;
    ASSERT_NO_FATAL_FAILURE(nettest::CreateLobby(params));
    MatchMaking::Room::InternalInfoRoom* pRoom = MatchMaking::Room::GetSession(0);
    ASSERT_NE(pRoom, nullptr);

    // 33 others join: 34 members, two more than the room's records.
    std::vector<std::unique_ptr<CRawHubUser>> users;
    for (uint64_t i = 0; i < 33; ++i)
    {
        users.push_back(std::make_unique<CRawHubUser>(hub.GetPort(), kFirstJoiner + i));
        ASSERT_TRUE(users.back()->Join(pRoom->GetId()));
    }
    ASSERT_TRUE(nettest::RunCallbacksUntil([&] { return SteamGetNumLobbyMembers(pRoom->GetId()) == 34; }));
    pRoom->Refresh(pRoom->GetId());
    ASSERT_EQ(pRoom->GetNumMembers(), 32) << "the first 32 of 34 kept";
    EXPECT_EQ(pRoom->GetMember(0)->nSteamId, kHost);
    EXPECT_EQ(pRoom->GetLocalMember(), pRoom->GetMember(0));
    EXPECT_EQ(pRoom->GetOwnerMember(), pRoom->GetMember(0));
    ASSERT_NE(pRoom->GetMember(31), nullptr);
    EXPECT_EQ(pRoom->GetMember(31)->nSteamId, kFirstJoiner + 30);
    EXPECT_STREQ(pRoom->GetMember(31)->sAddress, std::to_string(kFirstJoiner + 30).c_str());
    EXPECT_EQ(pRoom->GetMember(32), nullptr) << "the 33rd member is not kept";
    EXPECT_EQ(pRoom->FindMember(kFirstJoiner + 31), -1);
    EXPECT_EQ(pRoom->FindMember(kFirstJoiner + 32), -1);
}
// A lobby another user owns: this user finds it, joins it and learns the owner's address as it enters;
// the owner bans it: the room is told it was removed, and its next join is refused as banned.
TEST_F(MatchMakingRoom, AMemberTheOwnerBansIsRemovedAndRefusedAtItsNextJoin)
{
    constexpr uint64_t kSelf = 7001, kOwner = 7500;
    const nettest::CLoopbackHub hub;
    ASSERT_NO_FATAL_FAILURE(hub.SignIn(kSelf));
    CRawHubUser owner(hub.GetPort(), kOwner);
    ASSERT_TRUE(owner.Create());
    MatchMaking::Room::SearchRoom search;
    ASSERT_NO_FATAL_FAILURE(nettest::FindLobbies(search));
    ASSERT_EQ(search.GetResult(0)->GetId(), kHubFirstLobby);

    CEnteredRooms events;
    MatchMaking::Room::SJoinParams join;
    join.nLobbyId = kHubFirstLobby;
    join.pEvents = &events;
    int32_t nStatus = 0;
    ASSERT_TRUE(MatchMaking::Room::Join(join, &nStatus));
    ASSERT_TRUE(nettest::RunCallbacksUntil([&] { return !events.m_Entered.empty(); }));
    EXPECT_EQ(nStatus, 2);
    EXPECT_EQ(events.m_Addresses, (std::vector<std::string>{"7500=7500"})) << "the owner's address, once";
    EXPECT_FALSE(MatchMaking::Room::RemoveMember(kOwner, true)) << "only the owner removes";

    ASSERT_TRUE(owner.Remove(kHubFirstLobby, kSelf, true));
    ASSERT_TRUE(nettest::RunCallbacksUntil([&] { return !events.m_Removed.empty(); }));
    EXPECT_EQ(events.m_Removed, (std::vector<uint64_t>{kHubFirstLobby}));
    EXPECT_EQ(events.m_nLeft, 0) << "removed, not left";
    MatchMaking::Room::Leave(kHubFirstLobby, nullptr);

    nStatus = 0;
    std::string log;
    log = testsupport::CaptureLog([&] {
        ASSERT_TRUE(MatchMaking::Room::Join(join, &nStatus));
        ASSERT_TRUE(nettest::RunCallbacksUntil([&] { return nStatus != 1; }));
    });
    EXPECT_EQ(nStatus, 3) << "a banned user is refused";
    EXPECT_NE(log.find("SteamMatchmaking()->OnLobbyJoin() failled: 0x00060006"), std::string::npos) << log;
    EXPECT_EQ(events.m_Entered.size(), 1u);
}

// The owner kicks a member: every member sees it leave once (kicked), and it may join again.
TEST_F(MatchMakingRoom, TheOwnerKicksAMemberWhoMayComeBack)
{
    constexpr uint64_t kSelf = 7001, kMember = 7600;
    const nettest::CLoopbackHub hub;
    ASSERT_NO_FATAL_FAILURE(hub.SignIn(kSelf));
    CEnteredRooms events;
    MatchMaking::Room::SCreateParams params;
    params.nMaxMembers = 4;
    params.pEvents = &events;
    int32_t nStatus = 0;
    ASSERT_TRUE(MatchMaking::Room::Create(params, &nStatus));
    ASSERT_TRUE(nettest::RunCallbacksUntil([&] { return !events.m_Entered.empty(); }));
    EXPECT_TRUE(events.m_Addresses.empty()) << "the owner has no owner's address to learn";
    const uint64_t nLobby = events.m_Entered[0];

    CRawHubUser member(hub.GetPort(), kMember);
    ASSERT_TRUE(member.Join(nLobby));
    ASSERT_TRUE(nettest::RunCallbacksUntil([&] { return !events.m_MembersIn.empty(); }));
    EXPECT_EQ(events.m_Addresses, (std::vector<std::string>{"7600=7600"}));
    EXPECT_FALSE(MatchMaking::Room::RemoveMember(kSelf, false)) << "never the owner itself";
    EXPECT_FALSE(MatchMaking::Room::RemoveMember(7777, false)) << "nobody of that id";
    ASSERT_TRUE(MatchMaking::Room::RemoveMember(kMember, false));
    ASSERT_TRUE(nettest::RunCallbacksUntil([&] { return !events.m_MembersOut.empty(); }));
    EXPECT_EQ(events.m_MembersOut, (std::vector<uint64_t>{kMember})) << "one leave for the kick";

    ASSERT_TRUE(member.Join(nLobby));
    ASSERT_TRUE(nettest::RunCallbacksUntil([&] { return events.m_MembersIn.size() == 2; }));
    EXPECT_EQ(SteamGetNumLobbyMembers(nLobby), 2) << "a kicked member comes back";
}

// A member of the local lobby who sends first has its session accepted and its packet taken; a user in
// no lobby of this peer is not accepted and what it sent is let go.
TEST_F(MatchMakingRoom, AMembersSessionIsAcceptedAndAStrangersIsNot)
{
    constexpr uint64_t kSelf = 7001, kMember = 7600, kStranger = 7700;
    const nettest::CLoopbackHub hub;
    ASSERT_NO_FATAL_FAILURE(hub.SignIn(kSelf));
    Network::GetSocketManagerSteamImpl(); // its session-request handler asks the lobby
    CEnteredRooms events;
    MatchMaking::Room::SCreateParams params;
    params.pEvents = &events;
    int32_t nStatus = 0;
    ASSERT_TRUE(MatchMaking::Room::Create(params, &nStatus));
    ASSERT_TRUE(nettest::RunCallbacksUntil([&] { return !events.m_Entered.empty(); }));
    CRawHubUser member(hub.GetPort(), kMember), stranger(hub.GetPort(), kStranger);
    ASSERT_TRUE(member.Join(events.m_Entered[0]));
    ASSERT_TRUE(nettest::RunCallbacksUntil([&] { return !events.m_MembersIn.empty(); }));

    ASSERT_TRUE(stranger.SendTo(kSelf, 0, {4}));
    std::string log;
    ASSERT_TRUE(testwait::WaitUntil([&] {
        log += testsupport::CaptureLog([] { SteamApiRunCallbacks(); });
        return log.find("Session request from 7700 refused") != std::string::npos;
    }));
    ASSERT_TRUE(member.SendTo(kSelf, 0, {1, 2, 3}));
    uint32_t nSize = 0;
    ASSERT_TRUE(nettest::RunCallbacksUntil([&] { return SteamIsP2PPacketAvailable(&nSize, 0); }));
    uint8_t aBytes[8] = {};
    uint32_t nRead = 0;
    uint64_t nSender = 0;
    ASSERT_TRUE(SteamReadP2PPacket(aBytes, sizeof(aBytes), &nRead, &nSender, 0));
    EXPECT_EQ(nSender, kMember) << "the member's packet, taken without a send of ours";
    EXPECT_EQ(nRead, 3u);
    SteamApiRunCallbacks();
    EXPECT_FALSE(SteamIsP2PPacketAvailable(&nSize, 0)) << "nothing of the stranger";
}

// A request's answer that cannot be read fails the request (status 3, reported) instead of leaving it
// running for good.
TEST_F(MatchMakingRoom, AnUnreadableAnswerFailsItsRequest)
{
    const nettest::CLoopbackHub hub;
    ASSERT_NO_FATAL_FAILURE(hub.SignIn(7001));
    int32_t nStatus = 0;
    std::string log;
    // The hub's own answer comes a round trip later than the unreadable one made here; should it win
    // anyway, the lobby is left and the request made again.
    for (int nAttempt = 0; nAttempt < 10 && nStatus != 3; ++nAttempt)
    {
        const uint32_t nCall = SteamRequestLobbyList(nullptr, 0, 1) + 1; // call numbers follow each other
        ASSERT_TRUE(MatchMaking::Room::Create(MatchMaking::Room::SCreateParams{}, &nStatus));
        ASSERT_EQ(nStatus, 1);
        const std::vector<uint8_t> cut = {e_HubLobbyCall, uint8_t(nCall), uint8_t(nCall >> 8), uint8_t(nCall >> 16),
                                          uint8_t(nCall >> 24), 1, 2};
        log = testsupport::CaptureLog([&] {
            SteamHubReadLobbyFrame(cut);
            ASSERT_TRUE(nettest::RunCallbacksUntil([&] { return nStatus != 1; }));
        });
        if (nStatus == 2)
            MatchMaking::Room::Leave(MatchMaking::Room::GetSession(0)->GetId(), nullptr);
    }
    EXPECT_EQ(nStatus, 3);
    EXPECT_NE(log.find("SteamMatchmaking()->CreateLobby() failled: 0x00080003"), std::string::npos) << log;
    EXPECT_EQ(MatchMaking::Room::GetSession(0), nullptr) << "the slot is free again";
}

// What the hub sends that cannot be read, or names a lobby no request holds, is reported with its code
// and read no further.
TEST_F(MatchMakingRoom, LobbyNoticesWithoutDataOrSessionAreReported)
{
    const nettest::CLoopbackHub hub;
    ASSERT_NO_FATAL_FAILURE(hub.SignIn(7001));
    CRawHubUser owner(hub.GetPort(), 7500);
    ASSERT_TRUE(owner.Create());
    MatchMaking::Room::SearchRoom search; // also puts the lobby callbacks in place
    ASSERT_NO_FATAL_FAILURE(nettest::FindLobbies(search));

    // A lobby entered that no request slot holds (joined outside the requests).
    std::string log;
    ASSERT_NE(SteamJoinLobby(kHubFirstLobby), 0u);
    ASSERT_TRUE(testwait::WaitUntil([&] {
        log += testsupport::CaptureLog([] { SteamApiRunCallbacks(); });
        return log.find("GlobalEventManager::OnLobbyEnter no session() failled: 0x00080006") != std::string::npos;
    })) << log;

    // A join's answer that cannot be read: the enter notice has no data. (Should the hub's own answer
    // come first, the join is made again.)
    bool bNoData = false;
    for (int nAttempt = 0; nAttempt < 10 && !bNoData; ++nAttempt)
    {
        const uint32_t nCall = SteamJoinLobby(0x999);
        ASSERT_NE(nCall, 0u);
        const std::vector<uint8_t> cut = {e_HubLobbyCall, uint8_t(nCall), uint8_t(nCall >> 8), uint8_t(nCall >> 16),
                                          uint8_t(nCall >> 24), 1};
        log = testsupport::CaptureLog([&] {
            SteamHubReadLobbyFrame(cut);
            SteamApiRunCallbacks();
        });
        bNoData = log.find("GlobalEventManager::OnLobbyEnter() failled: 0x00080005") != std::string::npos;
    }
    EXPECT_TRUE(bNoData) << log;

    // A member change that cannot be read.
    log = testsupport::CaptureLog([&] {
        SteamHubReadLobbyFrame({e_HubLobbyChat, 1, 2, 3, 4, 5});
        SteamApiRunCallbacks();
    });
    EXPECT_NE(log.find("SteamMatchmaking()->OnLobbyChatUpdate() failled: 0x00080007"), std::string::npos) << log;
}

// The host's Init names its lobby; a player linked to the host without it (a direct link, an invitation
// by Steam id) enters that lobby as it is admitted, with the game's room events.
class HostLobbyInInit : public nettest::CNetworkTableTest
{
protected:
    void TearDown() override
    {
        MatchMaking::Room::ResetRequests();
        SteamApiShutdown();
        nettest::CNetworkTableTest::TearDown();
    }
    static std::vector<uint8_t> Message(int32_t nId, const std::vector<uint8_t>& fields)
    {
        std::vector<uint8_t> bytes(4);
        std::memcpy(bytes.data(), &nId, 4);
        bytes.insert(bytes.end(), fields.begin(), fields.end());
        return bytes;
    }
    template <class T> static void Put(std::vector<uint8_t>& bytes, T value)
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), p, p + sizeof(T));
    }
    static std::vector<uint8_t> Identity(uint64_t nSteamId, uint8_t nOwner)
    {
        std::vector<uint8_t> b;
        Put(b, int32_t(0));
        Put(b, nSteamId);
        b.push_back(nOwner);
        b.insert(b.end(), 3 + 8, 0);
        return b;
    }
    static void Deliver(uint8_t nSlot, const std::vector<uint8_t>& bytes)
    {
        Network::DeliverChannelMessage(nSlot, "CWDM2Connection", bytes.data(), uint32_t(bytes.size()));
    }
};

TEST_F(HostLobbyInInit, TheHostsInitNamesItsLobby)
{
    constexpr uint64_t kSelf = 7001;
    const nettest::CLoopbackHub hub;
    ASSERT_NO_FATAL_FAILURE(hub.SignIn(kSelf));
    OpenPeer(0);

    // As the host, in its own lobby: the Init it sends names that lobby.
    {
        ASSERT_NO_FATAL_FAILURE(nettest::CreateLobby(MatchMaking::Room::SCreateParams{}));
        Network::CWDM2Connection host(4);
        host.SetMaxPlayers(8);
        host.InitForHosting(0, kSelf);
        std::vector<uint8_t> connect = Identity(9000, 255);
        Put(connect, Network::kProtocolVersion);
        Deliver(0, Message(Network::CWDM2Connection::e_MsgConnect, connect));
        std::vector<uint8_t> init;
        for (const Network::SChannelMessage& m : Network::TakeChannelMessages(0))
            if (m.sObject == "CWDM2Connection" && m.Bytes.size() >= 4 && m.Bytes[0] == Network::CWDM2Connection::e_MsgInit)
                init = m.Bytes;
        ASSERT_EQ(init.size(), 4u + 1 + 4 + 4 + 8);
        uint64_t nLobby = 0;
        std::memcpy(&nLobby, init.data() + 13, 8);
        EXPECT_EQ(nLobby, kHubFirstLobby) << "the host's lobby";
    }
}

TEST_F(HostLobbyInInit, ThePlayerAdmittedWithoutTheLobbyEntersTheHostsLobby)
{
    constexpr uint64_t kSelf = 7001, kOwner = 7500;
    const nettest::CLoopbackHub hub;
    ASSERT_NO_FATAL_FAILURE(hub.SignIn(kSelf));
    OpenPeer(0);
    // A joiner linked straight to a host that owns a lobby: the host's Init takes it there.
    CRawHubUser owner(hub.GetPort(), kOwner);
    ASSERT_TRUE(owner.Create());
    constexpr uint64_t kOwnersLobby = kHubFirstLobby;
    {
        // The owner's lobby is on the hub before the host's Init names it.
        MatchMaking::Room::SearchRoom search;
        ASSERT_NO_FATAL_FAILURE(nettest::FindLobbies(search));
    }
    Network::CWDM2Connection joiner(4);
    joiner.SetMaxPlayers(8);
    joiner.InitForJoining(0, kSelf);
    std::vector<uint8_t> connect = Identity(kOwner, 0);
    Put(connect, Network::kProtocolVersion);
    Deliver(0, Message(Network::CWDM2Connection::e_MsgConnect, connect));
    std::vector<uint8_t> init;
    init.push_back(1);
    Put(init, 42.0f);
    Put(init, int32_t(2));
    Put(init, kOwnersLobby);
    Deliver(0, Message(Network::CWDM2Connection::e_MsgInit, init));
    EXPECT_EQ(GetLocalPeerId(), 1);
    ASSERT_TRUE(nettest::RunCallbacksUntil([&] { return Network::Game::Get().IsInRoom(); }));
    const MatchMaking::Room::InternalInfoRoom* pRoom = MatchMaking::Room::GetSession(0);
    ASSERT_NE(pRoom, nullptr);
    EXPECT_EQ(pRoom->GetId(), kOwnersLobby);
    ASSERT_NE(pRoom->GetOwnerMember(), nullptr);
    EXPECT_EQ(pRoom->GetOwnerMember()->nSteamId, kOwner);
    Network::Game::Get().LeaveRoom();
    EXPECT_FALSE(Network::Game::Get().IsInRoom());
}
} // namespace
