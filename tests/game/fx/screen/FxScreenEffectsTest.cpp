// Screen effects: the swaying icon's swing and shake timing, and the game-over veil's colour and scroll.
#include "engine/render/frame/draw/SpriteBatch.h"
#include "game/fx/screen/FxScreenEffects.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/math/Random.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "engine/render/EngineExtensions/Screen/ScreenEffects.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/scene/material/Semantic.h"
#include "tests/engine/render/FrameFixture.h"
#include "tests/game/fx/FxPoolFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// Steps the swaying icon's two timers and checks the swing and shake they produce, draws the
// game-over veil and the developer blur and reads their vertices back, and runs the particle pool
// to count sparkle points and puffs. The icon tests work on a plain local struct and need no
// frame. The overlay tests need an open dynamic geometry frame and set the engine clock, which
// their fixture restores. The sparkle test turns a global switch on and has to leave it off.
TEST(SwayIcon, TheFirstUpdateStartsASwingAndAShakeAndSwingsAlternateSides)
{
    // A fixed seed makes each run repeat the same swings. The checks use ranges and signs, so they
    // do not depend on the particular numbers drawn.
    RandomSeed(1234);
    SSwayIcon icon;
    SSwayIcon::Init(&icon, 860.0f, 450.0f, 0.5f, 0.5f, 0x10000, 5);
    EXPECT_EQ(icon.m_fX, 860.0f);
    EXPECT_EQ(icon.m_fSwingTimeLeft, 0.0f);
    // Init leaves no swing time, so this first update starts a swing as well as a shake.
    SSwayIcon::Update(&icon, 0.02f);
    EXPECT_GE(icon.m_fShakePause, SSwayIcon::kShakePauseMin);
    EXPECT_LE(icon.m_fShakePause, SSwayIcon::kShakePauseMax);
    EXPECT_GE(icon.m_fShakeDuration, SSwayIcon::kShakeMin);
    EXPECT_LE(icon.m_fShakeDuration, SSwayIcon::kShakeMax);
    EXPECT_EQ(icon.m_nShakeSteps, 2);
    EXPECT_FLOAT_EQ(icon.m_fShakeAmplitude, -0.125f) << "the target was not above 0 when the shake began";
    // The new target is positive although the shake just begun has a negative amplitude: the shake
    // took its sign from the target as it was before this update chose a new one.
    EXPECT_GE(icon.m_fSwingTarget, 0.35f);
    EXPECT_LE(icon.m_fSwingTarget, 0.7f);

    // The swing waits while a shake runs; once both timers run out, the next target lies on the other side.
    const float fSwingLeft = icon.m_fSwingTimeLeft;
    // This step falls inside the running shake, so the swing timer must not move.
    SSwayIcon::Update(&icon, 0.1f);
    EXPECT_FLOAT_EQ(icon.m_fSwingTimeLeft, fSwingLeft) << "a shake holds the swing";
    float fPreviousTarget = icon.m_fSwingTarget;
    int nSwings = 0;
    // The limit of 2000 steps of 0.02 s, 40 s in all, ends the loop even if the swings stop
    // coming; the count after the loop then fails.
    for (int i = 0; i < 2000 && nSwings < 6; ++i)
    {
        SSwayIcon::Update(&icon, 0.02f);
        const float fAngle = SSwayIcon::CurrentAngle(&icon);
        // The largest target, 0.7, plus the shake amplitude, 0.125, bounds the angle at 0.825.
        EXPECT_LE(std::fabs(fAngle), 0.7f + 0.125f + 1e-4f);
        if (icon.m_fSwingTarget != fPreviousTarget)
        {
            ++nSwings;
            // The product is negative only when the two targets have opposite signs.
            EXPECT_LT(icon.m_fSwingTarget * fPreviousTarget, 0.0f) << "sides alternate";
            EXPECT_GE(std::fabs(icon.m_fSwingTarget), 0.35f);
            EXPECT_LE(std::fabs(icon.m_fSwingTarget), 0.7f);
            EXPECT_GE(icon.m_fSwingDuration, SSwayIcon::kSwingMin);
            EXPECT_LE(icon.m_fSwingDuration, SSwayIcon::kSwingMax);
            fPreviousTarget = icon.m_fSwingTarget;
        }
        // A timer still equal to its full duration has not been counted down yet. Later shakes
        // take their sign from the target that is current when they begin.
        if (icon.m_fShakeTimeLeft == icon.m_fShakeDuration) // a shake began this update
        {
            EXPECT_FLOAT_EQ(icon.m_fShakeAmplitude, icon.m_fSwingTarget > 0.0f ? 0.125f : -0.125f);
        }
    }
    EXPECT_EQ(nSwings, 6);
}

