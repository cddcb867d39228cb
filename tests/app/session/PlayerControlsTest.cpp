/*
 * Checks how player controls are read from XML text, saved again, and turned into links between
 * pads, keys, mouse buttons and numbered goals. The early tests load a sample text or fill the
 * live binding table by hand, then read back the table, the saved file, or the links that Apply
 * made in the paddle manager. Later ones go through the shell's create, poll and destroy steps
 * with a fake keyboard backend and a temporary folder. The current paddle manager, the controls'
 * session and data folder, the player options and the shell's controls are shared by all tests, so
 * much of the set-up and clean-up is about them.
 */
#include "app/AppTestSupport.h"
#include "tests/engine/foundation/input/KeyboardFakeInput.h"

#include "app/MainGame.h"
#include "app/session/PlayerControls.h"
#include "app/session/PlayerOptions.h"
#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/input/PaddleManager.h"
#include "game/entities/session/GameSession.h"
#include "game/player/character/Personnage.h"
#include "ui/framework/popups/WarningManager.h"

#include "online/account/AccountManager.h"

#include <gtest/gtest.h>

#include <vector>

#include <filesystem>
#include <memory>

using namespace apptest;
using namespace inputtest;

namespace
{
// Stands in for the game session and records what Apply tells it. Players 0 to m_nPlayers - 1
// count as active, so raising m_nPlayers to 2 is enough to make it a two-player session.
class CSessionRecorder final : public IControlsSession
{
public:
    int GetPlayerCount() const override { return m_nPlayers; }
    bool IsPlayerActive(int nPlayer) const override { return nPlayer < m_nPlayers; }
    void ClearInterfaceFlag() override { ++m_nFlagClears; }
    void SetCharacterKeyboardMouse(int nSlot, bool bKeyboardMouse) override { m_abKeyboardMouse[nSlot] = bKeyboardMouse; }
    int m_nPlayers = 1;
    int m_nFlagClears = 0;
    // The last mode given to each slot. False also covers a slot that was never told anything.
    bool m_abKeyboardMouse[4] = {};
};

// Mixes good entries with faulty ones: a repeated player, an unknown controller name, indices out
// of range (7, 300, -1), missing attributes, and a list of twelve buttons. Pad names count from
// one while controller numbers count from zero, so "paddle4" is controller 3.
const char* const kSample = R"(<?xml version="1.0"?>
<controls>
  <playerConfig index="0" controller="paddle2"/>
  <playerConfig controller="paddle4"/>
  <playerConfig index="2" controller="keyboard"/>
  <playerConfig index="3" controller="joystick"/>
  <playerConfig index="7" controller="keyboard"/>
  <playerConfig index="1"/>
  <keyboardConfig>
    <control index="4" value="29" type="0"/>
    <control index="5" value="4" type="1"/>
    <control index="300" value="1" type="0"/>
    <control value="2" type="0"/>
    <control index="6" value="33"/>
  </keyboardConfig>
  <paddleConfig>
    <control index="7"><button value="0"/><button value="2"/><button value="5"/></control>
    <control index="8"><button value="1"/><button value="2"/><button value="3"/><button value="4"/><button value="5"/><button value="6"/><button value="7"/><button value="8"/><button value="9"/><button value="10"/><button value="11"/><button value="12"/></control>
    <control index="-1"><button value="3"/></control>
    <control index="9"><button/></control>
  </paddleConfig>
</controls>)";

// Gives each test a fresh CControls and a one-player recorder session.
class PlayerControlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // CControls keeps only one session for all its instances, so the recorder has to be in
        // place before a test calls Apply.
        CControls::SetSession(&m_session);
        // The options outlive a test; without this reset, double controls switched on by one test
        // would carry over into the next.
        GetPlayerOptions() = SPlayerOptions{};
    }
    // The recorder dies with the fixture, so the shared pointer to it must be cleared first.
    void TearDown() override { CControls::SetSession(nullptr); }

    CSessionRecorder m_session;
    CControls m_controls;
};
} // namespace

