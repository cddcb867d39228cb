#pragma once
// Script volumes of skinned instances: convex hulls of the bones listed as script volumes in the skin, each
// tied to a script object. When an instance moves, the world asks the volumes around the mover whether they
// contain it, and the volumes report entering (101), staying (103) and leaving (102) to the script machine,
// or keep the state in the script machine's per-(volume, instance) time stamps.
//
// The script machine lives above the scene: it registers an IScriptVolumeEvents at start-up. Without one
// the volumes answer their inside tests and report nothing.
//
// Main thread only.
#include <cstdint>

#include "engine/scene/world/SceneVector.h"

enum EScriptVolumeEvent : int32_t
{
    e_ScriptVolume_Entered = 101,
    e_ScriptVolume_Left = 102,
    e_ScriptVolume_Inside = 103,
};

enum EScriptVolumeStamp : int32_t
{
    e_ScriptStamp_Entered = 4,
    e_ScriptStamp_Inside = 5,
    e_ScriptStamp_Left = 6,
};

// What the script volumes need of the script machine.
class IScriptVolumeEvents
{
public:
    virtual ~IScriptVolumeEvents() = default;
    // Queues script event nCode (101, 102, 103) for (volume instance, script object, moving instance).
    virtual void PostEvent(int32_t nCode, int32_t nVolumeInstance, int32_t nScriptObject, int32_t nMover) = 0;
    // The script machine's answer to query nCode (101, 102) for that volume and mover.
    virtual bool QueryEvent(int32_t nCode, int32_t nVolumeInstance, int32_t nScriptObject, int32_t nMover) = 0;
    // Non-zero when the script object records the mover as inside.
    virtual bool Contains(int32_t nScriptObject, int32_t nMover) = 0;
    // A render instance's volume: the mover (a player) entering, and whether that entry is still pending.
    virtual void PostPersoEnter(int32_t nScriptObject, int32_t nMover) = 0;
    virtual bool PersoEnterPending(int32_t nScriptObject, int32_t nMover) = 0;
    // Compare the pair's stamps of kinds 4 (entered) and 6 (left).
    virtual bool EnteredAfterLeft(int32_t nScriptObject, int32_t nMover) = 0;
    virtual bool LeftAfterEntered(int32_t nScriptObject, int32_t nMover) = 0;
    // Stamps the pair with the current time for the kind (EScriptVolumeStamp).
    virtual void Stamp(int32_t nKind, int32_t nScriptObject, int32_t nMover) = 0;
    // Debug drawing of the volumes' polygon edges while the debug switch is on.
    virtual void DrawDebugLine(const SVec3& vFrom, const SVec3& vTo) = 0;
};

void SetScriptVolumeEvents(IScriptVolumeEvents* pEvents);
IScriptVolumeEvents* GetScriptVolumeEvents();
// Debug switch: the tracking pass draws the edges of every volume it tests.
void SetScriptVolumeDebug(bool bOn);
bool IsScriptVolumeDebug();
