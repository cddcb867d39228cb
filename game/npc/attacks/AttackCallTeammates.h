#pragma once
// CGameComponent_Attack_Call_Teammates ("Behavior_Attack_Call_Teammates", kind 3): an "attack" that calls
// for help. The NPC plays its call animation and, in the frame that crosses the call moment, asks the wave
// spawner's owner (event 329) to send the description's wave against its current target; then it goes idle.
// Each life has "nbCalls" calls (refilled at every entity reset) and a cooldown after each choice; the
// attack chooser asks message 41. An unknown wave shows a message and sends nothing. A 12-byte block
// (calls left, time since the enter, the enter's engine clock time) is replicated. Main thread only.
#include <cstdint>

#include "game/entities/entity/GameComponent.h"
#include "game/npc/brain/NpcStateBlock.h"
#include "game/npc/description/NpcComponentRecord.h"

struct SCallTeammatesDesc
{
    int32_t nCalls = 0;         // calls per life (the low byte)
    int32_t nWave = -1;         // HashName of the wave's id, -1 none
    int32_t nAnim = 0;
    float fCallTime = 0.5f;     // seconds into the animation
    float fIdleAfter = 0.0f;    // seconds after the animation
    float fCooldown = 0.0f;     // seconds after an enter
    static SCallTeammatesDesc FromParams(const SNpcParams& params);
};

// The replicated block of the call (a record, see NpcStateBlock.h).
struct SCallTeammatesBlock
{
    static constexpr int32_t kBytes = 12;
    int32_t nCallsLeft = 0;
    float fTime = 0.0f;
    float fEnterTime = -100000000.0f;

    void ReadFields(LittleEndian::CReader& in)
    {
        using NetworkRecord::Get;
        Get(in, nCallsLeft), Get(in, fTime), Get(in, fEnterTime);
    }
    void Read(LittleEndian::CReader& in) { NpcStateBlock::ReadChecked(in, *this, "Call teammates"); }
    void Write(std::vector<uint8_t>& out) const
    {
        using NetworkRecord::Put;
        Put(out, nCallsLeft), Put(out, fTime), Put(out, fEnterTime);
    }
    // Calls left within a life's (0..255), finite times.
    bool IsValid() const
    {
        return nCallsLeft >= 0 && nCallsLeft <= 255 && NpcStateBlock::IsFinite(fTime) &&
               NpcStateBlock::IsFinite(fEnterTime);
    }
};
static_assert(sizeof(SCallTeammatesBlock) == 12, "the call block is 12 bytes");

class CGameComponent_Attack_Call_Teammates : public CGameComponent, public CNpcComponentRecord
{
public:
    static constexpr const char* kWaveMessage = "component call teammates : wave name invalid";

    class CGameplayClass;
    class CDrawClass;
    explicit CGameComponent_Attack_Call_Teammates(SNpcParams params);
    const SCallTeammatesDesc& GetDesc() const { return m_Desc; }
    const SCallTeammatesBlock& GetBlock() const;
    // The waves requested since the component was made.
    int32_t GetCallsSent() const;

private:
    SCallTeammatesDesc m_Desc;
};