// A faulty entry is passed over by itself: the load still succeeds, and what the entry would have
// set keeps its earlier value.
TEST_F(PlayerControlsTest, FileSetsControllersAndBindingsSkippingBadEntries)
{
    ASSERT_TRUE(m_controls.LoadFromText(kSample));
    // "paddle2" sets controller 1 first, then the later element's "paddle4" replaces it with 3.
    EXPECT_EQ(m_controls.GetPlayerController(0), 3); // the element without index is player 0 again
    EXPECT_EQ(m_controls.GetPlayerController(1), kControllerKeyboard); // its element lacks a controller
    EXPECT_EQ(m_controls.GetPlayerController(2), kControllerKeyboard);
    EXPECT_EQ(m_controls.GetPlayerController(3), 2); // an unknown name changes nothing
    const SKeyboardMap& keys = m_controls.m_Live.m_Keyboard;
    EXPECT_EQ(keys.m_anValue[4], 29);
    EXPECT_EQ(keys.m_anType[4], 0);
    EXPECT_EQ(keys.m_anValue[5], 4);
    EXPECT_EQ(keys.m_anType[5], 1);
    EXPECT_EQ(keys.m_anValue[6], 33);
    // A key without a type is still stored, with -1 as its type.
    EXPECT_EQ(keys.m_anType[6], -1);
    const SPadMap& pads = m_controls.m_Live.m_Pad;
    EXPECT_EQ(pads.m_anButtons[7][0], 0);
    EXPECT_EQ(pads.m_anButtons[7][2], 5);
    EXPECT_EQ(pads.m_anButtons[7][3], -1); // three buttons: the fourth entry stays -1
    EXPECT_EQ(pads.m_anButtons[8][9], 10); // ten buttons kept, the rest ignored
    // A button element without a value adds nothing, so the list of goal 9 stays empty.
    EXPECT_EQ(pads.m_anButtons[9][0], -1);
}

// A refused text must leave the settings exactly as they were, so the sample is loaded first and
// its values are looked for after each failure.
TEST_F(PlayerControlsTest, UnreadableFilesKeepEverySetting)
{
    ASSERT_TRUE(m_controls.LoadFromText(kSample));
    const std::string sample = kSample;
    // The fourth and fifth texts name the keyboard for player 0, so a loader that applied entries
    // before finding the fault would show up as a controller other than 3. The last holds a zero
    // byte after "<controls>"; c_str() makes the reader stop there, after 10 characters, leaving a
    // root element that is never closed.
    const std::string cases[] = {
        "",
        "not xml at all",
        sample.substr(0, sample.size() / 2), // cut in the middle
        "<other><playerConfig index=\"0\" controller=\"keyboard\"/></other>",
        "<controls><playerConfig index=\"0\" controller=\"keyboard\"></controls>",
        std::string("<controls>\0\x01\x02</controls>", 22),
    };
    for (const std::string& text : cases)
    {
        EXPECT_FALSE(m_controls.LoadFromText(text.c_str())) << text;
        EXPECT_EQ(m_controls.GetPlayerController(0), 3);
        EXPECT_EQ(m_controls.m_Live.m_Keyboard.m_anValue[4], 29);
        EXPECT_EQ(m_controls.m_Live.m_Pad.m_anButtons[7][1], 2);
    }
    // A null text and a missing file are reported as failures too, again with the bindings kept.
    EXPECT_FALSE(m_controls.LoadFromText(nullptr));
    CTempRunFolder folder;
    EXPECT_FALSE(m_controls.LoadFile(folder.File("missing.sax").c_str()));
    EXPECT_EQ(m_controls.m_Live.m_Keyboard.m_anValue[4], 29);
}

