// The pause menu's developer screens: the building placement (64) steps through the building descriptions
// and hands the chosen one to the first player's placement; the NPC spawning (63) lists the NPC descriptions,
// spawns the chosen one and records it, and backing out of it reopens the pause menu.
#include "ui/camp/pause/MenuBuilding.h"
#include "ui/camp/pause/MenuSpawnNpc.h"

#include "ui/MenuInputTest.h"
#include "ui/RecordingDraw.h"
#include "ui/camp/pause/ButtonCrafting.h"
#include "ui/camp/pause/ButtonValidation.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "ui/framework/menus/MenuCodes.h"

#include <string>
#include <vector>

namespace developer_screens_test
{
// Drives the building placement and NPC spawning screens with simulated keys and mouse, and checks
// what they ask of the game. Both screens reach the game through shell hooks, which the fixture
// replaces with lambdas that read their lists from a shared record and write each request back to
// it. A test fills the record first, opens a screen, lets frames run, then compares the record
// with what was chosen. Counts in the record add up over a test, so later checks include the
// earlier steps.
constexpr int kLeftScan = 0x4B, kRightScan = 0x4D, kConfirmScan = 0x1C, kBackScan = 0x0E, kDownScan = 0x50;

// Holds both sides of the hooks: buildings, npcs and nSpawnAnswer are what they answer, the rest
// is what the screens asked for.
struct SDeveloperRecord
{
    std::vector<CMenuBuilding::SBuildingEntry> buildings;
    std::vector<std::string> npcs;
    std::vector<int32_t> placed;
    std::vector<int32_t> spawnAsked;
    // The id the spawn hook returns as the new entity; a test sets -1 for a spawn that fails.
    int32_t nSpawnAnswer = 500;
    std::vector<int32_t> registered;
    int nReturns = 0;
    int nPauseMenus = 0;
};
// The hook lambdas capture nothing, so they find the running test's record through this pointer.
// It is valid only between SetUp and TearDown.
SDeveloperRecord* s_pRecord = nullptr;

class MenuDeveloperScreensTest : public menutest::CMenuInputTest
{
protected:
    void SetUp() override
    {
        // Set before the hooks are installed, because they dereference it without a check.
        s_pRecord = &m_record;
        CMenuBuilding::SShellHooks building;
        building.pfnReturnToPlay = [] { ++s_pRecord->nReturns; };
        building.pfnPlaceBuilding = [](int32_t nId) {
            s_pRecord->placed.push_back(nId);
            return true;
        };
        // Copies the list as it stands at the call, so a test must fill the record before it opens
        // the screen.
        building.pfnListBuildings = [](std::vector<CMenuBuilding::SBuildingEntry>& out) { out = s_pRecord->buildings; };
        m_previousBuilding = CMenuBuilding::SetShellHooks(building);
        CMenuSpawnNpc::SShellHooks spawn;
        spawn.pfnReturnToPlay = [] { ++s_pRecord->nReturns; };
        spawn.pfnOpenPauseMenu = [] { ++s_pRecord->nPauseMenus; };
        spawn.pfnListDescriptions = [](std::vector<std::string>& out) { out = s_pRecord->npcs; };
        spawn.pfnSpawn = [](int32_t n) {
            s_pRecord->spawnAsked.push_back(n);
            return s_pRecord->nSpawnAnswer;
        };
        spawn.pfnRegisterSpawned = [](int32_t nId) { s_pRecord->registered.push_back(nId); };
        m_previousSpawn = CMenuSpawnNpc::SetShellHooks(spawn);
        SetUpInput({{CGameMenu::kGoalLeft, kLeftScan},
                    {CGameMenu::kGoalRight, kRightScan},
                    {CGameMenu::kGoalDown, kDownScan},
                    {CGameMenu::kGoalConfirm, kConfirmScan},
                    {CGameMenu::kGoalCancel, kBackScan}});
        ASSERT_TRUE(m_menus.Register(CMenuBuilding::kMenuIndex, CMenuBuilding::CreateScreen()));
        ASSERT_TRUE(m_menus.Register(CMenuSpawnNpc::kMenuIndex, CMenuSpawnNpc::CreateScreen()));
        CGameMenu::InstallMenuPadGoals(*m_menus.GetInputStatus());
    }
    void TearDown() override
    {
        // The earlier hooks go back before the pointer is cleared; a lambda called after that
        // would dereference null.
        CMenuBuilding::SetShellHooks(m_previousBuilding);
        CMenuSpawnNpc::SetShellHooks(m_previousSpawn);
        s_pRecord = nullptr;
        CMenuInputTest::TearDown();
    }
    void UpdateMenu() override { m_menus.Update(kFrame); }
    void Open(int32_t nMenu)
    {
        m_menus.PushMenu(nMenu, 1, 1);
        Settle();
    }
    // Enough frames for a screen to finish opening or closing and for a click's 0.05 s delay to
    // run out, so checks don't catch a transition halfway.
    void Settle()
    {
        for (int i = 0; i < 20; ++i)
            Frame();
    }
    bool IsOpen(int32_t nMenu) const { return m_menus.IsMenuInStack(nMenu); }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            Frame();
    }

