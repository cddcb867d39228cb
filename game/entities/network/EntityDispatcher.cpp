/*
 * Runs the id and ownership protocol between peers: requests go out as events, and the replies,
 * handled in ProcessNetworkEvent, change the tables. An entity waits in the pending list from
 * RequestId until a SendID event with its request number arrives, which records the owner, sets
 * the id and activates the entity. Update resends late requests on any peer; on the dispatching
 * peer it also recycles characters of departed peers and proposes new owners through CheckOwner.
 * Owner entries lie densely in an array, with a hash index beside it that has to change together
 * with them.
 */
#include "game/entities/network/EntityDispatcher.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/core/PerfTime.h"
#include "game/entities/network/EntityOwner.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/network/PackList.h"
#include "game/entities/session/SessionPlayers.h"
#include "net/object/NetworkLayer.h"

#include "engine/foundation/io/LittleEndianReader.h"
#include "engine/foundation/io/LittleEndianWriter.h"
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace
{
CGameEntity_Dispatcher* s_pDispatcher = nullptr; // main thread

// Gives a value from 0 to 1, both ends included. The seed is fixed, so a run draws the same
// sequence each time.
float RandomUnit()
{
    static std::minstd_rand s_Random(12345); // main thread
    return float(s_Random() - s_Random.min()) / float(s_Random.max() - s_Random.min());
}

// A received event's fields, in wire order (little-endian), from exactly nLength bytes.
class CWireReader
{
public:
    // A negative length or null data makes the reader invalid, and Exact then fails. Handlers read
    // all their fields first and test Exact once before using any of them.
    CWireReader(const void* pData, int32_t nLength)
        : m_Bytes(pData, nLength > 0 ? size_t(nLength) : 0), m_bValid(pData && nLength >= 0)
    {
    }
    CWireReader& operator>>(int32_t& n)
    {
        m_Bytes.ReadI32(n);
        return *this;
    }
    CWireReader& operator>>(uint8_t& n)
    {
        m_Bytes.ReadU8(n);
        return *this;
    }
    // Every field was there and nothing follows them.
    bool Exact() const { return m_bValid && !m_Bytes.Short() && m_Bytes.Left() == 0; }

private:
    LittleEndian::CReader m_Bytes;
    bool m_bValid;
};

// Builds an event's wire form field by field.
class CWireWriter
{
public:
    // The operand's static type decides the width on the wire: four bytes for int32_t, one for
    // uint8_t. Changing a field's type at a call therefore changes the message, and the reading
    // side has to change with it.
    CWireWriter& operator<<(int32_t n)
    {
        LittleEndian::PutU32(m_aBytes, uint32_t(n));
        return *this;
    }
    CWireWriter& operator<<(uint8_t n)
    {
        m_aBytes.push_back(n);
        return *this;
    }
    // The pointer holds until the next field is appended or the writer is destroyed, as the bytes
    // live in a vector.
    const uint8_t* Data() const { return m_aBytes.data(); }
    uint32_t Size() const { return uint32_t(m_aBytes.size()); }

private:
    std::vector<uint8_t> m_aBytes;
};

float Now()
{
    return GetEngineClockTime();
}
} // namespace

CGameEntity_Dispatcher::CGameEntity_Dispatcher()
{
    if (s_pDispatcher)
        LogPrintf("CGameEntity_Dispatcher: a second dispatcher replaces the level's\n");
    s_pDispatcher = this;
}

CGameEntity_Dispatcher::~CGameEntity_Dispatcher()
{
    // A dispatcher that was replaced must not clear the pointer of its successor when it is
    // destroyed later.
    if (s_pDispatcher == this)
        s_pDispatcher = nullptr;
}

CGameEntity_Dispatcher* CGameEntity_Dispatcher::Get()
{
    return s_pDispatcher;
}

bool CGameEntity_Dispatcher::IsDispatching()
{
    // Role 1 is the dispatch role; ProcessNetworkEvent compares senders with the holder of the
    // same role.
    return Network::CNetworkSessions::Get().LocalPlayerHasRole(1);
}

