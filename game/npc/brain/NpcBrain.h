#pragma once
// CGameComponent_IA_Manager (kind 19): the NPC brain, always the first component of an NPC after the
// sound component. Of the behaviours (components of kinds 1 to 13) at most one is active: the brain holds
// its index in a 4-byte replicated block {signed 16-bit index, switch counter, reserved}, switches it on
// request (gameplay message 0), runs the active behaviour's gameplay update (message 139) on the simulating
// peer, and on every peer makes the behaviours' presentation halves follow the replicated index (message
// 140). It also makes attacking NPCs give way to a finishing player (event 84) and recycles NPCs that
// nobody needs any more (CheckDespawn). Main thread only.
#include <cstdint>
#include <vector>

#include "game/entities/entity/GameComponent.h"
#include "game/entities/network/EventRecord.h"

// Gameplay and presentation messages of the brain.
enum ENpcBrainMessage : int32_t
{
    e_MsgBrainSwitch = 0,        // int32 component index (-1 none): switch with the life check
    e_MsgBrainActive = 1,        // int32 out: the active (gameplay) or replicated (presentation) index
    e_MsgBrainIdleWait = 55,     // float seconds: the wait of the next idle behaviour entered
    e_MsgBrainMoveToEntity = 2,  // int32 entity id, run flag byte
    e_MsgBrainGroupId = 70,      // int32 out, preset -1
};

// Entity network event of the brain: the finish-move warning, to the owner only.
constexpr uint16_t kNpcEventFinishMoveWarning = 84;

// The finish-move warning's record, 6 bytes on the wire in this order.
struct SFinishMoveWarning
{
    static constexpr uint16_t kId = kNpcEventFinishMoveWarning;
    static constexpr int32_t kBytes = 6;
    float fWait = 0.0f;          // seconds
    int16_t nPlayerId = -1;      // network id of the finishing player
    void Read(LittleEndian::CReader& in) { NetworkRecord::Get(in, fWait), NetworkRecord::Get(in, nPlayerId); }
    void Write(std::vector<uint8_t>& out) const { NetworkRecord::Put(out, fWait), NetworkRecord::Put(out, nPlayerId); }
    // False (logged; the record unchanged) unless the bytes hold exactly the record with a finite wait.
    bool Read(const void* pData, int32_t nLength);
    void Write(uint8_t* pOut6) const;
};

class CGameComponent_IA_Manager : public CGameComponent
{
public:
    static constexpr float kDespawnInterval = 5.0f;       // seconds between despawn tests
    static constexpr float kDespawnPlayerRadius = 3200.0f; // a dead NPC stays while a player is this near
    static constexpr float kDespawnIdleTime = 30.0f;       // a target-less NPC goes this long after its reset
    static constexpr int32_t kGroupNeverDespawn = -3;
    static constexpr float kWarningPushDistance = 80.0f;
    static constexpr float kWarningIdleDistance = 200.0f;
    static constexpr float kWarningStoppingPower = 10000000.0f;
    static constexpr float kWarningPenetration = 1000.0f;
    static constexpr uint8_t kWarningHitKind = 16;

    class CGameplayClass;
    class CDrawClass;

    CGameComponent_IA_Manager();

    // The active behaviour of the gameplay half (-1 none) and its switch counter.
    int32_t GetActiveBehaviour() const;
    uint8_t GetSwitchCounter() const;
    // The behaviour whose presentation half is entered (-1 none).
    int32_t GetAppliedBehaviour() const;
    // Switches the active behaviour: with the life check, while the life is 0 or less only kind-5
    // behaviours and -1 are taken. An index outside the component list, or naming no behaviour, is
    // refused (logged).
    void SwitchBehaviour(int32_t nIndex, bool bLifeCheck);
    // The despawn test, every frame on the simulating peer.
    void CheckDespawn();

    CGameplayClass* Gameplay() const;
    CDrawClass* Draw() const;
};

// Whether a component of that kind is a behaviour the brain drives (kinds 1 to 13).
inline bool IsBehaviourKind(int32_t nKind)
{
    return nKind >= 1 && nKind <= e_ComponentKind_FinishMove;
}
