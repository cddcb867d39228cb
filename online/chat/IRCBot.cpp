/*
 * Runs one chat session with one channel and passes frame steps and channel messages to the
 * running actions. Connect starts the session, OnConnect joins the channel, and OnJoin marks the
 * bot as present. Running actions form a doubly linked list through their own link fields, with
 * the idle flag telling whether an action is in it. An action leaves the list when its Update or
 * OnMessage returns true.
 */
#include "online/chat/IRCBot.h"

#include <cstdio>
#include <cstring>

#include "engine/foundation/debug/Log.h"
#include "online/chat/IRCNumerics.h"

CIRC::CIRC()
{
    m_pClient = new IRC::CClient();
    m_pSession = m_pClient->CreateSession(this);
    m_pChannel = m_pSession ? m_pSession->CreateChannel() : nullptr;
}

CIRC::~CIRC()
{
    // Actions are unlinked but not deleted, because the pool owns them. Unlinking makes them idle,
    // so they can be picked again.
    while (m_pFirstAction)
        RemoveAction(m_pFirstAction);
    delete m_pChannel;
    delete m_pSession;
    delete m_pClient;
}

bool CIRC::Connect(const IRC::SServer& server, const IRC::SUser& user, const char* pChannel, const char* pKey)
{
    // The channel and key are copied because the join happens later, in OnConnect. Longer text is
    // cut to the buffer.
    std::snprintf(m_sChannel, sizeof(m_sChannel), "%s", pChannel ? pChannel : "");
    std::snprintf(m_sKey, sizeof(m_sKey), "%s", pKey ? pKey : "");
    if (!m_pSession || !m_pSession->Connect(server, user))
        return false;
    m_nState = e_Connecting;
    return true;
}

void CIRC::Disconnect()
{
    if (m_pChannel && m_pChannel->IsJoined())
        m_pChannel->Part();
    if (m_pSession)
        m_pSession->Disconnect();
    m_nState = e_Disconnected;
}

void CIRC::Update(float fSeconds)
{
    // A lost connection ends the bot's stay; a connection the library gave up while connecting as well, so
    // that the manager learns of it rather than waiting for ever.
    if (m_nState != e_Disconnected && m_pSession && !m_pSession->IsConnected())
        Disconnect();
    m_pClient->Poll();
    for (CIRCAction* p = m_pFirstAction; p;)
    {
        // The successor is read before the update, since RemoveAction clears the links of a
        // finished action.
        CIRCAction* pNext = p->m_pNext;
        if (p->Update(fSeconds))
            RemoveAction(p);
        p = pNext;
    }
}

void CIRC::AddAction(CIRCAction* pAction)
{
    // An action has a single pair of links, so one that is already running is refused. New actions
    // go to the front, so one added during a walk over the list is first visited by the next walk.
    // Start is not called here.
    if (!pAction || !pAction->IsIdle())
        return;
    pAction->m_pPrev = nullptr;
    pAction->m_pNext = m_pFirstAction;
    if (m_pFirstAction)
        m_pFirstAction->m_pPrev = pAction;
    m_pFirstAction = pAction;
    pAction->m_nIdle = 0;
}

void CIRC::RemoveAction(CIRCAction* pAction)
{
    if (!pAction || pAction->IsIdle())
        return;
    // With A, B, C linked, removing B points A forward to C and C back to A. Without a predecessor
    // the action was the head, so the head moves on.
    if (pAction->m_pPrev)
        pAction->m_pPrev->m_pNext = pAction->m_pNext;
    else
        m_pFirstAction = pAction->m_pNext;
    if (pAction->m_pNext)
        pAction->m_pNext->m_pPrev = pAction->m_pPrev;
    pAction->m_pNext = pAction->m_pPrev = nullptr;
    pAction->m_nIdle = 1;
}

int32_t CIRC::CountRunning(CIRCAction::ECategory::Type eCategory) const
{
    int32_t n = 0;
    for (const CIRCAction* p = m_pFirstAction; p; p = p->m_pNext)
        n += p->GetCategory() == eCategory ? 1 : 0;
    return n;
}

bool CIRC::OnConnect(IRC::ISession*)
{
    // An empty key is passed as null.
    if (m_pChannel)
        m_pChannel->Join(m_sChannel, m_sKey[0] ? m_sKey : nullptr);
    return true;
}

bool CIRC::OnNumeric(const IRC::Event::SEvent& event)
{
    if (event.nCode >= IRC::kFirstErrorNumeric)
    {
        LogPrintf("Twitch chat: the server answered %u (%s), the bot leaves\n", event.nCode, event.pName);
        Disconnect();
    }
    return true;
}

bool CIRC::OnJoin(IRC::ISession*, IRC::IChannel* pChannel, const char*)
{
    // The comparison is exact, including case; a join to another channel leaves the state alone.
    if (pChannel && std::strcmp(pChannel->GetName(), m_sChannel) == 0)
        m_nState = e_InChannel;
    return true;
}

bool CIRC::OnChannelMessage(IRC::ISession*, IRC::IChannel*, const char* pOrigin, const char* pText)
{
    if (!pOrigin || !pText)
        return true;
    for (CIRCAction* p = m_pFirstAction; p;)
    {
        CIRCAction* pNext = p->m_pNext;
        if (p->OnMessage(pOrigin, pText))
            RemoveAction(p);
        p = pNext;
    }
    return true;
}
