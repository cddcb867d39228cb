/*
 * Keeps the debug display switches as file-level state, one value for the whole program rather
 * than one per NPC. The setters count every call, even one that repeats the current value: on, on,
 * off leaves the switch false with a count of 3.
 */
#include "game/npc/NpcDebugDisplays.h"

namespace
{
// Main thread.
bool s_bAggroDraw = false;
bool s_bNpcInfo = false;
bool s_bGroupDraw = false;
int32_t s_nAggroSwitches = 0;
int32_t s_nInfoSwitches = 0;
int32_t s_nGroupSwitches = 0;
} // namespace

void CGameComponent_Aggro_SimpleCone::SetDrawEnabled(bool bOn)
{
    s_bAggroDraw = bOn;
    ++s_nAggroSwitches;
}

bool CGameComponent_Aggro_SimpleCone::IsDrawEnabled()
{
    return s_bAggroDraw;
}

void CGameComponent_Aggro_SimpleCone::SetInfoEnabled(bool bOn)
{
    s_bNpcInfo = bOn;
    ++s_nInfoSwitches;
}

bool CGameComponent_Aggro_SimpleCone::IsInfoEnabled()
{
    return s_bNpcInfo;
}

int32_t CGameComponent_Aggro_SimpleCone::GetDrawSwitchCount()
{
    return s_nAggroSwitches;
}

int32_t CGameComponent_Aggro_SimpleCone::GetInfoSwitchCount()
{
    return s_nInfoSwitches;
}

void CGameComponent_Aggro_SimpleCone::ResetSwitches()
{
    // Written directly, not through the setters, which would raise the counts again. The group
    // switch has its own reset and is untouched here.
    s_bAggroDraw = s_bNpcInfo = false;
    s_nAggroSwitches = s_nInfoSwitches = 0;
}

void CGameComponent_NpcGroup::SetDrawEnabled(bool bOn)
{
    s_bGroupDraw = bOn;
    ++s_nGroupSwitches;
}

bool CGameComponent_NpcGroup::IsDrawEnabled()
{
    return s_bGroupDraw;
}

int32_t CGameComponent_NpcGroup::GetDrawSwitchCount()
{
    return s_nGroupSwitches;
}

void CGameComponent_NpcGroup::ResetSwitches()
{
    s_bGroupDraw = false;
    s_nGroupSwitches = 0;
}
