#pragma once
// The statistics and news client: its base address follows the cloud-save server chosen at start-up.
#include <cstdint>

class CNewsApi
{
public:
    enum EServerMode : int32_t
    {
        e_Default = 0,
        e_Production = 1,
        e_Development = 2,
    };
    static constexpr const char* kDefaultHost = "stats.rookfield.net";

    // The statistics and news host (a setting); the base URL becomes "http://<host>/" until a server is
    // selected.
    static void SetHost(const char* pHost);
    static bool Init(uint32_t nHandles);
    static void Shutdown();
    static void Update(float fSeconds);
    // A cloud-save host containing the production host's name selects "/apinews", the development host's
    // "/devapinews"; any other host changes nothing and answers null. The base URL otherwise.
    static const char* SelectServer(const char* pCloudSaveHost);
    static const char* GetBaseUrl();
    static int32_t GetServerMode();
};
