#pragma once
// The Twitch chat feature's owner: validates the user's OAuth token through the Twitch API, connects the
// chat bot to the channel named after the account, keeps the connection alive, starts a scheduled poll
// at the poll interval with countdown notices on the HUD, and draws the polls each frame.
//
// The token is a secret: it is kept in memory for the connection, travels only in the API call's
// Authorization header and as the chat server's password, and is never written to a log, the screen or
// a file. The chat password travels in the clear over IRC on port 6667, as the chat server requires.
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "online/http/HttpClient.h"
#include "online/chat/TwitchApi.h"

class CIRC;
class CIRCActionPool;
class CIRCDebugCommands;

class CTwitchManager
{
public:
    enum EStatus : int32_t
    {
        e_StatusOff = 0,
        e_StatusConnecting = 1,
        e_StatusConnected = 2,
    };
    enum EState : int32_t
    {
        e_Idle = 0,
        e_WaitingForUser = 1,
        e_ConnectingChat = 2,
        e_InChannel = 3,
        e_WaitingToReconnect = 4,
    };
    static constexpr size_t kTokenLength = 255;
    static constexpr float kReconnectDelay = 1.0f;
    static constexpr float kMinPollWait = 5.0f;
    static constexpr int32_t kCountdownTextId = 0x1024BB6;
    static constexpr const char* kDefaultChatHost = "irc.chat.twitch.tv";
    static constexpr uint16_t kDefaultChatPort = 6667;

    CTwitchManager();
    ~CTwitchManager();
    static CTwitchManager& Get();

    // Refused (false) unless idle. The last validated token connects the chat at once; another is first
    // checked with the Twitch API. False when the check cannot be sent.
    bool Connect(const char* pToken);
    void Disconnect();
    void Update(float fSeconds);
    // Reads the polls of "Interactions.xml" through the shell; false (no polls) when it cannot.
    bool LoadPolls();

    int32_t GetStatus() const { return m_nStatus; }
    int32_t GetState() const { return m_nState; }
    CIRCActionPool& GetPool() { return *m_pPool; }
    CIRC& GetBot() { return *m_pBot; }
    const STwitchUser& GetUser() const { return m_User; }
    bool IsConnected() const { return m_nStatus == e_StatusConnected; }
    float GetPollTimer() const { return m_fPollTimer; }
    float GetLastNotice() const { return m_fLastNotice; }

    // The chat server (a setting; the port defaults to 6667).
    void SetChatServer(const char* pHost, uint16_t nPort);
    const std::string& GetChatHost() const { return m_sChatHost; }
    uint16_t GetChatPort() const { return m_nChatPort; }

    // The countdown test: whether a notice is due at poll timer fTimer (last notice fLast, interval fInterval).
    static bool IsCountdownDue(float fTimer, float fLast, float fInterval);

private:
    // Unlinks the pool's polls from the bot, then frees them (a reload, the end).
    void ClearPolls();
    void ConnectChat();
    void Schedule(float fSeconds);
    void DrawPolls(float fSeconds);
    void ReleaseRequest();

    int32_t m_nStatus = e_StatusOff;
    int32_t m_nState = e_Idle;
    float m_fPollTimer = 0.0f;
    float m_fReconnectTimer = 0.0f;
    std::unique_ptr<CIRC> m_pBot;
    std::unique_ptr<CIRCActionPool> m_pPool;
    std::unique_ptr<CIRCDebugCommands> m_pDebugCommands;
    bool m_bDebugAttached = false;
    bool m_bReconnecting = false; // the channel was joined since the last Connect
    IHttpClient::IHandle* m_pRequest = nullptr;
    std::string m_sToken;          // secret
    std::string m_sValidatedToken; // secret
    std::string m_sPassword;       // secret: "oauth:" + token
    STwitchUser m_User;
    float m_fLastNotice = 0.0f;
    std::string m_sChatHost = kDefaultChatHost;
    uint16_t m_nChatPort = kDefaultChatPort;
};
