// Level items: named children and the queries over item trees, the world transform, gameplay names,
// the active triggers table and the zones that hide their children while a player stands in them.
#include "../CpuMeshFixture.h"
#include "game/data/DataTestSupport.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/instances/MeshInstanceManager.h"
#include "../FakeItemMeshes.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The optional name becomes the item's own gameplay name, which is not the same as a name passed
// to AddChild: FindItemsByName below finds the first kind and not the second.
std::unique_ptr<CEditorItem> ItemAt(float x, float y, float z, const char* pName = nullptr)
{
    auto p = std::make_unique<CEditorItem>();
    p->SetPosition(SVec3(x, y, z));
    if (pName)
    {
        EXPECT_TRUE(p->SetGameplayName(pName));
    }
    return p;
}

// Each test starts and ends with empty process-wide tables.
class LevelItemsTest : public ::testing::Test
{
protected:
    // The gameplay name table and the active trigger table outlive a test, so counts such as
    // GetGameplayNameCount() == 1 hold only from a cleared start.
    void SetUp() override
    {
        ClearGameplayNames();
        ClearTriggers();
    }
    void TearDown() override
    {
        ClearTriggers();
        ClearGameplayNames();
        SetActivePlayerPositions(nullptr);
    }
};

// Follows one tree through adding, removing and nesting. Names live as entries in the parent, so
// the test checks that the entries still lead to the right child after the child list has been
// rearranged.
TEST_F(LevelItemsTest, NamedChildrenFollowRemovalsAndAnswerQueries)
{
    CEditorItem root;
    // The return value says whether a zone took the child, not whether it was added: all three
    // calls return false and the count is still 3.
    EXPECT_FALSE(root.AddChild(ItemAt(1, 0, 0), "SPAWN_A")) << "no zone took it";
    EXPECT_FALSE(root.AddChild(ItemAt(2, 0, 0), "SPAWN_B"));
    EXPECT_FALSE(root.AddChild(ItemAt(3, 0, 0, "SPAWN_C"))) << "registered under its own name";
    ASSERT_EQ(root.GetChildCount(), 3);
    EXPECT_EQ(root.CountNamedChildren(false, false), 3);

    CEditorItem* pFirst = root.GetChild(0);
    // Ownership passes back to the caller. Holding pRemoved keeps the object alive, so pFirst is
    // still a valid pointer for the second RemoveChild, which has to answer null.
    std::unique_ptr<CEditorItem> pRemoved = root.RemoveChild(pFirst);
    ASSERT_EQ(pRemoved.get(), pFirst);
    EXPECT_EQ(pRemoved->GetParent(), nullptr);
    EXPECT_EQ(root.RemoveChild(pFirst), nullptr) << "not a child any more";
    int32_t nCount = 0;
    // Removal does not keep the order. The children stood at x 1, 2, 3; taking out the first moves
    // the last into slot 0 and leaves 3, 2, so an index kept across a removal may mean another
    // child.
    CEditorItem* const* ppChildren = root.GetChildren(&nCount);
    ASSERT_EQ(nCount, 2);
    EXPECT_FLOAT_EQ(ppChildren[0]->m_vLocalPosition.x, 3.0f) << "the last child took the free place";
    EXPECT_EQ(root.CountNamedChildren(false, false), 2);

    // Capacities are given in floats, three to a position, so this buffer holds two positions.
    float positions[6] = {};
    root.CollectItemPositionsByName("SPAWN_C", positions, 6, &nCount, false, false);
    ASSERT_EQ(nCount, 1);
    EXPECT_FLOAT_EQ(positions[0], 3.0f) << "found at its new place";
    root.CollectItemPositionsByName("SPAWN_A", positions, 6, &nCount, false, false);
    EXPECT_EQ(nCount, 0) << "the removed child's entry went with it";
    // A null name must match nothing rather than be read as a string.
    root.CollectItemPositionsByName(nullptr, positions, 6, &nCount, false, false);
    EXPECT_EQ(nCount, 0);

    // A nested tree: the recursive queries reach it, hidden items only when asked.
    auto pGroup = ItemAt(100, 0, 0);
    // Both children are entered in the group under the same name. With the group at x 100 their
    // world positions are 105 and 106, and the second is then hidden.
    pGroup->AddChild(ItemAt(5, 0, 0), "SPAWN_C");
    pGroup->AddChild(ItemAt(6, 0, 0), "SPAWN_C");
    pGroup->GetChild(1)->m_nFlags = CEditorItem::kFlagHidden;
    root.AddChild(std::move(pGroup));
    // The matches are root's own child at x 3 and the visible nested one at 105; the hidden one at
    // 106 is left out. The second position starts at index 3 of the array.
    root.CollectItemPositions(GameplayNameId("SPAWN_C"), positions, 6, &nCount, true, false);
    ASSERT_EQ(nCount, 2);
    EXPECT_FLOAT_EQ(positions[3], 105.0f) << "world position";
    // Three items match now that hidden ones are asked for, but five floats hold one whole
    // position and two spare floats. The result is cut to 1 instead of writing a partial triple.
    root.CollectItemPositions(GameplayNameId("SPAWN_C"), positions, 5, &nCount, true, true);
    EXPECT_EQ(nCount, 1) << "only whole positions fit the capacity";
    // Root has two entries left and the group has two. The hidden child is among the four, unlike
    // in the position query with the same flags.
    EXPECT_EQ(root.CountNamedChildren(true, false), 4);
    int32_t ids[4] = {};
    // Ids are collected without repeats: SPAWN_C is entered several times in the tree but gives
    // one id.
    root.CollectIds(ids, 4, &nCount, true, false);
    EXPECT_EQ(nCount, 2) << "SPAWN_B and SPAWN_C";

    CEditorItem* found[4] = {};
    // The single hit is the child at x 3, which got its name through SetGameplayName. The nested
    // two are named only in the group's entries, so asking for hidden items as well does not raise
    // the count.
    EXPECT_EQ(root.FindItemsByName("SPAWN_C", found, 4, true, false), 1) << "the hidden one is skipped";
    EXPECT_EQ(root.FindItemsByName("SPAWN_C", found, 4, true, true), 1)
        << "children registered by name carry no name of their own";
    EXPECT_EQ(root.FindItemsByName(nullptr, found, 4, true, true), 0);
}

