// NPC groups: members spawn only with a player within 2500 units and no camp building within 1800 of the
// group, around the group position; they are adopted by their reminder (event 305), go back to the pool
// when the players leave (and come back after the repop wait with nobody within 2000), and a dead member is
// refilled in the camp only, after the respawn time. The member slots rebuild the members on the peer that
// takes the group over. The wandering walks between interest points open at the hour, follows its spawned
// members and sends them the next target (event 270).
#include "game/npc/groups/NpcGroup.h"

#include "game/levels/items/LevelItems.h"
#include "game/levels/level/BlockGrid.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/RaidLoader.h"
#include "game/npc/groups/NpcGroupGeneration.h"
#include "tests/game/levels/navigation/NavFixture.h"

#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/npc/behaviours/GotoActivity.h"
#include "game/npc/behaviours/NpcIdle.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/entity/NetworkPosComponent.h"
#include "game/entities/hits/HitQueue.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/character/GroupId.h"
#include "game/entities/network/EntitySessionListener.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/hits/HitQueue.h"
#include "game/entities/entity/NetworkPosComponent.h"
#include "net/object/ScriptedPeer.h"
#include "tests/game/entities/EntityFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int32_t kGroupId = 50;
constexpr int32_t kNpcType = 1000;

// The game as the group sees it: players, buildings, levels and the pool, under the test's control.
class CGroupTestServices : public CGameComponent_NpcGroup::CLevelServices
{
public:
    int32_t GetPlayerCount() const override { return int32_t(players.size()); }
    bool GetPlayerPosition(int32_t n, SVec3* pOut) const override
    {
        if (n < 0 || n >= GetPlayerCount())
            return false;
        *pOut = players[size_t(n)];
        return true;
    }
    bool IsBuildingNear(const SVec3& vAt, float fRange) const override
    {
        for (const SVec3& b : buildings)
        {
            const SVec3 d = b - vAt;
            if (d.x * d.x + d.y * d.y + d.z * d.z < fRange * fRange)
                return true;
        }
        return false;
    }
    int32_t GetProfileLevel() const override { return nProfileLevel; }
    bool IsCampLevel() const override { return bCamp; }
    float GetRespawnTime() const override { return fRespawn; }
    float GetHour() const override { return fHour; }
    CGameEntity* TakeNpc(int32_t nType) override
    {
        CEntityPool* pPool = CEntityPool::Get();
        return pPool ? pPool->TakeEntity(nType) : nullptr;
    }
    bool FindGround(const SVec3&, float* pHeight) const override
    {
        *pHeight = 0.0f;
        return true;
    }
    SVec3 NextPathPoint(const SVec3&, const SVec3& vTarget) override { return vTarget; }

    std::vector<SVec3> players;
    std::vector<SVec3> buildings;
    int32_t nProfileLevel = 100;
    bool bCamp = false;
    float fRespawn = 30.0f;
    float fHour = 12.0f;
};

class NpcGroupTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        CCharacterMessage::ResetCharacterLists();
        CGameComponent_NpcGroup::SetServices(&m_Services);
        SetGameFrameTime(0.1f);
        m_pGroupEntity = std::make_unique<CGameEntity_Group>();
        m_pPool->AddEntity(m_pGroupEntity.get());
        m_pPool->SetLoadTimeIds(0);
        m_pDispatcher->RegisterOwner(0, kGroupId, kEntityTypeNpcGroup);
        ASSERT_EQ(m_pPool->GetOrCreateForNetworkId(kEntityTypeNpcGroup, kGroupId), m_pGroupEntity.get());
        for (int i = 0; i < 4; ++i)
        {
            m_Npcs.push_back(std::make_unique<CGameEntity_Character>());
            m_Npcs.back()->SetEntityType(kNpcType);
            m_Npcs.back()->AddComponent(new CGameComponent_Static(SNpcParams{})); // idle at each reset
            m_Npcs.back()->AddComponent(new CGameComponent_Life(100.0f, false));
            m_pPool->AddEntity(m_Npcs.back().get());
        }
    }
    void TearDown() override
    {
        m_pManager.reset(); // the active entities leave before they are destroyed
        m_Npcs.clear();
        m_pGroupEntity.reset();
        CCharacterMessage::ResetCharacterLists();
        CGameComponent_NpcGroup::SetServices(nullptr);
        EntityLayerTest::TearDown();
    }
    CGameComponent_NpcGroup::CGameplayClass& Group() { return *m_pGroupEntity->GetGroup()->Gameplay(); }
    void MakeGroup(int32_t nMembers, float fRepop = 0.0f, int32_t nCampLevel = 0)
    {
        ASSERT_TRUE(Group().Initialise(SVec3(0, 0, 0), nMembers, 0));
        for (int32_t i = 0; i < nMembers; ++i)
            ASSERT_TRUE(Group().AddMember(kNpcType, nCampLevel, fRepop));
        EXPECT_FALSE(Group().AddMember(kNpcType, 0, 0.0f)) << "every member is filled";
    }
    // Runs the game for the seconds (the group works every 0.5 to 1 s).
    void Run(float fSeconds) { Step(int(std::lround(fSeconds / GetGameFrameTime()))); }
    int32_t CountState(int32_t nState)
    {
        int32_t n = 0;
        for (int32_t i = 0; i < Group().GetMemberCount(); ++i)
            n += Group().GetMember(i).nState == nState ? 1 : 0;
        return n;
    }
    CGroupTestServices m_Services;
    std::unique_ptr<CGameEntity_Group> m_pGroupEntity;
    std::vector<std::unique_ptr<CGameEntity_Character>> m_Npcs;
};
} // namespace

