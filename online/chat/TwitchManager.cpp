/*
 * Runs a chat session as a state machine stepped by Update: check the token, connect the bot, stay
 * in the channel, and wait to reconnect after a drop. Connect starts it from idle, either with an
 * account check or, for the token validated last, straight at ConnectChat. While the bot is in the
 * channel, each Update also advances the poll timer and draws the polls. The bot links actions
 * that the pool and this class own, so they are unlinked before they are freed. The account check
 * advances only while CTwitchApi::Update is also being called, since that delivers the answer.
 */
#include "online/chat/TwitchManager.h"
#include "online/chat/ScreenlessTwitchShell.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/foundation/debug/Log.h"
#include "online/chat/IRCActionPool.h"
#include "online/chat/IRCBot.h"
#include "online/chat/IRCDebugCommands.h"
#include "online/chat/TwitchShell.h"
#include "platform/process/CallTrace.h"

namespace
{

CScreenlessTwitchShell s_DefaultTwitchShell;             // main thread
// Never null: with nothing installed it points at the default shell, which lets GetTwitchShell
// return a reference.
ITwitchShell* s_pTwitchShell = &s_DefaultTwitchShell;    // main thread

// Overwrites a secret's bytes before it is dropped.
void Forget(std::string& secret)
{
    // clear() only resets the length and would leave the characters in the buffer, so they are
    // overwritten first.
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}
} // namespace

ITwitchShell* SetTwitchShell(ITwitchShell* pShell)
{
    // The default shell is reported as null, so a caller can hand the result back to
    // SetTwitchShell and restore exactly what was there.
    ITwitchShell* pOld = s_pTwitchShell == &s_DefaultTwitchShell ? nullptr : s_pTwitchShell;
    s_pTwitchShell = pShell ? pShell : &s_DefaultTwitchShell;
    return pOld;
}

ITwitchShell& GetTwitchShell()
{
    return *s_pTwitchShell;
}

CTwitchManager::CTwitchManager()
    : m_pBot(std::make_unique<CIRC>()), m_pPool(std::make_unique<CIRCActionPool>())
{
    // The debug commands take the bot and the pool by reference, so both must exist first.
    m_pDebugCommands = std::make_unique<CIRCDebugCommands>(*m_pBot, *m_pPool);
}

CTwitchManager::~CTwitchManager()
{
    // Members are destroyed in reverse order, so the bot goes last. Its list must hold none of
    // these actions by the time they are freed.
    m_pBot->RemoveAction(m_pDebugCommands.get());
    ClearPolls();
}

void CTwitchManager::ClearPolls()
{
    // A running poll is linked in the bot's list: it leaves the list before the pool frees it.
    for (int32_t i = 0; i < m_pPool->Count(); ++i)
        m_pBot->RemoveAction(m_pPool->Get(i));
    m_pPool->Clear();
}

CTwitchManager& CTwitchManager::Get()
{
    static CTwitchManager s_manager;
    return s_manager;
}

// Takes effect at the next ConnectChat; a running connection keeps its server. A null or empty
// host and a zero port each fall back to their default.
void CTwitchManager::SetChatServer(const char* pHost, uint16_t nPort)
{
    m_sChatHost = pHost && *pHost ? pHost : kDefaultChatHost;
    m_nChatPort = nPort ? nPort : kDefaultChatPort;
}

bool CTwitchManager::LoadPolls()
{
    std::string text;
    // The old polls go before the file is read, so a failed read leaves the pool empty. Pointers
    // to earlier polls are invalid from here on.
    ClearPolls();
    if (!GetTwitchShell().ReadPollFile(&text))
    {
        LogPrintf("%s cannot be read: no chat polls, the chat bot idles\n", CIRCActionPool::kFileName);
        return false;
    }
    return m_pPool->Load(text.data(), text.size());
}

bool CTwitchManager::Connect(const char* pToken)
{
    TraceCall("CTwitchManager::Connect");
    if (m_nState != e_Idle || !pToken || !*pToken)
        return false;
    // A new session starts with a full poll interval, and a zero last notice makes the first
    // countdown notice due at once. An automatic reconnect skips this and keeps the timers.
    m_fPollTimer = 0.0f;
    m_fReconnectTimer = 0.0f;
    m_fLastNotice = 0.0f;
    // m_User and m_sPassword still belong to the validated token, because a failed check changes
    // neither, so the request can be skipped.
    if (!m_sValidatedToken.empty() && m_sValidatedToken == pToken)
    {
        ConnectChat();
        return true;
    }
    m_pRequest = CTwitchApi::GetUser(pToken);
    if (!m_pRequest)
    {
        LogPrintf("Twitch: the account check cannot be sent, the chat stays off\n");
        return false;
    }
    Forget(m_sToken);
    m_sToken.assign(pToken, std::min(std::strlen(pToken), kTokenLength));
    m_nState = e_WaitingForUser;
    LogPrintf("Twitch: checking the account\n");
    return true;
}