// Saves the sample's settings, checks the written text, then loads it into a second object and
// compares the two.
TEST_F(PlayerControlsTest, BindingTableRoundTripsThroughTheControlsFile)
{
    CTempRunFolder folder;
    // The folder is joined directly with "Save/Controls.sax", hence the slash at its end. It is
    // shared by all CControls objects, which is how the second one below finds the same file.
    CControls::SetDataFolder((folder.Path().string() + "/").c_str());
    ASSERT_TRUE(m_controls.LoadFromText(kSample));
    // A button list ends at its first -1, so goal 20 counts as empty whatever follows, and no
    // element with its index may appear in the file.
    m_controls.m_Live.m_Pad.m_anButtons[20][0] = -1;
    m_controls.m_Live.m_Pad.m_anButtons[20][1] = 6; // after the end of the list: not written
    ASSERT_TRUE(m_controls.Save());
    const std::filesystem::path file = folder.Path() / "Save" / "Controls.sax";
    ASSERT_TRUE(std::filesystem::exists(file));
    // No temporary file may be left beside the finished one.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "Save" / "Controls.sax.tmp"));
    const std::string text = ReadFileText(file.string());
    EXPECT_EQ(text.find("index=\"20\""), std::string::npos);
    EXPECT_NE(text.find("<playerConfig index=\"3\" controller=\"paddle3\"/>"), std::string::npos);
    EXPECT_NE(text.find("\n    <keyboardConfig>"), std::string::npos); // indented

    CControls loaded;
    ASSERT_TRUE(loaded.Load());
    for (int p = 0; p < kControlsPlayers; ++p)
        EXPECT_EQ(loaded.GetPlayerController(p), m_controls.GetPlayerController(p)) << p;
    for (int g = 0; g < kControlsGoals; ++g)
    {
        EXPECT_EQ(loaded.m_Live.m_Keyboard.m_anValue[g], m_controls.m_Live.m_Keyboard.m_anValue[g]) << g;
        // The type only has a meaning for a bound goal, so it is not compared where the value is
        // -1.
        if (m_controls.m_Live.m_Keyboard.m_anValue[g] >= 0)
        {
            EXPECT_EQ(loaded.m_Live.m_Keyboard.m_anType[g], m_controls.m_Live.m_Keyboard.m_anType[g]) << g;
        }
        const int32_t* want = m_controls.m_Live.m_Pad.m_anButtons[g];
        // Compares up to and including the closing -1. Goal 7 is checked as 0, 2, 5, -1 and then
        // left; a list that fills the whole row has no closing -1 and is ended by the button
        // count. Empty lists are skipped, since what lies behind their first entry is not saved.
        for (int b = 0; b < kControlsPadButtons && want[0] >= 0; ++b)
        {
            EXPECT_EQ(loaded.m_Live.m_Pad.m_anButtons[g][b], want[b]) << g << " " << b;
            if (want[b] < 0)
                break;
        }
    }
    // The stray 6 was dropped on saving, so it does not come back.
    EXPECT_EQ(loaded.m_Live.m_Pad.m_anButtons[20][1], -1);
    CControls::SetDataFolder("");
}

// A new CControls gives player 1 the keyboard and hands the pads to the others in order: 0, 1 and
// 2 for players 0, 2 and 3. A player number out of range has no controller, and only 0 to 3 are
// pad numbers.
TEST_F(PlayerControlsTest, DefaultsAndPlayerFlags)
{
    EXPECT_EQ(m_controls.GetPlayerController(0), 0);
    EXPECT_EQ(m_controls.GetPlayerController(1), kControllerKeyboard);
    EXPECT_EQ(m_controls.GetPlayerController(2), 1);
    EXPECT_EQ(m_controls.GetPlayerController(3), 2);
    EXPECT_EQ(m_controls.GetPlayerController(9), kControllerNone);
    EXPECT_FALSE(m_controls.GetPlayerFlag(0));
    EXPECT_TRUE(m_controls.GetPlayerFlag(4));
    EXPECT_TRUE(IsPadController(3));
    EXPECT_FALSE(IsPadController(4));
    EXPECT_FALSE(IsPadController(-1));
    EXPECT_EQ(m_controls.m_Live.m_Keyboard.m_anValue[0], -1);
    EXPECT_EQ(m_controls.m_nCustomised, 0);
}

