#include "game/levels/instances/MorvaInstanceEntity.h"

#include "game/entities/entity/GameEntity.h"

void CMorvaInstanceEntity::OnCustomKey(const SAnimCustomKey& key, int32_t nRow)
{
    if (!CGameEntity::DeliverAnimationEvent(m_nEntityNetworkId, key.m_nType, key.m_pData, key.m_nDataBytes))
        CMorvaInstanceCustom::OnCustomKey(key, nRow);
}
