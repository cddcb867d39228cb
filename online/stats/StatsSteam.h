#pragma once
// The player's platform statistics and the achievement progress notices they drive.
//
// CStats is the interface gameplay code counts through; CStatsSteam keeps the fixed table of 254
// statistics (index = position; kind 0 integer, 1 float, 2 average rate handled as a float) mirrored with
// the platform's user statistics: every change is handed to the platform when it runs, and the values go up
// at the latest 300 s of frame time after the last store, or at the next explicit store (level loads).
// Without the platform the values are kept here only.
//
// An integer change runs the progress check of the 15 statistic-bound achievement links: a notice each time
// a statistic crosses 25, 50 or 75 percent of its achievement's target, and the combined kill achievements
// (4, 5, 6) awarded through CTrophy when the kill statistics of their NPC categories reach the target (sum
// or each). The targets and categories come from the game data (IAchievementGameData).
//
// Main thread only (the platform answers inside the frame's callback pass).
#include <cstdint>
#include <set>
#include <string>

class CStats
{
public:
    virtual ~CStats() = default;
    // Asks the platform for the stored values again; clears the dirty flag.
    virtual void Refresh() = 0;
    // Frame time: stores when dirty and the store interval has passed.
    virtual void Update(float fSeconds) = 0;
    virtual void Store() = 0;
    virtual void AddFloat(int32_t nStat, float fValue) = 0;
    virtual void AddInt(int32_t nStat, int32_t nValue) = 0;
    virtual int32_t GetInt(int32_t nStat) const = 0;
    virtual void SetFloat(int32_t nStat, float fValue) = 0;
    virtual void SetInt(int32_t nStat, int32_t nValue) = 0;
    virtual float GetFloat(int32_t nStat) const = 0;
};

class CStatsSteam : public CStats
{
public:
    static constexpr int32_t kStatCount = 254;
    static constexpr int32_t kNoStatistic = 254;
    static constexpr float kStoreInterval = 300.0f; // seconds
    static constexpr int32_t kVersionStat = 133;     // "version": 1 once the values follow this table
    static constexpr int32_t kFirstTimePlayed = 136;  // 136-143: float seconds
    static constexpr float kDebugMenuStep = 0.0f;     // the float statistics' debug-menu entries only show
    static constexpr int32_t kLastTimePlayed = 143;
    static constexpr float kTimePlayedLimit = 1000000.0f; // larger values are reset at the title screen
    static constexpr int32_t kLinkCount = 15;
    static constexpr int32_t kNoCategory = 27;
    enum EStatKind : int32_t
    {
        e_KindInt = 0,
        e_KindFloat = 1,
        e_KindAverageRate = 2,
    };

    CStatsSteam();
    ~CStatsSteam() override;
    CStatsSteam(const CStatsSteam&) = delete;
    CStatsSteam& operator=(const CStatsSteam&) = delete;

    // The process's statistics (the values are kept from the first use; Create ties them to the platform).
    static CStatsSteam& Get();
    // Start-up, once the platform client is up: registers the platform's answers and asks for the values.
    static CStatsSteam& Create();
    // The title screen's values: version 1, oversized play times cleared, then the survey of the machine and
    // of the game's settings (the shell installs it).
    void StartSession();
    using FSystemSurvey = void (*)(CStatsSteam& stats);
    static FSystemSurvey SetSystemSurvey(FSystemSurvey pfn);

    void Refresh() override;
    void Update(float fSeconds) override;
    void Store() override;
    void AddFloat(int32_t nStat, float fValue) override;
    void AddInt(int32_t nStat, int32_t nValue) override;
    int32_t GetInt(int32_t nStat) const override;
    void SetFloat(int32_t nStat, float fValue) override;
    void SetInt(int32_t nStat, int32_t nValue) override;
    float GetFloat(int32_t nStat) const override;

    // The table: API name (null outside 0..253) and kind.
    static const char* GetApiName(int32_t nStat);
    static int32_t GetKind(int32_t nStat);
    // The index of a statistic by its API name, -1 for another name.
    static int32_t FindStatistic(const char* pName);

    // Older names of the same operations, as the game calls them.
    void SetValue(int32_t nStat, int32_t nValue);
    void AddOne(int32_t nStat) { AddInt(nStat, 1); }
    // Adds one to the statistic of that name; an unknown name is logged once and ignored.
    void AddOne(const char* pName);
    int32_t GetValue(int32_t nStat) const { return GetInt(nStat); }
    float GetFloatValue(int32_t nStat) const { return GetFloat(nStat); }
    // A statistic set or changed since the start (or the last Clear).
    bool HasValue(int32_t nStat) const;
    int32_t GetSetCalls() const { return m_nSetCalls; }
    // Tests: every value, the received and dirty flags and the store timer as at construction.
    void Clear();
    // A death at a position (the death map of the statistics).
    void RegisterDeath(float fX, float fY, float fZ);
    int32_t GetDeathRecords() const { return m_nDeathRecords; }
    const float* GetLastDeath() const { return m_afLastDeath; }
    // A level's start (the values are stored) and end.
    void LevelStart();
    void LevelEnd();
    int32_t GetLevelStarts() const { return m_nLevelStarts; }
    // Stores now (Store), counted.
    void RequestStore();
    int32_t GetStoreRequests() const { return m_nStoreRequests; }

    bool HasReceived() const { return m_bReceived; }
    bool IsDirty() const { return m_bDirty; }
    float GetStoreTimer() const { return m_fStoreTimer; }
    // The last progress notice shown: achievement, current and target (-1 none).
    int32_t GetLastNoticeAchievement() const { return m_nLastNotice; }
    int32_t GetLastNoticeValue() const { return m_nLastNoticeValue; }
    int32_t GetLastNoticeTarget() const { return m_nLastNoticeTarget; }
    void ForgetNotice() { m_nLastNotice = m_nLastNoticeValue = m_nLastNoticeTarget = -1; }

    // The platform's answers (main thread).
    void OnStatsReceived(uint64_t nGameId, int32_t nResult);
    void OnStatsStored(uint64_t nGameId, int32_t nResult);

private:
    struct SEntry
    {
        int32_t nInt = 0;
        float fFloat = 0.0f;
        bool bSet = false;
    };
    static bool Valid(int32_t nStat) { return nStat >= 0 && nStat < kStatCount; }
    void HandInt(int32_t nStat);
    void HandFloat(int32_t nStat);
    void CheckProgress(int32_t nStat, int32_t nOld, int32_t nNew);
    void CheckCombined(int32_t nAchievement, int32_t nTarget, int32_t nMode);
    void ShowAchievementProgress(int32_t nAchievement, int32_t nCurrent, int32_t nTarget);

    SEntry m_aEntries[kStatCount];
    uint32_t m_nAppId = 0;
    bool m_bReceived = false;
    bool m_bAttached = false;
    float m_fStoreTimer = 0.0f;
    float m_fStoreInterval = kStoreInterval;
    bool m_bDirty = false;
    std::set<std::string> m_UnknownNames; // logged once each
    int32_t m_nSetCalls = 0;
    int32_t m_nLevelStarts = 0;
    int32_t m_nStoreRequests = 0;
    int32_t m_nDeathRecords = 0;
    float m_afLastDeath[3] = {};
    int32_t m_nLastNotice = -1, m_nLastNoticeValue = -1, m_nLastNoticeTarget = -1;
};

// printf-style formatting into a 256-character buffer: a longer text is cut to 255 characters; the
// result is the length the whole text needed (or the length written).
int FormatString256(char* pBuffer, const char* pFormat, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
