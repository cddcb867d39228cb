// The network hold counter: raises and lowers pair up, and a lower without a raise is refused.
#include "net/NetworkHold.h"

#include <gtest/gtest.h>

namespace
{
TEST(NetworkHold, RaisesAndLowersPairAndAnExtraLowerIsRefused)
{
    const int32_t start = GetNetworkHoldCount();
    NetworkRaiseHold();
    NetworkRaiseHold();
    EXPECT_EQ(GetNetworkHoldCount(), start + 2);
    NetworkLowerHold();
    NetworkLowerHold();
    EXPECT_EQ(GetNetworkHoldCount(), start);
    for (int32_t i = 0; i < start; ++i)
        NetworkLowerHold();
    NetworkLowerHold(); // nothing raised: refused, logged
    EXPECT_EQ(GetNetworkHoldCount(), 0);
    NetworkRaiseHold();
    EXPECT_EQ(GetNetworkHoldCount(), 1) << "the refused lower left no debt behind";
    NetworkLowerHold();
}
} // namespace