    SDeveloperRecord m_record;
    CMenuBuilding::SShellHooks m_previousBuilding;
    CMenuSpawnNpc::SShellHooks m_previousSpawn;
};

TEST_F(MenuDeveloperScreensTest, BuildingArrowsWrapAndBuildPlacesTheChosenOne)
{
    m_record.buildings = {{11, "Workshop"}, {22, "Wall"}, {33, "Tower"}};
    Open(CMenuBuilding::kMenuIndex);
    CMenuBuilding& menu = *CMenuBuilding::Get();
    EXPECT_EQ(menu.GetDescriptionCount(), 3);
    EXPECT_EQ(menu.GetChoice(), 0);
    // The choice goes 0, 2, 0 with the two keys, then 1 with the code below, which is why building
    // 22 is the one placed.
    Press(kLeftScan);
    EXPECT_EQ(menu.GetChoice(), 2) << "back from the first description selects the last";
    Press(kRightScan);
    EXPECT_EQ(menu.GetChoice(), 0) << "forward from the last wraps to the first";
    menu.SelectMenu(CMenuBuilding::e_Button_Next);
    EXPECT_TRUE(IsOpen(CMenuBuilding::kMenuIndex)) << "the arrows keep the screen open";
    Press(kConfirmScan);
    Settle();
    EXPECT_FALSE(IsOpen(CMenuBuilding::kMenuIndex));
    // The hook gets the description's id, 22, not its index, 1.
    EXPECT_EQ(m_record.placed, (std::vector<int32_t>{22}));
    EXPECT_EQ(m_record.nReturns, 1);
    // Backing out places nothing and plays on.
    Open(CMenuBuilding::kMenuIndex);
    // The record isn't reset between openings: placed stays at one entry while the returns go from
    // 1 to 2.
    Press(kBackScan);
    Settle();
    EXPECT_FALSE(IsOpen(CMenuBuilding::kMenuIndex));
    EXPECT_EQ(m_record.placed.size(), 1u);
    EXPECT_EQ(m_record.nReturns, 2);
}

// The arrows are the interface's sprites 30 and 31 centred on (1030, 50) and (1556, 50), "Build" a
// validation button at (1225, 100), 200 x 50; the mouse steps the choice with the arrows and "Build" places
// the chosen building once the press's 0.05 s delay has run.
TEST_F(MenuDeveloperScreensTest, BuildingArrowsAreSpritesAndBuildAValidationButtonTheMouseUses)
{
    m_record.buildings = {{11, "Workshop"}, {22, "Wall"}, {33, "Tower"}};
    Open(CMenuBuilding::kMenuIndex);
    CMenuBuilding& menu = *CMenuBuilding::Get();
    const CEIHM_ButtonMatrix* pMatrix = menu.GetMatrix(0);
    ASSERT_NE(pMatrix, nullptr);
    // Row 0 holds the previous arrow, the next arrow and "Build" in columns 0 to 2. The cast gives
    // null for another kind of button, so it checks the type as well.
    const auto* pBuild = dynamic_cast<const CButtonValidation*>(pMatrix->GetButton(0, 2));
    ASSERT_NE(pBuild, nullptr);
    EXPECT_EQ(pBuild->code, CMenuBuilding::e_Button_Build);
    EXPECT_EQ(pBuild->GetRect().fX, 1225.0f);
    EXPECT_EQ(pBuild->GetRect().fWidth, 200.0f);
    EXPECT_FLOAT_EQ(pBuild->GetClickDelay(), 0.05f);
    struct SArrow
    {
        int32_t nColumn, nSprite;
        float x;
    };
    for (const SArrow& a : {SArrow{0, MenuSprites::kArrowPreviousKeys, 1030.0f}, SArrow{1, MenuSprites::kArrowNextKeys, 1556.0f}})
    {
        CEIHM_Button* pArrow = pMatrix->GetButton(0, a.nColumn);
        ASSERT_NE(pArrow, nullptr);
        // Must stop the test when there is no icon, since front() on an empty list is undefined.
        ASSERT_FALSE(pArrow->GetIcons(e_ButtonState_Normal).empty());
        const CEIHM_Button::SIcon& icon = pArrow->GetIcons(e_ButtonState_Normal).front();
        EXPECT_EQ(icon.nSprite, a.nSprite);
        EXPECT_TRUE(icon.bFromTable);
        EXPECT_EQ(icon.fX, a.x);
        EXPECT_EQ(icon.fY, 50.0f);
        EXPECT_GT(MenuSprites::GetAtlasCell(a.nSprite).nWidth, 0) << "the atlas holds its picture";
    }
    MouseAt(1556.0f, 50.0f);
    Click();
    // The click acts only after its delay, so a few frames pass before the choice is read or the
    // next click is made.
    Frames(5);
    EXPECT_EQ(menu.GetChoice(), 1) << "the next arrow";
    MouseAt(1030.0f, 50.0f);
    Click();
    Frames(5);
    // From 1 the first click goes to 0 and this one wraps to 2, the Tower with id 33.
    MouseAt(1030.0f, 50.0f);
    Click();
    Frames(5);
    EXPECT_EQ(menu.GetChoice(), 2) << "the previous arrow twice, wrapping";
    // The middle of "Build": 1225 + 200 / 2 and 100 + 50 / 2.
    MouseAt(1325.0f, 125.0f);
    Click();
    Settle();
    EXPECT_FALSE(IsOpen(CMenuBuilding::kMenuIndex));
    EXPECT_EQ(m_record.placed, (std::vector<int32_t>{33}));
}

