// A searchable container's replicated state packet, read as another peer's copy of the container receives it
// from the owner: applied to the copy's presentation, which then shows the container (its grid cell, its
// search object's slots) and answers the player's questions.
#include <memory>
#include <string>
#include <vector>

#include "game/camp/containers/ItemsContainer.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/EntityGrid.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/InteractionMessages.h"
#include "game/entities/entity/LifeComponent.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/game/data/GameDataFixture.h"
#include "tests/game/entities/EntityFixture.h"

namespace fuzz_container_state
{
constexpr int32_t kOwnerId = 700;
constexpr int32_t kCopyId = 710;

// The entity layer's test session with a container owned here and a copy owned by peer 1, made again for
// each input; the game data with a search object of two item slots is made once.
class CContainers : public EntityLayerTest
{
public:
    CContainers()
    {
        SWorldDescriptionData world = datatest::FixtureWorld();
        world.searchObjects[0].bones = {{"Lock", "slot_01"}, {"Lock", "slot_02"}};
        const std::string sPath = fuzzsupport::FuzzFolder() + "WDM2_Containers.xml";
        WriteWorldDescription(sPath.c_str(), world);
        m_pData = std::make_unique<CGameDataXML>();
        m_pData->LoadWorldDescription(sPath.c_str());
    }
    void TestBody() override {}

    void Open()
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        m_pGrid = std::make_unique<CEntityGrid>();
        m_pGrid->SetWorldSize(4000);
        m_pOwner = Make(kOwnerId, 0);
        m_pCopy = Make(kCopyId, 1);
    }
    void Close()
    {
        for (auto& p : m_Items)
            p->Deactivate();
        m_pGrid.reset();
        EntityLayerTest::TearDown();
        m_Items.clear();
    }
    CGameEntity_Item* m_pOwner = nullptr;
    CGameEntity_Item* m_pCopy = nullptr;

private:
    CGameEntity_Item* Make(int32_t nId, uint8_t nPeer)
    {
        m_Items.push_back(std::make_unique<CGameEntity_Item>(kEntityTypeContainer));
        CGameEntity_Item* pItem = m_Items.back().get();
        pItem->AddComponents({new CGameComponent_ItemsContainer, new CGameComponent_Alarm,
                              new CGameComponent_Life(kItemsContainerLife, true)});
        m_pPool->AddEntity(pItem);
        m_pPool->SetLoadTimeIds(0);
        m_pDispatcher->RegisterOwner(nPeer, nId, kEntityTypeContainer);
        m_pPool->GetOrCreateForNetworkId(kEntityTypeContainer, nId);
        return pItem;
    }
    std::unique_ptr<CGameDataXML> m_pData;
    std::unique_ptr<CEntityGrid> m_pGrid;
    std::vector<std::unique_ptr<CGameEntity_Item>> m_Items;
};

CContainers& Containers()
{
    static CContainers* s_pContainers = new CContainers(); // for the process's life: the layer's globals
    return *s_pContainers;
}
} // namespace fuzz_container_state

ROOKFIELD_FUZZ_SEEDS(ContainerState)
{
    using namespace fuzz_container_state;
    // The owner's packets: a placed container, then the same locked.
    CContainers& c = Containers();
    c.Open();
    const float aRotation[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    CGameComponent_ItemsContainer::Of(c.m_pOwner)->Place(SVec3(500, 10, -300), aRotation, 0);
    fuzzsupport::FuzzSeeds seeds;
    for (int i = 0; i < 2; ++i)
    {
        if (i == 1)
        {
            float fLock = 2.0f;
            c.m_pOwner->SendGameplayMessage(e_ContainerMsg_Lock, &fLock, sizeof(fLock));
        }
        std::vector<uint8_t> packet(512);
        int32_t nLength = 0;
        c.m_pOwner->BuildStatePacket(packet.data(), int32_t(packet.size()), &nLength);
        packet.resize(size_t(nLength));
        seeds.push_back(packet);
    }
    c.Close();
    return seeds;
}

ROOKFIELD_FUZZ_TARGET(ContainerState)
{
    using namespace fuzz_container_state;
    CContainers& c = Containers();
    c.Open();
    c.m_pCopy->NetworkRead(pData, int32_t(nSize), 0.0f);
    c.m_pCopy->Update();
    SEntityPosition at;
    c.m_pCopy->GetPosition(&at);
    SLockQuery query;
    c.m_pCopy->SendDrawMessage(e_InteractionMsg_LockQuery, &query, sizeof(query));
    uint8_t bOpen = 0;
    c.m_pCopy->SendDrawMessage(e_ContainerMsg_IsOpen, &bOpen, 1);
    volatile int32_t nSeen = CGameComponent_ItemsContainer::Of(c.m_pCopy)->GetSlotCount() + bOpen + query.nItem;
    (void)nSeen;
    c.Close();
    return 0;
}
