// The warning viewer: each kind fades in, stays and fades out as its machine says; the manager shows,
// retriggers, cancels and hides them, and the text warning draws its box and text at its opacity.
#include "ui/framework/popups/WarningManager.h"

#include "game/data/database/TextTable.h"
#include "tests/engine/foundation/text/FontTestBank.h"
#include "ui/RecordingDraw.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "engine/foundation/resources/FontIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using namespace ErrorViewer;

namespace
{
constexpr float kWarnStep = 0.05f; // seconds

class WarningManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { m_warnings.Create(); }
    // Updates for the time given, in steps; the time at which the kind was hidden (-1 when it stays).
    float RunFor(float fSeconds, int32_t nKind, bool bReshow = false)
    {
        const int nSteps = int(fSeconds / kWarnStep + 0.5f);
        for (int i = 1; i <= nSteps; ++i)
        {
            if (bReshow)
                m_warnings.Show(nKind);
            m_warnings.UpdateAll(kWarnStep, true);
            if (!m_warnings.IsShown(nKind))
                return float(i) * kWarnStep;
        }
        return -1.0f;
    }
    CWarningManager m_warnings;
};

TEST_F(WarningManagerTest, ReleasedFadesInStaysAndFadesOutThenHides)
{
    GlyphCode aText[] = {10, 11, 12, 0};
    ASSERT_TRUE(m_warnings.ShowCustomText(aText, true));
    ASSERT_NE(m_warnings.IsShown(e_WarningCustom), nullptr);
    EXPECT_NEAR(RunFor(6.0f, e_WarningCustom), 5.0f, kWarnStep * 1.5f); // 1 s in, 3 s shown, 1 s out
}

TEST_F(WarningManagerTest, UnreleasedOrReshownEveryFrameStays)
{
    ASSERT_NE(m_warnings.Show(e_WarningStorageFull), nullptr);
    EXPECT_LT(RunFor(20.0f, e_WarningStorageFull), 0.0f); // never released
    EXPECT_EQ(m_warnings.GetOpacity(e_WarningStorageFull), 1.0f);

    GlyphCode aText[] = {10, 0};
    ASSERT_TRUE(m_warnings.ShowCustomText(aText, true));
    for (int i = 0; i < 200; ++i) // 10 s, shown and released every frame
    {
        ASSERT_TRUE(m_warnings.ShowCustomText(aText, true));
        m_warnings.UpdateAll(kWarnStep, true);
    }
    EXPECT_NE(m_warnings.IsShown(e_WarningCustom), nullptr);
}

TEST_F(WarningManagerTest, AShowInTheFadeOutFadesInFromTheOpacityReached)
{
    auto* pWarning = dynamic_cast<CWarningCustom*>(m_warnings.Show(e_WarningCustom));
    ASSERT_NE(pWarning, nullptr);
    pWarning->Release();
    for (int i = 0; i < 17; ++i) // 0.25 s into the fade-out, in steps exact in binary
        m_warnings.UpdateAll(0.25f, true);
    ASSERT_EQ(pWarning->GetState(), CFadeStateMachine::e_FadingOut);
    EXPECT_NEAR(pWarning->GetOpacity(), 0.75f, 0.01f);
    ASSERT_EQ(m_warnings.Show(e_WarningCustom), pWarning); // retriggered, not released any more
    EXPECT_EQ(pWarning->GetState(), CFadeStateMachine::e_FadingIn);
    EXPECT_NEAR(pWarning->GetRemaining(), 0.25f, 0.01f);
    EXPECT_NEAR(pWarning->GetOpacity(), 0.75f, 0.01f);
    EXPECT_FALSE(pWarning->IsReleased());
    m_warnings.UpdateAll(0.25f, true);
    EXPECT_EQ(pWarning->GetState(), CFadeStateMachine::e_Shown);
    EXPECT_LT(RunFor(10.0f, e_WarningCustom), 0.0f); // not released: stays
}

