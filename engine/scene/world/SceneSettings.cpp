// Scene settings of the running level and the instance contact ring.
#include "engine/scene/world/SceneSettings.h"

SSceneSettings g_SceneSettings;

void RecordInstanceContact(SQueryHitRing* pRing, int32_t nInstanceSlot, int32_t nPart)
{
    if (pRing)
        RecordQueryHit(pRing, nInstanceSlot & 0xFFFF, nPart);
}
