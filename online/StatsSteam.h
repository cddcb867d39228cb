#pragma once
// CStatsSteam: the platform statistics, addressed by small integer statistic ids. The platform's store
// comes with the online services; until then the object keeps the values it was given so that callers
// can be observed. Main thread only.
#include <cstdint>
#include <map>
#include <set>
#include <string>

class CStatsSteam
{
public:
    // Sets a statistic (the hardware survey's ids).
    void SetValue(int32_t nStatId, int32_t nValue);
    // Adds one to a statistic (kills and deaths).
    void AddOne(int32_t nStatId) { AddInt(nStatId, 1); }
    // Adds to an integer statistic, or to a float one (the play times, in hours). A negative id is ignored.
    void AddInt(int32_t nStatId, int32_t nValue);
    void AddFloat(int32_t nStatId, float fValue);
    // The id of a statistic the game names (the kill kinds it counts by name), -1 for another name.
    static int32_t FindStatistic(const char* pName);
    // Adds one to the statistic of that name; an unknown name is logged once and ignored.
    void AddOne(const char* pName);
    // The value held, 0 for a statistic never set.
    int32_t GetValue(int32_t nStatId) const;
    float GetFloatValue(int32_t nStatId) const;
    bool HasValue(int32_t nStatId) const { return m_Values.count(nStatId) != 0; }
    int32_t GetSetCalls() const { return m_nSetCalls; }
    void Clear();
    // A death at a position (the death map of the statistics).
    void RegisterDeath(float fX, float fY, float fZ);
    int32_t GetDeathRecords() const { return m_nDeathRecords; }
    const float* GetLastDeath() const { return m_afLastDeath; }
    // A level's start and end (the per-level statistics).
    void LevelStart();
    void LevelEnd();
    int32_t GetLevelStarts() const { return m_nLevelStarts; }
    // Asks the platform to store the statistics set so far.
    void RequestStore();
    int32_t GetStoreRequests() const { return m_nStoreRequests; }

    static CStatsSteam& Get();

private:
    std::map<int32_t, int32_t> m_Values;
    std::map<int32_t, float> m_FloatValues;
    std::set<std::string> m_UnknownNames; // logged once each
    int32_t m_nSetCalls = 0;
    int32_t m_nLevelStarts = 0;
    int32_t m_nStoreRequests = 0;
    int32_t m_nDeathRecords = 0;
    float m_afLastDeath[3] = {};
};
