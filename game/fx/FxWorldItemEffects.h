#pragma once
// The effects of objects lying on the ground, driven by the world item manager as it draws them: the
// burning item's fire at its burning end (weak while its fuel count lies strictly between 0 and 25) and the
// smoke of a smouldering object (definition kind 18 whose effect byte is set) while the rain level is at
// most 0.5. Each slot of the manager keeps its own fire and smoke records; an object taking a slot over
// starts with fresh ones. Main thread.
#include <cstdint>

struct SWorldItemSlot;

// The end that burns or smoulders: the display point raised along the object's up axis.
constexpr float kWorldItemTipRaise = 12.0f;
constexpr float kWorldItemSmokeRainLimit = 0.5f;

// The manager's hook: the effects of the object drawn in that slot.
void DriveWorldItemEffects(int32_t nSlot, const SWorldItemSlot& slot);
void WorldItemTipPoint(const SWorldItemSlot& slot, float* pOut3);
// The hook joins the world item manager (the main game's start); the records start empty.
void InstallWorldItemEffects();
// The records of every slot forgotten (a level's effects set up anew).
void ClearWorldItemEffects();
