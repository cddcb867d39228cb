/*
 * Gives the Twitch screens one service object that passes their questions and orders on to the
 * player options, the chat manager, the options file, the web API and the browser. The handle of
 * the account request is the one thing the object holds itself; the getters read their values
 * afresh at each call. StartUserRequest fills the handle, PollUserRequest hands the answer over
 * once and empties it, and CancelUserRequest empties it early. Installing publishes the object's
 * address, and uninstalling first drops a request still under way.
 */
#include "app/session/TwitchScreenShell.h"

#include "app/MainGame.h"
#include "app/session/PlayerOptions.h"
#include "engine/foundation/debug/Log.h"
#include "game/player/character/Personnage.h"
#include "online/http/HttpHelper.h"
#include "online/chat/IRCAction.h"
#include "online/chat/IRCActionPool.h"
#include "online/account/SaveXMLManager.h"
#include "online/chat/TwitchApi.h"
#include "online/chat/TwitchManager.h"
#include "platform/window/BrowserPC.h"
#include "ui/frontend/twitch/TwitchScreenServices.h"

#include <algorithm>
#include <cstring>

namespace
{
// The host part of an address ("https://host/path" gives "host"), for the log.
std::string AddressHost(const char* pAddress)
{
    // An address without "://" is read from its first character, so "host/path" gives "host" too.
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
        // Without a main game the answer is level kind 0.
        const CMainGame* pGame = GetMainGame();
        return pGame ? pGame->GetLevelKind() : 0;
    }
    bool IsPadPlayer() const override
    {
        // False also while there is no local player, so false alone does not prove keyboard and
        // mouse.
        const CPersonnage* pFirst = CPersonnage::GetFirstLocalPlayer();
        return pFirst && !pFirst->IsKeyboardMouseMode();
    }
    // Just two answers: whatever the manager does not report as connected reads as idle.
    int32_t GetChatState() const override { return CTwitchManager::Get().IsConnected() ? e_ChatConnected : e_ChatIdle; }
    void Connect(const char* pToken) override { CTwitchManager::Get().Connect(pToken); }
    void Disconnect() override { CTwitchManager::Get().Disconnect(); }
    // The chat bot's polls (read from "Interactions.xml" at start-up), its debug commands left out.
    int32_t GetPollCount() const override { return CTwitchManager::Get().GetPool().Count(); }
    bool GetPoll(int32_t n, STwitchPollInfo* pOut) const override
    {
        // The index is not checked here; a null action from the pool is what refuses it. On false,
        // *pOut is left untouched.
        const CIRCAction* pAction = CTwitchManager::Get().GetPool().Get(n);
        if (!pAction || !pOut)
            return false;
        pOut->sName = pAction->GetName() ? pAction->GetName() : "";
        pOut->nTitleTextId = pAction->GetTitle();
        pOut->nDescriptionTextId = pAction->GetDescription();
        // Keeps the level within 0 to 3: a frequency of 7 becomes 3, one of -1 becomes 0.
        pOut->nDefaultLevel = std::clamp(pAction->GetFrequency(), 0, 3);
        return true;
    }
    // The account request of the settings screen: one at a time, released once answered or cancelled.
    bool StartUserRequest(const char* pToken) override
    {
        // An earlier request goes first; overwriting its handle would leave it unreleased.
        CancelUserRequest();
        m_pUserRequest = CTwitchApi::GetUser(pToken);
        if (!m_pUserRequest)
            LogPrintf("Twitch settings: the account request cannot be sent\n");
        return m_pUserRequest != nullptr;
    }
    // False means either no request or no answer yet, and the outputs are then untouched. After
    // true the handle is gone, so the same answer is not delivered twice.
    bool PollUserRequest(int32_t* pStatus, std::string* pBody) override
    {
        if (!m_pUserRequest || !m_pUserRequest->IsCompleted())
            return false;
        *pStatus = m_pUserRequest->GetResponseCode();
        // The data belongs to the request, so the body is copied out before Release.
        const char* pData = m_pUserRequest->GetResponseData();
        const uint64_t nSize = m_pUserRequest->GetResponseSize();
        // Both arguments repeat the test so that null data or an oversized answer gives an empty
        // body, with the status still reported. 65536 bytes are taken, 65537 are not.
        pBody->assign(pData && nSize <= kUserAnswerCapacity ? pData : "", pData && nSize <= kUserAnswerCapacity ? size_t(nSize) : 0);
        m_pUserRequest->Release();
        m_pUserRequest = nullptr;
        return true;
    }
    void CancelUserRequest() override
    {
        if (!m_pUserRequest)
            return;
        // Cancelled before our hold on it is given up; the null afterwards makes a second call do
        // nothing.
        m_pUserRequest->Cancel();
        m_pUserRequest->Release();
        m_pUserRequest = nullptr;
    }
    std::string GetWebServiceHost() const override
    {
        // A std::string must not be built from a null pointer, hence the empty text.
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

private:
    static constexpr uint64_t kUserAnswerCapacity = 64 * 1024; // a larger answer is read as none
    // Owned here and null when no request is under way; whoever releases it must null it as well.
    IHttpClient::IHandle* m_pUserRequest = nullptr;            // main thread
};
CTwitchScreenServices s_TwitchServices; // main thread
} // namespace

void InstallTwitchScreens() { TwitchScreens::SetServices(&s_TwitchServices); }

void UninstallTwitchScreens()
{
    // The request is dropped even if other services have been installed since; those stay in
    // place, as the pointer is cleared just when it is still ours.
    s_TwitchServices.CancelUserRequest();
    if (TwitchScreens::GetServices() == &s_TwitchServices)
        TwitchScreens::SetServices(nullptr);
}
