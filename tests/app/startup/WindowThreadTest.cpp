// The window-message ring, the window procedure's flags, the drain and the window thread's end.
#include "engine/foundation/settings/GeneralConfig.h"
#include "app/startup/WindowThread.h"
#include "engine/render/device/Display.h"
#include "platform/window/ClipboardPC.h"
#include "platform/window/WindowPC.h"
#include "ui/TestMenuList.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/menus/MenuList.h"
#include "ThreadWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
using testwait::WaitUntil;

TEST(GameWindow, StyleAndPlacementFromTheSettings)
{
    // With the first argument set, the caption style needs a window shorter than the desktop: 720
    // of 1080 gets it, while 1080 and 1200 do not. With it clear, even the 720 that earned a
    // caption gives the overlapped style.
    EXPECT_EQ(ChooseGameWindowStyle(true, 720, 1080), e_GameWindowCaption);
    EXPECT_EQ(ChooseGameWindowStyle(true, 1080, 1080), e_GameWindowPopup) << "as tall as the desktop";
    EXPECT_EQ(ChooseGameWindowStyle(true, 1200, 1080), e_GameWindowPopup);
    EXPECT_EQ(ChooseGameWindowStyle(false, 720, 1080), e_GameWindowOverlapped);
    int x = 0, y = 0;
    CentreGameWindow(1920, 1080, 1280, 720, x, y);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 180);
    // This gives x = 193 and y = 145. Halving the difference instead, as in (1025 - 641) / 2 =
    // 192, would be one pixel off, so odd sizes pin down the rounding that the even sizes above
    // cannot show.
    CentreGameWindow(1025, 769, 641, 481, x, y); // integer halves: (1025 + 1) / 2 - 641 / 2
    EXPECT_EQ(x, 513 - 320);
    EXPECT_EQ(y, 385 - 240);
}

TEST(GameWindow, FocusAsksAFullScreenDisplayToComeBack)
{
    CDisplay display; // the process-wide display while it lives
    display.m_bFullScreen.store(false);
    // Focus in windowed mode must leave the request alone. The same message is sent again after
    // the full-screen flag is set, so that flag alone accounts for the different result.
    GameWindowProc(nullptr, e_WmSetFocus, 0, 0);
    EXPECT_FALSE(display.m_bFullScreenRestoreRequested.load());
    display.m_bFullScreen.store(true);
    GameWindowProc(nullptr, e_WmSetFocus, 0, 0);
    EXPECT_TRUE(display.m_bFullScreenRestoreRequested.load());
}

// The top screen of the test: it keeps the characters typed and the text pasted, and hands out its
// selection to a copy or a cut.
class CWindowTextScreen final : public CGameMenu
{
public:
    static constexpr size_t kCapacity = 4096;
    // Each message is offered to the character reader and to the selection writer whatever its
    // code, so the helpers themselves decide which codes concern them.
    void OnMessage(int32_t nCode, void* pData, int32_t nSize) override
    {
        char c = 0;
        if (MenuMessages::ReadChar(nCode, pData, nSize, &c))
            m_sTypedText.push_back(c);
        if (nCode == e_MenuMessagePaste)
        {
            // Cleared first so that the text compared by a test comes from the latest paste and
            // not from an earlier one.
            m_sPastedText.clear();
            MenuMessages::ReadPaste(nCode, pData, nSize, m_sPastedText, kCapacity);
        }
        MenuMessages::WriteSelection(nCode, pData, nSize, m_sSelection);
    }
    std::string m_sTypedText;
    std::string m_sPastedText;
    std::string m_sSelection;
};

// The ring, the close flag and the current menu list are shared by the whole process, so each test
// starts by resetting them and installing its own list with one text screen on top.
class WindowRingTest : public ::testing::Test
{
protected:
    static constexpr int32_t kTextScreen = 40;
    void SetUp() override
    {
        GetWindowMessageRing().Clear();
        WindowCloseRequested().store(false);
        m_pPreviousMenus = SetMenuList(&m_list);
        auto pText = std::make_unique<CWindowTextScreen>();
        // The raw pointer is taken before the move hands ownership to the list. It is valid only
        // while the list keeps the screen registered.
        m_pText = pText.get();
        ASSERT_TRUE(m_list.Register(kTextScreen, std::move(pText)));
        ASSERT_EQ(m_list.PushMenu(kTextScreen, 1, 1), CEIHM_MenuList::kPushDone);
    }
    void TearDown() override
    {
        m_list.ClearStack();
        // The earlier list goes back before m_list is destroyed with the fixture, otherwise the
        // process would keep a pointer to a dead list.
        SetMenuList(m_pPreviousMenus);
        GetWindowMessageRing().Clear();
    }
    menutest::CTestMenuList m_list;
    CWindowTextScreen* m_pText = nullptr;

private:
    CEIHM_MenuList* m_pPreviousMenus = nullptr;
};

