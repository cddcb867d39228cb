#pragma once
// The lobby tests' set-up: a Steam hub of their own with the loopback Steam client signed in to it as one
// user, and the waits that run the client's callbacks until the hub's answer is in.
#include "tests/net/HubProcess.h"
#include "net/lobby/MatchMaking.h"
#include "platform/steam/SteamPC.h"
#include "support/RunFolder.h"
#include "ThreadWait.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace nettest
{
class CLoopbackHub
{
public:
    // Call through ASSERT_NO_FATAL_FAILURE: a hub that did not start or a client that did not sign in ends
    // the test.
    void SignIn(uint64_t nSelf) const
    {
        ASSERT_NE(m_Hub.GetPort(), 0);
        ASSERT_TRUE(SteamConfigureLoopback("127.0.0.1", m_Hub.GetPort(), nSelf));
        ASSERT_TRUE(SteamApiInit());
    }
    uint16_t GetPort() const { return m_Hub.GetPort(); }

private:
    const testsupport::CTempRunFolder m_Folder;
    const CHubProcess m_Hub{m_Folder};
};

// Runs the Steam client's callbacks until the condition holds; false when the wait's limit passed.
template <typename F> bool RunCallbacksUntil(F condition)
{
    return testwait::WaitUntil([&] {
        SteamApiRunCallbacks();
        return condition();
    });
}

// Makes a lobby and waits until the hub made it (call through ASSERT_NO_FATAL_FAILURE).
inline void CreateLobby(const MatchMaking::Room::SCreateParams& params)
{
    int32_t nStatus = 0;
    ASSERT_TRUE(MatchMaking::Room::Create(params, &nStatus));
    ASSERT_TRUE(RunCallbacksUntil([&] { return nStatus != 1; }));
    ASSERT_EQ(nStatus, 2);
}

// Searches the hub's lobbies until it lists one (call through ASSERT_NO_FATAL_FAILURE).
inline void FindLobbies(MatchMaking::Room::SearchRoom& search)
{
    ASSERT_TRUE(testwait::WaitUntil([&] {
        if (!search.IsSearching() && search.GetResultCount() == 0)
            search.StartSearch();
        SteamApiRunCallbacks();
        return search.GetResultCount() > 0;
    }));
}
} // namespace nettest
