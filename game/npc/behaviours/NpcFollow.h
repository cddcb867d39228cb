#pragma once
// An escort: CGameComponent_Follow ("Behavior_Follow", kind 1) walks after the player it follows, runs
// when it falls far behind, stops when close, steps aside when the player comes too close and fights when
// its perception has a target; CGameComponent_Follow_StateHandler (kind 43) switches the brain between the
// NPC's idle behaviour and the follow behaviour by its replicated following flag, which the players'
// orders set (event 283, follow me) and clear (event 284, stop following). An escort that the current
// quest requires fails it when it dies (event 324 to the quest tracker). Main thread only; the gameplay
// halves run on the peer that simulates the NPC.
#include <cstdint>
#include <vector>

#include "game/entities/entity/GameComponent.h"
#include "game/entities/network/EventRecord.h"
#include "game/npc/description/NpcComponentRecord.h"

enum ENpcFollowEvent : uint16_t
{
    e_NpcEventFollow = 283,       // int32 the player's network id, to the NPC's owner
    e_NpcEventStopFollowing = 284, // no payload, to the NPC's owner
    e_NpcEventEscortFailed = 324,  // int32 2, to the quest tracker, every peer
};

enum ENpcFollowMessage : int32_t
{
    e_MsgFollowStart = 72,  // the state handler sets its following flag
    e_MsgFollowStop = 73,   // ... and clears it
    e_DrawFollowState = 74, // 8 bytes out: can follow, entered, follow active, following, int32 player
};

// Event 283's record (4 bytes): the network id of the player to follow, int32.
struct SFollowOrderEvent
{
    static constexpr uint16_t kId = e_NpcEventFollow;
    static constexpr int32_t kBytes = 4;
    int32_t nPlayer = -1;
    void Read(LittleEndian::CReader& in) { NetworkRecord::Get(in, nPlayer); }
    void Write(std::vector<uint8_t>& out) const { NetworkRecord::Put(out, nPlayer); }
};

// The player a follow order names: false, logged with the unpack line, for a payload of another length.
// Who may send it is the receiver's check.
bool ReadFollowOrderEvent(const void* pData, int32_t nLength, int32_t* pPlayer);

class CGameComponent_Follow : public CGameComponent, public CNpcComponentRecord
{
public:
    static constexpr float kPickRange = 900.0f;     // the nearest player this near is followed on Enter
    static constexpr float kTooClose = 100.0f;      // closer than this, it steps aside
    static constexpr float kStepAsideTime = 2.0f;   // seconds
    static constexpr float kStepAsideDistance = 150.0f;
    static constexpr float kMoveInterval = 0.4f;    // seconds between two follow orders
    static constexpr int32_t kEscortFailedValue = 2;

    enum EState : int32_t
    {
        e_Near = 0,
        e_Following = 1,
        e_SteppingAside = 2,
    };

    // The replicated block (12 bytes).
    struct SBlock
    {
        static constexpr int32_t kBytes = 12; // little-endian on the wire, in the order of the fields
        int32_t nState = e_Following;
        int32_t nPlayer = -1;
        uint8_t bEntered = 0;
        uint8_t aPad[3] = {};

        void Read(LittleEndian::CReader& in)
        {
            using NetworkRecord::Get;
            Get(in, nState);
            Get(in, nPlayer);
            Get(in, bEntered);
            Get(in, aPad);
        }
        void Write(std::vector<uint8_t>& out) const
        {
            using NetworkRecord::Put;
            Put(out, nState);
            Put(out, nPlayer);
            Put(out, bEntered);
            Put(out, aPad);
        }
    };
    static_assert(sizeof(SBlock) == 12);

    class CGameplayClass;
    class CDrawClass;
    // "StartFollowDistance" (300), "StopFollowDistance" (150), "StartRunDistance" (500).
    explicit CGameComponent_Follow(SNpcParams params);
    const SBlock& GetBlock() const;
};

class CGameComponent_Follow_StateHandler : public CGameComponent
{
public:
    static constexpr float kIgnoreAggro = 5.0f; // seconds without aggro after a follow order
    class CGameplayClass;
    class CDrawClass;
    explicit CGameComponent_Follow_StateHandler(const SNpcParams& params);
    bool IsFollowing() const;
};
