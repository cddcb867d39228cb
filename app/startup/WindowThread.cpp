// The window thread, its window procedure and the window-message ring.
//
// [SECTION] ring
// [SECTION] process-wide objects
// [SECTION] window creation and procedure (window thread)
// [SECTION] thread body and start-up
// [SECTION] drain (main thread)
#include "app/startup/WindowThread.h"

#include "app/frame/GameDisplay.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "engine/render/frame/handoff/FrameRenderer.h"
#include "engine/foundation/debug/Log.h"
#include "engine/render/device/Display.h"
#include "platform/window/ClipboardPC.h"
#include "platform/dialog/MessageBoxPC.h"
#include "platform/window/WindowPC.h"
#include "ui/framework/menus/MenuList.h"

#include <cstring>
#include <string>

// [SECTION] ring
bool SWindowMessageRing::Push(uint64_t nMessage, uint64_t nWParam, int64_t nLParam)
{
    // At 1000 entries the write index has caught up with the read index, so another write would
    // overwrite an unread entry. The acquire pairs with the release in Pop: a slot is reused only
    // after the reader has finished copying it.
    if (m_nCount.load(std::memory_order_acquire) >= kCapacity)
        return false;
    SEntry& entry = m_aEntries[m_nWrite];
    entry.nMessage = nMessage;
    entry.nWParam = nWParam;
    entry.nLParam = nLParam;
    m_nWrite = (m_nWrite + 1) % kCapacity;
    // The release makes the filled entry visible to a reader that sees the new count; raising the
    // count earlier could expose a half-written entry.
    m_nCount.fetch_add(1, std::memory_order_release);
    return true;
}

bool SWindowMessageRing::Pop(SEntry& out)
{
    if (m_nCount.load(std::memory_order_acquire) == 0)
        return false;
    // Copied out before the count drops, because from then on the writer may reuse the slot.
    out = m_aEntries[m_nRead];
    m_nRead = (m_nRead + 1) % kCapacity;
    m_nCount.fetch_sub(1, std::memory_order_release);
    return true;
}

void SWindowMessageRing::Clear()
{
    // Old entries stay in the array but cannot be reached with a count of 0. Both indices must be
    // reset together, since an empty ring needs them equal.
    m_nWrite = 0;
    m_nRead = 0;
    m_nCount.store(0);
}

// [SECTION] process-wide objects
namespace
{
SWindowMessageRing s_ring;
std::atomic<bool> s_bCloseRequested{false}; // set by the window thread, cleared by the drain
std::atomic<bool> s_bWindowActive{false};   // written by the window thread and start-up, read by the main thread
constexpr int kClipboardBuffer = 1024;      // bytes the menus may copy

const SAccelerator kAccelerators[] = {
    {e_ModControl, 'X', e_CommandCut},
    {e_ModControl, 'C', e_CommandCopy},
    {e_ModControl, 'V', e_CommandPaste},
    {e_ModNone, e_VkDelete, e_CommandDelete},
};
} // namespace

SWindowMessageRing& GetWindowMessageRing()
{
    return s_ring;
}

std::atomic<bool>& WindowCloseRequested()
{
    return s_bCloseRequested;
}

std::atomic<bool>& WindowActive()
{
    return s_bWindowActive;
}

CWindowThread& GetWindowThread()
{
    // Constructed by the first call, which creates the thread object but does not start it;
    // StartAndWait does that. The destructor runs at process exit.
    static CWindowThread s_thread;
    return s_thread;
}

// [SECTION] window creation and procedure (window thread)
EWindowStyleChoice ChooseGameWindowStyle(bool bWindowed, int nHeight, int nDesktopHeight)
{
    if (!bWindowed)
        return e_GameWindowOverlapped;
    // Only the height decides: on a desktop 1080 high, 1079 gets a caption, while 1080 or more
    // gets the borderless popup.
    return nHeight < nDesktopHeight ? e_GameWindowCaption : e_GameWindowPopup;
}

void CentreGameWindow(int nDesktopWidth, int nDesktopHeight, int nWidth, int nHeight, int& nX, int& nY)
{
    // A 1280 x 720 window on a 1920 x 1080 desktop lands at 960 - 640 = 320 and 540 - 360 = 180. A
    // window larger than the desktop gets a negative corner.
    nX = (nDesktopWidth + 1) / 2 - nWidth / 2;
    nY = (nDesktopHeight + 1) / 2 - nHeight / 2;
}

