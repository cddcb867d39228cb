/*
 * Connects the game to IRC through libircclient, with a line relay between the library and the
 * server. CClient::Poll drives everything: it pumps the relays, selects on the library's sockets
 * and lets each connected session process them. Library callbacks carry only a handle, so the
 * session is looked up in a global list, logs the event and passes it to its listener. Channels
 * sit in a second global list, where join and message events find them by session and name. Both
 * lists and the log buffer are shared by all sessions.
 */
#include "online/chat/IRCSession.h"

#include <libircclient.h>
#include <libirc_rfcnumeric.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

#include "engine/foundation/io/ZorvFile.h"
#include "online/chat/IRCNumerics.h"
#include "platform/socket/SocketPC.h"

namespace IRC
{
namespace
{
// Heads of doubly linked lists threaded through the objects themselves: constructors insert at the
// front, destructors unlink.
CSession* s_pFirstSession = nullptr;
CChannel* s_pFirstChannel = nullptr;
char s_aLogBuffer[kLogBuffer];

constexpr size_t kLoggedParams = 1024; // characters of the parameter list in an event line
constexpr int kLoggedLine = 200; // characters of a refused server line in the log

void LogDroppedLine(void* pContext, const char* pLine, size_t nLength)
{
    // The line comes with a length and need not be terminated, so the precision bounds what is
    // read: 200 characters of a 600-byte line, though the full size is logged.
    static_cast<CSession*>(pContext)->Log("CSession :: a malformed server line refused (%zu bytes): '%.*s'", nLength,
                                          nLength > size_t(kLoggedLine) ? kLoggedLine : int(nLength), pLine);
}

// Masks every occurrence of the secret (and of its part after an "oauth:"-style prefix) in the line.
void MaskSecret(char* pLine, const std::string& secret)
{
    // Stars overwrite the secret in place, so the line keeps its length and the end computed by
    // Log stays valid.
    auto mask = [pLine](const char* pSecret, size_t nLength) {
        if (nLength < 4)
            return;
        for (char* p = std::strstr(pLine, pSecret); p; p = std::strstr(p + nLength, pSecret))
            std::memset(p, '*', nLength);
    };
    if (secret.empty())
        return;
    mask(secret.c_str(), secret.size());
    // With "oauth:abcd" the colon is at 5, so the 4 characters from 6 on are also masked where
    // they appear without the prefix.
    const size_t nColon = secret.find(':');
    if (nColon != std::string::npos)
        mask(secret.c_str() + nColon + 1, secret.size() - nColon - 1);
}

// " 'p1' 'p2' ...", at most 1,024 characters.
std::string JoinParams(const char** ppParams, unsigned nCount)
{
    std::string text;
    // The limit is tested before each parameter, so the last one may overshoot; the resize below
    // cuts it. A null parameter shows as ''.
    for (unsigned i = 0; ppParams && i < nCount && text.size() < kLoggedParams; ++i)
    {
        text += " '";
        text += ppParams[i] ? ppParams[i] : "";
        text += "'";
    }
    if (text.size() > kLoggedParams)
        text.resize(kLoggedParams);
    return text;
}

using FHandler = bool (*)(CSession&, Event::SEvent&);

// Handlers return the listener's answer: true ends the dispatch, false lets the event go on to
// OnEvent.
bool HandleConnect(CSession& session, Event::SEvent&)
{
    return session.GetListener()->OnConnect(&session);
}

bool HandleJoin(CSession& session, Event::SEvent& event)
{
    CChannel* pChannel = nullptr;
    if (event.nParams >= 1 && event.ppParams && event.ppParams[0])
    {
        // A channel without a live object is still reported, with a null pChannel.
        pChannel = CChannel::Find(&session, event.ppParams[0]);
        if (pChannel)
            pChannel->SetJoined(true);
    }
    return session.GetListener()->OnJoin(&session, pChannel, event.pOrigin);
}

bool HandleChannel(CSession& session, Event::SEvent& event)
{
    CChannel* pChannel = nullptr;
    if (event.nParams >= 1 && event.ppParams && event.ppParams[0])
        pChannel = CChannel::Find(&session, event.ppParams[0]);
    const char* pText = event.nParams >= 2 && event.ppParams ? event.ppParams[1] : nullptr;
    return session.GetListener()->OnChannelMessage(&session, pChannel, event.pOrigin, pText);
}

struct SHandlerRow
{
    const char* pName;
    FHandler pHandler;
};
constexpr SHandlerRow kHandlers[] = {{"CONNECT", HandleConnect}, {"JOIN", HandleJoin}, {"CHANNEL", HandleChannel}};

// The library hands back only its own handle; an event whose handle belongs to no live session is
// dropped.
void OnLibraryEvent(irc_session_t* pHandle, const char* pEvent, const char* pOrigin, const char** ppParams,
                    unsigned nCount)
{
    if (CSession* pSession = CSession::FindByHandle(pHandle))
        pSession->HandleEvent(pEvent, pOrigin, ppParams, nCount);
}

void OnLibraryNumeric(irc_session_t* pHandle, unsigned nCode, const char* pOrigin, const char** ppParams,
                      unsigned nCount)
{
    if (CSession* pSession = CSession::FindByHandle(pHandle))
        pSession->HandleNumeric(nCode, pOrigin, ppParams, nCount);
}

// libircclient commands return 0 on success.
bool Ok(int nResult)
{
    return nResult == 0;
}

// A library session whose events all come to this layer.
irc_session_t* CreateLibrarySession()
{
    irc_callbacks_t callbacks;
    // Callbacks not assigned below must be null, which the library takes as not handled.
    std::memset(&callbacks, 0, sizeof(callbacks));
    for (irc_event_callback_t* pSlot :
         {&callbacks.event_connect, &callbacks.event_nick, &callbacks.event_quit, &callbacks.event_join,
          &callbacks.event_part, &callbacks.event_mode, &callbacks.event_umode, &callbacks.event_topic,
          &callbacks.event_kick, &callbacks.event_channel, &callbacks.event_privmsg, &callbacks.event_notice,
          &callbacks.event_channel_notice, &callbacks.event_invite, &callbacks.event_ctcp_req,
          &callbacks.event_ctcp_rep, &callbacks.event_ctcp_action, &callbacks.event_unknown})
        *pSlot = OnLibraryEvent;
    callbacks.event_numeric = OnLibraryNumeric;
    irc_session_t* pHandle = irc_create_session(&callbacks);
    // With this option the library cuts origins such as "nick!user@host" down to the nick before
    // the callbacks see them.
    if (pHandle)
        irc_option_set(pHandle, LIBIRC_OPTION_STRIPNICKS);
    return pHandle;
}
} // namespace

// [SECTION] session

CSession::CSession(Event::IListener* pListener) : m_pListener(pListener)
{
    m_pHandle = CreateLibrarySession();
    m_pNext = s_pFirstSession;
    if (m_pNext)
        m_pNext->m_pPrev = this;
    s_pFirstSession = this;
    m_pLog = new CZorvFile();
    if (!m_pLog->Open(kLogName, e_ZorvWrite, false))
    {
        // Without a log file the session works on; a null m_pLog turns Log into a no-op.
        delete m_pLog;
        m_pLog = nullptr;
    }
}

CSession::~CSession()
{
    if (m_pLog)
    {
        m_pLog->Close();
        delete m_pLog;
    }
    // Unlinking comes before the library session is destroyed, so a late callback would find no
    // session rather than a half-destroyed one.
    if (m_pPrev)
        m_pPrev->m_pNext = m_pNext;
    else
        s_pFirstSession = m_pNext;
    if (m_pNext)
        m_pNext->m_pPrev = m_pPrev;
    if (m_pHandle)
        irc_destroy_session(m_pHandle);
}

CSession* CSession::GetFirst()
{
    return s_pFirstSession;
}

CSession* CSession::FindByHandle(const irc_session_s* pHandle)
{
    for (CSession* p = s_pFirstSession; p; p = p->m_pNext)
        if (p->m_pHandle == pHandle)
            return p;
    return nullptr;
}

void CSession::Log(const char* pFormat, ...)
{
    if (!m_pLog)
        return;
    va_list args;
    va_start(args, pFormat);
    const int nLength = std::vsnprintf(s_aLogBuffer, sizeof(s_aLogBuffer), pFormat, args);
    va_end(args);
    if (nLength <= 0)
        return;
    // vsnprintf returns the untruncated length, which can exceed the buffer, so the real length is
    // measured. The cap of 8,190 leaves room for the newline.
    size_t n = std::strlen(s_aLogBuffer);
    if (n > kLogBuffer - 2)
        n = kLogBuffer - 2;
    s_aLogBuffer[n] = '\0';
    // Masking needs a terminated string and so precedes the newline, which replaces the
    // terminator; the write therefore goes by count.
    MaskSecret(s_aLogBuffer, m_sSecret);
    s_aLogBuffer[n] = '\n';
    m_pLog->Write(s_aLogBuffer, 1, static_cast<uint32_t>(n + 1));
    m_pLog->Flush();
}

bool CSession::Connect(const SServer& server, const SUser& user)
{
    Log("CSession :: Connect: %s:%d as %s/%s/%s", server.pHost ? server.pHost : "(null)", server.nPort,
        user.pNick ? user.pNick : "(null)", user.pUserName ? user.pUserName : "(null)",
        user.pRealName ? user.pRealName : "(null)");
    if (!m_pHandle || !server.pHost || !user.pNick)
        return false;
    // A library session keeps what it had not sent when it was disconnected (a channel's part among
    // them) and would send it ahead of the next login, which the server refuses: each connection after
    // the first gets a new one.
    if (m_bUsed && !m_bInEvents)
    {
        irc_destroy_session(m_pHandle);
        m_pHandle = CreateLibrarySession();
        if (!m_pHandle)
            return false;
    }
    // Set before anything can fail, so that even a failed attempt gets a fresh library session
    // next time.
    m_bUsed = true;
    m_sSecret = server.pPassword ? server.pPassword : "";
    // The library talks to the relay, which holds the server's connection and checks its lines.
    const uint16_t nRelayPort = m_Relay.Open(server.pHost, server.nPort);
    if (nRelayPort == 0)
    {
        Log("CSession :: Connect: the server name is unknown or no socket is free");
        return false;
    }
    // The relay must already be listening here; it accepts this connection in a later PumpRelay.
    if (!Ok(irc_connect(m_pHandle, kRelayAddress, nRelayPort, server.pPassword, user.pNick, user.pUserName,
                        user.pRealName)))
    {
        m_Relay.Close();
        return false;
    }
    return true;
}

bool CSession::IsConnected()
{
    return m_pHandle && irc_is_connected(m_pHandle) != 0;
}

bool CSession::Disconnect()
{
    Log("CSession :: Disconnect");
    // During events the request is only noted, and ProcessDescriptors carries it out once the
    // library has returned.
    if (m_bInEvents)
        m_bDisconnectPending = true;
    else if (m_pHandle)
        irc_disconnect(m_pHandle);
    return true;
}

bool CSession::PumpRelay()
{
    return m_Relay.Pump(&LogDroppedLine, this);
}

int CSession::ProcessDescriptors(fd_set* pRead, fd_set* pWrite)
{
    m_bInEvents = true;
    const int nResult = irc_process_select_descriptors(m_pHandle, pRead, pWrite);
    m_bInEvents = false;
    if (m_bDisconnectPending)
    {
        m_bDisconnectPending = false;
        irc_disconnect(m_pHandle);
    }
    return nResult;
}

IChannel* CSession::CreateChannel()
{
    // The caller owns the channel, which keeps a plain pointer to this session: the session must
    // outlive any Join, Say or Part on it. Null when memory runs out.
    return new (std::nothrow) CChannel(this);
}

bool CSession::Message(const char* pTarget, const char* pText)
{
    return m_pHandle && pTarget && pText && Ok(irc_cmd_msg(m_pHandle, pTarget, pText));
}

void CSession::HandleEvent(const char* pEvent, const char* pOrigin, const char** ppParams, unsigned nCount)
{
    const char* pName = pEvent ? pEvent : "";
    Log("IRC %08X: [%-25s] from '%s' params:%s", static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_pHandle)), pName,
        pOrigin ? pOrigin : "", JoinParams(ppParams, nCount).c_str());
    Event::SEvent event;
    event.pSession = this;
    event.pName = pName;
    event.pOrigin = pOrigin;
    event.ppParams = ppParams;
    // A null list counts as empty, so handlers can trust nParams before indexing.
    event.nParams = ppParams ? nCount : 0;
    for (const SHandlerRow& row : kHandlers)
        if (strcasecmp(row.pName, pName) == 0 && row.pHandler(*this, event))
            return;
    m_pListener->OnEvent(event);
}

