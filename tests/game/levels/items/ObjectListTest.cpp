// The object list the ground objects and thrown weapons are drawn through: the game database's items in
// its order, each with its code name, kind and the instance of its first mesh; at most 512.
#include "game/entities/entity/ObjectList.h"

#include "engine/foundation/io/Crc32.h"
#include "game/data/database/DataChecksum.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/items/ItemRecords.h"
#include "game/data/items/MeshPass.h"
#include "game/levels/LevelsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Every load a distinct instance record.
class CRecordMeshes : public IItemMeshLoader
{
public:
    CMorvaInstance* LoadInstance(const char*) override { return Next(); }
    void PlayAnimationFile(CMorvaInstance*, const char*) override {}
    CMorvaInstance* CopyInstance(CMorvaInstance*) override { return Next(); }
    int32_t FindNode(CMorvaInstance*, const char*) override { return -1; }
    int32_t GetBitmapCount() const override { return 0; }
    int32_t GetTextureCount() const override { return 0; }

private:
    // The address of a slot serves as the instance's identity, and there is no real instance
    // behind it, so it may be compared but not dereferenced. The counter wraps after 4096 loads,
    // so pointers are distinct up to that number.
    CMorvaInstance* Next() { return reinterpret_cast<CMorvaInstance*>(m_aSlots + m_nNext++ % kSlots); }
    static constexpr int kSlots = 4096;
    char m_aSlots[kSlots] = {};
    int m_nNext = 0;
};

class ObjectListFillTest : public levelstest::CDataFolderTest
{
protected:
    ObjectListFillTest() : CDataFolderTest("rookfield_objectlist_") {}
    void SetUp() override
    {
        CDataFolderTest::SetUp();
        // The loader is a process-wide pointer. The previous one is kept so that TearDown can put
        // it back before m_Meshes is destroyed.
        m_pPreviousLoader = GetItemMeshLoader();
        SetItemMeshLoader(&m_Meshes);
    }
    void TearDown() override
    {
        // The list is a singleton whose entries hold instance pointers from m_Meshes, so it is
        // emptied before the loader and the data go.
        CObjectList::Get().Clear();
        SetItemMeshLoader(m_pPreviousLoader);
        m_pData.reset();
        CDataChecksum::Reset();
        CDataFolderTest::TearDown();
    }
    // Writes the items to a file and reads them back, so the records come from the real reader.
    // The meshes are loaded in a separate step, without which the records would have no instances
    // to compare. The returned reference is valid until the next Load or TearDown.
    const CGameDataXML& Load(const std::vector<SItemData>& items)
    {
        SWorldDescriptionData world;
        world.items = items;
        const std::string path = (m_folder / "WDM2_Test.xml").string();
        EXPECT_TRUE(WriteWorldDescription(path.c_str(), world));
        m_pData = std::make_unique<CGameDataXML>();
        EXPECT_TRUE(m_pData->LoadWorldDescription(path.c_str()));
        m_pData->LoadItemMeshes();
        return *m_pData;
    }

    CRecordMeshes m_Meshes;
    IItemMeshLoader* m_pPreviousLoader = nullptr;
    std::unique_ptr<CGameDataXML> m_pData;
};

TEST_F(ObjectListFillTest, TheListIsTheDatabasesItemsWithTheirFirstMeshes)
{
    SItemData rifle("ID_RIFLE", "", "Weapon");
    // Two meshes, so that the check on meshes[0] below can tell the first from the second.
    rifle.meshes = {"/Props/Crate/crate.cmh", "/Props/Crate/strap.cmh"};
    SItemData bottle("BOTTLE_EMPTY", "", "Food");
    bottle.meshes = {"/Props/Bottle/bottle.cmh"};
    // The bullets are written without a mesh, yet the loop below expects each record to have at
    // least one, with an instance.
    const CGameDataXML& data = Load({rifle, SItemData("ID_BULLETS", "", "Ammunition"), bottle});
    CObjectList& list = CObjectList::Get();
    // An entry from before the fill, which must be gone afterwards: filling replaces the list and
    // does not append to it.
    list.Add("LEFT_OVER", 3);
    ASSERT_EQ(list.FillFromGameData(data), data.GetObjectCount());
    ASSERT_EQ(list.GetCount(), 3) << "the list starts again from the database";
    for (int32_t i = 0; i < list.GetCount(); ++i)
    {
        const SObjectRecord* pItem = data.GetObjectRecord(i);
        const SObjectDefinition* pDefinition = list.GetAt(i);
        ASSERT_NE(pDefinition, nullptr);
        EXPECT_EQ(pDefinition->m_sName, pItem->sId);
        EXPECT_EQ(pDefinition->m_nKind, pItem->nKind);
        EXPECT_EQ(pDefinition->m_nCodeNameHash, HashObjectCodeName(pItem->sId.c_str()));
        // Holds for each item, so an index from the database can be used directly in the list.
        EXPECT_EQ(list.FindByCodeName(pItem->sId.c_str()), i) << "the list's index is the database's";
        ASSERT_FALSE(pItem->meshes.empty());
        EXPECT_NE(pDefinition->m_pInstance, nullptr) << pItem->sId;
        EXPECT_EQ(pDefinition->m_pInstance, pItem->meshes[0].pInstance) << pItem->sId;
    }
    EXPECT_EQ(list.FindByCodeName("LEFT_OVER"), -1);
}

TEST_F(ObjectListFillTest, ItemsPastTheCapacityAreLeftOut)
{
    std::vector<SItemData> items;
    // Makes 515 items, ITEM_0 to ITEM_514, three more than the list can hold.
    for (int32_t i = 0; i < CObjectList::kCapacity + 3; ++i)
        items.emplace_back("ITEM_" + std::to_string(i));
    const CGameDataXML& data = Load(items);
    ASSERT_EQ(data.GetObjectCount(), CObjectList::kCapacity + 3);
    // The result is the number of items stored, not the number in the database. The first 512 are
    // kept in order, so index 511 is ITEM_511 and ITEM_512 is the first one left out.
    EXPECT_EQ(CObjectList::Get().FillFromGameData(data), CObjectList::kCapacity);
    EXPECT_EQ(CObjectList::Get().GetAt(CObjectList::kCapacity - 1)->m_sName, "ITEM_511");
    EXPECT_EQ(CObjectList::Get().FindByCodeName("ITEM_512"), -1);
}
} // namespace
