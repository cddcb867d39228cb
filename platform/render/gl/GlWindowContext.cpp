// The OpenGL context on an SDL window: made, shown into, read and released on the device's context thread.
#include "platform/render/gl/GlWindowContext_local.h"

#include "platform/window/WindowPC.h"

#include <SDL.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>

namespace Gpu
{

bool CGlWindowContext::Make(void* pWindow, bool bDebug, std::string* pReason)
{
    Release();
    SDL_Window* window = static_cast<SDL_Window*>(pWindow);
    // The window thread may close the window at any time: it is not destroyed while the context is made.
    CLiveWindowLock live(pWindow);
    if (!live.IsLive())
        return *pReason = "the window is gone", false;
    if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL))
        return *pReason = "the window was not made for OpenGL", false;
    // The context is deleted through SDL, so SDL's video and its OpenGL library stay loaded until then: SDL
    // unloads the library when the last OpenGL window goes, which would end the context under this thread.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return *pReason = std::string("SDL video: ") + SDL_GetError(), false;
    if (SDL_GL_LoadLibrary(nullptr) != 0)
    {
        *pReason = std::string("SDL's OpenGL library: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, bDebug ? SDL_GL_CONTEXT_DEBUG_FLAG : 0);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context)
    {
        *pReason = std::string("no OpenGL 4.5 core context on the window: ") + SDL_GetError();
        SDL_GL_UnloadLibrary();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // The OpenGL loader finds the current context through GLX or, once it has opened it, EGL (what SDL's
    // Wayland, KMS and offscreen drivers make contexts with): it is opened here, before the first call.
    (void)eglGetCurrentContext();
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    if (major * 10 + minor < 45)
    {
        *pReason = "the window's context is OpenGL " + std::to_string(major) + "." + std::to_string(minor) +
                   ", not 4.5";
        SDL_GL_DeleteContext(context);
        SDL_GL_UnloadLibrary();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    m_pWindow = pWindow;
    m_pContext = context;
    m_bVideoHeld = true;
    m_nSwapInterval = -1;
    return true;
}

void CGlWindowContext::Release()
{
    if (m_pContext)
    {
        // Made current with no window first, so a window that is gone is never touched.
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_pContext));
        m_pContext = nullptr;
    }
    if (m_bVideoHeld)
    {
        SDL_GL_UnloadLibrary();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        m_bVideoHeld = false;
    }
    m_pWindow = nullptr;
}

bool CGlWindowContext::Show(uint32_t nFramebuffer, uint32_t width, uint32_t height, uint32_t syncInterval)
{
    if (!m_pContext)
        return false;
    SDL_Window* window = static_cast<SDL_Window*>(m_pWindow);
    CLiveWindowLock live(m_pWindow);
    if (!live.IsLive())
        return false;
    int drawWidth = 0, drawHeight = 0;
    SDL_GL_GetDrawableSize(window, &drawWidth, &drawHeight);
    if (drawWidth <= 0 || drawHeight <= 0)
        return false;
    if (int(syncInterval) != m_nSwapInterval)
    {
        // A driver without swap control shows frames at once.
        SDL_GL_SetSwapInterval(int(syncInterval));
        m_nSwapInterval = int(syncInterval);
    }
    // The device's targets keep row 0 at the top; the window's framebuffer has it at the bottom.
    glDisable(GL_SCISSOR_TEST);
    glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const bool same = drawWidth == int(width) && drawHeight == int(height);
    glBlitNamedFramebuffer(nFramebuffer, 0, 0, 0, GLint(width), GLint(height), 0, drawHeight, drawWidth, 0,
                           GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
    SDL_GL_SwapWindow(window);
    return true;
}

bool CGlWindowContext::ReadShown(std::vector<uint32_t>* pTexels, uint32_t* pWidth, uint32_t* pHeight)
{
    if (!m_pContext)
        return false;
    CLiveWindowLock live(m_pWindow);
    if (!live.IsLive())
        return false;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(m_pWindow), &w, &h);
    if (w <= 0 || h <= 0)
        return false;
    // What is shown: the front buffer of a double-buffered window, the only buffer of a single one.
    GLint doubleBuffered = 0;
    glGetIntegerv(GL_DOUBLEBUFFER, &doubleBuffered);
    glNamedFramebufferReadBuffer(0, doubleBuffered ? GL_FRONT : GL_BACK);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    std::vector<uint32_t> rows(size_t(w) * size_t(h), 0);
    glReadnPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(rows.size() * 4), rows.data());
    pTexels->resize(rows.size());
    for (int y = 0; y < h; ++y)
        std::copy_n(rows.begin() + ptrdiff_t(size_t(h - 1 - y) * size_t(w)), w,
                    pTexels->begin() + ptrdiff_t(size_t(y) * size_t(w)));
    *pWidth = uint32_t(w);
    *pHeight = uint32_t(h);
    return true;
}

} // namespace Gpu
