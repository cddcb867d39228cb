// The menu registry: registration, what a push refuses, removals, the layers that update and the passes
// that draw, and text input reaching the top layer.
#include "ui/framework/menus/MenuList.h"

#include "ui/RecordingDraw.h"
#include "ui/TestMenuList.h"
#include "ui/framework/menus/GameMenu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using menutest::CTestMenuList;

// A screen that draws one box per pass at its own x (main at y 0, pop-ups at y 1, overlay at y 2) and
// keeps the text it is sent.
class CBoxScreen final : public CGameMenu
{
public:
    explicit CBoxScreen(float x) : m_fX(x) {}
    void DrawMain() override { Box(0.0f); }
    void DrawPopUps() override { Box(1.0f); }
    void DrawOverlay() override { Box(2.0f); }
    bool IsBlocking() const override { return m_bBlocking; }
    // Every reader is offered every message with no test of its code here, so each must recognise
    // its own kind and leave the others alone. A typed character, for example, passes through all
    // three but adds one letter.
    void OnMessage(int32_t nCode, void* pData, int32_t nSize) override
    {
        char c = 0;
        // The character is kept only when the reader accepts the message; a null pointer or a size
        // of 0 leaves the text unchanged.
        if (MenuMessages::ReadChar(nCode, pData, nSize, &c))
            m_sText.push_back(c);
        // The text goes in together with its capacity because the cut depends on what it already
        // holds: with "a" typed, 63 more characters fit.
        MenuMessages::ReadPaste(nCode, pData, nSize, m_sText, kTextCapacity);
        MenuMessages::WriteSelection(nCode, pData, nSize, m_sText);
    }
    // Kept far below the 5000 characters the paste test sends, so that the cut shows in the final
    // size.
    static constexpr size_t kTextCapacity = 64;
    std::string m_sText;
    bool m_bBlocking = true;

private:
    // The position is a label rather than a layout: x names the screen and y the pass, so a
    // recorded box at (3, 1) is the pop-up pass of the screen built with 3.
    void Box(float y)
    {
        static const float kUv[4] = {0, 0, 1, 1};
        GetDrawInterface().DrawQuad(m_fX, y, 1.0f, 1.0f, kUv, 0x10000u, 0xFF000000u);
    }
    float m_fX;
};

// Copies the stack from the bottom entry to the top one, so a whole stack can be compared at once;
// pushing 7, 50 and 7 reads {7, 50, 7}.
std::vector<int32_t> Stack(const CEIHM_MenuList& menus)
{
    std::vector<int32_t> out;
    for (int32_t i = 0; i < menus.GetStackDepth(); ++i)
        out.push_back(menus.GetStackEntry(i));
    return out;
}

TEST(MenuListTest, RegistrationRefusesOutOfRangeAndTakenSlots)
{
    CEIHM_MenuList menus;
    // Four slots give the indexes 0 to 3, which makes 4 the first one refused below.
    menus.Init(4, 3, 1920.0f, 1080.0f);
    EXPECT_EQ(menus.SetMenu(std::make_unique<CBoxScreen>(0.0f), 1), CEIHM_MenuList::kDone);
    EXPECT_EQ(menus.GetMenu(1)->GetMenuIndex(), 1);
    EXPECT_EQ(menus.GetMenu(1)->GetMenuList(), &menus);
    // Taken before the second registration, so the comparison afterwards shows that a refusal does
    // not replace the screen already in the slot.
    CEIHM_Menu* pFirst = menus.GetMenu(1);
    EXPECT_EQ(menus.SetMenu(std::make_unique<CBoxScreen>(0.0f), 1), CEIHM_MenuList::kRefused) << "taken";
    EXPECT_EQ(menus.GetMenu(1), pFirst) << "the first screen stays";
    EXPECT_EQ(menus.SetMenu(std::make_unique<CBoxScreen>(0.0f), 4), CEIHM_MenuList::kRefused);
    EXPECT_EQ(menus.SetMenu(std::make_unique<CBoxScreen>(0.0f), -1), CEIHM_MenuList::kRefused);
    EXPECT_EQ(menus.SetMenu(nullptr, 2), CEIHM_MenuList::kRefused);
    EXPECT_EQ(menus.GetMenu(2), nullptr);
}