// Checks that a child's position passes through the parent's scale, rotation and translation, and
// that setting a world position runs the same path backwards.
TEST_F(LevelItemsTest, WorldTransformCarriesParentRotationAndScale)
{
    CEditorItem root;
    root.SetPosition(SVec3(10, 0, 0));
    // Each group of three floats is the image of one axis: x goes to -z, y stays and z goes to x.
    const float quarterTurn[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0}; // x axis -> -z
    root.SetRotation(quarterTurn);
    root.SetScale(SVec3(2, 2, 2));
    root.AddChild(ItemAt(1, 0, 0));
    CEditorItem* pChild = root.GetChild(0);
    pChild->SetScale(SVec3(3, 1, 1));

    // The local (1, 0, 0) is scaled by 2 to (2, 0, 0), turned to (0, 0, -2) and moved by the
    // parent's (10, 0, 0), giving (10, 0, -2). The child's own scale of 3 has no part in its
    // position.
    const SVec3 v = pChild->GetWorldPosition();
    EXPECT_NEAR(v.x, 10.0f, 1e-5f);
    EXPECT_NEAR(v.z, -2.0f, 1e-5f);
    // Scales multiply component by component, 2 x 3 = 6 along x, without being turned by the
    // parent's rotation.
    EXPECT_EQ(pChild->GetWorldScale(), SVec3(6, 2, 2));
    float rotation[9];
    pChild->GetWorldRotation(rotation);
    // The child has no rotation of its own, so its world rotation is the parent's, with the -1 at
    // index 2.
    EXPECT_FLOAT_EQ(rotation[2], -1.0f);

    // The setter has to undo the parent. The offset (0, 4, 6) turned back is (-6, 4, 0), and
    // halving it gives the local position (-3, 2, 0). The checks allow a wider tolerance because
    // the value goes through the transform both ways.
    pChild->SetWorldPosition(SVec3(10, 4, 6));
    const SVec3 back = pChild->GetWorldPosition();
    EXPECT_NEAR(back.x, 10.0f, 1e-4f);
    EXPECT_NEAR(back.y, 4.0f, 1e-4f);
    EXPECT_NEAR(back.z, 6.0f, 1e-4f);
}

