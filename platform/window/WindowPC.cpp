// SDL window and message loop.
//
// [SECTION] state shared with other threads
// [SECTION] event translation
// [SECTION] window
// [SECTION] message loop
#include "platform/window/WindowPC.h"

#include "platform/process/CallTrace.h"
#include "platform/window/CloseSignalsPC.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>

// [SECTION] state shared with other threads
namespace
{
// The user event types for posted messages, registered once by the first Create (window thread) and
// read by posting threads.
std::atomic<uint32_t> s_nPostedEvent{0};
std::atomic<uint32_t> s_nQuitEvent{0};
// The one window of the process and its SDL id; set and cleared by the window thread, read by posting
// threads, which never read the window object itself: the window thread may destroy it at any time.
std::atomic<CWindowPC*> s_pWindow{nullptr};
std::atomic<uint32_t> s_nWindowId{0};
// The current window's native handle. Threads that draw into the window hold the lock while they do;
// the window thread takes it to destroy the window, so a window is never drawn into once it is gone.
std::mutex s_liveLock;
void* s_pLiveNative = nullptr; // guarded by s_liveLock
// Messages made from one SDL event beyond the first, waiting for the next PlatformGetMessage.
// Owned by the window thread.
std::deque<SWindowMessage> s_pending;
// Close signals already turned into e_WmClose. Owned by the window thread.
uint32_t s_nCloseSignalsSeen = 0;

constexpr uint32_t kWaitSliceMs = 20; // how often the wait looks at the close-signal counter

// [SECTION] event translation
uint8_t ModifiersOf(uint16_t sdlMod)
{
    uint8_t mods = e_ModNone;
    if (sdlMod & KMOD_CTRL)
        mods |= e_ModControl;
    if (sdlMod & KMOD_SHIFT)
        mods |= e_ModShift;
    if (sdlMod & KMOD_ALT)
        mods |= e_ModAlt;
    return mods;
}

uint16_t VirtualKeyOf(SDL_Keycode key)
{
    if (key >= SDLK_a && key <= SDLK_z)
        return static_cast<uint16_t>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9)
        return static_cast<uint16_t>('0' + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return static_cast<uint16_t>(e_VkF1 + (key - SDLK_F1));
    switch (key)
    {
    case SDLK_BACKSPACE: return e_VkBack;
    case SDLK_TAB: return e_VkTab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return e_VkReturn;
    case SDLK_ESCAPE: return e_VkEscape;
    case SDLK_SPACE: return e_VkSpace;
    case SDLK_LEFT: return e_VkLeft;
    case SDLK_UP: return e_VkUp;
    case SDLK_RIGHT: return e_VkRight;
    case SDLK_DOWN: return e_VkDown;
    case SDLK_DELETE: return e_VkDelete;
    default: return 0;
    }
}

// Decodes one UTF-8 sequence; returns its length (at least 1) and the code point (0xFFFD when invalid).
int DecodeUtf8(const unsigned char* p, uint32_t& codePoint)
{
    if (p[0] < 0x80)
    {
        codePoint = p[0];
        return 1;
    }
    int len = (p[0] & 0xE0) == 0xC0 ? 2 : (p[0] & 0xF0) == 0xE0 ? 3 : (p[0] & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0)
    {
        codePoint = 0xFFFD;
        return 1;
    }
    uint32_t cp = p[0] & (0x7F >> len);
    for (int i = 1; i < len; ++i)
    {
        if ((p[i] & 0xC0) != 0x80)
        {
            codePoint = 0xFFFD;
            return i;
        }
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    codePoint = cp;
    return len;
}

void Queue(CWindowPC* pWindow, uint32_t message, uint64_t wParam, int64_t lParam)
{
    SWindowMessage msg;
    msg.pWindow = pWindow;
    msg.nMessage = message;
    msg.nWParam = wParam;
    msg.nLParam = lParam;
    s_pending.push_back(msg);
}

// Turns one SDL event into zero or more queued messages. False for the quit message.
bool Translate(const SDL_Event& e)
{
    CWindowPC* pWindow = s_pWindow.load();
    if (s_nQuitEvent.load() != 0 && e.type == s_nQuitEvent.load())
        return false;
    if (s_nPostedEvent.load() != 0 && e.type == s_nPostedEvent.load())
    {
        // Posted messages go to the one window; a message posted to a window since destroyed is dropped.
        if (pWindow && e.user.windowID == pWindow->GetWindowId())
            Queue(pWindow, static_cast<uint32_t>(e.user.code), reinterpret_cast<uintptr_t>(e.user.data1),
                  static_cast<int64_t>(reinterpret_cast<intptr_t>(e.user.data2)));
        return true;
    }
    if (!pWindow)
        return true;
    // Another window's events (a developer dialog's) are that window's own.
    const uint32_t nEventWindow = PlatformEventWindowId(e);
    if (nEventWindow != 0 && nEventWindow != pWindow->GetWindowId())
        return true;
    switch (e.type)
    {
    case SDL_QUIT:
        Queue(pWindow, e_WmClose, 0, 0);
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event)
        {
        case SDL_WINDOWEVENT_CLOSE: Queue(pWindow, e_WmClose, 0, 0); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            Queue(pWindow, e_WmSetFocus, 0, 0);
            Queue(pWindow, e_WmActivateApp, 1, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST: Queue(pWindow, e_WmActivateApp, 0, 0); break;
        case SDL_WINDOWEVENT_ENTER: Queue(pWindow, e_WmSetCursor, 0, 0); break;
        default: break;
        }
        break;
    case SDL_TEXTINPUT:
    {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(e.text.text);
        const unsigned char* end = p + SDL_strlen(e.text.text);
        while (p < end)
        {
            uint32_t cp = 0;
            p += DecodeUtf8(p, cp);
            if (cp < 256)
                Queue(pWindow, e_WmChar, cp, 0);
        }
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    {
        uint16_t vk = VirtualKeyOf(e.key.keysym.sym);
        if (vk != 0)
            Queue(pWindow, e.type == SDL_KEYDOWN ? e_WmKeyDown : e_WmKeyUp, vk, ModifiersOf(e.key.keysym.mod));
        break;
    }
    default:
        break;
    }
    return true;
}
} // namespace

// [SECTION] window
bool PlatformVideoStart()
{
    // The game counts SIGINT/SIGTERM itself (CloseSignalsPC): SDL must not take them over.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        std::fprintf(stderr, "SDL video could not start: %s\n", SDL_GetError());
        return false;
    }
    return true;
}

void PlatformVideoStop()
{
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

CWindowPC* CWindowPC::Create(const SWindowDesc& desc)
{
    TraceCall("CWindowPC::Create");
    if (!PlatformVideoStart())
        return nullptr;
    if (s_nPostedEvent.load() == 0)
    {
        uint32_t first = SDL_RegisterEvents(2);
        if (first == static_cast<uint32_t>(-1))
        {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return nullptr;
        }
        s_nPostedEvent.store(first);
        s_nQuitEvent.store(first + 1);
    }

    uint32_t flags = SDL_WINDOW_HIDDEN;
    if (desc.eStyle == e_WindowStylePopup)
        flags |= SDL_WINDOW_BORDERLESS;
    else if (desc.eStyle == e_WindowStyleOverlapped)
        flags |= SDL_WINDOW_RESIZABLE;
    int width = desc.nWidth > 0 ? desc.nWidth : 640;
    int height = desc.nHeight > 0 ? desc.nHeight : 480;
    // Made for OpenGL where the video driver offers it, so the render device can draw into it; SDL's dummy
    // driver has none, and a driver refusing it still gives a window the frames are copied into.
    SDL_Window* native = nullptr;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || SDL_strcasecmp(driver, "dummy") != 0)
        native = SDL_CreateWindow(desc.pTitle ? desc.pTitle : "", desc.nX, desc.nY, width, height,
                                  flags | SDL_WINDOW_OPENGL);
    if (!native)
        native = SDL_CreateWindow(desc.pTitle ? desc.pTitle : "", desc.nX, desc.nY, width, height, flags);
    if (!native)
    {
        std::fprintf(stderr, "SDL window could not be created: %s\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    CWindowPC* pWindow = new CWindowPC();
    pWindow->m_pNative = native;
    pWindow->m_nWindowId = SDL_GetWindowID(native);
    pWindow->m_pProc = desc.pProc;
    s_pending.clear();
    s_nWindowId.store(pWindow->m_nWindowId);
    s_pWindow.store(pWindow);
    {
        std::lock_guard<std::mutex> lock(s_liveLock);
        s_pLiveNative = native;
    }
    SDL_StartTextInput();
    return pWindow;
}

void CWindowPC::Destroy(CWindowPC* pWindow)
{
    if (!pWindow)
        return;
    CWindowPC* expected = pWindow;
    if (s_pWindow.compare_exchange_strong(expected, nullptr))
        s_nWindowId.store(0);
    {
        std::lock_guard<std::mutex> lock(s_liveLock);
        if (s_pLiveNative == pWindow->m_pNative)
            s_pLiveNative = nullptr;
        SDL_DestroyWindow(static_cast<SDL_Window*>(pWindow->m_pNative));
    }
    delete pWindow;
    s_pending.clear();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void CWindowPC::Show(int nShowCommand)
{
    if (nShowCommand != 0)
        SDL_ShowWindow(static_cast<SDL_Window*>(m_pNative));
}

void CWindowPC::Focus()
{
    SDL_RaiseWindow(static_cast<SDL_Window*>(m_pNative));
}

void CWindowPC::HideSystemCursor()
{
    SDL_ShowCursor(SDL_DISABLE);
}

void CWindowPC::GetDesktopSize(int& nWidth, int& nHeight)
{
    nWidth = nHeight = 0;
    SDL_DisplayMode mode;
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &mode) == 0)
    {
        nWidth = mode.w;
        nHeight = mode.h;
    }
}

// [SECTION] message loop
bool PlatformGetMessage(SWindowMessage& out)
{
    for (;;)
    {
        if (!s_pending.empty())
        {
            out = s_pending.front();
            s_pending.pop_front();
            return true;
        }
        uint32_t signals = CloseSignalCount();
        if (signals != s_nCloseSignalsSeen)
        {
            ++s_nCloseSignalsSeen;
            if (CWindowPC* pWindow = s_pWindow.load())
                Queue(pWindow, e_WmClose, 0, 0);
            continue;
        }
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, kWaitSliceMs) == 1)
        {
            if (!Translate(e))
            {
                out = SWindowMessage{};
                out.nMessage = e_WmQuit;
                return false;
            }
        }
        else if (!SDL_WasInit(SDL_INIT_VIDEO))
        {
            // No video, so nothing can ever arrive: treat it as the end of the loop.
            out = SWindowMessage{};
            out.nMessage = e_WmQuit;
            return false;
        }
    }
}

