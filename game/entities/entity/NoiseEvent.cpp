/*
 * Packs a noise's kind, value and source into 9 bytes and sends them as a network event to the
 * target's owner.
 */
#include "game/entities/entity/NoiseEvent.h"

#include "game/entities/entity/GameEntity.h"

SNoiseRecord::SNoiseRecord()
{
    // The list is bound to this very object, hence the deleted copies.
    NetworkRecord::Bind(m_PackList, *this);
}

void SNoiseRecord::Read(LittleEndian::CReader& in)
{
    using NetworkRecord::Get;
    Get(in, m_nKind);
    Get(in, m_fValue);
    Get(in, m_nSourceId);
}

// Must keep the field order of Read.
void SNoiseRecord::Write(std::vector<uint8_t>& out) const
{
    using NetworkRecord::Put;
    Put(out, m_nKind);
    Put(out, m_fValue);
    Put(out, m_nSourceId);
}

bool SendNoiseEvent(int32_t nTargetNetworkId, int32_t nSourceId, float fValue, uint8_t nKind)
{
    SNoiseRecord record;
    record.m_nSourceId = nSourceId;
    record.m_fValue = fValue;
    record.m_nKind = nKind;
    return CGameEntity::SendNetworkEvent(nTargetNetworkId, kNetEventNoise, &record.m_PackList, true, false);
}
