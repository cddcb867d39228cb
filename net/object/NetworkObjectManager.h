#pragma once
// The network object table (NetworkObjectManager): 8192 slots, one per replicated object, the same object
// in the same slot on every peer. Once per network tick the write pass sends the objects that want to be
// written to their peers within a byte budget, and the read pass hands every received update to its slot's
// object. Also the network start, tick and shutdown, the network clock and the traffic statistics.
//
// Object update, the payload of one buffer message (little-endian): i16 slot, u8 owner as the writer sees
// it, f32 writer's network time, u8 reserved 0, u8 sequence (per slot and receiving peer), u8 session
// number, then the object's payload.
//
// Threads: all of it runs on the main thread (or the loading thread standing in for it). The table lock
// serialises SendObjectNow, which game code may call in the middle of its updates; the passes take no lock
// but while a level loads, when the main thread registers and frees objects as the loading thread reads.
// An object is then published to the reading thread only once built (the thread that built it has run a
// pass), and the reading thread calls only into objects that outlive levels (session number 255): an
// object of that kind leaves the table (Unregister) before it is destroyed.
// The buffers' threads never touch the table. The table is one fixed array made at first use; writing and
// reading allocate nothing.
#include <cstdint>

namespace Network
{
class NetworkObject;
class INetworkBufferIn;
class INetworkBufferOut;

constexpr int32_t kNetworkSlots = 8192;
constexpr int32_t kNetworkPeers = 32;          // peer bits of a mask and sequence entries of a slot
constexpr int32_t kNetworkChannels = 2;        // 0 stream, 1 datagram
constexpr uint32_t kObjectHeaderBytes = 10;
constexpr int32_t kDefaultMaxBytesPerSecond = 0x10000;
constexpr float kDefaultDeltaBetweenUpdates = 0.05f;
constexpr uint8_t kSequenceWindow = 127;       // a datagram update at most this far behind is stale
constexpr uint32_t kTrafficSamples = 10;

// The process-wide network objects (the connection's protocol and the singletons it registers, the entity
// layer's shared events and queues, the level's instance event) have fixed slots at the top of the table,
// so that every peer numbers them alike whichever of them its own history happened to make first: a
// level's instance event made while a peer's table holds a transient object elsewhere would otherwise
// land in another slot there, and its events would reach another object. The other objects take the free
// slots below e_FirstFixedSlot.
enum ENetworkFixedSlot : int32_t
{
    e_FixedSlotProtocol = kNetworkSlots - 1,
    e_FixedSlotCampParams = kNetworkSlots - 2,
    e_FixedSlotOwnerEvent = kNetworkSlots - 3,
    e_FixedSlotRights = kNetworkSlots - 4,
    e_FixedSlotSessions = kNetworkSlots - 5,
    e_FixedSlotInstanceOwnerEvent = kNetworkSlots - 6,
    e_FixedSlotInstanceEvent = kNetworkSlots - 7,
    e_FixedSlotEntityEvent = kNetworkSlots - 8,
    e_FixedSlotEntityReliable = kNetworkSlots - 9,
    e_FixedSlotEntityUnreliable = kNetworkSlots - 10,
    e_FirstFixedSlot = kNetworkSlots - 12, // two spare
};
constexpr int32_t kWriteLimitLine = 497;       // line numbers the budget and full-buffer notices name
constexpr int32_t kWriteBreakLine = 521;
constexpr int32_t kMaxWriteAgain = 256;        // repeated writes of one slot in one pass
// A peer may name an unowned slot's owner in its header; owners 32-253 name no peer and are refused.
constexpr uint8_t kFirstUnusedOwner = 32;
constexpr uint8_t kLastUnusedOwner = 253;

enum ESlotState : uint32_t
{
    e_SlotFree = 0,
    e_SlotExchanged = 1,
    e_SlotRegistered = 3, // registered, not yet exchanged
};

// The object header as it travels.
struct SObjectHeader
{
    int16_t nSlot = 0;
    uint8_t nOwner = 0;
    float fTime = 0.0f;
    uint8_t nReserved = 0;
    uint8_t nSequence = 0;
    uint8_t nSession = 0;
};
// Writes the ten bytes; reads them (false when the message is shorter).
void WriteObjectHeader(INetworkBufferOut& out, const SObjectHeader& header);
bool ReadObjectHeader(INetworkBufferIn& in, SObjectHeader* pHeader);

// Traffic of one channel as the last passes counted it.
struct SChannelTraffic
{
    int32_t nWriteObjects = 0, nWriteBytes = 0;
    int32_t nReadObjects = 0, nReadBytes = 0;
};

} // namespace Network

