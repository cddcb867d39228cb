#pragma once
// The rendering thread's worker and the frame snapshot it draws.
//
// Hand-off: the main thread waits on the done semaphore, fills the snapshot, runs the renderer's hand-off
// steps (HandOffRenderFrame, FrameHandoff.h), presents and releases the start semaphore; this worker waits
// on start, draws the frame, runs the suspend hook and releases done. The snapshot and the frame data
// are written only between those two points, so the threads never touch them at the same time.
//
// Drawing a frame: the draw hook (when set) receives the snapshot, then, when the snapshot holds draw
// lists, the renderer's frame is drawn from it (DrawRenderFrame). The worker ends when asked (RequestStop,
// then one release of start), which the process and the tests use to end it cleanly.
#include "engine/foundation/threads/Thread.h"
#include "engine/render/frame/handoff/FrameHandoff.h"
#include "engine/render/frame/handoff/RenderSnapshot.h"

#include <atomic>
#include <cstdint>

// Called on the drawing thread with the snapshot being drawn.
using RenderDrawHook = void (*)(const SRenderSnapshot& snapshot, void* pUser);
// Called by the rendering thread after each frame (the main game's suspend handshake).
using RenderSuspendHook = void (*)(void* pUser);

class CRenderingThread : public CKelvarThreadWorker
{
public:
    static constexpr uint32_t kStackSize = 0x100000; // bytes
    static constexpr const char* kThreadName = "RenderingThread";

    CRenderingThread(CKelvarSemaphore* pStart, CKelvarSemaphore* pDone);

    void Run() override;
    // Ends the loop after the frame being drawn; the owner releases start once so a waiting loop wakes.
    void RequestStop() override { m_bStop.store(true); }

    // Main thread, between its wait on done and its release of start.
    SRenderSnapshot& Snapshot() { return m_snapshot; }
    void SetSuspendHook(RenderSuspendHook pHook, void* pUser);

    uint32_t GetFramesDrawn() const { return m_nFramesDrawn.load(); }

    // Draws one snapshot on the calling thread: the single-threaded mode's inline draw.
    static void DrawSnapshot(const SRenderSnapshot& snapshot);
    // Installs the draw hook (null removes it). Set before the thread starts.
    static void SetDrawHook(RenderDrawHook pHook, void* pUser);

    // Both semaphores as the hand-off wants them (maximum count 1): start at 0, done at 1 so the game
    // thread's first wait does not block. False when one cannot be made (none is kept).
    static bool CreateSemaphores(CKelvarSemaphore** ppStart, CKelvarSemaphore** ppDone);

private:
    static void DrawFrame(const SRenderSnapshot& snapshot, bool bInline);

    CKelvarSemaphore* m_pStart;
    CKelvarSemaphore* m_pDone;
    SRenderSnapshot m_snapshot;           // handed over through the semaphores
    RenderSuspendHook m_pSuspendHook = nullptr;
    void* m_pSuspendUser = nullptr;
    std::atomic<bool> m_bStop{false};
    std::atomic<uint32_t> m_nFramesDrawn{0};
};
