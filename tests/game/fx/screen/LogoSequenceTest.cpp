// The start-up logos: the stages and phases in their order with the reveal images and sounds, busy through
// both logos however early the load ends, the loading animation waiting for the load and its frames; and
// the loading overlay's fade in, shown, fade out, a load ending during the fade-in, its black fade and the
// sheets' frame rectangles.
#include "engine/foundation/input/KeyboardFakeInput.h"
#include "engine/foundation/input/PaddleManager.h"
#include "game/fx/screen/LoadingOverlay.h"
#include "game/fx/screen/LogoSequence.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
// Steps the start-up logos and the loading overlay by hand, with chosen time steps and a flag
// saying whether the load is done, and checks stage, state, image, colour and alpha between the
// steps. The skip latches are static and outlive a sequence, so the fixture clears them before and
// after each logo test. The overlay tests need no latches and use plain tests. An object built on
// the stack is the one that Get returns.
class LogoSequenceTest : public ::testing::Test
{
protected:
    void SetUp() override { CLogoSequence::ClearSkipLatches(); }
    void TearDown() override { CLogoSequence::ClearSkipLatches(); }
};

TEST_F(LogoSequenceTest, BothLogosAndTheAnimationRunInOrderEvenWhenTheLoadIsDoneAtOnce)
{
    CLogoSequence logos;
    EXPECT_EQ(CLogoSequence::Get(), &logos);
    EXPECT_FALSE(CLogoSequence::IsSkipHeld()) << "no players, no skip";
    // Both lists start with the values before the first update, so the opening phase and image are
    // recorded too.
    std::vector<std::pair<int32_t, int32_t>> phases = {{logos.m_nStage, logos.m_nState}};
    std::vector<int32_t> images = {logos.GetShownImage()};
    constexpr float dt = 0.05f;
    float fTime = 0.0f;
    bool bBusy = true;
    // The 30 s limit ends the loop should the sequence stay busy for good.
    while (bBusy && fTime < 30.0f)
    {
        bBusy = logos.Update(dt, true);
        fTime += dt;
        // Only a change is stored, so a phase lasting many steps appears once.
        if (phases.back() != std::make_pair(logos.m_nStage, logos.m_nState))
            phases.emplace_back(logos.m_nStage, logos.m_nState);
        if (logos.m_nStage != CLogoSequence::e_LoadingAnimation && images.back() != logos.GetShownImage())
            images.push_back(logos.GetShownImage());
        if (logos.m_nStage != CLogoSequence::e_LoadingAnimation)
        {
            EXPECT_TRUE(bBusy) << "every logo step is busy";
        }
        // Checked on every step, the logo stages included: the frame number stays within the
        // sheet's sixteen cells.
        EXPECT_GE(logos.GetAnimationFrame(), 0);
        EXPECT_LE(logos.GetAnimationFrame(), 15);
    }
    // Each logo passes through states 0 to 3. With the load already done, the animation goes from
    // 1 to 3, and no step ends in its state 2.
    const std::vector<std::pair<int32_t, int32_t>> kOrder = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2},
                                                             {1, 3}, {2, 0}, {2, 1}, {2, 3}};
    EXPECT_EQ(phases, kOrder);
    const std::vector<int32_t> kImages = {0x0F010002, 0x0F010003, 0x0F010004, 0x0F010005, 0x0F010006, 0x0F010007};
    EXPECT_EQ(images, kImages);
    EXPECT_EQ(logos.m_nSoundsPlayed, 4) << "two reveals a logo";
    // 4.22 s the first logo, 3.22 s the second, 1 s of the animation's fade-in, then one waiting step.
    EXPECT_GE(fTime, 8.44f);
    // 4.22 + 3.22 + 1 = 8.44 s. The upper limit leaves 0.66 s, about thirteen steps of 0.05 s, for
    // the waiting step and for phases that end partway through a step.
    EXPECT_LE(fTime, 9.1f) << "each phase ends within a step of its time";
    EXPECT_FALSE(logos.Update(dt, true));
    EXPECT_EQ(logos.m_nState, CLogoSequence::e_FadeOut);
}

