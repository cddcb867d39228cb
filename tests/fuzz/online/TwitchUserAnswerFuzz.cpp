// The body of the Twitch API's user answer as the chat feature reads it when it signs the streamer in.
#include "online/chat/TwitchApi.h"
#include "online/http/HttpClient.h"
#include "tests/fuzz/FuzzTarget.h"

namespace TwitchUserAnswer
{
// A finished transfer whose body is the input, as the HTTP client hands it to the reader.
class CAnswer final : public IHttpClient::IHandle
{
public:
    CAnswer(const uint8_t* pData, size_t nSize) : m_pData(reinterpret_cast<const char*>(pData)), m_nSize(nSize) {}
    void Cancel() override {}
    void Wait() override {}
    bool IsCompleted() const override { return true; }
    void Release() override {}
    int32_t GetResponseCode() const override { return 200; }
    const char* GetResponseData() const override { return m_pData ? m_pData : ""; }
    uint64_t GetResponseSize() const override { return m_nSize; }
    const char* GetHeader(const char*) const override { return nullptr; }
    const char* GetName() const override { return "TwitchUser"; }
    float GetElapsed() const override { return 0.0f; }

private:
    const char* m_pData;
    size_t m_nSize;
};
} // namespace TwitchUserAnswer

ROOKFIELD_FUZZ_SEEDS(TwitchUserAnswer)
{
    return {fuzzsupport::TextSeed(R"({"_id": 44322889, "name": "streamer", "display_name": "Streamer",)"
                                  R"( "type": "user", "bio": null, "logo": null})"),
            fuzzsupport::TextSeed(R"({"_id": "44322889", "name": "streamer", "display_name": 7})"),
            fuzzsupport::TextSeed(R"({"error": "Unauthorized", "status": 401, "message": "invalid oauth token"})")};
}

ROOKFIELD_FUZZ_TARGET(TwitchUserAnswer)
{
    TwitchUserAnswer::CAnswer answer(pData, nSize);
    STwitchUser user;
    if (CTwitchApi::ReadUser(&answer, &user) && (user.sLogin[STwitchUser::kNameLength - 1] != '\0' ||
                                                   user.sDisplayName[STwitchUser::kNameLength - 1] != '\0'))
        __builtin_trap(); // names always end inside their arrays
    return 0;
}
