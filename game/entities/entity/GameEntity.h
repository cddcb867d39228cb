#pragma once
// CGameEntity: every gameplay object that lives, acts or replicates is an entity holding up to 128
// components (CGameComponent, game/entities/entity/GameComponent.h). Components talk through numbered messages
// that the entity broadcasts to every component in index order, and through entity network events. The
// entity registry (7000 entries) holds every constructed entity; pools (game/entities/entity/EntityPool.h) hand
// them out and the active-entity table (game/entities/entity/GameEntityManager.h) updates them once a frame.
// Main thread only.
#include <cstdint>
#include <initializer_list>

#include "game/entities/entity/EntityDataManager.h"

namespace Network
{
class PackList;
}

class CGameComponent;

// What an entity reports for ownership decisions.
struct SEntityPosition
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    int32_t nOwnerRole = -1; // a session role whose holder must own the entity, -1 none
    uint8_t bPinned = 0;     // forbids any change of owner
};

// Entity network events of the framework.
enum EEntityNetworkEvent : uint16_t
{
    e_EntityEvent_Float = 3,        // SendFloatEvent: float, int (wire order)
    e_EntityEvent_Activation = 267, // first update after the entity got a network id, to its owner
};

class CGameEntity
{
public:
    static constexpr int32_t kMaxComponents = 128;
    static constexpr int32_t kPeerSlots = 31;
    static constexpr int32_t kRegistrySize = 7000;

    // Registers the entity and attaches the sound component at index 0.
    CGameEntity();
    virtual ~CGameEntity();
    CGameEntity(const CGameEntity&) = delete;
    CGameEntity& operator=(const CGameEntity&) = delete;

    // Prepares a pooled entity for (re)use: components reset (and entered for kinds 16..45), send timers
    // cleared, received states forgotten, active.
    virtual void Reset();
    virtual void Activate() {}
    // Deactivates both halves of every component, then network id -1 and inactive.
    virtual void Deactivate();
    // The per-frame step (activation event, due states, updates, messages 139 and 140, state send).
    virtual void Update();
    virtual void GetPosition(SEntityPosition* pOut) = 0;
    // A non-negative value makes the entity a recycling candidate when its pool is empty (smallest first).
    virtual float GetRecyclePriority() { return -1.0f; }
    // A received state packet, handed to the data manager.
    virtual void NetworkRead(const void* pData, int32_t nLength, float fTimeStamp);
    // In the base: the main game's level-running flag.
    virtual bool IsNetworkSynchronised();
    // Lets the class change the send interval just computed for one peer.
    virtual void AdjustSyncInterval(float* pInterval, CGameEntity* pPlayer, uint8_t nPeerId);

    // Attaches the component: its index, or -1 when the halves' blocks differ in length or 128 are held.
    int32_t AddComponent(CGameComponent* pComponent);
    // Attaches the components in order; false (logged) when one is null or refused: the ones not attached
    // are destroyed, the attached ones stay with the entity.
    bool AddComponents(std::initializer_list<CGameComponent*> components);
    // A pool maker's entity with its components attached in order; null (the entity and every component
    // destroyed) when the entity is null or a component cannot be attached.
    static CGameEntity* Assemble(CGameEntity* pEntity, std::initializer_list<CGameComponent*> components);
    CGameComponent* GetComponent(int32_t nIndex) const;
    int32_t FindComponentIndex(int32_t nKind) const;
    int32_t FindComponent(const CGameComponent* pComponent) const;
    int32_t GetComponentCount() const { return m_nComponentCount; }

