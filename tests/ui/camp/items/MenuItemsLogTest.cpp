// The items log screen (60) over real game data and a text bank: entries sorted by their item's name, the
// paired filter tab choosing the rows, the chosen row lit with its finds on the detail panel (the quest's
// title or the no-quest text, the count), and the 1,024-entry limit.
#include "game/data/DataTestSupport.h"
#include "game/data/GameDataFixture.h"
#include "game/data/database/DataChecksum.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/data/items/Filters.h"
#include "game/player/save/PersoItemsLog.h"
#include "tests/engine/foundation/text/FontTestBank.h"
#include "ui/RecordingDraw.h"
#include "ui/TestMenuList.h"
#include "ui/camp/items/MenuFilter.h"
#include "ui/camp/items/MenuItemsLog.h"
#include "ui/framework/buttons/ButtonListInventory.h"
#include "ui/framework/menus/MenuCodes.h"
#include "game/entities/session/MenuIds.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Runs the items log screen inside a test menu list and reads back what it would show. The fixture
// first loads a small text bank, then writes, reloads and renames a fixture world, so that the
// sort order and detail texts are known in advance. Entry builds log rows, Open hands them to the
// screen together with the filter screen and pushes it, and the tests then drive it through
// SelectMenu, tab changes and updates. Names come back as glyph codes, which Text turns into plain
// characters. The text ids rest on the order in which LoadTexts adds its blocks, so the two must
// change together.
constexpr int32_t kFirstText = 0x1020002;
// The quest title is the fourth text added, after the three item names, hence the offset of 3.
constexpr int32_t kQuestTitleText = kFirstText + 3;

std::string Text(const GlyphCode* p)
{
    // LoadTexts maps byte b to b + kCodeOffset, so subtracting the offset gives the character
    // back. A null pointer yields an empty string, and a zero glyph ends the text.
    std::string s;
    for (; p && *p; ++p)
        s += char(*p - FontTestBank::kCodeOffset);
    return s;
}

class MenuItemsLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(LoadTexts());
        SWorldDescriptionData world = datatest::FixtureWorld();
        // The fixture's filters are replaced by a single one flagged true, the one shared by all
        // items. FILTER_NOTHING is deliberately left out of the world, so a tab naming it matches
        // no item.
        world.filters = {SFilterData{"FILTER_ALL", "", true}};
        const std::string path = m_folder.File("WDM2_Test.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
        m_pData = std::make_unique<CGameDataXML>();
        ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));
        // The names: the gun "CC", the plank "AB", the scope "BA".
        Name("ID_GUN", kFirstText);
        Name("ID_PLANK", kFirstText + 1);
        Name("ID_SCOPE", kFirstText + 2);
        // The title id is set before AddQuest. The detail panel finds this quest through the same
        // name hash that the tests put in their finds.
        SQuestRecord quest(HashStringId("QUEST_RAID_A"), false, 1);
        quest.nTitleTextId = kQuestTitleText;
        ASSERT_GE(m_pData->AddQuest(quest), 0);
        ASSERT_TRUE(m_menus.Register(CMenuItemsLog::kMenuIndex, CMenuItemsLog::CreateScreen()));
        ASSERT_TRUE(m_menus.Register(kMenuPlayerFilter, CMenuFilter::CreateScreen()));
        m_all.nId = HashStringId("FILTER_ALL");
        m_none.nId = HashStringId("FILTER_NOTHING");
    }
    void TearDown() override
    {
        m_pData.reset();
        CDataChecksum::Reset();
        FontTestBank::UnloadAll();
    }
    // Texts from kFirstText: "CC", "AB", "BA", the quest title "RAID", blanks, and "NONE" at the no-quest
    // text's id; the code page maps every byte to the test font.
    static bool LoadTexts()
    {
        // The banks and handlers have to stand before LoadResourceStream runs at the end.
        InitResourceBanks();
        RegisterStandardResourceHandlers(1);
        CResourceFileWriter w(1);
        // This block and the glyph table take entries 0 and 1 of the file, which is why the first
        // text is entry 2, the low part of kFirstText. A block added before the texts would shift
        // their ids.
        w.AddDataBlock("A", 2);
        std::vector<uint16_t> page(256);
        for (int b = 0; b < 256; ++b)
            page[size_t(b)] = uint16_t(b + FontTestBank::kCodeOffset);
        w.AddGlyphTable(page);
        // The length includes the terminating zero, so "AB" is written as 3 bytes.
        for (const char* p : {"CC", "AB", "BA", "RAID"})
            w.AddDataBlock(p, uint32_t(std::char_traits<char>::length(p) + 1));
        // Ids follow the order of adding, so blanks fill the gap from the id after "RAID" up to
        // the one before kNoQuestTextId. That makes "NONE" land exactly on the id the screen asks
        // for.
        for (int32_t id = kQuestTitleText + 1; id < CMenuItemsLog::kNoQuestTextId; ++id)
            w.AddDataBlock("", 1);
        w.AddDataBlock("NONE", 5);
        w.AddFont(FontTestBank::MakeFont());
        const std::vector<uint8_t> bytes = w.Build();
        // The stream reads from the local byte vector, so loading must finish before this function
        // returns.
        CMemoryResourceStream stream(bytes.data(), bytes.size());
        return LoadResourceStream(&stream, -1, -1);
    }
    void Name(const char* pItem, int32_t nText)
    {
        const int32_t n = m_pData->FindObjectIndexByName(pItem);
        ASSERT_GE(n, 0);
        // The record is handed out as const. The cast lets the fixture replace its text ids with
        // one known name after loading, without writing texts into the world file.
        const_cast<SObjectRecord*>(m_pData->GetObjectRecord(n))->textIds = {nText};
    }
    // Builds a log row carrying both the hashed item id and the index in the loaded data. Finds
    // are appended in order through nPairs, and the caller must pass no more than aPairs can hold.
    SItemsLogRow Entry(const char* pItem, std::vector<SItemsLogPair> finds = {}) const
    {
        SItemsLogRow row;
        row.nItemId = int32_t(HashStringId(pItem));
        row.nIndex = m_pData->FindObjectIndexByName(pItem);
        for (const SItemsLogPair& f : finds)
            row.aPairs[row.nPairs++] = f;
        return row;
    }
    CMenuItemsLog& Log() { return *static_cast<CMenuItemsLog*>(m_menus.GetMenu(CMenuItemsLog::kMenuIndex)); }
    CMenuFilter& Filter() { return *static_cast<CMenuFilter*>(m_menus.GetMenu(kMenuPlayerFilter)); }
    // Data goes in before the push, so the screen opens on these entries. It returns void because
    // a fatal gtest assertion needs that.
    void Open(const std::vector<const SItemsLogRow*>& entries)
    {
        Log().SetData(entries.data(), int32_t(entries.size()), &Filter());
        ASSERT_EQ(m_menus.PushMenu(CMenuItemsLog::kMenuIndex, 0, 1), CEIHM_MenuList::kDone);
        m_menus.Settle();
    }
    std::vector<std::string> ShownNames()
    {
        std::vector<std::string> out;
        for (int32_t r = 0; r < Log().GetShownCount(); ++r)
            out.push_back(Text(Log().GetRow(r)->GetName()));
        return out;
    }

    datatest::CTempFolder m_folder{"items_log_screen"};
    std::unique_ptr<CGameDataXML> m_pData;
    menutest::CTestMenuList m_menus;
    SFilter m_all, m_none;
};