TEST(SwayIcon, AtTheEndOfASwingTheIconRestsOnItsTarget)
{
    SSwayIcon icon;
    SSwayIcon::Init(&icon, 0, 0, 1, 1, 0, 0);
    // The swing is set by hand, so no random number is involved. Time left counts down: 0.8 is the
    // start at -0.4, 0 is the end at 0.5, and 0.4 is halfway, (-0.4 + 0.5) / 2 = 0.05.
    icon.m_fPreviousAngle = -0.4f;
    icon.m_fSwingTarget = 0.5f;
    icon.m_fSwingDuration = 0.8f;
    struct SCase
    {
        float fTimeLeft, fAngle;
    } cases[] = {{0.8f, -0.4f}, {0.4f, 0.05f}, {0.0f, 0.5f}};
    for (const SCase& c : cases)
    {
        icon.m_fSwingTimeLeft = c.fTimeLeft;
        EXPECT_NEAR(SSwayIcon::CurrentAngle(&icon), c.fAngle, 1e-5f) << c.fTimeLeft;
        EXPECT_NEAR(icon.m_fCurrentAngle, c.fAngle, 1e-5f);
    }
    // A shake swings about the current angle and leaves it as it is.
    icon.m_fShakeDuration = icon.m_fShakeTimeLeft = 0.3f;
    icon.m_fShakeAmplitude = 0.125f;
    icon.m_nShakeSteps = 2;
    const float fAngle = SSwayIcon::CurrentAngle(&icon);
    EXPECT_GE(fAngle, 0.5f - 1e-5f);
    EXPECT_LE(fAngle, 0.625f + 1e-5f);
    EXPECT_FLOAT_EQ(icon.m_fCurrentAngle, 0.5f);
    EXPECT_EQ(SSwayIcon::Draw(&icon, false, 1.0f), nullptr) << "hidden: nothing drawn";
}

class GameOverTintTest : public FrameFixture
{
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        ResetBillboardViewBases();
        DynamicGeometry::BeginFrame();
    }
    void TearDown() override
    {
        if (DynamicGeometry::IsMapped())
            DynamicGeometry::EndFrame();
        SetEngineClockTime(m_fPreviousClock);
        FrameFixture::TearDown();
    }
    // Read when the fixture is constructed, before a test sets the clock, so TearDown can put the
    // old time back.
    float m_fPreviousClock = GetEngineClockTime();
};

TEST_F(GameOverTintTest, TheVeilTakesItsAlphaFromTheStrengthAndScrollsWithTheClock)
{
    SetEngineClockTime(10.0f);
    // The strength becomes the top byte over a fixed colour: 0.5 * 255 = 127.5 is cut to 0x7F, 7
    // is limited to 1, and NaN counts as 0.
    struct SCase
    {
        float fStrength;
        uint32_t nColour;
    } cases[] = {{0.0f, 0x00404080u}, {1.0f, 0xFF404080u}, {0.5f, 0x7F404080u}, {7.0f, 0xFF404080u}, {NAN, 0x00404080u}};
    for (const SCase& c : cases)
    {
        DrawCommand* pCommand = SpawnGameOverFx(c.fStrength);
        ASSERT_NE(pCommand, nullptr);
        // The payload of the sorted command is the dynamic draw, which holds the vertex streams.
        const auto* pDraw = static_cast<const DynamicDraw*>(pCommand->m_pPayload);
        ASSERT_EQ(pDraw->m_nVertexCount, 4);
        const auto* pColours =
            static_cast<const uint32_t*>(DynamicGeometry::Address(pDraw->m_apStreams[11], pDraw->m_aOffsets[11]));
        const auto* pUv =
            static_cast<const float*>(DynamicGeometry::Address(pDraw->m_apStreams[9], pDraw->m_aOffsets[9]));
        for (int v = 0; v < 4; ++v)
            EXPECT_EQ(pColours[v], ColourStreamWord(c.nColour)) << c.fStrength;
        // The second float is the first corner's vertical coordinate: 0.15 * 10 = 1.5, not wrapped
        // into 0 to 1.
        EXPECT_NEAR(pUv[1], 1.5f, 1e-4f) << "0.15 a second at 10 s";
        EXPECT_FLOAT_EQ(pCommand->m_fZ, 10.0f) << "10 ahead of the camera";
    }
}

