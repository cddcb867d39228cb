#pragma once
// Trigger volumes, trigger collisions and the 17 kinds of script message that change them, the
// variables and the object state words. A message is applied by its kind's handler, at once in direct
// mode or in network-tick order from the message stacks (ScriptMessageStack.h).
#include <cstdint>

enum EScriptMessageKind : uint8_t
{
    e_ScriptSetVariable = 0,     // variadic: variable, value, -1
    e_ScriptVolumeEnter = 1,     // variadic: ignored, volume, instance
    e_ScriptVolumeIn = 2,
    e_ScriptVolumeLeave = 3,
    e_ScriptPersoEnter = 4,      // identifier: volume, instance
    e_ScriptPersoIn = 5,
    e_ScriptPersoLeave = 6,
    e_ScriptCollisionPress = 7,  // identifier: collision, instance
    e_ScriptCollisionIn = 8,
    e_ScriptCollisionUnpress = 9,
    e_ScriptPersoPress = 10,
    e_ScriptPersoCollisionIn = 11,
    e_ScriptPersoUnpress = 12,
    e_ScriptClearObjectState = 13, // status: object
    e_ScriptSetObjectBits = 14,    // status: object, bits
    e_ScriptClearObjectBits = 15,
    e_ScriptTestObjectBits = 16,
    e_ScriptEndOfTick = 17,        // closes a network tick on a message stack
    e_ScriptMessageKindCount = 18,
};

// Volume flag bits.
enum : uint16_t
{
    e_VolumeSomeoneLeft = 1u << 0,
    e_VolumeSomeoneEntered = 1u << 1,
    e_VolumeHadOccupant = 1u << 2,
    e_VolumePlayerLeft = 1u << 3,
    e_VolumePlayerEntered = 1u << 4,
    e_VolumePlayerIn = 1u << 5,
    e_VolumeBecameOccupied = 1u << 6,
};
// Volume entry state bits.
enum : uint32_t
{
    e_EntryLeft = 1u << 0,
    e_EntryEntered = 1u << 1,
    e_EntryIn = 1u << 2,
    e_EntryPlayer = 1u << 5,
};
// Collision flag bits (entry states use bits 0-2 alike: on, pressed, released).
enum : uint16_t
{
    e_CollisionOn = 1u << 0,
    e_CollisionPressed = 1u << 1,
    e_CollisionReleased = 1u << 2,
    e_CollisionPlayerOn = 1u << 4,
    e_CollisionPlayerPressed = 1u << 5,
    e_CollisionPlayerReleased = 1u << 6,
    e_CollisionBecamePressed = 1u << 8,
};

// Payload size (values) of a kind's group: 3 variadic, 2 identifier and status, 0 otherwise.
int ScriptPayloadSize(uint32_t nKind);

// Applies a message with its payload (three values; unused ones ignored). Kinds 17 and above do nothing.
void ScriptApplyMessage(uint32_t nKind, const int32_t* pPayload);

// The volume's list holds an entry for the instance that has not left.
bool ScriptVolumeContains(uint32_t nVolume, uint32_t nInstance);

// Free entries of the pool of 500.
uint32_t ScriptGetFreeEntryCount();