TEST_F(MenuItemsLogTest, EntriesAreListedByNameAndTheFilterTabChoosesTheRows)
{
    const SItemsLogRow gun = Entry("ID_GUN"), plank = Entry("ID_PLANK"), scope = Entry("ID_SCOPE");
    Open({&gun, &scope, &plank});
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"AB", "BA", "CC"})) << "no tabs: every entry, by name";
    // The entry number refers to the sorted list: the plank was passed last, yet its row holds
    // entry 0.
    EXPECT_EQ(Log().GetRowEntry(0), 0);
    EXPECT_EQ(Log().GetRow(0)->GetRect().fY, CMenuItemsLog::kRowTop);
    EXPECT_EQ(Log().GetRow(1)->GetRect().fY - Log().GetRow(0)->GetRect().fY, CMenuItemsLog::kRowStep);
    // Three rows of 75 plus a fixed 195 make 420.
    EXPECT_EQ(Log().GetContentHeight(), 75.0f * 3 + 195.0f);
    EXPECT_FALSE(Log().GetRow(3)->IsVisible());

    // A tab naming a filter no item lists empties the list at the next update; the shared one fills it.
    Filter().ClearTabs();
    ASSERT_TRUE(Filter().AddTab(&m_all));
    ASSERT_TRUE(Filter().AddTab(&m_none));
    // A row is chosen first, so that the tab change has a selection to forget.
    Log().SelectMenu(1);
    Filter().SetCurrentTab(1);
    // Setting the tab alone does not rebuild the rows; the screen picks up the new tab during an
    // update.
    m_menus.Update(0.02f);
    EXPECT_EQ(Log().GetShownCount(), 0);
    EXPECT_EQ(Log().GetSelected(), -1) << "a tab change forgets the chosen row";
    EXPECT_FALSE(Log().GetRow(0)->IsVisible());
    Filter().SetCurrentTab(0);
    m_menus.Update(0.02f);
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"AB", "BA", "CC"}));
}

