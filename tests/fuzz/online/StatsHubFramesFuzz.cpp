// A statistics frame from the platform hub as the hub reader takes it (values, a store's answer or a board's
// answer), then every statistic of the game's table read back as the statistics module reads it on arrival.
#include "online/stats/StatisticTables.h"
#include "online/stats/StatsSteam.h"
#include "platform/steam/SteamPC.h"
#include "platform/steam/SteamPC_local.h"
#include "platform/steam/SteamUserStats.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstring>
#include <limits>
#include <string>

namespace StatsHubFrames
{
void PutU32(std::vector<uint8_t>& out, uint32_t n)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(n >> (8 * i)));
}

void PutText(std::vector<uint8_t>& out, const char* pText)
{
    out.insert(out.end(), pText, pText + std::strlen(pText) + 1);
}

// A values frame as the hub writes it: each statistic with its kind and value bits, then the achievements.
std::vector<uint8_t> ValuesFrame(const std::vector<std::pair<int32_t, float>>& floats, int32_t nInt, int32_t nIntValue)
{
    std::vector<uint8_t> frame = {uint8_t(e_HubStatsValues)};
    PutU32(frame, 1);
    PutU32(frame, uint32_t(kSteamResultOK));
    frame.push_back(1);
    const uint16_t nStats = uint16_t(floats.size() + 1);
    frame.push_back(uint8_t(nStats));
    frame.push_back(uint8_t(nStats >> 8));
    PutText(frame, GetStatisticApiName(nInt));
    frame.push_back(0);
    PutU32(frame, uint32_t(nIntValue));
    for (const auto& [nStat, fValue] : floats)
    {
        PutText(frame, GetStatisticApiName(nStat));
        frame.push_back(1);
        uint32_t nBits = 0;
        std::memcpy(&nBits, &fValue, 4);
        PutU32(frame, nBits);
    }
    frame.push_back(1);
    frame.push_back(0);
    PutText(frame, "ID_Kill_X_Enemies");
    PutText(frame, "Slayer");
    frame.push_back(1);
    return frame;
}
} // namespace StatsHubFrames

ROOKFIELD_FUZZ_SEEDS(StatsHubFrames)
{
    using namespace StatsHubFrames;
    std::vector<uint8_t> stored = {uint8_t(e_HubStatsStored)};
    PutU32(stored, 2);
    PutU32(stored, uint32_t(kSteamResultOK));
    return {ValuesFrame({{136, 12.5f}}, 99, 5),
            // Floats for integer statistics: not a number, past the integer range, a plain one.
            ValuesFrame({{99, std::numeric_limits<float>::quiet_NaN()}, {100, 1e20f}, {101, 7.0f}}, 133, 1),
            stored};
}

ROOKFIELD_FUZZ_TARGET(StatsHubFrames)
{
    if (nSize == 0)
        return 0; // the reader never hands on an empty frame
    const std::vector<uint8_t> frame(pData, pData + nSize);
    if (SteamUserStatsReadFrame(frame))
    {
        for (int32_t i = 0; i < CStatsSteam::kStatCount; ++i)
        {
            const char* pName = GetStatisticApiName(i);
            int32_t nValue = 0;
            float fValue = 0.0f;
            if (GetStatisticKind(i) == CStatsSteam::e_KindInt)
                (void)SteamGetStatInt(pName, &nValue);
            else
                (void)SteamGetStatFloat(pName, &fValue);
        }
    }
    SteamUserStatsShutdown();
    return 0;
}
