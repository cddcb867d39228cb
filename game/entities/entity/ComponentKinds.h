#pragma once
// The kinds of the game's components (CGameComponent::GetKind): an entity finds its components by kind,
// and a class keeps one kind for all its instances. Kinds 1 to 13 are the NPC behaviours the brain drives
// (at most one active); several classes share a behaviour kind (every attack is kind 3). Kinds 15..46 are
// updated every frame, 16..45 entered at entity reset (GameComponent.h). Every user includes this header;
// no other file defines a component kind.
#include <cstdint>

enum EComponentKind : int32_t
{
    e_ComponentKind_None = -1,
    e_ComponentKind_Idle = 1,            // the NPC's idle behaviours (standing, following, the pet bird)
    e_ComponentKind_AttackChoice = 2,    // the NPC's choice of attack
    e_ComponentKind_Attack = 3,          // the NPC's attacks (melee, range, rush, underwater, calling teammates)
    e_ComponentKind_HitReaction = 4,     // the NPC's hit reactions (the alien transform among them)
    e_ComponentKind_Death = 5,
    e_ComponentKind_GotoActivity = 6,
    e_ComponentKind_DoActivity = 7,
    e_ComponentKind_NpcObstacle = 8,
    e_ComponentKind_PassObstacle = 9,
    e_ComponentKind_ObstacleAttack = 10,
    e_ComponentKind_Falling = 11,
    e_ComponentKind_Alert = 12,
    e_ComponentKind_FinishMove = 13,     // the last behaviour kind the NPC brain drives (1..13)
    e_ComponentKind_Aggro = 16,
    e_ComponentKind_Mesh = 17,
    e_ComponentKind_Movement = 18,
    e_ComponentKind_IAManager = 19,      // the NPC brain
    e_ComponentKind_NetworkPos = 20,
    e_ComponentKind_Life = 21,
    e_ComponentKind_Talk = 22,
    e_ComponentKind_ItemsContainer = 23,
    e_ComponentKind_Alarm = 24,
    e_ComponentKind_WorldItem = 25,
    e_ComponentKind_Door = 26,
    e_ComponentKind_NpcGroup = 27,
    e_ComponentKind_Inventory = 28,
    e_ComponentKind_Building = 29,
    e_ComponentKind_Craft = 30,
    e_ComponentKind_BuildingTrap = 31,
    e_ComponentKind_MovableObject = 32,
    e_ComponentKind_Destructible = 33,
    e_ComponentKind_Grenade = 34,
    e_ComponentKind_Bait = 35,
    e_ComponentKind_QuestTracker = 36,
    e_ComponentKind_Skills = 37,
    e_ComponentKind_ArmorAndWeaponSettings = 38,
    e_ComponentKind_Potion = 39,
    e_ComponentKind_Apparence = 40,
    e_ComponentKind_Armor = 41,
    e_ComponentKind_ImmuneHit = 42,
    e_ComponentKind_Generic = 43,        // every component without a kind of its own (sounds among them)
    e_ComponentKind_NpcXP = 44,
    e_ComponentKind_Mine = 45,
};
