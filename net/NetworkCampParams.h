#pragma once
// Network::CNetworkCampParams: the camp settings the host of a session chooses and every peer reads. The
// settings screen and their replication come with the session screens; until then the values are the
// defaults unless something sets them. Main thread only.
#include <cstdint>

namespace Network
{

struct SCampParams
{
    static constexpr int32_t kDefaultFriendlyFire = 10;
    // The share of its damage (percent) that a hit by another player does.
    int32_t nFriendlyFirePercent = kDefaultFriendlyFire;
};

class CNetworkCampParams
{
public:
    static SCampParams& GetParams();
};

} // namespace Network
