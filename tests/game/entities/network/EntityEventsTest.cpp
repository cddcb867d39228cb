// Network instances, entity events and their timed replay, the saved-object table and the level events.
#include "../EntityFixture.h"

#include "game/entities/network/NetworkInstance.h"
#include "game/entities/network/PackList.h"
#include "game/entities/session/SavedObjectXML.h"
#include "net/object/NetworkObjectManager.h"
#include "net/object/ScriptedPeer.h"

namespace
{
class CRecordingInstance : public CNetworkInstance
{
public:
    void ProcessNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength) override
    {
        events.push_back(nEventId);
        bNullData = pData == nullptr;
        const uint8_t* p = static_cast<const uint8_t*>(pData);
        payload.assign(p, p + (pData ? nLength : 0));
    }
    std::vector<int32_t> events;
    std::vector<uint8_t> payload;
    bool bNullData = false;
};

std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(uint8_t(v));
    return out;
}

TEST_F(EntityLayerTest, NetworkInstancesTakeEqualIdsEveryLevel)
{
    for (int level = 0; level < 2; ++level)
    {
        std::vector<std::unique_ptr<CRecordingInstance>> instances;
        for (int i = 0; i < 3; ++i)
            instances.push_back(std::make_unique<CRecordingInstance>());
        // The fixture's dispatcher is an instance of its own, built first.
        EXPECT_EQ(instances[0]->GetNetworkInstanceId().nIndex, level == 0 ? 1 : 0);
        EXPECT_EQ(CNetworkInstance::GetByIndex(instances[2]->GetNetworkInstanceId().nIndex), instances[2].get());
        instances.clear(); // the level closes: the table goes at once
        m_pDispatcher.reset();
        DestroyInstanceEvent();
        EXPECT_EQ(CNetworkInstanceEvent::Get(), nullptr);
    }
}

// A level's instance event is made with its first instance, whenever that comes on a peer; the peers'
// tables may hold other objects then (what each one's history left or made meanwhile). Every peer must
// still number it, and the entity layer's shared objects, alike: else one peer's instance events reach
// another object on the other (a joiner's id requests were lost that way).
TEST_F(EntityLayerTest, TheSharedEventsTakeTheSameSlotsWhateverElseTheTableHolds)
{
    for (const int32_t nOthers : {0, 1, 3})
    {
        m_pDispatcher.reset(); // the level closes
        DestroyInstanceEvent();
        std::vector<std::unique_ptr<Network::NetworkObject>> others;
        for (int32_t i = 0; i < nOthers; ++i)
            others.push_back(std::make_unique<Network::NetworkObject>(1, Network::kPeerNone));
        CNetworkEntityEvent::Get().RegisterEntityEvent();
        CEntity_NetworkReliable::Get().RegisterShared();
        CEntity_NetworkUnreliable::Get().RegisterShared();
        m_pDispatcher = std::make_unique<CGameEntity_Dispatcher>(); // the next level's first instance
        ASSERT_NE(CNetworkInstanceEvent::Get(), nullptr);
        EXPECT_EQ(CNetworkInstanceEvent::Get()->GetSlot(), Network::e_FixedSlotInstanceEvent) << nOthers;
        EXPECT_EQ(CNetworkEntityEvent::Get().GetSlot(), Network::e_FixedSlotEntityEvent) << nOthers;
        EXPECT_EQ(CEntity_NetworkReliable::Get().GetSlot(), Network::e_FixedSlotEntityReliable) << nOthers;
        EXPECT_EQ(CEntity_NetworkUnreliable::Get().GetSlot(), Network::e_FixedSlotEntityUnreliable) << nOthers;
        for (const auto& pOther : others)
            EXPECT_LT(pOther->GetSlot(), Network::e_FirstFixedSlot);
    }
}

