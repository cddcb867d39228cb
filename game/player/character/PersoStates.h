#pragma once
// The player's action states: what the player is doing, one value per frame, changed only through
// CPersonnage::SetActionState on the peer that owns the player. Numbers without an action of their own
// stay reserved: their per-frame handling is fixed by the update's dispatch.
#include <cstdint>

enum EPersoState : int32_t
{
    e_PersoState_Free = 0,
    e_PersoState_Reserved1 = 1,
    e_PersoState_Reserved2 = 2,
    e_PersoState_HitReaction = 3,
    e_PersoState_Reserved4 = 4,
    e_PersoState_Reserved5 = 5,
    e_PersoState_Interact = 6,
    e_PersoState_Picklock = 7,
    e_PersoState_PlaceBuilding = 8,
    e_PersoState_PushObject = 9,
    e_PersoState_Talk = 10,
    e_PersoState_Reserved11 = 11,
    e_PersoState_Reserved12 = 12,
    e_PersoState_Reserved13 = 13,
    e_PersoState_Spawn = 14,
    e_PersoState_Reserved15 = 15,
    e_PersoState_NetIdle = 16,
    e_PersoState_FinishMove = 17,
    e_PersoState_MeleeAttack = 18,
    e_PersoState_Climb = 19,
    e_PersoState_Aim = 20,
    e_PersoState_LastStand = 21,
    e_PersoState_Dying = 22,
    e_PersoState_Dead = 23,
    e_PersoState_Teleport = 24,
    e_PersoState_SwitchWeapon = 25,
    e_PersoState_PlaceMine = 26,
    e_PersoState_PickUpMine = 27,
    e_PersoState_Count = 28,
};
