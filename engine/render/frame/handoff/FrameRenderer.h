#pragma once
// The shell's door to the renderer's frame: the drawing mode, the rendering thread with its start and done
// semaphores, the hand-off of a built frame with its present, and the wait for the frame being drawn that
// the shutdown paths use. The level's render state (open, load, close) and the start-up services are
// RendererSetup's.
//
// Once a frame the shell enters here: HandOffFrame, when the game update and the menus have built the
// frame. The frame's views are built within the update by the scene's view step (BuildSceneViews,
// engine/scene/world/Rasterizer.h), which the renderer's views answer.
//
// Ownership: this module owns both semaphores and the rendering thread; nothing else waits on or releases
// them. Threads: every function runs on the main thread. From the wait on done to the release of start the
// snapshot, the frame arena and the draw lists' write side belong to the main thread (FrameHandoff.h); the
// rendering thread reads the frame only through the snapshot it is handed (RenderSnapshot.h).
#include <cstdint>

#include "engine/render/frame/handoff/RenderingThread.h"

class CDisplay;
class CTextDrawList;

// Start-up, before the engine modules are made: the drawing mode (a rendering thread or the inline draw)
// and the frame modules' step, which makes the draw lists (one slot per frame-arena sub-buffer) and the
// dynamic geometry ring.
void InstallRenderHandOff(bool bMultiThreaded);
// Start-up, once the engine modules exist and before the rendering thread starts: the draw lists' and the
// dynamic geometry's locks (job workers add commands), then the first frame begins (its dynamic buffer
// is mapped). Frames are not counted by this begin.
void StartRenderHandOff();

// Start-up, after StartRenderHandOff: the start and done semaphores (start at 0, done signalled, so the
// first frame does not wait) and, in multi-threaded mode, the "RenderingThread" thread running a
// CRenderingThread that calls pSuspendHook after each frame. Semaphores and a thread left by an earlier
// call are stopped first. False, logged, when the semaphores cannot be made: frames are then drawn inline
// and never wait.
bool CreateRenderingThread(RenderSuspendHook pSuspendHook, void* pUser);
// Ends the rendering thread after the frame it draws and deletes both semaphores. Nothing when none exist.
void StopRenderingThread();
// The worker drawing the frames; null in single-threaded mode and before CreateRenderingThread.
CRenderingThread* GetRenderingThread();

// What the shell hands over with each frame.
struct SFrameHandOff
{
    uint32_t nFrame = 0;                 // the frame counter of the frame handed off
    double fGameTime = 0.0;              // seconds
    CDisplay* pDisplay = nullptr;        // presented once the frame is handed off (null: nothing presented)
    int nSyncInterval = 0;               // 1: the present waits for the next 60 Hz blank
    CTextDrawList* pText = nullptr;      // the frame's text, joins its draw lists (null: none)
};

// Waits for the frame being drawn and keeps the drawing side idle until this frame's hand-off, which then
// does not wait again (the video-over-game state draws its picture meanwhile). Nothing when the frame
// already holds it or no semaphore exists.
void HoldRenderedFrame();
// One frame, once the game update and the menus have built it: the frame's timing sections and stopwatch
// lap, the wait for the drawing side (unless held), the lights' hand-off, the jobs' end, the frame's text,
// the renderer's hand-off with the frame's snapshot (its draw lists, views, display and the level's pass
// sequence) and the present; then the rendering thread is started on the snapshot, or, in single-threaded
// mode, the snapshot is drawn inline and the next frame begins.
void HandOffFrame(const SFrameHandOff& frame);
// When the done semaphore exists: waits for it and releases it again, so the frame being drawn is finished
// (the shell's close and shutdown paths, the full-screen video's own frames).
void WaitForRenderedFrame();

// Presents the display's frame: with vertical sync (nSyncInterval 1) returns at the next 60 Hz blank.
// Nothing without a display.
void PresentFrame(CDisplay* pDisplay, int nSyncInterval);
// Frames presented by PresentFrame in this process.
int GetPresentCount();

// Seconds of the last handed-off frame's "Whole Frame" (one hand-off to the next) and "Gameplay" (a
// hand-off to the start of the next one: the update and menus) sections of "PerfRaster_Counter", read at
// each hand-off; 0 without that counter set.
double GetWholeFrameSeconds();
double GetGameplaySeconds();