namespace
{
// Tells whether a paddle has a given device button linked to a goal. Type and button must match in
// the same entry, as key 0 and pad button 0 share a number. A paddle that does not exist counts as
// having no link.
bool PaddleLinks(const CPaddleManager& pm, int nPaddle, int nGoal, int eType, int nButton)
{
    const CPaddleManager::SPaddle* p = pm.FindPaddle(nPaddle);
    if (!p)
        return false;
    for (int g = 0; g < p->m_nNumberOfTasks; ++g)
    {
        if (p->m_aGoals[g].m_nGoalId != nGoal)
            continue;
        for (int b = 0; b < p->m_aGoals[g].m_nButtonCount; ++b)
            if (p->m_aGoals[g].m_aeType[b] == eType && p->m_aGoals[g].m_anButton[b] == nButton)
                return true;
    }
    return false;
}
} // namespace

// With double controls on and one player in the session, player 0 gets the keyboard and mouse
// bindings on top of the pad's, and loses them once a second player joins.
TEST_F(PlayerControlsTest, DoubleControlsWithOnePlayerGivePlayerZeroPadAndKeys)
{
    CFakeInputScope input;
    // Creating the manager also makes it the current one that Apply looks up, so it must come
    // before Apply.
    auto pm = std::make_unique<CPaddleManager>();
    m_controls.m_Live.m_Pad.m_anButtons[0][0] = 0;      // goal 0: pad A
    m_controls.m_Live.m_Keyboard.m_anValue[0] = 29;     // and key 29
    m_controls.m_Live.m_Keyboard.m_anType[0] = 0;
    m_controls.m_Live.m_Keyboard.m_anValue[1] = 5;      // goal 1: mouse button 5
    m_controls.m_Live.m_Keyboard.m_anType[1] = 1;
    GetPlayerOptions().m_nDoubleControls = 1;
    m_controls.Apply(true);

    EXPECT_EQ(m_session.m_nFlagClears, 1);
    EXPECT_TRUE(m_controls.GetPlayerFlag(0));
    EXPECT_FALSE(m_controls.GetPlayerFlag(1));
    EXPECT_TRUE(PaddleLinks(*pm, 0, 0, CDevice::e_Type_Pad, 0));
    EXPECT_TRUE(PaddleLinks(*pm, 0, 0, CDevice::e_Type_Keyboard, 29));
    EXPECT_TRUE(PaddleLinks(*pm, 0, 1, CDevice::e_Type_Mouse, 5));
    EXPECT_TRUE(PaddleLinks(*pm, 0, 68, CDevice::e_Type_Keyboard, 47));
    // Player 1 uses the keyboard alone: arrows on goals 8-11, no pad buttons.
    EXPECT_TRUE(PaddleLinks(*pm, 1, 8, CDevice::e_Type_Keyboard, 120));
    // Goal 0 has a pad button in the table, but player 1's controller is the keyboard, so that
    // button is not linked for him.
    EXPECT_FALSE(PaddleLinks(*pm, 1, 0, CDevice::e_Type_Pad, 0));
    EXPECT_TRUE(m_session.m_abKeyboardMouse[1]);
    // Extra key links do not make player 0 a keyboard player: his own controller is still a pad.
    EXPECT_FALSE(m_session.m_abKeyboardMouse[0]);
    EXPECT_EQ(pm->GetNumberOfPlayers(), 4);

    // Minimum push pressures: 0.7 for the movement goals, 0.5 for the others.
    const CPaddleManager::SPlayerGoal* pGoal0 = pm->FindPlayerGoal(0, 0);
    ASSERT_NE(pGoal0, nullptr);
    // Pressures are held in thousandths, so 0.7 reads as 700.
    EXPECT_FLOAT_EQ(pGoal0->m_aLinked[0].m_sData.m_fMinPressureForPush, 700.0f);
    EXPECT_FLOAT_EQ(pm->FindPlayerGoal(0, 68)->m_aLinked[0].m_sData.m_fMinPressureForPush, 500.0f);

    // The key drives player 0's goal 0 once the new links' inhibit has run out.
    for (int i = 0; i < 4; ++i)
        pm->Update(0.033f);
    // The backend takes scan codes, which are one higher than the key numbers of the bindings:
    // 0x1E is 30, hence key 29.
    input.m_backend.Key(0x1E, true);
    pm->Update(0.033f);
    EXPECT_TRUE(pm->IsJustPressed(0, 0));

    // Two players in the session: no double controls.
    m_session.m_nPlayers = 2;
    // Applying again replaces the earlier links: key 29 must be gone from goal 0 while pad button
    // 0 stays.
    m_controls.Apply(false);
    EXPECT_FALSE(m_controls.GetPlayerFlag(0));
    EXPECT_FALSE(PaddleLinks(*pm, 0, 0, CDevice::e_Type_Keyboard, 29));
    EXPECT_TRUE(PaddleLinks(*pm, 0, 0, CDevice::e_Type_Pad, 0));
}