TEST_F(NpcGroupTest, MembersSpawnOnlyWithAPlayerNearAndNoCampBuilding)
{
    struct
    {
        const char* szCase;
        std::vector<SVec3> players;
        std::vector<SVec3> buildings;
        int32_t nCampLevelAppear;
        int32_t nSpawned;
    } const kCases[] = {
        {"nobody", {}, {}, 0, 0},
        {"a player at 2600", {SVec3(2600, 0, 0)}, {}, 0, 0},
        {"a player at 2400", {SVec3(2400, 0, 0)}, {}, 0, 3},
        {"a building at 1700", {SVec3(2400, 0, 0)}, {SVec3(0, 0, 1700)}, 0, 0},
        {"a building at 1900", {SVec3(2400, 0, 0)}, {SVec3(0, 0, 1900)}, 0, 3},
        {"above the profile's level", {SVec3(100, 0, 0)}, {}, 101, 0},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.szCase);
        TearDown();
        SetUp();
        m_Services.players = c.players;
        m_Services.buildings = c.buildings;
        MakeGroup(3, 0.0f, c.nCampLevelAppear);
        Run(3.0f);
        EXPECT_EQ(3 - CountState(SNpcGroupMember::e_Waiting), c.nSpawned);
        int32_t nActive = 0;
        for (auto& pNpc : m_Npcs)
            if (pNpc->IsActive())
            {
                ++nActive;
                float a[3];
                pNpc->GetPosition(a);
                EXPECT_LE(std::fabs(a[0]), CGameComponent_NpcGroup::kMemberSpread + 1.0f);
                EXPECT_LE(std::fabs(a[2]), CGameComponent_NpcGroup::kMemberSpread + 1.0f);
                int32_t nGroup = -1;
                pNpc->SendGameplayMessage(e_MsgGroupIdGet, &nGroup, 4);
                EXPECT_EQ(nGroup, kGroupId) << "a member carries its group's id";
            }
        EXPECT_EQ(nActive, c.nSpawned);
    }
}

TEST_F(NpcGroupTest, PlayersLeavingSendMembersBackUntilTheRepopWaitIsOver)
{
    m_Services.players = {SVec3(500, 0, 0)};
    MakeGroup(2, 20.0f);
    Run(4.0f);
    EXPECT_EQ(CountState(SNpcGroupMember::e_Alive), 2) << "the members' reminders give them their ids";
    Run(5.0f);
    EXPECT_EQ(CountState(SNpcGroupMember::e_Alive), 2) << "a player near keeps them";

    m_Services.players = {SVec3(5000, 0, 0)};
    Run(2.0f);
    EXPECT_EQ(CountState(SNpcGroupMember::e_Escaped), 2) << "nobody within 3200: they go back to the pool";
    Run(1.0f);
    for (auto& pNpc : m_Npcs)
        EXPECT_FALSE(pNpc->IsActive());
    m_Services.players = {SVec3(1900, 0, 0)};
    Run(25.0f);
    EXPECT_EQ(CountState(SNpcGroupMember::e_Escaped), 2) << "a player within 2000 keeps them away";
    m_Services.players = {SVec3(2200, 0, 0)};
    Run(4.0f);
    EXPECT_EQ(CountState(SNpcGroupMember::e_Alive), 2) << "the wait is over and nobody is within 2000: back";
}

TEST_F(NpcGroupTest, ADeadMemberComesBackOnlyInTheCampAfterTheRespawnTime)
{
    for (const bool bCamp : {false, true})
    {
        SCOPED_TRACE(bCamp ? "camp" : "raid");
        TearDown();
        SetUp();
        m_Services.bCamp = bCamp;
        m_Services.players = {SVec3(500, 0, 0)};
        MakeGroup(1);
        Run(4.0f);
        ASSERT_EQ(CountState(SNpcGroupMember::e_Alive), 1);
        // The NPC is killed: the group notices; its body stays while a player is near.
        struct
        {
            float fLife;
            uint8_t bFlag;
        } zero = {0.0f, 0};
        for (auto& pNpc : m_Npcs)
            if (pNpc->IsActive())
            {
                pNpc->SendGameplayMessage(e_MsgLifeSet, &zero, 8);
                pNpc->SendDrawMessage(e_MsgLifeSet, &zero, 8);
            }
        Run(4.0f);
        ASSERT_EQ(CountState(SNpcGroupMember::e_Dead), 1);
        EXPECT_GE(Group().GetMember(0).nNetworkId, 0);
        m_Services.players = {SVec3(5000, 0, 0)};
        Run(2.0f);
        EXPECT_EQ(Group().GetMember(0).nNetworkId, -1) << "nobody near: its body is taken away";
        Run(m_Services.fRespawn - 10.0f);
        EXPECT_EQ(CountState(SNpcGroupMember::e_Dead), 1) << "not before the respawn time";
        Run(15.0f);
        EXPECT_EQ(CountState(SNpcGroupMember::e_Dead), bCamp ? 0 : 1);
    }
}

