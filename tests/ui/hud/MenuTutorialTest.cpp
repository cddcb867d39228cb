// The tutorial pop-up: its panel sized from its lines, the keyboard-and-mouse texts, and the screen's
// life on the menu stack: the narrator on its first update, OK or back closing it, the game given back.
#include "ui/TestMenuList.h"
#include "ui/hud/MenuTutorial.h"

#include "engine/foundation/input/InputDevice.h"
#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/input/KeyboardFakeInput.h"
#include "engine/foundation/input/PaddleManager.h"
#include "game/data/database/TextTable.h"
#include "tests/engine/foundation/text/FontTestBank.h" // the text tests' font
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/menus/MenuList.h"
#include "game/entities/session/MainGameValues.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/entities/sound/InterfaceSounds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
constexpr float kFrame = 0.02f;
constexpr int kConfirmScan = 0x1C, kBackScan = 0x0E;

// A bank whose texts 0x1020002 to 0x1020004 are "ABAB", an empty line and "AB" (0x1020001 is the code
// page), then empty ones up to 0x102000F, a line of 40 letters, with the test font.
bool LoadTutorialTexts()
{
    InitResourceBanks();
    RegisterStandardResourceHandlers(1);
    CResourceFileWriter w(1);
    w.AddDataBlock("A", 2);
    std::vector<uint16_t> page(256);
    for (int b = 0; b < 256; ++b)
        page[size_t(b)] = uint16_t(b + FontTestBank::kCodeOffset);
    w.AddGlyphTable(page);
    w.AddDataBlock("ABAB", 5);
    w.AddDataBlock("", 1);
    w.AddDataBlock("AB", 3);
    for (int i = 0x5; i < 0xF; ++i)
        w.AddDataBlock("", 1);
    const std::string sLong(40, 'A');
    w.AddDataBlock(sLong.c_str(), uint32_t(sLong.size() + 1));
    w.AddFont(FontTestBank::MakeFont());
    const std::vector<uint8_t> bytes = w.Build();
    CMemoryResourceStream stream(bytes.data(), bytes.size());
    return LoadResourceStream(&stream, -1, -1);
}

TEST(MenuTutorialLayout, ThePanelFitsItsLinesAgainstTheLowerRight)
{
    ASSERT_TRUE(LoadTutorialTexts());
    const CMenuTutorial::SLayout layout = CMenuTutorial::Layout(0x1020002);
    EXPECT_EQ(layout.nLineCount, 3) << "the empty line in the middle counts, the missing ones after do not";
    float fWidest = 0.0f, h = 0.0f;
    ASSERT_TRUE(CEIHM_DrawInterface::MeasureText(CTextTable::GetText(0x1020002), kDefaultFontId,
                                                 CMenuTutorial::kTextSize, &fWidest, &h));
    ASSERT_LT(fWidest, 150.0f);
    EXPECT_FLOAT_EQ(layout.fWidth, 150.0f + 40.0f) << "lines narrower than the button: the button's width";
    EXPECT_FLOAT_EQ(layout.fHeight, 50.0f + 30.0f + 3 * 22.0f * 1.5f + 40.0f);
    EXPECT_FLOAT_EQ(layout.x + layout.fWidth, 1920.0f);
    EXPECT_FLOAT_EQ(layout.y + layout.fHeight, 1000.0f);
    EXPECT_NEAR(layout.fButtonX - layout.x, (layout.fWidth - 150.0f) * 0.5f, 1e-3f) << "centred";
    EXPECT_FLOAT_EQ(layout.y + layout.fHeight - (layout.fButtonY + 50.0f), 10.0f);

    // A line wider than the button sets the width.
    const CMenuTutorial::SLayout wide = CMenuTutorial::Layout(0x102000F);
    EXPECT_EQ(wide.nLineCount, 1);
    ASSERT_TRUE(CEIHM_DrawInterface::MeasureText(CTextTable::GetText(0x102000F), kDefaultFontId,
                                                 CMenuTutorial::kTextSize, &fWidest, &h));
    ASSERT_GT(fWidest, 150.0f);
    EXPECT_FLOAT_EQ(wide.fWidth, fWidest + 40.0f);
    EXPECT_FLOAT_EQ(wide.x + wide.fWidth, 1920.0f);

    // No text at all: no line, the panel holds only its margins and the whole button, on the screen.
    const CMenuTutorial::SLayout empty = CMenuTutorial::Layout(0x1020FF0);
    EXPECT_EQ(empty.nLineCount, 0);
    EXPECT_FLOAT_EQ(empty.fWidth, 150.0f + 40.0f);
    EXPECT_GE(empty.fButtonX, empty.x);
    EXPECT_LE(empty.fButtonX + 150.0f, 1920.0f);
    FontTestBank::UnloadAll();
}

TEST(MenuTutorialLayout, FourTutorialsHaveKeyboardTexts)
{
    struct SCase
    {
        int32_t nTutorial;
        bool bKeyboard;
        int32_t nFirst;
    };
    const SCase kCases[] = {{10, true, 0x1023184}, {10, false, 0x102112A}, {22, true, 0x1024E1B},
                            {24, true, 0x102423B}, {13, true, 0x1024E26},  {0, true, 0x1021102},
                            {24, false, 0x1023F0A}, {25, false, -1},       {-1, true, -1}};
    for (const SCase& c : kCases)
        EXPECT_EQ(CMenuTutorial::GetFirstTextId(c.nTutorial, c.bKeyboard), c.nFirst)
            << c.nTutorial << " keyboard " << c.bKeyboard;
}

