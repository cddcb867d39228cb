// Presented frames shown in an SDL window.
#include "platform/render/WindowPresent.h"

#include "platform/window/WindowPC.h"

#include <SDL.h>

#include <mutex>

namespace Gpu
{

namespace
{
// The frame's surface: made for the first frame of a size and kept, pointing at each frame's texels in turn,
// so that a steady frame makes no surface (and SDL keeps its blit from it). One lock: frames may come from
// more than one thread. Lives until the process ends.
struct SFrameSurface
{
    std::mutex m_Mutex;
    SDL_Surface* m_pSurface = nullptr;
};

SFrameSurface& FrameSurface()
{
    static SFrameSurface s_Surface;
    return s_Surface;
}
} // namespace

bool ShowFrameInWindow(void* pWindow, const uint32_t* pTexels, uint32_t width, uint32_t height)
{
    SDL_Window* window = static_cast<SDL_Window*>(pWindow);
    if (!window || !pTexels || width == 0 || height == 0 || width > 0x7FFFFFFFu / 4 || height > 0x7FFFFFFFu)
        return false;
    // The window thread may close the window at any time: it is not destroyed while the frame goes in.
    CLiveWindowLock live(pWindow);
    if (!live.IsLive())
        return false;
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (!target)
        return false;
    SFrameSurface& cache = FrameSurface();
    std::lock_guard<std::mutex> lock(cache.m_Mutex);
    SDL_Surface*& frame = cache.m_pSurface;
    if (frame && (frame->w != int(width) || frame->h != int(height)))
    {
        SDL_FreeSurface(frame);
        frame = nullptr;
    }
    // The frame's texels are bytes R, G, B, A in memory.
    if (!frame)
    {
        frame = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pTexels), int(width), int(height), 32,
                                                   int(width * 4), SDL_PIXELFORMAT_ABGR8888);
        if (!frame)
            return false;
        SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
    }
    frame->pixels = const_cast<uint32_t*>(pTexels); // the surface does not own its texels
    return SDL_BlitScaled(frame, nullptr, target, nullptr) == 0 && SDL_UpdateWindowSurface(window) == 0;
}

} // namespace Gpu