TEST_F(NpcGroupTest, TheMemberSlotsRebuildTheMembersOnThePeerThatTakesOver)
{
    m_Services.players = {SVec3(500, 0, 0)};
    MakeGroup(3);
    Run(4.0f);
    CGC_GameplayInterface& gameplay = Group();
    ASSERT_EQ(gameplay.GetNetworkDataLength(), 3 * CGameComponent_NpcGroup::kSlotBytes);
    ASSERT_EQ(m_pGroupEntity->GetGroup()->GetDraw()->GetNetworkDataLength(), gameplay.GetNetworkDataLength());
    std::vector<uint8_t> block(static_cast<const uint8_t*>(gameplay.GetNetworkData()),
                               static_cast<const uint8_t*>(gameplay.GetNetworkData()) + gameplay.GetNetworkDataLength());
    int32_t nId = -2;
    std::memcpy(&nId, block.data(), 4);
    EXPECT_EQ(nId, Group().GetMember(0).nNetworkId);
    EXPECT_EQ(int8_t(block[4]), SNpcGroupMember::e_Alive);

    // Another peer's group of the same description takes the block: member 1's slot is corrupt.
    CGameEntity_Group other;
    CGameComponent_NpcGroup::CGameplayClass& copy = *other.GetGroup()->Gameplay();
    ASSERT_TRUE(copy.Initialise(SVec3(0, 0, 0), 3, 0));
    block[CGameComponent_NpcGroup::kSlotBytes + 4] = 9;
    std::memcpy(copy.GetNetworkData(), block.data(), block.size());
    copy.OnNetworkDataReceived();
    EXPECT_EQ(copy.GetMember(0).nState, SNpcGroupMember::e_Alive);
    EXPECT_EQ(copy.GetMember(0).nNetworkId, Group().GetMember(0).nNetworkId);
    EXPECT_EQ(copy.GetMember(1).nState, SNpcGroupMember::e_Waiting) << "a bad slot leaves the member reset";
    EXPECT_EQ(copy.GetMember(1).nNetworkId, -1);
    EXPECT_EQ(copy.GetMember(2).nState, SNpcGroupMember::e_Alive);
    other.LeaveRegistry();

    EXPECT_FALSE(Group().Initialise(SVec3(0, 0, 0), CGameComponent_NpcGroup::kMaxMembers + 1, 0));
}

TEST_F(NpcGroupTest, AStrangerGoesAwayUnseenAndAWrongSizedReminderIsDropped)
{
    // An NPC of no member that believes it belongs to the group: its reminder sends it back to the pool
    // once nobody is within 2300 units of it. (The member itself is of a camp level not reached.)
    MakeGroup(1, 0.0f, 101);
    m_pPool->SetLoadTimeIds(0);
    m_pDispatcher->RegisterOwner(0, 300, kNpcType);
    CGameEntity* pStranger = m_pPool->GetOrCreateForNetworkId(kNpcType, 300);
    ASSERT_NE(pStranger, nullptr);
    Step();
    uint8_t a[7] = {};
    const int32_t nId = 300;
    const int16_t nType = int16_t(kNpcType);
    std::memcpy(a, &nId, 4);
    std::memcpy(a + 4, &nType, 2);
    struct
    {
        const char* szCase;
        SVec3 vPlayer;
        int32_t nLength;
        bool bStays;
    } const kCases[] = {{"5 bytes", SVec3(5000, 0, 0), 5, true},
                        {"7 bytes", SVec3(5000, 0, 0), 7, true},
                        {"a player near", SVec3(2000, 0, 0), 6, true},
                        {"nobody near", SVec3(5000, 0, 0), 6, false}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.szCase);
        m_Services.players = {c.vPlayer};
        m_pGroupEntity->ProcessNetworkEvent(kNpcEventGroupMember, a, c.nLength);
        Step();
        EXPECT_EQ(pStranger->IsActive(), c.bStays);
    }
    EXPECT_EQ(CountState(SNpcGroupMember::e_Waiting), 1) << "the stranger never became a member";
}

TEST(NpcGroupWander, HoursWindowsRunOverMidnight)
{
    struct
    {
        float fHour, fMin, fMax;
        bool bOpen;
    } const kCases[] = {{23.0f, 22.0f, 4.0f, true}, {3.0f, 22.0f, 4.0f, true}, {12.0f, 22.0f, 4.0f, false},
                        {12.0f, 8.0f, 18.0f, true}, {19.0f, 8.0f, 18.0f, false}, {0.0f, 0.0f, 24.0f, true}};
    for (const auto& c : kCases)
        EXPECT_EQ(IsHourInWindow(c.fHour, c.fMin, c.fMax), c.bOpen) << c.fHour << " in " << c.fMin << "-" << c.fMax;
}

