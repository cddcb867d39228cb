// A drag begins with a press over its area and lasts while the button is held; a press that began elsewhere
// does not become one by moving over the area.
#include "ui/framework/input/PointerDrag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct SDragCase
{
    const char* pszName;
    // Each frame: 'o' held over the area, 'x' held outside it, '.' released (over the area or not).
    const char* pszFrames;
    const char* pszDragging; // each frame: '1' dragging after it, '0' not
    const char* pszBegan;    // each frame: '1' a drag began in it
};

TEST(PointerDrag, BeginsWithAPressOverTheAreaAndLastsWhileHeld)
{
    const SDragCase cases[] = {
        {"a press over the area drags until the release", "ooo.", "1110", "1000"},
        {"the drag goes on outside the area", "oxx.", "1110", "1000"},
        {"a press outside does not drag over the area", "xoo.", "0000", "0000"},
        {"a new press over the area drags again", "o.o", "101", "101"},
        {"a press outside, released, then over the area", "x.o", "001", "001"},
        {"nothing held", "...", "000", "000"},
    };
    for (const SDragCase& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        CPointerDrag drag;
        std::string dragging, began;
        for (const char* p = c.pszFrames; *p; ++p)
        {
            const bool bBegan = drag.Update(*p != '.', *p == 'o');
            dragging += drag.IsDragging() ? '1' : '0';
            began += bBegan ? '1' : '0';
        }
        EXPECT_EQ(dragging, c.pszDragging);
        EXPECT_EQ(began, c.pszBegan);
    }
}

TEST(PointerDrag, ResetEndsTheDragAndTakesTheButtonAsUp)
{
    CPointerDrag drag;
    drag.Update(true, true);
    ASSERT_TRUE(drag.IsDragging());
    drag.Reset();
    EXPECT_FALSE(drag.IsDragging());
    EXPECT_TRUE(drag.Update(true, true)) << "a button still down after the reset begins a drag over the area";
}

TEST(PointerDrag, AButtonOutsideThePointersButtonsReadsNothing)
{
    CPointerDrag::SMouse mouse;
    EXPECT_FALSE(CPointerDrag::ReadMouse(-1, mouse));
    EXPECT_FALSE(CPointerDrag::ReadMouse(99, mouse));
    EXPECT_FALSE(mouse.bHeld);
}
} // namespace
