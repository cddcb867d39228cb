#pragma once
// The NPC components the NPC character is built with: the brain (game/npc/brain), the network position
// (game/entities/entity), the multiplayer life scaler (game/npc/life) and the fixed components below, which
// carry their kinds until their subsystems bring their behaviour. The character asks its mesh (kind 17,
// game/npc/meshes) and its perception (kind 16, game/npc/perception) directly. Main thread.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/entities/entity/CommonComponents.h"
#include "game/npc/behaviours/GotoActivity.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GroupId.h"
#include "game/npc/life/NpcLifeScalers.h"
#include "game/npc/rewards/AlienTransform.h"
#include "game/npc/rewards/NpcLoot.h"
#include "game/npc/presentation/NpcFx.h"

class CAnimPlayer;

// The damage a character takes, for the developers: where it is simulated each hit (messages 22 and 23) is
// printed to the debug console and, with an attacker other than itself, sent to every peer (event 335);
// the peer that simulates the attacker keeps the last six in a ring and, while the debug display switch is
// on, writes them above the character (the overlay height: 220 units for characters, 30 for other
// entities), each fading out in its third second.
class CGameComponent_DrawInfos : public CGameComponent
{
public:
    static constexpr int32_t kRingSize = 6;
    static constexpr int32_t kTextCapacity = 64;    // 63 characters and the terminator
    static constexpr uint16_t kEventDamage = 335;   // uint8 critical, float damage, int32 attacker
    static constexpr float kShownSeconds = 3.0f;
    static constexpr float kTextSize = 16.0f;
    static constexpr float kLineStep = 19.0f;       // units of the design screen (1920 x 1080)
    static constexpr uint32_t kCriticalRgb = 0x725604u;
    static constexpr uint32_t kPlainRgb = 0xBEBEBEu;
    struct SEntry
    {
        char szText[kTextCapacity] = {};
        float fTime = -1.0f; // game clock; -1 empty
        uint8_t bCritical = 0;
    };

    explicit CGameComponent_DrawInfos(float fHeight);
    float GetHeight() const { return m_fHeight; }
    // Entry n of the ring, 0 the newest; null outside it.
    const SEntry* GetNewest(int32_t n) const;
    // The alpha (0-255) of an entry stamped at fTime when the clock reads fNow: full for two seconds, then
    // fading to 0 at three.
    static uint8_t FadeAlpha(float fTime, float fNow);

private:
    class CGameplay;
    class CDraw;
    void Add(float fDamage, bool bCritical);
    float m_fHeight;
    SEntry m_aRing[kRingSize];
    int32_t m_nNext = 0;
};

// Gameplay messages the description reader sends to every instance of a description.
enum ENpcDescriptionMessage : int32_t
{
    e_MsgSetLootList = 45,        // payload: the 4-byte index of the NPC's loot list
    e_MsgImmuneAlienTransform = 63, // no payload
};

