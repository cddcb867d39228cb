// Items groups as panel elements and the assets list: element names from group files (short names kept
// whole), the editor flags, choosing a variant, "hidden" or "random" by cell, the saved choice, cycling
// variants, and the assets list's pages, refused counts, missing assets and selection of a placed group.
#include "EditorFixture.h"

#include "game/levels/editor/EditorItemsGroup.h"

#include <tinyxml2.h>

#include <cstring>

using editortest::EditorTest;

namespace
{
// A group of three variants (plain items of the default kind).
constexpr const char* kThreeVariants = "<group type=\"prop\" random=\"false\"><v/><v/><v/></group>";

class EditorAssetsTest : public EditorTest
{
protected:
    void TearDown() override
    {
        SetPanelPointer(0.0f, 0.0f);
        EditorTest::TearDown();
    }
    // Clicks cell n of the group laid out at (0.8, 0.1)-(1, 1): two columns, rows 0.5 of the width high.
    static int32_t ClickCell(CEditorItemsGroup& group, int32_t nCell, int32_t nInput = 4)
    {
        group.SetRect(0.8f, 0.1f, 1.0f, 1.0f);
        const float fRow = 0.5f * 0.2f * 640.0f / 480.0f;
        const float x = 0.8f + (nCell % 2 ? 0.15f : 0.05f);
        const float y = 0.1f + (float(nCell / 2 - group.m_nFirstVisible) + 0.5f) * fRow;
        SetPanelPointer(x * 640.0f, y * 480.0f);
        return group.OnInput(nInput, true);
    }
};
} // namespace

TEST_F(EditorAssetsTest, GroupFilesNameTheirElementsAndSetTheEditorFlags)
{
    Write("Props/Crate_01.xml", "<group type=\"Pspawn\" editable=\"TRUE\" hideable=\"true\"><spawn/></group>");
    // Enciphered files are read from the sibling named with "ynm" in place of the last three characters.
    const std::string shortPath = Path("Props/a.x");
    ASSERT_TRUE(WriteCipheredFile(shortPath.c_str(), kThreeVariants, std::strlen(kThreeVariants)));
    CEditorItemsGroup crate;
    EXPECT_STREQ(crate.GetElementName(), "Elements Group");
    ASSERT_TRUE(crate.LoadGroupFile("Props\\Crate_01.xml"));
    EXPECT_STREQ(crate.GetElementName(), "Crate_01");
    EXPECT_STREQ(crate.GetFilePath(), "Props/Crate_01.xml");
    EXPECT_EQ(crate.m_bEditable, 0) << "only \"true\" sets the flag";
    EXPECT_TRUE(crate.m_bHideable);
    CEditorItemsGroup shortName;
    ASSERT_TRUE(shortName.LoadGroupFile("Props/a.x"));
    EXPECT_STREQ(shortName.GetElementName(), "a.x") << "a name shorter than an extension is kept whole";
    CEditorItemsGroup missing;
    EXPECT_FALSE(missing.LoadGroupFile("Props/none.xml"));
}

TEST_F(EditorAssetsTest, CellsChooseAVariantHiddenOrRandomAndTheChoiceIsSaved)
{
    Write("g3.xml", kThreeVariants);
    CEditorItemsGroup group;
    ASSERT_TRUE(group.LoadGroupFile("g3.xml"));
    ASSERT_EQ(group.GetChildCount(), 3);
    const auto savedSel = [&]() {
        tinyxml2::XMLDocument doc;
        tinyxml2::XMLElement* pRoot = doc.NewElement("root");
        doc.InsertEndChild(pRoot);
        EXPECT_TRUE(group.WriteXml(&doc, pRoot));
        return pRoot->FirstChildElement("info")->IntAttribute("sel", 99);
    };
    EXPECT_EQ(ClickCell(group, 2), 0);
    EXPECT_EQ(group.GetSelected(), 2u);
    EXPECT_EQ(savedSel(), 2);
    ClickCell(group, 3);
    EXPECT_TRUE(group.IsHiddenGroup()) << "cell count: hidden";
    EXPECT_EQ(savedSel(), -2);
    ClickCell(group, 4);
    EXPECT_TRUE(group.IsRandom()) << "cell count + 1: random";
    EXPECT_FALSE(group.IsHiddenGroup());
    EXPECT_EQ(savedSel(), -1);
    ClickCell(group, 1);
    EXPECT_FALSE(group.IsRandom());
    EXPECT_EQ(group.GetSelected(), 1u);
    // Scrolling: 3 x 0.5 - 1 = 0.5, so one row at most.
    group.OnInput(9, true);
    group.OnInput(9, true);
    EXPECT_EQ(group.m_nFirstVisible, 1);
    group.m_nFirstVisible = 0;
    // A group that cannot hide keeps its choice on the "hidden" cell; one that is not editable ignores
    // right clicks and keeps its choice when cycled.
    group.m_bHideable = false;
    ClickCell(group, 3);
    EXPECT_FALSE(group.IsHiddenGroup());
    EXPECT_EQ(group.CycleVariant(), 2u);
    EXPECT_EQ(group.CycleVariant(), 0u) << "after the last, the first";
    group.m_bEditable = 0;
    EXPECT_EQ(ClickCell(group, 2, 5), -1);
    EXPECT_EQ(group.GetSelected(), 0u);
    EXPECT_EQ(group.CycleVariant(), 0u);
    CEditorItemsGroup empty;
    EXPECT_EQ(empty.CycleVariant(), 0u) << "no variant: nothing to cycle";
    EXPECT_EQ(empty.GetChildCount(), 0);
}

