/*
 * Simulates remote peers with memory buffers in place of sockets. Opening a peer registers its
 * buffer pairs with the object table; the Deliver functions push framed bytes into an input buffer
 * and run the read pass at once, while TakeChannelMessages empties the output buffers that the
 * write pass filled. The named deliveries look up the object and end in DeliverSlotUpdate, which
 * builds the header. A delivery from a closed peer opens it for that delivery.
 */
#include "net/object/NetworkChannels.h"

#include <cstring>
#include <memory>

#include "engine/foundation/debug/Log.h"
#include "net/socket/MemoryNetworkBuffer.h"
#include "net/object/NetworkObject.h"
#include "net/object/NetworkObjectManager.h"

namespace Network
{
namespace
{
constexpr uint32_t kLoopbackPeers = 31;
constexpr uint32_t kLoopbackUpdateMax = 0x10000; // one delivered update, header included

// Directions are the local peer's: aIn holds what this peer sends to us, aOut what we wrote to it.
// Both are indexed by channel.
struct SLoopbackPeer
{
    CMemoryBufferIn aIn[kNetworkChannels];
    CMemoryBufferOut aOut[kNetworkChannels];
    bool bOpen = false;
};
// Made at a peer's first use and kept: the table may hold its buffers until the peer closes.
std::unique_ptr<SLoopbackPeer> s_apLoopback[kLoopbackPeers]; // main thread

// Returns null for a number of 31 or more, and for a peer not yet made when bMake is false. A peer
// that was made but closed is still returned, so callers check bOpen where it matters.
SLoopbackPeer* LoopbackPeer(uint8_t nPeer, bool bMake)
{
    if (nPeer >= kLoopbackPeers)
        return nullptr;
    if (!s_apLoopback[nPeer] && bMake)
        s_apLoopback[nPeer] = std::make_unique<SLoopbackPeer>();
    return s_apLoopback[nPeer].get();
}
} // namespace

bool OpenLoopbackPeer(uint8_t nPeer)
{
    SLoopbackPeer* pPeer = LoopbackPeer(nPeer, true);
    if (!pPeer)
    {
        LogPrintf("Network: no loopback peer %d (0..%u)\n", nPeer, kLoopbackPeers - 1);
        return false;
    }
    // Opening a peer that is already open drops whatever its buffers still hold and registers the
    // same buffers again.
    for (uint32_t c = 0; c < uint32_t(kNetworkChannels); ++c)
    {
        pPeer->aIn[c].Clear();
        pPeer->aOut[c].Clear();
        SetPeerChannel(nPeer, c, &pPeer->aIn[c], &pPeer->aOut[c]);
    }
    pPeer->bOpen = true;
    return true;
}

void CloseLoopbackPeer(uint8_t nPeer)
{
    SLoopbackPeer* pPeer = LoopbackPeer(nPeer, false);
    if (!pPeer || !pPeer->bOpen)
        return;
    for (uint32_t c = 0; c < uint32_t(kNetworkChannels); ++c)
    {
        // The table lets go of the buffers before they are emptied.
        SetPeerChannel(nPeer, c, nullptr, nullptr);
        pPeer->aIn[c].Clear();
        pPeer->aOut[c].Clear();
    }
    pPeer->bOpen = false;
}

bool IsLoopbackPeerOpen(uint8_t nPeer)
{
    const SLoopbackPeer* pPeer = LoopbackPeer(nPeer, false);
    return pPeer && pPeer->bOpen;
}

std::vector<SChannelMessage> TakeChannelMessages(uint8_t nPeer)
{
    std::vector<SChannelMessage> out;
    SLoopbackPeer* pPeer = LoopbackPeer(nPeer, false);
    if (!pPeer)
        return out;
    for (uint32_t c = 0; c < uint32_t(kNetworkChannels); ++c)
    {
        uint32_t nLength = 0;
        // Each message is copied out before PopMessage, as pMessage points at the buffer's own
        // data. One shorter than an object header is popped as well but not reported; left in
        // place, it would be peeked again forever.
        while (const uint8_t* pMessage = pPeer->aOut[c].PeekMessage(&nLength))
        {
            if (nLength >= kObjectHeaderBytes)
            {
                SChannelMessage message;
                int16_t nSlot = 0;
                std::memcpy(&nSlot, pMessage, 2);
                const NetworkObject* pObject = GetSlotObject(nSlot);
                // The name is looked up now, not when the message was written, so it is empty if
                // the slot no longer has an object.
                message.sObject = pObject ? pObject->GetName() : "";
                message.Bytes.assign(pMessage + kObjectHeaderBytes, pMessage + nLength);
                message.nChannel = c;
                message.nSlot = nSlot;
                message.nSession = pMessage[kObjectHeaderBytes - 1]; // the header's last byte
                out.push_back(std::move(message));
            }
            pPeer->aOut[c].PopMessage();
        }
    }
    return out;
}

void ClearChannelMessages()
{
    for (auto& pPeer : s_apLoopback)
        if (pPeer)
            for (uint32_t c = 0; c < uint32_t(kNetworkChannels); ++c)
            {
                pPeer->aIn[c].Clear();
                pPeer->aOut[c].Clear();
            }
}

bool DeliverSlotUpdate(uint8_t nSender, uint32_t nChannel, int16_t nSlot, uint8_t nOwner, uint8_t nSequence,
                       uint8_t nSession, const uint8_t* pBytes, uint32_t nBytes)
{
    const bool bWasOpen = IsLoopbackPeerOpen(nSender);
    if (!bWasOpen && !OpenLoopbackPeer(nSender))
        return false;
    // Subtracting the header from the limit, rather than adding it to nBytes, keeps a huge nBytes
    // from wrapping past the check. The channel is checked here because it indexes aIn below.
    if (nBytes > kLoopbackUpdateMax - kObjectHeaderBytes || nChannel >= uint32_t(kNetworkChannels))
    {
        LogPrintf("Network: update of %u bytes from loopback peer %d refused\n", nBytes, nSender);
        return false;
    }
    // Counts taken before the read pass, compared with those after it to learn what became of this
    // update.
    const uint32_t nTaken = GetTakenReadCount(), nRefused = GetRefusedReadCount();
    uint8_t aUpdate[kLoopbackUpdateMax];
    const float fTime = GetNetworkTime();
    // Header layout: slot in bytes 0-1, owner in 2, network time in 3-6, a zero in 7, sequence in
    // 8 and session in 9. The multi-byte fields are copied with memcpy because the time starts at
    // an odd offset.
    std::memcpy(aUpdate, &nSlot, 2);
    aUpdate[2] = nOwner;
    std::memcpy(aUpdate + 3, &fTime, 4);
    aUpdate[7] = 0;
    aUpdate[8] = nSequence;
    aUpdate[9] = nSession;
    if (nBytes)
        std::memcpy(aUpdate + kObjectHeaderBytes, pBytes, nBytes);
    const uint32_t nLength = kObjectHeaderBytes + nBytes;
    s_apLoopback[nSender]->aIn[nChannel].Push(aUpdate, nLength);
    ReadAllObjects();
    if (!bWasOpen)
        CloseLoopbackPeer(nSender);
    // For example, taken going from 7 to 8 with refused still at 2 gives true; taken still at 7,
    // or refused going to 3, gives false.
    return GetTakenReadCount() != nTaken && GetRefusedReadCount() == nRefused;
}

void DeliverRawBytes(uint8_t nSender, uint32_t nChannel, const uint8_t* pBytes, uint32_t nBytes)
{
    const bool bWasOpen = IsLoopbackPeerOpen(nSender);
    if ((!bWasOpen && !OpenLoopbackPeer(nSender)) || nChannel >= uint32_t(kNetworkChannels))
        return;
    // PushRaw gets the bytes as they are, with no object header added, so the caller supplies all
    // the framing.
    s_apLoopback[nSender]->aIn[nChannel].PushRaw(pBytes, nBytes);
    ReadAllObjects();
    // An incomplete or damaged frame may be left after the read pass; without this it would sit in
    // front of the peer's next delivery.
    s_apLoopback[nSender]->aIn[nChannel].Clear();
    if (!bWasOpen)
        CloseLoopbackPeer(nSender);
}

bool DeliverChannelMessage(uint8_t nSender, const char* pObject, const uint8_t* pBytes, uint32_t nBytes)
{
    const NetworkObject* pTarget = FindNetworkObject(pObject);
    // Session 0 for an unknown object is only a filler: the called function repeats the lookup,
    // logs the failure and returns false.
    return DeliverChannelMessageOfSession(nSender, pObject, pTarget ? pTarget->GetSessionNumber() : 0, pBytes, nBytes);
}

// Fills in the rest of the header from the object table, so the caller chooses only the session.
// The sequence wraps within a byte: after 255 comes 0.
bool DeliverChannelMessageOfSession(uint8_t nSender, const char* pObject, uint8_t nSession, const uint8_t* pBytes,
                                    uint32_t nBytes)
{
    NetworkObject* pTarget = FindNetworkObject(pObject);
    if (!pTarget)
    {
        LogPrintf("Network: message from peer %d for unknown object %s dropped\n", nSender, pObject ? pObject : "?");
        return false;
    }
    // The next datagram sequence after the last one taken from this peer is never stale.
    const uint8_t nSequence = uint8_t(GetSlotReceivedSequence(pTarget->GetSlot(), nSender) + 1);
    // The owner written is the one the table holds for the slot, which need not be nSender.
    return DeliverSlotUpdate(nSender, pTarget->GetChannel() ? 1u : 0u, pTarget->GetSlot(),
                             GetSlotOwner(pTarget->GetSlot()), nSequence, nSession, pBytes, nBytes);
}

// Once this returns, TakeChannelMessages can collect what the pass wrote to open loopback peers.
void WriteNetworkObjects()
{
    WriteNetworkObjectsNow();
}

} // namespace Network
