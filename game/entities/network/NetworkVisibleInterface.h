#pragma once
// CNetworkVisibleInterface: what other peers see of one scene instance — its position (12 bytes), its 3x3
// orientation (36) and three further values (12, the scale of a polygonal instance), each when its flag is
// set, then the fields of an attached pack list — replicated on the datagram channel, so the receiver drops
// stale updates by sequence. It is a network object (registered at construction, owner 255) and a network
// instance (it takes instance events). Subclasses decide when it travels: WantsWrite for the write pass,
// or Send from their owner.
//
// A received update for an instance id whose world slot is empty is read and dropped (logged once per
// object): it is never written into another instance. Non-finite values are refused the same way, and so
// is an update from a peer other than the object's owner (a shared object, 254, takes every peer's; one
// that nobody owns, 255, its first writer's, which the object table then names its owner).
// Main thread only.
#include <cstdint>

#include "game/entities/network/NetworkInstance.h"
#include "net/object/NetworkObject.h"

class CKelvarInstance;

namespace Network
{
class PackList;
}

class CNetworkVisibleInterface : public Network::NetworkObject, public CNetworkInstance
{
public:
    static constexpr uint32_t kPositionBytes = 12;
    static constexpr uint32_t kOrientationBytes = 36;
    static constexpr uint32_t kExtrasBytes = 12;

    // The instance id (its low 24 bits select the world's instance; below 0 none) and which parts travel;
    // the last byte is kept for the subclasses.
    CNetworkVisibleInterface(int32_t nInstance, bool bSendPosition, bool bSendOrientation, bool bSendExtras,
                             uint8_t nSubclassByte = 0);

    void ReadPayload(Network::INetworkBufferIn& in, uint8_t nPeer, float fTime, bool bFull) override;
    void WritePayload(Network::INetworkBufferOut& out, uint8_t nPeer) override;
    void AfterWrite() override;
    uint32_t GetChannel() const override { return 1; }
    bool WantsWrite() const override { return false; }
    bool WriteAgain() const override { return false; }
    bool IsFullUpdate(uint32_t) const override { return true; }
    const char* GetName() const override { return "CNetworkVisibleInterface"; }

    void SetInstance(int32_t nInstance) { m_nInstance = nInstance; }
    // The replicated instance's id (below 0: none) and the instance itself (null: none); a subclass bound
    // to its instance answers for it.
    virtual int32_t GetInstance() const { return m_nInstance; }
    virtual CKelvarInstance* ResolveInstance() const;
    // Fields replicated after the state (null: none); the list must outlive this object's use of it.
    void AttachPackList(Network::PackList* pList) { m_pPackList = pList; }
    float GetLastSentTime() const { return m_fLastSent; }
    uint8_t GetSubclassByte() const { return m_nSubclassByte; }
    // The payload's length for the present flags, instance and pack list.
    uint32_t GetPayloadBytes() const;
    // The peer (owner id) may write the object's state: its owner, anybody for a shared or unowned object.
    bool IsWrittenBy(uint8_t nSender) const;

    // The scene instance an id names (its low 24 bits), null for a negative id or an empty slot; the
    // world's lookup by default, replaceable for tests.
    using FInstanceLookup = CKelvarInstance* (*)(int32_t nId);
    static FInstanceLookup SetInstanceLookup(FInstanceLookup pfn);

protected:
    int32_t m_nInstance;
    uint8_t m_bSendPosition;
    uint8_t m_bSendOrientation;
    uint8_t m_bSendExtras;
    uint8_t m_nSubclassByte;
    float m_fLastSent = 0.0f;
    Network::PackList* m_pPackList = nullptr;
    bool m_bDropLogged = false;
    bool m_bForeignLogged = false;
};
