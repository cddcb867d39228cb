#pragma once
// The rendering thread's "done" semaphore as the shell's shutdown paths see it: before the log closes or
// the settings are written, the frame being drawn is waited for.
class CKelvarSemaphore;

// Null until the rendering thread exists (and in single-threaded mode). Main thread.
CKelvarSemaphore* GetRenderDoneSemaphore();
void SetRenderDoneSemaphore(CKelvarSemaphore* pSemaphore);
// When the semaphore exists: waits for it and releases it again, so the frame being drawn is finished.
void WaitForRenderedFrame();