// Fills the shared name table to its limit of 512 and checks that a refusal changes nothing on the
// item, while names already in the table still work.
TEST_F(LevelItemsTest, GameplayNamesShareTextsAndRefuseThe513th)
{
    datatest::CMessages messages;
    CEditorItem a, b;
    ASSERT_TRUE(a.SetGameplayName("SURFACE_WOOD"));
    ASSERT_TRUE(b.SetGameplayName("SURFACE_WOOD"));
    // This compares the two pointers and not the characters, so it fails if each item keeps its
    // own copy of the text.
    EXPECT_EQ(a.GetName(), b.GetName()) << "one text for one name";
    EXPECT_EQ(GetGameplayNameCount(), 1);
    EXPECT_EQ(a.GetId(), GameplayNameId("SURFACE_WOOD"));

    // SURFACE_WOOD already holds one entry, so 511 further names fill the table exactly: 1 + 511 =
    // 512.
    std::vector<CEditorItem> items(CEditorItem::kMaxGameplayNames - 1);
    for (size_t i = 0; i < items.size(); ++i)
        ASSERT_TRUE(items[i].SetGameplayName(("NAME_" + std::to_string(i)).c_str()));
    EXPECT_EQ(GetGameplayNameCount(), CEditorItem::kMaxGameplayNames);
    EXPECT_FALSE(b.SetGameplayName("NAME_NEW"));
    EXPECT_STREQ(b.GetName(), "SURFACE_WOOD") << "unchanged";
    EXPECT_EQ(messages.Last(), "Maximum gameplay surfaces names reached (512), increase the limit");
    // The lookup for an existing text has to come before the check for a full table, otherwise
    // this call would be refused like NAME_NEW.
    EXPECT_TRUE(b.SetGameplayName("NAME_7")) << "an existing text takes no entry";

    // Clearing the name leaves the id alone, so an item can have a null name and still answer with
    // its former id. Code that needs to know whether an item is named cannot rely on GetId.
    EXPECT_TRUE(a.SetGameplayName(nullptr));
    EXPECT_EQ(a.GetName(), nullptr);
    EXPECT_EQ(a.GetId(), GameplayNameId("SURFACE_WOOD")) << "the id stays";
}

// Makes a trigger that is not yet active. The extents are half sizes, so the box covers x - 10 to
// x + 10; a trigger at 5 reaches from -5 to 15.
std::unique_ptr<CGameplayTrigger> TriggerAt(float x, const char* pName)
{
    auto p = std::make_unique<CGameplayTrigger>();
    SOrientedBox box;
    box.vExtents = SVec3(10, 10, 10);
    p->SetLocalVolume(box);
    p->SetPosition(SVec3(x, 0, 0));
    EXPECT_TRUE(p->SetGameplayName(pName));
    return p;
}

