/*
 * The per-frame step does nothing but pass its name to TraceCall.
 */
#include "game/levels/items/PlacedObjects.h"

#include "platform/process/CallTrace.h"

void PlacedObjectsFrameStep()
{
    TraceCall("PlacedObjectsFrameStep");
}