CWindowPC* CreateGameWindow(int32_t nWidth, int32_t nHeight, bool bWindowed)
{
    SWindowDesc desc;
    desc.pTitle = kGameWindowTitle;
    desc.nWidth = nWidth;
    desc.nHeight = nHeight;
    desc.pProc = GameWindowProc;
    // The desktop is known once the video runs.
    if (!PlatformVideoStart())
        return nullptr;
    int desktopW = 0, desktopH = 0;
    CWindowPC::GetDesktopSize(desktopW, desktopH);
    switch (ChooseGameWindowStyle(bWindowed, nHeight, desktopH))
    {
    case e_GameWindowCaption: desc.eStyle = e_WindowStyleCaption; break;
    case e_GameWindowPopup: desc.eStyle = e_WindowStylePopup; break;
    default: desc.eStyle = e_WindowStyleOverlapped; break;
    }
    CentreGameWindow(desktopW, desktopH, nWidth, nHeight, desc.nX, desc.nY);
    CWindowPC* pWindow = CWindowPC::Create(desc);
    // Balances the successful PlatformVideoStart above, and runs even when Create returned null.
    PlatformVideoStop();
    return pWindow;
}

int64_t GameWindowProc(CWindowPC* pWindow, uint32_t nMessage, uint64_t nWParam, int64_t nLParam)
{
    switch (nMessage)
    {
    case e_WmSetFocus:
        // The display may not exist yet when focus arrives, and a windowed game has nothing to
        // restore.
        if (CDisplay* pDisplay = GetDisplay(); pDisplay && pDisplay->m_bFullScreen.load())
            pDisplay->RequestFullScreenRestore();
        return 0;
    case e_WmClose:
        // The window is not destroyed here: the main thread ends the window thread at its next drain.
        s_bCloseRequested.store(true);
        return 0;
    case e_WmQuit:
    case e_WmApp:
        return 0;
    case e_WmActivateApp:
        // Only a parameter of exactly 1 counts as active.
        s_bWindowActive.store(nWParam == 1);
        return 0;
    case e_WmSetCursor:
        if (pWindow)
            pWindow->HideSystemCursor();
        return 0;
    case e_WmChar:
    case e_WmCommand:
        // A full ring drops the message.
        (void)s_ring.Push(nMessage, nWParam, nLParam);
        return 0;
    default:
        return 0;
    }
}

// [SECTION] thread body and start-up
CWindowThread::CWindowThread()
{
    // Creates the thread and its event without starting anything, so the inputs can still be
    // filled in by StartAndWait.
    m_pThreadObject = CKelvarThread::Create(kStackSize, "CWindowThread");
    m_pReady = CKelvarEvent::Create();
    SetThread(m_pThreadObject);
}

CWindowThread::~CWindowThread()
{
    // At process exit the thread may still run (an exit from deep inside the program): end its loop
    // first, so the join below returns.
    if (m_pWindow.load())
    {
        // Clearing the flag alone is not enough while the loop waits in PlatformGetMessage; the
        // quit message wakes it.
        m_bRunning.store(false);
        PlatformPostQuitMessage();
    }
    SetThread(nullptr);
    CKelvarThread::Destroy(m_pThreadObject);
    // Deleted only after the thread object is destroyed, because Run signals this event.
    delete m_pReady;
}

void CWindowThread::Run()
{
    CWindowPC* pWindow = CreateGameWindow(m_nWidth, m_nHeight, m_bWindowed);
    if (!pWindow)
    {
        // A failed creation must signal the event too, or StartAndWait would wait forever. The
        // window pointer stays null, and that is how the caller learns of the failure.
        m_bRunning.store(false);
        m_pReady->Set();
        return;
    }
    // Stored before the event is set, because StartAndWait reads it as its result as soon as it
    // wakes.
    m_pWindow.store(pWindow);
    CSdlMessageBoxPC::SetOwner(pWindow->GetNativeHandle());
    pWindow->Focus();
    pWindow->Show(m_nShowCommand);
    m_pReady->Set();

    SWindowMessage msg;
    while (m_bRunning.load())
    {
        if (!PlatformGetMessage(msg))
            break;
        // The destroy message is still dispatched below; the loop ends at its next check.
        if (msg.nMessage == e_WmDestroy)
            m_bRunning.store(false);
        // A key press that matches an accelerator skips translation and dispatch, so Ctrl+C is not
        // also handled as ordinary typing.
        if (!PlatformTranslateAccelerator(kAccelerators, sizeof(kAccelerators) / sizeof(kAccelerators[0]), msg))
        {
            PlatformTranslateMessage(msg);
            PlatformDispatchMessage(msg);
        }
    }

    // The thread's window goes with it.
    CSdlMessageBoxPC::SetOwner(nullptr);
    // Withdrawn before the window is destroyed, so GetWindow stops returning it first.
    m_pWindow.store(nullptr);
    CWindowPC::Destroy(pWindow);
    // Needed when the loop left through the break, which does not clear the flag.
    m_bRunning.store(false);
}

