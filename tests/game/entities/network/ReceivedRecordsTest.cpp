// The entity events read through their records (game/entities/network/EventRecord.h), on the entity layer,
// the level objects and the camp: for each record, a payload one byte short and one byte long is refused
// with the unpack log line and leaves the entity as it was, and the record's own length is taken.
#include "../../camp/CampFixture.h"

#include "game/camp/containers/Alarm.h"
#include "game/camp/containers/ItemsContainer.h"
#include "game/camp/containers/WorldItem.h"
#include "game/camp/services/CampAttack.h"
#include "game/camp/thrown/Mine.h"
#include "game/camp/world/Door.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/entities/buildings/BuildingComponent.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/InteractionMessages.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/entity/NetworkPosComponent.h"
#include "game/entities/network/EventRecord.h"
#include "game/entities/quests/QuestTracker.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/levels/level/RaidLoader.h"
#include "game/levels/objects/props/MovableObject.h"

#include "support/LogCapture.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Each entity made by With or Own takes the next id from here upward. The picker sits one below,
// so no made entity can collide with it.
constexpr int32_t kFirstId = 30000;
constexpr int32_t kPickerId = 29999; // a player character, owned here
constexpr int32_t kAttackDispatcherRole = 1; // the session role that dispatches the camp attacks
const uint32_t kRecordsQuest = HashStringId("QUEST_ID_RECORDS");

// SetUp clears it before the test. Within the sound row only the correctly sized payload, sent
// last, may change it.
std::string s_sLastSound; // main thread: what the sound service last played

// Turns the played sound into text, so the sound row can be compared like the others: sound 12 at
// volume 0.5 reads "sound 12 at 0.50".
void RecordSound(int32_t nSound, const float*, float fVolume, float, float)
{
    char sz[64];
    std::snprintf(sz, sizeof(sz), "sound %d at %.2f", nSound, double(fVolume));
    s_sLastSound = sz;
}

// Serialises through the record's own Write, so the payload length is whatever Write produces. The
// test then holds that length against kBytes.
template <class TRecord> std::vector<uint8_t> Bytes(const TRecord& record)
{
    std::vector<uint8_t> out;
    record.Write(out);
    return out;
}

// Joins the values as text with six decimals each, so 10 becomes "10.000000 ". A change smaller
// than that does not show up in a comparison.
std::string Floats(std::initializer_list<float> values)
{
    std::string s;
    for (const float f : values)
        s += std::to_string(f) + " ";
    return s;
}

// The component of that class on the entity (null when it has none).
template <class T> T* Component(CGameEntity* pEntity)
{
    for (int32_t i = 0; i < pEntity->GetComponentCount(); ++i)
        if (T* p = dynamic_cast<T*>(pEntity->GetComponent(i)))
            return p;
    return nullptr;
}

// Builds the entities that the rows need and describes each row as data. A row's make function
// gets the fixture itself, so every payload meets a fresh entity, while the pool, the dispatcher,
// the sound service and the day clock are shared by all rows.
class ReceivedRecordsTest : public camptest::CampLayerTest
{
protected:
    void SetUp() override
    {
        camptest::CampLayerTest::SetUp();
        // The quest that Tracker(true) starts. Its one objective waits for trigger 7, which no row
        // sends, so it is not completed that way before the end event arrives.
        SQuestRecord quest(kRecordsQuest, false, -1);
        quest.nObjectiveCount = 1;
        quest.aObjectives[0].nKind = e_QuestTrigger;
        quest.aObjectives[0].nTriggerId = 7;
        ASSERT_GE(m_pData->AddQuest(quest), 0);
        // The service pointer is static and outlives the fixture, which is why TearDown has to set
        // it back to null before m_Sounds is destroyed.
        CGameComponent_Sounds::SetServices(&m_Sounds);
        // The pick-up, door and container rows carry this id in their payload, so the player must
        // exist before any row runs.
        Active(kPickerId, 0, kEntityTypePlayer);
        s_sLastSound.clear();
    }
    void TearDown() override
    {
        CGameComponent_Sounds::SetServices(nullptr);
        // Only the camp attack row creates the clock, but it is shared state and must not leak
        // into the next test.
        CDayNightCycle::Destroy();
        camptest::CampLayerTest::TearDown();
        // Comes last: Own gave the pool raw pointers to these entities, so they have to stay alive
        // until the base class has torn its side down.
        m_Owned.clear();
    }

