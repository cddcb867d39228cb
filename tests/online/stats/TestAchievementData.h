#pragma once
// The achievements' game data for tests: every hook answered as a game without data would (nothing known,
// no quest, info, skill or level); a test overrides what its fixture holds.
#include "online/stats/AchievementProgress.h"

class CTestAchievementDataBase : public CNoAchievementData
{
};