// Gives printable characters from '!' (33) to 'z' (122), starting over every 90: index 89 is 'z'
// and index 90 is '!' again. Neighbours always differ, so a lost or swapped character shows up in
// the comparison.
char CharOf(int i)
{
    return static_cast<char>('!' + i % 90);
}

TEST_F(WindowRingTest, ThousandAndOneCharactersBeforeADrainDeliverTheFirstThousandInOrder)
{
    for (int i = 0; i < 1001; ++i)
        GameWindowProc(nullptr, e_WmChar, static_cast<uint8_t>(CharOf(i)), 0);
    // The ring is full at 1000 messages, so the last of the 1001 is dropped and the oldest ones
    // are kept.
    EXPECT_EQ(GetWindowMessageRing().m_nCount.load(), 1000);

    EXPECT_FALSE(DrainWindowMessages());
    ASSERT_EQ(m_pText->m_sTypedText.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(m_pText->m_sTypedText[i], CharOf(i)) << "character " << i;

    // Drained, the ring takes messages again and wraps around its end.
    for (int i = 0; i < 10; ++i)
        GameWindowProc(nullptr, e_WmChar, 'a' + i, 0);
    DrainWindowMessages();
    // The screen still holds the first thousand characters, so the new ones start at index 1000.
    EXPECT_EQ(m_pText->m_sTypedText.substr(1000), "abcdefghij");
}

TEST_F(WindowRingTest, UnknownCommandsAreIgnoredAndOtherMessagesStayOutOfTheRing)
{
    // The last value has 14 in its low 16 bits and a bit set above them. All five commands are
    // unknown, yet each still takes a place in the ring and is discarded only by the drain.
    for (uint64_t command : {14u, 17u, 20u, 27u, 0x10000u + 14u})
        GameWindowProc(nullptr, e_WmCommand, command, 0);
    GameWindowProc(nullptr, e_WmKeyDown, 'A', 0);
    GameWindowProc(nullptr, e_WmActivateApp, 1, 0);
    EXPECT_TRUE(WindowActive().load());
    GameWindowProc(nullptr, e_WmActivateApp, 0, 0);
    EXPECT_FALSE(WindowActive().load());
    // Five commands were stored. The key press and the two activation messages added nothing, the
    // latter changing only the active flag.
    EXPECT_EQ(GetWindowMessageRing().m_nCount.load(), 5);
    EXPECT_FALSE(DrainWindowMessages());
    EXPECT_TRUE(m_pText->m_sTypedText.empty());
    EXPECT_EQ(GetWindowMessageRing().m_nCount.load(), 0);
}

TEST_F(WindowRingTest, CloseRequestIsHandledBeforeTheRingAndOnlyOnce)
{
    GameWindowProc(nullptr, e_WmChar, 'x', 0);
    GameWindowProc(nullptr, e_WmClose, 0, 0);
    EXPECT_TRUE(WindowCloseRequested().load());
    // The first drain consumes the close request and returns true at once, leaving 'x' queued. The
    // second finds no request, delivers 'x' and returns false.
    EXPECT_TRUE(DrainWindowMessages());
    EXPECT_TRUE(m_pText->m_sTypedText.empty()) << "the ring is not drained on the closing call";
    EXPECT_FALSE(DrainWindowMessages());
    EXPECT_EQ(m_pText->m_sTypedText, "x");
}

// With the real window thread (SDL's dummy driver).
class WindowThreadTest : public WindowRingTest
{
protected:
    void SetUp() override
    {
        // The ring and menu list are prepared before the window thread exists, since that thread
        // starts feeding the ring as soon as messages arrive.
        WindowRingTest::SetUp();
        SDisplaySettings display;
        display.m_nWidth = 320;
        display.m_nHeight = 200;
        display.m_bWindowed = true;
        ASSERT_TRUE(GetWindowThread().StartAndWait(0, "", display));
    }
    void TearDown() override
    {
        CWindowThread& thread = GetWindowThread();
        // A test that has already closed the window leaves a null pointer here, and then there is
        // nothing left to stop.
        if (thread.GetWindow())
        {
            thread.SetRunning(false);
            PlatformPostQuitMessage();
        }
        // The thread has to be finished before the base class clears the ring, or it could still
        // add messages behind that clearing.
        thread.Join();
        WindowRingTest::TearDown();
    }
    // Posts a marker behind earlier messages and waits until the window thread has handled it.
    void Flush()
    {
        // Lowered before posting, because a true left by an earlier Flush would end the wait at
        // once. Messages are handled in posting order, so once the flag rises, those posted before
        // it have been handled too.
        WindowActive().store(false);
        PlatformPostMessage(GetWindowThread().GetWindow(), e_WmActivateApp, 1, 0);
        ASSERT_TRUE(WaitUntil([] { return WindowActive().load(); }));
    }
};

TEST_F(WindowThreadTest, CharactersPostedToTheWindowReachTheMenusInOrder)
{
    for (int i = 0; i < 1001; ++i)
        PlatformPostMessage(GetWindowThread().GetWindow(), e_WmChar, static_cast<uint8_t>(CharOf(i)), 0);
    // No drain runs until the window thread has seen all 1001 characters, so the ring fills up and
    // drops the last one, as it does with direct calls.
    Flush();
    EXPECT_FALSE(DrainWindowMessages());
    ASSERT_EQ(m_pText->m_sTypedText.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(m_pText->m_sTypedText[i], CharOf(i));
}

TEST_F(WindowThreadTest, CopyCutAndPasteGoThroughTheClipboard)
{
    CWindowPC* pWindow = GetWindowThread().GetWindow();
    m_pText->m_sSelection = "picked text";
    PlatformPostMessage(pWindow, e_WmCommand, e_CommandCopy, 0);
    // Two steps are needed: Flush lets the window thread put the command in the ring, and the
    // drain then carries it out on this thread, asking the top screen for its selection.
    Flush();
    DrainWindowMessages();
    std::string text;
    ASSERT_TRUE(ClipboardOpen());
    EXPECT_TRUE(ClipboardGetText(text));
    // Closed before the paste is posted, since handling that command needs the clipboard as well.
    ClipboardClose();
    EXPECT_EQ(text, "picked text");

    PlatformPostMessage(pWindow, e_WmCommand, e_CommandPaste, 0);
    Flush();
    DrainWindowMessages();
    EXPECT_EQ(m_pText->m_sPastedText, "picked text");

    // A cut with nothing selected leaves the clipboard emptied.
    m_pText->m_sSelection.clear();
    PlatformPostMessage(pWindow, e_WmCommand, e_CommandCut, 0);
    Flush();
    DrainWindowMessages();
    ASSERT_TRUE(ClipboardOpen());
    EXPECT_FALSE(ClipboardGetText(text));
    ClipboardClose();
}

TEST_F(WindowThreadTest, CloseRequestEndsTheWindowThread)
{
    CWindowThread& thread = GetWindowThread();
    EXPECT_TRUE(thread.IsRunning());
    PlatformPostMessage(thread.GetWindow(), e_WmClose, 0, 0);
    // The window procedure only raises the flag. Shutting down waits for a drain, which is why the
    // window is still there on the next check.
    ASSERT_TRUE(WaitUntil([] { return WindowCloseRequested().load(); }));
    EXPECT_NE(thread.GetWindow(), nullptr) << "the close box does not destroy the window by itself";

    EXPECT_TRUE(DrainWindowMessages());
    // The drain that reports the close also tells the window thread to stop, so Join returns
    // without the test posting a quit message.
    thread.Join();
    EXPECT_EQ(thread.GetWindow(), nullptr);
    EXPECT_FALSE(thread.IsRunning());
}
TEST(WindowThreadExit, ExitWhileTheWindowRunsEndsTheProcess)
{
    // The threadsafe style runs the test program afresh for the child process instead of
    // continuing from a bare fork, which matters when threads are involved.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits while its window thread is still running. Code 3 means the window had
    // started and the process ended cleanly around it; code 4 means the start failed, which the
    // expected code rejects.
    EXPECT_EXIT(
        {
            if (GetWindowThread().StartAndWait(0, "", SDisplaySettings()))
                std::exit(3);
            std::exit(4);
        },
        ::testing::ExitedWithCode(3), "");
}
} // namespace
