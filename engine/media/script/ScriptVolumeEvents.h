#pragma once
// The script machine's side of the scene's script volumes (engine/scene/instance/ScriptVolume.h).
//
// A skinned instance's volume reports events 101 (entered), 102 (left) and 103 (still inside): they become
// the trigger volume's Enter, Leave and In messages, and the queries 101 and 102 read the messages still
// pending (ScriptPostMessage.h). A render instance's volume posts the player's PersoEnter. The script object
// of a volume is the trigger volume's number, the mover its world instance id (both masked to 24 bits).
// The tracking pass keeps per-(volume, instance) stamps of kinds 4 (entered), 5 (inside) and 6 (left) here:
// ordered by when they were made, kept for the program that was running when they were made.
// A character's ground contact on a polygon-collision script volume (engine/scene/contact/GroundContact.h)
// sends enter, stay and leave: they become the player's Press, On and Unpress of the trigger collision the
// volume names (message kinds 10, 11 and 12), about the character's instance.
//
// The shell installs it at start-up and removes it at shutdown. Main thread only, like the script machine.
#include <cstdint>

struct SVec3;

constexpr int32_t kScriptVolumeStampPairs = 256; // (volume, instance) pairs with stamps at once

void InstallScriptVolumeEvents();
void RemoveScriptVolumeEvents();

// While the scene's script-volume debug switch is on, the tracking pass draws each volume's edges through
// this (the level's debug lines, installed by the game); none installed: the edges are not drawn.
using FScriptVolumeDebugLine = void (*)(const SVec3& vFrom, const SVec3& vTo);
void SetScriptVolumeDebugLine(FScriptVolumeDebugLine pfnLine);

// The stamp of a kind (4, 5, 6) of a pair, in hundredths of a second of script time; false when the pair
// has never been stamped with that kind.
bool GetScriptVolumeStampTime(int32_t nKind, int32_t nVolume, int32_t nInstance, uint32_t* pTime);