TEST_F(MenuDeveloperScreensTest, WithoutBuildingDescriptionsTheArrowsAndBuildDoNothing)
{
    Open(CMenuBuilding::kMenuIndex);
    CMenuBuilding& menu = *CMenuBuilding::Get();
    // The record's building list is empty here. The codes are sent straight to the screen, so even
    // "Build" must neither call the hook nor close it.
    for (const int32_t nCode : {CMenuBuilding::e_Button_Previous, CMenuBuilding::e_Button_Next,
                                CMenuBuilding::e_Button_Build})
        menu.SelectMenu(nCode);
    Settle();
    EXPECT_TRUE(IsOpen(CMenuBuilding::kMenuIndex));
    EXPECT_EQ(menu.GetChoice(), 0);
    EXPECT_TRUE(m_record.placed.empty());
    // Back still works with an empty list and returns to play once.
    menu.SelectMenu(kMenuCodeBack);
    Settle();
    EXPECT_FALSE(IsOpen(CMenuBuilding::kMenuIndex));
    EXPECT_EQ(m_record.nReturns, 1);
}

TEST_F(MenuDeveloperScreensTest, SpawnListsEveryDescriptionSpawnsTheChosenOneAndBackReopensThePause)
{
    m_record.npcs = {"Walker", "Runner", "Brute"};
    Open(CMenuSpawnNpc::kMenuIndex);
    CMenuSpawnNpc& menu = *CMenuSpawnNpc::Get();
    ASSERT_EQ(menu.GetRowCount(), 3) << "as many rows as descriptions";
    EXPECT_EQ(menu.GetRowName(2), "Brute");
    // Rows are 50 apart: 120 / 50 falls in row 2, while 160 / 50 would be row 3, which three
    // descriptions don't fill.
    EXPECT_EQ(menu.RowAt(900.0f, CMenuSpawnNpc::kRowY + 120.0f), 2);
    EXPECT_EQ(menu.RowAt(900.0f, CMenuSpawnNpc::kRowY + 160.0f), -1) << "below the last row";
    Press(kBackScan);
    Settle();
    EXPECT_FALSE(IsOpen(CMenuSpawnNpc::kMenuIndex));
    EXPECT_EQ(m_record.nPauseMenus, 1) << "back returns to the pause menu";
    EXPECT_EQ(m_record.nReturns, 0) << "not to play";
    EXPECT_TRUE(m_record.spawnAsked.empty());

    Open(CMenuSpawnNpc::kMenuIndex);
    // The list opens on row 0, so one step down chooses index 1, the Runner.
    Press(kDownScan);
    Press(kConfirmScan);
    Settle();
    // The spawn hook is given the row's index; the id it answers, 500, is what gets registered.
    EXPECT_EQ(m_record.spawnAsked, (std::vector<int32_t>{1}));
    EXPECT_EQ(m_record.registered, (std::vector<int32_t>{500}));
    EXPECT_EQ(m_record.nReturns, 1);

    // No entity to be had: nothing recorded, play resumes all the same.
    m_record.nSpawnAnswer = -1;
    Open(CMenuSpawnNpc::kMenuIndex);
    // The reference from the first opening is used again, which relies on the registered screen
    // outliving its closing.
    menu.SelectMenu(0);
    Settle();
    // Still the one entry from the spawn before, while the returns rise from 1 to 2.
    EXPECT_EQ(m_record.registered.size(), 1u);
    EXPECT_EQ(m_record.nReturns, 2);
}

