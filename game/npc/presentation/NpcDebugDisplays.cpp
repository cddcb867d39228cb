/*
 * Holds three process-wide display flags, for aggro, NPC information and NPC groups, behind static
 * functions of two classes. A setter stores the flag and raises the counter beside it, even when
 * the value stays the same, so a counter tells how often a switch was set and not how often it
 * changed.
 */
#include "game/npc/presentation/NpcDebugDisplays.h"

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

void CAggroConeDisplaySwitches::SetDrawEnabled(bool bOn)
{
    s_bAggroDraw = bOn;
    ++s_nAggroSwitches;
}

bool CAggroConeDisplaySwitches::IsDrawEnabled()
{
    return s_bAggroDraw;
}

void CAggroConeDisplaySwitches::SetInfoEnabled(bool bOn)
{
    s_bNpcInfo = bOn;
    ++s_nInfoSwitches;
}

bool CAggroConeDisplaySwitches::IsInfoEnabled()
{
    return s_bNpcInfo;
}

int32_t CAggroConeDisplaySwitches::GetDrawSwitchCount()
{
    return s_nAggroSwitches;
}

int32_t CAggroConeDisplaySwitches::GetInfoSwitchCount()
{
    return s_nInfoSwitches;
}

void CAggroConeDisplaySwitches::ResetSwitches()
{
    // Clears the aggro and information pairs together; the group pair has its own reset.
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
