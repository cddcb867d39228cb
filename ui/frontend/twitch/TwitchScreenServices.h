#pragma once
// What the Twitch screens (menus 58 and 59) ask of the application: the chat-poll settings and the
// account token of the player options, the options file, the chat connection and its polls, the account
// request, the web service's host and the browser. The shell installs one; without one the screens show
// their defaults and do nothing. The token is a secret: implementations never log it. Main thread.
#include <cstdint>
#include <string>

struct STwitchPollInfo
{
    std::string sName;            // the poll's name, the key of its stored level
    int32_t nTitleTextId = -1;    // -1: the name is shown
    int32_t nDescriptionTextId = -1;
    int32_t nDefaultLevel = 0;    // 0..3
};

class ITwitchScreenServices
{
public:
    enum EChatState : int32_t
    {
        e_ChatIdle = 0,
        e_ChatConnecting = 1,
        e_ChatConnected = 2,
    };
    virtual ~ITwitchScreenServices() = default;

    virtual bool GetAutoConnect() const = 0;
    virtual void SetAutoConnect(bool bOn) = 0;
    virtual bool GetNotifications() const = 0;
    virtual void SetNotifications(bool bOn) = 0;
    virtual int32_t GetIntervalSeconds() const = 0;
    virtual void SetIntervalSeconds(int32_t nSeconds) = 0;
    // The stored token ("" when none); cut to 1,023 bytes when set.
    virtual const char* GetToken() const = 0;
    virtual void SetToken(const char* pToken) = 0;
    // The stored level of a poll 0..3; 4 when the name has none.
    virtual int32_t FindInteraction(const char* pName) const = 0;
    virtual void SetInteraction(const char* pName, int32_t nLevel) = 0;
    // Writes "options.xml"; false when it could not be written.
    virtual bool SaveOptions() = 0;
    // The loaded level's kind (0: none, the title screens).
    virtual int32_t GetLevelKind() const = 0;
    // The menus' active player uses a pad.
    virtual bool IsPadPlayer() const = 0;

    virtual int32_t GetChatState() const = 0;
    virtual void Connect(const char* pToken) = 0;
    virtual void Disconnect() = 0;
    virtual int32_t GetPollCount() const = 0;
    virtual bool GetPoll(int32_t n, STwitchPollInfo* pOut) const = 0;

    // The account request with the token; false when none could start.
    virtual bool StartUserRequest(const char* pToken) = 0;
    // True once the request has finished: its HTTP status and body. The request is then released.
    virtual bool PollUserRequest(int32_t* pStatus, std::string* pBody) = 0;
    virtual void CancelUserRequest() = 0;

    // The web service's host (a setting; may hold ":port").
    virtual std::string GetWebServiceHost() const = 0;
    // Opens the address in the user's browser.
    virtual void OpenBrowser(const char* pAddress) = 0;
};

namespace TwitchScreens
{
void SetServices(ITwitchScreenServices* pServices);
ITwitchScreenServices* GetServices();

// "https://<host>/twitch/oauth" into the buffer; false (nothing built, one log line) when the host is not
// letters, digits, '.' and '-' with an optional ":port" of digits, or the address does not fit.
bool BuildLoginAddress(const char* pHost, char* pOut, size_t nCapacity);
// The account's "name" of a user answer; false when the body is not JSON, has no string "name" or the name
// is over 512 bytes.
bool ReadUserName(const std::string& body, std::string* pName);
// The token as shown: its first 4 characters then one asterisk per further character.
std::string MaskToken(const char* pToken);
} // namespace TwitchScreens
