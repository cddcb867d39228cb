// The NPC's loot: arrows kept by their "PercentCanBeLoot", the roll of the loot list (repeated rolls add
// up), taking an object (the second taker of the last one gets nothing), javelins flying off with a cut
// part, and the replicated block's checks.
#include "game/npc/rewards/NpcLoot.h"

#include "game/data/database/GameDataXML.h"
#include "game/data/characters/GameLevels.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/fx/trails/FxStuckItems.h"
#include "game/npc/meshes/CriticInfos.h"
#include "tests/game/data/GameDataFixture.h"
#include "tests/game/entities/EntityFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RunFolder.h"
#include "net/object/NetworkObject.h"
#include "net/object/ScriptedPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
std::vector<uint16_t> s_BulletEvents; // main thread, what the loot sent to the bullets

// Stands in for the bullets' side and keeps just the event number. It is a plain function with no
// object behind it, which is why the list lives at file level and SetUp has to empty it for each
// test.
bool RecordBulletEvent(uint16_t nEvent, const Network::PackList*)
{
    s_BulletEvents.push_back(nEvent);
    return true;
}
const SNpcLootServices kRecordingServices = {&RecordBulletEvent, nullptr};

// Answers the critical-bone queries: bone 7, at (1, 2, 3).
class CBoneAnswer : public CGC_DrawInterface
{
public:
    // The two queries return the bone number in different places. The index query puts it as a raw
    // integer into the first four bytes of aPosition, hence the memcpy; the position query fills
    // aPosition with the point and nBone with the number. Other messages pass through with their
    // payload unread.
    void HandleMessage(int32_t nId, void* pPayload, int32_t, bool*) override
    {
        auto* q = static_cast<SBoneQuery*>(pPayload);
        if (nId == e_DrawCriticBoneIndex)
        {
            q->bFound = 1;
            const int32_t nBone = 7;
            std::memcpy(q->aPosition, &nBone, 4);
        }
        else if (nId == e_DrawCriticBone)
        {
            q->bFound = 1;
            q->aPosition[0] = 1.0f, q->aPosition[1] = 2.0f, q->aPosition[2] = 3.0f;
            q->nBone = 7;
        }
    }
};