TEST(NpcGroupWander, ClosedPointsLeaveTheActivityListAndTheTargetPrefersOpenOnes)
{
    CNpcGroupWander wander;
    wander.SetParameters(2, 5000.0f, 100.0f, 3000.0f);
    ASSERT_TRUE(wander.AddInterestPoint(11, 8.0f, 18.0f, 10.0f, 20.0f));
    ASSERT_TRUE(wander.AddInterestPoint(22, 22.0f, 4.0f, 10.0f, 20.0f));
    EXPECT_FALSE(wander.AddInterestPoint(33, 0.0f, 24.0f, 10.0f, 20.0f));
    const SVec3 aDay[] = {SVec3(1000, 0, 0)};
    const SVec3 aNight[] = {SVec3(0, 0, 1000), SVec3(9000, 0, 0)}; // the second is beyond the spawn radius
    wander.SetInterestPositions(0, SVec3(), aDay, 1);
    wander.SetInterestPositions(1, SVec3(), aNight, 2);
    EXPECT_EQ(wander.GetInterestPoint(1).positions.size(), 1u);

    SOpenInterestPoints list;
    list.anIds[0] = 11;
    list.anIds[1] = 22;
    list.anIds[2] = 99;
    list.nCount = 3;
    wander.FilterOpenInterestPoints(list, 23.0f);
    ASSERT_EQ(list.nCount, 2);
    EXPECT_NE(list.anIds[0], 11);
    EXPECT_NE(list.anIds[1], 11);

    for (int i = 0; i < 20; ++i)
    {
        wander.ChooseNextInterestPosition(23.0f);
        EXPECT_EQ(wander.GetCurrentPoint(), 1) << "only the night point is open at 23:00";
        wander.ChooseNextInterestPosition(12.0f);
        EXPECT_EQ(wander.GetCurrentPoint(), 0);
    }
    // No open point in the band: any point.
    CNpcGroupWander far;
    far.SetParameters(1, 5000.0f, 2000.0f, 3000.0f);
    far.AddInterestPoint(11, 8.0f, 18.0f, 10.0f, 20.0f);
    far.SetInterestPositions(0, SVec3(), aDay, 1);
    far.ChooseNextInterestPosition(23.0f);
    EXPECT_EQ(far.GetTarget().x, 1000.0f);
}

// Following its spawned member, the group moves on to its next target once the idle member has stayed near
// the target for the leg's wait: within 500 units, or where the member's own walk ended (its x within 200 units
// of the target's, within 700 units), so a member stopped there does not hold the group for ever.
TEST(NpcGroupWander, AnIdleMemberWhereItsWalkEndedLetsTheGroupMoveOn)
{
    class COwner : public CNpcGroupWander::IOwner
    {
    public:
        bool HasSpawnedMember() const override { return true; }
        bool GetIdleMemberPosition(SVec3* pOut) const override
        {
            *pOut = vMember;
            return true;
        }
        void SendGroupTarget(const SVec3&) override {}
        float GetHour() const override { return 12.0f; }
        SVec3 NextPathPoint(const SVec3&, const SVec3& vTarget) override { return vTarget; }
        SVec3 vMember;
    };
    struct SCase
    {
        SVec3 vMember;
        bool bMovesOn;
    };
    const SCase kCases[] = {
        {SVec3(2000, 0, 450), true},  // within 500 units
        {SVec3(2100, 0, 600), true},  // its x within 200 units, 608 units away: its walk ended there
        {SVec3(2300, 0, 300), true},  // within 500 units, its x 300 units off
        {SVec3(2300, 0, 500), false}, // 583 units away, its x 300 units off: still walking
        {SVec3(2000, 0, 750), false}, // its x on the target's, 750 units away: still walking
    };
    for (const SCase& c : kCases)
    {
        CNpcGroupWander wander;
        // The next target lies 700 to 1400 units away: from the start only the first point, from the member
        // only the second.
        wander.SetParameters(2, 5000.0f, 700.0f, 1400.0f);
        wander.AddInterestPoint(11, 0.0f, 24.0f, 1.0f, 2.0f);
        wander.AddInterestPoint(22, 0.0f, 24.0f, 1.0f, 2.0f);
        const SVec3 aFirst[] = {SVec3(2000, 0, 0)};
        const SVec3 aSecond[] = {SVec3(2000, 0, 1500)};
        wander.SetInterestPositions(0, SVec3(), aFirst, 1);
        wander.SetInterestPositions(1, SVec3(), aSecond, 1);
        wander.Start(SVec3(1000, 0, 0), 12.0f);
        ASSERT_EQ(wander.GetTarget().z, 0.0f);
        COwner owner;
        owner.vMember = c.vMember;
        for (float fNow = 0.0f; fNow < 30.0f; fNow += 0.5f)
            wander.Update(owner, fNow);
        EXPECT_EQ(wander.GetState(), CNpcGroupWander::e_Following);
        EXPECT_EQ(wander.GetTarget().z, c.bMovesOn ? 1500.0f : 0.0f) << c.vMember.x << " " << c.vMember.z;
    }
}

