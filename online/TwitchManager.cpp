/*
 * Keeps a token and a connected flag for one shared manager: connecting with a null or empty token
 * leaves it disconnected, and disconnecting keeps the token.
 */
#include "online/TwitchManager.h"

#include "platform/CallTrace.h"

void CTwitchManager::Connect(const char* pToken)
{
    TraceCall("CTwitchManager::Connect");
    ++m_nConnectCalls;
    m_sToken = pToken ? pToken : "";
    m_bConnected = !m_sToken.empty();
}

void CTwitchManager::Disconnect()
{
    TraceCall("CTwitchManager::Disconnect");
    ++m_nDisconnectCalls;
    m_bConnected = false;
}

void CTwitchManager::Update(float) {}

CTwitchManager& CTwitchManager::Get()
{
    static CTwitchManager s_manager;
    return s_manager;
}
