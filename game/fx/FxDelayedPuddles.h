#pragma once
// Delayed puddles: a ground puddle scheduled at a point to appear after a delay (the drops of acid and
// glue grenades landing one after another). The list holds 256 waiting puddles; the camp steps it once a
// frame and hands each due puddle to the spawner the camp installs (none installed: due puddles are
// dropped). Main thread only.
#include <cstdint>

constexpr int32_t kMaxDelayedPuddles = 256;

// What makes a due puddle: its point and the game data index of the item it comes from.
using FDelayedPuddleSpawner = void (*)(const float* pPosition3, int32_t nItemIndex);
void SetDelayedPuddleSpawner(FDelayedPuddleSpawner pfnSpawner);

// Schedules a puddle; false (logged) when the list is full or a value is not a number.
bool SpawnDelayedPuddle(const float* pPosition3, int32_t nItemIndex, float fDelay);
// Counts the delays down by the frame time and spawns the due puddles, in the order they fell due.
void UpdateDelayedPuddles(float fSeconds);
int32_t GetDelayedPuddleCount();
// The delay left of waiting puddle n (scheduling order), -1 outside the list.
float GetDelayedPuddleDelay(int32_t n);
// Empties the list (a new level).
void ClearDelayedPuddles();