bool CWindowThread::StartAndWait(int nShowCommand, const char* pCommandLine, const SDisplaySettings& display)
{
    m_nShowCommand = nShowCommand;
    m_nWidth = display.m_nWidth;
    m_nHeight = display.m_nHeight;
    m_bWindowed = display.m_bWindowed;
    m_sCommandLine = pCommandLine ? pCommandLine : "";
    // Set before the start because Run clears it on failure and tests it in its loop; setting it
    // afterwards could undo the first or end the loop at once. The plain fields above are likewise
    // complete before the thread reads them.
    m_bRunning.store(true);
    // Reset before the start, since a reset afterwards could erase the thread's signal and leave
    // the wait below hanging.
    m_pReady->Reset();
    m_pThreadObject->Start();
    m_pReady->Wait();
    return m_pWindow.load() != nullptr;
}

void CWindowThread::Join()
{
    // Only waits. The running flag must be cleared and a message posted beforehand, as
    // DrainWindowMessages does, or the loop may not end.
    m_pThreadObject->Join();
}

// [SECTION] drain (main thread)
namespace
{
void HandleCopyOrCut(uint16_t command)
{
    if (!ClipboardOpen())
        return;
    ClipboardEmpty();
    char buffer[kClipboardBuffer];
    // The zero fill lets an untouched buffer read as "no text" below, whether there is no menu
    // list or the top layer wrote nothing.
    std::memset(buffer, 0, sizeof(buffer));
    SMenuTextBuffer request{buffer, kClipboardBuffer};
    if (CEIHM_MenuList* pMenus = GetMenuList())
        pMenus->SendToTopLayer(command == e_CommandCopy ? e_MenuMessageCopy : e_MenuMessageCut, &request,
                            sizeof(request));
    // Guarantees a terminator even if the layer filled the whole buffer, so at most 1023 bytes are
    // copied.
    buffer[kClipboardBuffer - 1] = '\0';
    if (buffer[0] != '\0')
        ClipboardSetText(buffer);
    ClipboardClose();
}

void HandlePaste()
{
    if (!ClipboardOpen())
        return;
    std::string text;
    if (ClipboardHasText() && ClipboardGetText(text))
    {
        // The pointer refers to the local string and is valid only during the send; a layer that
        // keeps the text must copy it. The size is in bytes, without the terminator.
        SMenuPasteText paste{text.c_str(), static_cast<int32_t>(text.size())};
        if (CEIHM_MenuList* pMenus = GetMenuList())
            pMenus->SendToTopLayer(e_MenuMessagePaste, &paste, sizeof(paste));
    }
    ClipboardClose();
}
} // namespace

bool DrainWindowMessages()
{
    // Reads and clears the flag in one step, so one request is handled once and a later one is not
    // lost.
    if (s_bCloseRequested.exchange(false))
    {
        WaitForRenderedFrame();
        SaveLastFrameIfAsked(GetDisplay());
        CloseLog();
        CWindowThread& thread = GetWindowThread();
        // Cleared before the quit message is posted, so the woken loop finds it false. This only
        // asks the thread to end; Join waits for it. Entries still in the ring are left
        // undelivered.
        thread.SetRunning(false);
        if (!PlatformPostQuitMessage())
            LogPrintf("The window thread's quit message could not be posted\n");
        return true;
    }

    SWindowMessageRing::SEntry entry;
    // Runs until the ring is empty, including entries the window thread adds meanwhile.
    while (s_ring.Pop(entry))
    {
        uint32_t message = static_cast<uint32_t>(entry.nMessage);
        if (message == e_WmChar)
        {
            // Only the low byte reaches the menus: 0x141 arrives as 0x41, 'A'.
            char c = static_cast<char>(entry.nWParam & 0xFF);
            if (CEIHM_MenuList* pMenus = GetMenuList())
                pMenus->SendToTopLayer(e_MenuMessageChar, &c, 1);
        }
        else if (message == e_WmCommand)
        {
            // The command id is in the low 16 bits, so 0x1000F still reads as 15, the copy
            // command.
            uint16_t command = static_cast<uint16_t>(entry.nWParam & 0xFFFF);
            if (command == e_CommandCopy || command == e_CommandCut)
                HandleCopyOrCut(command);
            else if (command == e_CommandPaste)
                HandlePaste();
            // Every other command (Delete's included) is ignored.
        }
    }
    return false;
}