    // An active entity of its own of that type, owned by that peer, with those components.
    CTestEntity* With(std::initializer_list<CGameComponent*> components, int32_t nType = 2001, uint8_t nOwner = 0)
    {
        CTestEntity* pEntity = Active(m_nNextId++, nOwner, nType);
        for (CGameComponent* pComponent : components)
            pEntity->AddComponent(pComponent);
        // Runs once all components are attached, so none of them joins the entity after its reset.
        pEntity->Reset();
        return pEntity;
    }
    // The entity, made active with an id of its own, owned here (the fixture keeps it).
    CGameEntity* Own(CGameEntity* pEntity, int32_t nType)
    {
        // The fixture takes ownership first; the pool then receives only a raw pointer.
        m_Owned.emplace_back(pEntity);
        m_pPool->AddEntity(pEntity);
        m_pPool->SetLoadTimeIds(0);
        const int32_t nId = m_nNextId++;
        m_pDispatcher->RegisterOwner(0, nId, nType);
        // The pool must hand back the entity just added for this id. Any other pointer would mean
        // the row sends its event to one object while the pool knows another. The owner is
        // registered before the request, since the dispatcher is keyed by the same id.
        EXPECT_EQ(m_pPool->GetOrCreateForNetworkId(nType, nId), pEntity);
        return pEntity;
    }
    // An active quest tracker of its own; running the test's quest when asked.
    CGameEntity* Tracker(bool bRunning)
    {
        CGameEntity* pTracker = Own(new CGameEntity_QuestTracker, kEntityTypeQuestTracker);
        if (bRunning)
        {
            // The message carries the quest id as four raw bytes, so the unsigned hash is copied
            // into a signed integer of the same width.
            int32_t nQuest = static_cast<int32_t>(kRecordsQuest);
            pTracker->SendGameplayMessage(e_MsgQuestStart, &nQuest, 4);
            // Lets the start message be worked off, so the quest end row finds a running quest.
            Step(2);
        }
        return pTracker;
    }
    // The cast is unchecked; pass only entities that came from Tracker.
    static const SQuestTrackerState& QuestState(CGameEntity* pTracker)
    {
        return static_cast<CGameEntity_QuestTracker*>(pTracker)->GetTracker()->GetState();
    }
    // Sends a query whose answer is a float in the first four of five bytes. The buffer starts at
    // zero, so a message that nobody answers reads as 0.
    static float Ask(CGameEntity* pEntity, int32_t nMessage)
    {
        uint8_t a[5] = {};
        pEntity->SendGameplayMessage(nMessage, a, 5);
        float f = 0.0f;
        // Copied rather than cast, because a byte array need not be aligned for a float.
        std::memcpy(&f, a, 4);
        return f;
    }