// What the screen asked of the shell.
struct SShellRecord
{
    std::vector<int32_t> states;
    std::vector<std::string> voices;
    int nStops = 0;
    std::vector<int32_t> sounds;
};
SShellRecord* s_pRecord = nullptr;

class MenuTutorialTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_pRecord = &m_record;
        CMenuTutorial::SShellHooks hooks;
        hooks.pfnSetMainGameState = [](int32_t nState) { s_pRecord->states.push_back(nState); };
        hooks.pfnPlayVoice = [](const char* pPath) { s_pRecord->voices.push_back(pPath); };
        hooks.pfnStopVoice = [] { ++s_pRecord->nStops; };
        hooks.pfnPlaySound = [](int32_t nSound) { s_pRecord->sounds.push_back(nSound); };
        m_previousHooks = CMenuTutorial::SetShellHooks(hooks);
        m_nController = CGameMenu::GetActiveController();
        ASSERT_TRUE(m_menus.Register(CMenuTutorial::kMenuIndex, CMenuTutorial::CreateScreen()));
        CGameMenu::InstallMenuPadGoals(*m_menus.GetInputStatus());
        CGameMenu::SetActiveController(0);
        ASSERT_TRUE(m_pads.SetLinkKeyboard(0, CMenuTutorial::kGoalConfirm, KeyOfScanCode(kConfirmScan)));
        ASSERT_TRUE(m_pads.SetLinkKeyboard(0, CMenuTutorial::kGoalCancel, KeyOfScanCode(kBackScan)));
        m_pads.SetPlayerPaddle(0, 0, 0);
        m_input.m_backend.m_bHasWindow = true;
        for (int i = 0; i < 6; ++i)
            m_pads.Update(kFrame); // a freshly linked key is inhibited for 0.1 s
    }
    void TearDown() override
    {
        CMenuTutorial::SetShellHooks(m_previousHooks);
        CGameMenu::SetActiveController(m_nController);
        s_pRecord = nullptr;
    }
    void Show(int32_t nTutorial)
    {
        CMenuTutorial::Get()->SetTutorial(nTutorial);
        m_menus.PushMenu(CMenuTutorial::kMenuIndex, 1, 0);
    }
    void Frame()
    {
        m_pads.Update(kFrame);
        m_menus.Update(kFrame);
    }
    // The opening or closing transition ends.
    void Settle()
    {
        for (int i = 0; i < 20; ++i)
            Frame();
    }
    void Press(int nScan)
    {
        m_input.m_backend.Key(nScan, true);
        Frame();
        m_input.m_backend.Key(nScan, false);
        for (int i = 0; i < 6; ++i)
            Frame();
    }
    bool Shown() const { return m_menus.IsMenuInStack(CMenuTutorial::kMenuIndex); }

    inputtest::CFakeInputScope m_input;
    CPaddleManager m_pads;
    menutest::CTestMenuList m_menus;
    SShellRecord m_record;
    CMenuTutorial::SShellHooks m_previousHooks;
    int32_t m_nController = 0;
};

TEST_F(MenuTutorialTest, TheNarratorReadsUntilOkGivesTheGameBack)
{
    Show(3);
    EXPECT_EQ(m_record.states, std::vector<int32_t>{IMainGameValues::e_StateMenu}) << "over the running game";
    Frame();
    ASSERT_EQ(m_record.voices.size(), 1u);
    EXPECT_EQ(m_record.voices[0], "Voices/TEXT_WDM2_ADDITIONAL_03_TUTORIAL_HUNGER_GAUGE_ALERT_01.ogg");
    Frame();
    EXPECT_EQ(m_record.voices.size(), 1u) << "read once";
    EXPECT_TRUE(Shown());

    Settle();
    Press(kConfirmScan);
    EXPECT_TRUE(m_record.states.back() != IMainGameValues::e_StatePlay) << "its closing transition plays first";
    Settle();
    EXPECT_FALSE(Shown());
    EXPECT_EQ(m_record.states.back(), IMainGameValues::e_StatePlay);
    EXPECT_EQ(m_record.nStops, 1) << "the narrator stops with the screen";
    EXPECT_TRUE(m_record.sounds.empty()) << "OK plays no back sound";
}

TEST_F(MenuTutorialTest, BackingOutPlaysItsSoundAndAScreenAboveKeepsTheInput)
{
    Show(17);
    Settle();
    // Another screen over the tutorial takes the presses.
    m_menus.PushMenu(7, 1, 1);
    Press(kBackScan);
    EXPECT_TRUE(Shown());
    m_menus.RemoveFromStack(7);
    Press(kBackScan);
    Settle();
    EXPECT_FALSE(Shown());
    EXPECT_EQ(m_record.sounds, std::vector<int32_t>{kInterfaceSoundClick});
    EXPECT_EQ(m_record.states.back(), IMainGameValues::e_StatePlay);
}

TEST_F(MenuTutorialTest, AnUnknownTutorialNeverHoldsTheGame)
{
    for (int32_t nTutorial : {25, -1})
    {
        m_record = {};
        Show(nTutorial);
        EXPECT_FALSE(Shown()) << nTutorial;
        EXPECT_TRUE(m_record.states.empty()) << "the game stays in play";
    }
}
} // namespace
