#include "game/levels/items/PlacedObjects.h"

#include "platform/CallTrace.h"

void PlacedObjectsFrameStep()
{
    TraceCall("PlacedObjectsFrameStep");
}
