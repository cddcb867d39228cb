// The camp entities' network events as another peer (2) sends them over the session: the entity event's
// record (target, event id, payload) goes through the network's reliable event to the camp's entities,
// which are owned and simulated here: a world item, a mine, a bait, a ground puddle, a searchable container
// with its alarm, and the camp manager's attack building. The first byte picks the target, the next two
// the event id, the fourth whether peer 2 holds every right or none; the rest is the payload. A few frames
// of the entity layer run after the event.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/camp/containers/Alarm.h"
#include "game/camp/containers/ItemsContainer.h"
#include "game/camp/containers/WorldItem.h"
#include "game/camp/services/CampAttack.h"
#include "game/camp/thrown/Bait.h"
#include "game/camp/thrown/GroundPuddle.h"
#include "game/camp/thrown/Grenade.h"
#include "game/camp/thrown/Mine.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/InteractionMessages.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/items/InventoryComponent.h"
#include "net/object/NetworkObject.h"
#include "net/object/ScriptedPeer.h"
#include "net/session/NetworkRights.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/game/data/GameDataFixture.h"
#include "tests/game/entities/EntityFixture.h"

namespace fuzz_camp_events
{
constexpr uint8_t kOtherPeer = 2;
enum ETarget : int32_t
{
    e_WorldItem = 0,
    e_Mine,
    e_Bait,
    e_Puddle,
    e_Container,
    e_Camp,
    e_Player,
    e_Targets,
};
constexpr int32_t kIds[e_Targets] = {22000, 22010, 22020, 22030, 22040, 9000, 22001};
constexpr int32_t kFrames = 3;

// The entity layer's session with the camp's entities, made again for each input; the game data (a mine
// item, a bait item, a search object) once.
class CCampEvents : public EntityLayerTest
{
public:
    CCampEvents()
    {
        SWorldDescriptionData world = datatest::FixtureWorld();
        SItemData mine{"ID_LANDMINE", "", "Weapon"};
        mine.sWeaponType = "WEAPON_TYPE_LANDMINE";
        mine.slots = {"SLOT_WEAPON_GRENADE"};
        world.items.push_back(mine);
        world.searchObjects[0].bones = {{"Lock", "slot_01"}, {"Lock", "slot_02"}};
        const std::string sPath = fuzzsupport::FuzzFolder() + "WDM2_CampEvents.xml";
        WriteWorldDescription(sPath.c_str(), world);
        m_pData = std::make_unique<CGameDataXML>();
        m_pData->LoadWorldDescription(sPath.c_str());
    }
    void TestBody() override {}

    void Open()
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        m_Values.nKind = e_LevelKind_Camp;
        m_pPeer = std::make_unique<Network::CScriptedPeer>(kOtherPeer);
        CTestEntity* pItem = Active(kIds[e_WorldItem], 0, kEntityTypeWorldItem);
        pItem->AddComponent(new CGameComponent_WorldItem);
        pItem->Reset();
        CTestEntity* pPlayer = Active(kIds[e_Player], 0, 0);
        pPlayer->AddComponent(new CGameComponent_Inventory(64, false));
        pPlayer->Reset();
        CTestEntity* pCamp = Active(kIds[e_Camp], 0, kEntityTypeCampManager);
        pCamp->AddComponent(new CGameComponent_Camp_AttackBuilding);
        pCamp->Reset();
        Pooled(CGameEntity::Assemble(new CGameEntity_Mine, {new CGameComponent_Mine}), kEntityTypeMine,
               kIds[e_Mine]);
        Pooled(MakeBaitEntity(), kEntityTypeBait, kIds[e_Bait]);
        Pooled(MakeGroundPuddleEntity(), kEntityTypeGroundPuddle, kIds[e_Puddle]);
        auto pContainer = std::make_unique<CGameEntity_Item>(kEntityTypeContainer);
        pContainer->AddComponents({new CGameComponent_ItemsContainer, new CGameComponent_Alarm,
                                   new CGameComponent_Life(kItemsContainerLife, true)});
        Pooled(pContainer.release(), kEntityTypeContainer, kIds[e_Container]);
    }
    void Close()
    {
        Network::CNetworkRights::Get().SetPeerRights(kOtherPeer, Network::CNetworkRights::kAllRights);
        m_pPeer.reset();
        for (auto& p : m_Pooled)
            p->Deactivate();
        EntityLayerTest::TearDown();
        m_Pooled.clear();
    }
    // The event as peer 2 sends it: the entity event's record on the reliable event's channel.
    bool SendFromOtherPeer(int32_t nTarget, uint16_t nEvent, const uint8_t* pPayload, size_t nLength) const
    {
        Network::CNetworkStream stream(4096 + uint32_t(nLength));
        Network::WritePackedInt(stream, nTarget);
        stream.Write(&nEvent, 2);
        Network::WritePackedInt(stream, int32_t(nLength));
        const float fNoStamp = -1.0f;
        stream.Write(&fNoStamp, 4);
        if (nLength)
            stream.Write(pPayload, uint32_t(nLength));
        return m_pPeer->Send("ReliableEvent", stream.GetBytes());
    }
    void Frames()
    {
        for (int32_t i = 0; i < kFrames; ++i)
            m_pManager->UpdateAll();
    }
    const CGameDataXML& Data() const { return *m_pData; }

private:
    void Pooled(CGameEntity* pEntity, int32_t nType, int32_t nId)
    {
        m_Pooled.emplace_back(pEntity);
        m_pPool->AddEntity(pEntity);
        m_pPool->SetLoadTimeIds(0);
        m_pDispatcher->RegisterOwner(0, nId, nType);
        m_pPool->GetOrCreateForNetworkId(nType, nId);
    }
    std::unique_ptr<CGameDataXML> m_pData;
    std::unique_ptr<Network::CScriptedPeer> m_pPeer;
    std::vector<std::unique_ptr<CGameEntity>> m_Pooled;
};

