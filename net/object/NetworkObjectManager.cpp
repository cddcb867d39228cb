// The network object table.
//
// [SECTION] The table and the process-wide values
// [SECTION] Start, shutdown and the tick
// [SECTION] Slots and channels
// [SECTION] Writing
// [SECTION] Reading
// [SECTION] Traffic statistics
#include "net/object/NetworkObjectManager.h"

#include <cmath>
#include <cstring>
#include <optional>

#include <lzo/lzo1x.h>

#include "engine/foundation/debug/DebugMenu.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/core/FrameClock.h"
#include "net/socket/NetworkBuffer.h"
#include "net/object/NetworkChannels.h"
#include "net/object/NetworkLayer.h"
#include "net/object/NetworkObject.h"
#include "net/object/NetworkState.h"
#include "net/object/ReliableEvent.h"
#include "net/object/ScriptNetLink.h"
#include "net/socket/SocketManager.h"
#include "net/connection/WDM2Connection.h"
#include "platform/process/CallTrace.h"
#include "platform/process/KelvarThread.h"

// ---------------------------------------------------------------------------------------------------------
// [SECTION] The table and the process-wide values

namespace
{
using Network::INetworkBufferIn;
using Network::INetworkBufferOut;
using Network::NetworkObject;

// A thread's own token: the address of its thread-local byte (the table keeps which thread built a slot's
// object, so that no other thread calls into an object still being built).
thread_local const char s_cThreadToken = 0;
const void* ThisThreadToken()
{
    return &s_cThreadToken;
}

// A slot's object is registered from the base part of its construction, before its own class has been
// built, and leaves the table from the base part of its destruction, after its own class is gone. So the
// object is published to the reader only once built: the first read of it on the thread that built it, or
// on any thread while no level load lets a second thread tick (the frame's thread is then the only one).
// While a load runs, a thread that did not build the object takes its updates only when it is published
// and outlives levels (the connection's objects, which are not destroyed while a level loads); any other
// object's update is dropped without touching the object, which the building thread may be constructing
// or destroying. The table lock guards these fields while a load runs.
struct SNetworkSlot
{
    NetworkObject* pObject = nullptr;
    uint8_t nOwner = Network::kPeerNone;
    uint32_t nState = Network::e_SlotFree;
    uint8_t aSent[Network::kNetworkPeers] = {};
    uint8_t aReceived[Network::kNetworkPeers] = {};
    const void* pBuilder = nullptr; // the thread that registered the object
    bool bPublished = false;        // built: the reader may call into it
    bool bOutlivesLevels = false;   // its session number is kSessionlessObject (read when published)
};

struct SChannelEntry
{
    INetworkBufferIn* pIn = nullptr;
    INetworkBufferOut* pOut = nullptr;
    uint8_t bEnabled = 1;
};

struct SNetworkTable
{
    uint8_t nReserved = 0;
    SNetworkSlot aSlots[Network::kNetworkSlots];
    int32_t nMaxBytesPerSecond = Network::kDefaultMaxBytesPerSecond;
    float fDeltaBetweenUpdates = Network::kDefaultDeltaBetweenUpdates;
    SChannelEntry aChannels[Network::kNetworkChannels][Network::kNetworkPeers];
    CKelvarMutex* pLock = nullptr;
    int32_t nUnpublished = 0; // slots registered since the last publication (at most: some may have left)
    int32_t nCursor = 0;
    float fDebt = 0.0f;
    float fTimeSinceUpdate = 0.0f;
    // Traffic.
    Network::SChannelTraffic aTraffic[Network::kNetworkChannels];
    int32_t nBytesWrittenSinceSample = 0, nBytesReadSinceSample = 0;
    int32_t aOutSamples[Network::kTrafficSamples] = {}, aInSamples[Network::kTrafficSamples] = {};
    uint32_t nSample = 0;
    float fSecond = 0.0f;
    int32_t nAverageOutput = 0, nAverageInput = 0;
};

// Made once at first use and never freed: objects with static storage leave it from their destructors
// at exit, in any order.
SNetworkTable& Table()
{
    static SNetworkTable* s_pTable = [] {
        auto* pTable = new SNetworkTable;
        pTable->pLock = CKelvarMutex::Create();
        return pTable;
    }();
    return *s_pTable;
}

// The network clock and flags (main thread).
struct SNetworkClock
{
    float fTime = 0.0f;
    float fCorrection = 0.0f;
    float fCorrectionLeft = -1.0f;
    float fFrameDelta = 0.0f;
};
SNetworkClock s_Clock;
bool s_bSkipNextTick = false;
bool s_bNetworkStarted = false;
int32_t s_nMaxPeers = 0;
double (*s_pFrameDeltaSource)() = &GetFrameDeltaSeconds;

bool ValidSlot(int32_t nSlot)
{
    return nSlot >= 0 && nSlot < Network::kNetworkSlots;
}

int32_t PeerLimit()
{
    return s_nMaxPeers > 0 && s_nMaxPeers < Network::kNetworkPeers ? s_nMaxPeers : Network::kNetworkPeers;
}
} // namespace