    // One record: the event, its length, a payload of that length that changes what Observe shows, the
    // entity it is sent to (made anew for each payload) and what the entity shows.
    struct SRow
    {
        const char* pName;
        uint16_t nEvent;
        // The length declared by the record. The test checks the payload against it before sending
        // anything.
        int32_t nBytes;
        // Must alter the text from observe when accepted; otherwise the final comparison of the
        // row fails.
        std::vector<uint8_t> payload;
        // Called four times per row: once for the reference text, once for each wrong length and
        // once for the right one. It must give the same shown state each time.
        std::function<CGameEntity*(ReceivedRecordsTest&)> make;
        // Returns text, so that counts, floats and flags can all go through one loop.
        std::function<std::string(CGameEntity*)> observe;
    };
    // Builds the table. The lambdas are stored in the rows and run after this method has returned,
    // so they must not hold references to its locals.
    std::vector<SRow> Rows()
    {
        SEntitySoundEvent sound;
        sound.fVolume = 0.5f;
        sound.nSound = 12;
        SLifeMaximumEvent maximum;
        maximum.fMaximum = 250.0f;
        SLifeHealEvent heal;
        heal.fAmount = 10.0f;
        SNetworkPosPlaceEvent place;
        place.afPosition[0] = 10.0f, place.afPosition[1] = 20.0f, place.afPosition[2] = 30.0f;
        // Life is set to 40 out of 100, which leaves room for the heal of 10 to show, while the
        // maximum event moves the limit from 100 to 250.
        const auto life = [](ReceivedRecordsTest& t) -> CGameEntity* {
            CGameEntity* pEntity = t.With({new CGameComponent_Life(100.0f, false)});
            uint8_t aSet[5] = {};
            const float fLife = 40.0f;
            std::memcpy(aSet, &fLife, 4);
            pEntity->SendGameplayMessage(e_MsgLifeSet, aSet, 5);
            return pEntity;
        };
        // Shows current life and maximum together, so one observer serves both life records and a
        // refused event may disturb neither value.
        const auto lifeShown = [](CGameEntity* pEntity) {
            return Floats({Ask(pEntity, e_MsgLifeGet), Ask(pEntity, e_MsgLifeGetMaximum)});
        };
        const auto position = [](CGameEntity* pEntity) {
            float a[4] = {};
            pEntity->SendGameplayMessage(e_MsgPosGet, a, sizeof(a));
            return Floats({a[0], a[1], a[2]});
        };
        // Covers id, state and end result, since the start and end events are both judged by this
        // one text.
        const auto quest = [](CGameEntity* pTracker) {
            const SQuestTrackerState& s = QuestState(pTracker);
            return std::to_string(s.nQuestId) + " " + std::to_string(s.nQuestState) + " " +
                   std::to_string(s.nEndResult);
        };
        // The building info is sent after With has attached and reset the components, so the reset
        // cannot wipe it.
        const auto building = [](ReceivedRecordsTest& t) -> CGameEntity* {
            CGameEntity* pEntity =
                t.With({new CGameComponent_Building, new CGameComponent_Life(kBuildingMaximumLife, false),
                        new CGameComponent_Inventory(CGameComponent_Inventory::kCapacity, true)},
                       kEntityTypeCampBuilding);
            SBuildingInfo info;
            info.nLevel = 1;
            info.nBuildingId = int32_t(HashStringId("ID_WORKSHOP"));
            pEntity->SendGameplayMessage(e_MsgBuildingSetInfo, &info, int32_t(sizeof(info)));
            return pEntity;
        };
        // Starts with three planks; an accepted pick-up has to change that count.
        const auto worldItem = [](ReceivedRecordsTest& t) -> CGameEntity* {
            CGameEntity* pEntity = t.With({new CGameComponent_WorldItem}, kEntityTypeWorldItem);
            CGameComponent_WorldItem* pItem = CGameComponent_WorldItem::Of(pEntity);
            pItem->SetItemId(int32_t(HashStringId("ID_PLANK")));
            pItem->SetCount(3);
            return pEntity;
        };
        const auto door = [](ReceivedRecordsTest& t) -> CGameEntity* {
            return t.With({new CGameComponent_Door, new CGameComponent_Life(CGameComponent_Door::kMaximumLife, true)},
                          kEntityTypeDoor);
        };
        const auto movable = [](ReceivedRecordsTest& t) -> CGameEntity* {
            return t.With({new CGameComponent_MovableObject()});
        };
        // A release only shows on an object that is already being pushed, so the grab is delivered
        // first, with the same two values the release will carry. The movable lambda is captured
        // by value because this closure outlives Rows.
        const auto grabbed = [movable](ReceivedRecordsTest& t) -> CGameEntity* {
            CGameEntity* pEntity = movable(t);
            const std::vector<uint8_t> grab = Bytes(SMovableGrabEvent{0, 5});
            pEntity->ProcessNetworkEvent(e_MovableEventGrab, grab.data(), int32_t(grab.size()));
            return pEntity;
        };
        const auto pushers = [](CGameEntity* pEntity) {
            return std::to_string(Component<CGameComponent_MovableObject>(pEntity)->Gameplay()->GetState().nActivePushers);
        };
        // A container locked for one search step, where the picking player stands.
        const auto container = [](ReceivedRecordsTest& t) -> CGameEntity* {
            CGameEntity* pEntity = t.With({new CGameComponent_ItemsContainer, new CGameComponent_Alarm,
                                           new CGameComponent_Life(kItemsContainerLife, true)},
                                          kEntityTypeContainer);
            int32_t anSteps[3] = {1, 0, 1234};
            pEntity->SendGameplayMessage(e_ContainerMsg_Steps, anSteps, sizeof(anSteps));
            float fMultiplier = 1.0f;
            pEntity->SendGameplayMessage(e_ContainerMsg_Lock, &fMultiplier, sizeof(fMultiplier));
            return pEntity;
        };
        const auto locked = [](CGameEntity* pEntity) {
            // 255 is neither of the two flag values, so a query nobody answers cannot pass for
            // locked or unlocked.
            uint8_t bLocked = 0xFF;
            pEntity->SendDrawMessage(e_InteractionMsg_Locked, &bLocked, sizeof(bLocked));
            return std::to_string(bLocked);
        };
        // A mine laid at the origin, holding a known item.
        const auto mine = [](ReceivedRecordsTest& t) -> CGameEntity* {
            // Goes through Own and not With, because With always makes a CTestEntity and the mine
            // is an entity class of its own.
            CGameEntity* pMine =
                t.Own(CGameEntity::Assemble(new CGameEntity_Mine, {new CGameComponent_Mine}), kEntityTypeMine);
            SMinePlacement place{{0.0f, 0.0f, 0.0f}, t.m_pData->FindObjectIndexByName("ID_PLANK"), 1.0f};
            pMine->SendGameplayMessage(CGameComponent_Mine::kMessagePlace, &place, sizeof(place));
            return pMine;
        };
        // The mine is judged only by whether it is still active: a refused pick-up leaves that as
        // it was, an accepted one must change it.
        const auto active = [](CGameEntity* pEntity) { return std::to_string(pEntity->IsActive()); };
        // The camp attack building of another peer, where another peer dispatches the attacks: it takes the
        // day clock.
        const auto attackBuilding = [](ReceivedRecordsTest& t) -> CGameEntity* {
            // All four buildings of this row share one clock. That works because the accepted
            // payload comes last, and no Step runs in this row that could move the time.
            if (!CDayNightCycle::Get())
                CDayNightCycle::Create();
            // Set before the building is made and not handed back afterwards; only the movable
            // release row follows this one in the table.
            Network::CNetworkSessions::Get().SetRoleOwner(kAttackDispatcherRole, kOtherPeer);
            return t.With({new CGameComponent_Camp_AttackBuilding}, kEntityTypeCampManager, kOtherPeer);
        };
        // Ignores the entity and reads the shared clock, where the event's effect lands. The clock
        // must exist by then, which the make function sees to.
        const auto clock = [](CGameEntity*) {
            float af[4] = {};
            CDayNightCycle::Get()->WriteClockPacket(af);
            return Floats({af[0], af[1], af[2], af[3]});
        };
        SCampClockEvent dayClock;
        dayClock.afClock[0] = 500.0f, dayClock.afClock[1] = 6.0f;
        STwoIntTwoFlagEvent use; // the door's opener, the container's picking player
        use.nValue = kPickerId;
        return {
            {"entity sound", SEntitySoundEvent::kId, SEntitySoundEvent::kBytes, Bytes(sound),
             [](ReceivedRecordsTest& t) { return t.With({new CTestComponent(e_ComponentKind_Generic, 0)}); },
             [](CGameEntity*) { return s_sLastSound; }},
            {"life maximum", SLifeMaximumEvent::kId, SLifeMaximumEvent::kBytes, Bytes(maximum), life, lifeShown},
            {"life heal", SLifeHealEvent::kId, SLifeHealEvent::kBytes, Bytes(heal), life, lifeShown},
            {"position placement", SNetworkPosPlaceEvent::kId, SNetworkPosPlaceEvent::kBytes, Bytes(place),
             [](ReceivedRecordsTest& t) { return t.With({new CGameComponent_NetworkPos()}); }, position},
            {"quest start", e_QuestEventStart, SQuestIntEvent::kBytes, Bytes(SQuestIntEvent{12345}),
             [](ReceivedRecordsTest& t) { return t.Tracker(false); }, quest},
            {"quest end", e_QuestEventEnd, SQuestIntEvent::kBytes, Bytes(SQuestIntEvent{1}),
             [](ReceivedRecordsTest& t) { return t.Tracker(true); }, quest},
            {"building repair", SBuildingRepairEvent::kId, SBuildingRepairEvent::kBytes,
             Bytes(SBuildingRepairEvent{1}), building,
             [](CGameEntity* pEntity) {
                 return std::to_string(Component<CGameComponent_Building>(pEntity)->Gameplay()->GetRepairQueueLength());
             }},
            {"world item pick-up", SPickUpEvent::kId, SPickUpEvent::kBytes, Bytes(SPickUpEvent{kPickerId}), worldItem,
             [](CGameEntity* pEntity) {
                 return std::to_string(CGameComponent_WorldItem::Of(pEntity)->Gameplay()->GetState().nCount);
             }},
            {"mine pick-up", CGameComponent_Mine::kEventPickUp, SPickUpEvent::kBytes, Bytes(SPickUpEvent{kPickerId}),
             mine, active},
            {"door use", CGameComponent_Door::kEventUse, STwoIntTwoFlagEvent::kBytes, Bytes(use), door,
             [](CGameEntity* pEntity) {
                 // State and opener are shown together, so a refused use that altered just one of
                 // them would still be caught.
                 const SDoorState& state = Component<CGameComponent_Door>(pEntity)->GetState();
                 return std::to_string(state.nState) + " " + std::to_string(state.nOpener);
             }},
            {"container unlock", e_ContainerEvent_Unlock, STwoIntTwoFlagEvent::kBytes, Bytes(use), container, locked},
            {"movable grab", e_MovableEventGrab, SMovableGrabEvent::kBytes, Bytes(SMovableGrabEvent{0, 5}), movable,
             pushers},
            {"camp attack clock", SCampClockEvent::kId, SCampClockEvent::kBytes, Bytes(dayClock), attackBuilding,
             clock},
            {"movable release", e_MovableEventRelease, SMovableGrabEvent::kBytes, Bytes(SMovableGrabEvent{0, 5}),
             grabbed, pushers},
        };
    }

