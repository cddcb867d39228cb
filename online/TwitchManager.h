#pragma once
// The Twitch chat connection. The chat and its polls come later; until then the manager records its
// connection state. The token is a secret: it is kept in memory for the connection and never written to
// a log, the screen or a file.
#include <string>

class CTwitchManager
{
public:
    // Connects the chat with the account's stored token.
    void Connect(const char* pToken);
    void Disconnect();
    void Update(float fTime);

    bool IsConnected() const { return m_bConnected; }
    bool HasToken() const { return !m_sToken.empty(); }

    int m_nConnectCalls = 0;    // main thread
    int m_nDisconnectCalls = 0; // main thread

    static CTwitchManager& Get();

private:
    bool m_bConnected = false;
    std::string m_sToken; // secret: never logged
};