// The multiplication wraps at 32 bits and spreads consecutive ids over the table: id 10000 lands
// in slot 804 and id 10001 in slot 4631. The mask works as a modulo only because the slot count is
// a power of two, which the assertion keeps.
uint32_t CGameEntity_Dispatcher::OwnerSlotOf(int32_t nNetworkId)
{
    static_assert((kOwnerSlots & (kOwnerSlots - 1)) == 0 && kOwnerSlots > 2 * kMaxOwners);
    return (static_cast<uint32_t>(nNetworkId) * 2654435761u >> 7) & uint32_t(kOwnerSlots - 1);
}

int32_t CGameEntity_Dispatcher::FindOwnerIndex(int32_t nNetworkId) const
{
    // The search ends at the first empty slot. One always exists, since at most 3000 of the 8192
    // slots are taken. This is also why a removal may not leave a gap inside a run of occupied
    // slots.
    for (uint32_t s = OwnerSlotOf(nNetworkId);; s = (s + 1) & uint32_t(kOwnerSlots - 1))
    {
        const int32_t n = m_anOwnerSlots[s];
        if (n == 0)
            return -1;
        if (m_aOwners[n - 1].nNetworkId == nNetworkId)
            return n - 1;
    }
}

// The entry's id must already be stored in m_aOwners, and must not be indexed yet, as no check for
// duplicates is made here. RegisterOwner sees to both.
void CGameEntity_Dispatcher::IndexOwner(int32_t nIndex)
{
    uint32_t s = OwnerSlotOf(m_aOwners[nIndex].nNetworkId);
    while (m_anOwnerSlots[s] != 0)
        s = (s + 1) & uint32_t(kOwnerSlots - 1);
    m_anOwnerSlots[s] = nIndex + 1;
}

void CGameEntity_Dispatcher::RemoveOwner(int32_t nIndex)
{
    constexpr uint32_t kMask = uint32_t(kOwnerSlots - 1);
    // Searches by entry index, not by id, and has no exit for an entry that is absent, so it may
    // be called only for entries that are in the index.
    const auto SlotHolding = [this](int32_t nEntry) {
        uint32_t s = OwnerSlotOf(m_aOwners[nEntry].nNetworkId);
        while (m_anOwnerSlots[s] != nEntry + 1)
            s = (s + 1) & uint32_t(kOwnerSlots - 1);
        return s;
    };
    // Empty the entry's slot, then pull back the slots after it that probing would no longer reach.
    uint32_t nHole = SlotHolding(nIndex);
    m_anOwnerSlots[nHole] = 0;
    for (uint32_t s = (nHole + 1) & kMask; m_anOwnerSlots[s] != 0; s = (s + 1) & kMask)
    {
        // Say the hole is slot 10 and s is 11. An entry whose home is 11 has distance 0, less than
        // 1, and stays. One whose home is 10 has distance 1, not less than 1, so it moves into
        // slot 10 and slot 11 becomes the new hole. Masking the differences keeps this right where
        // a run wraps from slot 8191 to 0.
        const uint32_t nHome = OwnerSlotOf(m_aOwners[m_anOwnerSlots[s] - 1].nNetworkId);
        // The slot stays when its home lies cyclically in (hole, s].
        if (((s - nHome) & kMask) < ((s - nHole) & kMask))
            continue;
        m_anOwnerSlots[nHole] = m_anOwnerSlots[s];
        m_anOwnerSlots[s] = 0;
        nHole = s;
    }
    const int32_t nLast = m_nOwners - 1;
    // Filling the gap with the last entry keeps the array dense. Its slot has to be found while it
    // still stands at nLast, then pointed at the new place. Entry indexes are therefore not stable
    // across a removal.
    if (nIndex != nLast)
    {
        m_anOwnerSlots[SlotHolding(nLast)] = nIndex + 1;
        m_aOwners[nIndex] = m_aOwners[nLast];
    }
    --m_nOwners;
}

