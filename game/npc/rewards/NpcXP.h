#pragma once
// CGameComponent_Npc_XP ("Component_XP", kind 44): pays the NPC type's experience when its NPC is killed
// on the peer that simulates it. The killer (a player character) and every other player character within
// 2000 units of the body share the amount, which grows by 10 % per recipient beyond the first; each gets
// event 309 on its owner. The quest tracker hears which NPC type died (event 317). Gameplay half only;
// main thread.
#include <cstdint>
#include <vector>

#include "game/entities/entity/GameComponent.h"
#include "game/npc/description/NpcComponentRecord.h"

class CGameEntity;
struct HitInfo;

class CGameComponent_Npc_XP : public CGameComponent, public CNpcComponentRecord
{
public:
    static constexpr float kShareDistance = 2000.0f;        // units from the body
    static constexpr int16_t kReasonKill = 16;              // the 309 reason of a kill's experience
    static constexpr int32_t kMessagePosition = 10;         // gameplay: 3 floats out
    static constexpr int32_t kMessageStrikeTarget = 44;     // gameplay: {uint8 answered, int32 id}
    static constexpr int32_t kMaxRecipients = 64;

    class CGameplayClass;
    explicit CGameComponent_Npc_XP(SNpcParams params);
    int32_t GetValue() const { return m_nValue; }

    // The shares of an amount among nRecipients (the first ones get the remainder's extra points), after
    // the 10 % per extra recipient: 101 between two is 56 and 55.
    static std::vector<int32_t> Shares(int32_t nAmount, int32_t nRecipients);

private:
    int32_t m_nValue = 0;
};
