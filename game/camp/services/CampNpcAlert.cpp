/*
 * Walks the listed characters and sends the given aggro event to the network id of each living NPC
 * inside a sphere. It keeps nothing between calls.
 */
#include "game/camp/services/CampNpcAlert.h"

#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/npc/perception/NpcPerception.h"

namespace CampNpcAlert
{

void SendAround(const float afCentre[3], float fRadius, const SAggroEvent& aggro)
{
    for (int32_t i = 0; i < CCharacterMessage::GetListedCount(); ++i)
    {
        CCharacterMessage* pCharacter = CCharacterMessage::GetListedCharacter(i);
        CGameEntity* pNpc = pCharacter ? pCharacter->AsEntity() : nullptr;
        // A null character leaves pNpc null, so the first test ends the chain before IsDead is
        // called on it.
        if (!pNpc || pCharacter->IsDead() || pNpc->GetEntityType() < kEntityTypeNpcFirst ||
            pNpc->GetEntityType() > kEntityTypeNpcLast)
            continue;
        float c[3];
        pCharacter->GetPosition(c);
        const float dx = c[0] - afCentre[0], dy = c[1] - afCentre[1], dz = c[2] - afCentre[2];
        // An NPC exactly at the radius is left out, so a radius of 0 reaches nobody.
        if (dx * dx + dy * dy + dz * dz < fRadius * fRadius)
            aggro.SendTo(pNpc->GetNetworkId());
    }
}

} // namespace CampNpcAlert
