// An OpenGL context made on an SDL window: the device draws into its own targets as it does headless, and
// each presented frame is copied by the GPU into the window's framebuffer and swapped, with no copy through
// the CPU. Used only on the device's context thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Gpu
{

class CGlWindowContext
{
public:
    CGlWindowContext() = default;
    CGlWindowContext(const CGlWindowContext&) = delete;
    CGlWindowContext& operator=(const CGlWindowContext&) = delete;
    ~CGlWindowContext() { Release(); }

    // Makes an OpenGL 4.5 core context on the window (an SDL_Window* made with OpenGL) and makes it
    // current on the calling thread. False with the reason (the window is gone, not an OpenGL window,
    // the driver refuses the version) and nothing made.
    bool Make(void* pWindow, bool bDebug, std::string* pReason);
    // Deletes the context on the calling thread (its maker); the window may be gone by then.
    void Release();
    bool IsMade() const { return m_pContext != nullptr; }
    void* Window() const { return m_pWindow; }

    // Copies the framebuffer's first colour target (width x height, row 0 at the top) into the whole
    // window, scaled, and shows it (syncInterval 0: at once; n: after n vertical blanks where the driver
    // offers it). False when the window is gone, with nothing touched.
    bool Show(uint32_t nFramebuffer, uint32_t width, uint32_t height, uint32_t syncInterval);
    // The window framebuffer as last shown: RGBA8 texels, row 0 at the top, of the window's drawable size.
    // False when the window is gone.
    bool ReadShown(std::vector<uint32_t>* pTexels, uint32_t* pWidth, uint32_t* pHeight);

private:
    void* m_pWindow = nullptr;  // SDL_Window*, owned by the window thread
    void* m_pContext = nullptr; // SDL_GLContext
    int m_nSwapInterval = -1;   // last interval given to SDL, -1 before the first frame
    bool m_bVideoHeld = false;  // SDL's video subsystem is held until the context is deleted
};

} // namespace Gpu