// Fixture that writes a small world description, loads it as game data, and sets up a character
// simulated by this peer whose loot component talks to the recording services. The services, the
// stuck items and the profile level are shared by the whole process, so SetUp sets them and
// TearDown puts them back or empties them.
class NpcLootTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        SWorldDescriptionData world = datatest::FixtureWorld();
        SItemData keep{"ID_ARROW_KEEP", "", "Ammunition"};
        keep.sAmmoType = "AMMO_TYPE_ARROW";
        keep.meshes = {""};
        keep.ammunitionValues = {{"PercentCanBeLoot", 100.0f}};
        // A copy of the kept arrow that differs only in id and percentage. With 100 and 0 the
        // random roll has a certain outcome either way, so the tests need no fixed seed.
        SItemData lose = keep;
        lose.sId = "ID_ARROW_LOSE";
        lose.ammunitionValues = {{"PercentCanBeLoot", 0.0f}};
        SItemData javelin{"ID_JAVELIN", "", "Weapon"};
        javelin.sWeaponType = "WEAPON_TYPE_JAVELIN";
        javelin.sAnimSet = "ANIMSET_GUN";
        world.items.push_back(keep);
        world.items.push_back(lose);
        world.items.push_back(javelin);
        const std::string path = m_Folder.File("WDM2_Camp.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
        m_pData = std::make_unique<CGameDataXML>();
        ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));
        // Indices are looked up by name because they depend on what else the fixture's world
        // holds. ID_SHELLS is not added here; it comes from that world.
        m_nKeep = m_pData->FindObjectIndexByName("ID_ARROW_KEEP");
        m_nLose = m_pData->FindObjectIndexByName("ID_ARROW_LOSE");
        m_nJavelin = m_pData->FindObjectIndexByName("ID_JAVELIN");
        m_nShells = m_pData->FindObjectIndexByName("ID_SHELLS");
        ASSERT_GE(m_nJavelin, 0);

        m_pNpc = std::make_unique<CGameEntity_Character>();
        m_pNpc->SetEntityType(1000);
        m_pPool->AddEntity(m_pNpc.get());
        m_pPool->SetLoadTimeIds(0);
        m_pDispatcher->RegisterOwner(0, 3500, 1000);
        ASSERT_EQ(m_pPool->GetOrCreateForNetworkId(1000, 3500), m_pNpc.get());
        m_pNpc->SetSimulatedHere(true);
        // Supplies the draw half that answers the bone queries, so a critical arrow has a known
        // place to stick without any mesh being loaded.
        m_pNpc->AddComponent(new CGameComponent(43, nullptr, new CBoneAnswer));
        // The loot component is not added here: the character already carries one, and the test
        // searches for it by type.
        m_pLoot = dynamic_cast<CGameComponent_NpcLoot*>(m_pNpc->GetComponent(FindLoot()));
        ASSERT_NE(m_pLoot, nullptr);
        m_pLoot->Reset();
        m_pPrevious = SetNpcLootServices(&kRecordingServices);
        StuckItems::Clear();
        s_BulletEvents.clear();
        // The old level is remembered before 5 is set, so the tests do not depend on what ran
        // earlier and leave nothing behind.
        m_nProfileLevel = GetGameLevels().m_nProfileLevel;
        GetGameLevels().m_nProfileLevel = 5;
    }
    void TearDown() override
    {
        GetGameLevels().m_nProfileLevel = m_nProfileLevel;
        SetNpcLootServices(m_pPrevious);
        StuckItems::Clear();
        // The character is destroyed while the game data and the base fixture's objects still
        // exist.
        m_pNpc.reset();
        m_pData.reset();
        EntityLayerTest::TearDown();
    }
    int32_t FindLoot() const
    {
        for (int32_t i = 0; i < m_pNpc->GetComponentCount(); ++i)
            if (dynamic_cast<CGameComponent_NpcLoot*>(m_pNpc->GetComponent(i)))
                return i;
        return -1;
    }
    // Builds a critical arrow hit. The damage picks the case: above zero the arrow entered the
    // body and may be kept, at zero it bounced. An nAmmo of -1 names no ammunition, which the kill
    // test uses to keep arrows out of the loot.
    HitInfo Arrow(int32_t nAmmo, float fDamage)
    {
        HitInfo hit;
        hit.m_nAttackerId = 77;
        hit.m_nHitKind = 8;
        hit.m_fDamage = fDamage;
        hit.m_nAmmoItemId = nAmmo;
        hit.m_fPenetration = 0.5f;
        hit.m_bAttackerFlag = 1; // critical: it sticks at the critical bone
        return hit;
    }
    // Packs a take request of 6 bytes: the object in the first two, the taker in the next four. It
    // is handed straight to the character and not sent through a peer, so the taker needs no
    // registered owner.
    void Take(int16_t nObject, int32_t nTaker)
    {
        uint8_t payload[6];
        std::memcpy(payload, &nObject, 2);
        std::memcpy(payload + 2, &nTaker, 4);
        m_pNpc->ProcessNetworkEvent(CGameComponent_NpcLoot::kEventTake, payload, 6);
    }
    testsupport::CTempRunFolder m_Folder;
    std::unique_ptr<CGameDataXML> m_pData;
    std::unique_ptr<CGameEntity_Character> m_pNpc;
    CGameComponent_NpcLoot* m_pLoot = nullptr;
    const SNpcLootServices* m_pPrevious = nullptr;
    int32_t m_nKeep = -1, m_nLose = -1, m_nJavelin = -1, m_nShells = -1;
    int32_t m_nProfileLevel = 0;
};
} // namespace