void CSession::HandleNumeric(unsigned nCode, const char* pOrigin, const char** ppParams, unsigned nCount)
{
    const char* pName = GetNumericName(nCode);
    Log("IRC %08X: [%-25s] from '%s' params:%s", static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_pHandle)), pName,
        pOrigin ? pOrigin : "", JoinParams(ppParams, nCount).c_str());
    Event::SEvent event;
    event.pSession = this;
    event.pName = pName;
    event.nCode = nCode;
    event.pOrigin = pOrigin;
    event.ppParams = ppParams;
    event.nParams = ppParams ? nCount : 0;
    // Unlike named events, numerics skip the handler table; the listener's OnNumeric decides
    // whether OnEvent follows.
    if (!m_pListener->OnNumeric(event))
        m_pListener->OnEvent(event);
}

// [SECTION] channel

CChannel::CChannel(CSession* pSession) : m_pSession(pSession)
{
    m_pNext = s_pFirstChannel;
    if (m_pNext)
        m_pNext->m_pPrev = this;
    s_pFirstChannel = this;
}

CChannel::~CChannel()
{
    if (m_pPrev)
        m_pPrev->m_pNext = m_pNext;
    else
        s_pFirstChannel = m_pNext;
    if (m_pNext)
        m_pNext->m_pPrev = m_pPrev;
}

