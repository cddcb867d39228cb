// Items groups: group files of each kind, bad group files, variant choice and placement by a level file's
// element, matching, cloning, the LOD file beside a mesh, and the block's quarter turns and content copy.
#include "engine/foundation/io/Crc32.h"
#include "game/levels/items/ItemsGroup.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/level/LevelRandom.h"
#include "game/levels/LevelsTestSupport.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

using namespace levelstest;

namespace
{
// Records the player spawns in the order they are activated and ignores the nav mesh ones. The
// pointers are borrowed: the groups own the spawns and take them off the list when they are
// deleted.
class CSpawnList : public ISpawnRegistry
{
public:
    void AddPlayerSpawn(CPlayerSpawn* p) override { players.push_back(p); }
    // Erases by value, so removing a spawn that was never added does nothing.
    void RemovePlayerSpawn(CPlayerSpawn* p) override { std::erase(players, p); }
    void AddNavMeshSpawn(CNavMeshSpawn*) override {}
    void RemoveNavMeshSpawn(CNavMeshSpawn*) override {}
    std::vector<CPlayerSpawn*> players;
};

class ItemsGroupTest : public CDataFolderTest
{
protected:
    ItemsGroupTest() : CDataFolderTest("rookfield_groups_") {}
    void SetUp() override
    {
        CDataFolderTest::SetUp();
        // Set before any group is placed, because placing a spawn group reports to whichever
        // registry is set at that moment.
        SetSpawnRegistry(&m_spawns);
        // A fixed seed makes the random draws the same on each run, so the counting test below
        // cannot fail now and then.
        SeedLevelRandom(1234);
    }
    void TearDown() override
    {
        // The registry is a member of this fixture and dies with it, so it is unset first.
        // Otherwise the next group to go would call into a dead object.
        SetSpawnRegistry(nullptr);
        CDataFolderTest::TearDown();
    }
    // Uses EXPECT because ASSERT cannot return from a function with a result. After a failed load
    // the caller still gets a group, without variants.
    std::unique_ptr<CItemsGroup> Load(const char* pPath)
    {
        auto p = std::make_unique<CItemsGroup>();
        EXPECT_TRUE(p->LoadGroupFile(pPath)) << pPath;
        return p;
    }
    static std::unique_ptr<CItemsGroup> CloneOf(const CItemsGroup& group)
    {
        // Clone hands back the base type. The cast is valid because the source is an items group,
        // and release passes the ownership on without a second owner.
        return std::unique_ptr<CItemsGroup>(static_cast<CItemsGroup*>(group.Clone().release()));
    }
    // Applies a level file's placement element to the group.
    static void Place(CItemsGroup& group, const char* pElement)
    {
        tinyxml2::XMLDocument doc;
        // A failed ASSERT leaves this helper only; the calling test goes on with the group
        // unplaced.
        ASSERT_EQ(doc.Parse(pElement), tinyxml2::XML_SUCCESS) << pElement;
        EXPECT_TRUE(group.ReadXml(doc.FirstChildElement()));
    }