TEST_F(EntityLayerTest, AnInstanceThatGoesTakesOnlyItselfOutOfTheTable)
{
    JoinSession(0);
    Network::CScriptedPeer peer(3);
    auto pFirst = std::make_unique<CRecordingInstance>();
    auto pGoing = std::make_unique<CRecordingInstance>();
    auto pLast = std::make_unique<CRecordingInstance>();
    const int32_t nFirst = pFirst->GetNetworkInstanceId().nIndex;
    const int32_t nGone = pGoing->GetNetworkInstanceId().nIndex;
    const int32_t nLast = pLast->GetNetworkInstanceId().nIndex;
    const int32_t nLive = CNetworkInstance::GetCount();
    pGoing.reset();

    EXPECT_EQ(CNetworkInstance::GetCount(), nLive - 1);
    EXPECT_EQ(CNetworkInstance::GetByIndex(nFirst), pFirst.get());
    EXPECT_EQ(CNetworkInstance::GetByIndex(nGone), nullptr);
    EXPECT_EQ(CNetworkInstance::GetByIndex(nLast), pLast.get());
    // Events still find the instances that stay, on this peer and from the other one.
    ASSERT_TRUE(CNetworkInstance::SendEvent(pLast->GetNetworkInstanceId(), 57, nullptr));
    EXPECT_TRUE(peer.Send("CNetworkInstanceEvent", Bytes({nFirst, 0, 0, 0, 0, 0, 0, 0, 58, 0, 0x00})));
    EXPECT_EQ(pLast->events, std::vector<int32_t>{57});
    EXPECT_EQ(pFirst->events, std::vector<int32_t>{58});
    // An event for the gone one is dropped; a new instance takes a new id, never the gone one's.
    EXPECT_FALSE(peer.Send("CNetworkInstanceEvent", Bytes({nGone, 0, 0, 0, 0, 0, 0, 0, 59, 0, 0x00})));
    CRecordingInstance next;
    EXPECT_EQ(next.GetNetworkInstanceId().nIndex, nLast + 1);
    EXPECT_EQ(CNetworkInstance::GetByIndex(nGone), nullptr);
}

TEST_F(EntityLayerTest, AnInstanceOutlivingItsLevelLeavesTheNextTableAlone)
{
    auto pOld = std::make_unique<CRecordingInstance>();
    const int32_t nOld = pOld->GetNetworkInstanceId().nIndex;
    CNetworkInstance::ResetIds(); // the level closes without it
    // The next level's instances up to the one that takes the old one's id.
    std::vector<std::unique_ptr<CRecordingInstance>> next;
    for (int32_t i = 0; i <= nOld; ++i)
        next.push_back(std::make_unique<CRecordingInstance>());
    ASSERT_EQ(next.back()->GetNetworkInstanceId().nIndex, nOld);
    pOld.reset();
    EXPECT_EQ(CNetworkInstance::GetByIndex(nOld), next.back().get());
    EXPECT_EQ(CNetworkInstance::GetCount(), nOld + 1);
}
TEST_F(EntityLayerTest, InstanceEventsReachTheLocalPeerInsideTheSendAndGoToEveryPeer)
{
    JoinSession(0);
    Network::CScriptedPeer peer(3);
    CRecordingInstance instance;
    int32_t nValue = 0x01020304;
    Network::PackList list;
    Network::SPackField node;
    Network::PackList::Begin(&list);
    Network::PackList::AddField(&list, &nValue, 4, &node);
    ASSERT_TRUE(CNetworkInstance::SendEvent(instance.GetNetworkInstanceId(), 57, &list));
    EXPECT_EQ(instance.events, std::vector<int32_t>{57});
    EXPECT_EQ(instance.payload, Bytes({4, 3, 2, 1}));
    const std::vector<Network::SChannelMessage> sent = peer.Receive();
    ASSERT_EQ(sent.size(), 1u);
    const int32_t nIndex = instance.GetNetworkInstanceId().nIndex;
    EXPECT_EQ(sent[0].Bytes, Bytes({nIndex, 0, 0, 0, 0, 0, 0, 0, 57, 0, 0x01, 4, 4, 3, 2, 1}));

    ASSERT_TRUE(CNetworkInstance::SendEvent(instance.GetNetworkInstanceId(), 58, nullptr));
    EXPECT_TRUE(instance.bNullData);
}

TEST_F(EntityLayerTest, BadInstanceEventsAreDropped)
{
    JoinSession(0);
    Network::CScriptedPeer peer(3);
    CRecordingInstance instance;
    const int i = instance.GetNetworkInstanceId().nIndex;
    const std::vector<std::vector<uint8_t>> cases = {
        {},                                                    // nothing
        Bytes({i, 0, 0, 0, 0, 0}),                             // truncated id
        Bytes({i, 0, 0, 0, 0, 0, 0, 0, 57, 0}),                // no length
        Bytes({i, 0, 0, 0, 0, 0, 0, 0, 57, 0, 0x01, 5, 1, 2}), // length past the message
        Bytes({i, 0, 0, 0, 0, 0, 0, 0, 57, 0, 0x02, 0x01, 0x06}), // length 1537
        Bytes({i, 0, 0, 0, 0, 0, 0, 0, 57, 0, 0x81, 1}),       // negative length
        Bytes({99, 0, 0, 0, 0, 0, 0, 0, 57, 0, 0x00}),         // no such instance
        Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 57, 0, 0x00}), // index -1
    };
    for (const auto& bytes : cases)
        EXPECT_FALSE(peer.Send("CNetworkInstanceEvent", bytes));
    EXPECT_TRUE(instance.events.empty());
    // A peer that is not in the session is not heard.
    EXPECT_FALSE(Network::DeliverChannelMessage(9, "CNetworkInstanceEvent", nullptr, 0));
    const std::vector<uint8_t> good = Bytes({i, 0, 0, 0, 0, 0, 0, 0, 57, 0, 0x00});
    EXPECT_FALSE(Network::DeliverChannelMessage(9, "CNetworkInstanceEvent", good.data(), uint32_t(good.size())));
    EXPECT_TRUE(peer.Send("CNetworkInstanceEvent", good));
    EXPECT_EQ(instance.events, std::vector<int32_t>{57});
}

