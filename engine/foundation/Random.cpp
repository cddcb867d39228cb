/*
 * Wraps the C library's rand() and srand(); an empty integer range returns early without advancing
 * the shared sequence.
 */
#include "engine/foundation/Random.h"

#include <cstdlib>

int RandomInt(int n)
{
    if (n <= 0)
        return 0;
    return std::rand() % n;
}

int RandomRange(int a, int b)
{
    if (b <= a)
        return a;
    return a + std::rand() % (b - a);
}

void RandomSeed(unsigned int nSeed)
{
    std::srand(nSeed);
}

float RandomFloat()
{
    return static_cast<float>(std::rand() / 32767.0);
}