void CTwitchManager::ReleaseRequest()
{
    if (!m_pRequest)
        return;
    // Releasing alone would let a running transfer go on to its end; the cancel makes it stop
    // early. The pointer is cleared because the client may give the slot to another request.
    m_pRequest->Cancel();
    m_pRequest->Release();
    m_pRequest = nullptr;
}

// Works in every state. The validated token is kept, so connecting again with it needs no new
// account check.
void CTwitchManager::Disconnect()
{
    TraceCall("CTwitchManager::Disconnect");
    ReleaseRequest();
    if (m_pBot->GetState() != CIRC::e_Disconnected)
        m_pBot->Disconnect();
    if (m_nState != e_Idle)
        LogPrintf("Twitch: chat disconnected\n");
    // Without this, a failed first attempt of the next session would be retried as if the channel
    // had been joined before.
    m_bReconnecting = false;
    m_nState = e_Idle;
    m_nStatus = e_StatusOff;
}

void CTwitchManager::ConnectChat()
{
    IRC::SServer server;
    server.pHost = m_sChatHost.c_str();
    server.nPort = m_nChatPort;
    server.pPassword = m_sPassword.c_str();
    IRC::SUser user;
    user.pNick = m_User.sLogin;
    // The channel name is '#' plus the login plus a terminator: a login of 10 characters needs 12
    // bytes.
    if (std::strlen(m_User.sLogin) + 2 > CIRC::kNameLength)
    {
        LogPrintf("Twitch: the account name is too long for a channel name, the chat stays off\n");
        m_nState = e_Idle;
        return;
    }
    char sChannel[CIRC::kNameLength] = {'#'};
    std::memcpy(sChannel + 1, m_User.sLogin, std::strlen(m_User.sLogin) + 1);
    const bool bDebug = GetTwitchShell().GetSettings().bDebugCommands;
    // The flag mirrors whether the commands are linked in the bot, so reconnecting does not add
    // them twice. The setting is read here only, so a change waits for the next connection.
    if (bDebug && !m_bDebugAttached)
        m_pBot->AddAction(m_pDebugCommands.get());
    else if (!bDebug && m_bDebugAttached)
        m_pBot->RemoveAction(m_pDebugCommands.get());
    m_bDebugAttached = bDebug;
    if (m_pBot->Connect(server, user, sChannel, nullptr))
    {
        LogPrintf("Twitch: connecting the chat at %s:%u to %s\n", m_sChatHost.c_str(), unsigned(m_nChatPort), sChannel);
        // The channel is not joined yet: Update watches the bot's state and moves on when it
        // reports e_InChannel.
        m_nState = e_ConnectingChat;
    }
    else
    {
        LogPrintf("Twitch: the chat at %s:%u cannot be reached\n", m_sChatHost.c_str(), unsigned(m_nChatPort));
        m_nState = e_Idle;
    }
}