TEST(MenuListTest, PushRefusalsLeaveTheStackAsItWas)
{
    CTestMenuList menus;
    EXPECT_EQ(menus.GetTopMenu(), -1);
    EXPECT_FALSE(menus.IsTopMenu(0));
    // The last argument forces a push. It is set here to show that forcing does not help when the
    // index has no screen to show.
    for (const int32_t nEmpty : {5, 6, 62, -1, 66})
        EXPECT_EQ(menus.PushMenu(nEmpty, 1, 1), CEIHM_MenuList::kPushRefused) << nEmpty;
    EXPECT_TRUE(Stack(menus).empty());

    // An unforced push is enough on an empty stack, as no top screen is in transition.
    ASSERT_EQ(menus.PushMenu(7, 1, 0), CEIHM_MenuList::kPushDone);
    EXPECT_EQ(menus.GetMenu(7)->GetState(), e_MenuState_Opening);
    EXPECT_EQ(menus.PushMenu(7, 1, 1), CEIHM_MenuList::kPushRefused) << "already on top";
    EXPECT_EQ(menus.PushMenu(50, 1, 0), CEIHM_MenuList::kPushRefused) << "the top screen is still opening";
    EXPECT_EQ(menus.PushMenu(50, 1, 1), CEIHM_MenuList::kPushDone) << "forced";
    EXPECT_FALSE(menus.GetMenu(7)->IsOnTop());
    EXPECT_TRUE(menus.GetMenu(50)->IsOnTop());
    // Ends the opening of screen 50; without it the unforced push that follows would be refused,
    // as the one of 50 over 7 was.
    menus.Settle();
    EXPECT_EQ(menus.GetMenu(50)->GetState(), e_MenuState_Open);
    EXPECT_EQ(menus.PushMenu(7, 0, 0), CEIHM_MenuList::kPushDone) << "a screen lower down is stacked again";
    EXPECT_EQ(Stack(menus), (std::vector<int32_t>{7, 50, 7}));
    // The push's second argument was 0, and the pushed screen carries it as its wish to reset the
    // cursor when it opens.
    EXPECT_FALSE(menus.GetMenu(7)->IsResetCursorOnOpen());
    menus.Settle();
    // The selection starts the closing of the top screen, the other transition during which an
    // unforced push is turned away.
    menus.GetMenu(7)->SelectMenu(1);
    EXPECT_EQ(menus.PushMenu(8, 1, 0), CEIHM_MenuList::kPushRefused) << "the top screen is closing";

    menus.ClearStack();
    EXPECT_TRUE(Stack(menus).empty());
    // Each push uses a different index, so none is refused for being on top already. Index 40 is
    // not among them either, which leaves the full stack as the only reason for the refusal after
    // the loop.
    for (int32_t i = 0; i < CTestMenuList::kCapacity; ++i)
        ASSERT_EQ(menus.PushMenu(10 + i, 1, 1), CEIHM_MenuList::kPushDone) << i;
    EXPECT_EQ(menus.PushMenu(40, 1, 1), CEIHM_MenuList::kPushRefused) << "the sixteenth push";
    EXPECT_EQ(menus.GetStackDepth(), CTestMenuList::kCapacity);
    menus.ClearStack();
}

TEST(MenuListTest, RemovalsTakeTheFirstEntryAndMarkTheFreedTop)
{
    CTestMenuList menus;
    EXPECT_EQ(menus.RemoveFromStack(7), CEIHM_MenuList::kRefused) << "empty stack";
    // Screens 7 and 8 alternate because the index on top cannot be pushed again, even by force.
    // With fifteen entries, the even positions 0 to 14 hold 7, so 7 is both the bottom and the
    // top.
    for (int32_t i = 0; i < CTestMenuList::kCapacity; ++i)
        ASSERT_EQ(menus.PushMenu(i % 2 == 0 ? 7 : 8, 1, 1), CEIHM_MenuList::kPushDone);
    // The index is that of the top screen, but the search starts at the bottom: entry 0 goes, the
    // others move down one place and the top is still a 7.
    EXPECT_EQ(menus.RemoveFromStack(menus.GetTopMenu()), CEIHM_MenuList::kDone);
    EXPECT_EQ(menus.GetStackDepth(), CTestMenuList::kCapacity - 1);
    // The place freed at the end reads -1, the same value as an entry that was never filled.
    EXPECT_EQ(menus.GetStackEntry(CTestMenuList::kCapacity - 1), -1);
    EXPECT_TRUE(menus.GetMenu(menus.GetTopMenu())->IsOnTop());

    menus.ClearStack();
    for (const int32_t n : {7, 8, 7, 9})
        menus.PushMenu(n, 1, 1);
    EXPECT_EQ(menus.RemoveFromStack(7), CEIHM_MenuList::kDone);
    EXPECT_EQ(Stack(menus), (std::vector<int32_t>{8, 7, 9})) << "only the first entry";
    // An index that is valid but not stacked counts as done, unlike the same request on an empty
    // stack or an index out of range.
    EXPECT_EQ(menus.RemoveFromStack(30), CEIHM_MenuList::kDone) << "not stacked: nothing changes";
    EXPECT_EQ(Stack(menus), (std::vector<int32_t>{8, 7, 9}));
    EXPECT_EQ(menus.RemoveFromStack(66), CEIHM_MenuList::kRefused);
    EXPECT_EQ(menus.GetStackEntry(3), -1);
    menus.ClearStack();
}

