#pragma once
// The shell's side of the frame hand-off to the renderer, and the rendering thread's "done" semaphore as
// the shell's shutdown paths see it: before the log closes or the settings are written, the frame being
// drawn is waited for.
//
// Threads: every function runs on the main thread. The hand-off steps run only while the drawing side is
// idle: threaded, after the wait on done and before the release of start; single-threaded, around the
// inline draw.
class CKelvarSemaphore;
struct SRenderSnapshot;

// Start-up, before the engine modules are made: the drawing mode (a rendering thread or the inline draw)
// and the frame modules' step, which makes the draw lists (one slot per frame-arena sub-buffer) and the
// dynamic geometry ring.
void InstallRenderHandOff(bool bMultiThreaded);
// Start-up, once the engine modules exist and before the rendering thread starts: the draw lists' and the
// dynamic geometry's locks (job workers add commands), then the first frame begins (its dynamic buffer
// is mapped). Frames are not counted by this begin.
void StartRenderHandOff();

// The hand-off, once the frame is prepared and every job has run; the caller then presents. Threaded: the
// frame's dynamic buffer is unmapped, the draw lists published, the views and matrices snapshot, the next
// buffer mapped and the frame arena moved on to its other sub-buffer (the published commands stay in the
// one left behind), then the next frame begins; the caller releases start after its present.
// Single-threaded: the publish and the snapshots only; the caller draws with DrawInlineFrame.
void HandOffFrame(bool bThreaded);
// Single-threaded, after the present: the inline draw of the snapshot (it unmaps the dynamic buffer and
// resets the frame arena at its end), then the next frame begins: with one draw-list slot that empties
// the lists just drawn, so it comes only after the draw.
void DrawInlineFrame(const SRenderSnapshot& snapshot);

// Null until the rendering thread exists (and in single-threaded mode). Main thread.
CKelvarSemaphore* GetRenderDoneSemaphore();
void SetRenderDoneSemaphore(CKelvarSemaphore* pSemaphore);
// When the semaphore exists: waits for it and releases it again, so the frame being drawn is finished.
void WaitForRenderedFrame();
