#include "ui/hud/HudLevelSteps.h"

namespace
{
int32_t s_nNotifications = 0; // main thread
int32_t s_nHud = 0;
int32_t s_nLevelMap = 0;
} // namespace

void CHUDNotifications::OnLevelLoaded()
{
    ++s_nNotifications;
}

int32_t CHUDNotifications::GetLevelSteps()
{
    return s_nNotifications;
}

void CMenu_HUD::OnLevelLoaded()
{
    ++s_nHud;
}

int32_t CMenu_HUD::GetLevelSteps()
{
    return s_nHud;
}

void CMenuLevelMap::OnLevelLoaded()
{
    ++s_nLevelMap;
}

int32_t CMenuLevelMap::GetLevelSteps()
{
    return s_nLevelMap;
}
