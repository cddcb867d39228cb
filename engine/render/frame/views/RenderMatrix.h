#pragma once
// The render matrix set that the effects read while a view is drawn: projection P and view V, kept in
// the column-vector convention (the transposes of the rasterizer's row-vector matrices), and three
// derived matrices computed on first read after a change: P x V, its inverse and the inverse of V.
//
// Also the small per-frame globals of the render loop: the current view mask, the render-item serial
// counter (the frame clock is engine/foundation/core/FrameClock.h).
//
// Threads: the matrix set belongs to the drawing thread; SnapshotRenderMatrices runs on the game thread
// while the rendering thread is idle (between the done and start semaphores of the hand-off).
#include <cstdint>

// ---- render matrix set ---------------------------------------------------------------------------------
void SetProjectionMatrix(const float* p16);           // stored unchanged
void SetProjectionMatrixTransposed(const float* p16); // stored transposed
void SetViewMatrix(const float* p16);
void SetViewMatrixTransposed(const float* p16);
void GetProjectionMatrix(float* pOut16);
void GetViewMatrix(float* pOut16);
void GetViewProjectionMatrix(float* pOut16);
void GetInverseViewProjectionMatrix(float* pOut16);
void GetInverseViewMatrix(float* pOut16);
// The camera position: elements 3, 7, 11 and 15 of the inverse view.
void GetCameraPosition(float* pOut4);
// Every matrix zeroed and no derived matrix stale; the rendering thread sets P and V again per view.
void SnapshotRenderMatrices();

// ---- render-loop globals ---------------------------------------------------------------------------------
// The views being drawn (bit i = view i); all bits at start-up. Drawing thread.
void SetCurrentViewMask(uint32_t nMask);
uint32_t GetCurrentViewMask();

// The render-item serial counter: incremented by submissions, reset at the frame's begin and end. An
// atomic, since the job workers submit as well.
uint32_t NextRenderItemSerial();
void ResetRenderItemSerial();
uint32_t GetRenderItemSerial();

// The bitmap a post effect registers so that it is refreshed once a frame on first use; -1 none.
void SetFrameBitmap(int32_t nBitmap);
int32_t GetFrameBitmap();
