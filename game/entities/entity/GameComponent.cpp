#include "game/entities/entity/GameComponent.h"

#include "game/entities/entity/GameEntity.h"

#include <cstring>

void CGC_GenericInterface::ProcessNetworkEvent(uint16_t, const void*, int32_t)
{
}

void CGC_GenericInterface::CopyStateFrom(const CGC_GenericInterface* pOther)
{
    if (pOther && pOther->m_nNetworkDataLength == m_nNetworkDataLength && m_pNetworkData && pOther->m_pNetworkData &&
        m_nNetworkDataLength > 0)
        std::memcpy(m_pNetworkData, pOther->m_pNetworkData, size_t(m_nNetworkDataLength));
    OnNetworkDataReceived();
}

void CGC_GenericInterface::SetNetworkData(void* pBlock, int32_t nLength)
{
    m_pNetworkData = pBlock;
    m_nNetworkDataLength = pBlock && nLength > 0 ? nLength : 0;
}

void CGC_GameplayInterface::HandleMessage(int32_t, void*, int32_t, bool*)
{
}

int32_t CGC_GameplayInterface::WriteState(void* pDst) const
{
    if (m_nNetworkDataLength > 0)
        std::memcpy(pDst, m_pNetworkData, size_t(m_nNetworkDataLength));
    return m_nNetworkDataLength;
}

void CGC_GameplayInterface::SendMessageToEntity(int32_t nId, void* pPayload, int32_t nLength)
{
    if (m_pEntity)
        m_pEntity->SendGameplayMessage(nId, pPayload, nLength);
}

int32_t CGC_DrawInterface::ReadState(const void* pSrc)
{
    if (m_nNetworkDataLength > 0)
        std::memcpy(m_pNetworkData, pSrc, size_t(m_nNetworkDataLength));
    return m_nNetworkDataLength;
}

int32_t CGC_DrawInterface::ReceiveTimedState(const void*, float)
{
    return m_nNetworkDataLength;
}

void CGC_DrawInterface::HandleMessage(int32_t, void*, int32_t, bool*)
{
}

void CGC_DrawInterface::SendMessageToEntity(int32_t nId, void* pPayload, int32_t nLength)
{
    if (m_pEntity)
        m_pEntity->SendDrawMessage(nId, pPayload, nLength);
}

CGameComponent::CGameComponent(int32_t nKind, CGC_GameplayInterface* pGameplay, CGC_DrawInterface* pDraw)
    : m_nKind(nKind), m_pGameplay(pGameplay), m_pDraw(pDraw)
{
}

CGameComponent::~CGameComponent()
{
    delete m_pGameplay;
    delete m_pDraw;
}

void CGameComponent::Reset()
{
    if (m_pGameplay)
        m_pGameplay->Reset();
    if (m_pDraw)
        m_pDraw->Reset();
}

void CGameComponent::SetEntity(CGameEntity* pEntity)
{
    m_pEntity = pEntity;
    if (m_pGameplay)
        m_pGameplay->SetEntity(pEntity);
    if (m_pDraw)
        m_pDraw->SetEntity(pEntity);
}

CGameComponent_Sounds::CGameComponent_Sounds() : CGameComponent(e_ComponentKind_Generic, nullptr, new CGC_DrawInterface)
{
}
