#include "net/session/NetworkCampParams.h"

#include "engine/foundation/debug/Log.h"
#include "net/socket/NetworkBuffer.h"
#include "net/object/NetworkObjectManager.h"
#include "net/connection/WDM2Connection.h"
#include "net/session/RightsPresets.h"

namespace Network
{

CNetworkCampParams::CNetworkCampParams() : ReliableEvent(0)
{
    SetFixedSlot(e_FixedSlotCampParams);
}

CNetworkCampParams& CNetworkCampParams::Get()
{
    static CNetworkCampParams s_Params; // main thread
    return s_Params;
}

SCampParams& CNetworkCampParams::GetParams()
{
    static SCampParams s_Current; // main thread
    return s_Current;
}

void CNetworkCampParams::SetParams(const SCampParams& params)
{
    GetParams() = params;
    Fire(kAllPeers, true);
}

void CNetworkCampParams::Reset()
{
    GetParams() = SCampParams{};
    m_Received = SCampParams{};
    m_bReceived = false;
}

void CNetworkCampParams::WritePayload(INetworkBufferOut& out, uint8_t)
{
    const SCampParams& params = GetParams();
    out.WriteInt(params.nPublic).WriteInt(params.nFriendlyFirePercent).WriteInt(params.nMaxPlayers);
    out.WriteInt(params.nDefaultRights);
}

bool CNetworkCampParams::ReadRecord(INetworkBufferIn& in)
{
    SCampParams params;
    in.ReadInt(&params.nPublic).ReadInt(&params.nFriendlyFirePercent).ReadInt(&params.nMaxPlayers);
    in.ReadInt(&params.nDefaultRights);
    if (in.HasReadFailed())
    {
        LogPrintf("CNetworkCampParams: a cut record from peer %d dropped\n", GetSender());
        return false;
    }
    // Only the host sets the camp: another peer's settings are not taken.
    if (GetSender() != GetHostOwnerId())
    {
        LogPrintf("CNetworkCampParams: settings from peer %d, not the camp's owner, dropped\n", GetSender());
        return false;
    }
    // The host's settings act on every peer's play (a hit's friendly-fire share, the admission count, new
    // players' rights): values outside what a camp may be set to are not taken.
    if (params.nFriendlyFirePercent < SCampParams::kMinFriendlyFire ||
        params.nFriendlyFirePercent > SCampParams::kMaxFriendlyFire || params.nMaxPlayers < SCampParams::kMinMaxPlayers ||
        params.nMaxPlayers > SCampParams::kMaxMaxPlayers || params.nDefaultRights < 0 ||
        params.nDefaultRights >= kRightsPresetCount)
    {
        LogPrintf("CNetworkCampParams: settings out of range from peer %d dropped (friendly fire %d, players %d, "
                  "rights %d)\n",
                  GetSender(), params.nFriendlyFirePercent, params.nMaxPlayers, params.nDefaultRights);
        return false;
    }
    GetParams() = params;
    m_Received = params;
    m_bReceived = true;
    return true;
}

} // namespace Network
