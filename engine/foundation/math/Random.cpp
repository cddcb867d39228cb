/*
 * Produces all its numbers from one atomic state that RandomNext advances, so callers of the
 * integer, range and float forms share a single sequence.
 */
#include "engine/foundation/math/Random.h"

#include <atomic>
#include <cstdint>

namespace
{
std::atomic<uint32_t> s_nState{1u}; // the generator's state before any seed is 1
} // namespace

int RandomNext()
{
    uint32_t nOld = s_nState.load(std::memory_order_relaxed);
    uint32_t nNew;
    do
    {
        // From state 1 the next state is 2745024 and the value returned is 41. A failed exchange
        // reloads nOld, so the step is recomputed from the other thread's state.
        nNew = nOld * 214013u + 2531011u;
    } while (!s_nState.compare_exchange_weak(nOld, nNew, std::memory_order_relaxed));
    return static_cast<int>((nNew >> 16) & 0x7FFFu);
}

int RandomInt(int n)
{
    if (n <= 0)
        return 0;
    return RandomNext() % n;
}

int RandomRange(int a, int b)
{
    // An empty range returns without a draw, so the sequence does not move.
    if (b <= a)
        return a;
    const long long span = static_cast<long long>(b) - a;
    return static_cast<int>(a + RandomNext() % span);
}

void RandomSeed(unsigned int nSeed)
{
    s_nState.store(nSeed, std::memory_order_relaxed);
}

float RandomFloat()
{
    return static_cast<float>(RandomNext() / 32767.0);
}
