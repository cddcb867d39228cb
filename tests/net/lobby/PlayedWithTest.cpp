// The recent players over the Steam stand-in's hub: each user recorded once (a repeated one becomes the
// most recent), never user 0 or the local user, and only the latest ones beyond the hub's limit.
#include "tests/net/lobby/LoopbackHub.h"
#include "net/lobby/MatchMaking.h"
#include "platform/steam/SteamPC.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<uint64_t> RecentPlayers()
{
    std::vector<uint64_t> recent;
    if (SteamRequestPlayedWith())
        testwait::WaitUntil([&] { return SteamGetPlayedWith(&recent); });
    return recent;
}

TEST(PlayedWith, EachUserOnceTheMostRecentLastAndOnlyTheLatestKept)
{
    constexpr uint64_t kSelf = 4501;
    const nettest::CLoopbackHub hub;
    ASSERT_NO_FATAL_FAILURE(hub.SignIn(kSelf));
    EXPECT_TRUE(RecentPlayers().empty());

    const uint64_t aIds[] = {0, kSelf, 4502, 4503, 4502};
    MatchMaking::AddPlayedWith(aIds, 5);
    EXPECT_EQ(RecentPlayers(), (std::vector<uint64_t>{4503, 4502}));

    std::vector<uint64_t> many;
    for (uint64_t n = 5000; n < 5000 + kSteamPlayedWithMax + 5; ++n)
        many.push_back(n);
    MatchMaking::AddPlayedWith(many.data(), int32_t(many.size()));
    const std::vector<uint64_t> recent = RecentPlayers();
    ASSERT_EQ(recent.size(), size_t(kSteamPlayedWithMax));
    EXPECT_EQ(recent.front(), 5005u) << "the oldest seven went";
    EXPECT_EQ(recent.back(), many.back());
    SteamApiShutdown();
    EXPECT_FALSE(SteamRequestPlayedWith()) << "no client";
}
} // namespace