// The rows are list buttons: one per description at (810, 200 + 50 i), its panel and its name drawn in the
// list's clip zone, none past the last; the mouse's click spawns its row's NPC once the button's 0.05 s
// press delay has run.
TEST_F(MenuDeveloperScreensTest, SpawnRowsAreButtonsThatDrawTheirPanelsAndTakeTheMouse)
{
    m_record.npcs = {"Walker", "Runner", "Brute"};
    Open(CMenuSpawnNpc::kMenuIndex);
    CMenuSpawnNpc& menu = *CMenuSpawnNpc::Get();
    // Goes one past the three descriptions: button 3 exists and keeps its place in the spacing,
    // but is hidden.
    for (int32_t i = 0; i < 4; ++i)
    {
        const CButtonCrafting* pRow = menu.GetRowButton(i);
        ASSERT_NE(pRow, nullptr);
        EXPECT_EQ(pRow->IsVisible(), i < 3) << "row " << i;
        EXPECT_EQ(pRow->GetRect().fY, CMenuSpawnNpc::kRowY + 50.0f * float(i));
        EXPECT_FLOAT_EQ(pRow->GetClickDelay(), 0.05f);
    }
    menutest::CRecordingDraw draw;
    draw.bSprites = true;
    {
        // The recorder takes the drawing only while this scope lives, so the quads and texts hold
        // this one DrawMain.
        menutest::CRecordingDrawScope scope(draw);
        menu.DrawMain();
    }
    // Looks for a blank-texture quad starting within 6 units of the row's corner and at least 288
    // wide, which allows for a small inset. It must also have some alpha (the colour's top byte)
    // and a clip zone. With rows 50 apart, the 6 units can't reach a neighbour's panel.
    const auto PanelAt = [&](int32_t i) {
        const float y = CMenuSpawnNpc::kRowY + 50.0f * float(i);
        for (const menutest::CRecordingDraw::SQuad& q : draw.quads)
            if (q.nTexture == CGameMenu::kBlankTexture && q.x >= 810.0f && q.x <= 816.0f && q.y >= y && q.y <= y + 6.0f &&
                q.w >= 288.0f && (q.nColour >> 24) != 0 && q.nClipZone >= 0)
                return true;
        return false;
    };
    EXPECT_TRUE(PanelAt(0));
    EXPECT_TRUE(PanelAt(2));
    EXPECT_FALSE(PanelAt(3)) << "no row past the last description";
    int32_t nCaptions = 0;
    // Counts only texts that are clipped and start within the rows' width, 810 to 1110, so a title
    // or hint elsewhere doesn't add to the three names.
    for (const menutest::CRecordingDraw::SText& t : draw.texts)
        nCaptions += t.nClipZone >= 0 && t.x >= 810.0f && t.x < 1110.0f ? 1 : 0;
    EXPECT_EQ(nCaptions, 3) << "each row's name, in the list's clip zone";

    // 125 / 50 is 2.5, the middle of row 2, the Brute.
    MouseAt(900.0f, CMenuSpawnNpc::kRowY + 125.0f);
    // The button is held for a single frame by hand, so the screen can be checked between the
    // press and the end of its delay.
    m_input.m_backend.m_Mouse.aButtons[0] = 0x80;
    Frame();
    m_input.m_backend.m_Mouse.aButtons[0] = 0;
    EXPECT_TRUE(IsOpen(CMenuSpawnNpc::kMenuIndex)) << "the press waits its delay";
    Settle();
    EXPECT_EQ(m_record.spawnAsked, (std::vector<int32_t>{2}));
    EXPECT_EQ(m_record.registered, (std::vector<int32_t>{500}));
}

TEST_F(MenuDeveloperScreensTest, SpawnListHoldsAtMost1024Rows)
{
    // Six more than the limit: the surplus descriptions get no rows, and the screen still opens.
    m_record.npcs.assign(1030, "Walker");
    Open(CMenuSpawnNpc::kMenuIndex);
    EXPECT_EQ(CMenuSpawnNpc::Get()->GetRowCount(), CMenuSpawnNpc::kMaxRows);
}
} // namespace developer_screens_test