TEST_F(WarningManagerTest, CancelFinishesAtTheNextUpdateAndTheAutoKindEndsByItself)
{
    ASSERT_NE(m_warnings.Show(e_WarningLoadInProgress), nullptr);
    RunFor(0.5f, e_WarningLoadInProgress);
    ASSERT_TRUE(m_warnings.Cancel(e_WarningLoadInProgress));
    EXPECT_NEAR(RunFor(1.0f, e_WarningLoadInProgress), kWarnStep, 0.001f);
    EXPECT_FALSE(m_warnings.Cancel(e_WarningLoadInProgress)); // not shown
    EXPECT_FALSE(m_warnings.Cancel(e_WarningHomeButtonDisabled)); // no command machine

    ASSERT_NE(m_warnings.Show(e_WarningHomeButtonDisabled), nullptr);
    EXPECT_NEAR(RunFor(6.0f, e_WarningHomeButtonDisabled), 5.0f, kWarnStep * 1.5f);

    // Kinds without an object, and a manager not created yet.
    EXPECT_EQ(m_warnings.Show(-1), nullptr);
    EXPECT_EQ(m_warnings.Show(e_WarningKindCount), nullptr);
    CWarningManager empty;
    EXPECT_EQ(empty.Show(e_WarningCustom), nullptr);
    EXPECT_FALSE(empty.ShowCustomText(nullptr, true));
}

TEST_F(WarningManagerTest, TheTextWarningDrawsAHalfAlphaBoxAtTheTopCentreHalfWayIntoItsFadeIn)
{
    menutest::CRecordingDraw draw;
    menutest::CRecordingDrawScope scope(draw);
    GlyphCode aText[] = {10, 11, 0};
    ASSERT_TRUE(m_warnings.ShowCustomText(aText, true));
    for (int i = 0; i < 10; ++i) // 0.5 s: the last update draws at 0.45, the machine is then at 0.5
        m_warnings.UpdateAll(kWarnStep, true);
    draw.quads.clear();
    draw.texts.clear();
    m_warnings.UpdateAll(0.0f, true);
    ASSERT_EQ(draw.quads.size(), 1u);
    const auto& box = draw.quads[0];
    EXPECT_NEAR(box.x + box.w * 0.5f, 960.0f, 0.01f);
    EXPECT_NEAR(box.y + box.h * 0.5f, 30.0f, 0.01f);
    EXPECT_GE(box.w, 50.0f);
    EXPECT_EQ(box.nColour >> 24, uint32_t(int(0.5f * 0.65f * 255.0f)));
    ASSERT_EQ(draw.texts.size(), 1u);
    EXPECT_EQ(draw.texts[0].nColour, (uint32_t(int(0.5f * 255.0f)) << 24) | kWarningTextColour);
}

// The load warning's line (text 0x1020000) is centred on the loading screen's centre line in both modes;
// over the frame it stands without a box. The text warning on the loading screen shows no line.
TEST_F(WarningManagerTest, TheLoadWarningShowsItsLineInBothModes)
{
    ASSERT_TRUE(FontTestBank::LoadCommon());
    ASSERT_NE(CTextTable::GetText(int32_t(kLoadInProgressText)), nullptr);
    menutest::CRecordingDraw draw;
    {
        menutest::CRecordingDrawScope scope(draw);
        ASSERT_NE(m_warnings.Show(e_WarningLoadInProgress), nullptr);
        GlyphCode aText[] = {110, 111, 0};
        ASSERT_TRUE(m_warnings.ShowCustomText(aText, false));
        for (bool bMenuMode : {true, false})
        {
            draw.quads.clear();
            draw.texts.clear();
            m_warnings.UpdateOne(0.5f, bMenuMode, e_WarningLoadInProgress);
            m_warnings.UpdateOne(0.0f, bMenuMode, e_WarningCustom);
            ASSERT_EQ(draw.texts.size(), bMenuMode ? 2u : 1u) << bMenuMode;
            const auto& line = draw.texts[0];
            EXPECT_EQ(line.pText, CTextTable::GetText(int32_t(kLoadInProgressText)));
            float w = 0.0f, h = 0.0f;
            CEIHM_DrawInterface::MeasureText(line.pText, kDefaultFontId, kWarningFontSize, &w, &h);
            EXPECT_NEAR(line.x + w * 0.5f, kLoaderCentreX, 0.01f);
            EXPECT_NEAR(line.y, kWarningTop - (h * 0.5f + 4.0f), 0.01f);
            // Drawn before its update: at the start of its fade-in, then half-way.
            EXPECT_EQ(line.nColour >> 24, bMenuMode ? 0u : uint32_t(int(0.5f * 255.0f))) << bMenuMode;
            // Over the frame only the text warning's box; the loading screen's boxes go through the
            // sprite batch.
            EXPECT_EQ(draw.quads.size(), bMenuMode ? 1u : 0u) << bMenuMode;
        }
    }
    CBaseWarning::SetMenuMode(true);
    m_warnings.Create();
    FontTestBank::UnloadAll();
}