TEST_F(LogoSequenceTest, TheSkipIsHeldOnlyThroughABoundGoalAndAnUnboundOnePopsNoBox)
{
    inputtest::CFakeInputScope input;
    inputtest::CMessageRecorder messages;
    CPaddleManager pads;
    // Two numberings for one key: the fake backend takes the scan code, the link takes the key
    // number.
    constexpr int kScanA = 0x1E, kKeyA = 29;
    // Player 0's paddle knows another goal only (the bindings of a game without its data).
    ASSERT_TRUE(pads.SetLinkKeyboard(0, CLogoSequence::kSkipAction + 1, kKeyA));
    pads.SetPlayerPaddle(0, 0, 0);
    CLogoSequence logos;
    // The update and the query both run before the messages are checked, so a box from either
    // would show.
    logos.Update(0.05f, false);
    EXPECT_FALSE(CLogoSequence::IsSkipHeld());
    EXPECT_TRUE(messages.m_texts.empty()) << "the loading thread pops no message box for an unbound goal";

    // Bound and held (after a freshly linked key's 0.1 s): the skip is seen.
    ASSERT_TRUE(pads.SetLinkKeyboard(0, CLogoSequence::kSkipAction, kKeyA));
    pads.SetPlayerPaddle(0, 0, 0);
    input.m_backend.Key(kScanA, true);
    // Eight updates of 0.02 s make 0.16 s, enough to pass the 0.1 s.
    for (int i = 0; i < 8; ++i)
        pads.Update(0.02f);
    EXPECT_TRUE(CLogoSequence::IsSkipHeld());
    EXPECT_TRUE(messages.m_texts.empty());
}

TEST_F(LogoSequenceTest, TheAnimationWaitsForTheLoadAndTheOverlayColoursFollowThePhases)
{
    CLogoSequence logos;
    EXPECT_EQ(logos.m_nOverlayColour, 0xFF000000u) << "opaque black at the start";
    logos.Update(1.0f, false);
    // 255 x 0.5 = 127.5, cut to 127.
    EXPECT_EQ(logos.m_nOverlayColour >> 24, 127u) << "half way through the fade-in";
    EXPECT_EQ(logos.m_nOverlayColour & 0xFFFFFFu, 0u);
    // The loop stops on the step that enters the second logo, so the colour read next is the one
    // at the hand-over.
    while (logos.m_nStage != CLogoSequence::e_SecondLogo)
        logos.Update(0.05f, false);
    EXPECT_EQ(logos.m_nOverlayColour, 0xFFFFFFFFu) << "the first logo fades out to white";
    while (logos.m_nStage != CLogoSequence::e_LoadingAnimation)
        logos.Update(0.05f, false);
    // 10 s in all, far longer than the 1 s fade-in, so the animation has to be holding by the end.
    for (int32_t i = 0; i < 200; ++i)
        ASSERT_TRUE(logos.Update(0.05f, false)) << "busy while the level loads";
    EXPECT_EQ(logos.m_nState, CLogoSequence::e_Hold);
    EXPECT_TRUE(logos.Update(0.05f, true)) << "the step that sees the load done";
    // Not busy comes before finished: the update returns false all through the fade-out, so false
    // alone does not mean the sequence is over.
    EXPECT_FALSE(logos.Update(0.05f, true));
    while (logos.m_nState != CLogoSequence::e_Finished)
        EXPECT_FALSE(logos.Update(0.05f, true));
    logos.Draw(); // nothing in the finished state, with or without a batch
    EXPECT_FALSE(logos.IsRunning());
}

