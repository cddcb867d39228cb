#include "game/camp/services/CampComponents.h"

#include "game/camp/services/CampManager.h"
#include "game/entities/entity/GameEntity.h"

CGameComponent_SaveBaseStatus::CDrawClass::~CDrawClass()
{
    // An entity destroyed while listed (its level closing) leaves no pointer behind.
    if (CCampManager* pCamp = CCampManager::Get(); pCamp && m_pEntity)
        pCamp->ForgetSavedEntity(m_pEntity);
}

void CGameComponent_SaveBaseStatus::CDrawClass::Reset()
{
    if (CCampManager* pCamp = CCampManager::Get(); pCamp && m_pEntity)
        pCamp->RegisterSavedEntity(m_pEntity);
}

void CGameComponent_SaveBaseStatus::CDrawClass::Deactivate()
{
    CCampManager* pCamp = CCampManager::Get();
    if (!pCamp || !m_pEntity)
        return;
    // An entity without an id leaves alone: every other entity still waiting for its id shares the -1.
    if (m_pEntity->GetNetworkId() >= 0)
        pCamp->UnregisterSavedEntity(m_pEntity->GetNetworkId());
    else
        pCamp->ForgetSavedEntity(m_pEntity);
}
