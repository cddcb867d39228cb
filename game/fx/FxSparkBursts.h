#pragma once
// Flash-streak bursts: fifteen short streaks that shoot out of a point and fade
// (CFxParticles::SpawnBurst: the blood of creature hits and deaths). Main thread only.
#include <cstdint>

struct SFxParticle;

inline constexpr int32_t kFlashStreaks = 15;

void FlashStreakUpdate(SFxParticle* pStreak);