TEST_F(NpcGroupTest, TheGroupWalksToItsPointThenLeadsItsMembersThere)
{
    // No interest point: the group stays on its spawn point.
    MakeGroup(1);
    Run(5.0f);
    EXPECT_EQ(Group().GetGroupPosition().x, 0.0f);

    TearDown();
    SetUp();
    ASSERT_TRUE(Group().Initialise(SVec3(0, 0, 0), 1, 0));
    Group().AddMember(kNpcType, 0, 0.0f);
    CNpcGroupWander& wander = Group().GetWander();
    wander.SetParameters(1, 5000.0f, 100.0f, 4000.0f);
    wander.AddInterestPoint(11, 0.0f, 24.0f, 30.0f, 30.0f);
    const SVec3 aPoint[] = {SVec3(2000, 0, 0)};
    wander.SetInterestPositions(0, SVec3(), aPoint, 1);
    wander.Start(SVec3(), 12.0f);
    ASSERT_EQ(wander.GetState(), CNpcGroupWander::e_Moving);
    const float fStart = Group().GetGroupPosition().x;
    Run(10.0f);
    const float fWalked = Group().GetGroupPosition().x - fStart;
    EXPECT_GT(fWalked, 800.0f);
    EXPECT_LT(fWalked, 1100.0f) << "at 100 units per second";
    Run(15.0f);
    EXPECT_EQ(wander.GetState(), CNpcGroupWander::e_Waiting);
    EXPECT_EQ(Group().GetGroupPosition().x, 2000.0f);

    // A player comes: the member spawns at the point and is sent the target.
    m_Services.players = {SVec3(2500, 0, 0)};
    Run(4.0f);
    ASSERT_EQ(CountState(SNpcGroupMember::e_Alive), 1);
    Run(4.0f);
    EXPECT_EQ(wander.GetState(), CNpcGroupWander::e_Following);
    CGameEntity_Character* pMember = nullptr;
    for (auto& pNpc : m_Npcs)
        if (pNpc->IsActive())
            pMember = pNpc.get();
    ASSERT_NE(pMember, nullptr);
    EXPECT_EQ(pMember->GetComponent(pMember->FindComponentIndex(e_ComponentKind_GotoActivity)) != nullptr, true);
    auto* pGoto = static_cast<CGameComponent_GotoActivity*>(
        pMember->GetComponent(pMember->FindComponentIndex(e_ComponentKind_GotoActivity)));
    EXPECT_EQ(pGoto->Gameplay()->GetDestination().x, 2000.0f) << "event 270 reached the member";
}

namespace
{
// An entity's full state as the other peer's entity layer writes it on the reliable channel, for its entity
// of that id and type (an NPC unless told).
std::vector<uint8_t> StateFromPeer(const CGameEntity& entity, int32_t nId, float fStamp, int16_t nType = kNpcType)
{
    uint8_t aState[CEntityPacketQueue::kMaxPacket];
    int32_t nLength = 0;
    EXPECT_TRUE(entity.BuildStatePacket(aState, int32_t(sizeof(aState)), &nLength));
    Network::CNetworkStream s(2048);
    Network::WritePackedInt(s, 1);
    Network::WritePackedInt(s, nId);
    Network::WriteValue(s, uint8_t(1)); // the session
    Network::WriteValue(s, nType);
    Network::WriteValue(s, fStamp);
    Network::WriteValue(s, uint16_t(nLength));
    s.Write(aState, uint32_t(nLength));
    return s.GetBytes();
}
float ShownLife(CGameEntity* p)
{
    float fFraction = -1.0f;
    p->SendDrawMessage(e_MsgLifeGetFraction, &fFraction, 4);
    return fFraction;
}
SVec3 ShownPosition(CGameEntity* p)
{
    float a[3] = {0, 0, 0};
    p->SendDrawMessage(e_DrawPosDisplayed, a, 12);
    return SVec3(a[0], a[1], a[2]);
}
} // namespace