// The developer view's depth blur: one strip of four screen corners in layer 25, opaque dark blue, drawn by
// the depth-blur effect, sorted far ahead of the camera.
TEST_F(GameOverTintTest, TheDeveloperBlurCoversTheScreenInLayer25)
{
    if (GetGameSemanticBase() < 0)
        GetGameSemanticList()->RegisterAll(); // as start-up does, once a process
    const DynamicDraw* pDraw = DrawDeveloperBlurOverlay();
    ASSERT_NE(pDraw, nullptr);
    EXPECT_EQ(pDraw->m_nVertexCount, 4);
    EXPECT_EQ(pDraw->m_nPrimitiveType, 1) << "one strip";
    EXPECT_EQ(pDraw->m_pfnCallback, &DrawBlurZOverlay);
    const auto* pPositions =
        static_cast<const float*>(DynamicGeometry::Address(pDraw->m_apStreams[0], pDraw->m_aOffsets[0]));
    const auto* pColours =
        static_cast<const uint32_t*>(DynamicGeometry::Address(pDraw->m_apStreams[11], pDraw->m_aOffsets[11]));
    // The corners are screen limits from -1 to 1 in strip order, so they can be compared exactly.
    const float aCorners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (int v = 0; v < 4; ++v)
    {
        EXPECT_EQ(pPositions[3 * v], aCorners[v][0]);
        EXPECT_EQ(pPositions[3 * v + 1], aCorners[v][1]);
        EXPECT_EQ(pColours[v], ColourStreamWord(0xFF404080u));
    }
    const void* pType = FindSemanticInList(pDraw->m_pParameters, EngineSemantic(e_EngineTransparencyType));
    ASSERT_NE(pType, nullptr);
    float fType = 0.0f;
    std::memcpy(&fType, pType, sizeof(fType));
    EXPECT_EQ(fType, 1.0f);
    DynamicGeometry::EndFrame();
    DrawList::Get()->PublishFrame();
    EXPECT_TRUE(DrawList::Get()->HasCommands(e_DrawLayers, DrawLayerBit(25)));
    // Opens a frame again after the publish; TearDown finds it mapped and ends it.
    DynamicGeometry::BeginFrame();
}

using ScreenSparkleTest = FxPoolFixture;

// The sparkle source adds a point every 0.05 s of effect time while the switch is on, nothing while it is
// off; its points never draw. The debug puff takes one point and shows nothing.
TEST_F(ScreenSparkleTest, TheSourceFillsThePointListOnlyWhileTheSwitchIsOn)
{
    // The switch is global, so the test first makes sure that no earlier test left it on.
    ASSERT_FALSE(IsScreenSparkle());
    ASSERT_NE(SpawnScreenSparkleSource(), nullptr);
    // Effect time advances 0.05 s an update, exactly the source's interval, so each update with
    // the switch on is worth one point.
    CFxManager::Get().SetFrameTime(0.05f, false);
    for (int i = 0; i < 4; ++i)
        m_pPool->Update(0.05f);
    EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListParticles), 1) << "switch off: the source alone";
    SetScreenSparkle(true);
    for (int i = 0; i < 4; ++i)
        m_pPool->Update(0.05f);
    // Switched off before the counts are checked, so the later updates for the puff add no points.
    SetScreenSparkle(false);
    // The source itself plus four points from four updates.
    EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListParticles), 5);
    EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListSprites), 0) << "nothing drawn";

    const float aPoint[3] = {1, 2, 3};
    // A life of zero or NaN is refused with null and takes no place in the list.
    EXPECT_EQ(m_pPool->SpawnPuff(aPoint, 400.0f, 0xFF808080u, 0.0f, 15.0f), nullptr) << "no life, no puff";
    EXPECT_EQ(m_pPool->SpawnPuff(aPoint, 400.0f, 0xFF808080u, NAN, 15.0f), nullptr);
    SFxParticle* pPuff = m_pPool->SpawnPuff(aPoint, 400.0f, 0xFF808080u, 0.3f, 15.0f);
    ASSERT_NE(pPuff, nullptr);
    EXPECT_EQ(pPuff->m_fLife, 0.3f);
    // Seven updates make 0.35 s, just past the life of 0.3 s, so rounding in the sum cannot keep
    // the puff alive.
    for (int i = 0; i < 7; ++i)
        m_pPool->Update(0.05f);
    EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListParticles), 5) << "the puff is gone after its life";
}
} // namespace
