#pragma once
// The effects of objects lying on the ground, driven by the world item manager as it draws them: the
// burning item's fire at its burning end (weak while its fuel count lies strictly between 0 and 25) and the
// smoke of a smouldering object (definition kind 18 with its effect flag, lying with its effect byte set)
// while the rain level is at most 0.5. Each slot of the manager keeps its own fire and smoke records; an object taking a slot over
// starts with fresh ones. At night the burning item also holds a flickering light of the FX light pool
// above its tip; the light goes back to the pool by day, when the item is not drawn in a draw of the
// manager, and when its slot changes hands. Main thread.
#include <cstdint>

struct SFxLightEntry;
struct SWorldItemSlot;

// The end that burns or smoulders: the display point moved this far along the object's first axis (a
// torch or a log lies along it, its burning end at the far end).
constexpr float kWorldItemTipReach = 70.0f;
constexpr float kWorldItemSmokeRainLimit = 0.5f;
// The burning item's light: warm, plain (no shadow), its intensity moving between two random levels.
constexpr float kBurningLightColour[3] = {1.0f, 0.6f, 0.3f};
constexpr float kBurningLightRange = 350.0f;
constexpr float kBurningLightSecondRange = 200.0f;
constexpr float kBurningLightRaise = 30.0f;            // above the tip
constexpr float kBurningLightNightRamp = 2.0f;         // hours of dusk and dawn over which it comes and goes
constexpr float kBurningLightFlickerMin = 0.6f, kBurningLightFlickerMax = 1.2f;
constexpr float kBurningLightFlickerPeriod[2] = {0.08f, 0.16f}; // seconds between two levels
constexpr uint8_t kBurningLightKind = 0;

// The manager's hook: the effects of the object drawn in that slot.
void DriveWorldItemEffects(int32_t nSlot, const SWorldItemSlot& slot);
void WorldItemTipPoint(const SWorldItemSlot& slot, float* pOut3);
// The hook joins the world item manager (the main game's start); the records start empty.
void InstallWorldItemEffects();
// The manager's draw is over: the lights of records not drawn in it go back to the pool.
void EndWorldItemEffectsDraw();
// The light the burning item of that slot holds, null when none.
const SFxLightEntry* GetWorldItemLight(int32_t nSlot);
// The records of every slot forgotten, their lights given back (a level's effects set up anew).
void ClearWorldItemEffects();
