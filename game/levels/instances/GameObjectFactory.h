#pragma once
// The game-instance factory: a level script gives an engine instance a game type with world event 1200
// (argument 0 the instance id, argument 1 the game type number). The factory builds the game object of
// the class that the type names, moves the engine instance's data into it and puts it in the engine
// instance's slot of the world's instance table, linked in the cell of its position. Main thread only.
//
// The world-event dispatcher and the level load's script pass hand it every event whose id lies in
// 1200..1300; it acts on 1200 alone.
#include <cstdint>

struct SWorldEvent;
class CInstance_Game;

constexpr uint32_t kWorldEventSetGameType = 1200;
constexpr uint32_t kWorldEventFactoryFirst = 1200;
constexpr uint32_t kWorldEventFactoryLast = 1300;

inline bool IsGameInstanceFactoryEvent(uint32_t nId)
{
    return nId >= kWorldEventFactoryFirst && nId <= kWorldEventFactoryLast;
}

// False for the type numbers that name no class (nothing is built for them).
bool GameTypeNamesClass(int64_t nType);
// A new game object of the class that the type number names (a plain CInstance_Game for numbers outside
// the table); null for the numbers that name no class and when memory runs out.
CInstance_Game* NewGameObjectOfType(int64_t nType);

// Acts on event 1200. Events without both arguments, ids naming no instance (negative, outside the
// table, empty slot), a missing world and type numbers that name no class leave the table untouched,
// with a log line. A static light so typed stays the light system's (it goes on lighting, unlinked from
// its sector); only its slot and place pass to the game object.
void CreateGameObjectForInstance(const SWorldEvent* pEvent);
