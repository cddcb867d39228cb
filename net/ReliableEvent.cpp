/*
 * Serialises an event once, posts the same bytes to each chosen peer that is present, and can also
 * apply them locally through ReadEvent. Incoming events reach ReadEvent through ReadData, which
 * first checks the sender.
 */
#include "net/ReliableEvent.h"

#include "engine/foundation/debug/Log.h"
#include "net/NetworkChannels.h"
#include "net/NetworkLayer.h"

namespace Network
{

void BaseTrigger::Fire(uint32_t nPeerMask, bool bLocal)
{
    CNetworkStream stream(kMaxEventBytes);
    if (!WriteEvent(stream))
    {
        LogPrintf("%s: event not written, not sent\n", GetTypeName());
        return;
    }
    const CNetworkSessions& sessions = CNetworkSessions::Get();
    const bool bSession = GetLocalPeerId() < kPeerUnassigned && sessions.GetLocalSession().nNumber != 0;
    // Peers that have left are dropped from the mask, so kAllChannels is a valid argument.
    nPeerMask &= sessions.GetPresentPeersMask();
    for (uint8_t nChannel = 0; nChannel < CNetworkSessions::kPeerSlots; ++nChannel)
        if ((nPeerMask >> nChannel) & 1u)
            PostChannelMessage(nChannel, GetTypeName(), stream.GetBytes().data(), uint32_t(stream.GetMessageSize()));
    // Without a session the event is applied here even when bLocal is false; otherwise it would
    // reach nobody.
    if (bLocal || !bSession)
    {
        stream.Rewind();
        stream.SetSender(GetLocalPeerId());
        ReadEvent(stream);
    }
}

bool BaseTrigger::ReadData(CNetworkStream& stream, bool)
{
    const uint8_t nSender = stream.GetSender();
    if (nSender != GetLocalPeerId() && !CNetworkSessions::Get().IsPeerPresent(nSender))
    {
        LogPrintf("%s: event from peer %d, not in the session, dropped\n", GetTypeName(), nSender);
        return false;
    }
    return ReadEvent(stream);
}

} // namespace Network
