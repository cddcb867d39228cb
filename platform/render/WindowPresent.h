#pragma once
// Showing a presented frame in an SDL window (a real display, or SDL's dummy/offscreen drivers when
// headless): the frame is scaled to the window's surface and the window is updated.
#include <cstdint>

namespace Gpu
{
// pWindow is the native window (SDL_Window*); false when the window is gone, has no surface or the copy
// fails. Any thread.
bool ShowFrameInWindow(void* pWindow, const uint32_t* pTexels, uint32_t width, uint32_t height);
} // namespace Gpu