CChannel* CChannel::Find(const CSession* pSession, const char* pName)
{
    // The newest channel is met first, so it wins when two share a name. The comparison is
    // case-sensitive.
    for (CChannel* p = s_pFirstChannel; p; p = p->m_pNext)
        if (p->m_pSession == pSession && std::strcmp(p->m_sName, pName) == 0)
            return p;
    return nullptr;
}

bool CChannel::Join(const char* pName, const char* pKey)
{
    if (!pName || !m_pSession->GetHandle())
        return false;
    // The name is kept even if the command fails, since Say, Part and Find work from it. The
    // joined flag waits for the JOIN event.
    std::snprintf(m_sName, sizeof(m_sName), "%s", pName);
    return Ok(irc_cmd_join(m_pSession->GetHandle(), m_sName, pKey));
}

bool CChannel::Say(const char* pText)
{
    return m_pSession->GetHandle() && pText && Ok(irc_cmd_msg(m_pSession->GetHandle(), m_sName, pText));
}

bool CChannel::Part()
{
    if (!m_pSession->GetHandle() || !Ok(irc_cmd_part(m_pSession->GetHandle(), m_sName)))
        return false;
    // Cleared once the library accepts the command, without waiting for the server's answer.
    m_bJoined = 0;
    return true;
}

