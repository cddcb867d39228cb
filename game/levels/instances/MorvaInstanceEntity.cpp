#include "game/levels/instances/MorvaInstanceEntity.h"

#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"

void CMorvaInstanceEntity::OnCustomKey(const SAnimCustomKey& key, int32_t nRow)
{
    if (!CGameEntity::DeliverAnimationEvent(m_nEntityNetworkId, key.m_nType, key.m_pData, key.m_nDataBytes))
        CMorvaInstanceCustom::OnCustomKey(key, nRow);
}

CGameEntity* GetEntityOfInstance(CKelvarInstance* pInstance)
{
    if (!pInstance)
        return nullptr;
    if (auto* pEntity = dynamic_cast<CGameEntity*>(pInstance))
        return pEntity;
    const auto* pShown = dynamic_cast<const CMorvaInstanceEntity*>(pInstance);
    CGameEntityManager* pManager = CGameEntityManager::Get();
    if (!pShown || pShown->GetEntityNetworkId() < 0 || !pManager)
        return nullptr;
    CGameEntity* pEntity = pManager->FindByNetworkId(pShown->GetEntityNetworkId());
    return pEntity && pEntity->IsActive() ? pEntity : nullptr;
}
