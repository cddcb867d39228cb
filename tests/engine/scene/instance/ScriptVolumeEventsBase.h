#pragma once
// The script machine's side of the script volumes in a test shell: the volumes' debug lines are not drawn.
#include "engine/scene/instance/ScriptVolume.h"

class CScriptVolumeEventsBase : public IScriptVolumeEvents
{
public:
    void DrawDebugLine(const SVec3&, const SVec3&) override {}
};
