/*
 * Places one particle burst at chest level, or does nothing while no pool exists.
 */
#include "game/npc/reactions/NpcBlood.h"

#include "game/fx/pools/FxParticles.h"
#include "game/npc/character/GameEntityCharacter.h"

void SpawnNpcBloodBurst(CGameEntity_Character& npc, float fSize, int32_t nBloodType)
{
    CFxParticles* pPool = CFxParticles::GetCurrent();
    if (!pPool)
        return;
    float p[3];
    npc.GetPosition(p);
    // A height of 160 raises it 120.
    p[1] += kNpcBloodBurstHeight * npc.GetHeight();
    pPool->SpawnBurst(p, fSize, nBloodType);
}
