#pragma once
// Random numbers over the C library's generator: one shared sequence per process, not thread-safe.
// Game code that must replay the same way seeds it with RandomSeed.

// rand() mod n, in [0, n); 0 when n is not positive.
int RandomInt(int n);
// a + rand() mod (b - a), in [a, b); a when b <= a.
int RandomRange(int a, int b);
// srand(seed).
void RandomSeed(unsigned int nSeed);
// rand() / 32767.0, in [0, 1].
float RandomFloat();