TEST(LoadingOverlayTest, FadesInShowsAndFadesOutOnceTheLoadIsDone)
{
    CLoadingOverlay overlay;
    EXPECT_EQ(CLoadingOverlay::Get(), &overlay);
    EXPECT_FALSE(overlay.Update(0.1f, false)) << "idle";
    overlay.Reset();
    EXPECT_TRUE(overlay.IsRunning());
    EXPECT_EQ(overlay.GetFadeAlpha(), 255);
    EXPECT_TRUE(overlay.Update(0.5f, false));
    // Half of the 1 s fade-in is left: 255 x 0.5 = 127.5, cut to 127.
    EXPECT_EQ(overlay.GetFadeAlpha(), 127);
    EXPECT_TRUE(overlay.Update(0.6f, false));
    EXPECT_EQ(overlay.m_nState, CLoadingOverlay::e_Shown);
    EXPECT_EQ(overlay.GetFadeAlpha(), 0);
    EXPECT_TRUE(overlay.Update(0.1f, false));
    // The step that sees the load done only starts the fade-out and is still busy.
    EXPECT_TRUE(overlay.Update(0.1f, true));
    EXPECT_EQ(overlay.m_nState, CLoadingOverlay::e_FadeOut);
    // This step and the next make only 0.3 s, so time from before them must count towards the 0.33
    // s.
    EXPECT_TRUE(overlay.Update(0.2f, true));
    EXPECT_FALSE(overlay.Update(0.1f, true)) << "0.33 s of fade";
    EXPECT_EQ(overlay.m_nState, CLoadingOverlay::e_Finished);
    // The fade-out ends on opaque black, the same alpha a reset starts from.
    EXPECT_EQ(overlay.GetFadeAlpha(), 255);
    EXPECT_FALSE(overlay.IsRunning());
}

TEST(LoadingOverlayTest, ALoadDoneDuringTheFadeInStillRunsItToTheEnd)
{
    CLoadingOverlay overlay;
    overlay.Reset();
    float fTime = 0.0f;
    while (overlay.Update(0.05f, true) && fTime < 10.0f)
        fTime += 0.05f;
    // The step that returns false is not added in the loop, hence the extra 0.05 s. The least time
    // is the 1 s fade-in plus the 0.33 s fade-out.
    EXPECT_GE(fTime + 0.05f, 1.33f);
    EXPECT_LE(fTime, 1.5f);
    EXPECT_EQ(overlay.m_nState, CLoadingOverlay::e_Finished);
    overlay.Reset();
    EXPECT_EQ(overlay.m_nState, CLoadingOverlay::e_FadeIn) << "the next load starts over";
}

TEST(LoadingOverlayTest, SheetFramesLieInTheirCellHalfATexelIn)
{
    // The sheet is 256 texels wide with four cells of 64 a row, and v runs downwards from 1. Frame
    // 5 is column 1, row 1, so u starts at 64 + 0.5 texels. Frames 16 and -1 lie outside the sheet
    // and give the cell of frame 0.
    const struct
    {
        int32_t nFrame;
        float u0, v0;
    } kCases[] = {{0, 0.5f / 256.0f, 1.0f - 0.5f / 256.0f},
                  {5, 64.5f / 256.0f, 1.0f - 64.5f / 256.0f},
                  {15, 192.5f / 256.0f, 1.0f - 192.5f / 256.0f},
                  {16, 0.5f / 256.0f, 1.0f - 0.5f / 256.0f},
                  {-1, 0.5f / 256.0f, 1.0f - 0.5f / 256.0f}};
    for (const auto& k : kCases)
    {
        float r[4];
        LoadingSheetFrame(k.nFrame, r);
        EXPECT_FLOAT_EQ(r[0], k.u0) << k.nFrame;
        EXPECT_FLOAT_EQ(r[1], k.v0) << k.nFrame;
        // 64 texels less half a one at either side leaves 63.
        EXPECT_FLOAT_EQ(r[2] - r[0], 63.0f / 256.0f);
        EXPECT_FLOAT_EQ(r[1] - r[3], 63.0f / 256.0f);
    }
    CLoadingOverlay::SetSpinnerPhase(0.99f);
    // 0.99 x 16 = 15.84, cut to 15.
    EXPECT_EQ(CLoadingOverlay::GetSpinnerFrame(), 15);
    // The phase is static, so it is put back for whatever runs next.
    CLoadingOverlay::SetSpinnerPhase(0.0f);
}
} // namespace
