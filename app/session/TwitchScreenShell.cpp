#include "app/session/TwitchScreenShell.h"

#include "app/MainGame.h"
#include "app/session/PlayerOptions.h"
#include "engine/foundation/debug/Log.h"
#include "game/player/character/Personnage.h"
#include "online/HttpHelper.h"
#include "online/SaveXMLManager.h"
#include "online/TwitchManager.h"
#include "platform/BrowserPC.h"
#include "ui/frontend/TwitchScreenServices.h"

#include <cstring>

namespace
{
// The host part of an address ("https://host/path" gives "host"), for the log.
std::string AddressHost(const char* pAddress)
{
    const char* p = std::strstr(pAddress, "://");
    p = p ? p + 3 : pAddress;
    const char* pEnd = p;
    while (*pEnd && *pEnd != '/' && *pEnd != '?' && *pEnd != '#')
        ++pEnd;
    return std::string(p, size_t(pEnd - p));
}

class CTwitchScreenServices final : public ITwitchScreenServices
{
public:
    bool GetAutoConnect() const override { return GetPlayerOptions().m_bTwitchAutoConnect != 0; }
    void SetAutoConnect(bool bOn) override { GetPlayerOptions().SetPollAutoConnect(bOn); }
    bool GetNotifications() const override { return GetPlayerOptions().m_bPollNotification != 0; }
    void SetNotifications(bool bOn) override { GetPlayerOptions().SetPollNotification(bOn); }
    int32_t GetIntervalSeconds() const override { return GetPlayerOptions().m_nPollTimeInterval; }
    void SetIntervalSeconds(int32_t nSeconds) override { GetPlayerOptions().SetPollTimeInterval(nSeconds); }
    const char* GetToken() const override { return GetPlayerOptions().m_sTwitchToken.c_str(); }
    void SetToken(const char* pToken) override { GetPlayerOptions().SetPollToken(pToken); }
    int32_t FindInteraction(const char* pName) const override { return GetPlayerOptions().GetInteractionLevel(pName); }
    void SetInteraction(const char* pName, int32_t nLevel) override { GetPlayerOptions().SetInteraction(pName, nLevel); }
    bool SaveOptions() override { return CSaveXMLManagerPC::Get().SaveOptions(); }
    int32_t GetLevelKind() const override
    {
        const CMainGame* pGame = GetMainGame();
        return pGame ? pGame->GetLevelKind() : 0;
    }
    bool IsPadPlayer() const override
    {
        const CPersonnage* pFirst = CPersonnage::GetFirstLocalPlayer();
        return pFirst && !pFirst->IsKeyboardMouseMode();
    }
    int32_t GetChatState() const override { return CTwitchManager::Get().IsConnected() ? e_ChatConnected : e_ChatIdle; }
    void Connect(const char* pToken) override { CTwitchManager::Get().Connect(pToken); }
    void Disconnect() override { CTwitchManager::Get().Disconnect(); }
    // The chat's poll list comes with the chat bot; none until then.
    int32_t GetPollCount() const override { return 0; }
    bool GetPoll(int32_t, STwitchPollInfo*) const override { return false; }
    // The account request comes with the Twitch API client; none until then (the placeholder shows).
    bool StartUserRequest(const char*) override { return false; }
    bool PollUserRequest(int32_t*, std::string*) override { return false; }
    void CancelUserRequest() override {}
    std::string GetWebServiceHost() const override
    {
        const char* pHost = HTTPHelper::GetHost();
        return pHost ? pHost : "";
    }
    void OpenBrowser(const char* pAddress) override
    {
        switch (OpenAddressInBrowser(pAddress))
        {
        case e_BrowserOpened: LogPrintf("Twitch login: the browser opens the login page of %s\n", AddressHost(pAddress).c_str()); break;
        case e_BrowserNoDisplay: LogPrintf("Twitch login: no display to open the login page of %s on\n", AddressHost(pAddress).c_str()); break;
        default: LogPrintf("Twitch login: the browser could not be started\n"); break;
        }
    }
};
CTwitchScreenServices s_TwitchServices; // main thread
} // namespace

void InstallTwitchScreens() { TwitchScreens::SetServices(&s_TwitchServices); }

void UninstallTwitchScreens()
{
    if (TwitchScreens::GetServices() == &s_TwitchServices)
        TwitchScreens::SetServices(nullptr);
}