TEST_F(WarningManagerTest, TextOverTheCapacityIsCut)
{
    std::vector<GlyphCode> long_text(2000, GlyphCode(5));
    long_text.push_back(0);
    ASSERT_TRUE(m_warnings.ShowCustomText(long_text.data(), false));
    auto* pWarning = static_cast<CWarningCustom*>(m_warnings.IsShown(e_WarningCustom));
    ASSERT_NE(pWarning, nullptr);
    int n = 0;
    while (pWarning->GetText()[n] != 0)
        ++n;
    EXPECT_EQ(n, kWarningTextCapacity - 1);
}

TEST_F(WarningManagerTest, SaveAndLoadWarningsHoldTheBusyFlagWhileShown)
{
    std::atomic<uint32_t> nBusy{0};
    CBaseWarning::SetBusyHook([&nBusy](uint32_t nFlag, bool bSet) {
        if (bSet)
            nBusy.fetch_or(nFlag);
        else
            nBusy.fetch_and(~nFlag);
    });
    auto* pSave = dynamic_cast<CFadeCommandStateMachine*>(m_warnings.Show(e_WarningSaveInProgress));
    ASSERT_NE(pSave, nullptr);
    EXPECT_EQ(nBusy.load(), kWarningBusyFlag);
    pSave->Release();
    RunFor(6.0f, e_WarningSaveInProgress);
    EXPECT_EQ(m_warnings.IsShown(e_WarningSaveInProgress), nullptr);
    EXPECT_EQ(nBusy.load(), 0u);
    CBaseWarning::SetBusyHook(nullptr);
}

// The save warning's icon is the swaying icon at (860, 450), half size: while the warning shows, it swings
// from one side to the other and stays within its swing and shake.
TEST_F(WarningManagerTest, TheSaveWarningsIconSwaysFromSideToSide)
{
    auto* pSave = dynamic_cast<CWarningSaveInProgress*>(m_warnings.Show(e_WarningSaveInProgress));
    ASSERT_NE(pSave, nullptr);
    const SSwayIcon& icon = pSave->GetIcon();
    EXPECT_FLOAT_EQ(icon.m_fX, 860.0f);
    EXPECT_FLOAT_EQ(icon.m_fY, 450.0f);
    EXPECT_FLOAT_EQ(icon.m_fScaleX, 0.5f);
    EXPECT_EQ(icon.m_nBlend, 5);
    float fLow = 0.0f, fHigh = 0.0f;
    for (int i = 0; i < 400; ++i) // 10 s in the loader's mode, never released
    {
        m_warnings.UpdateOne(0.025f, false, e_WarningSaveInProgress);
        fLow = std::min(fLow, icon.m_fCurrentAngle);
        fHigh = std::max(fHigh, icon.m_fCurrentAngle);
    }
    EXPECT_NE(m_warnings.IsShown(e_WarningSaveInProgress), nullptr);
    EXPECT_LT(fLow, -0.3f);
    EXPECT_GT(fHigh, 0.3f);
    EXPECT_GE(fLow, -0.7f - 0.125f);
    EXPECT_LE(fHigh, 0.7f + 0.125f);
    m_warnings.Cancel(e_WarningSaveInProgress);
    m_warnings.UpdateOne(0.025f, false, e_WarningSaveInProgress);
}

// The loading-screen thread updates kinds 1 and 2 while the main thread shows and updates the others.
TEST_F(WarningManagerTest, TheLoadingThreadAndTheFrameShareTheManager)
{
    std::atomic<bool> bStop{false};
    std::thread loader([this, &bStop] {
        while (!bStop.load())
        {
            m_warnings.UpdateOne(kWarnStep, false, e_WarningSaveInProgress);
            m_warnings.UpdateOne(kWarnStep, false, e_WarningHomeButtonDisabled);
            std::this_thread::yield();
        }
    });
    GlyphCode aText[] = {10, 0};
    for (int i = 0; i < 500; ++i)
    {
        m_warnings.Show(i % 2 ? e_WarningSaveInProgress : e_WarningHomeButtonDisabled);
        m_warnings.ShowCustomText(aText, true);
        m_warnings.UpdateAll(kWarnStep, true);
        m_warnings.Cancel(e_WarningSaveInProgress);
    }
    bStop.store(true);
    loader.join();
    EXPECT_NE(m_warnings.IsShown(e_WarningCustom), nullptr);
}

} // namespace