// Apply leaves before it touches the session when there is no manager. The first check makes sure
// that no earlier test left one behind.
TEST_F(PlayerControlsTest, ApplyWithoutManagerDoesNothing)
{
    ASSERT_EQ(CPaddleManager::Get(), nullptr);
    m_controls.Apply(true);
    EXPECT_EQ(m_session.m_nFlagClears, 0);
}

// Follows the input through its life: created, applied, polled while blocked, active and inactive,
// then destroyed.
TEST_F(PlayerControlsTest, ShellStepsMakeTheInputPollItAndEndIt)
{
    CFakeInputScope input;
    CTempRunFolder folder;
    CreatePlayerInput((folder.Path().string() + "/").c_str()); // no controls file: defaults
    CPaddleManager* pm = CPaddleManager::Get();
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(pm->GetDeviceCount(), 6);
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "Save"));
    // Creating the input only prepares the controls; the goals reach the manager with this call.
    GetControls().Apply(true);
    EXPECT_TRUE(pm->HasGoal(1, 17)); // the keyboard player's skip goal

    // Lets the inhibit of the new links run out, as otherwise the key press below would not count.
    for (int i = 0; i < 4; ++i)
        PollPlayerInput(0.033f, true);
    input.m_backend.Key(0x01, true); // Escape: key 0, goal 17 of the keyboard player
    // The menus' input-holding warning shown: the poll does nothing.
    ErrorViewer::CWarningManager& warnings = ErrorViewer::GetWarningManager();
    warnings.Create();
    ASSERT_NE(warnings.Show(ErrorViewer::CWarningManager::kInputHoldKind), nullptr);
    // The key is already down here, but a blocked poll does not read it. The press is therefore
    // not lost: the first active poll after the warning is gone reports it as just pressed.
    EXPECT_FALSE(PollPlayerInput(0.033f, true));
    EXPECT_FALSE(pm->IsJustPressed(1, 17));
    EXPECT_FALSE(PollPlayerInput(0.033f, false));
    ASSERT_TRUE(warnings.Cancel(ErrorViewer::CWarningManager::kInputHoldKind));
    warnings.UpdateAll(0.033f, true); // cancelled: finished and hidden at the next update
    EXPECT_EQ(warnings.IsShown(ErrorViewer::CWarningManager::kInputHoldKind), nullptr);
    // The count itself is not a valid kind, so nothing is shown for it.
    EXPECT_EQ(warnings.Show(ErrorViewer::e_WarningKindCount), nullptr);
    EXPECT_TRUE(PollPlayerInput(0.033f, true));
    EXPECT_TRUE(pm->IsJustPressed(1, 17));
    // Inactive: the keyboards only shift their state.
    PollPlayerInput(0.033f, false);
    // The key is still held in the backend, yet it reads as up after an inactive poll.
    EXPECT_FALSE(CKeyboardZozUre::Get(0)->IsDown(0));
    EXPECT_TRUE(pm->IsJustPressed(1, 17)); // button states wait for the next active poll

    // Takes the paddle manager and the keyboards with it.
    DestroyPlayerInput();
    EXPECT_EQ(CPaddleManager::Get(), nullptr);
    EXPECT_EQ(CKeyboardZozUre::GetCount(), 0);
    CControls::SetDataFolder("");
}

