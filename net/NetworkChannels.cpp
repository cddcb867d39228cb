/*
 * Moves object messages between the registered network objects and one outgoing queue per peer
 * channel. WriteNetworkObjects lets each object with pending data fill a stream per addressed
 * channel and queues the result, which waits until TakeChannelMessages empties that channel.
 * Incoming data skips the queues: DeliverChannelMessage finds the object by name and lets it read
 * at once.
 */
#include "net/NetworkChannels.h"

#include "engine/foundation/debug/Log.h"
#include "net/NetworkLayer.h"
#include "net/NetworkObject.h"

#include <deque>

namespace Network
{

namespace
{
std::deque<SChannelMessage> s_aQueues[CNetworkSessions::kPeerSlots]; // main thread
} // namespace

bool PostChannelMessage(uint8_t nChannel, const char* pObject, const uint8_t* pBytes, uint32_t nBytes)
{
    // A null byte pointer is accepted only with a length of 0, which queues an empty message.
    if (nChannel >= CNetworkSessions::kPeerSlots || !pObject || (!pBytes && nBytes))
    {
        LogPrintf("Network: message of %s for channel %d refused\n", pObject ? pObject : "?", nChannel);
        return false;
    }
    std::deque<SChannelMessage>& queue = s_aQueues[nChannel];
    if (queue.size() >= kChannelQueueMessages)
    {
        LogPrintf("Network: channel %d full, its oldest message (%s) dropped\n", nChannel,
                  queue.front().sObject.c_str());
        // Dropping before adding keeps the queue at its capacity: 4096 waiting messages become
        // 4095, then 4096 again.
        queue.pop_front();
    }
    // The name and bytes are copied, because the write pass hands in the buffer of a stream that
    // dies after each channel.
    queue.push_back(SChannelMessage{pObject, std::vector<uint8_t>(pBytes, pBytes + nBytes)});
    return true;
}

std::vector<SChannelMessage> TakeChannelMessages(uint8_t nChannel)
{
    std::vector<SChannelMessage> out;
    if (nChannel >= CNetworkSessions::kPeerSlots)
        return out;
    std::deque<SChannelMessage>& queue = s_aQueues[nChannel];
    out.assign(std::make_move_iterator(queue.begin()), std::make_move_iterator(queue.end()));
    // Moving the messages out leaves their emptied shells in the queue, so it still has to be
    // cleared.
    queue.clear();
    return out;
}

void ClearChannelMessages()
{
    for (std::deque<SChannelMessage>& queue : s_aQueues)
        queue.clear();
}

bool DeliverChannelMessage(uint8_t nSender, const char* pObject, const uint8_t* pBytes, uint32_t nBytes)
{
    NetworkObject* pTarget = FindNetworkObject(pObject);
    if (!pTarget)
    {
        LogPrintf("Network: message from peer %d for unknown object %s dropped\n", nSender, pObject ? pObject : "?");
        return false;
    }
    CNetworkStream stream(0);
    stream.SetBytes(pBytes ? std::vector<uint8_t>(pBytes, pBytes + nBytes) : std::vector<uint8_t>());
    stream.SetSender(nSender);
    return pTarget->ReadData(stream, true);
}

void WriteNetworkObjects()
{
    // A copy: an object's write may not register or unregister objects, but the table must not move
    // under the walk if it does.
    const std::vector<NetworkObject*> objects = GetNetworkObjects();
    for (NetworkObject* pObject : objects)
    {
        if (!pObject->HasPendingData())
            continue;
        const uint32_t nMask = pObject->GetPeerMask();
        for (uint8_t nChannel = 0; nChannel < CNetworkSessions::kPeerSlots; ++nChannel)
        {
            // Bit n of the mask stands for channel n: a mask of 5 writes to channels 0 and 2.
            if (!((nMask >> nChannel) & 1u))
                continue;
            CNetworkStream stream(kChannelMessageBytes);
            stream.SetChannel(nChannel);
            if (pObject->WriteData(stream, false) && stream.GetMessageSize() > 0)
                PostChannelMessage(nChannel, pObject->GetTypeName(), stream.GetBytes().data(),
                                   uint32_t(stream.GetMessageSize()));
        }
        // Runs once per object after all its channels, even when no message was queued, so each
        // channel is written before this step.
        pObject->AfterWrite();
    }
}

} // namespace Network
