#pragma once
// The NPC components' process-wide display switches: the aggro, vision cone and noise display and the NPC
// information display (read by the aggro component and the other NPC components), and the NPC group
// display (CGameComponent_NpcGroup's, defined here). Main thread only. The aggro switches are read as CGameComponent_Aggro_SimpleCone's
// (game/npc/description/NpcDescribedComponents.h), which inherits them.
#include <cstdint>

#include "game/npc/groups/NpcGroup.h" // CGameComponent_NpcGroup keeps the group display switch

class CAggroConeDisplaySwitches
{
public:
    static void SetDrawEnabled(bool bOn);
    static bool IsDrawEnabled();
    static void SetInfoEnabled(bool bOn);
    static bool IsInfoEnabled();
    // How often each switch was set (tests).
    static int32_t GetDrawSwitchCount();
    static int32_t GetInfoSwitchCount();
    static void ResetSwitches();
};

