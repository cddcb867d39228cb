// The placed level items made from the prototype table: mesh items (static and animated, their LOD groups'
// variant state), effect sources, spawn points and gameplay surfaces.
#include "../FakeItemMeshes.h"
#include "game/levels/level/DebugDraw.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/items/ItemPrototypes.h"
#include "game/levels/items/ItemsGroup.h"
#include "game/levels/level/LevelEffects.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/LevelsTestSupport.h"
#include "game/levels/instances/MeshInstance.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <memory>
#include <string>

namespace
{
using levelstest::CFakeMeshes;

// A do-nothing effect. Its clone is a separate object made by the copy constructor, so a test can
// tell a copied source's effect from the original's by comparing pointers.
class CFire : public CFX_BaseEditor
{
public:
    void Update(float) override {}
    std::unique_ptr<CFX_BaseEditor> Clone() const override { return std::make_unique<CFire>(*this); }
};

// Hands out a new CFire for every request and ignores the id. When a source ends up with no
// effect, that null therefore comes from the source itself and not from this layer.
class CFireEffects : public CNoLevelEffects
{
public:
    std::unique_ptr<CFX_BaseEditor> CreateEffect(const char*) override { return std::make_unique<CFire>(); }
};

// Each test gets a temporary data folder, a fake mesh source and the fire effects, all installed
// through global setters. Tests write their group and LOD files into the folder and then read
// items that refer to them by relative paths.
class PlacedItemsTest : public levelstest::CDataFolderTest
{
protected:
    PlacedItemsTest() : CDataFolderTest("rookfield_placed_") {}
    void SetUp() override
    {
        CDataFolderTest::SetUp();
        ClearDataFolders();
        ASSERT_TRUE(AddDataFolder((m_folder.string() + "/").c_str()));
        // The same string, with its trailing slash, was just registered as the data folder, so
        // full paths under it can be matched back to relative ones.
        m_meshes.sPrefix = m_folder.string() + "/";
        SetItemMeshSource(&m_meshes);
        SetLevelEffects(&m_effects);
        MeshInstanceManager::Clear();
    }
    void TearDown() override
    {
        // Instances go while the mesh source that made them is still installed. The two setters
        // after it then drop pointers to members of this fixture, which would dangle once the
        // fixture is destroyed.
        MeshInstanceManager::Clear();
        SetLevelEffects(nullptr);
        SetItemMeshSource(nullptr);
        CDataFolderTest::TearDown();
    }
    // A new item of the keyword reading the element.
    static std::unique_ptr<CEditorItem> Make(const char* pKeyword, const char* pXml, bool* pRead = nullptr)
    {
        tinyxml2::XMLDocument doc;
        EXPECT_EQ(doc.Parse(pXml), tinyxml2::XML_SUCCESS) << pXml;
        // Cloning leaves the table's prototype untouched, so one test's reading cannot leak into
        // the next.
        std::unique_ptr<CEditorItem> p = FindItemPrototype(pKeyword, nullptr).Clone();
        // A nested element is preferred over the root: for a surface inside a group the item reads
        // the surface and can still reach the group as its parent, while a lone fx element is read
        // directly. The document dies on return, so callers can rely only on what the item copied
        // out of it.
        const bool bRead = p->ReadXml(doc.FirstChildElement()->FirstChildElement() ? doc.FirstChildElement()->FirstChildElement()
                                                                                   : doc.FirstChildElement());
        if (pRead)
            *pRead = bRead;
        return p;
    }
    // Unlike Make, this hands over the root itself, so a group element arrives as the group even
    // when it has children. It can be called repeatedly on one item.
    static bool Read(CEditorItem& item, const char* pXml)
    {
        tinyxml2::XMLDocument doc;
        EXPECT_EQ(doc.Parse(pXml), tinyxml2::XML_SUCCESS) << pXml;
        return item.ReadXml(doc.FirstChildElement());
    }
    CFakeMeshes m_meshes;
    CFireEffects m_effects;
};

TEST_F(PlacedItemsTest, PrototypeRowsMakeTheirKinds)
{
    int32_t nKind = -1;
    EXPECT_NE(dynamic_cast<const CMeshInstance*>(&FindItemPrototype("mesh", &nKind)), nullptr);
    // Keywords are case sensitive: the capital letter makes this one unknown, and an unknown
    // keyword falls back to the mesh row instead of failing.
    EXPECT_NE(dynamic_cast<const CMeshInstance*>(&FindItemPrototype("Mesh", &nKind)), nullptr) << "unknown: mesh";
    // Written by the second lookup, so this is the kind reported for the fallback.
    EXPECT_EQ(nKind, 0);
    EXPECT_NE(dynamic_cast<const CFxSource*>(&FindItemPrototype("fx", nullptr)), nullptr);
    const auto* pDoor = dynamic_cast<const CSpawnPoint*>(&FindItemPrototype("door", &nKind));
    ASSERT_NE(pDoor, nullptr);
    // The kind the lookup reports and the spawn point's own kind are separate numbers: 7 for the
    // keyword here, 3 inside the item below.
    EXPECT_EQ(nKind, 7);
    EXPECT_EQ(pDoor->GetKind(), 3);
    EXPECT_STREQ(pDoor->GetSpawnName(), "");
}

TEST_F(PlacedItemsTest, StaticMeshesShareAnInstanceAnimatedOnesHaveTheirOwn)
{
    CMeshInstance a, b, c, d;
    EXPECT_TRUE(Read(a, R"(<mesh file="Props/Barrel.cmh" animCount="0"/>)"));
    EXPECT_TRUE(Read(b, R"(<mesh file="Props/Barrel.cmh"/>)"));
    // An animation count of zero and an absent attribute mean the same, a static mesh, so both
    // items point at one shared instance.
    EXPECT_EQ(a.m_pMeshInstance, b.m_pMeshInstance);
    EXPECT_TRUE(Read(c, R"(<mesh file="Props/Mill.cmh" animCount="3" hole="false"/>)"));
    EXPECT_TRUE(Read(d, R"(<mesh file="Props/Mill.cmh" animCount="3"/>)"));
    ASSERT_NE(c.m_pMeshInstance, nullptr);
    EXPECT_NE(c.m_pMeshInstance, d.m_pMeshInstance);
    EXPECT_FALSE(c.m_bCameraHoleTest);
    EXPECT_STREQ(c.m_sMeshPath, "Props/Mill.cmh");
    // The downcast holds because the fixture installed the fake mesh source, which made this
    // instance.
    const auto* pInstance = static_cast<const CFakeMeshes::SInstance*>(c.m_pMeshInstance);
    // The element names no animation file; the expected path lies in the mesh's own folder.
    EXPECT_EQ(pInstance->animations, std::vector<std::string>{"Props/Mocap.big"});

    // "info": the third animation, half-way through.
    EXPECT_TRUE(Read(c, R"(<info anim="2" animOffset="0.5"/>)"));
    // The info element goes through the same ReadXml as the mesh element and acts on the instance
    // already loaded, which is why the pointer taken earlier still shows the change.
    EXPECT_EQ(pInstance->nAnim, 2);
    EXPECT_FLOAT_EQ(pInstance->fProgress, 0.5f);
    EXPECT_FALSE(Read(c, "<other/>"));

    // A clone of an animated mesh loads its own instance playing the same animation.
    auto pClone = c.Clone();
    EXPECT_NE(pClone->m_pMeshInstance, c.m_pMeshInstance);
    EXPECT_EQ(static_cast<const CFakeMeshes::SInstance*>(pClone->m_pMeshInstance)->nAnim, 2);

    // Options: a click picks a listed row; a click below the last listed animation is ignored.
    c.ClickOptionsAt(0.0f, 0.0f, 1.0f, 1.0f, 0.2f, 0.45f); // row 4: animation 3
    // The box is one unit high and split into tenths, so y 0.45 falls in row 4. Row 0 is the
    // title, which makes row 4 the animation with index 3.
    EXPECT_EQ(c.m_nAnimIndex, 3);
    c.ClickOptionsAt(0.0f, 0.0f, 1.0f, 1.0f, 0.2f, 0.75f); // row 7: past the 5 animations
    // Row 7 would mean index 6, beyond the last index of 4, so the earlier choice stays.
    EXPECT_EQ(c.m_nAnimIndex, 3);
    c.ClickOptionsAt(0.0f, 0.0f, 1.0f, 1.0f, 0.7f, 0.55f); // right half, row 5: offset 4/8
    // In the right half the offset is the row less one, in eighths: row 5 gives 4/8.
    EXPECT_FLOAT_EQ(c.m_fAnimOffset, 0.5f);
    c.ClickOptionsAt(0.0f, 0.0f, 1.0f, 1.0f, 0.7f, 0.99f); // row 9: offset 8/8
    EXPECT_FLOAT_EQ(c.m_fAnimOffset, 1.0f);
    c.ClickOptionsAt(0.0f, 0.0f, 1.0f, 1.0f, 0.7f, 0.05f); // the title row
    // Row 0 would work out at -1/8; the click is ignored and the previous offset of 1 remains.
    EXPECT_FLOAT_EQ(c.m_fAnimOffset, 1.0f);
}

TEST_F(PlacedItemsTest, TheLodGroupsVariantStateGoesThroughInfo)
{
    Write("g.xml", R"(<group type="light"><light far="100"/><light far="200"/></group>)");
    // The mesh element below does not mention this file: it is found by the mesh's path with the
    // extension changed, and each of its two entries becomes a child group.
    Write("Props/Tower.lod", "2\n\n1 g.xml\n1 0 0 0 1 0 0 0 1 0 0 0 0\n\n1 g.xml\n1 0 0 0 1 0 0 0 1 5 0 0 1\n\n");
    CMeshInstance tower;
    ASSERT_TRUE(Read(tower, R"(<mesh file="Props/Tower.cmh"/>)"));
    ASSERT_EQ(tower.GetChildCount(), 2);
    auto* pFirst = static_cast<CItemsGroup*>(tower.GetChild(0));
    auto* pSecond = static_cast<CItemsGroup*>(tower.GetChild(1));
    pFirst->ChooseRandomVariant();
    pSecond->SelectVariant(1);
    // Hidden on top of an explicit choice of variant 1, to see which of the two states gets
    // written.
    pSecond->m_nFlags |= CEditorItem::kFlagHidden;
    tinyxml2::XMLDocument out;
    tinyxml2::XMLElement* pRoot = out.NewElement("item");
    out.InsertEndChild(pRoot);
    ASSERT_TRUE(tower.WriteXml(&out, pRoot));
    const tinyxml2::XMLElement* pInfo = pRoot->FirstChildElement("info");
    ASSERT_NE(pInfo, nullptr);
    // One number per child group, in child order: -1 for a random choice, -2 for hidden. Hidden
    // wins over the selected variant, so the second group's 1 is not kept in the text.
    EXPECT_STREQ(pInfo->Attribute("sel"), "-1 -2 ");

    // Read back: the second shown as variant 1, the first hidden.
    EXPECT_TRUE(Read(tower, R"(<info sel="-2 1 "/>)"));
    EXPECT_NE(pFirst->m_nFlags & CEditorItem::kFlagHidden, 0);
    EXPECT_EQ(pSecond->GetSelected(), 1u);
    // Reading a variant number also clears the hidden flag that was set on this group before
    // writing.
    EXPECT_EQ(pSecond->m_nFlags, 0);

    // A static mesh without groups writes nothing.
    CMeshInstance bare;
    ASSERT_TRUE(Read(bare, R"(<mesh file="Props/Bare.cmh"/>)"));
    // The root still holds the tower's info element, so the return value is what shows that
    // nothing was written.
    EXPECT_FALSE(bare.WriteXml(&out, pRoot));
}

TEST_F(PlacedItemsTest, AFireBarrelFollowsItsParentAndOtherIdsPlaceNothing)
{
    bool bRead = false;
    auto pNone = Make("fx", R"(<fx id="torch"/>)", &bRead);
    EXPECT_FALSE(bRead);
    EXPECT_EQ(static_cast<CFxSource*>(pNone.get())->GetEffect(), nullptr);
    // A source without an effect must survive an update.
    pNone->Update();

    CEditorItem parent;
    parent.AddChild(Make("fx", R"(<fx id="barrel_fire"/>)", &bRead));
    EXPECT_TRUE(bRead);
    auto* pSource = static_cast<CFxSource*>(parent.GetChild(0));
    pSource->SetPosition(SVec3(0, 10, 0));
    parent.SetPosition(SVec3(300, 0, -40));
    // Updating the parent reaches the child, which passes its world position to the effect: (0,
    // 10, 0) plus (300, 0, -40) gives (300, 10, -40).
    parent.Update();
    ASSERT_NE(pSource->GetEffect(), nullptr);
    EXPECT_EQ(pSource->GetEffect()->GetPosition(), SVec3(300, 10, -40));
    auto pCopy = pSource->Clone();
    EXPECT_NE(static_cast<CFxSource*>(pCopy.get())->GetEffect(), pSource->GetEffect()) << "the copy has its own";
}

TEST_F(PlacedItemsTest, SpawnPointsSpawnNothingWithoutKindFileOrWhileHidden)
{
    CSpawnPoint door;
    // The root is a group, so its type becomes the spawn name and the nested mesh becomes the
    // spawn point's own mesh.
    EXPECT_TRUE(Read(door, R"(<group type="door"><mesh file="Props/Door.cmh"/></group>)"));
    EXPECT_STREQ(door.GetSpawnName(), "door");
    EXPECT_NE(door.m_pMeshInstance, nullptr);
    door.SetFilePath("missing.xml");
    door.Activate(1);
    EXPECT_EQ(door.GetEntity(), nullptr) << "a missing file spawns nothing";
    CSpawnPoint hidden;
    hidden.SetName("movable");
    hidden.m_nFlags = CEditorItem::kFlagHidden;
    hidden.Activate(1);
    EXPECT_EQ(hidden.GetEntity(), nullptr);
    CSpawnPoint unknown;
    unknown.SetName("crate");
    unknown.Activate(1);
    EXPECT_EQ(unknown.GetEntity(), nullptr);
    EXPECT_EQ(CSpawnPoint::EntityTypeOf("door"), 2003);
    EXPECT_EQ(CSpawnPoint::EntityTypeOf("movable"), 2005);
    // Type names are matched case sensitively, and -1 marks a name that has no entity type.
    EXPECT_EQ(CSpawnPoint::EntityTypeOf("Door"), -1);

    // A group file of kind "door": one variant, a spawn point read from the root, with the file's path.
    Write("d.xml", R"(<group type="door"><mesh file="Props/Door.cmh"/></group>)");
    CItemsGroup group;
    ASSERT_TRUE(group.LoadGroupFile("d.xml"));
    ASSERT_EQ(group.GetChildCount(), 1);
    const auto* pSpawn = dynamic_cast<const CSpawnPoint*>(group.GetChild(0));
    ASSERT_NE(pSpawn, nullptr);
    // The group was loaded by a relative name; the spawn point keeps the full path it resolved to
    // in the data folder.
    EXPECT_EQ(std::string(pSpawn->GetFilePath()), (m_folder / "d.xml").string());
}

TEST_F(PlacedItemsTest, PlayerSpawnsListOnceAndTheEleventhStaysOut)
{
    // Declared before the spawns so that it outlives them, since a destroyed spawn takes itself
    // off the level's list.
    CGameLevel level;
    level.InstallAsSpawnRegistry();
    std::vector<std::unique_ptr<CPlayerSpawn>> spawns;
    for (int32_t i = 0; i < 11; ++i)
    {
        spawns.push_back(std::make_unique<CPlayerSpawn>());
        spawns.back()->Activate(1);
        spawns.back()->Activate(1);
    }
    EXPECT_EQ(level.GetPlayerSpawnCount(), 10);
    EXPECT_TRUE(spawns[10]->IsListed()) << "flagged all the same: never offered again";
    spawns.erase(spawns.begin());
    // After the erase this is the former eleventh spawn. A place is free now, but its listed flag
    // makes Activate skip the offer, so the count goes from 10 to 9 and stays there.
    spawns.back()->Activate(1);
    EXPECT_EQ(level.GetPlayerSpawnCount(), 9);
    // Read from an element of type "Pspawn": flagged as listed.
    CPlayerSpawn read;
    EXPECT_TRUE(Read(read, R"(<item type="Pspawn"/>)"));
    EXPECT_TRUE(read.IsListed());
    SVec3 vCentre, aAxes[3];
    ASSERT_TRUE(read.GetOrientedBox(&vCentre, aAxes, nullptr));
    // The axes come back scaled by the box's size and not as unit vectors.
    EXPECT_FLOAT_EQ(aAxes[1].y, 25.0f);
    spawns.clear();
}

TEST_F(PlacedItemsTest, SurfacesNeedTheirMeshAndParentIdAndStayStillInPlay)
{
    // Starts as true so that the first false must have been written by Make.
    bool bRead = true;
    Make("surface", R"(<group><surface file="Props/Area.cmh"/></group>)", &bRead);
    EXPECT_FALSE(bRead) << "no parent id, even with a mesh";
    Make("surface", R"(<group id="SP_BOX"><surface/></group>)", &bRead);
    EXPECT_FALSE(bRead);
    Make("surface", R"(<group id="SP_BOX"><surface file="Props/missing.cmh"/></group>)", &bRead);
    EXPECT_FALSE(bRead);
    auto pSurface = Make("surface", R"(<group id="SP_BOX"><surface file="Props/Area.cmh"/></group>)", &bRead);
    EXPECT_TRUE(bRead);
    // The name is taken from the parent group's id, not from the surface element.
    EXPECT_STREQ(pSurface->GetName(), "SP_BOX");

    auto* p = static_cast<CGameplaySurface*>(pSurface.get());
    p->m_nSpawnKind = 1;
    p->m_nResource = -1;
    EnableDebugLines(true);
    float y = 0.1f;
    p->DrawInfo(0.1f, &y);
    EXPECT_STREQ(GetLastDebugText(), "Stack : 0");
    // DrawInfo advances the caller's y by 0.02 for each line, so four lines move it from 0.1 to
    // 0.18. The text checked above is the last of them.
    EXPECT_FLOAT_EQ(y, 0.18f) << "four lines";
    EnableDebugLines(false);
    ClearGameplayNames();
}
} // namespace