    CSpawnList m_spawns;
};

TEST_F(ItemsGroupTest, GroupFileMakesItsVariantsByKind)
{
    Write("g/crates.xml", R"(<group type="light"><a/><b/><c/></group><conditions/>)");
    auto pGroup = Load("g/crates.xml");
    ASSERT_EQ(pGroup->GetChildCount(), 3);
    EXPECT_EQ(pGroup->GetSelected(), 0u);
    EXPECT_FALSE(pGroup->IsRandom());
    EXPECT_EQ(pGroup->m_nCategory, 1);
    EXPECT_EQ(pGroup->GetChild(0)->m_nFlags, 0) << "the chosen variant is shown";
    EXPECT_EQ(pGroup->GetChild(1)->m_nFlags, CEditorItem::kFlagHidden);
    EXPECT_EQ(pGroup->GetChild(2)->m_pParent, pGroup.get());
    // The id is the hash of the path as it was passed in, here its 12 characters. Matching relies
    // on it to tell group files apart.
    EXPECT_EQ(pGroup->GetFileId(), HashName("g/crates.xml", 12));

    // Each row gives the file text, the number of variants expected, whether the first one is a
    // player spawn, and its category. The same file name is rewritten for each row.
    struct SCase
    {
        const char* pText;
        int32_t nVariants;
        bool bPlayerSpawn;
        uint16_t nCategory;
    } cases[] = {
        {R"(<group type="Pspawn"><a/><b/></group>)", 1, true, 0},   // one spawn whatever the children
        {R"(<group type="door" name="x"><a/><b/></group>)", 1, false, 3}, // one spawn point from the root
        {R"(<group type="Pspawn"/>)", 0, false, 0},                 // no children: no variants, any type
        {R"(<group type="unknown"><a/><b/></group>)", 2, false, 0}, // unknown keyword: meshes
        {R"(<group><a/></group>)", 1, false, 0},                    // no keyword: meshes
    };
    for (const SCase& c : cases)
    {
        Write("g/k.xml", c.pText);
        auto p = Load("g/k.xml");
        ASSERT_EQ(p->GetChildCount(), c.nVariants) << c.pText;
        // Without variants there is no child 0 to look at.
        if (c.nVariants == 0)
            continue;
        EXPECT_EQ(dynamic_cast<CPlayerSpawn*>(p->GetChild(0)) != nullptr, c.bPlayerSpawn) << c.pText;
        EXPECT_EQ(p->GetChild(0)->m_nCategory, c.nCategory) << c.pText;
    }
}

TEST_F(ItemsGroupTest, BadGroupFilesLoadNothingAndSaySo)
{
    // Cut short, empty, binary, not XML and wrongly closed. The binary text ends at its zero byte,
    // since it is passed as a C string, so two bytes reach the file.
    const char* cases[] = {"<group type=\"mesh\"><a/><b", "", "\xFF\xFE\x00<<", "plain text", "<group></other>"};
    int n = 0;
    for (const char* pText : cases)
    {
        const std::string name = "bad" + std::to_string(n++) + ".xml";
        Write(name, pText);
        // A new group for each file, so the zero counts below cannot be left over from another
        // case.
        CItemsGroup group;
        EXPECT_FALSE(group.LoadGroupFile(name.c_str())) << pText;
        EXPECT_EQ(group.GetChildCount(), 0);
        EXPECT_EQ(group.GetFileId(), 0u);
    }
    CItemsGroup missing;
    EXPECT_FALSE(missing.LoadGroupFile("nowhere.xml"));
    EXPECT_FALSE(missing.LoadGroupFile(nullptr));
}

TEST_F(ItemsGroupTest, VariantChoice)
{
    Write("g.xml", R"(<group><a/><b/><c/></group>)");
    auto pGroup = Load("g.xml");
    // With 3 variants the valid choices are 0 to 2. A refused choice must leave both the selection
    // and the flags as they were.
    EXPECT_FALSE(pGroup->SelectVariant(3)) << "past the variants";
    EXPECT_EQ(pGroup->GetSelected(), 0u);
    EXPECT_EQ(pGroup->GetChild(0)->m_nFlags, 0);
    ASSERT_TRUE(pGroup->SelectVariant(2));
    EXPECT_EQ(pGroup->GetChild(0)->m_nFlags, CEditorItem::kFlagHidden);
    EXPECT_EQ(pGroup->GetChild(2)->m_nFlags, 0);

    // A hideable group of 3 shows no variant about one draw in four; a non-hideable one always shows one.
    int hidden = 0;
    for (int i = 0; i < 4000; ++i)
    {
        // Cleared before each draw, so that a hidden flag counts for this draw and not for an
        // earlier one.
        pGroup->m_nFlags = 0;
        pGroup->ChooseRandomVariant();
        hidden += (pGroup->m_nFlags & CEditorItem::kFlagHidden) ? 1 : 0;
    }
    EXPECT_TRUE(pGroup->IsRandom());
    // Three variants plus "none" make four equal outcomes: 4000 / 4 = 1000. The standard deviation
    // is about 27, so 150 leaves more than five of them on each side.
    EXPECT_NEAR(hidden, 1000, 150);
    pGroup->m_bHideable = false;
    for (int i = 0; i < 200; ++i)
    {
        pGroup->m_nFlags = 0;
        pGroup->ChooseRandomVariant();
        ASSERT_EQ(pGroup->m_nFlags, 0);
    }

    // The same level seed repeats the same choices in the same order.
    std::vector<uint32_t> first, second;
    // Both lists are filled by the same loop, with the seed set again before each. The group is
    // still non-hideable here, so each draw ends in a selected variant.
    for (std::vector<uint32_t>* pOut : {&first, &second})
    {
        SeedLevelRandom(77);
        for (int i = 0; i < 20; ++i)
        {
            pGroup->ChooseRandomVariant();
            pOut->push_back(pGroup->GetSelected());
        }
    }
    EXPECT_EQ(first, second);

    // A random group file draws its variant at load.
    Write("r.xml", R"(<group random="true"><a/><b/></group>)");
    EXPECT_TRUE(Load("r.xml")->IsRandom());
}

TEST_F(ItemsGroupTest, PlacementByALevelElement)
{
    Write("g.xml", R"(<group><a/><b/><c/></group>)");
    auto pGroup = Load("g.xml");
    // The nine numbers are three rows. The first is (0, 0, -1), a quarter turn, so the third value
    // read below is -1.
    Place(*pGroup, R"(<i pos="1 2 3" rot="0 0 -1 0 1 0 1 0 0" scale="2 2 2" sel="2"/>)");
    EXPECT_EQ(pGroup->GetSelected(), 2u);
    EXPECT_FLOAT_EQ(pGroup->m_vLocalPosition.z, 3.0f);
    EXPECT_FLOAT_EQ(pGroup->GetRotationRows()[2], -1.0f);
    EXPECT_FLOAT_EQ(pGroup->m_vScale.y, 2.0f);
    // The value -2 hides the group itself, so the flag is on the group and its three variants stay
    // in place.
    Place(*pGroup, R"(<i pos="0 0 0" sel="-2"/>)");
    EXPECT_EQ(pGroup->m_nFlags, CEditorItem::kFlagHidden) << "hidden, variants kept";
    EXPECT_EQ(pGroup->GetChildCount(), 3);
    Place(*pGroup, R"(<i pos="0 0 0"/>)");
    EXPECT_TRUE(pGroup->IsRandom()) << "without sel: a random variant";
    // Variant 9 of 3 is refused, so the group is still random from the placement before.
    Place(*pGroup, R"(<i pos="0 0 0" sel="9"/>)");
    EXPECT_TRUE(pGroup->IsRandom()) << "a variant past the list changes nothing";

    // A player spawn group is activated by its placement, unless it is hidden.
    Write("spawn.xml", R"(<group type="Pspawn"><a/></group>)");
    auto pSpawn = Load("spawn.xml");
    // The hidden placement comes first, to show that loading the group and placing it hidden both
    // leave the list empty.
    Place(*pSpawn, R"(<i pos="5 0 5" sel="-2"/>)");
    EXPECT_TRUE(m_spawns.players.empty());
    Place(*pSpawn, R"(<i pos="5 0 5" sel="0"/>)");
    ASSERT_EQ(m_spawns.players.size(), 1u);
    EXPECT_EQ(m_spawns.players[0], pSpawn->GetChild(0));
    // Deleting the group deletes its variant, which must leave the registry then, or the list
    // would keep a dangling pointer.
    pSpawn.reset();
    EXPECT_TRUE(m_spawns.players.empty()) << "a deleted group takes its spawn off the list";
}

TEST_F(ItemsGroupTest, MatchesTheSameGroupInTheSamePlace)
{
    Write("a.xml", R"(<group><x/><y/></group>)");
    Write("b.xml", R"(<group><x/><y/></group>)");
    Write("c.xml", R"(<group><x/></group>)");
    auto pBase = Load("a.xml");
    pBase->SetPosition(SVec3{10, 0, 10});
    // The rows bracket the limits from both sides: 0.3 apart still matches and 0.4 does not, both
    // for the position and for a rotation value.
    struct SCase
    {
        const char* pFile;
        SVec3 vPos;
        float fRow0z; // rotation row 0, third value
        uint32_t nSelect;
        bool bMatch;
    } cases[] = {
        {"a.xml", {10, 0, 10}, 0.0f, 0, true},
        {"a.xml", {10.3f, 0, 10}, 0.0f, 0, true},   // squared distance 0.09
        {"a.xml", {10.4f, 0, 10}, 0.0f, 0, false},  // 0.16
        {"a.xml", {10, 0, 10}, 0.3f, 0, true},
        {"a.xml", {10, 0, 10}, 0.4f, 0, false},
        {"a.xml", {10, 0, 10}, 0.0f, 1, true},      // another chosen variant: still the same group
        {"b.xml", {10, 0, 10}, 0.0f, 0, false},     // another file
        {"c.xml", {10, 0, 10}, 0.0f, 0, false},     // another variant count
    };
    for (const SCase& c : cases)
    {
        auto p = Load(c.pFile);
        p->SetPosition(c.vPos);
        // The identity with one value replaced. It need not be a true rotation, since the aim is
        // to vary a single number between the cases.
        const float rows[9] = {1, 0, c.fRow0z, 0, 1, 0, 0, 0, 1};
        p->SetRotation(rows);
        p->SelectVariant(c.nSelect);
        EXPECT_EQ(p->Matches(*pBase), c.bMatch) << c.pFile << " " << c.vPos.x << " " << c.fRow0z;
        // Asked the other way round too: the answer must not depend on which group is the
        // argument.
        EXPECT_EQ(pBase->Matches(*p), c.bMatch);
    }
}

TEST_F(ItemsGroupTest, CloneCopiesVariantsAndChoice)
{
    Write("g.xml", R"(<group><a/><b/></group>)");
    auto pGroup = Load("g.xml");
    pGroup->SelectVariant(1);
    pGroup->SetPosition(SVec3{1, 2, 3});
    auto pCopy = CloneOf(*pGroup);
    ASSERT_EQ(pCopy->GetChildCount(), 2);
    EXPECT_NE(pCopy->GetChild(0), pGroup->GetChild(0));
    // A variant still pointing at the source as its parent would dangle once the source is
    // deleted, as happens below.
    EXPECT_EQ(pCopy->GetChild(0)->m_pParent, pCopy.get());
    EXPECT_EQ(pCopy->GetSelected(), 1u);
    EXPECT_EQ(pCopy->GetFileId(), pGroup->GetFileId());
    EXPECT_TRUE(pCopy->Matches(*pGroup));
    // The source goes first, so choosing a variant afterwards works on children the copy owns.
    pGroup.reset();
    EXPECT_TRUE(pCopy->SelectVariant(0)) << "the copy lives on its own";
}

TEST_F(ItemsGroupTest, LodFilePlacesItsGroupsUnderTheOwner)
{
    Write("g.xml", R"(<group><a/><b/><c/></group>)");
    // The first line is the number of entries and the second a header. Each entry gives an
    // instance count and a group file, then one line per instance: nine values for the three rows,
    // three for the position and one for the variant. A blank line closes the entry.
    Write("blocks/b1.lod", "2\n"
                           "header\n"
                           "2 g.xml\n"
                           "2 0 0 0 2 0 0 0 2 100 0 200 1\n"
                           "1 0 0 0 1 0 0 0 1 -100 0 50 2\n"
                           "\n"
                           "1 missing.xml\n"
                           "1 0 0 0 1 0 0 0 1 0 0 0 0\n"
                           "\n");
    CBlock owner;
    // An earlier child, there to be replaced. The file places two groups, so a count of 3 below
    // would mean it had stayed.
    owner.AddChild(std::make_unique<CEditorItem>());
    // The mesh path leads to the file of the same name ending in .lod. The result counts the
    // placed instances, not the entries: the first entry gives two and the missing group none.
    ASSERT_EQ(LoadLodFile(owner, "blocks/b1.p3m"), 2);
    ASSERT_EQ(owner.GetChildCount(), 2) << "the earlier children are gone; the missing group places nothing";
    auto* p0 = dynamic_cast<CItemsGroup*>(owner.GetChild(0));
    auto* p1 = dynamic_cast<CItemsGroup*>(owner.GetChild(1));
    ASSERT_TRUE(p0 && p1);
    EXPECT_EQ(p0->GetSelected(), 1u);
    EXPECT_EQ(p1->GetSelected(), 2u);
    EXPECT_EQ(p1->GetChildCount(), 3) << "the second instance is a clone of the first";
    EXPECT_FLOAT_EQ(p0->m_vLocalPosition.z, 200.0f);
    EXPECT_FLOAT_EQ(p0->m_vScale.x, 2.0f) << "scale: the lengths of the rows";
    EXPECT_FLOAT_EQ(p1->m_vLocalPosition.x, -100.0f);
    EXPECT_EQ(p0->m_pParent, &owner);
    // One box, for the missing group; the entry that loaded is silent.
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_NE(m_boxes.texts[0].find("LOD : XML file can't be found : missing.xml"), std::string::npos);

    // A mesh without LOD file: the owner keeps what it has.
    EXPECT_EQ(LoadLodFile(owner, "blocks/none.p3m"), -1);
    EXPECT_EQ(owner.GetChildCount(), 2);
}

// The writers give back what the readers read: the group's kind, flag and variants; each LOD line's
// instances with their turn, scale, place and variant.
TEST_F(ItemsGroupTest, WrittenGroupAndLodFilesReadBack)
{
    // The writers take real paths and do not make folders, as the refused write into "none" shows
    // below.
    std::filesystem::create_directories(m_folder / "w");
    // Two variants are written on purpose: the reader still makes a single spawn from them.
    ASSERT_TRUE(WriteGroupFile((m_folder / "w/spawn.xml").string().c_str(), "Pspawn", false, {"a", "b"}));
    ASSERT_TRUE(WriteGroupFile((m_folder / "w/g.xml").string().c_str(), "mesh", true, {"a", "b", "c"}));
    // One instance with default values; its x is set on the next line so the placement can be
    // recognised after reading.
    SLodGroupPlacement spawn{"w/spawn.xml", {{}}};
    spawn.instances[0].aPosition[0] = 300.0f;
    SLodGroupPlacement group{"w/g.xml", {{}, {}}};
    // The rows (0, 0, -2), (0, 2, 0) and (2, 0, 0) are a quarter turn at scale 2. Then come the
    // position and variant 2.
    group.instances[1] = {{0, 0, -2, 0, 2, 0, 2, 0, 0}, {-100.5f, 10, 50}, 2};
    // The LOD file goes beside the mesh whatever the mesh's extension: written for b.cmh, it is
    // found below for b.p3m.
    ASSERT_TRUE(WriteLodFile((m_folder / "w/b.cmh").string().c_str(), {spawn, group}));
    EXPECT_FALSE(WriteLodFile((m_folder / "none/b.cmh").string().c_str(), {spawn}));

    CBlock owner;
    // One spawn and two groups, in the order written, so the turned instance is child 2.
    ASSERT_EQ(LoadLodFile(owner, "w/b.p3m"), 3);
    auto* pSpawn = dynamic_cast<CItemsGroup*>(owner.GetChild(0));
    auto* pTurned = dynamic_cast<CItemsGroup*>(owner.GetChild(2));
    ASSERT_TRUE(pSpawn && pTurned);
    EXPECT_EQ(pSpawn->GetChildCount(), 1) << "a spawn group has one variant";
    EXPECT_NE(dynamic_cast<CPlayerSpawn*>(pSpawn->GetChild(0)), nullptr);
    EXPECT_FLOAT_EQ(pSpawn->m_vLocalPosition.x, 300.0f);
    EXPECT_EQ(pTurned->GetChildCount(), 3);
    EXPECT_TRUE(pTurned->IsRandom());
    EXPECT_FLOAT_EQ(pTurned->m_vLocalPosition.x, -100.5f);
    EXPECT_FLOAT_EQ(pTurned->m_vScale.z, 2.0f);
    // The rows are kept as written, with their length: the value is -2 and not -1, although the
    // scale also reads 2.
    EXPECT_FLOAT_EQ(pTurned->GetRotationRows()[2], -2.0f);
    EXPECT_TRUE(m_boxes.texts.empty());
}

TEST_F(ItemsGroupTest, CorruptLodFilesStopWithoutCrashing)
{
    Write("g.xml", R"(<group><a/></group>)");
    // Each row pairs a damaged file with the number of instances that can still be placed from it.
    // Reading stops or skips at the damage and keeps what came before.
    struct SCase
    {
        const char* pText;
        int32_t nPlaced;
    } cases[] = {
        {"", 0},
        {"abc\n", 0},
        {"-3\nx\n", 0},
        {"5\nx\n1 g.xml\n0 0 0 0 0 0 0 0 0 0 0 0 0\n\n", 1},     // fewer entries than announced
        {"1\nx\n99999 g.xml\n0 0 0 0 0 0 0 0 0 0 0 0 0\n", 0},  // more instances than lines
        {"1\nx\n2 g.xml\n1 2 3\n0 0 0 0 0 0 0 0 0 0 0 0 0\n\n", 1}, // a short instance line skipped
        {"1\nx\nnot an entry\n", 0},
        {"2147483647\nx\n", 0},
    };
    for (const SCase& c : cases)
    {
        Write("m.lod", c.pText);
        // A new owner per case, so that its children are exactly what this file placed.
        CEditorItem owner;
        EXPECT_EQ(LoadLodFile(owner, "m.p3m"), c.nPlaced) << c.pText;
        EXPECT_EQ(owner.GetChildCount(), c.nPlaced);
    }
    // A line longer than a line may be is cut, not overrun.
    Write("m.lod", "1\nx\n1 " + std::string(4000, 'a') + "\n");
    CEditorItem owner;
    EXPECT_EQ(LoadLodFile(owner, "m.p3m"), 0);
}

TEST_F(ItemsGroupTest, BlockTurnsAndTakesATemplatesContent)
{
    CBlock block;
    block.SetRotation(1);
    EXPECT_EQ(block.GetRotation(), 1);
    EXPECT_FLOAT_EQ(block.GetRotationRows()[0], 0.0f);
    EXPECT_FLOAT_EQ(block.GetRotationRows()[2], -1.0f) << "first row (0, 0, -1)";
    EXPECT_FLOAT_EQ(block.GetRotationRows()[6], 1.0f);
    // One past each end of the range. Both are ignored rather than wrapped, as -1 would otherwise
    // become 3.
    block.SetRotation(4);
    block.SetRotation(-1);
    EXPECT_EQ(block.GetRotation(), 1) << "outside 0..3: unchanged";

    Write("g.xml", R"(<group><a/><b/></group>)");
    Write("t.lod", "1\nx\n1 g.xml\n1 0 0 0 1 0 0 0 1 5 0 5 1\n\n");
    CBlock definition;
    // This test writes the LOD file but no mesh, and the load still succeeds and keeps the mesh's
    // name.
    ASSERT_TRUE(definition.LoadMeshAndLod("t.p3m"));
    EXPECT_EQ(definition.m_sMeshFile, "t.p3m");
    ASSERT_EQ(definition.GetChildCount(), 1);
    // Place and turns unlike the block's own, so that copying them by mistake would show: 9
    // against 3000, and 2 turns against 1.
    definition.SetPosition(SVec3{9, 9, 9});
    definition.SetRotation(2);

    block.SetPosition(SVec3{3000, 0, 1000});
    block.SetScale(SVec3{1.001f, 1.001f, 1.001f});
    // Takes over the mesh name and clones of the items. Position, turns and scale belong to the
    // block, so a definition can be put on many cells.
    block.ReplaceContent(&definition);
    EXPECT_EQ(block.m_sMeshFile, "t.p3m");
    ASSERT_EQ(block.GetChildCount(), 1);
    EXPECT_NE(block.GetChild(0), definition.GetChild(0)) << "a copy of the items";
    EXPECT_EQ(block.GetChild(0)->m_pParent, &block);
    EXPECT_FLOAT_EQ(block.m_vLocalPosition.x, 3000.0f) << "kept its place";
    EXPECT_EQ(block.GetRotation(), 1) << "kept its turns";
    EXPECT_FLOAT_EQ(block.GetRotationRows()[2], -1.0f);
    EXPECT_FLOAT_EQ(block.m_vScale.x, 1.001f);
    // Null is ignored and does not empty the block.
    block.ReplaceContent(nullptr);
    EXPECT_EQ(block.GetChildCount(), 1);
}
} // namespace