// Covers overlap, switching off, hiding, destruction and a full table. The table is shared by the
// whole process and refers to triggers it does not own.
TEST_F(LevelItemsTest, ActiveTriggersAnswerPointQueries)
{
    auto pFirst = TriggerAt(0, "TRIGGER_A");
    auto pSecond = TriggerAt(5, "TRIGGER_B");
    pFirst->Activate(1);
    pSecond->Activate(1);
    // The point 3 lies in both boxes, -10 to 10 and -5 to 15. FindTriggerAt gives one id, that of
    // the trigger activated first, while IsInTrigger can still confirm the other.
    EXPECT_EQ(FindTriggerAt(SVec3(3, 0, 0)), GameplayNameId("TRIGGER_A")) << "the earlier one in the table";
    EXPECT_EQ(FindTriggerAt(SVec3(14, 0, 0)), GameplayNameId("TRIGGER_B"));
    EXPECT_EQ(FindTriggerAt(SVec3(16, 0, 0)), 0);
    EXPECT_TRUE(IsInTrigger(SVec3(3, 0, 0), GameplayNameId("TRIGGER_B")));
    EXPECT_FALSE(IsInTrigger(SVec3(-8, 0, 0), GameplayNameId("TRIGGER_B")));

    // Activate switches over: the same call with the same argument takes an active trigger out
    // again. Repeating it to make sure a trigger is active would therefore turn it off.
    pFirst->Activate(1);
    EXPECT_EQ(GetActiveTriggerCount(), 1) << "activated twice: out of the table";
    EXPECT_EQ(FindTriggerAt(SVec3(-8, 0, 0)), 0);

    pSecond->m_nFlags = CEditorItem::kFlagHidden;
    EXPECT_EQ(FindTriggerAt(SVec3(14, 0, 0)), 0) << "a hidden trigger is never found";
    pSecond->m_nFlags = 0;
    // The destructor has to take the trigger out, or the table would be left with a pointer to
    // freed memory for the next query.
    pSecond.reset();
    EXPECT_EQ(GetActiveTriggerCount(), 0) << "a destroyed trigger leaves the table";

    std::vector<std::unique_ptr<CGameplayTrigger>> many;
    for (int i = 0; i < CGameplayTrigger::kMaxActive; ++i)
    {
        // The filling triggers all stand at x 1000, far from the late one at -500, so a query
        // there could be answered by the late trigger alone.
        many.push_back(TriggerAt(1000.0f, "TRIGGER_FULL"));
        many.back()->Activate(1);
    }
    auto pLate = TriggerAt(-500.0f, "TRIGGER_LATE");
    pLate->Activate(1);
    EXPECT_EQ(GetActiveTriggerCount(), CGameplayTrigger::kMaxActive);
    EXPECT_EQ(FindTriggerAt(SVec3(-500, 0, 0)), 0) << "the 65th is activated but never found";
    // The triggers are still alive when the table is emptied. Their destructors run at the end of
    // the test and have to cope with no longer being listed.
    ClearTriggers();
    EXPECT_EQ(FindTriggerAt(SVec3(1000, 0, 0)), 0);
}

