#include "ui/hud/HudLevelSteps.h"

#include "ui/framework/menus/StandInMenu.h"

namespace
{
int32_t s_nNotifications = 0; // main thread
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

void CMenuLevelMap::OnLevelLoaded()
{
    ++s_nLevelMap;
}

int32_t CMenuLevelMap::GetLevelSteps()
{
    return s_nLevelMap;
}

std::unique_ptr<CGameMenu> CHUDNotifications::CreateScreen()
{
    return std::make_unique<CStandInMenu>("CHUDNotifications", false);
}

std::unique_ptr<CGameMenu> CMenuLevelMap::CreateScreen()
{
    return std::make_unique<CStandInMenu>("CMenuLevelMap", false);
}