void CGameEntity_Dispatcher::RegisterOwner(uint8_t nOwner, int32_t nNetworkId, int32_t nType)
{
    // One entry per id: an id recorded again (its entity was not made here the first time, or a reliable
    // state named it before the dispatcher's events did) takes the newer owner and type, so a later move
    // of its ownership and every lookup meet the same entry.
    const int32_t nExisting = FindOwnerIndex(nNetworkId);
    if (nExisting >= 0)
    {
        m_aOwners[nExisting].nOwner = nOwner;
        m_aOwners[nExisting].nType = nType;
        return;
    }
    if (m_nOwners >= kMaxOwners)
    {
        LogPrintf("CGameEntity_Dispatcher: %d owner entries, id %d not recorded\n", kMaxOwners, nNetworkId);
        return;
    }
    // The timer starts between 0 and 4.5 seconds, so entries recorded together reach the 5-second
    // check on different frames: one starting at 4.5 is due after half a second, one at 0 after
    // five.
    m_aOwners[m_nOwners] = SOwnerEntry{nNetworkId, nType, nOwner, RandomUnit() * 4.5f};
    IndexOwner(m_nOwners++);
    // Ids given at load time lie below the counter's start of 10000 and leave it alone; recording
    // 10004 raises it to at least 10005.
    if (nNetworkId >= m_nNextEntityNumber)
        m_nNextEntityNumber = nNetworkId + 1;
}

uint8_t CGameEntity_Dispatcher::GetOwnerPeer(int32_t nNetworkId) const
{
    const int32_t i = FindOwnerIndex(nNetworkId);
    return i >= 0 ? m_aOwners[i].nOwner : Network::kPeerNone;
}

int32_t CGameEntity_Dispatcher::GetRegisteredType(int32_t nNetworkId) const
{
    const int32_t i = FindOwnerIndex(nNetworkId);
    return i >= 0 ? m_aOwners[i].nType : -1;
}

void CGameEntity_Dispatcher::SendEvent(uint16_t nEventId, const void* pWire, uint32_t nBytes)
{
    // The caller must keep nBytes within these 32 bytes. The longest message built here, the
    // SendID reply, takes 13.
    uint8_t aWire[32];
    std::memcpy(aWire, pWire, nBytes);
    Network::PackList list;
    Network::SPackField node;
    Network::PackList::Begin(&list);
    Network::PackList::AddField(&list, aWire, nBytes, &node);
    CNetworkInstance::SendEvent(GetNetworkInstanceId(), nEventId, &list);
}

void CGameEntity_Dispatcher::SendRequest(const SRequest& request)
{
    CWireWriter wire;
    // ProcessNetworkEvent reads the fields in this order. The cast fixes the entity type at four
    // bytes.
    wire << int32_t(request.pEntity->GetEntityType()) << request.nRequest << GetLocalPeerId();
    SendEvent(e_NetworkEvent_Dispatcher_RequestID, wire.Data(), wire.Size());
}

bool CGameEntity_Dispatcher::RequestId(CGameEntity* pEntity)
{
    if (!pEntity || m_nRequests >= kMaxRequests)
    {
        LogPrintf("CGameEntity_Dispatcher::RequestId: %d requests pending, none sent\n", m_nRequests);
        return false;
    }
    // The entry holds a bare pointer that is used when the reply arrives, so the entity has to
    // stay alive until then. The request number is what ties the reply to this entry.
    SRequest& request = m_aRequests[m_nRequests++];
    request = SRequest{pEntity, m_nNextRequestNumber++, 0.0f};
    SendRequest(request);
    return true;
}

void CGameEntity_Dispatcher::SendFree(int32_t nNetworkId)
{
    CWireWriter wire;
    wire << nNetworkId;
    SendEvent(e_NetworkEvent_Dispatcher_FreeID, wire.Data(), wire.Size());
}

