#pragma once
// The NPC perception components (kind 16). CGameComponent_Aggro_SimpleCone ("Aggro_Cone") sees with a
// view cone: a detection level per seen entity grows while it is seen and fades when it is not, aggro
// accumulates, the most detected entity becomes the target and nearby NPCs are alerted (event 273).
// CGameComponent_Aggro_OnScreen ("Aggro_On_Screen") has no eyes: the players on whose screen the NPC stands
// feed it aggro and it keeps whoever fed it most. Both take aggro from outside through event 273; the cone
// also through gameplay message 30. The table (at most 8 entries) is computed on the simulating peer and
// replicated in the component's variable-length block. Main thread only.
#include <cstdint>
#include <vector>

#include "game/entities/network/EventRecord.h"
#include "game/npc/description/NpcComponentRecord.h"
#include "game/npc/perception/NpcAggroInterface.h"
#include "game/npc/presentation/NpcDebugDisplays.h"

class CGameEntity;
class CGameEntity_Character;

// Perception messages and events.
enum ENpcPerceptionMessage : int32_t
{
    e_MsgAggroAdd = 30,    // {int32 entity id, float amount, uint8 sticky} (12 bytes)
    e_MsgAggroForget = 31, // float seconds: table emptied, perception suspended that long
};
constexpr uint16_t kNpcEventAggro = 273;

// Event 273's record: 9 bytes on the wire in this order.
struct SAggroEvent
{
    static constexpr uint16_t kId = kNpcEventAggro;
    static constexpr int32_t kBytes = 9;
    static constexpr int32_t kWireBytes = kBytes;
    uint8_t bSticky = 0;
    float fAmount = 0.0f;
    int32_t nEntityId = -1;
    void Read(LittleEndian::CReader& in)
    {
        NetworkRecord::Get(in, bSticky), NetworkRecord::Get(in, fAmount), NetworkRecord::Get(in, nEntityId);
    }
    void Write(std::vector<uint8_t>& out) const
    {
        NetworkRecord::Put(out, bSticky), NetworkRecord::Put(out, fAmount), NetworkRecord::Put(out, nEntityId);
    }
    // False (logged; the record unchanged) unless exactly 9 bytes with a finite amount.
    bool Read(const void* pData, int32_t nLength);
    void Write(uint8_t* pOut9) const;
    // Sends it to the owner of the NPC entity (no time stamp).
    bool SendTo(int32_t nNpcNetworkId) const;
};

class CGameComponent_Aggro_SimpleCone : public CGameComponent_AggroInterface,
                                        public CNpcComponentRecord,
                                        public CAggroConeDisplaySwitches
{
public:
    static constexpr int32_t kMaxEntries = 8;
    static constexpr int32_t kEntryBytes = 9;
    static constexpr int32_t kMaxBlockBytes = 2 + kMaxEntries * kEntryBytes;
    static constexpr float kAlertRadius = 400.0f;
    static constexpr float kDistanceReach = 700.0f;
    static constexpr float kFirstSeenAggro = 0.01f;
    // Camp buildings are looked for this much beyond both radii, at most this many from the entity grid.
    static constexpr float kBuildingSightMargin = 400.0f;
    static constexpr int32_t kMaxSightedBuildings = 4096;
    // A destroyed building's aggro moves to the nearest standing one closer than this.
    static constexpr float kBuildingTransferReach = 3000.0f;
    static constexpr int32_t kAlertAggroVar = 135;   // tuning value "Aggro, Npc Alert"
    static constexpr int32_t kDistanceAggroVar = 137; // tuning value "Aggro offset, Distance target"

    class CGameplayClass;
    class CDrawClass;

    explicit CGameComponent_Aggro_SimpleCone(SNpcParams params);
    int32_t GetTargetId() const override;
    int32_t GetReplicatedTargetId() const override;
    bool GetTargetPosition(float* pOut3) const override;
    // Adds aggro toward an entity (event 273 and message 30 end here).
    void AddAggro(int32_t nEntityId, float fAmount, bool bSticky);
    int32_t GetEntryCount() const;
    // Entry i's entity id, detection, aggro and sticky flag; false outside the table.
    bool GetEntry(int32_t i, int32_t* pId, float* pDetection, float* pAggro, bool* pSticky) const;
    CGameplayClass* Gameplay() const;
    CDrawClass* Draw() const;

    // Whether a point is seen from P facing F: inside the full-circle radius whatever the direction,
    // else inside the radius and the cone of that cosine (horizontally).
    static bool IsInViewCone(const float* pP3, const float* pF3, const float* pT3, float fFullRadius2, float fRadius2,
                             float fCos);
};

class CGameComponent_Aggro_OnScreen : public CGameComponent_AggroInterface, public CNpcComponentRecord
{
public:
    static constexpr int32_t kMaxEntries = 8;
    static constexpr int32_t kEntryBytes = 13;
    static constexpr int32_t kMaxBlockBytes = 2 + kMaxEntries * kEntryBytes;
    static constexpr float kFeedAmount = 0.001f;
    static constexpr float kScreenPeriod = 0.1f;

    class CGameplayClass;
    class CDrawClass;

    explicit CGameComponent_Aggro_OnScreen(SNpcParams params);
    int32_t GetTargetId() const override;
    int32_t GetReplicatedTargetId() const override;
    bool GetTargetPosition(float* pOut3) const override;
    void AddAggro(int32_t nEntityId, float fAmount, bool bSticky);
    int32_t GetEntryCount() const;
    CGameplayClass* Gameplay() const;
};

// Sends event 273 (the alert amount toward the target) to every living NPC within the radius of the centre
// other than the one left out; the perception that receives it adds that much aggro.
void AlertNpcsAround(int32_t nLeaveOut, const float* pCentre3, float fRadius, int32_t nTargetId);
// Sends event 273 (the alert amount toward the attacker) to every living character of the NPC's team within
// 400 units of it, the NPC itself left out: a hit NPC's teammates turn on whoever hit it.
constexpr float kTeammateAlertRadius = 400.0f;
void AlertTeammates(CGameEntity_Character& npc, int32_t nAttackerId);