// Two sessions of one process over the entity layer's channels. This peer dispatches the group and spawns
// its member; the other session (the scripted peer 2) shows the member as a copy built from the state the
// owner writes, and its group id from the announcement. A hit made on the copy travels to the member's
// owner, lowers the member's life there, and the next state shows the lowered life on the copy.
TEST_F(NpcGroupTest, AMemberSpawnedHereShowsOnTheOtherSessionAndAHitThereLowersItsLifeOnBoth)
{
    Network::CScriptedPeer peer(2);
    m_Services.players = {SVec3(500, 0, 0)};
    MakeGroup(1);
    Run(4.0f);
    ASSERT_EQ(CountState(SNpcGroupMember::e_Alive), 1);
    CGameEntity_Character* pMember = nullptr;
    for (auto& pNpc : m_Npcs)
        if (pNpc->IsActive())
            pMember = pNpc.get();
    ASSERT_NE(pMember, nullptr);
    ASSERT_TRUE(pMember->IsSimulatedHere());
    const int32_t nMemberId = pMember->GetNetworkId();
    ASSERT_EQ(Group().GetMember(0).nNetworkId, nMemberId);

    // What the other session was told of the member: its group id, to every peer.
    int32_t nAnnouncedGroup = -1;
    for (const SReceivedEntityEvent& e : ReliableEntityEvents(peer.Receive()))
        if (e.nEvent == kNpcEventGroupId && e.nTarget == nMemberId && e.payload.size() == 4)
            std::memcpy(&nAnnouncedGroup, e.payload.data(), 4);
    EXPECT_EQ(nAnnouncedGroup, kGroupId) << "the other session learns the member's group";

    // The member's state reaches the other session: a copy of the same type shows it where the owner
    // placed it, at full life. (One process: the copy answers to the other peer's id for it.)
    constexpr int32_t kCopyId = 30001;
    ASSERT_TRUE(peer.Send("CEntity_NetworkReliable", StateFromPeer(*pMember, kCopyId, GetEngineClockTime())));
    CGameEntity* pCopy = m_pManager->FindByNetworkId(kCopyId);
    ASSERT_NE(pCopy, nullptr);
    ASSERT_NE(pCopy, pMember);
    EXPECT_FALSE(pCopy->IsSimulatedHere());
    Step(3);
    float aOwner[3];
    pMember->GetPosition(aOwner);
    const SVec3 vShown = ShownPosition(pCopy);
    EXPECT_NEAR(vShown.x, aOwner[0], 1.0f);
    EXPECT_NEAR(vShown.z, aOwner[2], 1.0f);
    EXPECT_FLOAT_EQ(ShownLife(pCopy), 1.0f);

    // A hit there: the copy's peer sends it to the owner only; it changes nothing on the copy itself.
    HitInfo hit;
    hit.m_nAttackerId = 600;
    hit.m_fDamage = 40.0f;
    hit.m_nHitKind = e_HitKind_Melee;
    hit.m_nHitId = 7;
    peer.Receive();
    ASSERT_TRUE(SendHitNow(pCopy, hit));
    std::vector<uint8_t> sent;
    for (const SReceivedEntityEvent& e : ReliableEntityEvents(peer.Receive()))
        if (e.nEvent == kNetEventHit && e.nTarget == kCopyId)
            sent = e.payload;
    ASSERT_EQ(sent.size(), size_t(kHitInfoPayloadBytes)) << "the hit goes to the member's owner";
    Step();
    EXPECT_FLOAT_EQ(ShownLife(pCopy), 1.0f) << "a copy does not apply hits itself";

    // The owner takes the hit (as the event for its member): the life drops there, then on the copy.
    pMember->ProcessNetworkEvent(kNetEventHit, sent.data(), int32_t(sent.size()));
    Step();
    float aLife[2] = {-1.0f, 0.0f};
    pMember->SendGameplayMessage(e_MsgLifeGet, aLife, 8);
    EXPECT_FLOAT_EQ(aLife[0], 60.0f);
    ASSERT_TRUE(peer.Send("CEntity_NetworkReliable", StateFromPeer(*pMember, kCopyId, GetEngineClockTime())));
    Step(3);
    EXPECT_NEAR(ShownLife(pCopy), 0.6f, 0.01f);
    EXPECT_EQ(CountState(SNpcGroupMember::e_Alive), 1) << "a wounded member stays the group's";
}

namespace
{
// An entity event as a peer sends it on the reliable event channel: target, number, length, no stamp, payload.
std::vector<uint8_t> EntityEventFromPeer(int32_t nTarget, uint16_t nEvent, const std::vector<uint8_t>& payload)
{
    Network::CNetworkStream stream(256);
    Network::WritePackedInt(stream, nTarget);
    stream.Write(&nEvent, 2);
    Network::WritePackedInt(stream, int32_t(payload.size()));
    const float fNoStamp = -1.0f;
    stream.Write(&fNoStamp, 4);
    stream.Write(payload.data(), uint32_t(payload.size()));
    return stream.GetBytes();
}

// The dispatcher's owner change (event 250) as every peer receives it: the entity and its new owner.
std::vector<uint8_t> OwnerChangeBytes(const CGameEntity_Dispatcher& dispatcher, int32_t nId, uint8_t nOwner)
{
    Network::CNetworkStream stream(64);
    Network::WriteValue(stream, dispatcher.GetNetworkInstanceId());
    Network::WriteValue(stream, uint16_t(e_NetworkEvent_Dispatcher_SetOwner));
    Network::WritePackedInt(stream, 5);
    Network::WriteValue(stream, nId);
    Network::WriteValue(stream, nOwner);
    return stream.GetBytes();
}

// The session's changes reach the entity layer for the test's span.
struct SSessionListenerScope
{
    SSessionListenerScope() : pPrevious(Network::CNetworkSessions::SetListener(nullptr)) { InstallEntitySessionListener(); }
    ~SSessionListenerScope() { Network::CNetworkSessions::SetListener(pPrevious); }
    Network::ISessionListener* pPrevious;
};
} // namespace

