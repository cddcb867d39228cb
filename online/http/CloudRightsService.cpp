/*
 * Keeps at most one player-rights request at a time and translates its answer into the network
 * layer's form. RequestPlayerRights starts it, the caller polls for completion, reads the answer
 * or the body, and then calls Release.
 */
#include "online/http/CloudRightsService.h"

#include "online/http/HttpHelper.h"
#include "online/http/SaveHttp.h"

uint32_t CCloudRightsService::GetSaveId() const
{
    return SaveHTTP::GetSaveData().saveId;
}

bool CCloudRightsService::RequestPlayerRights(int32_t nWebId)
{
    // Drops the previous request first; this blocks until that transfer has ended.
    Release();
    m_pHandle = HTTPHelper::GetPlayerRight(SaveHTTP::GetToken(), GetSaveId(), nWebId);
    return m_pHandle != nullptr;
}

bool CCloudRightsService::ReadAnswer(Network::SRightsAnswer& answer) const
{
    SPlayerRights rights;
    if (!HTTPHelper::ReadPlayerRight(m_pHandle, rights))
        return false;
    answer.nPlatformId = rights.PlatformId;
    answer.bAuthor = rights.Author;
    answer.bRead = rights.Read;
    answer.bWrite = rights.Write;
    answer.nCategory = rights.Category;
    answer.nRights = rights.flags;
    return true;
}

std::string CCloudRightsService::GetBody() const
{
    if (!m_pHandle)
        return std::string();
    // Built from the size, because the client stores the body without a terminator.
    return std::string(m_pHandle->GetResponseData(), static_cast<size_t>(m_pHandle->GetResponseSize()));
}

void CCloudRightsService::Release()
{
    if (!m_pHandle)
        return;
    // Nothing is cancelled here, so a running request is allowed to finish and the call can take
    // that long.
    m_pHandle->Wait();
    m_pHandle->Release();
    m_pHandle = nullptr;
}
