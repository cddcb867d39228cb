// The warning viewer as the application wires it: the save transfer's progress line while it is busy and
// the save warning is not up, how the line goes when the transfer ends, and an achievement the platform
// does not know shown as the text warning. Stepped warning time.
#include "app/AppTestSupport.h"

#include "app/session/WarningShell.h"
#include "engine/foundation/text/GlyphText.h"
#include "net/session/SaveSync.h"
#include "online/stats/Trophy.h"
#include "tests/engine/foundation/text/FontTestBank.h"
#include "ui/framework/popups/WarningManager.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace ErrorViewer;

constexpr float kShellWarnStep = 0.05f; // seconds

class WarningShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Text.IsReady());
        InstallWarningViewer();
    }
    void TearDown() override
    {
        GetWarningManager().Create(); // every warning hidden again, a held busy flag given back
        UninstallWarningViewer();
    }
    static CWarningManager& Warnings() { return GetWarningManager(); }
    static const CWarningCustom* Custom() { return static_cast<const CWarningCustom*>(Warnings().IsShown(e_WarningCustom)); }
    // The text warning's line in 8-bit text (the test bank's 8-bit page maps byte b to glyph b + 100).
    static std::string CustomLine()
    {
        std::string out;
        const CWarningCustom* p = Custom();
        for (const GlyphCode* g = p ? p->GetText() : nullptr; g && *g; ++g)
            out += char(*g - FontTestBank::kCodeOffset);
        return out;
    }
    // Updates for the time given in steps; the time at which the text warning was hidden (-1: it stays).
    static float RunUntilHidden(float fSeconds)
    {
        for (int i = 1; i <= int(fSeconds / kShellWarnStep + 0.5f); ++i)
        {
            Warnings().UpdateAll(kShellWarnStep, true);
            if (!Custom())
                return float(i) * kShellWarnStep;
        }
        return -1.0f;
    }
    // The progress line ends with the percent (the caption before it is the text table's).
    static bool LineEndsWith(const std::string& tail)
    {
        const std::string line = CustomLine();
        return line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
    }
    static void Progress(bool bBusy, uint32_t nPercent)
    {
        auto& show = Network::CSaveSync::Get().m_ShowProgress;
        ASSERT_TRUE(show);
        show(bBusy, nPercent);
    }

    apptest::CTextCapture m_Text;
};

TEST_F(WarningShellTest, TheTransferShowsItsPercentWhileBusyThenTheLineFadesOut)
{
    for (uint32_t nPercent : {7u, 42u, 100u})
    {
        Progress(true, nPercent);
        Warnings().UpdateAll(kShellWarnStep, true);
    }
    EXPECT_TRUE(LineEndsWith(" 100%")) << CustomLine();
    Progress(true, 5);
    EXPECT_TRUE(LineEndsWith("   5%")) << CustomLine();
    for (int i = 0; i < 200; ++i) // 10 s busy: the line stays up
    {
        Progress(true, 60);
        Warnings().UpdateAll(kShellWarnStep, true);
    }
    ASSERT_NE(Custom(), nullptr);
    EXPECT_TRUE(LineEndsWith("  60%")) << CustomLine();
    EXPECT_EQ(Warnings().GetOpacity(e_WarningCustom), 1.0f);

    // The transfer ends: the last line stays its shown time, then fades out.
    Progress(false, 0);
    EXPECT_NEAR(RunUntilHidden(6.0f), 4.0f, kShellWarnStep * 1.5f);
}

TEST_F(WarningShellTest, WithTheSaveWarningUpTheLineIsNotShownAndGoesAtTheEnd)
{
    ASSERT_NE(Warnings().Show(e_WarningSaveInProgress), nullptr);
    Progress(true, 30);
    EXPECT_EQ(Custom(), nullptr);

    ASSERT_TRUE(Warnings().Cancel(e_WarningSaveInProgress));
    Warnings().UpdateAll(kShellWarnStep, true);
    ASSERT_EQ(Warnings().IsShown(e_WarningSaveInProgress), nullptr);
    Progress(true, 30);
    ASSERT_NE(Custom(), nullptr);
    EXPECT_TRUE(LineEndsWith("  30%")) << CustomLine();

    ASSERT_NE(Warnings().Show(e_WarningSaveInProgress), nullptr);
    Progress(false, 0);
    EXPECT_NEAR(RunUntilHidden(1.0f), kShellWarnStep, 0.001f); // cancelled: no fade-out
}

TEST_F(WarningShellTest, AnUnknownAchievementIsShownAsTheTextWarning)
{
    const CTrophy::FWarning pfnInstalled = CTrophy::SetWarningHandler(nullptr);
    CTrophy::SetWarningHandler(pfnInstalled);
    ASSERT_NE(pfnInstalled, nullptr);
    pfnInstalled("Achievement not configured: [ACH_WIN]: Winner");
    ASSERT_NE(Custom(), nullptr);
    EXPECT_EQ(CustomLine(), "Achievement not configured: [ACH_WIN]: Winner");
    EXPECT_NEAR(RunUntilHidden(6.0f), 5.0f, kShellWarnStep * 1.5f); // released: 1 s in, 3 s, 1 s out

    const std::string longLine(3000, 'x'); // cut to the warning's text
    pfnInstalled(longLine.c_str());
    EXPECT_EQ(CustomLine(), std::string(size_t(kWarningTextCapacity - 1), 'x'));
    pfnInstalled(nullptr);
    EXPECT_EQ(CustomLine(), "");
}

TEST(WarningShell, UninstallingGivesTheTrophyWarningBack)
{
    const CTrophy::FWarning pfnBefore = CTrophy::SetWarningHandler(nullptr);
    CTrophy::SetWarningHandler(pfnBefore);
    InstallWarningViewer();
    UninstallWarningViewer();
    EXPECT_EQ(CTrophy::SetWarningHandler(pfnBefore), pfnBefore);
    EXPECT_FALSE(Network::CSaveSync::Get().m_ShowProgress);
    GetWarningManager().Create();
}

} // namespace