bool PlatformTranslateAccelerator(const SAccelerator* pTable, int nCount, const SWindowMessage& msg)
{
    if (msg.nMessage != e_WmKeyDown || !msg.pWindow || !pTable)
        return false;
    for (int i = 0; i < nCount; ++i)
    {
        if (pTable[i].nKey == msg.nWParam && pTable[i].nModifiers == static_cast<uint8_t>(msg.nLParam))
        {
            if (WindowProcFn proc = msg.pWindow->GetProc())
                proc(msg.pWindow, e_WmCommand, pTable[i].nCommand, 0);
            return true;
        }
    }
    return false;
}

void PlatformTranslateMessage(const SWindowMessage& msg)
{
    if (msg.nMessage != e_WmKeyDown || !msg.pWindow)
        return;
    switch (msg.nWParam)
    {
    case e_VkBack:
    case e_VkTab:
    case e_VkReturn:
    case e_VkEscape: Queue(msg.pWindow, e_WmChar, msg.nWParam, 0); break;
    default: break;
    }
}

int64_t PlatformDispatchMessage(const SWindowMessage& msg)
{
    if (!msg.pWindow || !msg.pWindow->GetProc())
        return 0;
    return msg.pWindow->GetProc()(msg.pWindow, msg.nMessage, msg.nWParam, msg.nLParam);
}