    // Broadcasts to the gameplay (or presentation) halves in index order until a handler clears the
    // continue flag; answers travel back through the payload.
    void SendGameplayMessage(int32_t nId, void* pPayload, int32_t nLength);
    void SendDrawMessage(int32_t nId, void* pPayload, int32_t nLength);
    // A received entity network event: gameplay then presentation half of every component.
    void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength);
    // Packs the fields into the entity-event record and sends it (CNetworkEntityEvent::Send).
    static bool SendNetworkEvent(int32_t nNetworkId, uint16_t nEventId, const Network::PackList* pFields,
                                 bool bToOwnerOnly, bool bTimeStamped);
    // Event 3 to this entity's id, to all players: the float then the int.
    void SendFloatEvent(int32_t nValue, float fValue2, bool bTimeStamped);
    // In a network session, flags this entity's owner-table entry so its state goes reliably to everyone.
    void RequestReliableSync();
    // A jump the peers must not blend (a traveller's trip): the state is flagged changed and, in a network
    // session, the entity's entry leaves the owner table. The next SendState on the simulating peer takes a
    // new entry, owed to every player, so the table sends the whole state reliably to everyone and the
    // entity stays among this peer's owned entities.
    void ReleaseOwnership();
    // CopyStateFrom of every gameplay half with its presentation half as the source.
    void CopyDrawStateToGameplay();
    // The periodic and per-peer state send (the last step of Update).
    void SendState();
    // Forgets the time since the last periodic send and since the last send to each peer slot, so the
    // next sends count from now (a character that stops its animation starts its sends afresh).
    void ClearSendTimers();
    // The next SendState sends to every peer with a player at once, whatever the send intervals: a change
    // that peers and this peer's own presentation must show without waiting for the next periodic send
    // (a hit taken).
    void RequestStateSend() { m_bSendStateNow = 1; }
    // Periodic sync (on by default): Update sends the state to every peer at its distance-dependent
    // interval. Off, the state goes out only in the update of a frame that flagged it changed
    // (SetStateChanged on the simulating peer) or asked for a send.
    void SetPeriodicSync(bool bOn) { m_bPeriodicSync = bOn ? 1 : 0; }
    bool HasPeriodicSync() const { return m_bPeriodicSync != 0; }
    // The entity's state packet: its gameplay blocks; length 0 when it is not simulated here. False when
    // the packet does not fit nCapacity (nothing is written then).
    bool BuildStatePacket(uint8_t* pDst, int32_t nCapacity, int32_t* pLength) const;

    int32_t GetEntityType() const { return m_nEntityType; }
    void SetEntityType(int32_t nType) { m_nEntityType = nType; }
    int32_t GetNetworkId() const { return m_nNetworkId; }
    void SetNetworkId(int32_t nId) { m_nNetworkId = nId; }
    bool IsSimulatedHere() const { return m_bSimulatedHere != 0; }
    void SetSimulatedHere(bool bHere) { m_bSimulatedHere = bHere ? 1 : 0; }
    bool IsActive() const { return m_bActive != 0; }
    bool IsStateChanged() const { return m_bStateChanged != 0; }
    // A component changed the entity's state: its presentation halves see it as changed in this frame and,
    // without periodic sync, the simulating peer sends it at the end of this update.
    void SetStateChanged() { m_bStateChanged = m_bChangedToSend = 1; }
    // A component flagged the state changed since the last update (a received state does not count).
    bool IsStateFlaggedToSend() const { return m_bChangedToSend != 0; }
    // A received state was applied to the presentation halves (the state-changed flag only).
    void MarkStateApplied() { m_bStateChanged = 1; }
    bool IsFirstFrame() const { return m_bFirstFrame != 0; }
    void SetReplicationEnabled(bool bOn) { m_bReplicationEnabled = bOn ? 1 : 0; }
    int16_t GetRegistryIndex() const { return m_nRegistryIndex; }
    float GetResetTime() const { return m_fResetTime; }
    float GetSendInterval(int32_t nSlot) const { return nSlot >= 0 && nSlot < kPeerSlots ? m_afIntervals[nSlot] : 0.0f; }
    CEntityDataManager& GetDataManager() { return m_DataManager; }

    // The animation-event bridge: an animation event of kind 8 or 10..15 shown by the engine instance of
    // the entity with that network id reaches its components as message 187 or 185..191, with a copy of
    // the event's data as the payload (187: 48 bytes, 188: 8, 189: 12, 190: 4, the others none). True when
    // the kind is one of those (the event is then handled, even when no active entity has the id or the
    // data is shorter than the message's payload, which is logged and dropped); false for every other
    // kind, which the instance handles itself.
    static bool DeliverAnimationEvent(int32_t nNetworkId, int32_t nKind, const void* pData, int32_t nDataBytes);

    // The entity registry: a new entity takes its lowest free entry, a destroyed one (or one that leaves)
    // gives its entry back. Entries below the count may be null (given back).
    static CGameEntity* GetRegistered(int32_t nIndex);
    static int32_t GetRegistryCount();
    // Takes the entity out of the registry, giving its entry back (its owner destroys it, not
    // DestroyRegistry).
    void LeaveRegistry();
    // Destroys every registered entity; the count goes back to 0.
    static void DestroyRegistry();

private:
    int16_t m_nRegistryIndex = -1;
    CGameComponent** m_apComponents;
    int32_t m_nComponentCount = 0;
    int32_t m_nComponentCapacity = kMaxComponents;
    int32_t m_nEntityType = -1;
    uint8_t m_bSimulatedHere = 1;
    uint8_t m_bStateChanged = 0;
    uint8_t m_bSendStateNow = 0;
    uint8_t m_bPeriodicSync = 1;
    uint8_t m_bChangedToSend = 0; // SetStateChanged since the last update
    uint8_t m_bOwnerEntryReleased = 0; // ReleaseOwnership took the owner-table entry; SendState takes a new one
    float m_fPeriodicTimer = 0.0f;        // seconds since the last periodic state send
    float m_afTimers[kPeerSlots] = {};    // seconds since the last send to each peer slot
    float m_afIntervals[kPeerSlots] = {}; // last interval computed for each peer slot, seconds
    uint8_t m_bReplicationEnabled = 1;
    uint8_t m_bFirstFrame = 1;
    float m_fResetTime = 0.0f;
    uint8_t m_bActive = 0;
    int32_t m_nNetworkId = -1;
    float m_fResetValue = 0.0f; // 10.5 at each reset; nothing in the framework reads it
    CEntityDataManager m_DataManager;
};