// Screens of layers 0, 1 and 1: only the two of the top layer update; all three draw, pass by pass.
TEST(MenuListTest, OnlyTheTopLayerUpdatesAndEveryStackedScreenDraws)
{
    // The listed indexes are left without a screen, since SetMenu below would refuse a taken slot.
    CTestMenuList menus({1, 2, 3});
    for (const int32_t n : {1, 2, 3})
        ASSERT_EQ(menus.SetMenu(std::make_unique<CBoxScreen>(float(n)), n), CEIHM_MenuList::kDone);
    menus.PushMenu(1, 1, 1);
    menus.PushMenu(2, 1, 1);
    menus.PushMenu(3, 1, 1);
    // Screen 2 updates only because screen 3 now shares its layer; the time that each has spent in
    // its state shows which of them were updated.
    menus.GetMenu(3)->SetLayer(menus.GetMenu(2)->GetLayer()); // shares the layer below it
    menus.Update(0.1f);
    EXPECT_FLOAT_EQ(menus.GetMenu(1)->GetStateTime(), 0.0f) << "layer 0 waits";
    EXPECT_FLOAT_EQ(menus.GetMenu(2)->GetStateTime(), 0.1f);
    EXPECT_FLOAT_EQ(menus.GetMenu(3)->GetStateTime(), 0.1f);

    // Recording is limited to the inner block, so the list holds just the boxes of one Draw.
    menutest::CRecordingDraw draw;
    {
        menutest::CRecordingDrawScope scope(draw);
        menus.Draw();
    }
    std::vector<std::pair<float, float>> boxes;
    for (const auto& q : draw.quads)
        boxes.push_back({q.x, q.y});
    // The passes are the outer order and the stack the inner one: every main box comes before the
    // first pop-up box, so a pop-up of the lowest screen still covers the main part of the
    // highest.
    const std::vector<std::pair<float, float>> expected = {{1, 0}, {2, 0}, {3, 0}, {1, 1}, {2, 1},
                                                           {3, 1}, {1, 2}, {2, 2}, {3, 2}};
    EXPECT_EQ(boxes, expected) << "main, pop-ups, overlay; each bottom to top";
    menus.ClearStack();
}

TEST(MenuListTest, BlockingAndTheConnectionScreenFollowTheStackedScreens)
{
    struct SCase
    {
        std::vector<int32_t> stack;
        bool bBlocking;
        bool bConnecting;
    };
    // One blocking screen is enough wherever it lies: 7 on top of two that do not block, or 43
    // underneath 19. Screen 52 is the one that also reports a connection in progress.
    const SCase cases[] = {
        {{}, false, false},
        {{19, 45}, false, false},
        {{19, 20, 21, 22, 27, 28, 29, 45, 56, 57}, false, false},
        {{19, 45, 7}, true, false},
        {{52}, true, true},
        {{43, 19}, true, false},
    };
    for (const SCase& c : cases)
    {
        CTestMenuList menus;
        // Forced, because each screen is pushed while the one before it is still opening.
        for (const int32_t n : c.stack)
            menus.PushMenu(n, 0, 1);
        EXPECT_EQ(menus.IsAnyOpenMenuBlocking(), c.bBlocking) << c.stack.size() << " screens";
        EXPECT_EQ(menus.IsConnecting(), c.bConnecting);
    }
}