TEST_F(NpcLootTest, AnArrowIsKeptByItsPercentAndShowsStuck)
{
    // One hit could miss by luck. If 0 were treated as, say, a 10 % chance, twenty hits would all
    // miss only about 12 % of the time (0.9 to the 20th).
    for (int i = 0; i < 20; ++i)
    {
        HitInfo lose = Arrow(m_nLose, 10.0f);
        m_pNpc->SendGameplayMessage(e_MsgLifeDamaged, &lose, int32_t(sizeof(lose)));
    }
    EXPECT_EQ(m_pLoot->GetSlotCount(), 0) << "PercentCanBeLoot 0 never keeps it";
    HitInfo keep = Arrow(m_nKeep, 10.0f);
    m_pNpc->SendGameplayMessage(e_MsgLifeDamaged, &keep, int32_t(sizeof(keep)));
    ASSERT_EQ(m_pLoot->GetSlotCount(), 1);
    EXPECT_EQ(m_pLoot->GetSlot(0).nObject, m_nKeep);
    EXPECT_EQ(m_pLoot->GetSlot(0).nCount, 1);
    // The slot is filled at once, but the stuck arrow appears only when the event has come back
    // through the network, so the session has to be stepped first.
    Step(2);
    ASSERT_EQ(m_pLoot->GetStuckCount(), 1) << "every peer shows it stuck (event 277)";
    const SStuckItem* pStuck = StuckItems::GetEntry(0);
    EXPECT_EQ(pStuck->m_nItem, m_nKeep);
    EXPECT_EQ(pStuck->m_nBone, 7) << "at the critical bone";
    EXPECT_EQ(pStuck->m_bMatrix, 1);
    // Elements 9 to 11 of the matrix hold the position. The bone answers (1, 2, 3), so element 9
    // is 1 and element 11 is 3.
    EXPECT_FLOAT_EQ(pStuck->m_aMatrix[9], 1.0f) << "at the bone's point (no projectile length)";
    EXPECT_FLOAT_EQ(pStuck->m_aMatrix[11], 3.0f);

    HitInfo bounced = Arrow(m_nKeep, 0.0f);
    m_pNpc->SendGameplayMessage(e_MsgLifeDamaged, &bounced, int32_t(sizeof(bounced)));
    // Comparing the whole list also shows that the 21 damaging hits before this one sent nothing
    // to the bullets.
    EXPECT_EQ(s_BulletEvents, std::vector<uint16_t>{CGameComponent_NpcLoot::kEventBounced}) << "it did not enter";
    EXPECT_EQ(m_pLoot->GetSlot(0).nCount, 1);
}

TEST_F(NpcLootTest, RollsAddUpAndTheSecondTakerOfTheLastObjectGetsNothing)
{
    int32_t nList = 0;
    // The list has to be chosen before the kill, since the kill message is what rolls it.
    m_pNpc->SendGameplayMessage(CGameComponent_NpcLoot::kMessageLootList, &nList, 4);
    HitInfo kill = Arrow(-1, 100.0f);
    m_pNpc->SendGameplayMessage(e_MsgLifeKilled, &kill, int32_t(sizeof(kill)));
    ASSERT_EQ(m_pLoot->GetSlotCount(), 1) << "one draw of the fixture's list";
    const int32_t nFirst = m_pLoot->GetSlot(0).nCount;
    EXPECT_GE(nFirst, 2);
    EXPECT_LE(nFirst, 4);
    m_pNpc->SendGameplayMessage(e_MsgLifeKilled, &kill, int32_t(sizeof(kill)));
    ASSERT_EQ(m_pLoot->GetSlotCount(), 1) << "the same object adds to its slot";
    // Each roll gives 2 to 4 pieces, so the second adds at least 2: a first roll of 3 must end at
    // 5 or more.
    EXPECT_GE(m_pLoot->GetSlot(0).nCount, nFirst + 2);

    // One request empties the slot whatever its count, here anything from 4 to 8, so the next
    // taker finds no slot at all.
    Take(int16_t(m_nShells), 601);
    EXPECT_EQ(m_pLoot->GetSlotCount(), 0);
    Take(int16_t(m_nShells), 602);
    EXPECT_EQ(m_pLoot->GetSlotCount(), 0) << "already gone: ignored";
    m_pNpc->ProcessNetworkEvent(CGameComponent_NpcLoot::kEventTake, "\x01\x02\x03", 3); // short: dropped
}

// A peer takes for its own player only: a request naming another peer's player is dropped.
TEST_F(NpcLootTest, APeerTakesForItsOwnPlayerOnly)
{
    constexpr uint8_t kOtherPeer = 2;
    Network::CScriptedPeer peer(kOtherPeer);
    // The owner table is what ties a player to a peer. Both players are registered so that the
    // request is judged by who owns the taker, not refused because the taker is unknown.
    m_pDispatcher->RegisterOwner(0, 601, 0);          // this peer's player
    m_pDispatcher->RegisterOwner(kOtherPeer, 602, 0); // the other peer's
    m_pLoot->AddLootItem(m_nKeep, 1);
    // Writes the reliable event by hand in the order the receiver reads it: packed network id,
    // two-byte event number, packed payload length, four-byte stamp, payload. The steps at the end
    // deliver it, so the slots can be checked as soon as the call returns.
    const auto sendFromOther = [&](int32_t nTaker) {
        std::vector<uint8_t> payload(6);
        const int16_t nObject = int16_t(m_nKeep);
        std::memcpy(payload.data(), &nObject, 2);
        std::memcpy(payload.data() + 2, &nTaker, 4);
        Network::CNetworkStream stream(256);
        Network::WritePackedInt(stream, m_pNpc->GetNetworkId());
        const uint16_t nEvent = CGameComponent_NpcLoot::kEventTake;
        stream.Write(&nEvent, 2);
        Network::WritePackedInt(stream, int32_t(payload.size()));
        const float fNoStamp = -1.0f;
        stream.Write(&fNoStamp, 4);
        stream.Write(payload.data(), uint32_t(payload.size()));
        ASSERT_TRUE(peer.Send("ReliableEvent", stream.GetBytes()));
        Step(2);
    };
    // The refused request goes first, while the object is still there. After a successful take the
    // slot would be empty and a refusal could not be told from a miss.
    sendFromOther(601);
    EXPECT_EQ(m_pLoot->GetSlotCount(), 1) << "for this peer's player: dropped";
    sendFromOther(602);
    EXPECT_EQ(m_pLoot->GetSlotCount(), 0) << "for its own player: taken";
}

