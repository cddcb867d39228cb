#include "ui/camp/MenuCharacterSlots.h"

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
