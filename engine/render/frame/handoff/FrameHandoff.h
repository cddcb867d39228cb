#pragma once
// The frame hand-off between the game thread, which builds a whole frame (draw commands, views, dynamic
// geometry), and the drawing side, which draws it: the begin and end steps of a render frame, the
// snapshot steps the game thread runs while the rendering thread is idle, one frame of drawing (the
// rendering thread's iteration, or the inline draw of single-threaded mode) and the loading-screen frame.
//
// Ownership: the game thread owns the write side of every shared structure between its release of the
// start semaphore and its next wait on the done semaphore; the drawing side owns the read side while it
// draws. Nothing else orders them.
#include <cstdint>

#include "engine/render/frame/handoff/RenderSnapshot.h"

struct DynamicDraw;

// Set at start-up: true when a rendering thread draws (two frame slots, two arena sub-buffers).
void SetMultiThreadedRendering(bool bOn);
bool IsMultiThreadedRendering();

// Game thread, once a frame before building it: frame counter + 1 (when bCountFrame), serial counter 0,
// composer compaction, the device state in single-threaded mode, the next draw-list slot and the next
// dynamic buffer.
void BeginRenderFrame(bool bCountFrame);
// Drawing side, at the end of a drawn frame: serial counter 0, GPU frame end, the frame arena reset when
// asked, the frame delta measured. True.
bool EndRenderFrame(bool bResetFrameArena);

// Game thread, multi-threaded hand-off, after the wait on the done semaphore and the frame preparation:
// unmap the frame's dynamic buffer, publish the draw lists, snapshot the views and the render matrices,
// map the next dynamic buffer and reset the frame arena (steps 4 and 6 to 10). The snapshot of the frame
// (its draw lists, views and display; no frame number, no pass sequence). HandOffFrame (FrameRenderer.h)
// then presents and releases the start semaphore.
SRenderSnapshot HandOffRenderFrame();
// Single-threaded form: publish, snapshots and the next dynamic buffer (steps 6 to 9); the snapshot.
// HandOffFrame then presents and draws it inline (DrawRenderFrame(true, ...)). Any frame drawn on the
// thread that built it takes this step first: the drawing side reads the draw lists, the views and their
// projections only through a snapshot.
SRenderSnapshot SnapshotRenderFrame();

// One frame of drawing on the calling thread: device state, the snapshot's display frame, the secondary
// context's commands (from the second frame on), clears, binding resets, the snapshot's pass sequence and
// EndRenderFrame. bInline: single-threaded mode (dynamic buffer unmapped here, frame arena reset at the end).
void DrawRenderFrame(bool bInline, const SRenderSnapshot& frame);

// The loading-screen frame: the frame stopwatch's lap, presents the previous loading frame, begins a new
// one, clears, resets the bindings and draws the queued dynamic draws in the order given; the frame arena
// is not reset.
void DrawLoadingFrame(DynamicDraw* const* ppDraws, int32_t nCount);

// A level load's GPU work, on the loading (main) thread while the loading-screen thread draws on the
// immediate context: BeginLoadRecording begins the display's secondary (deferred) context and sends the
// calling thread's device-layer work there, with its own device state (DeviceState.h); EndLoadRecording
// finishes the command list ("FinishCommandList Error : %d" on failure) and returns the thread to the
// immediate context. The next drawn frame executes the list (DrawRenderFrame). BeginLoadRecording is false,
// and changes nothing, when the display has no secondary context.
bool BeginLoadRecording();
void EndLoadRecording();

// Whether the drawing side has drawn a frame (the secondary command list is closed from then on).
bool IsFirstFrameDrawn();
// Forgets that a frame was drawn (a new device in tests).
void ResetFirstFrameDrawn();

// Installs the frame modules' engine-module step: the dynamic geometry with its ring size (the table's
// first dynamic buffer size) and one draw-list slot per frame-arena sub-buffer.
void InstallFrameEngineModules();