    // Handed to the sound component by address, so it must stay a member and not become a local of
    // SetUp.
    SEntitySoundServices m_Sounds{&RecordSound, nullptr};
    std::vector<std::unique_ptr<CGameEntity>> m_Owned;
    int32_t m_nNextId = kFirstId;
};

// Runs every row through the same four steps: take a reference text from an untouched entity, send
// one byte too few, send one byte too many, then send the exact length. A 4-byte record is thus
// tried with 3, 5 and 4 bytes, each on a new entity.
TEST_F(ReceivedRecordsTest, EachRecordTakesItsOwnLengthOnlyAndLogsARefusal)
{
    for (const SRow& row : Rows())
    {
        // Stops the whole test on a mismatch, since the two wrong lengths below are derived from
        // nBytes.
        ASSERT_EQ(int32_t(row.payload.size()), row.nBytes) << row.pName;
        const std::string sBefore = row.observe(row.make(*this));
        for (const int32_t nLength : {row.nBytes - 1, row.nBytes + 1})
        {
            std::vector<uint8_t> payload = row.payload;
            // Cuts the last byte off or appends a zero, so the remaining bytes are still valid and
            // only the length can be the reason for the refusal.
            payload.resize(size_t(nLength), 0);
            CGameEntity* pEntity = row.make(*this);
            const std::string log =
                testsupport::CaptureLog([&] { pEntity->ProcessNetworkEvent(row.nEvent, payload.data(), nLength); });
            // The exact wording of the log line is part of the check: event 9 with 3 bytes for a
            // 4-byte record gives "event 9 of 3 bytes (record 4) dropped".
            const std::string sLine = "event " + std::to_string(row.nEvent) + " of " + std::to_string(nLength) +
                                      " bytes (record " + std::to_string(row.nBytes) + ") dropped";
            EXPECT_NE(log.find(sLine), std::string::npos) << row.pName << ", " << nLength << " bytes:\n" << log;
            EXPECT_EQ(row.observe(pEntity), sBefore) << row.pName << ", " << nLength << " bytes";
        }
        CGameEntity* pEntity = row.make(*this);
        const std::string log = testsupport::CaptureLog(
            [&] { pEntity->ProcessNetworkEvent(row.nEvent, row.payload.data(), row.nBytes); });
        EXPECT_EQ(log.find("dropped"), std::string::npos) << row.pName << ":\n" << log;
        // Gives the refusal checks their meaning: were the payload without visible effect, an
        // unchanged entity would prove nothing.
        EXPECT_NE(row.observe(pEntity), sBefore) << row.pName << ", its own length";
    }
}

} // namespace

