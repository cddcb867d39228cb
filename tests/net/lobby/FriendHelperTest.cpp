// Persona names: the users the friend list names, the local persona for the others, names bounded; a
// peer's platform user as the connection gives it, forgotten when the peer goes.
#include "net/lobby/FriendHelper.h"

#include "net/object/NetworkLayer.h"
#include "platform/steam/SteamPC.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
TEST(FriendHelper, NamedUsersKeepTheirNameBoundedAndOthersAnswerTheLocalPersona)
{
    FriendHelper::SetFriendName(76561190000000001ull, "Alice");
    // A hundred characters exceed the bound, so this name must come back cut to kMaxPersonaChars.
    FriendHelper::SetFriendName(76561190000000002ull, std::string(100, 'b').c_str());
    EXPECT_STREQ(FriendHelper::GetFriendName(76561190000000001ull), "Alice");
    EXPECT_EQ(std::strlen(FriendHelper::GetFriendName(76561190000000002ull)), FriendHelper::kMaxPersonaChars);
    // User 42 was never named. The expected persona is cut as well, since a longer one would come
    // back bounded.
    EXPECT_EQ(std::string(FriendHelper::GetFriendName(42)), std::string(SteamPersonaName()).substr(0, 64));
    FriendHelper::SetFriendName(76561190000000001ull, "");
    EXPECT_EQ(std::string(FriendHelper::GetFriendName(76561190000000001ull)), std::string(FriendHelper::GetFriendName(42)))
        << "an empty name forgets the user";
    FriendHelper::ClearFriendNames();
    // Compared with the cut form: against all 100 characters this would pass even if the name had
    // stayed.
    EXPECT_NE(std::string(FriendHelper::GetFriendName(76561190000000002ull)), std::string(100, 'b').substr(0, 64));
}

TEST(FriendHelper, APeersAccountsComeWithItsInfoAndGoWithIt)
{
    Network::CNetworkSessions& sessions = Network::CNetworkSessions::Get();
    constexpr uint8_t kPeer = 6;
    // The sessions object is shared by the whole process, so the slot must start absent for the
    // next check to mean anything.
    ASSERT_FALSE(sessions.IsPeerPresent(kPeer));
    sessions.SetPeerAccounts(kPeer, 99, 7);
    EXPECT_EQ(Network::CWDM2Connection::GetPlayerInfo(kPeer), nullptr) << "an absent peer takes no accounts";
    sessions.SetPeerPresent(kPeer, true);
    // Zero here shows that the 99 set while the peer was absent was not kept for its arrival.
    EXPECT_EQ(sessions.GetPeerSteamId(kPeer), 0u);
    sessions.SetPeerAccounts(kPeer, 76561190000000003ull, 1234);
    const Network::CWDM2Connection::SPlayerInfo* pInfo = Network::CWDM2Connection::GetPlayerInfo(kPeer);
    ASSERT_NE(pInfo, nullptr);
    EXPECT_EQ(pInfo->nSteamId, 76561190000000003ull);
    EXPECT_EQ(pInfo->nWebId, 1234u);
    // No accounts are set between leaving and returning, so a leftover id could only be the
    // previous user's.
    sessions.SetPeerPresent(kPeer, false);
    sessions.SetPeerPresent(kPeer, true);
    EXPECT_EQ(sessions.GetPeerSteamId(kPeer), 0u) << "a peer coming back in that slot is another user";
    // Leaves the slot absent, as the assertion at the start needs when the test is repeated.
    sessions.SetPeerPresent(kPeer, false);
}
} // namespace