TEST_F(MenuItemsLogTest, TheChosenRowIsLitAndItsFindsShowOnTheDetailPanel)
{
    // The first find names the quest added in SetUp, with count 12. The second uses 4242, which is
    // no quest of this data, and so falls back to the no-quest text.
    const SItemsLogRow plank = Entry("ID_PLANK", {{int32_t(HashStringId("QUEST_RAID_A")), 12}, {4242, 3}});
    const SItemsLogRow gun = Entry("ID_GUN", {{4242, 1}});
    Open({&gun, &plank});
    ASSERT_EQ(Log().GetShownCount(), 2);

    Log().SelectMenu(0); // the plank ("AB")
    EXPECT_EQ(Log().GetSelected(), 0);
    EXPECT_EQ(Log().GetRow(0)->GetPanelSprite(), int32_t(CMenuItemsLog::kSelectedRowSprite));
    ASSERT_EQ(Log().GetDetailLineCount(), 2);
    EXPECT_EQ(Text(Log().GetDetailNumber(0)), "1 : ");
    EXPECT_EQ(Text(Log().GetDetailText(0)), "RAID ( 12 )");
    EXPECT_EQ(Text(Log().GetDetailNumber(1)), "2 : ");
    EXPECT_EQ(Text(Log().GetDetailText(1)), "NONE ( 3 )") << "a find outside any quest shows the no-quest text";

    // The detail panel draws its lines 50 apart from y 300, after their numbers.
    menutest::CRecordingDraw draw;
    {
        menutest::CRecordingDrawScope scope(draw);
        Log().DrawMain();
    }
    std::vector<float> ys;
    // Drawn texts are matched by pointer, not by content, so this picks out exactly the strings
    // the screen holds for its two detail lines.
    for (const menutest::CRecordingDraw::SText& t : draw.texts)
        if (t.pText == Log().GetDetailText(0) || t.pText == Log().GetDetailText(1))
        {
            // Line n is expected at 300 + 50 * n, and the ys are compared in drawing order.
            ys.push_back(t.y);
            EXPECT_GT(t.x, CMenuItemsLog::kDetailTextX);
        }
    EXPECT_EQ(ys, (std::vector<float>{300.0f, 350.0f}));
    EXPECT_NE(draw.QuadAt(CMenuItemsLog::kDetailX, CMenuItemsLog::kDetailY), nullptr) << "the detail panel";

    Log().SelectMenu(1); // the gun: the plank's row goes back to the plain panel
    EXPECT_EQ(Log().GetRow(0)->GetPanelSprite(), int32_t(CMenuItemsLog::kRowSprite));
    EXPECT_EQ(Log().GetRow(1)->GetPanelSprite(), int32_t(CMenuItemsLog::kSelectedRowSprite));
    EXPECT_EQ(Log().GetDetailLineCount(), 1);

    // Back closes the screen; once closed nothing is chosen and nothing detailed.
    Log().SelectMenu(kMenuCodeBack);
    m_menus.Settle();
    m_menus.Settle();
    EXPECT_FALSE(m_menus.IsMenuInStack(CMenuItemsLog::kMenuIndex));
    EXPECT_EQ(Log().GetSelected(), -1);
    EXPECT_EQ(Log().GetRow(1)->GetPanelSprite(), int32_t(CMenuItemsLog::kRowSprite));
    menutest::CRecordingDraw after;
    {
        menutest::CRecordingDrawScope scope(after);
        Log().DrawMain();
    }
    EXPECT_EQ(after.QuadAt(CMenuItemsLog::kDetailX, CMenuItemsLog::kDetailY), nullptr);
}

TEST_F(MenuItemsLogTest, AtMost1024EntriesAndUnknownItemsAreNotListed)
{
    const SItemsLogRow plank = Entry("ID_PLANK");
    SItemsLogRow unknown = Entry("ID_PLANK");
    unknown.nIndex = 5000; // a definition the game data does not hold
    // The same row is repeated 1,030 times, so this also shows that duplicates are kept rather
    // than merged.
    std::vector<const SItemsLogRow*> entries(1030, &plank);
    entries[3] = &unknown;
    entries[7] = nullptr;
    Open(entries);
    EXPECT_EQ(Log().GetEntryCount(), CMenuItemsLog::kRows);
    // The null pointer takes no place: 1,029 usable entries remain and are cut to 1,024. The
    // unknown item does count among those but gets no row, which leaves 1,023 shown, in rows 0 to
    // 1,022.
    EXPECT_EQ(Log().GetShownCount(), CMenuItemsLog::kRows - 1) << "the unknown item keeps no row";
    EXPECT_TRUE(Log().GetRow(CMenuItemsLog::kRows - 2)->IsVisible());
    EXPECT_FALSE(Log().GetRow(CMenuItemsLog::kRows - 1)->IsVisible());
    Log().SelectMenu(CMenuItemsLog::kRows - 1); // a hidden row
    EXPECT_EQ(Log().GetSelected(), -1);
}
} // namespace
