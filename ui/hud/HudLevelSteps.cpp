#include "ui/hud/HudLevelSteps.h"

#include "ui/framework/menus/StandInMenu.h"

namespace
{
int32_t s_nLevelMap = 0; // main thread
} // namespace

void CMenuLevelMap::OnLevelLoaded()
{
    ++s_nLevelMap;
}

int32_t CMenuLevelMap::GetLevelSteps()
{
    return s_nLevelMap;
}

std::unique_ptr<CGameMenu> CMenuLevelMap::CreateScreen()
{
    return std::make_unique<CStandInMenu>("CMenuLevelMap", false);
}