namespace Network
{

void WriteObjectHeader(INetworkBufferOut& out, const SObjectHeader& header)
{
    out.WriteShort(header.nSlot).WriteByte(header.nOwner).WriteInt(header.fTime).WriteByte(header.nReserved);
    out.WriteByte(header.nSequence).WriteByte(header.nSession);
}

bool ReadObjectHeader(INetworkBufferIn& in, SObjectHeader* pHeader)
{
    in.ReadShort(&pHeader->nSlot).ReadByte(&pHeader->nOwner).ReadInt(&pHeader->fTime).ReadByte(&pHeader->nReserved);
    in.ReadByte(&pHeader->nSequence).ReadByte(&pHeader->nSession);
    return !in.HasReadFailed();
}

} // namespace Network

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Start, shutdown and the tick

bool NetworkInit(int32_t nPeers)
{
    TraceCall("NetworkInit");
    s_nMaxPeers = nPeers;
    if (lzo_init() != LZO_E_OK)
    {
        LogPrintf("NetworkInit: the LZO library failed its check\n");
        return false;
    }
    Network::ISocketManager& manager = Network::GetActiveSocketManager();
    if (!manager.Startup())
    {
        LogPrintf("NetworkInit: %s did not start\n", manager.GetName());
        return false;
    }
    SNetworkTable& table = Table();
    if (!s_bNetworkStarted)
    {
        GetDebugMenu().AddToggle(&table.nMaxBytesPerSecond, "Max bytes per second", 0x1000, false);
        GetDebugMenu().AddValue(&table.fDeltaBetweenUpdates, "Delta between updates", 0.01f);
    }
    s_bNetworkStarted = true;
    ScriptNetSetLink(&Network::GetScriptNetLink());
    LogPrintf("Network started for %d peers over %s\n", nPeers, manager.GetName());
    return true;
}

void NetworkShutdown()
{
    TraceCall("NetworkShutdown");
    if (!s_bNetworkStarted)
        return;
    ScriptNetSetLink(nullptr);
    SNetworkTable& table = Table();
    GetDebugMenu().RemoveToggle(&table.nMaxBytesPerSecond);
    GetDebugMenu().RemoveValue(&table.fDeltaBetweenUpdates);
    for (auto& channel : table.aChannels)
        for (SChannelEntry& entry : channel)
            entry = SChannelEntry{};
    Network::GetActiveSocketManager().Cleanup();
    s_bNetworkStarted = false;
    s_nMaxPeers = 0; // the peer limit goes with the layer
}

bool IsNetworkStarted()
{
    return s_bNetworkStarted;
}

int32_t GetMaxPeers()
{
    return s_nMaxPeers;
}

void SetNetworkFrameDeltaSource(double (*pSource)())
{
    s_pFrameDeltaSource = pSource ? pSource : &GetFrameDeltaSeconds;
}

namespace
{
void TickNetwork(float fDelta, bool bRunNext);
} // namespace

void NetworkTick(bool bRunNext)
{
    TraceCall("NetworkTick");
    TickNetwork(float(s_pFrameDeltaSource()), bRunNext);
}

