/*
 * Holds the pointer through which the Twitch screens reach the application, plus helpers that turn
 * outside text into something the screens can use. The helpers keep no state: one checks the
 * configured host before building the login address, one takes the account name out of a JSON
 * answer, and one masks the token for display.
 */
#include "ui/frontend/twitch/TwitchScreenServices.h"

#include "engine/foundation/debug/Log.h"
#include "online/http/Json.h"

#include <cstdio>
#include <cstring>

namespace
{
ITwitchScreenServices* s_pTwitchServices = nullptr; // main thread
constexpr size_t kMaxUserName = 512;
constexpr size_t kShownTokenPrefix = 4;

bool IsHostCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// Accepts "example.com" and "example.com:8080"; refuses ":8080", "example.com:" and a port of six
// digits. A slash, '@' or space also fails, so the host cannot alter the rest of the address.
bool IsValidHost(const char* pHost)
{
    if (!pHost || !*pHost)
        return false;
    const char* p = pHost;
    while (IsHostCharacter(*p))
        ++p;
    if (p == pHost)
        return false;
    if (*p == '\0')
        return true;
    if (*p != ':')
        return false;
    const char* pDigits = ++p;
    while (*p >= '0' && *p <= '9')
        ++p;
    return p != pDigits && *p == '\0' && p - pDigits <= 5;
}
} // namespace

namespace TwitchScreens
{
// Keeps the bare pointer without owning it, so the object must outlive its use by the screens.
// Null removes it.
void SetServices(ITwitchScreenServices* pServices) { s_pTwitchServices = pServices; }
ITwitchScreenServices* GetServices() { return s_pTwitchServices; }

bool BuildLoginAddress(const char* pHost, char* pOut, size_t nCapacity)
{
    if (!pOut || nCapacity == 0)
        return false;
    pOut[0] = '\0';
    if (!IsValidHost(pHost))
    {
        LogPrintf("Twitch login: the web service's host is not a host name; no address is opened\n");
        return false;
    }
    const int n = std::snprintf(pOut, nCapacity, "https://%s/twitch/oauth", pHost);
    // snprintf returns the length it needed, so n equal to the capacity already means a cut
    // address. The buffer is emptied so that no partial address is left behind.
    if (n < 0 || size_t(n) >= nCapacity)
    {
        pOut[0] = '\0';
        LogPrintf("Twitch login: the address does not fit; no address is opened\n");
        return false;
    }
    return true;
}

bool ReadUserName(const std::string& body, std::string* pName)
{
    rapidjson::Document document;
    if (!ParseJson(document, body.data(), body.size()) || !document.IsObject())
        return false;
    const auto it = document.FindMember("name");
    if (it == document.MemberEnd() || !it->value.IsString() || it->value.GetStringLength() > kMaxUserName)
        return false;
    // Copies the bytes because the document dies on return. On every failure path *pName is left
    // untouched.
    pName->assign(it->value.GetString(), it->value.GetStringLength());
    return true;
}

std::string MaskToken(const char* pToken)
{
    const size_t n = pToken ? std::strlen(pToken) : 0;
    // The length is capped at n so that a short token is not read past its end. "abcdef" gives
    // "abcd**", and null gives an empty string.
    std::string shown(pToken ? pToken : "", n < kShownTokenPrefix ? n : kShownTokenPrefix);
    if (n > kShownTokenPrefix)
        shown.append(n - kShownTokenPrefix, '*');
    return shown;
}
} // namespace TwitchScreens
