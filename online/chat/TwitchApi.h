#pragma once
// The Twitch API client: validates the user's OAuth token and learns the account's names. The token is a
// secret: it travels only in the request's Authorization header and is never logged.
#include <cstdint>
#include <string>

#include "online/http/HttpClient.h"

struct STwitchUser
{
    static constexpr size_t kNameLength = 1024; // with the terminator
    int32_t nId = 0;
    char sLogin[kNameLength] = {};
    char sDisplayName[kNameLength] = {};
};

class CTwitchApi
{
public:
    static constexpr const char* kDefaultHost = "api.twitch.tv";
    static constexpr size_t kUrlCapacity = 512;
    static constexpr size_t kAuthorizationCapacity = 1034;
    static constexpr const char* kAccept = "application/vnd.twitchtv.v3+json";

    // The API's host (with an optional ":port"), reached over HTTPS under "/kraken". A setting: the
    // default is the public service.
    static void SetHost(const char* pHost);
    static const char* GetBaseUrl();

    // Makes and initialises the client (g_pTwitchHttpClient) when it is missing; false when it cannot.
    static bool Init(uint32_t nHandles);
    static void Shutdown();
    static void Update(float fSeconds);

    // A GET of "<base>/user" authorised by the token; none when it cannot be built or sent.
    static IHttpClient::IHandle* GetUser(const char* pToken);
    // The user from the answer's body; false (the user unchanged) for bad JSON or a schema mismatch.
    static bool ReadUser(const IHttpClient::IHandle* pHandle, STwitchUser* pUser);
};