// Three sessions of one process. Peer 0 holds the session's roles and simulates the group with its three
// members near its player; this peer (1) and peer 2 show copies. Peer 0 leaves: the roles come here, the
// dispatcher hands the group and its members to the nearest remaining player's peer (this one, peer 2's
// player is far), and every remaining peer hears it. The group rebuilds its members from the slots it last
// received: the same NPCs, a wounded one still wounded, nobody new taken from the pool; from then on this
// peer runs the group, and when the players leave its living members go back.
TEST_F(NpcGroupTest, AGroupSimulatedByALeavingSessionIsTakenOverWithItsMembers)
{
    constexpr uint8_t kLeaving = 0, kHere = 1, kThird = 2;
    constexpr int32_t kFirstMember = 20001;
    Network::CNetworkSessions& sessions = Network::CNetworkSessions::Get();
    JoinSession(kHere);
    for (int32_t role = 0; role < Network::CNetworkSessions::kRoles; ++role)
        sessions.SetRoleOwner(role, kLeaving);
    // The group is peer 0's here, as the level's load recorded it.
    MakeGroup(3, 10.0f);
    m_pGroupEntity->SetSimulatedHere(false);
    m_pOwner->RemoveOwned(kGroupId);

    SSessionListenerScope listener;
    auto pLeaving = std::make_unique<Network::CScriptedPeer>(kLeaving);
    Network::CScriptedPeer third(kThird);
    ASSERT_TRUE(m_pOwner->HasPlayer(kHere));
    CTestEntity playerLeaving(0), playerHere(0), playerThird(0);
    playerLeaving.position = SEntityPosition{300.0f, 0.0f, 0.0f};
    playerHere.position = SEntityPosition{700.0f, 0.0f, 0.0f};
    playerThird.position = SEntityPosition{6000.0f, 0.0f, 0.0f};
    m_Players.players = {{&playerLeaving, kLeaving}, {&playerHere, kHere}, {&playerThird, kThird}};
    m_Services.players = {SVec3(300, 0, 0), SVec3(700, 0, 0), SVec3(6000, 0, 0)};

    // Peer 0's game: its members (the second wounded) and its group's slots, sent to this peer with each
    // member's group id.
    std::vector<std::unique_ptr<CGameEntity_Character>> theirs;
    for (int32_t i = 0; i < 3; ++i)
    {
        theirs.push_back(std::make_unique<CGameEntity_Character>());
        theirs.back()->AddComponent(new CGameComponent_Static(SNpcParams{}));
        theirs.back()->AddComponent(new CGameComponent_Life(100.0f, false));
        const float aAt[3] = {150.0f * float(i), 0.0f, 0.0f};
        theirs.back()->SetPosition(aAt, false);
    }
    for (int32_t i = 0; i < 3; ++i)
    {
        float aLife[2] = {i == 1 ? 60.0f : 100.0f, 0.0f};
        CGameEntity_Character& npc = *theirs[size_t(i)];
        npc.SendGameplayMessage(e_MsgLifeSet, aLife, 8);
        npc.GetComponent(npc.FindComponentIndex(e_ComponentKind_Life))->GetGameplay()->Update(); // its frame
    }
    CGameEntity_Group theirGroup;
    CGameComponent_NpcGroup::CGameplayClass& theirSlots = *theirGroup.GetGroup()->Gameplay();
    ASSERT_TRUE(theirSlots.Initialise(SVec3(0, 0, 0), 3, 0));
    for (int32_t i = 0; i < 3; ++i)
    {
        uint8_t* p = static_cast<uint8_t*>(theirSlots.GetNetworkData()) + i * CGameComponent_NpcGroup::kSlotBytes;
        const int32_t nId = kFirstMember + i;
        const int8_t nAlive = SNpcGroupMember::e_Alive;
        std::memcpy(p, &nId, 4);
        std::memcpy(p + 4, &nAlive, 1);
    }
    for (int32_t i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(pLeaving->Send("CEntity_NetworkReliable",
                                   StateFromPeer(*theirs[size_t(i)], kFirstMember + i, GetEngineClockTime())));
        std::vector<uint8_t> groupId(4);
        std::memcpy(groupId.data(), &kGroupId, 4);
        ASSERT_TRUE(pLeaving->Send("ReliableEvent", EntityEventFromPeer(kFirstMember + i, kNpcEventGroupId, groupId)));
    }
    ASSERT_TRUE(pLeaving->Send("CEntity_NetworkReliable",
                               StateFromPeer(theirGroup, kGroupId, GetEngineClockTime(), int16_t(kEntityTypeNpcGroup))));
    theirGroup.LeaveRegistry();
    Run(11.0f); // every player joined more than 10 s ago
    for (int32_t i = 0; i < 3; ++i)
    {
        CGameEntity* pCopy = m_pManager->FindByNetworkId(kFirstMember + i);
        ASSERT_NE(pCopy, nullptr) << "peer 0's member " << i << " shows here";
        EXPECT_FALSE(pCopy->IsSimulatedHere());
        int32_t nGroup = -1;
        pCopy->SendGameplayMessage(e_MsgGroupIdGet, &nGroup, 4);
        EXPECT_EQ(nGroup, kGroupId);
    }
    EXPECT_EQ(Group().GetMember(0).nNetworkId, -1) << "this peer has never run the group";
    third.Receive();

    // Peer 0 leaves; the session's roles pass to this peer.
    pLeaving.reset();
    m_Players.players.erase(m_Players.players.begin());
    m_Services.players.erase(m_Services.players.begin());
    for (int32_t role = 0; role < Network::CNetworkSessions::kRoles; ++role)
        sessions.SetRoleOwner(role, kHere);
    EXPECT_TRUE(m_pGroupEntity->IsSimulatedHere()) << "the group is taken over at once";
    EXPECT_EQ(m_pDispatcher->GetOwnerPeer(kGroupId), kHere);

    Run(4.0f);
    const std::vector<Network::SChannelMessage> toThird = third.Receive();
    const auto toldThird = [&](int32_t nId) {
        for (const Network::SChannelMessage& m : toThird)
            if (m.sObject == "CNetworkInstanceEvent" && m.Bytes == OwnerChangeBytes(*m_pDispatcher, nId, kHere))
                return true;
        return false;
    };
    EXPECT_TRUE(toldThird(kGroupId)) << "the third session hears who runs the group now";
    for (int32_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const SNpcGroupMember& member = Group().GetMember(i);
        EXPECT_EQ(member.nState, SNpcGroupMember::e_Alive);
        EXPECT_EQ(member.nNetworkId, kFirstMember + i) << "the same NPC, not a new one";
        CGameEntity* pMember = m_pManager->FindByNetworkId(kFirstMember + i);
        ASSERT_NE(pMember, nullptr);
        EXPECT_TRUE(pMember->IsSimulatedHere());
        EXPECT_TRUE(toldThird(kFirstMember + i));
        float aLife[2] = {-1.0f, 0.0f};
        pMember->SendGameplayMessage(e_MsgLifeGet, aLife, 8);
        EXPECT_FLOAT_EQ(aLife[0], i == 1 ? 60.0f : 100.0f) << "a member keeps its wounds";
    }
    int32_t nActive = 0;
    for (auto& pNpc : m_Npcs)
        nActive += pNpc->IsActive() ? 1 : 0;
    EXPECT_EQ(nActive, 3) << "nobody was taken from the pool for the group";

    // This peer runs the group now: with every player gone beyond 3200 its living members go back.
    m_Services.players = {SVec3(9000, 0, 0)};
    Run(5.0f);
    EXPECT_EQ(CountState(SNpcGroupMember::e_Escaped), 3);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(m_pManager->FindByNetworkId(kFirstMember + i), nullptr) << i;
}