CCampEvents& Camp()
{
    static CCampEvents* s_pCamp = new CCampEvents(); // for the process's life: the layer's globals
    return *s_pCamp;
}

template <class TRecord> std::vector<uint8_t> Input(ETarget eTarget, uint16_t nEvent, bool bRights,
                                                    const TRecord& record)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(256);
    for (const uint8_t n : {uint8_t(eTarget), uint8_t(nEvent & 0xFF), uint8_t(nEvent >> 8), uint8_t(bRights ? 1 : 0)})
        bytes.push_back(n);
    record.Write(bytes);
    return bytes;
}
std::vector<uint8_t> Bare(ETarget eTarget, uint16_t nEvent)
{
    return {uint8_t(eTarget), uint8_t(nEvent & 0xFF), uint8_t(nEvent >> 8), 1};
}
} // namespace fuzz_camp_events

ROOKFIELD_FUZZ_SEEDS(CampEvents)
{
    using namespace fuzz_camp_events;
    // The records the camp's senders write: pick-ups by the player, the puddle's data, the attack's
    // schedule and the clock, the container's opening and a hit on the alarm.
    SPickUpEvent pickUp;
    pickUp.nPicker = kIds[e_Player];
    SPuddleData puddle;
    puddle.fEndTime = 30.0f;
    puddle.fDamage = 2.0f;
    puddle.afPosition[0] = 100.0f;
    SCampAttackSchedule schedule;
    schedule.nQuestId = 12;
    schedule.nAttackId = 3;
    SCampClockEvent clock;
    clock.afClock[0] = 40.0f;
    clock.afClock[1] = 8.0f;
    return {Input(e_WorldItem, CGameComponent_WorldItem::kEventPickUp, true, pickUp),
            Input(e_Mine, CGameComponent_Mine::kEventPickUp, true, pickUp),
            Input(e_Bait, CGameComponent_Attractor::kEventPickUp, false, pickUp),
            Input(e_Puddle, CGameComponent_GroundPuddle::kEventData, true, puddle),
            Bare(e_Puddle, CGameComponent_GroundPuddle::kEventFade),
            Input(e_Camp, CGameComponent_Camp_AttackBuilding::kEventSchedule, true, schedule),
            Input(e_Camp, CGameComponent_Camp_AttackBuilding::kEventClock, true, clock),
            Bare(e_Container, e_ContainerEvent_Open),
            Bare(e_Container, CGameComponent_Alarm::kEventHit)};
}

ROOKFIELD_FUZZ_TARGET(CampEvents)
{
    using namespace fuzz_camp_events;
    if (nSize < 4)
        return 0;
    const int32_t nTarget = kIds[pData[0] % e_Targets];
    uint16_t nEvent = 0;
    std::memcpy(&nEvent, pData + 1, 2);
    CCampEvents& camp = Camp();
    camp.Open();
    Network::CNetworkRights::Get().SetPeerRights(kOtherPeer, (pData[3] & 1) ? Network::CNetworkRights::kAllRights : 0);
    camp.SendFromOtherPeer(nTarget, nEvent, pData + 4, nSize - 4);
    camp.Frames();
    camp.Close();
    return 0;
}
