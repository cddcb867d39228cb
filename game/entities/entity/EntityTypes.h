#pragma once
// The game's entity types: the number every game entity carries (CGameEntity::GetEntityType), by which the
// session's pools make and hand out entities, the network names an entity's class and the grid finds
// entities of one kind. Player characters are type 0, NPCs 1000 + their description's index, and the
// pooled level and camp objects 2001..2017. Every user includes this header; no other file defines a type.
#include <cstdint>

inline constexpr int32_t kEntityTypePlayer = 0;            // the players' characters
inline constexpr int32_t kEntityTypeNpcFirst = 1000;       // NPC of description n: 1000 + n
inline constexpr int32_t kEntityTypeNpcLast = 1999;        // the last NPC entity type
inline constexpr int32_t kEntityTypeContainer = 2001;      // searchable containers
inline constexpr int32_t kEntityTypeWorldItem = 2002;      // items lying in the world
inline constexpr int32_t kEntityTypeDoor = 2003;           // a level's doors
inline constexpr int32_t kEntityTypeNpcGroup = 2004;       // NPC groups
inline constexpr int32_t kEntityTypeMovableObject = 2005;  // movable objects
inline constexpr int32_t kEntityTypeCampManager = 2006;    // the camp-wide state entity
inline constexpr int32_t kEntityTypeQuestTracker = 2007;   // the level's quest tracker
inline constexpr int32_t kEntityTypeGroundPuddle = 2008;   // acid, glue and fire puddles
inline constexpr int32_t kEntityTypeWaveSpawner = 2009;    // the level's wave spawner
inline constexpr int32_t kEntityTypeCampBuilding = 2010;   // camp buildings: workshops and storage
inline constexpr int32_t kEntityTypeCampTrap = 2011;       // camp defences and traps
inline constexpr int32_t kEntityTypePrivateChest = 2012;   // the players' private chests
inline constexpr int32_t kEntityTypeSpecialBuilding = 2013; // special buildings of a level
inline constexpr int32_t kEntityTypeDestructible = 2014;   // destructible level objects
inline constexpr int32_t kEntityTypeMine = 2015;           // land mines
inline constexpr int32_t kEntityTypeGrenade = 2016;        // thrown grenades
inline constexpr int32_t kEntityTypeBait = 2017;           // thrown baits (the held item)
