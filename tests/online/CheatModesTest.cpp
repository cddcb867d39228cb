/*
 * Plays the cheat-modes dialog from a script instead of a window and checks which cheats change.
 * Run installs a scripted back-end, opens the dialog through it and returns the dialog's answer.
 * The cheats and the back-end are global state, so the fixture copies the cheats before a test and
 * puts them back after it. The last test drives RunModalDialog directly with a template of its
 * own.
 */
#include "online/CheatModes.h"
#include "platform/ModalDialog.h"

#include <gtest/gtest.h>

namespace
{
// Runs the dialog with the scripted steps; the cheats and the back-end are put back afterwards.
class CheatModesTest : public ::testing::Test
{
protected:
    void SetUp() override { m_Saved = GetCheatModes(); }
    void TearDown() override
    {
        GetCheatModes() = m_Saved;
        SetDialogBackend(nullptr);
    }
    int32_t Run(std::vector<SDialogStep> steps)
    {
        // The back-end lives on this stack frame while the dialog code holds a pointer to it, so
        // it must be taken out again before the return.
        CScriptedDialogBackend backend(std::move(steps));
        SetDialogBackend(&backend);
        const int32_t nResult = RunCheatModesDialog();
        SetDialogBackend(nullptr);
        return nResult;
    }
    SCheatModes m_Saved;
};
} // namespace

TEST_F(CheatModesTest, OkReadsTheBoxesCancelLeavesThem)
{
    GetCheatModes() = SCheatModes{};
    GetCheatModes().bNoNpcProcess = 1;
    EXPECT_EQ(Run({{e_CheatSetAll}, {e_CheatConstantFrameRate}, {e_CheatFrameRate, "-30"}, {e_CheatOk}}), 1);
    const SCheatModes& cheats = GetCheatModes();
    EXPECT_EQ(cheats.bInfiniteLife, 1);
    EXPECT_EQ(cheats.bIgnoreHit, 1);
    EXPECT_EQ(cheats.bNoDeathWhenEnergyOver, 1);
    EXPECT_EQ(cheats.bConstantFrameRate, 1);
    EXPECT_EQ(cheats.bNoNpcProcess, 1) << "the box starts from the flag";
    EXPECT_EQ(cheats.nFrameRate, -30);

    EXPECT_EQ(Run({{e_CheatReset}, {e_CheatNoNpcProcess}, {e_CheatFrameRate, "60"}, {e_CheatCancel}}), 2);
    EXPECT_EQ(GetCheatModes().bInfiniteLife, 1) << "Cancel reads nothing";
    EXPECT_EQ(GetCheatModes().nFrameRate, -30);

    // "12abc" is refused as a whole, not read as 12. The OK still answers 1 and applies the boxes
    // that Reset cleared.
    EXPECT_EQ(Run({{e_CheatReset}, {e_CheatFrameRate, "12abc"}, {e_CheatOk}}), 1);
    EXPECT_EQ(GetCheatModes().bInfiniteLife, 0);
    EXPECT_EQ(GetCheatModes().bIgnoreHit, 0);
    EXPECT_EQ(GetCheatModes().bNoDeathWhenEnergyOver, 0);
    EXPECT_EQ(GetCheatModes().bConstantFrameRate, 1) << "Reset leaves the other boxes";
    EXPECT_EQ(GetCheatModes().nFrameRate, -30) << "a frame rate that is no number is kept";
}

TEST_F(CheatModesTest, WithoutADisplayTheDialogAnswersCancel)
{
    GetCheatModes().bIgnoreHit = 0;
    EXPECT_EQ(RunCheatModesDialog(), 2);
    EXPECT_EQ(GetCheatModes().bIgnoreHit, 0);
}

TEST(ModalDialog, ADialogLeftOpenByTheScriptIsCancelledAndNumbersAreChecked)
{
    SDialogTemplate dialog;
    dialog.sCaption = "Test";
    dialog.controls = {{7, e_DialogNumberBox, "n"}, {8, e_DialogCheckBox, "c"}};
    // Neither step closes the dialog, so the script runs out and the answer is kDialogCancel. The
    // typed number is above the int32_t maximum of 2147483647.
    CScriptedDialogBackend backend({{8}, {7, "99999999999"}});
    SetDialogBackend(&backend);
    int nCommands = 0;
    EXPECT_EQ(RunModalDialog(dialog, [&](CModalDialog&, int32_t nMessage, int32_t) {
                  nCommands += nMessage == e_DialogCommand ? 1 : 0;
                  return true;
              }),
              kDialogCancel);
    SetDialogBackend(nullptr);
    ASSERT_NE(backend.GetLastDialog(), nullptr);
    EXPECT_TRUE(backend.GetLastDialog()->IsChecked(8));
    int32_t n = 5;
    EXPECT_FALSE(backend.GetLastDialog()->GetNumber(7, &n)) << "out of range";
    // Two steps and the forced end together deliver one command message.
    EXPECT_EQ(nCommands, 1);
}
