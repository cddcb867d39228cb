#pragma once
// CGameComponent_GroupId (kind 43, gameplay half only), a fixed component of every NPC: the network id of
// the group entity that spawned it (or a negative value its spawner set: -2, -3; -1 none). It answers the
// id (message 70) and the announcements sent (71), takes a new id (69), tells late peers the id when the
// NPC is activated (event 271 on event 267) and, while the NPC belongs to a group, reminds the group entity
// that it exists every one to two seconds (event 305), so a group that lost track of it adopts it again.
// Main thread only.
#include <cstdint>
#include <vector>

#include "game/entities/entity/GameComponent.h"
#include "game/entities/network/EventRecord.h"

// Messages and events of the group membership.
enum ENpcGroupIdMessage : int32_t
{
    e_MsgGroupIdSet = 69,        // int32
    e_MsgGroupIdGet = 70,        // int32 out, preset -1
    e_MsgGroupIdAnnounced = 71,  // int32 out: announcements sent since the reset
};
constexpr uint16_t kNpcEventActivated = 267;
constexpr uint16_t kNpcEventGroupId = 271;      // int32 group id, to every peer
constexpr uint16_t kNpcEventGroupMember = 305;  // int32 NPC id, int16 entity type, to the group's owner

// The member reminder's record (event 305), 6 bytes on the wire in this order: the NPC's network id
// (int32), its entity type (int16).
struct SGroupMemberEvent
{
    static constexpr uint16_t kId = kNpcEventGroupMember;
    static constexpr int32_t kBytes = 6;
    int32_t nNpcId = -1;
    int16_t nEntityType = 0;
    void Read(LittleEndian::CReader& in) { NetworkRecord::Get(in, nNpcId), NetworkRecord::Get(in, nEntityType); }
    void Write(std::vector<uint8_t>& out) const
    {
        NetworkRecord::Put(out, nNpcId), NetworkRecord::Put(out, nEntityType);
    }
    // False (logged with the unpack line; the record unchanged) unless the bytes hold exactly the record.
    bool Read(const void* pData, int32_t nLength);
};

class CGameComponent_GroupId : public CGameComponent
{
public:
    static constexpr float kHeartbeatMin = 1.0f; // seconds; the next reminder comes 1 to 2 s later
    class CGameplayClass;
    CGameComponent_GroupId();
    int32_t GetGroupId() const;
};

// Event 271's record (4 bytes): the network id of the NPC's group entity, int32.
struct SGroupIdEvent
{
    static constexpr uint16_t kId = kNpcEventGroupId;
    static constexpr int32_t kBytes = 4;
    int32_t nGroup = -1;
    void Read(LittleEndian::CReader& in) { NetworkRecord::Get(in, nGroup); }
    void Write(std::vector<uint8_t>& out) const { NetworkRecord::Put(out, nGroup); }
};
