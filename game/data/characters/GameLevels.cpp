/*
 * Keeps the shared level values, with one range check behind the three setters that drops a bad
 * level instead of clamping it.
 */
#include "game/data/characters/GameLevels.h"

namespace
{
void SetLevelInRange(int32_t* pLevel, int32_t nLevel)
{
    // With 40 stored, a request for 0 or 101 leaves 40.
    if (nLevel >= SGameLevels::kMinLevel && nLevel <= SGameLevels::kMaxLevel)
        *pLevel = nLevel;
}
} // namespace

void SGameLevels::SetProfileLevel(int32_t nLevel)
{
    SetLevelInRange(&m_nProfileLevel, nLevel);
}

void SGameLevels::SetRaidLevel(int32_t nLevel)
{
    SetLevelInRange(&m_nRaidLevel, nLevel);
}

void SGameLevels::SetCampLevel(int32_t nLevel)
{
    SetLevelInRange(&m_nCampLevel, nLevel);
}

void SGameLevels::Init()
{
    // The difficulty is not reset here and keeps its value.
    m_nProfileLevel = 100;
    m_nRaidLevel = 100;
    m_nCampLevel = 1;
}

SGameLevels& GetGameLevels()
{
    static SGameLevels s_levels;
    return s_levels;
}
