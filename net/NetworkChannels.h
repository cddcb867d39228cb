#pragma once
// The channels of the local session as the game's objects use them: each message written for a peer
// channel waits in that channel's outgoing queue for the sockets (or for a scripted peer to read it); a
// message received from a peer is handed to the registered network object of its name with the sender
// set on its stream. The write pass writes every registered object that has data on the channels of its
// peer mask. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

namespace Network
{

class NetworkObject;

// One message on a channel: the name of the object it belongs to and its bytes.
struct SChannelMessage
{
    std::string sObject;
    std::vector<uint8_t> Bytes;
};

// Capacity of one written message (bytes) and of each channel's outgoing queue (messages; the oldest
// message is dropped, logged, when a full queue takes another).
constexpr uint32_t kChannelMessageBytes = 4096;
constexpr uint32_t kChannelQueueMessages = 4096;

// Queues a message for a peer channel (0..30); other channels are refused (logged).
bool PostChannelMessage(uint8_t nChannel, const char* pObject, const uint8_t* pBytes, uint32_t nBytes);
// Takes every message queued for the channel, oldest first.
std::vector<SChannelMessage> TakeChannelMessages(uint8_t nChannel);
// Drops every queued message.
void ClearChannelMessages();

// Hands a message received from nSender to the registered object of that name; false (logged) when no
// object has the name or the object refused the data.
bool DeliverChannelMessage(uint8_t nSender, const char* pObject, const uint8_t* pBytes, uint32_t nBytes);

// The write pass: for every registered object with data, its message for each channel of its peer mask,
// then its after-write step.
void WriteNetworkObjects();

// The registered objects (the network object table), in registration order.
const std::vector<NetworkObject*>& GetNetworkObjects();

} // namespace Network
