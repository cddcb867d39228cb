#pragma once
// The finishing move of a staggered NPC: a paired animation in which the player and the NPC each play their
// half of a record of the finish-move table.
//
// CNpcComponent_FinishMove_TestActivation (kind 43, presentation half only, every peer, every frame): the
// NPC can be finished while its active behaviour says so (message 47: a stop reaction under the life
// threshold), its animation is in one of the description's windows and nothing vetoes it (message 48: an
// intact armour does). It then offers itself to the local players within 250 units horizontally and 70 in
// height who see it, with a perfect variant in the first 0.35 s of a window's perfect time.
//
// CNpcComponent_FinishMove ("finish_move_available", a behaviour of kind 13): event 76 from the player
// makes it active; the NPC turns and moves through its half of the move while the player plays hers on
// every peer, other hits do nothing to it, and its animation's events kill it (the finishing blow, kind
// 43), cut it up, splash blood and shove (or, perfect, kill) the NPCs around the player. Event 77 gives it
// up. The 24-byte block replicates the finisher, the record, the perfect flag, the time left and the
// NPC's starting point. Main thread.
#include <cstdint>

#include "game/entities/entity/GameComponent.h"
#include "game/npc/description/NpcComponentRecord.h"

struct SFinishWindow
{
    int32_t nAnim = -1;       // "index": an NPC animation
    float fStart = -1.0f;     // "startFinish", seconds into it
    float fPerfect = -100.0f; // "perfectFinish": start of the 0.35 s perfect window
    float fEnd = -1.0f;       // "endFinish": the last second a finish may start
};

struct SFinishMoveDesc
{
    static constexpr int32_t kMaxWindows = 10;
    SFinishWindow aWindows[kMaxWindows];
    int32_t nCount = 0;
    static SFinishMoveDesc FromParams(const SNpcParams& params);
    // Whether the time of that animation lies in a window (the first matching window decides); sets
    // *pPerfect when it also lies in that window's perfect time.
    bool IsInFinishWindow(int32_t nAnim, float fTime, bool* pPerfect) const;
};

enum EFinishMoveMessage : int32_t
{
    e_DrawFinishCanStart = 47, // byte preset 0, asked of the active behaviour's presentation half
    e_DrawFinishVeto = 48,     // byte preset 1, broadcast: cleared by a component that forbids it now
    e_MsgFinisherReacts = 169, // gameplay, to the finisher's entity: no payload
};

class CNpcComponent_FinishMove_TestActivation : public CGameComponent, public CNpcComponentRecord
{
public:
    static constexpr float kOfferReach = 250.0f; // horizontal, units
    static constexpr float kOfferHeight = 70.0f;
    static constexpr float kPerfectWindow = 0.35f;
    class CDrawClass;
    explicit CNpcComponent_FinishMove_TestActivation(SNpcParams params);
    const SFinishMoveDesc& GetDesc() const { return m_Desc; }
    bool IsPerfect() const;
    // Whether this frame's test offered the finish to a local player.
    bool WasOffered() const;
    // Whether a player standing at p may be offered the finish of an NPC at n (distance and height only).
    static bool IsInOfferReach(const float* n, const float* p);

private:
    SFinishMoveDesc m_Desc;
};

class CNpcComponent_FinishMove : public CGameComponent, public CNpcComponentRecord
{
public:
    struct SBlock
    {
        static constexpr int32_t kBytes = 24; // little-endian on the wire, in the order of the fields
        int32_t nFinisher = -1;
        int16_t nFinishMove = 0;
        uint8_t bPerfect = 0;
        uint8_t nReserved = 0; // sent as 0
        float fRemaining = 0.0f; // seconds of the NPC's part
        float aStart[3] = {0, 0, 0};

        void Read(LittleEndian::CReader& in)
        {
            using NetworkRecord::Get;
            Get(in, nFinisher);
            Get(in, nFinishMove);
            Get(in, bPerfect);
            Get(in, nReserved);
            Get(in, fRemaining);
            Get(in, aStart);
        }
        void Write(std::vector<uint8_t>& out) const
        {
            using NetworkRecord::Put;
            Put(out, nFinisher);
            Put(out, nFinishMove);
            Put(out, bPerfect);
            Put(out, nReserved);
            Put(out, fRemaining);
            Put(out, aStart);
        }
    };
    static_assert(sizeof(SBlock) == 24);
    static constexpr uint16_t kEventStart = 76;
    static constexpr uint16_t kEventCancel = 77;
    static constexpr const char* kDebugName = "FINISH MOVE";
    static constexpr const char* kStatFinishMove = "nbFinishMove";
    class CGameplayClass;
    class CDrawClass;
    explicit CNpcComponent_FinishMove(SNpcParams params);
    const SBlock& GetBlock() const;

private:
    SFinishMoveDesc m_Desc;
};
