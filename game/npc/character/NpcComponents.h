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

class CAnimPlayer;

enum ENpcComponentKind : int32_t
{
    e_ComponentKind_AlienTransform = 4,
    e_ComponentKind_GotoActivity = 6,
    e_ComponentKind_Aggro = 16,
    e_ComponentKind_Mesh = 17,
    e_ComponentKind_Armor = 41,
};

#define ROOKFIELD_NPC_COMPONENT(Name, Kind)                                     \
    class Name : public CGameComponent                                         \
    {                                                                          \
    public:                                                                    \
        Name() : CGameComponent(Kind, nullptr, nullptr) {}                     \
    }

ROOKFIELD_NPC_COMPONENT(CGameComponent_FxWater, e_ComponentKind_Generic);

// The overlay's text height (220 units above the NPC).
class CGameComponent_DrawInfos : public CGameComponent
{
public:
    explicit CGameComponent_DrawInfos(float fHeight)
        : CGameComponent(e_ComponentKind_Generic, nullptr, nullptr), m_fHeight(fHeight)
    {
    }
    float GetHeight() const { return m_fHeight; }

private:
    float m_fHeight;
};

// Gameplay messages the description reader sends to every instance of a description.
enum ENpcDescriptionMessage : int32_t
{
    e_MsgSetLootList = 45,        // payload: the 4-byte index of the NPC's loot list
    e_MsgImmuneAlienTransform = 63, // no payload
};