namespace
{
// The day clock is all the conditions below read.
class CClockWorld : public IConditionWorld
{
public:
    int32_t GetActivePlayers(const CPersonnage**, int32_t) const override { return 0; }
    bool GetTrackedQuest(int32_t*, int32_t (&)[kObjectives]) const override { return false; }
    int32_t GetQuestState(const CPersonnage*, uint32_t) const override { return 0; }
    int32_t GetBuildingIds(uint32_t*, int32_t) const override { return 0; }
    int32_t GetPlayerLevel(const CPersonnage*) const override { return 0; }
    bool IsEquipped(const CPersonnage*, uint32_t) const override { return false; }
    uint16_t CountObject(const CPersonnage*, int32_t) const override { return 0; }
    // Hours as a fraction of the day's 24, while the conditions give hours and minutes as one
    // number: 600 is 6:00.
    float GetHour() const override { return m_fHour; }
    int64_t GetServerTime() const override { return 0; }
    int64_t SecondsSinceYearStart(int64_t) const override { return 0; }
    float m_fHour = 12.0f;
};

TEST_F(ItemsGroupTest, AFailingConditionDisablesTheShownVariantUntilItHoldsAgain)
{
    // Day only (6:00 to 18:00); an unknown condition and those past the fifth are skipped.
    Write("day.xml", R"(<group><a/><b/></group><conditions><TimeOfDay Min="600" Max="1800"/><Nonsense/>)"
                     R"(<TimeOfDay Min="0" Max="2400"/><TimeOfDay Min="0" Max="2400"/><TimeOfDay Min="0" Max="2400"/>)"
                     R"(<TimeOfDay Min="0" Max="2400"/><TimeOfDay Min="2300" Max="2400"/></conditions>)");
    CClockWorld world;
    // The world is global, so the old one is kept and put back at the end. This one lives on the
    // test's stack and must not stay set after it.
    IConditionWorld* pOld = SetConditionWorld(&world);
    auto pGroup = Load("day.xml");
    // Six known conditions are in the file and five are kept: the day one and four that hold all
    // day. The sixth, from 23:00, would fail at noon if it were kept, and the check below would
    // see it.
    EXPECT_EQ(pGroup->GetConditionCount(), 5);
    ASSERT_TRUE(pGroup->SelectVariant(1));
    pGroup->UpdateConditions(1);
    EXPECT_EQ(pGroup->GetChild(1)->m_nFlags, 0) << "noon: shown";
    // Four of the five conditions still hold at 22:00; the one that fails is enough to disable the
    // variant.
    world.m_fHour = 22.0f;
    pGroup->UpdateConditions(1);
    EXPECT_EQ(pGroup->GetChild(1)->m_nFlags, CEditorItem::kFlagDisabled) << "night: disabled";
    EXPECT_EQ(pGroup->GetChild(0)->m_nFlags, CEditorItem::kFlagHidden) << "the other variant only hidden";
    world.m_fHour = 7.0f;
    pGroup->UpdateConditions(1);
    EXPECT_EQ(pGroup->GetChild(1)->m_nFlags, 0) << "morning: back";
    // A clone keeps the conditions.
    auto pClone = CloneOf(*pGroup);
    // The clone was made in the morning with its variant shown, so the disabled flag must come
    // from its own copy of the conditions.
    world.m_fHour = 2.0f;
    pClone->UpdateConditions(1);
    EXPECT_EQ(pClone->GetChild(1)->m_nFlags, CEditorItem::kFlagDisabled);
    SetConditionWorld(pOld);
}

TEST_F(ItemsGroupTest, LiveGroupTableSlotsMovesAndDestroyAll)
{
    // Starts from an empty table, so that the slot numbers below can be exact.
    CItemsGroup::DestroyAll();
    auto a = std::make_unique<CItemsGroup>();
    auto b = std::make_unique<CItemsGroup>();
    EXPECT_EQ(a->GetTableSlot(), 0u);
    EXPECT_EQ(b->GetTableSlot(), 1u);
    EXPECT_EQ(CItemsGroup::GetTableCapacity(), CItemsGroup::kTableGrowth);
    EXPECT_FALSE(b->MoveToSlot(0)) << "a taken slot";
    EXPECT_EQ(b->GetTableSlot(), 1u);
    ASSERT_TRUE(b->MoveToSlot(5));
    EXPECT_EQ(CItemsGroup::GetLiveGroup(5), b.get());
    EXPECT_EQ(CItemsGroup::GetLiveGroup(1), nullptr);
    // The capacity grows in whole steps, as many as the slot needs: here from one step to three.
    ASSERT_TRUE(b->MoveToSlot(3000)) << "the table grows to the slot";
    EXPECT_EQ(CItemsGroup::GetTableCapacity(), 3u * CItemsGroup::kTableGrowth);
    // Slot 1 came free when b moved to 5. New groups take the lowest free slot, not the one after
    // the highest in use.
    auto c = std::make_unique<CItemsGroup>();
    EXPECT_EQ(c->GetTableSlot(), 1u) << "the first free slot";
    a.reset();
    auto d = std::make_unique<CItemsGroup>();
    EXPECT_EQ(d->GetTableSlot(), 0u) << "a destroyed group's slot is free again";

    // DestroyAll deletes the groups a parent holds (out of the parent first) and those without one.
    CBlock owner;
    auto pHeld = std::make_unique<CItemsGroup>();
    const uint32_t nHeld = pHeld->GetTableSlot();
    owner.AddChild(std::move(pHeld));
    // DestroyAll deletes the groups itself, so the pointers give up ownership first. Otherwise
    // each group would be deleted twice.
    b.release();
    c.release();
    d.release();
    CItemsGroup::DestroyAll();
    EXPECT_EQ(owner.GetChildCount(), 0);
    EXPECT_EQ(CItemsGroup::GetLiveGroup(nHeld), nullptr);
    // The table itself is freed as well; the next group made below starts it anew from slot 0.
    EXPECT_EQ(CItemsGroup::GetTableCapacity(), 0u);
    auto e = std::make_unique<CItemsGroup>();
    EXPECT_EQ(e->GetTableSlot(), 0u);
}
} // namespace

