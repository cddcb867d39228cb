#pragma once
// The bunker's two NPCs, placed by the bunker's raid on the flat block's NPC surface (the camp's levels never
// load the bunker, so they meet neither of them):
// - the escort, on the players' side: it stands until a player orders it to follow him (the chat wheel's
//   companion orders), then walks after him, runs once he is far ahead (the more wounded, the slower and the
//   more limping its run) and stops near him; its body is the walker's by day and the spitter's from 20:00 to
//   06:00, chosen by the time of day (looked at once a second);
// - the watcher, a shy creature shown only from 18:00 to midnight (out of the world's sight otherwise), that
//   runs away from a player who has it on his screen.
#include <vector>

#include "game/levels/level/RaidLoader.h"
#include "game/npc/description/NpcDescriptionWriter.h"

namespace SampleData
{
inline constexpr const char* kEscortNpc = "NPC_ESCORT";
inline constexpr const char* kWatcherNpc = "NPC_WATCHER";
// The escort's run: its speed from the run at no life to the run at full life, by its life's fraction.
inline constexpr float kEscortRunSpeedAtNoLife = 120.0f;
inline constexpr float kEscortRunSpeedAtFullLife = 320.0f;
inline constexpr float kEscortStartRunDistance = 500.0f;
// The hours of its bodies (as the time-of-day condition reads them: the hour x 100): the walker's from 06:00 to
// 20:00, the spitter's otherwise.
inline constexpr int kEscortDayFrom = 600, kEscortDayTo = 1999;
// The watcher shows itself from 18:00 to midnight; it forgets a player 3 s after it was last on his screen.
inline constexpr int kWatcherShownFrom = 1800, kWatcherShownTo = 2400;
inline constexpr float kWatcherForgetTime = 3.0f;

// The two kinds' descriptions, added to the sample's NPC descriptions.
void AddBunkerNpcs(std::vector<SNpcDescriptionData>& npcs);
// The bunker raid's entries that place them: one of each on the flat block's NPC surface (the escort on it,
// the watcher on the ring about it).
void AddBunkerNpcSpawns(SRaidContentData& content);
} // namespace SampleData