// Start: the peer count, the compressor's check, the socket manager's Startup, the table with its two
// debug-menu values; false (logged) when a step fails.
bool NetworkInit(int32_t nPeers);
void NetworkShutdown();
bool IsNetworkStarted();
int32_t GetMaxPeers();
// The tick: clock, socket poll, write pass and flush, triggers, read pass. A caller that ran it earlier in
// the frame passes false so that the next call does nothing.
void NetworkTick(bool bRunNext);
// The same tick stepped by a time of the caller's own (seconds): the loading-screen thread's turns, which
// run while the frame loop, and so the frame delta, stands still.
void NetworkTickBy(float fDelta, bool bRunNext);
// The frame delta the tick reads (the frame clock's by default, engine/foundation/core/FrameClock.h); tests
// install a stepped one.
void SetNetworkFrameDeltaSource(double (*pSource)());

float GetNetworkTime();
void SetNetworkTime(float fSeconds);
// Pulls the clock toward the target, spread over the duration in seconds.
void AdjustNetworkTime(float fTarget, float fDuration);
float GetNetworkFrameDelta();

// The first free slot below the fixed ones, -1 when none is left.
int32_t RegisterObject(Network::NetworkObject* pObject, uint8_t nOwner);
// That slot, when it is free or already the object's; -1 (logged) when another object holds it.
int32_t RegisterObjectAt(Network::NetworkObject* pObject, int32_t nSlot, uint8_t nOwner);
void UnregisterObject(int32_t nSlot);
Network::NetworkObject* GetSlotObject(int32_t nSlot);
uint32_t GetSlotState(int32_t nSlot);
uint8_t GetSlotOwner(int32_t nSlot);
void SetSlotOwner(int32_t nSlot, uint8_t nOwner);
bool IsSlotLocallyOwned(int32_t nSlot);
// The last datagram sequence the slot took from the peer.
uint8_t GetSlotReceivedSequence(int32_t nSlot, uint32_t nPeer);
// Writes the object now to every peer of the mask with a sending buffer on its channel (not while no
// session runs); then AfterWrite when no session runs or bAfter.
void SendObjectNow(int32_t nSlot, uint32_t nPeerMask, bool bAfter);
// The connections register (and with nulls remove) a peer's channel.
void SetPeerChannel(uint32_t nPeer, uint32_t nChannel, Network::INetworkBufferIn* pIn, Network::INetworkBufferOut* pOut);
void SetPeersEnabled(uint32_t nMask);
void ResetReplication();
void SetMaxBytesPerSecond(int32_t nBytes);
void SetDeltaBetweenUpdates(float fSeconds);
int32_t GetMaxBytesPerSecond();
// The passes by themselves (the tick runs them; tests drive them with a chosen delta).
void WriteAllObjects(float fDelta);
void ReadAllObjects();
const Network::SChannelTraffic& GetChannelTraffic(int32_t nChannel);
int32_t GetAverageOutput();
// The network statistics display: while on, each write pass puts its six traffic lines (average output
// and input, then bytes and objects read and written per channel) on the screen log. Off at start.
void SetTrafficDisplay(bool bOn);
bool IsTrafficDisplayOn();
int32_t GetAverageInput();
// The write cursor and the byte debt (tests).
int32_t GetWriteCursor();
float GetWriteDebt();
// Clears every slot, channel, value and statistic (tests).
void ResetNetworkObjectTable();
