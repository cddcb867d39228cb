// SDL events as window messages: text, keys, accelerators, close signals, posted and quit messages.
#include "platform/window/ClipboardPC.h"
#include "platform/window/CloseSignalsPC.h"
#include "platform/window/WindowPC.h"
#include "platform/render/WindowPresent.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <vector>

namespace
{
struct SSeen
{
    uint32_t nMessage;
    uint64_t nWParam;
};
std::vector<SSeen> s_seen; // the test's thread is the window thread here

int64_t RecordingProc(CWindowPC*, uint32_t nMessage, uint64_t nWParam, int64_t)
{
    s_seen.push_back({nMessage, nWParam});
    return 0;
}

class WindowPCTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_seen.clear();
        SWindowDesc desc;
        desc.pTitle = "test";
        desc.nWidth = 64;
        desc.nHeight = 48;
        desc.pProc = RecordingProc;
        m_pWindow = CWindowPC::Create(desc);
        ASSERT_NE(m_pWindow, nullptr);
    }
    void TearDown() override { CWindowPC::Destroy(m_pWindow); }

    // Runs the message loop as the window thread does until the quit message.
    void Pump(const SAccelerator* pTable = nullptr, int nCount = 0)
    {
        ASSERT_TRUE(PlatformPostQuitMessage());
        SWindowMessage msg;
        while (PlatformGetMessage(msg))
        {
            if (!PlatformTranslateAccelerator(pTable, nCount, msg))
            {
                PlatformTranslateMessage(msg);
                PlatformDispatchMessage(msg);
            }
        }
    }
    void PushKey(SDL_Keycode key, uint16_t mod)
    {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = m_pWindow->GetWindowId();
        e.key.keysym.sym = key;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    void PushText(const char* pUtf8)
    {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = m_pWindow->GetWindowId();
        SDL_strlcpy(e.text.text, pUtf8, sizeof(e.text.text));
        SDL_PushEvent(&e);
    }
    std::vector<uint64_t> CharsSeen() const
    {
        std::vector<uint64_t> chars;
        for (const SSeen& s : s_seen)
            if (s.nMessage == e_WmChar)
                chars.push_back(s.nWParam);
        return chars;
    }
    CWindowPC* m_pWindow = nullptr;
};

TEST_F(WindowPCTest, TypedTextBecomesOneCharacterMessageEachAndWideCharactersAreDropped)
{
    PushText("a\xC3\xA9\xE2\x82\xAC" "b"); // a, e-acute (U+00E9), euro sign (U+20AC), b
    Pump();
    EXPECT_EQ(CharsSeen(), (std::vector<uint64_t>{'a', 0xE9, 'b'}));
}

TEST_F(WindowPCTest, AcceleratorsGiveCommandsAndEditingKeysGiveCharacters)
{
    const SAccelerator table[] = {{e_ModControl, 'C', 15}, {e_ModNone, e_VkDelete, 17}};
    PushKey(SDLK_c, KMOD_LCTRL);
    PushKey(SDLK_c, KMOD_NONE);       // no accelerator: a plain key
    PushKey(SDLK_DELETE, KMOD_NONE);
    PushKey(SDLK_BACKSPACE, KMOD_NONE);
    PushKey(SDLK_RETURN, KMOD_NONE);
    Pump(table, 2);
    std::vector<uint64_t> commands;
    for (const SSeen& s : s_seen)
        if (s.nMessage == e_WmCommand)
            commands.push_back(s.nWParam);
    EXPECT_EQ(commands, (std::vector<uint64_t>{15, 17}));
    EXPECT_EQ(CharsSeen(), (std::vector<uint64_t>{e_VkBack, e_VkReturn}));
}

TEST_F(WindowPCTest, CloseSignalsAndPostedMessagesReachTheWindow)
{
    ASSERT_TRUE(InstallCloseSignals());
    uint32_t before = CloseSignalCount();
    std::raise(SIGTERM);
    EXPECT_EQ(CloseSignalCount(), before + 1);
    ASSERT_TRUE(PlatformPostMessage(m_pWindow, e_WmChar, 'z', 0));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    Pump();
    int closes = 0;
    for (const SSeen& s : s_seen)
        closes += s.nMessage == e_WmClose;
    EXPECT_EQ(closes, 2) << "the signal and SDL's quit event each count as the close box";
    EXPECT_EQ(CharsSeen(), (std::vector<uint64_t>{'z'}));
}

