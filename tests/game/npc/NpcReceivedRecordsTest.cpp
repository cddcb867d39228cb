// Every block an NPC component receives is read through its record at its exact length: for each one, a
// payload one byte short and one byte long is refused with the unpack log line and changes nothing, and the
// payload of the record's length is taken.
#include "game/npc/armour/Armor.h"
#include "game/npc/attacks/AttackRange.h"
#include "game/npc/behaviours/GotoActivity.h"
#include "game/npc/behaviours/NpcFollow.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GroupId.h"
#include "game/npc/deaths/Dismemberment.h"
#include "game/npc/groups/NpcGroup.h"
#include "game/npc/perception/NpcPerception.h"
#include "game/npc/presentation/NpcOverlays.h"
#include "game/npc/reactions/HitStoppingPower.h"
#include "game/npc/rewards/NpcLoot.h"
#include "support/LogCapture.h"
#include "tests/game/entities/EntityFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// Puts each component under test on an entity of its own, so a block taken by one cannot disturb
// the state compared for another.
class NpcReceivedRecords : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first; the session is joined on top of it, before an entity
        // is made.
        EntityLayerTest::SetUp();
        JoinSession(0);
    }
    // An active entity simulated here with the component.
    CTestEntity* With(int32_t nId, CGameComponent* pComponent)
    {
        CTestEntity* pEntity = Active(nId, 0);
        // The component is handed to the entity here. A test that keeps its own pointer uses it to
        // read state back.
        pEntity->AddComponent(pComponent);
        return pEntity;
    }
};

// Lets the record write itself into an empty buffer, so the payload's size is what Write produces
// and can be held against the record's declared length.
template <class TRecord> std::vector<uint8_t> Wire(const TRecord& record)
{
    std::vector<uint8_t> bytes;
    record.Write(bytes);
    return bytes;
}

// Builds the exact text looked for in the log: RefusalLine(5, 3, 4) gives "event 5 of 3 bytes
// (record 4) dropped". The received length and the record's length both appear, so a refusal of
// the short payload cannot pass for one of the long payload.
std::string RefusalLine(uint16_t nEvent, size_t nLength, int32_t nRecord)
{
    return "event " + std::to_string(nEvent) + " of " + std::to_string(nLength) + " bytes (record " +
           std::to_string(nRecord) + ") dropped";
}

