/*
 * Records the overlay pass in the call trace and draws nothing.
 */
#include "game/levels/WorldDebugOverlays.h"

#include "platform/CallTrace.h"

void DrawWorldDebugOverlays()
{
    TraceCall("DrawWorldDebugOverlays");
}