// The press-start screen puts the device that pressed start first: the controls file is written with the
// new order's controls and the controls are applied to the devices again.
TEST_F(PlayerControlsTest, PuttingADeviceFirstWritesAndAppliesTheControls)
{
    // These are the shell's own controls rather than the fixture's, so they are copied here and
    // put back at the end.
    const CControls previous = GetControls();
    CFakeInputScope input;
    CTempRunFolder folder;
    CreatePlayerInput((folder.Path().string() + "/").c_str()); // no controls file: defaults
    EXPECT_TRUE(IsInputConfigChanged());
    const std::filesystem::path file = folder.Path() / "Save" / "Controls.sax";
    ASSERT_FALSE(std::filesystem::exists(file));
    CPaddleManager* pm = CPaddleManager::Get();
    ASSERT_NE(pm, nullptr);
    EXPECT_FALSE(pm->HasGoal(1, 17)) << "not applied yet";

    CAccountManager::Get().MoveToFirst(0); // already first: the order stays, nothing is written
    EXPECT_FALSE(std::filesystem::exists(file));
    CAccountManager::Get().MoveToFirst(3);
    EXPECT_EQ(CAccountManager::Get().DeviceAt(0), 3);
    // The two devices change places. Moving the others down by one instead would leave device 2
    // here, not 0.
    EXPECT_EQ(CAccountManager::Get().DeviceAt(3), 0);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(pm->HasGoal(1, 17)) << "the keyboard player's skip goal, applied";
    CControls reread;
    EXPECT_TRUE(reread.LoadFile(file.string().c_str()));

    DestroyPlayerInput();
    // Without the input, a change of the order writes nothing.
    std::filesystem::remove(file);
    CAccountManager::Get().MoveToFirst(3);
    EXPECT_FALSE(std::filesystem::exists(file));
    // The account manager outlives the test, so its device order is put back as well.
    CAccountManager::Get().ResetDeviceOrder();
    CControls::SetDataFolder("");
    GetControls() = previous;
}

// A bare CControls has no key on goal 0, whereas creating the input without a file fills the table
// with default bindings. Both are looked at through the shell's live set.
TEST_F(PlayerControlsTest, WithoutAControlsFileTheScreensDefaultBindingsHold)
{
    const CControls previous = GetControls();
    CFakeInputScope input;
    CTempRunFolder folder;
    CreatePlayerInput((folder.Path().string() + "/").c_str());
    const SControlsBindingSet& live = GetControls().m_Live;
    struct SKeyCase
    {
        int nGoal, nKey, nType;
    };
    // Each case is goal, value, type, where type 0 is a key and 1 a mouse button. Goals 23 and 24
    // share one mouse button, and goal 5 is unbound, with -1 for both.
    for (const SKeyCase c : {SKeyCase{0, 16, 0}, SKeyCase{2, 31, 0}, SKeyCase{23, 10, 1}, SKeyCase{24, 10, 1},
                             SKeyCase{45, 15, 0}, SKeyCase{41, 45, 0}, SKeyCase{5, -1, -1}})
    {
        EXPECT_EQ(live.m_Keyboard.m_anValue[c.nGoal], c.nKey) << c.nGoal;
        EXPECT_EQ(live.m_Keyboard.m_anType[c.nGoal], c.nType) << c.nGoal;
    }
    // A goal driven by several pad buttons lists them in the layout's order.
    const std::vector<int32_t> skip(live.m_Pad.m_anButtons[17], live.m_Pad.m_anButtons[17] + 4);
    EXPECT_EQ(skip, (std::vector<int32_t>{0, 1, 7, -1}));
    const std::vector<int32_t> up(live.m_Pad.m_anButtons[8], live.m_Pad.m_anButtons[8] + 3);
    EXPECT_EQ(up, (std::vector<int32_t>{38, 34, -1}));
    EXPECT_EQ(live.m_Pad.m_anButtons[19][0], -1);
    DestroyPlayerInput();
    CControls::SetDataFolder("");
    GetControls() = previous;
}