// [SECTION] client

ISession* CClient::CreateSession(Event::IListener* pListener)
{
    return new (std::nothrow) CSession(pListener);
}

void CClient::Poll()
{
    fd_set readSet;
    fd_set writeSet;
    FD_ZERO(&readSet);
    FD_ZERO(&writeSet);
    int nHighest = 0;
    // Pumping first puts waiting server lines on the loopback sockets before the select below, and
    // accepts libraries that have just connected.
    for (CSession* p = CSession::GetFirst(); p; p = p->GetNext())
        p->PumpRelay();
    // Sessions without a connection have no sockets: they are left out rather than reported every frame.
    for (CSession* p = CSession::GetFirst(); p; p = p->GetNext())
        if (p->IsConnected() && irc_add_select_descriptors(p->GetHandle(), &readSet, &writeSet, &nHighest) != 0)
            p->Log("irc_add_select_descriptors: %s", irc_strerror(irc_errno(p->GetHandle())));
    if (PlatformSelectNoWait(&readSet, &writeSet, nHighest) < 0)
        return;
    for (CSession* p = CSession::GetFirst(); p;)
    {
        CSession* pNext = p->GetNext(); // a listener may end sessions other than this one's successor
        // The connection is checked again because a listener called earlier in this loop may have
        // disconnected this session. A failed one is disconnected at once, as its events are over.
        if (p->IsConnected() && p->ProcessDescriptors(&readSet, &writeSet) != 0)
            p->Disconnect();
        p = pNext;
    }
    // What the library wrote meanwhile goes out in this same poll.
    for (CSession* p = CSession::GetFirst(); p; p = p->GetNext())
        p->PumpRelay();
}
} // namespace IRC