// The saved table slots come back after a reload: each group that matches its saved placement moves to
// its saved slot, also when two groups want each other's slots; a slot held by a group that matches
// nothing stays with it.
namespace
{
// A group without file or variants, so two of them differ by their x alone. The tests keep them at
// least 10 apart, far beyond the distance that still matches.
std::unique_ptr<CItemsGroup> GroupAt(float fX)
{
    auto p = std::make_unique<CItemsGroup>();
    p->SetPosition(SVec3{fX, 0.0f, 0.0f});
    return p;
}
} // namespace

TEST_F(ItemsGroupTest, SavedSlotsComeBackAfterAReload)
{
    const std::string level = (m_folder / "save.xml").string();
    CItemsGroup::DestroyAll();
    EXPECT_EQ(CItemsGroup::RestoreSlots(level.c_str()), 0) << "no slots saved yet";
    {
        // The groups take slots 0, 1 and 2 as they are made. After the two moves the saved slots
        // are a 7, b 3 and c 2; the groups go at the end of the block and the file stays.
        auto a = GroupAt(0.0f), b = GroupAt(100.0f), c = GroupAt(200.0f);
        ASSERT_TRUE(a->MoveToSlot(7));
        ASSERT_TRUE(b->MoveToSlot(3));
        ASSERT_EQ(c->GetTableSlot(), 2u);
        ASSERT_TRUE(CItemsGroup::SaveSlots(level.c_str()));
    }
    CItemsGroup::DestroyAll();
    // Made in another order, so they start in other slots: c 0, b 1, a 2 and the stranger 3.
    // Moving a to 7 frees slot 2 for c, while b's slot 3 stays taken.
    auto c = GroupAt(200.0f), b = GroupAt(100.0f), a = GroupAt(0.0f), stranger = GroupAt(999.0f);
    ASSERT_EQ(stranger->GetTableSlot(), 3u);
    EXPECT_EQ(CItemsGroup::RestoreSlots(level.c_str()), 2);
    EXPECT_EQ(a->GetTableSlot(), 7u);
    EXPECT_EQ(c->GetTableSlot(), 2u) << "once the group holding it moved on";
    EXPECT_EQ(b->GetTableSlot(), 1u) << "its slot is held by a group that matches nothing";
    EXPECT_EQ(stranger->GetTableSlot(), 3u);
    // Reset before DestroyAll, which would otherwise delete groups these pointers still own.
    a.reset();
    b.reset();
    c.reset();
    stranger.reset();

    CItemsGroup::DestroyAll();
    {
        // Saved with x in slot 0 and y in slot 1.
        auto x = GroupAt(10.0f), y = GroupAt(20.0f);
        ASSERT_TRUE(CItemsGroup::SaveSlots(level.c_str()));
    }
    CItemsGroup::DestroyAll();
    // Now y has slot 0 and x slot 1. Neither wanted slot is free, so moving one group at a time to
    // a free slot would restore nothing.
    auto y = GroupAt(20.0f), x = GroupAt(10.0f);
    EXPECT_EQ(CItemsGroup::RestoreSlots(level.c_str()), 2);
    EXPECT_EQ(x->GetTableSlot(), 0u);
    EXPECT_EQ(y->GetTableSlot(), 1u) << "two groups wanting each other's slots swap";
    x.reset();
    y.reset();
    CItemsGroup::DestroyAll();
}