// A taken object leaves the body on every peer; stuck-projectile events that are short, name no projectile,
// carry a broken rotation or come from a peer that does not simulate the NPC show nothing and are logged.
TEST_F(NpcLootTest, TakenObjectsLeaveTheBodyAndMalformedStuckEventsShowNothing)
{
    // Builds a stuck event of 33 bytes: 1 for the critical flag, 16 for the rotation, 12 for the
    // impulse and 2 each for ammunition and weapon. The rotation is a quaternion with only w set,
    // so 1 means no rotation, while 0 has no length and cannot be normalised.
    const auto stuckPayload = [&](uint8_t nCritical, int16_t nAmmo, float fRotationW) {
        std::vector<uint8_t> p;
        p.push_back(nCritical);
        const float aRotation[4] = {0.0f, 0.0f, 0.0f, fRotationW}, aImpulse[3] = {0.0f, 0.0f, 1.0f};
        // Appends raw bytes one field after another. Copying a plain struct instead would bring in
        // padding after the one-byte flag.
        const auto put = [&p](const void* v, size_t n) {
            p.insert(p.end(), static_cast<const uint8_t*>(v), static_cast<const uint8_t*>(v) + n);
        };
        put(aRotation, sizeof(aRotation));
        put(aImpulse, sizeof(aImpulse));
        put(&nAmmo, 2);
        const int16_t nWeapon = -1;
        put(&nWeapon, 2);
        return p;
    };
    const auto deliver = [&](uint16_t nEvent, const std::vector<uint8_t>& payload) {
        m_pNpc->ProcessNetworkEvent(nEvent, payload.data(), int32_t(payload.size()));
    };
    deliver(CGameComponent_NpcLoot::kEventStuck, stuckPayload(1, int16_t(m_nKeep), 1.0f));
    deliver(CGameComponent_NpcLoot::kEventStuck, stuckPayload(1, int16_t(m_nJavelin), 1.0f));
    ASSERT_EQ(m_pLoot->GetStuckCount(), 2);

    const int16_t nTaken = int16_t(m_nKeep);
    const std::vector<uint8_t> taken(reinterpret_cast<const uint8_t*>(&nTaken), reinterpret_cast<const uint8_t*>(&nTaken) + 2);
    deliver(CGameComponent_NpcLoot::kEventTaken, taken);
    ASSERT_EQ(m_pLoot->GetStuckCount(), 1);
    // The javelin was second; with the arrow removed it moves up to entry 0, which also shows that
    // the right one was taken.
    EXPECT_EQ(StuckItems::GetEntry(0)->m_nItem, m_nJavelin);

    const float nan = std::nanf("");
    std::vector<uint8_t> shortPayload = stuckPayload(1, int16_t(m_nKeep), 1.0f);
    // Dropping one byte leaves 32, the length the log line is expected to name.
    shortPayload.pop_back();
    // Each payload breaks one thing and is otherwise valid, so nothing else can explain the
    // refusal: the length, an index beyond the items, no ammunition, a NaN rotation, a zero
    // rotation, and a critical flag of 7.
    const std::string sLog = testsupport::CaptureLog([&] {
        deliver(CGameComponent_NpcLoot::kEventStuck, shortPayload);
        deliver(CGameComponent_NpcLoot::kEventStuck, stuckPayload(1, 9999, 1.0f));
        deliver(CGameComponent_NpcLoot::kEventStuck, stuckPayload(1, -1, 1.0f));
        deliver(CGameComponent_NpcLoot::kEventStuck, stuckPayload(1, int16_t(m_nKeep), nan));
        deliver(CGameComponent_NpcLoot::kEventStuck, stuckPayload(1, int16_t(m_nKeep), 0.0f));
        deliver(CGameComponent_NpcLoot::kEventStuck, stuckPayload(7, int16_t(m_nKeep), 1.0f));
    });
    EXPECT_EQ(m_pLoot->GetStuckCount(), 1) << "none of them shows";
    EXPECT_NE(sLog.find("event 277 of 32 bytes"), std::string::npos) << sLog;
    EXPECT_NE(sLog.find("ammo 9999"), std::string::npos) << sLog;
    EXPECT_NE(sLog.find("critical 7"), std::string::npos) << sLog;

    // From a peer that does not simulate the NPC.
    constexpr uint8_t kOtherPeer = 2;
    Network::CScriptedPeer peer(kOtherPeer);
    // This payload is well formed, the same as the first one accepted above, so the sender is the
    // only ground for dropping it.
    const std::vector<uint8_t> payload = stuckPayload(1, int16_t(m_nKeep), 1.0f);
    Network::CNetworkStream stream(256);
    Network::WritePackedInt(stream, m_pNpc->GetNetworkId());
    const uint16_t nEvent = CGameComponent_NpcLoot::kEventStuck;
    stream.Write(&nEvent, 2);
    Network::WritePackedInt(stream, int32_t(payload.size()));
    const float fNoStamp = -1.0f;
    stream.Write(&fNoStamp, 4);
    stream.Write(payload.data(), uint32_t(payload.size()));
    const std::string sForged = testsupport::CaptureLog([&] {
        // A failed ASSERT leaves only the lambda, not the test, so the checks after the capture
        // still run.
        ASSERT_TRUE(peer.Send("ReliableEvent", stream.GetBytes()));
        Step(2);
    });
    EXPECT_EQ(m_pLoot->GetStuckCount(), 1) << "another peer does not speak for this NPC";
    EXPECT_NE(sForged.find("from peer 2"), std::string::npos) << sForged;
}

