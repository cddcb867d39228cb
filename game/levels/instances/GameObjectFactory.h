#pragma once
// The game-object factory: a level script gives an engine instance a game type with world event 1200
// (argument 0 the instance id, argument 1 the game type number). The factory builds the game object of
// the class that the type names, moves the engine instance's data into it and puts it in the engine
// instance's slot of the world's instance table, linked in the cell of its position and on the world's active
// list (which the frame update walks). Main thread only.
//
// The level objects' types are in the factory's own table; a library above the levels adds its types with
// RegisterGameObjectType at start-up (the effects: RegisterFxGameObjectTypes). The world-event dispatcher
// and the level load's script pass hand it every event whose id lies in 1200..1300; it acts on 1200 alone.
#include <cstdint>

struct SWorldEvent;
class CInstance_Game;

// The game type numbers of the level scripts.
enum EGameObjectType : int32_t
{
    e_GameType_Plain = 0,                // a plain game object (every number the table does not list)
    e_GameType_Untyped10 = 10,           // names no class
    e_GameType_NpcPath = 11,
    e_GameType_GasContainer = 456,
    e_GameType_SpawnerPolyline = 1000,
    e_GameType_CameraCollision = 1050,
    e_GameType_VirtualNpcSpawner = 1051,
    e_GameType_Untyped1052 = 1052,       // names no class
    e_GameType_PhysicInstance = 1200,
    e_GameType_Brambles = 1220,
    e_GameType_Obstacle = 1221,
    e_GameType_ObstacleLarge = 1223,     // an obstacle that keeps its type number
    e_GameType_Untyped1230 = 1230,       // names no class
    e_GameType_Untyped1250 = 1250,       // names no class
    e_GameType_CollisionPathfinding = 1300,
    e_GameType_CameraInstance = 1450,
    e_GameType_WrongPlace = 1500,
    e_GameType_WaterLevel = 1510,        // effects
    e_GameType_Follower = 1600,
    e_GameType_Untyped1620 = 1620,       // 1620, 1621 and 1623 name no class
    e_GameType_Untyped1621 = 1621,
    e_GameType_TaintedMeal = 1622,
    e_GameType_Untyped1623 = 1623,
    e_GameType_Untyped1650 = 1650,       // names no class
    e_GameType_Fire = 1651,
    e_GameType_Well = 1652,
    e_GameType_Fuel = 1653,
    e_GameType_Quest = 1657,
    e_GameType_Untyped1658 = 1658,       // names no class
    e_GameType_Herb = 1661,
    e_GameType_ToxicCloud = 1663,
    e_GameType_Untyped1664 = 1664,       // names no class
    e_GameType_Barricade = 1665,
    e_GameType_Untyped1680 = 1680,       // names no class
    e_GameType_WaterSplash = 1701,       // effects
    e_GameType_ParticleGenerator = 1702, // effects
    e_GameType_FishZone = 1800,
    e_GameType_UntypedFirst = 1850,      // 1850..1856 name no class
    e_GameType_UntypedLast = 1856,
    e_GameType_SoundEnvironment = 1900,
};

constexpr uint32_t kWorldEventSetGameType = 1200;
constexpr uint32_t kWorldEventFactoryFirst = 1200;
constexpr uint32_t kWorldEventFactoryLast = 1300;

inline bool IsGameInstanceFactoryEvent(uint32_t nId)
{
    return nId >= kWorldEventFactoryFirst && nId <= kWorldEventFactoryLast;
}

// Makes a new game object of one class (null when memory runs out).
using FNewGameObject = CInstance_Game* (*)(int64_t nType);
// The class made for that type number from now on (null: the factory's own table again). False (logged)
// for a number that names no class.
bool RegisterGameObjectType(int64_t nType, FNewGameObject pfnNew);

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
