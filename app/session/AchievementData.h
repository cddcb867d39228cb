#pragma once
// Gives the achievement progress the game database's answers (start-up).
void InstallAchievementData();