TEST_F(NpcLootTest, TwoJavelinsFlyOffWithTheCutPart)
{
    // Listens on the same character and logs the events it receives, so the taken events can be
    // counted at the end.
    auto* pLog = new CTestComponent(43, 0, true, false);
    m_pNpc->AddComponent(pLog);
    m_pLoot->AddLootItem(m_nKeep, 1);
    m_pLoot->AddLootItem(m_nJavelin, 2);
    CMorvaInstance* pPiece = nullptr;
    // The payload is the address of an instance pointer, and that pointer is null here: the
    // javelins must leave the loot even with no piece to attach to.
    m_pNpc->SendGameplayMessage(CGameComponent_NpcLoot::kMessagePieceOff, &pPiece, int32_t(sizeof(pPiece)));
    // The two javelins share one slot with a count of 2, yet one event goes out for each. The
    // extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(s_BulletEvents, (std::vector<uint16_t>{135, 135}));
    ASSERT_EQ(m_pLoot->GetSlotCount(), 1);
    EXPECT_EQ(m_pLoot->GetSlot(0).nObject, m_nKeep);
    Step(30);
    const std::vector<uint16_t>& events = pLog->Gameplay()->log.events;
    // The taken event names an object and not a number of pieces, so both javelins together
    // produce one. It travels over the network, hence the steps before the count.
    EXPECT_EQ(std::count(events.begin(), events.end(), CGameComponent_NpcLoot::kEventTaken), 1);
}

TEST(NpcLootBlock, CountsAboveTwentyOrShortBlocksAreRefused)
{
    uint8_t block[CGameComponent_NpcLoot::kMaxBlock + 8] = {};
    struct
    {
        uint8_t nCount;
        int32_t nAvailable;
        // A valid block takes 1 + 4 * nCount bytes: 3 slots need 13, so 12 is refused, and 20
        // slots need 81. The row with 21 slots offers 89 bytes where 85 would do, so it is the
        // count that gets it refused and not the length.
        int32_t nExpected;
    } const kCases[] = {{0, 1, 1}, {3, 13, 13}, {3, 12, -1}, {20, 81, 81}, {21, 89, -1}, {255, 1000, -1}};
    for (const auto& c : kCases)
    {
        block[0] = c.nCount;
        EXPECT_EQ(CGameComponent_NpcLoot::BlockBytes(block, c.nAvailable), c.nExpected) << int(c.nCount);
    }
    // With no bytes at all even the count cannot be read, so the answer is -1 and not the single
    // byte of an empty block.
    EXPECT_EQ(CGameComponent_NpcLoot::BlockBytes(block, 0), -1);
}
