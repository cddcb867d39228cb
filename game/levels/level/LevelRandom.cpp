/*
 * Keeps one process-wide generator and its seed; until SeedLevelRandom runs, both stand at the
 * standard default seed, so the draws repeat from run to run.
 */
#include "game/levels/level/LevelRandom.h"

#include "platform/process/CallTrace.h"

#include <random>

namespace
{
std::mt19937 s_Random; // main thread
uint32_t s_nSeed = std::mt19937::default_seed;
} // namespace

void SeedLevelRandom(uint32_t nSeed)
{
    TraceCall("SeedLevelRandom");
    s_nSeed = nSeed;
    s_Random.seed(nSeed);
}

uint32_t LevelRandom()
{
    return static_cast<uint32_t>(s_Random());
}

uint32_t GetLevelRandomSeed()
{
    return s_nSeed;
}

std::mt19937& GetLevelRandomEngine()
{
    return s_Random;
}