class LevelItemZonesTest : public levelstest::CCpuMeshTest
{
protected:
    void TearDown() override
    {
        // The position source is a process-wide function pointer. If it stayed set, item updates
        // in later tests would still hide children around these players.
        SetActivePlayerPositions(nullptr);
        levelstest::CCpuMeshTest::TearDown();
    }
    // A house node: a 2 x 2 x 2 box (extents 100 after the x 100) centred at (x, 0, 0).
    int32_t AddZoneNode(CpuMeshHandle h, const char* pName, float x)
    {
        // Four vertices carry the box: the first is the centre and the other three are the axes.
        // The centre is used as it stands, while the axis lengths are multiplied by 100.
        SCpuMeshNodeRecord record = levelstest::NodeRecord(4, 0, 0);
        record.m_nBaseFlags = e_CpuNodeHouse;
        const int32_t n = CpuMeshAddNode(h, pName, record);
        if (n < 0)
            return n;
        const float xyz[4][3] = {{x, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        // The mesh hands out its vertices as const, so the cast is what lets the test write the
        // box straight into the node's storage.
        auto* pVerts = const_cast<float*>(CpuMeshGetNodeVertices(h, n));
        for (int i = 0; i < 4; ++i)
        {
            std::memcpy(&pVerts[i * 4], xyz[i], sizeof(xyz[i]));
            pVerts[i * 4 + 3] = 1.0f;
        }
        return n;
    }
    // Writes no more than nCapacity positions but returns the full number of players, so the
    // result can be larger than what was written.
    static int32_t Players(SVec3* pOut, int32_t nCapacity)
    {
        for (int32_t i = 0; i < s_nPlayers && i < nCapacity; ++i)
            pOut[i] = s_aPlayers[i];
        return s_nPlayers;
    }
    // The position source is a plain function without a context argument, so its players have to
    // be static. They keep their values between tests; a test that installs Players sets them
    // first.
    static inline SVec3 s_aPlayers[2];
    static inline int32_t s_nPlayers = 0;
};

// Zones whose names end in the same pair form a chain, and a player in one zone hides the children
// of the whole chain.
TEST_F(LevelItemZonesTest, PairsChainZonesAndAPlayerHidesTheWholeChain)
{
    const CpuMeshHandle h = CpuMeshAllocHandle();
    // The pair comes from the last two characters, a letter counting as 0: a1 and b1 both give (0,
    // 1). The order of the digits matters, so 12 and 21 stay apart.
    ASSERT_GE(AddZoneNode(h, "house_a1", 0), 0);
    ASSERT_GE(AddZoneNode(h, "house_b1", 1000), 0);
    ASSERT_GE(AddZoneNode(h, "house_12", 2000), 0);
    ASSERT_GE(AddZoneNode(h, "house_21", 3000), 0);
    CEditorItem house;
    house.BuildZones(h);
    ASSERT_EQ(house.GetZoneCount(), 4);
    EXPECT_EQ(house.GetZone(0)->nNext, 1) << "a1 and b1 share the pair (0, 1)";
    EXPECT_EQ(house.GetZone(1)->nPrevious, 0);
    EXPECT_EQ(house.GetZone(2)->nNext, -1) << "12 and 21 do not";
    EXPECT_EQ(house.GetZone(3)->nPrevious, -1);

    // The children go into zones a1, b1 and 21 in turn. The fourth lies outside all the boxes, so
    // AddChild returns false, yet it becomes child 3 and is checked below.
    EXPECT_TRUE(house.AddChild(ItemAt(0, 0, 0)));
    EXPECT_TRUE(house.AddChild(ItemAt(1000, 50, 0)));
    EXPECT_TRUE(house.AddChild(ItemAt(3000, 0, 0)));
    EXPECT_FALSE(house.AddChild(ItemAt(5000, 0, 0)));
    // The box of b1 reaches from 900 to 1100 in x, so 1090 is inside and 1110 is not.
    EXPECT_EQ(house.FindZoneAt(SVec3(1090, 0, 0), false), 1);
    EXPECT_EQ(house.FindZoneAt(SVec3(1110, 0, 0), false), -1);

    SetActivePlayerPositions(&Players);
    s_aPlayers[0] = SVec3(1050, 0, 0); // in b1: a1's children go too
    s_nPlayers = 1;
    // The player at 1050 stands in b1. Child 1 is hidden as a member of b1 and child 0 through the
    // chain to a1, while child 2 in zone 21 and child 3 in no zone stay visible.
    house.Update();
    EXPECT_EQ(house.GetChild(0)->m_bVisible, 0);
    EXPECT_EQ(house.GetChild(1)->m_bVisible, 0);
    EXPECT_EQ(house.GetChild(2)->m_bVisible, 1);
    EXPECT_EQ(house.GetChild(3)->m_bVisible, 1);
    s_nPlayers = 0;
    house.Update();
    EXPECT_EQ(house.GetChild(0)->m_bVisible, 1) << "shown again once the player left";
}

// Zone nodes past 128 and names of fewer than two characters stay inside the records.
TEST_F(LevelItemZonesTest, OversizedAndShortNamedMeshesStayInBounds)
{
    const CpuMeshHandle h = CpuMeshAllocHandle();
    // With one character, the digit fills the second half of the pair and the first half is 0. The
    // empty name leaves 0 in the second half.
    ASSERT_GE(AddZoneNode(h, "7", 0), 0);
    ASSERT_GE(AddZoneNode(h, "", 10), 0);
    for (int i = 0; i < 140; ++i)
        ASSERT_GE(AddZoneNode(h, "house_x9", float(100 * i)), 0);
    CEditorItem item;
    item.BuildZones(h);
    // There are 142 zone nodes, 2 + 140, so the last 14 are dropped.
    EXPECT_EQ(item.GetZoneCount(), CEditorItem::kMaxZones);
    EXPECT_EQ(item.GetZone(0)->aPair[0], 0);
    EXPECT_EQ(item.GetZone(0)->aPair[1], 7);
    EXPECT_EQ(item.GetZone(1)->aPair[1], 0);
    SOrientedBox box;
    // A full item refuses a zone added by hand with -1, and asking for the index just past the
    // last zone gives null instead of reading beyond the records.
    EXPECT_EQ(item.AddZone(box, 1, 1), -1);
    EXPECT_EQ(item.GetZone(CEditorItem::kMaxZones), nullptr);
}

TEST_F(LevelItemZonesTest, AZoneHoldsSixtyFourMembersAndRefusesTheNext)
{
    CEditorItem item;
    SOrientedBox box;
    // The box reaches to 100, well past the last child at x 64, so the 65th child is refused
    // because the zone is full and not because it lies outside.
    box.vExtents = SVec3(100, 100, 100);
    ASSERT_EQ(item.AddZone(box, 0, 1), 0);
    for (int32_t i = 0; i < 65; ++i)
    {
        auto pChild = std::make_unique<CEditorItem>();
        pChild->SetPosition(SVec3(float(i), 0, 0));
        // The item takes ownership even when the zone refuses the child. A false result must not
        // be taken to mean that the caller still owns it.
        EXPECT_EQ(item.AddChild(std::move(pChild)), i < 64) << i;
    }
    EXPECT_EQ(item.GetChildCount(), 65) << "the child itself is kept";
    EXPECT_EQ(item.GetZone(0)->children.size(), SItemZone::kMaxMembers);
}

// The half axes are vectors as long as the box's half sizes. The segment is given by its centre, a
// unit direction and half its length.
TEST(SegmentHitsOrientedBox, SeparatingAxes)
{
    const SVec3 halfAxes[3] = {SVec3(10, 0, 0), SVec3(0, 10, 0), SVec3(0, 0, 10)};
    struct SCase
    {
        SVec3 vCentre;
        SVec3 vDirection;
        float fHalfLength;
        bool bHit;
    };
    // Gives the diagonal direction unit length, so that fHalfLength is a true distance along it.
    const float r = std::sqrt(0.5f);
    // The segment in the first two cases is centred at z -50 and the near face is at -10: half
    // length 60 reaches 10 and hits, 30 ends at -20 and misses. For the diagonals the box spans 20
    // x r, about 14.1, on the axis across the segment. A centre at x 22 projects to about 15.6 and
    // misses, although the box's own axes do not separate the two; 13 projects to about 9.2 and
    // hits.
    const SCase cases[] = {
        {SVec3(0, 0, -50), SVec3(0, 0, 1), 60.0f, true},   // through the middle
        {SVec3(0, 0, -50), SVec3(0, 0, 1), 30.0f, false},  // stops short
        {SVec3(0, 15, -50), SVec3(0, 0, 1), 60.0f, false}, // passes above
        {SVec3(22, 0, 0), SVec3(r, 0, r), 100.0f, false},  // diagonal beside a corner: a cross axis separates
        {SVec3(13, 0, 0), SVec3(r, 0, r), 100.0f, true},   // diagonal clipping the corner
    };
    for (const SCase& c : cases)
        EXPECT_EQ(SegmentHitsOrientedBox(c.vCentre, c.vDirection, c.fHalfLength, SVec3(), halfAxes), c.bHit)
            << c.vCentre.x << " " << c.vCentre.y << " " << c.vCentre.z << " " << c.fHalfLength;
}
} // namespace

namespace
{
// Triggers read from a level's element: their mesh comes through the mesh cache (the fake meshes, whose
// CPU mesh the test fills), their volume from the mesh's trigger node.
class TriggerReadTest : public levelstest::CCpuMeshTest
{
protected:
    void SetUp() override
    {
        levelstest::CCpuMeshTest::SetUp();
        m_meshes.sPrefix = "";
        SetItemMeshSource(&m_meshes);
        MeshInstanceManager::Clear();
        ClearTriggers();
        ClearGameplayNames();
    }
    void TearDown() override
    {
        ClearTriggers();
        ClearGameplayNames();
        // The cached instances come from m_meshes, so they are dropped while that source is still
        // set and before the fixture destroys it.
        MeshInstanceManager::Clear();
        SetItemMeshSource(nullptr);
        SetTriggerDisplay(false);
        levelstest::CCpuMeshTest::TearDown();
    }
    // A node of that name and flags whose transform is the translation and three axis columns given.
    static int32_t AddBoxNode(CpuMeshHandle h, const char* pName, uint32_t nFlags, const float (&xyz)[4][3])
    {
        SCpuMeshNodeRecord record = levelstest::NodeRecord(4, 0, 0);
        record.m_nBaseFlags = nFlags;
        const int32_t n = CpuMeshAddNode(h, pName, record);
        if (n < 0)
            return n;
        auto* pVerts = const_cast<float*>(CpuMeshGetNodeVertices(h, n));
        for (int i = 0; i < 4; ++i)
        {
            std::memcpy(&pVerts[i * 4], xyz[i], sizeof(xyz[i]));
            pVerts[i * 4 + 3] = 1.0f;
        }
        return n;
    }
    // Hands ReadXml the group's first child, because the id is on the parent element, or the root
    // itself if it has no child. The document is destroyed on return, so the trigger cannot keep
    // pointers into it.
    static bool Read(CGameplayTrigger& trigger, const char* pXml)
    {
        tinyxml2::XMLDocument doc;
        if (doc.Parse(pXml) != tinyxml2::XML_SUCCESS)
            return false;
        const tinyxml2::XMLElement* pRoot = doc.FirstChildElement();
        const tinyxml2::XMLElement* pItem = pRoot->FirstChildElement() ? pRoot->FirstChildElement() : pRoot;
        return trigger.ReadXml(pItem);
    }
    levelstest::CFakeMeshes m_meshes;
};
} // namespace

TEST_F(TriggerReadTest, ATriggerReadFromItsElementTakesItsVolumeFromTheMeshsTriggerNodeAndIsFoundThere)
{
    const CpuMeshHandle h = CpuMeshAllocHandle();
    // This node carries the collision flag and a large box around the origin. The query at (5, 5,
    // 5) would succeed if the volume were taken from it.
    const float aOther[4][3] = {{0, 0, 0}, {9, 0, 0}, {0, 9, 0}, {0, 0, 9}};
    ASSERT_GE(AddBoxNode(h, "col_wall", e_CpuNodeCollision, aOther), 0);
    // Half extents 200 x 100 x 100 (the axes' lengths x 100) about (0, 50, 0).
    const float aGate[4][3] = {{0, 50, 0}, {2, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    ASSERT_GE(AddBoxNode(h, "trigger_gate", e_CpuNodeTrigger, aGate), 0);
    m_meshes.nCpuMesh = h;

    CGameplayTrigger gate;
    ASSERT_TRUE(Read(gate, R"(<group id="TRIGGER_GATE"><trigger file="Props/Gate.cmh"/></group>)"));
    ASSERT_NE(gate.m_pMeshInstance, nullptr);
    // The volume is local to the trigger and moves with it. At x 1000 the box covers 800 to 1200
    // in x, -50 to 150 in y and -100 to 100 in z.
    gate.SetPosition(SVec3(1000, 0, 0));
    gate.Activate(1);
    const int32_t nGate = GameplayNameId("TRIGGER_GATE");
    EXPECT_EQ(FindTriggerAt(SVec3(1150, 60, 0)), nGate) << "inside the node's box where the trigger stands";
    EXPECT_TRUE(IsInTrigger(SVec3(820, 140, 90), nGate));
    EXPECT_EQ(FindTriggerAt(SVec3(1250, 60, 0)), 0) << "beyond the half extent 200 across";
    EXPECT_EQ(FindTriggerAt(SVec3(1000, 160, 0)), 0) << "above the box";
    EXPECT_EQ(FindTriggerAt(SVec3(5, 5, 5)), 0) << "not where the other node is";

    // Its mesh is drawn only while triggers are shown.
    const auto* pInstance = static_cast<const levelstest::CFakeMeshes::SInstance*>(gate.m_pMeshInstance);
    // While triggers are not shown, Update leaves the instance unplaced, so the recorded position
    // is still zero.
    gate.Update();
    EXPECT_EQ(pInstance->vPlaced, SVec3()) << "hidden in play";
    SetTriggerDisplay(true);
    gate.Update();
    EXPECT_EQ(pInstance->vPlaced, SVec3(1000, 0, 0));

    // What a trigger needs: a file, a mesh that loads and its group's id.
    const char* apRefused[] = {R"(<group id="T_A"><trigger/></group>)",
                               R"(<group id="T_B"><trigger file="Props/missing.cmh"/></group>)",
                               R"(<group><trigger file="Props/Gate.cmh"/></group>)"};
    for (const char* pXml : apRefused)
    {
        // A new trigger for each case, so that nothing read for one element can make the next one
        // succeed.
        CGameplayTrigger refused;
        EXPECT_FALSE(Read(refused, pXml)) << pXml;
    }
}
