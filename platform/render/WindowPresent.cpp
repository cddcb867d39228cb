// Presented frames shown in an SDL window.
#include "platform/render/WindowPresent.h"

#include "platform/WindowPC.h"

#include <SDL.h>

namespace Gpu
{

bool ShowFrameInWindow(void* pWindow, const uint32_t* pTexels, uint32_t width, uint32_t height)
{
    SDL_Window* window = static_cast<SDL_Window*>(pWindow);
    if (!window || !pTexels || width == 0 || height == 0)
        return false;
    // The window thread may close the window at any time: it is not destroyed while the frame goes in.
    CLiveWindowLock live(pWindow);
    if (!live.IsLive())
        return false;
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (!target)
        return false;
    // The frame's texels are bytes R, G, B, A in memory.
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pTexels), int(width), int(height),
                                                            32, int(width * 4), SDL_PIXELFORMAT_ABGR8888);
    if (!frame)
        return false;
    SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
    const bool ok = SDL_BlitScaled(frame, nullptr, target, nullptr) == 0 && SDL_UpdateWindowSurface(window) == 0;
    SDL_FreeSurface(frame);
    return ok;
}

} // namespace Gpu
