#pragma once
// A thin object layer over libircclient: a client polls every session's sockets without blocking, a
// session owns one library session with its event callbacks and its log "irc.log", a channel joins,
// leaves and talks in one channel. Events go to the session's listener. Main thread only: the lists of
// live sessions and channels and the log buffer are not guarded.
#include <cstdint>
#include <string>
#include <sys/select.h>

#include "online/chat/IRCListener.h"
#include "online/chat/IRCRelay.h"

struct irc_session_s;
class CZorvFile;

namespace IRC
{
inline constexpr const char* kLogName = "irc.log";
inline constexpr size_t kChannelNameLength = 1024; // characters kept of a channel name
inline constexpr size_t kLogBuffer = 8192;
inline constexpr uint16_t kDefaultPort = 6667;

struct SServer
{
    const char* pHost = nullptr;
    uint16_t nPort = kDefaultPort;
    const char* pPassword = nullptr; // a secret: sent to the server, never logged
};

struct SUser
{
    const char* pNick = nullptr;
    const char* pUserName = nullptr; // none: the library's default
    const char* pRealName = nullptr;
};

class IChannel;

class ISession
{
public:
    virtual ~ISession() = default;
    virtual bool Connect(const SServer& server, const SUser& user) = 0;
    virtual bool IsConnected() = 0;
    virtual bool Disconnect() = 0;
    virtual IChannel* CreateChannel() = 0;
    virtual bool Message(const char* pTarget, const char* pText) = 0;
};

class IChannel
{
public:
    virtual ~IChannel() = default;
    virtual bool Join(const char* pName, const char* pKey) = 0;
    virtual bool Say(const char* pText) = 0;
    virtual bool Part() = 0;
    virtual bool IsJoined() const = 0;
    virtual const char* GetName() const = 0;
};

class IClient
{
public:
    virtual ~IClient() = default;
    virtual ISession* CreateSession(Event::IListener* pListener) = 0;
    virtual void Poll() = 0;
};

class CSession final : public ISession
{
public:
    explicit CSession(Event::IListener* pListener);
    ~CSession() override;
    CSession(const CSession&) = delete;
    CSession& operator=(const CSession&) = delete;

    bool Connect(const SServer& server, const SUser& user) override;
    bool IsConnected() override;
    bool Disconnect() override;
    IChannel* CreateChannel() override;
    bool Message(const char* pTarget, const char* pText) override;

    // One line to "irc.log" (cut to 8,190 characters); a secret given to Connect is masked.
    void Log(const char* pFormat, ...) __attribute__((format(printf, 2, 3)));

    // A named library event (name, origin, parameters): logged, then dispatched to the listener.
    void HandleEvent(const char* pEvent, const char* pOrigin, const char** ppParams, unsigned nCount);
    // A numeric reply: logged with its name, then OnNumeric, and OnEvent when that declines it.
    void HandleNumeric(unsigned nCode, const char* pOrigin, const char** ppParams, unsigned nCount);

    // The library's processing of the session's sockets, whose events reach the listener: a disconnect
    // asked for meanwhile waits for its end (the library still looks at the socket after its events).
    // Returns the library's answer (non-zero: the connection failed or ended).
    int ProcessDescriptors(fd_set* pRead, fd_set* pWrite);
    // Moves the server's checked lines to the library and the library's lines to the server; a line
    // refused is logged. False once the connection has ended.
    bool PumpRelay();

    irc_session_s* GetHandle() const { return m_pHandle; }
    Event::IListener* GetListener() const { return m_pListener; }
    CSession* GetNext() const { return m_pNext; }
    static CSession* GetFirst();
    static CSession* FindByHandle(const irc_session_s* pHandle);

private:
    CSession* m_pNext = nullptr;
    CSession* m_pPrev = nullptr;
    Event::IListener* m_pListener = nullptr;
    irc_session_s* m_pHandle = nullptr;
    CZorvFile* m_pLog = nullptr;
    CLineRelay m_Relay; // the server's connection: the library only meets lines it reads safely
    std::string m_sSecret; // the server password, kept only to mask it in the log
    bool m_bInEvents = false;
    bool m_bDisconnectPending = false;
    bool m_bUsed = false; // the library session has been connected once
};

class CChannel final : public IChannel
{
public:
    explicit CChannel(CSession* pSession);
    ~CChannel() override;
    CChannel(const CChannel&) = delete;
    CChannel& operator=(const CChannel&) = delete;

    bool Join(const char* pName, const char* pKey) override;
    bool Say(const char* pText) override;
    bool Part() override;
    bool IsJoined() const override { return m_bJoined != 0; }
    const char* GetName() const override { return m_sName; }

    CSession* GetSession() const { return m_pSession; }
    void SetJoined(bool bJoined) { m_bJoined = bJoined ? 1 : 0; }
    // The first live channel of the session whose name equals pName exactly; null when none.
    static CChannel* Find(const CSession* pSession, const char* pName);

private:
    CChannel* m_pNext = nullptr;
    CChannel* m_pPrev = nullptr;
    CSession* m_pSession = nullptr;
    char m_sName[kChannelNameLength + 1] = {};
    uint8_t m_bJoined = 0;
};

class CClient final : public IClient
{
public:
    ISession* CreateSession(Event::IListener* pListener) override;
    void Poll() override;
};
} // namespace IRC
