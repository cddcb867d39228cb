/*
 * Records the placed objects' step in the call trace, changing no state.
 */
#include "game/levels/PlacedObjects.h"

#include "platform/CallTrace.h"

void PlacedObjectsFrameStep()
{
    TraceCall("PlacedObjectsFrameStep");
}
