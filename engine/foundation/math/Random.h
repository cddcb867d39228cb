#pragma once
// Random numbers: one shared sequence per process, from the classic C library generator
// (state = state * 214013 + 2531011, value = bits 16-30 of the state, so values run 0 to 32767). The game
// seeds it from the clock at start-up (logged) and again with the level's seed at each level load; the same
// seed gives the same sequence on every platform.
// Safe to call from several threads (the state is one atomic word), though the order of draws between
// threads is then not fixed.

inline constexpr int kRandomMax = 32767;

// Next value of the sequence, 0 to 32767.
int RandomNext();
// RandomNext() mod n, in [0, n); 0 when n is not positive.
int RandomInt(int n);
// a + RandomNext() mod (b - a), in [a, b); a when b <= a.
int RandomRange(int a, int b);
// Restarts the sequence from the seed.
void RandomSeed(unsigned int nSeed);
// RandomNext() / 32767.0, in [0, 1].
float RandomFloat();