void CGameEntity_Dispatcher::SendNextEntityNumber()
{
    if (!IsDispatching())
        return;
    LogPrintf("%0.3f : Dispatch : Send Next Entity num %d\n", Now(), m_nNextEntityNumber);
    CWireWriter wire;
    wire << m_nNextEntityNumber;
    SendEvent(e_NetworkEvent_Dispatcher_Send_NextEntityId, wire.Data(), wire.Size());
}

bool CGameEntity_Dispatcher::IsPlayerRecorded(uint8_t nPeer) const
{
    // Without the owner registry no peer counts as recorded.
    const CGameEntity_Owner* pOwners = CGameEntity_Owner::Get();
    return pOwners && pOwners->HasPlayer(nPeer);
}

void CGameEntity_Dispatcher::Update(bool bForced)
{
    m_bForcedCheck = bForced ? 1 : 0;
    ++m_nFrames;
    const float fFrame = GetGameFrameTime();
    const bool bDispatching = IsDispatching();
    // On taking over the role, the peer announces its counter so that the others can compare it
    // with their own; see the Verify case.
    if (bDispatching && !m_bDispatchingLastFrame)
    {
        LogPrintf("%0.3f : Dispatch : First frame as dispatcher. Next entity num : %d. (%0.3f level time / %d "
                  "frames)\n",
                  Now(), m_nNextEntityNumber, Now(), m_nFrames);
        LogPrintf("%0.3f : Send Verify Infos (%0.3f level time / %d frames) nextEntityNum %d\n", Now(), Now(), m_nFrames,
                  m_nNextEntityNumber);
        CWireWriter wire;
        wire << m_nNextEntityNumber;
        SendEvent(e_NetworkEvent_Dispatcher_Verify, wire.Data(), wire.Size());
    }
    m_bDispatchingLastFrame = bDispatching ? 1 : 0;

    for (int32_t i = 0; i < m_nRequests; ++i)
    {
        SRequest& request = m_aRequests[i];
        request.fTimer += fFrame;
        if (request.fTimer >= kRequestRetrySeconds)
        {
            // A retry takes a fresh number, so a late reply to the earlier one matches no pending
            // entry and the entity cannot be given two ids.
            request.nRequest = m_nNextRequestNumber++;
            request.fTimer = 0.0f;
            SendRequest(request);
        }
    }

    if (bDispatching)
    {
        const ISessionPlayers* pPlayers = GetSessionPlayers();
        const int32_t nPlayers = pPlayers ? pPlayers->GetPlayerCount() : 0;
        if (CGameEntityManager* pManager = CGameEntityManager::Get())
            for (int32_t p = 0; p < nPlayers; ++p)
            {
                // The characters of a peer that left go; this peer's own never leave it, recorded or not
                // (offline it has no player record, and those it made offline keep the offline owner after
                // a first peer has linked to it).
                const CGameEntity* pPlayer = pPlayers->GetPlayer(p);
                const uint8_t nOwner = pPlayers->GetPlayerOwner(p);
                const bool bOwn = nOwner == GetLocalPeerId() || nOwner == Network::kPeerNone;
                if (pPlayer && pPlayer->GetNetworkId() >= 0 && !bOwn && !IsPlayerRecorded(nOwner))
                    pManager->RequestRecycle(pPlayer->GetNetworkId());
            }
        // A forced step checks the entries even without players and ignores their timers. An
        // ordinary step with no players skips the loop, and the timers stand still.
        if (bForced || nPlayers > 0)
            for (int32_t i = 0; i < m_nOwners; ++i)
            {
                SOwnerEntry& entry = m_aOwners[i];
                if (entry.nType == 0)
                    continue;
                if (!bForced)
                {
                    entry.fCheckTimer += fFrame;
                    if (entry.fCheckTimer < kOwnerCheckSeconds)
                        continue;
                    entry.fCheckTimer = 0.0f;
                }
                bool bOwnerHasPlayer = false;
                for (int32_t p = 0; p < nPlayers; ++p)
                    bOwnerHasPlayer = bOwnerHasPlayer || pPlayers->GetPlayerOwner(p) == entry.nOwner;
                // When the owner has no player in the session, the check is forced, which lifts
                // the distance limit for the new owner.
                CheckOwner(entry, !bOwnerHasPlayer);
            }
    }
    ScreenPrintf("CGameEntity_Dispatcher : Nb Actives %d, Nb Requests %d, Next entity Num %d", m_nOwners, m_nRequests,
                 m_nNextEntityNumber);
}