TEST_F(EntityLayerTest, EntityEventsRouteToAllPlayersOrToTheOwner)
{
    JoinSession(0);
    Network::CScriptedPeer peer(2);
    CTestEntity* pMine = Active(10000, 0);
    CTestEntity* pTheirs = Active(10001, 2);
    auto* pMineLog = new CTestComponent(43, 0);
    auto* pTheirsLog = new CTestComponent(43, 0);
    pMine->AddComponent(pMineLog);
    pTheirs->AddComponent(pTheirsLog);

    // To the owner only, owned here: delivered locally, nothing sent.
    ASSERT_TRUE(CGameEntity::SendNetworkEvent(10000, 264, nullptr, true, false));
    EXPECT_EQ(pMineLog->Gameplay()->log.events, std::vector<uint16_t>{264});
    EXPECT_TRUE(peer.Receive().empty());
    // To the owner only, owned by peer 2: only that peer's channel.
    ASSERT_TRUE(CGameEntity::SendNetworkEvent(10001, 265, nullptr, true, false));
    EXPECT_TRUE(pTheirsLog->Gameplay()->log.events.empty());
    const auto toOwner = peer.Receive();
    ASSERT_EQ(toOwner.size(), 1u);
    EXPECT_EQ(toOwner[0].sObject, "ReliableEvent");
    // id 10001, event 265, length 0, stamp -1.0f
    EXPECT_EQ(toOwner[0].Bytes, Bytes({0x03, 0x11, 0x27, 0x09, 0x01, 0x00, 0x00, 0x00, 0x80, 0xBF}));
    // To every player: the local peer first, inside the send, and the peer.
    pTheirs->SendFloatEvent(7, 2.5f, false);
    ASSERT_EQ(pTheirsLog->Gameplay()->log.events, std::vector<uint16_t>{e_EntityEvent_Float});
    EXPECT_EQ(pTheirsLog->Gameplay()->log.eventPayloads[0], Bytes({0x00, 0x00, 0x20, 0x40, 7, 0, 0, 0}))
        << "the float travels first";
    EXPECT_EQ(peer.Receive().size(), 1u);
}

TEST_F(EntityLayerTest, TimeStampedEventsReplayAtTheInterpolationDelay)
{
    JoinSession(0);
    Network::CScriptedPeer peer(2);
    CTestEntity* pEntity = Active(10000, 2);
    auto* pLog = new CTestComponent(43, 0);
    pEntity->AddComponent(pLog);
    const auto Stamped = [](float fStamp, int nEvent) {
        std::vector<uint8_t> bytes = Bytes({0x03, 0x10, 0x27, nEvent, 0, 0x00});
        uint8_t aStamp[4];
        std::memcpy(aStamp, &fStamp, 4);
        bytes.insert(bytes.end(), aStamp, aStamp + 4);
        return bytes;
    };
    const float fNow = GetEngineClockTime();
    ASSERT_TRUE(peer.Send("ReliableEvent", Stamped(fNow - 0.2f, 11)));
    ASSERT_TRUE(peer.Send("ReliableEvent", Stamped(fNow, 12)));
    EXPECT_TRUE(pLog->Gameplay()->log.events.empty()) << "stamped events wait in the queue";
    m_pTimed->Update();
    EXPECT_EQ(pLog->Gameplay()->log.events, std::vector<uint16_t>{11});
    SetEngineClockTime(fNow + 0.1f);
    m_pTimed->Update();
    EXPECT_EQ(pLog->Gameplay()->log.events.size(), 1u);
    SetEngineClockTime(fNow + 0.13f);
    m_pTimed->Update();
    EXPECT_EQ(pLog->Gameplay()->log.events, (std::vector<uint16_t>{11, 12}));
    EXPECT_EQ(m_pTimed->GetCount(), 0);
}

