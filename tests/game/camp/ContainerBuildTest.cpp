// A container builds its look from its search object's mesh: the numbered item-slot nodes become its
// item slots and the light nodes that a light setting names become its lights.
#include "game/camp/ItemsContainer.h"

#include "game/data/DataTestSupport.h"
#include "game/data/GameDataFixture.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/levels/level/DataFolders.h"
#include "tests/engine/scene/mesh/MeshTestFixture.h"
#include "tools/mesh_samples/MeshSamples.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Writes a small mesh and a world description holding a single search object to disk, loads the
// description, places a container on an item entity and reads back the slots and lights it built.
// A test goes through the helpers in one order: WriteChest if it wants a mesh, then LoadData, then
// Place, because placing is what builds the container from the files and the data. The entity and
// the loaded data are shared through the fixture. The second test leaves out the mesh, so the
// slots have to come from the data alone.
class ContainerBuildTest : public AssetTablesTest
{
protected:
    void SetUp() override
    {
        AssetTablesTest::SetUp();
        ClearDataFolders();
        // The meshes written by WriteChest name one material, "Default", and this supplies its
        // file.
        WriteText("Default.mat", "<material type=\"default\"/>\n");
    }
    void TearDown() override
    {
        // The entity is a fixture member and outlives this method, so it is deactivated by hand
        // while the data its container was built from still exists.
        m_Item.Deactivate();
        m_pData.reset();
        AssetTablesTest::TearDown();
    }
    // A box on the node "chest" with the child nodes given, in both mesh forms.
    void WriteChest(const std::vector<std::string>& children)
    {
        std::vector<std::string> names = {"chest"};
        names.insert(names.end(), children.begin(), children.end());
        // Every child hangs directly on node 0 and the root has parent -1. Five children give six
        // names and the parents {-1, 0, 0, 0, 0, 0}.
        std::vector<int32_t> parents(names.size(), 0);
        parents[0] = -1;
        for (const bool bSwapped : {true, false})
        {
            CMeshFileWriter w;
            const float c[3] = {0, 0, 0}, e[3] = {1, 1, 1};
            // The radius is the square root of 3, the length of the half extents (1, 1, 1), so the
            // sphere reaches the box's corners.
            w.Header(c, 1.7320508f, e, 1);
            w.NodeNames(names, parents);
            w.BoneNames(names);
            // Each node gets an identity rotation with no translation, so they all sit at the
            // origin and differ only by name.
            w.BindBlock(std::vector<std::array<float, 12>>(names.size(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}),
                        std::vector<std::array<float, 3>>(names.size(), {0, 0, 0}));
            w.Materials({"Default"});
            w.SubMesh(MeshSamples::BoxSubMesh(c, e, bSwapped));
            w.End();
            // A failed ASSERT in a helper leaves only the helper; the calling test carries on.
            ASSERT_TRUE(w.Save(Path(bSwapped ? "chest.p3m" : "chest.cmh").c_str()));
        }
    }
    void LoadData(const SWorldObjectData& chest)
    {
        // The temporary folder lasts only for this call, so the file has to be written and read
        // before the method returns.
        datatest::CTempFolder folder("container_build");
        SWorldDescriptionData world = datatest::FixtureWorld();
        world.searchObjects = {chest};
        const std::string path = folder.File("WDM2_Test.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
        m_pData = std::make_unique<CGameDataXML>();
        ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));
    }
    CGameComponent_ItemsContainer* Place()
    {
        m_Item.AddComponents({new CGameComponent_ItemsContainer});
        CGameComponent_ItemsContainer* pContainer = CGameComponent_ItemsContainer::Of(&m_Item);
        const float aRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        // A missing component is handed back as null, and the tests assert on it.
        if (pContainer)
            pContainer->Place(SVec3(100, 0, 200), aRotation, 0);
        return pContainer;
    }

    std::unique_ptr<CGameDataXML> m_pData;
    CGameEntity_Item m_Item{kItemsContainerEntityType};
};

TEST_F(ContainerBuildTest, TheMeshsNumberedNodesAreTheItemSlotsAndLights)
{
    // "lid_01" is the control: it is numbered like the others, but its prefix is listed as "Node",
    // so it must add neither a slot nor a light. Five children therefore give two slots.
    WriteChest({"slot_01", "slot_02", "lid_01", "light_01", "light_02"});
    SWorldObjectData chest{"SEARCH_CHEST", "chest.cmh"};
    chest.bones = {{"Lock", "slot"}, {"Node", "lid"}, {"Light", "light"}};
    chest.lightBones = {"light_02"}; // light_01 has no setting: no light there
    LoadData(chest);
    CGameComponent_ItemsContainer* pContainer = Place();
    ASSERT_NE(pContainer, nullptr);
    ASSERT_NE(pContainer->GetInstance(), nullptr) << "built from the mesh";
    ASSERT_EQ(pContainer->GetSlotCount(), 2);
    EXPECT_STREQ(pContainer->GetSlot(0)->szTypeName, "slot_01");
    EXPECT_STREQ(pContainer->GetSlot(1)->szTypeName, "slot_02");
    EXPECT_GE(pContainer->GetSlotNode(0), 0);
    EXPECT_NE(pContainer->GetSlotNode(0), pContainer->GetSlotNode(1));
    EXPECT_EQ(pContainer->GetSlot(0)->nState, 0) << "every slot starts free";
    EXPECT_FLOAT_EQ(pContainer->GetSlotPosition(0).x, 100.0f) << "at the container before the nodes are posed";

    ASSERT_EQ(pContainer->GetLightCount(), 1);
    const CGameComponent_ItemsContainer::SLight* pLight = pContainer->GetLight(0);
    EXPECT_EQ(pLight->setting.nBoneId, HashStringId("light_02"));
    EXPECT_GE(pLight->nNode, 0);
    EXPECT_TRUE(pLight->bOn);
    uint32_t nOther = HashStringId("light_01");
    // The wrong id goes first. Once the light is off, a message that ignored its id could no
    // longer be told from one that matched it.
    m_Item.SendDrawMessage(e_ContainerMsg_LightOff, &nOther, sizeof(nOther));
    EXPECT_TRUE(pContainer->GetLight(0)->bOn) << "another light's id";
    uint32_t nId = HashStringId("light_02");
    m_Item.SendDrawMessage(e_ContainerMsg_LightOff, &nId, sizeof(nId));
    EXPECT_FALSE(pContainer->GetLight(0)->bOn);
}

TEST_F(ContainerBuildTest, WithoutAMeshTheSlotsAreTheSlotSubObjects)
{
    // WriteChest is not called, so no such mesh is in the folder. The single "Lock" entry then
    // becomes a single slot under its full name, without a number, and the "Light" entry yields
    // nothing because there is no node to hold it.
    SWorldObjectData chest{"SEARCH_CHEST", "missing.cmh"};
    chest.bones = {{"Lock", "SP_CRATE_SLOT"}, {"Light", "light"}};
    LoadData(chest);
    CGameComponent_ItemsContainer* pContainer = Place();
    ASSERT_NE(pContainer, nullptr);
    EXPECT_EQ(pContainer->GetInstance(), nullptr);
    ASSERT_EQ(pContainer->GetSlotCount(), 1);
    EXPECT_STREQ(pContainer->GetSlot(0)->szTypeName, "SP_CRATE_SLOT");
    EXPECT_EQ(pContainer->GetLightCount(), 0);
}
} // namespace