void NetworkTickBy(float fDelta, bool bRunNext)
{
    TraceCall("NetworkTick"); // the same tick, by another measure of time
    TickNetwork(fDelta >= 0.0f ? fDelta : 0.0f, bRunNext);
}

namespace
{
void TickNetwork(float fDelta, bool bRunNext)
{
    if (!s_bSkipNextTick)
    {
        s_Clock.fFrameDelta = fDelta;
        float fStep = 0.0f;
        if (s_Clock.fCorrectionLeft > 0.0f)
        {
            fStep = s_Clock.fCorrection / s_Clock.fCorrectionLeft * fDelta;
            if (std::fabs(s_Clock.fCorrection) - std::fabs(fStep) < 0.0f)
            {
                fStep = s_Clock.fCorrection;
                s_Clock.fCorrectionLeft = 0.0f;
            }
            s_Clock.fCorrection -= fStep;
            s_Clock.fCorrectionLeft -= fDelta;
        }
        s_Clock.fTime += fDelta + fStep;

        Network::GetActiveSocketManager().Poll();

        SNetworkTable& table = Table();
        if (IsReplicationOn() && !IsReplicationPaused())
            WriteAllObjects(fDelta);
        for (auto& channel : table.aChannels)
            for (SChannelEntry& entry : channel)
                if (entry.pOut)
                    entry.pOut->Flush();

        // The triggers belong to the level's objects, which a paused tick leaves to the load.
        if (IsTriggerFiringOn() && !IsReplicationPaused())
            Network::TickTriggerRegistry();

        if (IsNetworkActive())
            ReadAllObjects();
        NetworkSessionsTick();
    }
    s_bSkipNextTick = !bRunNext;
}
} // namespace

float GetNetworkTime()
{
    return s_Clock.fTime;
}

void SetNetworkTime(float fSeconds)
{
    s_Clock.fTime = fSeconds;
}

void AdjustNetworkTime(float fTarget, float fDuration)
{
    s_Clock.fCorrection = fTarget - s_Clock.fTime;
    s_Clock.fCorrectionLeft = fDuration;
}

