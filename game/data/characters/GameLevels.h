#pragma once
// SGameLevels: the profile, raid and camp levels of the current game, each within 1..100, and its
// difficulty. Main thread only.
#include <cstdint>

struct SGameLevels
{
    static constexpr int32_t kMinLevel = 1;
    static constexpr int32_t kMaxLevel = 100;

    // Each setter stores the level only when it lies in 1..100.
    void SetProfileLevel(int32_t nLevel);
    void SetRaidLevel(int32_t nLevel);
    void SetCampLevel(int32_t nLevel);
    // 100, 100, 1.
    void Init();

    int32_t m_nProfileLevel = 100;
    int32_t m_nRaidLevel = 100;
    int32_t m_nCampLevel = 1;
    int32_t m_nDifficulty = 0; // the current difficulty record of the game database
};

// The process-wide levels.
SGameLevels& GetGameLevels();