TEST_F(EditorAssetsTest, AssetsListPagesMissingAssetsAndSelectingAPlacedGroup)
{
    Write("g3.xml", kThreeVariants);
    Write("Props/Barrel.xml", kThreeVariants);
    Write("assets.xml", "<group name=\"Spawns\"><mesh file=\"g3.xml\"/><mesh/><mesh file=\"nothing.xml\"/></group>"
                        "<group count=\"-3\"><mesh file=\"Props/Barrel.xml\"/></group>"
                        "<other><mesh file=\"g3.xml\"/></other>");
    CAssetsList assets;
    ASSERT_TRUE(assets.LoadAssetsList(Path("assets.xml").c_str()));
    ASSERT_EQ(assets.CDisplayList::GetCount(), 5u) << "the entries, .lod and three asset groups";
    EXPECT_STREQ(assets.GetElement(1)->GetName(), ".lod");
    EXPECT_STREQ(assets.GetElement(2)->GetName(), "Spawns");
    EXPECT_STREQ(assets.GetElement(3)->GetName(), "Assets 1");
    EXPECT_STREQ(assets.GetElement(4)->GetName(), "Assets 2") << "named by its position";
    auto* pSpawns = dynamic_cast<CDisplayList*>(assets.GetElement(2));
    ASSERT_NE(pSpawns, nullptr);
    EXPECT_EQ(pSpawns->GetCount(), 2u) << "one group: a mesh without file adds nothing, a missing file is shown";
    int nCannot = 0, nRefused = 0;
    for (const std::string& text : m_boxes.texts)
    {
        nCannot += text.find("Cannot load the asset file 'nothing.xml'") != std::string::npos;
        nRefused += text.find("is refused") != std::string::npos;
    }
    EXPECT_EQ(nCannot, 1);
    EXPECT_EQ(nRefused, 1);
    EXPECT_EQ(assets.FindAsset("Barrel"), 1) << "the names the level file lists";

    // A placed group of the same file: its page and element become current and mirror it.
    CEditorItemsGroup placed;
    ASSERT_TRUE(placed.LoadGroupFile("Props/Barrel.xml"));
    placed.SelectVariant(2);
    ASSERT_TRUE(assets.SelectItem(&placed));
    EXPECT_EQ(assets.GetCurrent(), 3);
    auto* pShown = dynamic_cast<CEditorItemsGroup*>(dynamic_cast<CDisplayList*>(assets.GetElement(3))->GetCurrentElement());
    ASSERT_NE(pShown, nullptr);
    EXPECT_EQ(pShown->GetSelected(), 2u);
    Write("Props/Other.xml", kThreeVariants);
    CEditorItemsGroup stranger;
    ASSERT_TRUE(stranger.LoadGroupFile("Props/Other.xml"));
    EXPECT_FALSE(assets.SelectItem(&stranger));
    EXPECT_EQ(assets.GetCurrent(), 3) << "unchanged";
    EXPECT_TRUE(assets.SelectItem(nullptr));
    EXPECT_EQ(assets.GetCurrent(), 0);

    CAssetsList none;
    EXPECT_FALSE(none.LoadAssetsList(Path("missing.xml").c_str()));
    EXPECT_NE(m_boxes.texts.back().find("Assets list file not found"), std::string::npos);
}
