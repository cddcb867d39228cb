#include "ui/camp/MenuCharacterSlots.h"

#include "ui/framework/menus/StandInMenu.h"

namespace
{
int32_t s_nReleases = 0; // main thread
} // namespace

void CMenuCharacterSlots::OnLevelRelease()
{
    ++s_nReleases;
}

int32_t CMenuCharacterSlots::GetLevelReleases()
{
    return s_nReleases;
}

std::unique_ptr<CGameMenu> CMenuCharacterSlots::CreateScreen()
{
    return std::make_unique<CStandInMenu>("CMenuCharacterSlots", true);
}