namespace
{
// The door's state block keeps the layout its peers and saves expect: 121 bytes, fields in order, no padding.
TEST(DoorStateRecord, WritesTheFieldsInOrderWithoutPaddingAndReadsThemBack)
{
    SDoorState state;
    // Multi-byte fields get a different value in each byte, so a swapped byte order shows. 0x0102
    // must be written as 02, then 01.
    state.nFlags = 0x0102;
    state.bIndestructible = 1;
    // Filling the last element of each array checks the array's full extent as well as its start.
    state.anMeshTypes[9] = 0x0304;
    state.nToolCount = 2;
    state.aTools[9] = {0x05060708, 1};
    state.nGridKey = 0x090A0B0C;
    state.nState = CGameComponent_Door::e_Opening;
    state.nOpener = 7000;
    state.fTimer = 2.5f;
    std::vector<uint8_t> wire;
    state.Write(wire);
    // Has to stop the test on failure, because the checks below index the buffer at fixed places
    // up to its last byte.
    ASSERT_EQ(int32_t(wire.size()), SDoorState::kBytes);
    const auto At = [&](size_t n) { return wire[n]; };
    EXPECT_EQ(At(0), 0x02);
    EXPECT_EQ(At(1), 0x01);
    EXPECT_EQ(At(2), 1);
    EXPECT_EQ(At(3 + 18), 0x04);        // the last mesh type
    EXPECT_EQ(At(23), 2);               // the tool count
    // Tool entries are five bytes each, a four-byte object and a one-byte key. Entry 9 therefore
    // starts at 25 + 45 = 70, its key is at 74 and the grid key follows at 75.
    EXPECT_EQ(At(25 + 9 * 5), 0x08);    // the last tool's object, then its key
    EXPECT_EQ(At(25 + 9 * 5 + 4), 1);
    EXPECT_EQ(At(75), 0x0C);            // the grid key
    EXPECT_EQ(At(79), CGameComponent_Door::e_Opening);
    int32_t nOpener = 0;
    // Offset 81 is not aligned for an integer, hence the copy. Comparing the result directly
    // relies on a little-endian host.
    std::memcpy(&nOpener, &wire[81], 4);
    EXPECT_EQ(nOpener, 7000);
    float fTimer = 0.0f;
    // The timer takes bytes 117 to 120 and so ends the 121-byte block.
    std::memcpy(&fTimer, &wire[117], 4);
    EXPECT_FLOAT_EQ(fTimer, 2.5f);

    SDoorState read;
    LittleEndian::CReader in(wire.data(), wire.size());
    read.Read(in);
    EXPECT_FALSE(in.Short());
    // Nothing may be left over: Read has to consume exactly as many bytes as Write produced.
    EXPECT_EQ(in.Left(), 0u);
    std::vector<uint8_t> again;
    read.Write(again);
    // Comparing the second writing with the first covers all fields at once, without needing an
    // equality operator on the state.
    EXPECT_EQ(again, wire);
}
} // namespace
