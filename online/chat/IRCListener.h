#pragma once
// Events of an IRC session, handed to the one listener the session was created with. Every operation
// returns true when it handled the event.
#include <cstdint>

namespace IRC
{
class ISession;
class IChannel;

namespace Event
{
// A library event: a name for named events, a code (and its table name) for numeric replies.
struct SEvent
{
    ISession* pSession = nullptr;
    const char* pName = nullptr; // "CONNECT", "JOIN", ... or the numeric's name
    uint32_t nCode = 0;          // numeric replies only
    const char* pOrigin = nullptr;
    const char** ppParams = nullptr;
    uint32_t nParams = 0;
};

class IListener
{
public:
    virtual ~IListener() = default;
    virtual bool OnConnect(ISession* pSession) = 0;
    virtual bool OnNumeric(const SEvent& event) = 0;
    // pChannel is null when the event names no channel this process created.
    virtual bool OnJoin(ISession* pSession, IChannel* pChannel, const char* pOrigin) = 0;
    // pText is null when the event carries no text.
    virtual bool OnChannelMessage(ISession* pSession, IChannel* pChannel, const char* pOrigin, const char* pText) = 0;
    virtual bool OnEvent(const SEvent& event) = 0;
};

// Handles nothing: a listener overrides what it needs.
class CBaseListener : public IListener
{
public:
    bool OnConnect(ISession*) override { return false; }
    bool OnNumeric(const SEvent&) override { return false; }
    bool OnJoin(ISession*, IChannel*, const char*) override { return false; }
    bool OnChannelMessage(ISession*, IChannel*, const char*, const char*) override { return false; }
    bool OnEvent(const SEvent&) override { return false; }
};
} // namespace Event
} // namespace IRC