// The file is well formed and would give player 0 the keyboard; only its size, just over 2 MiB (2
// << 20 spaces), is a reason to refuse it. Controller 3 from the sample must remain.
TEST_F(PlayerControlsTest, OversizedFileIsRefused)
{
    ASSERT_TRUE(m_controls.LoadFromText(kSample));
    CTempRunFolder folder;
    const std::string path = folder.File("Controls.sax");
    std::string big = "<controls>";
    big.append(2u << 20, ' ');
    big += "<playerConfig index=\"0\" controller=\"keyboard\"/></controls>";
    WriteFileBytes(path, std::vector<uint8_t>(big.begin(), big.end()));
    EXPECT_FALSE(m_controls.LoadFile(path.c_str()));
    EXPECT_EQ(m_controls.GetPlayerController(0), 3);
}

// In a game the controls reach the session's local player of each pad: the keyboard player's character
// plays with keyboard and mouse, the pad player's does not.
TEST(PlayerControlsInGame, KeyboardModeReachesTheSessionsPlayerOfThatPad)
{
    CFakeInputScope input;
    auto pm = std::make_unique<CPaddleManager>();
    // Both earlier handlers are kept so that they can be put back at the end; this test runs
    // without the fixture and its recorder.
    IControlsSession* pPreviousControls = CControls::SetSession(nullptr);
    ISessionShell* pPreviousShell = CGameSession::SetShell(nullptr);
    InstallSessionShell();
    // A session that was already there belongs to someone else, so it is only destroyed below if
    // this test created it.
    const bool bHadSession = CGameSession::Get() != nullptr;
    CGameSession* pSession = CGameSession::Create();
    auto pFirst = std::make_unique<CPersonnage>();
    auto pSecond = std::make_unique<CPersonnage>();
    ASSERT_TRUE(pSession->AddPlayer(pFirst.get()));
    ASSERT_TRUE(pSession->AddPlayer(pSecond.get()));
    pFirst->SetPadIndex(0);
    pSecond->SetPadIndex(1);
    // Starts the pad player in the wrong mode, so the check below proves that Apply switches it
    // off and does not merely leave it alone.
    pFirst->SetKeyboardMouseMode(true);
    pSession->CountLocalPlayers();

    CControls controls;
    controls.SetPlayerController(0, 0);
    controls.SetPlayerController(1, kControllerKeyboard);
    controls.Apply(true);
    EXPECT_FALSE(pFirst->IsKeyboardMouseMode());
    EXPECT_TRUE(pSecond->IsKeyboardMouseMode());

    // The characters go before the session does, as each takes itself out of the session when
    // destroyed.
    pSecond.reset(); // leaves the session
    pFirst.reset();
    EXPECT_EQ(pSession->GetPlayerCount(), 0);
    if (!bHadSession)
        CGameSession::Destroy();
    CGameSession::SetShell(pPreviousShell);
    CControls::SetSession(pPreviousControls);
}