// A developer dialog has a window of its own: its keys, text and close box are not the game window's.
TEST_F(WindowPCTest, AnotherWindowsEventsAreLeftToIt)
{
    const uint32_t nOther = m_pWindow->GetWindowId() + 100;
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = nOther;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = nOther;
    e.key.keysym.sym = SDLK_RETURN;
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = nOther;
    SDL_strlcpy(e.text.text, "x", sizeof(e.text.text));
    SDL_PushEvent(&e);
    PushText("k");
    Pump();
    for (const SSeen& s : s_seen)
        EXPECT_NE(s.nMessage, e_WmClose);
    EXPECT_EQ(CharsSeen(), (std::vector<uint64_t>{'k'}));
}

// Another thread may post to the window while the window thread destroys it: a window that is gone is
// not read, and the post fails.
TEST_F(WindowPCTest, PostingToAWindowThatIsGoneFailsWithoutReadingIt)
{
    CWindowPC* pGone = m_pWindow;
    SWindowDesc desc;
    desc.pTitle = "second";
    desc.pProc = RecordingProc;
    m_pWindow = CWindowPC::Create(desc); // the current window from now on; video stays started
    ASSERT_NE(m_pWindow, nullptr);
    CWindowPC::Destroy(pGone);
    EXPECT_FALSE(PlatformPostMessage(pGone, e_WmChar, 'x', 0));
    ASSERT_TRUE(PlatformPostMessage(m_pWindow, e_WmChar, 'y', 0));
    Pump();
    EXPECT_EQ(CharsSeen(), (std::vector<uint64_t>{'y'}));
}

// The rendering thread shows frames in the window while the window thread may destroy it: a frame for a
// window that is gone is refused without touching it; the current window takes its frames.
TEST_F(WindowPCTest, FramesAreShownOnlyInTheWindowThatLives)
{
    const std::vector<uint32_t> frame(16 * 8, 0xFF336699u);
    void* pGoneNative = m_pWindow->GetNativeHandle();
    EXPECT_EQ(PlatformCurrentNativeWindow(), pGoneNative);
    EXPECT_TRUE(Gpu::ShowFrameInWindow(pGoneNative, frame.data(), 16, 8));

    CWindowPC* pGone = m_pWindow;
    SWindowDesc desc;
    desc.pTitle = "second";
    desc.pProc = RecordingProc;
    m_pWindow = CWindowPC::Create(desc);
    ASSERT_NE(m_pWindow, nullptr);
    CWindowPC::Destroy(pGone);

    EXPECT_FALSE(Gpu::ShowFrameInWindow(pGoneNative, frame.data(), 16, 8));
    EXPECT_EQ(PlatformCurrentNativeWindow(), m_pWindow->GetNativeHandle());
    EXPECT_TRUE(Gpu::ShowFrameInWindow(m_pWindow->GetNativeHandle(), frame.data(), 16, 8));
}

TEST_F(WindowPCTest, ClipboardKeepsTextWhileTheVideoRuns)
{
    ASSERT_TRUE(ClipboardOpen());
    EXPECT_TRUE(ClipboardSetText("copied"));
    std::string text;
    EXPECT_TRUE(ClipboardHasText());
    EXPECT_TRUE(ClipboardGetText(text));
    EXPECT_EQ(text, "copied");
    EXPECT_TRUE(ClipboardEmpty());
    EXPECT_FALSE(ClipboardGetText(text));
    ClipboardClose();
}

TEST(WindowPCNoVideo, PostingWithoutVideoFailsCleanly)
{
    EXPECT_FALSE(PlatformPostQuitMessage());
    EXPECT_FALSE(PlatformPostMessage(nullptr, e_WmClose, 0, 0));
    EXPECT_FALSE(ClipboardOpen());
}
TEST(CloseSignals, TheThirdSignalEndsAGameThatDidNotClose)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            InstallCloseSignals();
            const uint32_t start = CloseSignalCount();
            while (CloseSignalCount() - start < 5)
                std::raise(SIGTERM);
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}
} // namespace
