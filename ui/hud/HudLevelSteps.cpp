/*
 * Counts level loads and has the level map collect its bunkers or clear its markers accordingly.
 */
#include "ui/hud/HudLevelSteps.h"

namespace
{
int32_t s_nLevelSteps = 0; // main thread
} // namespace

void CLevelMapSteps::OnLevelLoaded()
{
    ++s_nLevelSteps;
    CMenuLevelMap::CollectLevelBunkers();
}

int32_t CLevelMapSteps::GetLevelSteps()
{
    return s_nLevelSteps;
}

void CLevelMapSteps::OnLevelClosed()
{
    CMenuLevelMap::ClearLevelMarkers();
}
