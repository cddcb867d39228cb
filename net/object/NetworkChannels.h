#pragma once
// Peers inside the process: a loopback peer's two channels are memory buffer pairs registered with the
// object table (SetPeerChannel), so that the table's write pass and read pass run for it as for a peer
// over sockets. What the local peer wrote to it is taken as whole messages (the object's name and its
// payload); what it sends is framed with an object header and read by the table's read pass. Used by the
// scripted peer (net/object/ScriptedPeer.h), tests and tools. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

namespace Network
{

// One message: the name of the object of its slot, its payload (after the object header) and channel.
struct SChannelMessage
{
    std::string sObject;
    std::vector<uint8_t> Bytes;
    uint32_t nChannel = 0;
    int16_t nSlot = -1;
    uint8_t nSession = 0; // the session number its header carries
};

// Registers (and removes) the loopback channels of a peer (0..30).
bool OpenLoopbackPeer(uint8_t nPeer);
void CloseLoopbackPeer(uint8_t nPeer);
bool IsLoopbackPeerOpen(uint8_t nPeer);
// Takes every message the local peer wrote to the peer, the stream channel's first.
std::vector<SChannelMessage> TakeChannelMessages(uint8_t nPeer);
// Drops what every loopback peer holds.
void ClearChannelMessages();
// Sends the payload as an update from nSender (its loopback channels opened when closed) to the registered
// object of that name, and runs the read pass; false (logged) when no object has the name, or the update
// was dropped or refused.
bool DeliverChannelMessage(uint8_t nSender, const char* pObject, const uint8_t* pBytes, uint32_t nBytes);
// The same with the sender's session number in the header, as it wrote it (the receiver's object drops an
// update of another session).
bool DeliverChannelMessageOfSession(uint8_t nSender, const char* pObject, uint8_t nSession, const uint8_t* pBytes,
                                    uint32_t nBytes);
// The same for a slot, with a header of the caller's (owner, session, sequence) and the channel given; true
// when the update was read and not refused.
bool DeliverSlotUpdate(uint8_t nSender, uint32_t nChannel, int16_t nSlot, uint8_t nOwner, uint8_t nSequence,
                       uint8_t nSession, const uint8_t* pBytes, uint32_t nBytes);

// Raw framed bytes (message headers included, forged or damaged ones too) arriving from nSender on a
// channel; then the read pass.
void DeliverRawBytes(uint8_t nSender, uint32_t nChannel, const uint8_t* pBytes, uint32_t nBytes);

// An immediate write pass: every registered object that wants to be written goes to its peers' channels
// now, without the clock, the byte budget or the replication switch; then the buffers are flushed.
void WriteNetworkObjects();
void WriteNetworkObjectsNow();

} // namespace Network
