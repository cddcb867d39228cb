#pragma once
// CGameComponent_Static ("Behavior_Static_Simple", kind 1): the NPC stands and loops one animation; placed on
// another character, it steps off it once within its first two seconds; it may be
// told to stay idle for a while (message 55) and, once that wait is over and its perception has a target,
// hands over to the attack chooser (the first kind-2 component). Its presentation half answers the idle
// animation (message 108) that the movement loops while blocked. Main thread only.
#include <cstdint>

#include "game/entities/entity/GameComponent.h"
#include "game/npc/description/NpcComponentRecord.h"

class CGameComponent_Static : public CGameComponent, public CNpcComponentRecord
{
public:
    class CGameplayClass;
    class CDrawClass;
    // The record's "anim" is the animation looped.
    explicit CGameComponent_Static(SNpcParams params);
    // The idle time left before the NPC may attack.
    float GetIdleLeft() const;
};
