#pragma once
// The rights layer's requests to the cloud-save service: "GetPlayerRight" for the camp SaveHTTP holds,
// with its token. Installed into Network::CNetworkRights while a cloud camp runs. Main thread.
#include "net/session/NetworkRights.h"
#include "online/http/HttpClient.h"

class CCloudRightsService final : public Network::IRightsService
{
public:
    uint32_t GetSaveId() const override;
    bool RequestPlayerRights(int32_t nWebId) override;
    bool IsCompleted() const override { return m_pHandle && m_pHandle->IsCompleted(); }
    int32_t GetStatus() const override { return m_pHandle ? m_pHandle->GetResponseCode() : 0; }
    bool ReadAnswer(Network::SRightsAnswer& answer) const override;
    std::string GetBody() const override;
    void Release() override;

private:
    IHttpClient::IHandle* m_pHandle = nullptr;
};