// Each row goes through the same three steps on one entity: one byte short, one byte long, then
// the exact length. The exact payload comes last because taking it may change the state that the
// two refusals are compared with.
TEST_F(NpcReceivedRecords, APayloadOneByteShortOrLongIsRefusedAndTheRecordsLengthIsTaken)
{
    // Pointers are kept for the components whose state the rows read back: group id, shield, name
    // and head. The others are reached through their entity alone.
    auto* pGroupId = new CGameComponent_GroupId;
    auto* pShield = new CGameComponent_RangeShield(SNpcParams{});
    auto* pName = new CNpcComponent_Special(SNpcParams{});
    CTestEntity* pGrouped = With(801, pGroupId);
    CTestEntity* pShielded = With(802, pShield);
    CTestEntity* pNamed = With(803, pName);
    CTestEntity* pArmoured = With(804, new CGameComponent_Armor(SNpcParams{}));
    CTestEntity* pStopped = With(805, new CNpcComponent_HitStoppingPower(SNpcParams{}));
    auto* pHead = new CNpcComponent_ExplodeHead(SNpcParams{});
    CTestEntity* pExploded = With(806, pHead);
    CTestEntity* pFollower = With(807, new CGameComponent_Follow(SNpcParams{}));
    CTestEntity* pGroup = With(808, new CGameComponent_NpcGroup);
    CTestEntity* pWalker = With(809, new CGameComponent_GotoActivity);
    CTestEntity* pBrained = With(810, new CGameComponent_IA_Manager);
    CTestEntity* pWatcher = With(811, new CGameComponent_Aggro_SimpleCone(SNpcParams{}));

    SGroupIdEvent group;
    // The group has to differ from the one the component starts with, since the last check expects
    // the id to change.
    group.nGroup = 7;
    SShieldImpactEvent impact;
    impact.afDirection[0] = 1.0f;
    impact.afCentre[1] = 50.0f;
    SLootTakenEvent taken;
    taken.nObject = 3;
    SDeathDecalEvent decal;
    decal.afPoint[0] = 10.0f;
    SExplodeHeadEvent push;
    push.afPush[1] = 800.0f;
    SGroupMemberEvent member;
    member.nNpcId = 30000; // no such NPC: taken, then nothing to adopt
    member.nEntityType = 1000;
    SUpperBodyHitEvent flinch;
    flinch.fDamage = 5.0f;
    SGroupTargetEvent target;
    target.afTarget[0] = 100.0f;
    SFinishMoveWarning warning;
    warning.fWait = 2.5f;
    warning.nPlayerId = 300; // no such player: taken, then nothing to step away from
    SAggroEvent aggro;
    aggro.fAmount = 5.0f;
    aggro.nEntityId = 30000; // no such entity: taken, then nobody to hold
    SFollowOrderEvent order;
    order.nPlayer = 20000; // no player of the session: taken, then refused by the sender's check

    // What each block changes when it is taken (nothing observable: the log alone says whether it was).
    using FState = std::function<std::string()>;
    // An empty std::function tests false, so a row with kNone compares empty strings after a
    // refusal and skips the final state check.
    const FState kNone;
    // The state lambdas capture the component pointers by reference, so the table must stay in
    // this scope. The name row has no record that writes itself: its payload is kNameCapacity
    // letters 'y'. pStopped serves two rows, neither of which compares state.
    const struct
    {
        const char* pName;
        CTestEntity* pTo;
        uint16_t nEvent;
        // Used twice: as the size the payload must have, and as the record length expected in the
        // refusal line.
        int32_t nRecord;
        std::vector<uint8_t> payload; // of the record's length
        FState state;
    } rows[] = {
        {"group id", pGrouped, SGroupIdEvent::kId, SGroupIdEvent::kBytes, Wire(group),
         [&] { return std::to_string(pGroupId->GetGroupId()); }},
        {"shield impact", pShielded, SShieldImpactEvent::kId, SShieldImpactEvent::kBytes, Wire(impact),
         [&] { return std::to_string(pShield->GetImpactsShown()); }},
        {"name", pNamed, CNpcComponent_Special::kEventName, CNpcComponent_Special::kNameCapacity,
         std::vector<uint8_t>(size_t(CNpcComponent_Special::kNameCapacity), 'y'),
         [&] { return std::string(pName->GetName()); }},
        {"armour taken", pArmoured, SLootTakenEvent::kId, SLootTakenEvent::kBytes, Wire(taken), kNone},
        {"death decal", pStopped, SDeathDecalEvent::kId, SDeathDecalEvent::kBytes, Wire(decal), kNone},
        {"group member", pGroup, SGroupMemberEvent::kId, SGroupMemberEvent::kBytes, Wire(member), kNone},
        {"flinch", pStopped, SUpperBodyHitEvent::kId, SUpperBodyHitEvent::kBytes, Wire(flinch), kNone},
        {"group target", pWalker, SGroupTargetEvent::kId, SGroupTargetEvent::kBytes, Wire(target), kNone},
        {"finish-move warning", pBrained, SFinishMoveWarning::kId, SFinishMoveWarning::kBytes, Wire(warning), kNone},
        {"aggro", pWatcher, SAggroEvent::kId, SAggroEvent::kBytes, Wire(aggro), kNone},
        {"follow order", pFollower, SFollowOrderEvent::kId, SFollowOrderEvent::kBytes, Wire(order), kNone},
        {"head explosion", pExploded, SExplodeHeadEvent::kId, SExplodeHeadEvent::kBytes, Wire(push),
         [&] { return std::to_string(pHead->GetState()); }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.pName);
        // Stops the test if Write and the declared length disagree, since the payloads below would
        // then not be one byte off the record.
        ASSERT_EQ(int32_t(row.payload.size()), row.nRecord);
        std::vector<uint8_t> shortPayload = row.payload;
        // For a record of n bytes the two altered copies have n - 1 and n + 1 bytes; the payload
        // itself is kept for the last step.
        shortPayload.pop_back();
        std::vector<uint8_t> longPayload = row.payload;
        longPayload.push_back(0);
        const auto state = [&] { return row.state ? row.state() : std::string(); };
        // Read once before anything is sent and used for all three payloads, so a change made by
        // either refused one shows.
        const std::string before = state();
        for (const std::vector<uint8_t>* pPayload : {&shortPayload, &longPayload})
        {
            // The log is captured afresh for each payload, so the line of the first refusal cannot
            // satisfy the check for the second.
            const std::string log = testsupport::CaptureLog(
                [&] { row.pTo->ProcessNetworkEvent(row.nEvent, pPayload->data(), int32_t(pPayload->size())); });
            EXPECT_NE(log.find(RefusalLine(row.nEvent, pPayload->size(), row.nRecord)), std::string::npos)
                << pPayload->size() << " bytes: " << log;
            EXPECT_EQ(state(), before) << pPayload->size() << " bytes";
        }
        const std::string log = testsupport::CaptureLog(
            [&] { row.pTo->ProcessNetworkEvent(row.nEvent, row.payload.data(), int32_t(row.payload.size())); });
        // Searches for the part of the refusal text that holds no number, so a refusal with
        // whatever event or length would be found. For rows without state this is the one sign
        // that the block was taken.
        EXPECT_EQ(log.find("bytes (record"), std::string::npos) << log;
        if (row.state)
        {
            EXPECT_NE(state(), before) << "the record's length is taken";
        }
    }
}
} // namespace
