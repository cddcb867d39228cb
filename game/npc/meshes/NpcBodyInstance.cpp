/*
 * Passes an animation's custom keys on to the character, if one is set.
 */
#include "game/npc/meshes/NpcBodyInstance.h"

#include "game/levels/instances/GameObject.h"

void CNpcBodyInstance::OnCustomKey(const SAnimCustomKey& key, int32_t)
{
    if (m_pCharacter)
        m_pCharacter->OnMocapCustomKey(key);
}