// Typed characters and pastes reach the screens of the top layer only; a paste of any length is cut at
// the receiving text's capacity; a copy writes at most capacity - 1 bytes and a terminator.
TEST(MenuListTest, TextInputReachesTheTopLayerWithinItsBuffers)
{
    CTestMenuList menus({1, 2});
    ASSERT_EQ(menus.SetMenu(std::make_unique<CBoxScreen>(1.0f), 1), CEIHM_MenuList::kDone);
    ASSERT_EQ(menus.SetMenu(std::make_unique<CBoxScreen>(2.0f), 2), CEIHM_MenuList::kDone);
    // The casts hold because both slots were filled with box screens just above; the registry
    // keeps ownership, so the references are good only while it lives.
    auto& lower = static_cast<CBoxScreen&>(*menus.GetMenu(1));
    auto& top = static_cast<CBoxScreen&>(*menus.GetMenu(2));
    menus.SendToTopLayer(e_MenuMessageChar, nullptr, 1); // empty stack: nothing
    menus.PushMenu(1, 1, 1);
    menus.PushMenu(2, 1, 1);
    char c = 'a';
    menus.SendToTopLayer(e_MenuMessageChar, &c, 1);
    // A character message needs both a pointer and a size; these two lack one each, so a single
    // "a" remains from three sends.
    menus.SendToTopLayer(e_MenuMessageChar, nullptr, 1);
    menus.SendToTopLayer(e_MenuMessageChar, &c, 0);
    EXPECT_EQ(top.m_sText, "a");
    EXPECT_EQ(lower.m_sText, "");

    std::string sLong(5000, 'x');
    // A zero early in the paste shows that its length comes from the size given and not from a
    // terminator: stopping at the zero would leave 11 characters, not 64.
    sLong[10] = '\0';
    SMenuPasteText paste{sLong.data(), int32_t(sLong.size())};
    menus.SendToTopLayer(e_MenuMessagePaste, &paste, sizeof(paste));
    EXPECT_EQ(top.m_sText.size(), CBoxScreen::kTextCapacity);
    SMenuPasteText bad{nullptr, 30};
    menus.SendToTopLayer(e_MenuMessagePaste, &bad, sizeof(bad));
    SMenuPasteText negative{sLong.data(), -4};
    menus.SendToTopLayer(e_MenuMessagePaste, &negative, sizeof(negative));
    // Four bytes cannot hold the structure's pointer and its length, so the message must be
    // dropped before either is read.
    menus.SendToTopLayer(e_MenuMessagePaste, &paste, 4); // too short a message
    EXPECT_EQ(top.m_sText.size(), CBoxScreen::kTextCapacity);

    char aBuffer[16];
    std::memset(aBuffer, '#', sizeof(aBuffer));
    // The request states 8 bytes although the array has 16. The second half keeps its '#' fill, so
    // a write past the stated capacity would show at index 8.
    SMenuTextBuffer request{aBuffer, 8};
    menus.SendToTopLayer(e_MenuMessageCopy, &request, sizeof(request));
    EXPECT_EQ(std::string(aBuffer), "axxxxxx") << "seven bytes and the terminator";
    EXPECT_EQ(aBuffer[8], '#') << "nothing past the capacity";
    menus.ClearStack();
}
} // namespace

// A screen takes its input only while it is fully open and the registry's top menu: not while it opens, not
// under another screen, not while it closes, and not for another index.
TEST(MenuList, AScreenIsOpenOnTopOnlyFullyOpenAndOnTop)
{
    menutest::CTestMenuList menus;
    CEIHM_Menu& screen = *menus.GetMenu(7);
    EXPECT_FALSE(screen.IsOpenOnTop(7)) << "not stacked";
    ASSERT_EQ(menus.PushMenu(7, 1, 0), CEIHM_MenuList::kPushDone);
    EXPECT_FALSE(screen.IsOpenOnTop(7)) << "opening";
    menus.Settle();
    EXPECT_TRUE(screen.IsOpenOnTop(7));
    EXPECT_FALSE(screen.IsOpenOnTop(8)) << "the top menu is another index";
    // Forced onto the stack and then settled, so screen 7 stays fully open but loses the top
    // place; that alone must stop its input.
    ASSERT_EQ(menus.PushMenu(50, 1, 1), CEIHM_MenuList::kPushDone);
    menus.Settle();
    EXPECT_FALSE(screen.IsOpenOnTop(7)) << "under another screen";
    // Takes 50 away at once, with no closing to wait for. Screen 7 never left its open state, so
    // it takes input again without another opening.
    ASSERT_TRUE(menus.TakeOffStack(50));
    EXPECT_TRUE(screen.IsOpenOnTop(7)) << "on top again";
    // No frame runs before the check, so it is the change of state that ends the input, not a
    // removal from the stack.
    screen.StartClosing();
    EXPECT_FALSE(screen.IsOpenOnTop(7)) << "closing";
    menus.ClearStack();
}