void CTwitchManager::Update(float fSeconds)
{
    switch (m_nState)
    {
    case e_Idle:
        m_nStatus = e_StatusOff;
        break;
    case e_WaitingForUser:
        m_nStatus = e_StatusConnecting;
        if (!m_pRequest || !m_pRequest->IsCompleted())
            return;
        // ReadUser changes m_User only on success, so the user, the password and the validated
        // token change together.
        if (m_pRequest->GetResponseCode() == 200 && CTwitchApi::ReadUser(m_pRequest, &m_User))
        {
            m_sValidatedToken = m_sToken;
            Forget(m_sPassword);
            m_sPassword = "oauth:" + m_sToken;
            LogPrintf("Twitch: account %s checked\n", m_User.sLogin);
        }
        else
            LogPrintf("Twitch: the account check failed (status %d), the chat stays off\n",
                      m_pRequest->GetResponseCode());
        // Released only now, because the body and the response code above are read from the
        // handle.
        ReleaseRequest();
        // The tokens match only if this check succeeded: Connect sends a request only for a token
        // that differs from the validated one.
        if (!m_sValidatedToken.empty() && m_sValidatedToken == m_sToken)
            ConnectChat();
        else
            m_nState = e_Idle;
        break;
    case e_ConnectingChat:
        m_nStatus = e_StatusConnecting;
        m_pBot->Update(fSeconds);
        if (m_pBot->GetState() == CIRC::e_InChannel)
        {
            LogPrintf("Twitch: in the chat channel %s\n", m_pBot->GetChannelName());
            m_nState = e_InChannel;
            m_bReconnecting = true;
        }
        else if (m_pBot->GetState() == CIRC::e_Disconnected && m_bReconnecting)
        {
            // The chat was there before: keep trying, once a second, until it is back or the player leaves.
            m_fReconnectTimer = kReconnectDelay;
            m_nState = e_WaitingToReconnect;
        }
        else if (m_pBot->GetState() == CIRC::e_Disconnected)
        {
            LogPrintf("Twitch: the chat connection failed, the chat stays off\n");
            m_nState = e_Idle;
        }
        break;
    case e_InChannel:
        // The state is tested before the bot is updated, so a drop during this Update is noticed
        // at the next one.
        if (m_pBot->GetState() == CIRC::e_InChannel)
        {
            m_nStatus = e_StatusConnected;
            m_pBot->Update(fSeconds);
            Schedule(fSeconds);
            DrawPolls(fSeconds);
        }
        else
        {
            LogPrintf("Twitch: left the chat channel, reconnecting in %.0f s\n", double(kReconnectDelay));
            m_fReconnectTimer = kReconnectDelay;
            m_nState = e_WaitingToReconnect;
        }
        break;
    case e_WaitingToReconnect:
        m_nStatus = e_StatusConnecting;
        // With the delay of 1 s and frames of 0.25 s, the fourth update connects again.
        m_fReconnectTimer -= fSeconds;
        if (m_fReconnectTimer <= 0.0f)
            ConnectChat();
        break;
    default:
        m_nState = e_Idle;
        break;
    }
}

// Notices come every 60 s while more than 60 s are left, then each after two thirds of the time
// left, then every second. With an interval of 300 and a notice at 240, 60 s are left, so the next
// is due at 280; from there 20 s are left and it is due about 13.3 s later. A zero fLast means no
// notice yet.
bool CTwitchManager::IsCountdownDue(float fTimer, float fLast, float fInterval)
{
    if (fTimer >= fInterval)
        return false;
    if (fLast <= 0.0f)
        return true;
    const float fSince = fTimer - fLast;
    if (fSince < 1.0f)
        return false;
    const float fLeftAtLast = fInterval - fLast;
    if (fLeftAtLast > 60.0f)
        return fSince >= 60.0f;
    return fLeftAtLast < 4.0f || fSince >= fLeftAtLast * 2.0f / 3.0f;
}

void CTwitchManager::Schedule(float fSeconds)
{
    ITwitchShell& shell = GetTwitchShell();
    if (!shell.IsInGameLevel())
        return;
    if (m_pBot->CountRunning(CIRCAction::ECategory::Schedule) > 0)
    {
        // The timer is held at zero while a scheduled poll runs, so the interval counts from the
        // end of that poll.
        m_fPollTimer = 0.0f;
        m_fLastNotice = 0.0f;
        return;
    }
    m_fPollTimer += fSeconds;
    const STwitchSettings settings = shell.GetSettings();
    const float fInterval = static_cast<float>(settings.nPollInterval);
    if (settings.bNotices && IsCountdownDue(m_fPollTimer, m_fLastNotice, fInterval))
    {
        // Rounded up, so 59.5 s left is announced as 60 and a notice never says 0.
        const int32_t nLeft = static_cast<int32_t>(std::ceil(fInterval - m_fPollTimer));
        // A notice that could not be shown is not recorded, so it is tried again at the next
        // update.
        if (shell.PostCountdownNotice(nLeft))
            m_fLastNotice = m_fPollTimer;
    }
    // The lower bound keeps polls at least kMinPollWait (5 s) apart even when the interval is set
    // to 0. If the pool has nothing to offer, the timer runs on and the pick is repeated at each
    // update.
    if (m_fPollTimer >= kMinPollWait && m_fPollTimer >= fInterval)
        if (CIRCAction* pAction = m_pPool->PickByCategory(CIRCAction::ECategory::Schedule))
        {
            LogPrintf("Twitch: poll %s starts\n", pAction->GetName());
            pAction->Start();
            m_pBot->AddAction(pAction);
        }
}

void CTwitchManager::DrawPolls(float fSeconds)
{
    ITwitchShell& shell = GetTwitchShell();
    if (!shell.CanDrawPolls())
        return;
    float y = std::max(200.0f, shell.GetPollColumnTop());
    // Each poll receives the height returned by the one before it, which stacks them in pool
    // order.
    for (int32_t i = 0; i < m_pPool->Count(); ++i)
        y = m_pPool->Get(i)->Draw(fSeconds, y);
}
