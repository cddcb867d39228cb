#pragma once
// The frame snapshot: everything the drawing side reads of a handed-off frame. The game thread takes it
// at the hand-off (SnapshotRenderFrame / HandOffRenderFrame, FrameHandoff.h) while the drawing side is
// idle; every draw of a frame (the rendering thread's, the inline draw, a pass sequence run by hand) takes
// one and reads the draw lists, the views and the display through it, never through the process-wide
// objects, which the game thread goes on changing while the frame is drawn.
//
// What the pointers reach is the read side of each object: the draw lists' published slot, the views and
// projections the rasterizer's render side took at the snapshot, the display presented. The game thread
// writes only their other side until its next wait for the drawn frame (FrameRenderer.h).
#include <cstdint>

class CDisplay;
class CKelvarRasterizer;
class DrawList;
struct SRenderSnapshot;

// The pass sequence that draws a frame, chosen when the frame is handed off: MainSceneFlush while a
// level's frame targets exist (RendererSetup.h). Null draws with the default, which selects view 0 and
// flushes every bucket and layer in list order.
using SceneFlushFunction = void (*)(const SRenderSnapshot& frame);

struct SRenderSnapshot
{
    uint32_t nFrame = 0;                          // the frame counter of the frame it belongs to
    double fGameTime = 0.0;                       // seconds
    SceneFlushFunction pfnSceneFlush = nullptr;   // the frame's pass sequence (null: the default flush)
    DrawList* pDrawList = nullptr;                // the draw lists, their published slot (null: none yet)
    CKelvarRasterizer* pViews = nullptr;          // the views, their render side (null: none)
    CDisplay* pDisplay = nullptr;                 // the display drawn on (null: none)
};
