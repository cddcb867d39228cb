#pragma once
// The level's random numbers: a Mersenne-twister state seeded once per level load with the session's
// seed, so every peer draws the same numbers for the level. Main thread only.
#include <cstdint>
#include <random>

void SeedLevelRandom(uint32_t nSeed);
// The next number of the level's state.
uint32_t LevelRandom();
// The seed of the current level's state.
uint32_t GetLevelRandomSeed();
// The level's generator itself, for the standard distributions (items groups' variant draws).
std::mt19937& GetLevelRandomEngine();