// Whether an interest position is reached from the spawn point is asked of the generation request's answers
// first: an answer already there stands (a position found unreachable from that spawn point for an earlier
// group is dropped without a new search), and a search's answer is kept for the request's next groups.
TEST_F(NpcGroupTest, InterestPositionsTakeTheRequestsReachabilityAnswers)
{
    ClearGameplayNames();
    auto pLevel = std::make_unique<CGameLevel>();
    ASSERT_TRUE(pLevel->InitGrid(2));
    pLevel->SetBlockGrid(std::make_unique<CBlockGrid>(1));
    {
        CNavMeshBuilder builder(pLevel->GetBlockGrid()->GetNavMeshManager());
        navtest::AddGround(builder, -2000.0f, 0.0f, 2000.0f, 2000.0f, 0.0f);
        ASSERT_TRUE(builder.BuildTiledNavigation());
    }
    const SVec3 vSpawn(-1000.0f, 0.0f, 1000.0f), vWell(-500.0f, 0.0f, 1000.0f);
    auto pWell = std::make_unique<CGameplaySurface>();
    pWell->SetPosition(vWell);
    ASSERT_TRUE(pWell->SetGameplayName("IP_WELL"));
    pLevel->GetBlockGrid()->GetCell(0, 0)->AddChild(std::move(pWell));
    SRaidNpcGroup request;
    request.interestPoints.push_back(SRaidInterestPoint{"IP_WELL"});
    request.fMaxDistanceFromSpawn = 5000.0f;
    struct SCase
    {
        int32_t nKnown; // the answer the request holds already, -1 none
        size_t nKept;
    };
    for (const SCase& c : {SCase{-1, 1}, SCase{0, 0}, SCase{1, 1}})
    {
        SCOPED_TRACE(c.nKnown);
        Group().GetWander() = CNpcGroupWander(); // a group made for this case
        CInterestReachCache reach;
        if (c.nKnown >= 0)
            reach.Store(vSpawn, vWell, c.nKnown == 1);
        ASSERT_TRUE(Group().Initialise(vSpawn, 1, 0));
        Group().SetUpWandering(request, &reach);
        const CNpcGroupWander& wander = Group().GetWander();
        // A point without a reachable position is left out: the group stays on its spawn point.
        EXPECT_EQ(wander.GetInterestPointCount() > 0 ? wander.GetInterestPoint(0).positions.size() : size_t(0), c.nKept);
        EXPECT_EQ(reach.Find(vSpawn, vWell), c.nKnown >= 0 ? c.nKnown : 1) << "the answer is kept for the next groups";
        EXPECT_EQ(reach.Find(SVec3(0.0f, 0.0f, 1000.0f), vWell), -1) << "from another spawn point nothing is known";
    }
    pLevel->GetBlockGrid()->GetCell(0, 0)->DeleteChildren();
    pLevel.reset();
    ClearGameplayNames();
}