// Decides whether an entity should change hands and, if so, announces it. Pinned entities stay
// put, entities tied to a role go to that role's peer, and the others go to the nearest eligible
// player. Returns true when an event was sent. The entry itself is not changed here: each peer,
// this one included, does that on receiving SetOwner.
bool CGameEntity_Dispatcher::CheckOwner(SOwnerEntry& entry, bool bForced)
{
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    CGameEntity* pEntity = pManager ? pManager->FindByNetworkId(entry.nNetworkId) : nullptr;
    if (!pEntity)
        return false;
    SEntityPosition position;
    pEntity->GetPosition(&position);
    if (position.bPinned)
        return false;
    uint8_t nNewOwner = entry.nOwner;
    // Stays 0 for an entity tied to a role, so the distance limit below does not hold it back.
    float fBest = 0.0f;
    if (position.nOwnerRole != -1)
        nNewOwner = Network::CNetworkSessions::Get().GetRolePeer(position.nOwnerRole);
    else
    {
        const ISessionPlayers* pPlayers = GetSessionPlayers();
        const int32_t nPlayers = pPlayers ? pPlayers->GetPlayerCount() : 0;
        const CGameEntity_Owner* pOwners = CGameEntity_Owner::Get();
        bool bFound = false;
        for (int32_t p = 0; p < nPlayers; ++p)
        {
            CGameEntity* pPlayer = pPlayers->GetPlayer(p);
            const uint8_t nPeer = pPlayers->GetPlayerOwner(p);
            const CGameEntity_Owner::SPlayer* pRecord = pOwners ? pOwners->FindPlayer(nPeer) : nullptr;
            // With two or more players, one recorded less than 10 seconds ago is passed over; a
            // sole player counts at once.
            if (!pPlayer || !pRecord || (pRecord->fTimeSinceAdded < 10.0f && nPlayers >= 2))
                continue;
            SEntityPosition player;
            pPlayer->GetPosition(&player);
            const float dx = player.x - position.x, dy = player.y - position.y, dz = player.z - position.z;
            const float d = dx * dx + dy * dy + dz * dz;
            // Distances are squared, so this is 1000 units. An owner that close keeps the entity
            // even when another player is nearer: with the owner at 900 and another at 100,
            // nothing changes. This avoids handing entities back and forth between players who are
            // close together.
            if (nPeer == entry.nOwner && d < 1000000.0f)
                return false;
            if (!bFound || d < fBest)
            {
                bFound = true;
                fBest = d;
                nNewOwner = nPeer;
            }
        }
        if (!bFound)
            return false;
    }
    if (nNewOwner == entry.nOwner)
        return false;
    // The limit is 3000 units, squared. With the owner at 1500 and another player at 400, fBest is
    // 160000 and ownership moves; if the nearest player is at 3500, the entity stays unless the
    // check is forced.
    if (!bForced && fBest > 9000000.0f)
        return false;
    CWireWriter wire;
    wire << entry.nNetworkId << nNewOwner;
    SendEvent(e_NetworkEvent_Dispatcher_SetOwner, wire.Data(), wire.Size());
    return true;
}

