// The raid joining buttons: the player a button stands for and its level, its caption's colours by whether
// it can be used, its origin following it, and the name cell opening the player's profile when pressed.
#include "ui/frontend/online/ButtonJoinRaid.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The profile opener is a lambda without captures, so the ids it receives are gathered here; the
// test that uses the list empties it first.
std::vector<uint64_t> s_opened; // main thread

TEST(ButtonJoinRaid, CaptionsOwnerAndOriginFollowTheButton)
{
    const GlyphCode kText[] = {'J', 'o', 'i', 'n', 0};
    CButtonJoinRaid button(232.0f, 308.0f, 310.0f, 60.0f);
    EXPECT_EQ(button.GetOwner(), CButtonJoinRaid::kNoOwner);
    button.SetOwner(3);
    button.SetLevel(12);
    button.SetCaption(kText, 30.0f, true, true);
    EXPECT_EQ(button.GetState(), e_ButtonState_Normal);
    EXPECT_EQ(button.GetCaption(e_ButtonState_Normal).nColour, CButtonJoinRaid::kEnabledColour);
    // The highlighted text is 5 larger than the size given (30 becomes 35), and the 310 wide
    // button leaves its text 300.
    EXPECT_FLOAT_EQ(button.GetCaption(e_ButtonState_Highlighted).fSize, 35.0f);
    EXPECT_FLOAT_EQ(button.GetCaption(e_ButtonState_Normal).fMaxWidth, 300.0f);
    // Only the first flag differs from the call above, and it alone turns the state and the colour
    // to disabled.
    button.SetCaption(kText, 30.0f, false, true);
    EXPECT_EQ(button.GetState(), e_ButtonState_Disabled);
    EXPECT_EQ(button.GetCaption(e_ButtonState_Disabled).nColour, CButtonJoinRaid::kDisabledColour);

    button.MoveTo(232.0f, 373.0f);
    EXPECT_FLOAT_EQ(button.GetOrigin().fY, 373.0f);
    EXPECT_FLOAT_EQ(button.GetCaption(e_ButtonState_Disabled).fY, 373.0f) << "the caption moved with it";
    // A negative width is held at 0, while the height is taken as given.
    button.SetSize(-5.0f, 40.0f);
    EXPECT_FLOAT_EQ(button.GetRect().fWidth, 0.0f);
    EXPECT_FLOAT_EQ(button.GetRect().fHeight, 40.0f);
    // Reset takes the owner away but keeps the level, still 12 from the call above.
    button.Reset();
    EXPECT_EQ(button.GetOwner(), CButtonJoinRaid::kNoOwner) << "a reset button stands for nobody";
    EXPECT_EQ(button.GetLevel(), 12);
}

TEST(ButtonJoinRaid, APressedNameOpensThePlayersProfileOnce)
{
    s_opened.clear();
    const auto previous = CButtonPlayerNameProfile::SetProfileOpener([](uint64_t nId) { s_opened.push_back(nId); });
    CButtonPlayerNameProfile name(232.0f, 308.0f, 310.0f, 60.0f);
    name.SetPlatformId(76561198000000009ull);
    name.SetState(e_ButtonState_Highlighted);
    EXPECT_TRUE(s_opened.empty()) << "lit, nothing opens";
    name.SetState(e_ButtonState_Pressed);
    // Back to normal first, so that the pad's press below is a new change of state; this step
    // opens nothing itself, as the list ends with two ids.
    name.SetStateFromMatrix(e_ButtonState_Normal);
    name.SetStateFromMatrix(e_ButtonState_Pressed);
    EXPECT_EQ(s_opened, (std::vector<uint64_t>{76561198000000009ull, 76561198000000009ull}))
        << "once by the pointer, once by the pad";
    CButtonPlayerNameProfile::SetProfileOpener(previous);
}
} // namespace