TEST_F(ItemsGroupTest, MalformedSlotRecordsAreSkipped)
{
    CItemsGroup::DestroyAll();
    const std::string rot = " rot=\"1 0 0 0 1 0 0 0 1\"";
    // In turn: a negative slot, no rotation, a position that is not a number, a slot too large for
    // 32 bits, and a good record for slot 4. File 0 and no variants fit the plain group made
    // below.
    Write("save.slots.xml", "<groupSlots>"
                            "<g slot=\"-1\" file=\"0\" n=\"0\" pos=\"5 0 0\"" + rot + "/>"
                            "<g slot=\"9\" file=\"0\" n=\"0\" pos=\"5 0 0\"/>"
                            "<g slot=\"9\" file=\"0\" n=\"0\" pos=\"nan 0 0\"" + rot + "/>"
                            "<g slot=\"99999999999\" file=\"0\" n=\"0\" pos=\"5 0 0\"" + rot + "/>"
                            "<g slot=\"4\" file=\"0\" n=\"0\" pos=\"5 0 0\"" + rot + "/>"
                            "</groupSlots>");
    auto group = GroupAt(5.0f);
    // The level's path is passed, and the records are read from the file beside it ending in
    // .slots.xml.
    EXPECT_EQ(CItemsGroup::RestoreSlots((m_folder / "save.xml").string().c_str()), 1);
    EXPECT_EQ(group->GetTableSlot(), 4u) << "only the well-formed record moves it";
    group.reset();
    // A file that does not parse restores nothing, just like one that is not there.
    Write("save.slots.xml", "not xml <");
    auto other = GroupAt(5.0f);
    EXPECT_EQ(CItemsGroup::RestoreSlots((m_folder / "save.xml").string().c_str()), 0);
    other.reset();
    CItemsGroup::DestroyAll();
}