TEST_F(EntityLayerTest, BadEntityEventsAreDropped)
{
    JoinSession(0);
    Network::CScriptedPeer peer(2);
    CTestEntity* pEntity = Active(10000, 2);
    auto* pLog = new CTestComponent(43, 0);
    pEntity->AddComponent(pLog);
    const std::vector<std::vector<uint8_t>> cases = {
        {},
        Bytes({0x03, 0x10}),                                          // truncated id
        Bytes({0x03, 0x10, 0x27, 5, 0}),                              // no length
        Bytes({0x03, 0x10, 0x27, 5, 0, 0x01, 4, 0, 0, 0x80, 0xBF, 1}), // length past the message
        Bytes({0x03, 0x10, 0x27, 5, 0, 0x02, 0x01, 0x08, 0, 0, 0x80, 0xBF}), // 2049 bytes
        Bytes({0x03, 0x10, 0x27, 5, 0, 0x81, 0x01, 0, 0, 0x80, 0xBF}), // negative length
        Bytes({0x73, 0x10}),                                          // malformed packed int
    };
    for (const auto& bytes : cases)
        EXPECT_FALSE(peer.Send("ReliableEvent", bytes));
    // An unknown id is read and goes nowhere.
    EXPECT_TRUE(peer.Send("ReliableEvent", Bytes({0x01, 0x63, 5, 0, 0x00, 0, 0, 0x80, 0xBF})));
    EXPECT_TRUE(pLog->Gameplay()->log.events.empty());
}

TEST(SavedObjects, TheLastObjectTakesTheRemovedPlace)
{
    ResetSavedObjects();
    const int32_t nKept = CSavedObjectXML::GetSavedObjectCount(); // objects that outlive the levels
    std::vector<std::unique_ptr<CSavedObjectXML>> objects;
    for (int i = 0; i < 5; ++i)
        objects.push_back(std::make_unique<CSavedObjectXML>());
    CSavedObjectXML* pLast = objects[4].get();
    objects[2].reset();
    EXPECT_EQ(CSavedObjectXML::GetSavedObjectCount(), nKept + 4);
    EXPECT_EQ(CSavedObjectXML::GetSavedObject(nKept + 2), pLast);
    EXPECT_EQ(pLast->GetSavedIndex(), nKept + 2);
    ResetSavedObjects();
    objects.clear(); // after the reset the destructors change nothing
    EXPECT_EQ(CSavedObjectXML::GetSavedObjectCount(), nKept);
}

// A level close empties the table of the level's objects; an object that outlives the levels keeps its
// registration (moved to the front, in order) and still leaves the table when it is destroyed.
TEST(SavedObjects, AnObjectKeptAcrossLevelsSurvivesTheLevelClose)
{
    ResetSavedObjects();
    const int32_t nKept = CSavedObjectXML::GetSavedObjectCount();
    auto pLevelObject = std::make_unique<CSavedObjectXML>();
    auto pKept = std::make_unique<CSavedObjectXML>(CSavedObjectXML::e_KeptAcrossLevels);
    auto pLaterLevelObject = std::make_unique<CSavedObjectXML>();
    ResetSavedObjects();
    ASSERT_EQ(CSavedObjectXML::GetSavedObjectCount(), nKept + 1);
    EXPECT_EQ(CSavedObjectXML::GetSavedObject(nKept), pKept.get());
    EXPECT_EQ(pKept->GetSavedIndex(), nKept);
    EXPECT_EQ(pLevelObject->GetSavedIndex(), -1);
    // The next level's objects register after it; the dropped ones change nothing when they go.
    auto pNextLevelObject = std::make_unique<CSavedObjectXML>();
    pLevelObject.reset();
    pLaterLevelObject.reset();
    EXPECT_EQ(CSavedObjectXML::GetSavedObject(nKept + 1), pNextLevelObject.get());
    pKept.reset();
    EXPECT_EQ(CSavedObjectXML::GetSavedObjectCount(), nKept + 1);
    EXPECT_EQ(CSavedObjectXML::GetSavedObject(nKept), pNextLevelObject.get());
    pNextLevelObject.reset();
    EXPECT_EQ(CSavedObjectXML::GetSavedObjectCount(), nKept);
}

TEST(LevelEvents, ProgressMarksFiredAndCurrentEventsInTheProgressTable)
{
    const bool bHadTable = CProgressTable::Get() != nullptr;
    InitLevelEvents();
    SetProgress(3, 5);
    const int expected[] = {2, 2, 2, 2, 0, 1, 0};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(GetLevelEvent(i)->GetState(), expected[i]) << i;
    EXPECT_EQ(GetLevelEvent(4), &CProgressTable::Get()->GetStep(4)) << "one table";
    EXPECT_EQ(GetLevelEvent(255)->nIndex, 255);
    EXPECT_EQ(GetLevelEvent(256), nullptr);
    EXPECT_EQ(GetLevelEventsTrailer(), -1);
    SetProgress(300, 900);
    EXPECT_EQ(GetLevelEvent(255)->GetState(), 2);
    InitLevelEvents();
    if (!bHadTable)
        CProgressTable::Destroy();
}
} // namespace