// Handles the six dispatcher events, on the sending peer as well as on the others. Each case reads
// its fields, drops the message unless the length fits exactly, and only then changes anything.
// SendID, SetOwner and Send_NextEntityId are also dropped when they do not come from the
// dispatcher.
void CGameEntity_Dispatcher::ProcessNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength)
{
    const uint8_t nSender = CNetworkInstanceEvent::GetDeliveringPeer();
    const uint8_t nLocal = GetLocalPeerId();
    // A peer's own copies pass too: it sends the three events tested with this flag only while it
    // holds the dispatch role.
    const bool bFromDispatcher =
        nSender == nLocal || nSender == Network::CNetworkSessions::Get().GetRolePeer(1);
    CWireReader wire(pData, nLength);
    const auto Malformed = [&]() {
        LogPrintf("CGameEntity_Dispatcher: event %d from peer %d of %d bytes dropped\n", nEventId, nSender, nLength);
    };
    const auto Foreign = [&]() {
        LogPrintf("CGameEntity_Dispatcher: event %d from peer %d, not the dispatcher, dropped\n", nEventId, nSender);
    };
    switch (nEventId)
    {
    case e_NetworkEvent_Dispatcher_RequestID:
    {
        int32_t nType = 0, nRequest = 0;
        uint8_t nPeer = 0;
        wire >> nType >> nRequest >> nPeer;
        if (!wire.Exact())
            return Malformed();
        if (!IsDispatching())
            return;
        // A peer asks for itself: an id asked in another's name would be recorded as that peer's.
        if (nPeer != nSender)
        {
            LogPrintf("CGameEntity_Dispatcher: id request in the name of peer %d from peer %d dropped\n", nPeer,
                      nSender);
            return;
        }
        CWireWriter reply;
        // The type, request number and peer go back unchanged, so the requester can recognise its
        // reply. The counter is not raised here but in the SendID case, when the dispatcher
        // receives its own event.
        reply << nType << m_nNextEntityNumber << nRequest << nPeer;
        LogPrintf("t=%.3f e_NetworkEvent_Dispatcher_RequestID : Id %d, type %d, Owner %d, Me %d\n", Now(),
                  m_nNextEntityNumber, nType, nPeer, nLocal);
        SendEvent(e_NetworkEvent_Dispatcher_SendID, reply.Data(), reply.Size());
        return;
    }
    case e_NetworkEvent_Dispatcher_SendID:
    {
        int32_t nType = 0, nNewId = 0, nRequest = 0;
        uint8_t nPeer = 0;
        wire >> nType >> nNewId >> nRequest >> nPeer;
        if (!wire.Exact())
            return Malformed();
        if (!bFromDispatcher)
            return Foreign();
        LogPrintf("t=%.3f e_NetworkEvent_Dispatcher_SendID : NewId %d, PreviousId %d, type %d, isOwner %d\n", Now(),
                  nNewId, m_nNextEntityNumber, nType, nPeer == nLocal ? 1 : 0);
        if (nNewId + 1 < m_nNextEntityNumber)
            LogPrintf("e_NetworkEvent_Dispatcher_SendID : ERROR entityNum, last num %d, new num %d\n",
                      m_nNextEntityNumber, nNewId);
        // Peers that did not ask follow the counter too, so whichever takes the dispatch role next
        // can continue the numbering. The maximum keeps it from going back: at 10007, a new id
        // 10007 gives 10008, while 10004 changes nothing.
        m_nNextEntityNumber = std::max(m_nNextEntityNumber, nNewId + 1);
        // Request numbers are counted separately on each peer, so a reply to another peer could
        // carry a number that is also pending here.
        if (nPeer != nLocal)
            return;
        // Recorded before the entity is activated, so a lookup of its owner or type made during
        // Activate already finds the entry.
        RegisterOwner(nPeer, nNewId, nType);
        for (int32_t i = 0; i < m_nRequests; ++i)
        {
            if (m_aRequests[i].nRequest != nRequest)
                continue;
            CGameEntity* pEntity = m_aRequests[i].pEntity;
            // The last request fills the gap, so the list keeps no order. The pointer is taken out
            // first because this overwrites the entry, and the list is whole again before Activate
            // runs, which matters should it lead to another RequestId.
            m_aRequests[i] = m_aRequests[--m_nRequests];
            pEntity->SetNetworkId(nNewId);
            pEntity->Activate();
            if (CGameEntityManager* pManager = CGameEntityManager::Get())
                pManager->Add(pEntity);
            break;
        }
        return;
    }
    case e_NetworkEvent_Dispatcher_FreeID:
    {
        int32_t nId = 0;
        wire >> nId;
        if (!wire.Exact())
            return Malformed();
        const int32_t i = FindOwnerIndex(nId);
        // The manager is told to free the id even when no owner entry was recorded for it.
        if (i >= 0)
            RemoveOwner(i);
        if (CGameEntityManager* pManager = CGameEntityManager::Get())
            pManager->Free(nId);
        return;
    }
    case e_NetworkEvent_Dispatcher_SetOwner:
    {
        int32_t nId = 0;
        uint8_t nNewOwner = 0;
        wire >> nId >> nNewOwner;
        if (!wire.Exact())
            return Malformed();
        if (!bFromDispatcher)
            return Foreign();
        const int32_t i = FindOwnerIndex(nId);
        const CGameEntityManager* pManager = CGameEntityManager::Get();
        CGameEntity* pEntity = pManager ? pManager->FindByNetworkId(nId) : nullptr;
        // Both the entry and the entity must be known here; otherwise the change is ignored as a
        // whole, so the entry and the entity's simulated flag do not drift apart.
        if (i < 0 || !pEntity)
            return;
        const uint8_t nOld = m_aOwners[i].nOwner;
        m_aOwners[i].nOwner = nNewOwner;
        pEntity->SetSimulatedHere(nNewOwner == nLocal);
        CGameEntity_Owner* pOwners = CGameEntity_Owner::Get();
        // Removal comes before the addition below, so if the old and the new owner are both this
        // peer, the id ends up in the owned list.
        if (nOld == nLocal && pOwners)
            pOwners->RemoveOwned(nId);
        if (nNewOwner == nLocal)
        {
            if (pOwners)
                pOwners->AddOwned(nId);
            pEntity->CopyDrawStateToGameplay();
        }
        return;
    }
    case e_NetworkEvent_Dispatcher_Verify:
    {
        int32_t nNext = 0;
        wire >> nNext;
        if (!wire.Exact())
            return Malformed();
        // A lower number from the new dispatcher means it would give out ids again: with 10020
        // received and 10025 here, 10020 to 10024 are already taken. The error is shown only while
        // a level is running and not closing. A higher number is not adopted here;
        // Send_NextEntityId does that.
        if (nNext < m_nNextEntityNumber && !MainGameIsMenuInStack(49) && !MainGameIsClosing() &&
            MainGameIsLevelRunning())
        {
            LogPrintf("%0.3f : Dispatch : ERROR. Next local entity num : %d. Next received entity num : %d. (%0.3f "
                      "level time / %d frames)\n",
                      Now(), m_nNextEntityNumber, nNext, Now(), m_nFrames);
            MainGameShowStartMenuError(kVerifyErrorTextId);
        }
        return;
    }
    case e_NetworkEvent_Dispatcher_Send_NextEntityId:
    {
        int32_t nNext = 0;
        wire >> nNext;
        if (!wire.Exact())
            return Malformed();
        if (!bFromDispatcher)
            return Foreign();
        LogPrintf("%0.3f : Dispatch : e_NetworkEvent_Dispatcher_Send_NextEntityId -- old Id %d -- new Id %d\n", Now(),
                  m_nNextEntityNumber, nNext);
        // The counter only moves forward, so a smaller number received late cannot bring used ids
        // back.
        m_nNextEntityNumber = std::max(m_nNextEntityNumber, nNext);
        return;
    }
    default:
        LogPrintf("CGameEntity_Dispatcher: unknown event %d from peer %d dropped\n", nEventId, nSender);
        return;
    }
}