bool PlatformPostMessage(CWindowPC* pWindow, uint32_t nMessage, uint64_t nWParam, int64_t nLParam)
{
    uint32_t type = s_nPostedEvent.load();
    if (type == 0 || !SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    // A window other than the current one is gone (or going): nothing to post to.
    uint32_t nWindowId = 0;
    if (pWindow)
    {
        if (pWindow != s_pWindow.load())
            return false;
        nWindowId = s_nWindowId.load();
    }
    SDL_Event e{};
    e.type = type;
    e.user.code = static_cast<int32_t>(nMessage);
    e.user.windowID = nWindowId;
    e.user.data1 = reinterpret_cast<void*>(static_cast<uintptr_t>(nWParam));
    e.user.data2 = reinterpret_cast<void*>(static_cast<intptr_t>(nLParam));
    return SDL_PushEvent(&e) == 1;
}

uint32_t PlatformEventWindowId(const SDL_Event& e)
{
    switch (e.type)
    {
    case SDL_WINDOWEVENT: return e.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e.key.windowID;
    case SDL_TEXTEDITING: return e.edit.windowID;
    case SDL_TEXTINPUT: return e.text.windowID;
    case SDL_MOUSEMOTION: return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e.button.windowID;
    case SDL_MOUSEWHEEL: return e.wheel.windowID;
    default: return 0;
    }
}

void* PlatformCurrentNativeWindow()
{
    std::lock_guard<std::mutex> lock(s_liveLock);
    return s_pLiveNative;
}

CLiveWindowLock::CLiveWindowLock(void* pNative)
{
    s_liveLock.lock();
    m_bLive = pNative && pNative == s_pLiveNative;
}

CLiveWindowLock::~CLiveWindowLock()
{
    s_liveLock.unlock();
}

bool PlatformPostQuitMessage()
{
    uint32_t type = s_nQuitEvent.load();
    if (type == 0 || !SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    SDL_Event e{};
    e.type = type;
    return SDL_PushEvent(&e) == 1;
}
