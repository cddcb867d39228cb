#pragma once
// The chat bot: one IRC session in the channel named after the account. It relays every channel message
// to its running actions (polls, commands) and drops an action once it reports it has finished.
#include <cstddef>
#include <cstdint>

#include "online/chat/IRCAction.h"
#include "online/chat/IRCSession.h"

class CIRC final : public IRC::Event::CBaseListener
{
public:
    enum EState : int32_t
    {
        e_Disconnected = 0,
        e_Connecting = 1,
        e_InChannel = 2,
    };
    static constexpr size_t kNameLength = 256; // with the terminator

    CIRC();
    ~CIRC() override;
    CIRC(const CIRC&) = delete;
    CIRC& operator=(const CIRC&) = delete;

    bool Connect(const IRC::SServer& server, const IRC::SUser& user, const char* pChannel, const char* pKey);
    void Disconnect();
    void Update(float fSeconds);
    void AddAction(CIRCAction* pAction);
    void RemoveAction(CIRCAction* pAction);
    int32_t CountRunning(CIRCAction::ECategory::Type eCategory) const;
    int32_t GetState() const { return m_nState; }
    const char* GetChannelName() const { return m_sChannel; }
    IRC::IChannel* GetChannel() const { return m_pChannel; }
    // The nick of the account (the channel's owner): the only origin debug commands accept.
    const char* GetOwner() const { return m_sChannel[0] == '#' ? m_sChannel + 1 : m_sChannel; }

    bool OnConnect(IRC::ISession* pSession) override;
    bool OnNumeric(const IRC::Event::SEvent& event) override;
    bool OnJoin(IRC::ISession* pSession, IRC::IChannel* pChannel, const char* pOrigin) override;
    bool OnChannelMessage(IRC::ISession* pSession, IRC::IChannel* pChannel, const char* pOrigin,
                          const char* pText) override;

private:
    int32_t m_nState = e_Disconnected;
    IRC::IClient* m_pClient = nullptr;
    IRC::ISession* m_pSession = nullptr;
    IRC::IChannel* m_pChannel = nullptr;
    char m_sChannel[kNameLength] = {};
    char m_sKey[kNameLength] = {};
    CIRCAction* m_pFirstAction = nullptr;
};