float GetNetworkFrameDelta()
{
    return s_Clock.fFrameDelta;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Slots and channels

int32_t RegisterObject(Network::NetworkObject* pObject, uint8_t nOwner)
{
    SNetworkTable& table = Table();
    // A level load registers its objects on the main thread while the loading thread's tick reads.
    CKelvarMutexLock lock(table.pLock);
    for (int32_t i = 0; i < Network::e_FirstFixedSlot; ++i)
    {
        SNetworkSlot& slot = table.aSlots[i];
        if (slot.nState != Network::e_SlotFree)
            continue;
        slot = SNetworkSlot{};
        slot.pObject = pObject;
        slot.nOwner = nOwner;
        slot.nState = Network::e_SlotRegistered;
        slot.pBuilder = ThisThreadToken();
        ++table.nUnpublished;
        return i;
    }
    LogPrintf("NetworkObjectManager: all %d slots are in use, %s is not replicated\n", int(Network::e_FirstFixedSlot),
              pObject ? pObject->GetName() : "?");
    return -1;
}

int32_t RegisterObjectAt(Network::NetworkObject* pObject, int32_t nSlot, uint8_t nOwner)
{
    if (!ValidSlot(nSlot))
        return -1;
    SNetworkTable& table = Table();
    CKelvarMutexLock lock(table.pLock);
    SNetworkSlot& slot = table.aSlots[nSlot];
    if (slot.nState != Network::e_SlotFree && slot.pObject != pObject)
    {
        LogPrintf("NetworkObjectManager: slot %d is %s's, %s is not replicated\n", nSlot,
                  slot.pObject ? slot.pObject->GetName() : "?", pObject ? pObject->GetName() : "?");
        return -1;
    }
    const bool bSame = slot.pObject == pObject && slot.bPublished;
    const bool bOutlivesLevels = slot.bOutlivesLevels;
    slot = SNetworkSlot{};
    slot.pObject = pObject;
    slot.nOwner = nOwner;
    slot.nState = Network::e_SlotRegistered;
    slot.pBuilder = ThisThreadToken();
    // An object taking its own slot again keeps its publication: it is built.
    slot.bPublished = bSame;
    slot.bOutlivesLevels = bSame && bOutlivesLevels;
    table.nUnpublished += bSame ? 0 : 1;
    return nSlot;
}

void UnregisterObject(int32_t nSlot)
{
    if (!ValidSlot(nSlot))
        return;
    SNetworkTable& table = Table();
    CKelvarMutexLock lock(table.pLock);
    table.aSlots[nSlot] = SNetworkSlot{};
}

Network::NetworkObject* GetSlotObject(int32_t nSlot)
{
    return ValidSlot(nSlot) ? Table().aSlots[nSlot].pObject : nullptr;
}

uint32_t GetSlotState(int32_t nSlot)
{
    return ValidSlot(nSlot) ? Table().aSlots[nSlot].nState : uint32_t(Network::e_SlotFree);
}

uint8_t GetSlotOwner(int32_t nSlot)
{
    return ValidSlot(nSlot) ? Table().aSlots[nSlot].nOwner : Network::kPeerNone;
}

void SetSlotOwner(int32_t nSlot, uint8_t nOwner)
{
    if (ValidSlot(nSlot))
        Table().aSlots[nSlot].nOwner = nOwner;
}

bool IsSlotLocallyOwned(int32_t nSlot)
{
    const uint8_t nLocal = GetLocalPeerId();
    if (nLocal == Network::kPeerNone)
        return true;
    const uint8_t nOwner = GetSlotOwner(nSlot);
    return nOwner == Network::kPeerUnassigned || nOwner == Network::kPeerNone || nOwner == nLocal;
}

uint8_t GetSlotReceivedSequence(int32_t nSlot, uint32_t nPeer)
{
    return ValidSlot(nSlot) && nPeer < uint32_t(Network::kNetworkPeers) ? Table().aSlots[nSlot].aReceived[nPeer] : 0;
}

void SetPeerChannel(uint32_t nPeer, uint32_t nChannel, Network::INetworkBufferIn* pIn, Network::INetworkBufferOut* pOut)
{
    if (nPeer >= uint32_t(Network::kNetworkPeers) || nChannel >= uint32_t(Network::kNetworkChannels))
        return;
    SChannelEntry& entry = Table().aChannels[nChannel][nPeer];
    entry.pIn = pIn;
    entry.pOut = pOut;
}

void SetPeersEnabled(uint32_t nMask)
{
    for (auto& channel : Table().aChannels)
        for (int32_t i = 0; i < Network::kNetworkPeers; ++i)
            channel[i].bEnabled = (nMask >> i) & 1u;
}

void ResetReplication()
{
    for (SNetworkSlot& slot : Table().aSlots)
        if (slot.nState != Network::e_SlotFree)
        {
            std::memset(slot.aSent, 0, sizeof(slot.aSent));
            std::memset(slot.aReceived, 0, sizeof(slot.aReceived));
            slot.nState = Network::e_SlotExchanged;
        }
}

void SetMaxBytesPerSecond(int32_t nBytes)
{
    Table().nMaxBytesPerSecond = nBytes;
}

void SetDeltaBetweenUpdates(float fSeconds)
{
    Table().fDeltaBetweenUpdates = fSeconds;
}

int32_t GetMaxBytesPerSecond()
{
    return Table().nMaxBytesPerSecond;
}

int32_t GetWriteCursor()
{
    return Table().nCursor;
}

float GetWriteDebt()
{
    return Table().fDebt;
}

void ResetNetworkObjectTable()
{
    SNetworkTable& table = Table();
    for (SNetworkSlot& slot : table.aSlots)
        slot = SNetworkSlot{};
    for (auto& channel : table.aChannels)
        for (SChannelEntry& entry : channel)
            entry = SChannelEntry{};
    table.nMaxBytesPerSecond = Network::kDefaultMaxBytesPerSecond;
    table.fDeltaBetweenUpdates = Network::kDefaultDeltaBetweenUpdates;
    table.nCursor = 0;
    table.fDebt = table.fTimeSinceUpdate = 0.0f;
    for (Network::SChannelTraffic& traffic : table.aTraffic)
        traffic = Network::SChannelTraffic{};
    table.nBytesWrittenSinceSample = table.nBytesReadSinceSample = 0;
    std::memset(table.aOutSamples, 0, sizeof(table.aOutSamples));
    std::memset(table.aInSamples, 0, sizeof(table.aInSamples));
    table.nSample = 0;
    table.fSecond = 0.0f;
    table.nAverageOutput = table.nAverageInput = 0;
    s_Clock = SNetworkClock{};
    s_bSkipNextTick = false;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Writing

namespace
{
// One update of the slot's object to one peer; the message's size, header included.
int32_t WriteObjectTo(INetworkBufferOut& out, uint32_t nPeer, int32_t nSlot)
{
    SNetworkSlot& slot = Table().aSlots[nSlot];
    const uint8_t nSequence = slot.aSent[nPeer]++;
    out.BeginWrite();
    out.ToggleHeaderMode();
    Network::SObjectHeader header;
    header.nSlot = int16_t(nSlot);
    header.nOwner = slot.nOwner;
    header.fTime = GetNetworkTime();
    header.nReserved = Table().nReserved;
    header.nSequence = nSequence;
    header.nSession = slot.pObject->GetSessionNumber();
    Network::WriteObjectHeader(out, header);
    out.ToggleHeaderMode();
    slot.pObject->WriteEntry(out, uint8_t(nPeer));
    const int32_t nSize = int32_t(out.GetMessageSize());
    out.EndWrite();
    if (slot.nOwner != Network::kPeerUnassigned)
        slot.nOwner = GetLocalPeerId();
    slot.nState = Network::e_SlotExchanged;
    Table().nBytesWrittenSinceSample += nSize;
    return nSize;
}

bool WritableSlot(const SNetworkSlot& slot, bool bExchangedOnly)
{
    if (slot.nState == Network::e_SlotFree || (bExchangedOnly && slot.nState == Network::e_SlotRegistered))
        return false;
    const uint8_t nLocal = GetLocalPeerId();
    if (slot.nOwner != Network::kPeerUnassigned && slot.nOwner != Network::kPeerNone && slot.nOwner != nLocal)
        return false;
    return slot.pObject && slot.pObject->WantsWrite() && slot.pObject->GetSessionNumber() != 0;
}

// The write pass proper, from the cursor; bBudget applies the byte budget of the delta.
void WritePass(float fDelta, bool bBudget, bool bExchangedOnly)
{
    SNetworkTable& table = Table();
    const float fAllowance = fDelta * float(table.nMaxBytesPerSecond);
    const bool bLimited = bBudget && table.nMaxBytesPerSecond > 0;
    int32_t aObjects[Network::kNetworkChannels] = {}, aBytes[Network::kNetworkChannels] = {};
    const int32_t nStart = table.nCursor;
    const int32_t nPeers = PeerLimit();
    int32_t nSlot = nStart;
    int32_t nVisited = 0;
    int32_t nAgain = 0;
    bool bStopped = false;
    while (nVisited < Network::kNetworkSlots)
    {
        SNetworkSlot& slot = table.aSlots[nSlot];
        bool bAgain = false;
        if (WritableSlot(slot, bExchangedOnly))
        {
            const uint32_t nChannel = slot.pObject->GetChannel() ? 1u : 0u;
            if (bLimited && table.fDebt > fAllowance)
            {
                DebugPrintf("WriteAllObjects :: Limit : %f > %f\n", double(table.fDebt), double(fAllowance));
                ScreenPrintf("NetworkObjectManager WriteAllObjects :: Limit : %f > %f\n line %d", double(table.fDebt),
                             double(fAllowance), Network::kWriteLimitLine);
                bStopped = true;
                break;
            }
            const uint32_t nMask = slot.pObject->GetPeerMask();
            uint32_t nTargets = 0;
            bool bFull = false;
            for (int32_t i = 0; i < nPeers; ++i)
            {
                const SChannelEntry& entry = table.aChannels[nChannel][i];
                // The mask names players; the channels are peer slots (a host's first peer, player 1,
                // stands on slot 0).
                const uint8_t nPlayer = Network::OwnerOfChannel(uint8_t(i));
                if (!entry.bEnabled || nPlayer >= 32 || !((nMask >> nPlayer) & 1u) || !entry.pOut)
                    continue;
                nTargets |= 1u << i;
                bFull = bFull || !entry.pOut->CanWrite();
            }
            if (bFull)
            {
                ScreenPrintf("NetworkObjectManager break !out->CanWrite() line %d", Network::kWriteBreakLine);
                bStopped = true;
                break;
            }
            if (nTargets == 0)
                ScreenPrintf("NetworkObjectManager : ERROR Channels = 0");
            else
            {
                for (int32_t i = 0; i < nPeers; ++i)
                    if ((nTargets >> i) & 1u)
                    {
                        const int32_t nSize = WriteObjectTo(*table.aChannels[nChannel][i].pOut, uint32_t(i), nSlot);
                        aBytes[nChannel] += nSize;
                        table.fDebt += float(nSize);
                    }
                slot.pObject->AfterWrite();
                ++aObjects[nChannel];
                bAgain = slot.pObject && slot.pObject->WriteAgain() && ++nAgain < Network::kMaxWriteAgain;
            }
        }
        if (bAgain)
            continue;
        nAgain = 0;
        nSlot = (nSlot + 1) % Network::kNetworkSlots;
        ++nVisited;
    }
    for (int32_t c = 0; c < Network::kNetworkChannels; ++c)
    {
        table.aTraffic[c].nWriteObjects = aObjects[c];
        table.aTraffic[c].nWriteBytes = aBytes[c];
    }
    table.nCursor = bStopped ? nSlot : nStart;
}

bool s_bTrafficDisplay = false; // main thread

void UpdateTraffic(float fDelta)
{
    SNetworkTable& table = Table();
    table.fSecond += fDelta;
    while (table.fSecond > 1.0f)
    {
        table.fSecond -= 1.0f;
        table.aOutSamples[table.nSample % Network::kTrafficSamples] = table.nBytesWrittenSinceSample;
        table.aInSamples[table.nSample % Network::kTrafficSamples] = table.nBytesReadSinceSample;
        ++table.nSample;
        table.nBytesWrittenSinceSample = table.nBytesReadSinceSample = 0;
        int32_t nOut = 0, nIn = 0;
        for (uint32_t i = 0; i < Network::kTrafficSamples; ++i)
        {
            nOut += table.aOutSamples[i];
            nIn += table.aInSamples[i];
        }
        table.nAverageOutput = nOut / int32_t(Network::kTrafficSamples);
        table.nAverageInput = nIn / int32_t(Network::kTrafficSamples);
    }
    if (!IsTrafficDisplayOn())
        return;
    ScreenPrintf("Network average output: %d B/s", table.nAverageOutput);
    ScreenPrintf("Network average input: %d B/s", table.nAverageInput);
    ScreenPrintf("TCP read %d B, nbObjects %d", table.aTraffic[0].nReadBytes, table.aTraffic[0].nReadObjects);
    ScreenPrintf("TCP write %d B, nbObjects %d", table.aTraffic[0].nWriteBytes, table.aTraffic[0].nWriteObjects);
    ScreenPrintf("UDP read %d B, nbObjects %d", table.aTraffic[1].nReadBytes, table.aTraffic[1].nReadObjects);
    ScreenPrintf("UDP write %d B, nbObjects %d", table.aTraffic[1].nWriteBytes, table.aTraffic[1].nWriteObjects);
}
} // namespace

void SetTrafficDisplay(bool bOn)
{
    s_bTrafficDisplay = bOn;
}

bool IsTrafficDisplayOn()
{
    return s_bTrafficDisplay;
}

void WriteAllObjects(float fDelta)
{
    SNetworkTable& table = Table();
    table.fTimeSinceUpdate += fDelta;
    if (table.fTimeSinceUpdate < table.fDeltaBetweenUpdates)
    {
        ScreenPrintf("NetworkObjectManager : timeSinceUpdate < configuration.m_fDeltaBetweenUpdates %f , delta %f",
                     double(table.fTimeSinceUpdate), double(table.fDeltaBetweenUpdates));
        return;
    }
    table.fTimeSinceUpdate = 0.0f;
    if (table.nMaxBytesPerSecond > 0)
    {
        table.fDebt -= fDelta * float(table.nMaxBytesPerSecond);
        if (table.fDebt > 0.0f)
        {
            ScreenPrintf("transferedByte > 0 %f", double(table.fDebt));
            return;
        }
    }
    table.fDebt = 0.0f;
    WritePass(fDelta, true, true);
    UpdateTraffic(fDelta);
}

namespace Network
{
void WriteNetworkObjectsNow()
{
    WritePass(0.0f, false, false);
    for (auto& channel : Table().aChannels)
        for (SChannelEntry& entry : channel)
            if (entry.pOut)
                entry.pOut->Flush();
}
} // namespace Network

void SendObjectNow(int32_t nSlot, uint32_t nPeerMask, bool bAfter)
{
    if (!ValidSlot(nSlot))
        return;
    SNetworkTable& table = Table();
    NetworkObject* pObject = table.aSlots[nSlot].pObject;
    if (!pObject)
        return;
    const bool bSession = GetLocalPeerId() != Network::kPeerNone;
    if (bSession && pObject->GetSessionNumber() != 0)
    {
        CKelvarMutexLock lock(table.pLock);
        const uint32_t nChannel = pObject->GetChannel() ? 1u : 0u;
        for (int32_t i = 0; i < PeerLimit(); ++i)
            if (((nPeerMask >> i) & 1u) && table.aChannels[nChannel][i].pOut)
                WriteObjectTo(*table.aChannels[nChannel][i].pOut, uint32_t(i), nSlot);
    }
    if (!bSession || bAfter)
        pObject->AfterWrite();
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Reading

namespace
{
void Publish(SNetworkSlot& slot)
{
    slot.bPublished = true;
    slot.bOutlivesLevels = slot.pObject->GetSessionNumber() == Network::kSessionlessObject;
}

// A pass publishes the objects built since the last one that it may call into (see SNetworkSlot): every
// one while no load runs, else those its own thread built.
void PublishBuiltObjects()
{
    SNetworkTable& table = Table();
    const bool bPaused = IsReplicationPaused();
    std::optional<CKelvarMutexLock> lock;
    if (bPaused)
        lock.emplace(table.pLock);
    if (table.nUnpublished <= 0)
        return;
    int32_t nLeft = 0;
    for (SNetworkSlot& slot : table.aSlots)
    {
        if (!slot.pObject || slot.bPublished)
            continue;
        if (slot.pBuilder == ThisThreadToken() || !bPaused)
            Publish(slot);
        else
            ++nLeft;
    }
    table.nUnpublished = nLeft;
}

void ReadOneUpdate(INetworkBufferIn& in, uint32_t nPeer, uint32_t nChannel, int32_t* pObjects, int32_t* pBytes)
{
    SNetworkTable& table = Table();
    // While a level loads (replication paused) the main thread registers and frees the level's objects:
    // the slot is looked at under the table lock, and only the objects that outlive levels take their
    // updates. The others' are dropped; the load ends by resetting every slot's sequences.
    const bool bPaused = IsReplicationPaused();
    std::optional<CKelvarMutexLock> lock;
    if (bPaused)
        lock.emplace(table.pLock);
    in.BeginRead();
    if (in.IsBroken())
    {
        in.EndRead();
        return;
    }
    const int32_t nSize = int32_t(in.GetMessageSize());
    Network::SObjectHeader header;
    in.ToggleHeaderMode();
    const bool bHeader = Network::ReadObjectHeader(in, &header);
    in.ToggleHeaderMode();
    if (!bHeader || header.nSlot < 0 || header.nSlot >= Network::kNetworkSlots)
    {
        in.EndRead();
        return;
    }
    SNetworkSlot& slot = table.aSlots[header.nSlot];
    bool bDropped = slot.nState == Network::e_SlotFree || header.nReserved != 0 || !slot.pObject;
    if (!bDropped && !slot.bPublished && (slot.pBuilder == ThisThreadToken() || !bPaused))
        Publish(slot);
    if (!bDropped && slot.pBuilder != ThisThreadToken() && bPaused && !(slot.bPublished && slot.bOutlivesLevels))
        bDropped = true; // another thread's object, which it may be building or destroying: left untouched
    if (!bDropped && nChannel == 1 && slot.nState != Network::e_SlotRegistered)
    {
        // Stale: the same sequence, or one below the last by at most 127 (a wrapped counter is ahead).
        const int32_t nLast = slot.aReceived[nPeer];
        const int32_t nSequence = header.nSequence;
        bDropped = nSequence == nLast || (nSequence < nLast && nLast - nSequence <= Network::kSequenceWindow);
    }
    if (!bDropped && header.nSession != slot.pObject->GetSessionNumber())
        bDropped = true;
    if (!bDropped && bPaused && slot.pObject->GetSessionNumber() != Network::kSessionlessObject)
        bDropped = true;
    if (slot.nState != Network::e_SlotFree && slot.nState != Network::e_SlotRegistered && slot.nOwner == Network::kPeerNone)
    {
        // A writer claims what it writes: a header may name the writer itself, or shared or none, but not
        // another peer (which would hand that peer, or this one, an object the writer took).
        const uint8_t nSender = Network::OwnerOfChannel(uint8_t(nPeer));
        const bool bNamesAPeer = header.nOwner < Network::kFirstUnusedOwner;
        if ((header.nOwner >= Network::kFirstUnusedOwner && header.nOwner <= Network::kLastUnusedOwner) ||
            (bNamesAPeer && header.nOwner != nSender))
            LogPrintf("NetworkObjectManager: peer %u names owner %u for slot %d, refused\n", nSender, header.nOwner,
                      int(header.nSlot));
        else
            slot.nOwner = header.nOwner;
    }
    if (!bDropped)
    {
        const bool bFull = slot.nState == Network::e_SlotRegistered && slot.pObject->IsFullUpdate(Network::e_SlotRegistered);
        NetworkObject* pObject = slot.pObject;
        Network::CountTakenRead();
        pObject->ReadEntry(in, uint8_t(nPeer), header.fTime, bFull);
        // The object may have left the table while reading.
        if (table.aSlots[header.nSlot].pObject == pObject)
        {
            pObject->AfterRead();
            if (nChannel == 1)
                table.aSlots[header.nSlot].aReceived[nPeer] = header.nSequence;
            table.aSlots[header.nSlot].nState = Network::e_SlotExchanged;
        }
        ++*pObjects;
    }
    in.EndRead();
    *pBytes += nSize;
    table.nBytesReadSinceSample += nSize;
}
} // namespace

void ReadAllObjects()
{
    PublishBuiltObjects();
    SNetworkTable& table = Table();
    for (uint32_t c = 0; c < uint32_t(Network::kNetworkChannels); ++c)
    {
        int32_t nObjects = 0, nBytes = 0, nMessages = 0;
        for (int32_t i = 0; i < PeerLimit(); ++i)
        {
            // The entry is read again each time: an object's read may drop the peer.
            while (table.aChannels[c][i].pIn && !table.aChannels[c][i].pIn->IsEmpty())
            {
                ReadOneUpdate(*table.aChannels[c][i].pIn, uint32_t(i), c, &nObjects, &nBytes);
                ++nMessages;
            }
        }
        if (nMessages > 0)
        {
            table.aTraffic[c].nReadObjects = nObjects;
            table.aTraffic[c].nReadBytes = nBytes;
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Traffic statistics

const Network::SChannelTraffic& GetChannelTraffic(int32_t nChannel)
{
    return Table().aTraffic[nChannel == 1 ? 1 : 0];
}

int32_t GetAverageOutput()
{
    return Table().nAverageOutput;
}

int32_t GetAverageInput()
{
    return Table().nAverageInput;
}
