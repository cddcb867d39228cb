#include "game/entities/entity/NoiseEvent.h"

#include "game/entities/entity/GameEntity.h"

using Network::PackList;

SNoiseRecord::SNoiseRecord()
{
    PackList::Begin(&m_PackList);
    PackList::AddField(&m_PackList, &m_nSourceId, 4, &m_aNodes[0]);
    PackList::AddField(&m_PackList, &m_fValue, 4, &m_aNodes[1]);
    PackList::AddField(&m_PackList, &m_nKind, 1, &m_aNodes[2]);
}

bool SendNoiseEvent(int32_t nTargetNetworkId, int32_t nSourceId, float fValue, uint8_t nKind)
{
    SNoiseRecord record;
    record.m_nSourceId = nSourceId;
    record.m_fValue = fValue;
    record.m_nKind = nKind;
    return CGameEntity::SendNetworkEvent(nTargetNetworkId, kNetEventNoise, &record.m_PackList, true, false);
}
