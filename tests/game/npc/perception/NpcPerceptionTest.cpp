// The cone perception: an enemy in the cone becomes the target once detected, a ninth entity finds no room,
// what is no longer seen is forgotten, aggro from event 273 and message 30 (a wrong-sized event is
// dropped), and the replicated block answers the target on every peer (a block counting too many entries
// is refused). Camp buildings are seen from the entity grid, and a destroyed one hands its aggro on.
#include "game/npc/perception/NpcPerception.h"

#include "engine/foundation/settings/GeneralConfig.h"
#include "game/data/config/GameConfig.h"
#include "game/entities/entity/EntityGrid.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/perception/ListedCharacterCells.h"
#include "tests/game/entities/BuildingPartFixture.h"
#include "tests/game/entities/EntityFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
SNpcParams ConeParams()
{
    SNpcParams p;
    p.SetFloat("angle", 90.0f);
    p.SetFloat("radius", 900.0f);
    p.SetFloat("radius360", 100.0f);
    p.SetFloat("activateTime", 0.5f);
    p.SetFloat("forgetTime", 1.0f);
    return p;
}

class NpcPerceptionTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        CCharacterMessage::ResetCharacterLists();
        m_pNpc = Character(1000, 500, {0.0f, 0.0f, 0.0f});
        m_pNpc->SetTeam(2);
        m_pCone = new CGameComponent_Aggro_SimpleCone(ConeParams());
        m_pNpc->AddComponent(m_pCone);
        m_pCone->Reset();
        const float facing[3] = {1.0f, 0.0f, 0.0f};
        m_pNpc->SetDirection(facing);
    }
    void TearDown() override
    {
        CCharacterMessage::ResetCharacterLists();
        m_Characters.clear();
        EntityLayerTest::TearDown();
    }
    // An active character of that type and id, standing there, listed in this frame.
    CGameEntity_Character* Character(int32_t nType, int32_t nId, SVec3 vAt)
    {
        m_Characters.push_back(std::make_unique<CGameEntity_Character>());
        CGameEntity_Character* p = m_Characters.back().get();
        p->SetEntityType(nType);
        m_pPool->AddEntity(p);
        m_pPool->SetLoadTimeIds(0);
        m_pDispatcher->RegisterOwner(0, nId, nType);
        EXPECT_EQ(m_pPool->GetOrCreateForNetworkId(nType, nId), p);
        p->SetTeam(nType == 0 ? 0 : 2);
        float a[3] = {vAt.x, vAt.y, vAt.z};
        p->SetPosition(a, true);
        p->EntityUpdate(); // its first frame: alive (nothing answers a life below the default)
        p->m_vPosition = vAt;
        return p;
    }
    // Lists every character for the next frame and runs the perception's frame.
    void Frame(int n = 1)
    {
        for (int i = 0; i < n; ++i)
        {
            for (auto& p : m_Characters)
                p->AddToLivingList();
            CCharacterMessage::SwapFrameLists();
            m_pCone->GetGameplay()->Update();
        }
    }
    CGameEntity_Character* m_pNpc = nullptr;
    CGameComponent_Aggro_SimpleCone* m_pCone = nullptr;
    std::vector<std::unique_ptr<CGameEntity_Character>> m_Characters;
};
} // namespace

TEST_F(NpcPerceptionTest, TheConeTakesItsTargetAndForgetsWhatItNoLongerSees)
{
    EXPECT_TRUE(CGameComponent_Aggro_SimpleCone::IsInViewCone(
        std::array<float, 3>{0, 0, 0}.data(), std::array<float, 3>{1, 0, 0}.data(),
        std::array<float, 3>{-50, 0, 0}.data(), 100.0f * 100.0f, 900.0f * 900.0f, 0.7071f))
        << "inside the full circle whatever the direction";
    CGameEntity_Character* pAhead = Character(0, 600, {400.0f, 0.0f, 50.0f});
    Character(0, 601, {-400.0f, 0.0f, 0.0f}); // behind: not seen
    Frame();
    EXPECT_EQ(m_pCone->GetEntryCount(), 1);
    EXPECT_EQ(m_pCone->GetTargetId(), 600) << "the first entry is the target at once";
    // Detection grows to 1 in the activation time.
    Frame(31);
    int32_t nId = -1;
    float fDetection = 0.0f, fAggro = 0.0f;
    bool bSticky = true;
    ASSERT_TRUE(m_pCone->GetEntry(0, &nId, &fDetection, &fAggro, &bSticky));
    EXPECT_FLOAT_EQ(fDetection, 1.0f);
    EXPECT_FALSE(bSticky);
    // Out of sight it fades over the forget time and is removed.
    pAhead->m_vPosition = SVec3(-800.0f, 0.0f, 0.0f);
    Frame(59);
    EXPECT_EQ(m_pCone->GetEntryCount(), 1);
    Frame(2);
    EXPECT_EQ(m_pCone->GetEntryCount(), 0);
    EXPECT_EQ(m_pCone->GetTargetId(), -1);
}

TEST_F(NpcPerceptionTest, EightEntriesAtMostAndAggroFromEventsAndMessages)
{
    for (int32_t i = 0; i < 9; ++i)
        Character(0, 700 + i, {300.0f + 20.0f * float(i), 0.0f, 0.0f});
    Frame();
    EXPECT_EQ(m_pCone->GetEntryCount(), 8) << "the ninth finds no room";
    // Event 273 adds aggro toward an entity already held: detection 1, sticky kept.
    SAggroEvent event;
    event.bSticky = 1;
    event.fAmount = 5.0f;
    event.nEntityId = 703;
    uint8_t aWire[SAggroEvent::kWireBytes];
    event.Write(aWire);
    m_pNpc->ProcessNetworkEvent(kNpcEventAggro, aWire, 9);
    int32_t nId = -1;
    float fDetection = 0.0f, fAggro = 0.0f;
    bool bSticky = false;
    ASSERT_TRUE(m_pCone->GetEntry(3, &nId, &fDetection, &fAggro, &bSticky));
    EXPECT_EQ(nId, 703);
    EXPECT_FLOAT_EQ(fAggro, 5.01f);
    EXPECT_TRUE(bSticky);
    // Ten bytes, nine with an amount that is no number: dropped.
    uint8_t aLong[10] = {};
    std::memcpy(aLong, aWire, 9);
    m_pNpc->ProcessNetworkEvent(kNpcEventAggro, aLong, 10);
    event.fAmount = std::numeric_limits<float>::infinity();
    event.Write(aWire);
    m_pNpc->ProcessNetworkEvent(kNpcEventAggro, aWire, 9);
    ASSERT_TRUE(m_pCone->GetEntry(3, &nId, &fDetection, &fAggro, &bSticky));
    EXPECT_FLOAT_EQ(fAggro, 5.01f);
    // Message 30 {id, amount, sticky}: the same road; its own id is never taken.
    uint8_t aMessage[12] = {};
    const int32_t nSelf = 500;
    const float fAmount = 2.0f;
    std::memcpy(aMessage, &nSelf, 4);
    std::memcpy(aMessage + 4, &fAmount, 4);
    m_pNpc->SendGameplayMessage(e_MsgAggroAdd, aMessage, 12);
    for (int32_t i = 0; i < m_pCone->GetEntryCount(); ++i)
    {
        ASSERT_TRUE(m_pCone->GetEntry(i, &nId, &fDetection, &fAggro, &bSticky));
        EXPECT_NE(nId, 500);
    }
    // Message 31 forgets everything and suspends the perception.
    float fSeconds = 1.0f;
    m_pNpc->SendGameplayMessage(e_MsgAggroForget, &fSeconds, 4);
    EXPECT_EQ(m_pCone->GetEntryCount(), 0);
    Frame();
    EXPECT_EQ(m_pCone->GetEntryCount(), 0) << "suspended: sees nothing";
}

TEST_F(NpcPerceptionTest, TheAllAggroOffSwitchLeavesEveryNpcWithoutTarget)
{
    ASSERT_EQ(GetGameConfig(), nullptr);
    SGeneralSettings settings;
    settings.SetStartValues();
    auto pConfig = std::make_unique<CGameConfig>(settings);
    CGameEntity_Character* pAhead = Character(0, 600, {400.0f, 0.0f, 0.0f});
    Frame();
    ASSERT_EQ(m_pCone->GetTargetId(), 600);
    // Switched on: the held target is not reported, and neither sight nor aggro adds anything.
    pConfig->m_nAllAggroOff = 1;
    EXPECT_EQ(m_pCone->GetTargetId(), -1);
    Character(0, 601, {300.0f, 0.0f, 0.0f});
    m_pCone->AddAggro(601, 5.0f, true);
    Frame();
    EXPECT_EQ(m_pCone->GetTargetId(), -1);
    int32_t nId = -1;
    float fDetection = 0.0f, fAggro = 0.0f;
    bool bSticky = false;
    for (int32_t i = 0; i < m_pCone->GetEntryCount(); ++i)
    {
        ASSERT_TRUE(m_pCone->GetEntry(i, &nId, &fDetection, &fAggro, &bSticky));
        EXPECT_NE(nId, 601) << "nothing is taken while aggro is off";
    }
    // The on-screen perception answers the same way.
    auto* pScreen = new CGameComponent_Aggro_OnScreen([] {
        SNpcParams p;
        p.SetFloat("forgetTime", 5.0f);
        return p;
    }());
    m_pNpc->AddComponent(pScreen);
    pScreen->Reset();
    pScreen->AddAggro(600, 1.0f, true);
    pScreen->GetGameplay()->Update();
    EXPECT_EQ(pScreen->GetTargetId(), -1);
    // Switched off again: the held target is back.
    pConfig->m_nAllAggroOff = 0;
    EXPECT_EQ(m_pCone->GetTargetId(), 600);
    pScreen->AddAggro(600, 1.0f, true);
    pScreen->GetGameplay()->Update();
    EXPECT_EQ(pScreen->GetTargetId(), 600);
    (void)pAhead;
}

TEST_F(NpcPerceptionTest, APlayerLeavesTheTableOnlyWhenOutOfPlayByItsActionState)
{
    // A hidden player (as while it enters a vehicle or a menu) stays a target: only its dead action state
    // (its IsDead) takes it out.
    CGameEntity_Character* pPlayer = Character(0, 600, {400.0f, 0.0f, 0.0f});
    Frame();
    ASSERT_EQ(m_pCone->GetTargetId(), 600);
    m_pCone->AddAggro(600, 5.0f, true);
    pPlayer->m_nFlags |= CInstance_Game::kHiddenFlag;
    Frame();
    ASSERT_EQ(m_pCone->GetEntryCount(), 1);
    EXPECT_EQ(m_pCone->GetTargetId(), 600);
    int32_t nId = -1;
    float fDetection = 0.0f, fAggro = 0.0f;
    bool bSticky = false;
    ASSERT_TRUE(m_pCone->GetEntry(0, &nId, &fDetection, &fAggro, &bSticky));
    EXPECT_GE(fAggro, 5.0f) << "kept with its aggro, not dropped and seen anew";
    EXPECT_TRUE(bSticky);
    pPlayer->m_nFlags &= ~CInstance_Game::kHiddenFlag;
}

TEST_F(NpcPerceptionTest, ADeadPlayerInSightIsNoTarget)
{
    // A player body whose death the test sets (a player is dead in its dead action state).
    class CTestPlayerBody final : public CGameEntity_Character
    {
    public:
        bool IsDead() override { return bDead; }
        bool bDead = false;
    };
    m_Characters.push_back(std::make_unique<CTestPlayerBody>());
    auto* pPlayer = static_cast<CTestPlayerBody*>(m_Characters.back().get());
    pPlayer->SetEntityType(kEntityTypePlayer);
    m_pPool->AddEntity(pPlayer);
    m_pPool->SetLoadTimeIds(0);
    m_pDispatcher->RegisterOwner(0, 600, kEntityTypePlayer);
    ASSERT_EQ(m_pPool->GetOrCreateForNetworkId(kEntityTypePlayer, 600), pPlayer);
    pPlayer->SetTeam(0);
    const float a[3] = {400.0f, 0.0f, 0.0f};
    pPlayer->SetPosition(a, true);
    pPlayer->EntityUpdate();
    pPlayer->m_vPosition = SVec3(400.0f, 0.0f, 0.0f);
    Frame();
    ASSERT_EQ(m_pCone->GetTargetId(), 600) << "alive, in sight";
    pPlayer->bDead = true;
    for (int i = 0; i < 60; ++i)
    {
        Frame();
        ASSERT_EQ(m_pCone->GetEntryCount(), 0) << "frame " << i << ": the dead player stays out of the table";
        ASSERT_EQ(m_pCone->GetTargetId(), -1);
    }
}

TEST_F(NpcPerceptionTest, TheReplicatedBlockAnswersTheTargetOnEveryPeer)
{
    Character(0, 600, {400.0f, 0.0f, 0.0f});
    Character(0, 601, {450.0f, 0.0f, 30.0f});
    Frame(40);
    const int32_t nTarget = m_pCone->GetTargetId();
    ASSERT_GE(nTarget, 600);
    // The framework hands the gameplay block to the presentation half of every peer.
    CGC_GameplayInterface* pGameplay = m_pCone->GetGameplay();
    CGC_DrawInterface* pDraw = m_pCone->GetDraw();
    const uint8_t* pBlock = static_cast<const uint8_t*>(pGameplay->GetNetworkData());
    ASSERT_EQ(pGameplay->GetNetworkDataLength(), 2 + 2 * 9);
    EXPECT_EQ(pDraw->ReceiveTimedState(pBlock, 20, 0.0f), 20);
    pDraw->ReadState(pBlock, 20);
    EXPECT_EQ(m_pCone->GetReplicatedTargetId(), nTarget);
    // A block counting nine entries, or a negative count, is refused.
    uint8_t aBad[2 + 9 * 9] = {9, 0};
    EXPECT_LT(pDraw->ReceiveTimedState(aBad, int32_t(sizeof(aBad)), 0.0f), 0);
    aBad[0] = 0xFF;
    EXPECT_LT(pDraw->ReceiveTimedState(aBad, int32_t(sizeof(aBad)), 0.0f), 0);
    // A hand-over rebuilds the table from the last received block.
    pGameplay->Reset();
    EXPECT_EQ(m_pCone->GetEntryCount(), 0);
    pGameplay->CopyStateFrom(pDraw);
    EXPECT_EQ(m_pCone->GetEntryCount(), 2);
    EXPECT_EQ(m_pCone->GetTargetId(), nTarget);
}

TEST_F(NpcPerceptionTest, CampBuildingsAreSeenAndADestroyedOneHandsItsAggroToTheNearestStanding)
{
    CEntityGrid grid;
    grid.SetWorldSize(64000);
    std::vector<std::unique_ptr<CGameEntity_Building>> buildings;
    std::vector<buildingtest::SBuildingState*> states;
    // A placed camp building of that id and life, registered in the grid.
    auto Building = [&](int32_t nId, float x, float fLife) {
        auto p = std::make_unique<CGameEntity_Building>(kEntityTypeCampBuilding);
        auto* pPart = new buildingtest::CBuildingPart();
        p->AddComponent(pPart);
        m_pPool->AddEntity(p.get());
        m_pDispatcher->RegisterOwner(0, nId, kEntityTypeCampBuilding);
        EXPECT_EQ(m_pPool->GetOrCreateForNetworkId(kEntityTypeCampBuilding, nId), p.get());
        pPart->state.info.aPosition[0] = x;
        pPart->state.fLife = fLife;
        EXPECT_NE(grid.Add(p.get(), SVec3(x, 0.0f, 0.0f)), CEntityGrid::kOutside);
        buildings.push_back(std::move(p));
        states.push_back(&pPart->state);
        return &pPart->state;
    };
    auto HasEntry = [&](int32_t nWanted, float* pAggro = nullptr, bool* pSticky = nullptr) {
        for (int32_t i = 0; i < m_pCone->GetEntryCount(); ++i)
        {
            int32_t nId = -1;
            float fDetection = 0.0f, fAggro = 0.0f;
            bool bSticky = false;
            if (m_pCone->GetEntry(i, &nId, &fDetection, &fAggro, &bSticky) && nId == nWanted)
            {
                if (pAggro)
                    *pAggro = fAggro, *pSticky = bSticky;
                return true;
            }
        }
        return false;
    };
    // Radius 900 and full circle 100 widen to 1300 and 500 for buildings; the NPC looks along +x.
    buildingtest::SBuildingState* pAhead = Building(800, 1200.0f, 400.0f);
    Building(801, -700.0f, 400.0f);  // behind, beyond the widened full circle
    Building(802, 1400.0f, 400.0f);  // ahead, beyond the widened radius
    Building(803, -2900.0f, 400.0f); // out of sight, within the transfer's reach
    Building(804, 200.0f, 0.0f);     // in sight but already destroyed
    Frame();
    EXPECT_TRUE(HasEntry(800));
    EXPECT_FALSE(HasEntry(801) || HasEntry(802) || HasEntry(803) || HasEntry(804));
    EXPECT_EQ(m_pCone->GetTargetId(), 800);

    // Sticky aggro on the building, then it is destroyed: the nearest standing one within 3000 units takes
    // the same aggro (801 at 700 units, not 802 which is farther away).
    m_pCone->AddAggro(800, 5.0f, true);
    pAhead->fLife = 0.0f;
    Frame();
    EXPECT_FALSE(HasEntry(800));
    float fAggro = 0.0f;
    bool bSticky = false;
    ASSERT_TRUE(HasEntry(801, &fAggro, &bSticky));
    EXPECT_FLOAT_EQ(fAggro, 5.01f);
    EXPECT_TRUE(bSticky);
    EXPECT_EQ(m_pCone->GetTargetId(), 801);

    // With no standing building within reach the aggro is simply lost.
    for (buildingtest::SBuildingState* p : states)
        p->fLife = 0.0f;
    Frame();
    EXPECT_EQ(m_pCone->GetEntryCount(), 0);

    // An NPC of the players' side takes no building as a target.
    for (buildingtest::SBuildingState* p : states)
        p->fLife = 400.0f;
    m_pCone->GetGameplay()->Reset();
    m_pNpc->SetTeam(0);
    Frame();
    EXPECT_EQ(m_pCone->GetEntryCount(), 0);
    buildings.clear();
    CBuildingLoader::Destroy();
}

// The neighbour search over the frame's living list: every listed character within the radius is a
// candidate, in the list's order, far ones are not, and a new frame's list is searched as it stands.
TEST_F(NpcPerceptionTest, TheCellsOfTheListedCharactersGiveEveryOneNearAPointInListOrder)
{
    // A 9 x 9 block of characters 350 units apart around the origin (the NPC of the fixture among them).
    for (int32_t r = -4; r <= 4; ++r)
        for (int32_t c = -4; c <= 4; ++c)
            if (r != 0 || c != 0)
                Character(1000, 600 + (r + 4) * 9 + (c + 4), {float(c) * 350.0f, 0.0f, float(r) * 350.0f});
    for (auto& p : m_Characters)
        p->AddToLivingList();
    CCharacterMessage::SwapFrameLists();
    const int32_t nListed = CCharacterMessage::GetListedCount();
    ASSERT_EQ(nListed, 81);
    struct
    {
        float x, z, fRadius;
    } const kSearches[] = {{0.0f, 0.0f, 400.0f}, {-1225.0f, 1225.0f, 400.0f}, {175.0f, -175.0f, 700.0f},
                           {5000.0f, 5000.0f, 400.0f}, {-0.5f, -399.5f, 0.0f}};
    for (const auto& q : kSearches)
    {
        const float aCentre[3] = {q.x, 0.0f, q.z};
        int32_t anFound[CCharacterMessage::kLivingCapacity];
        const int32_t nFound = CListedCharacterCells::FindNear(aCentre, q.fRadius, anFound, CCharacterMessage::kLivingCapacity);
        EXPECT_TRUE(std::is_sorted(anFound, anFound + nFound)) << q.x << ", " << q.z;
        for (int32_t i = 0; i < nListed; ++i)
        {
            SEntityPosition p;
            static_cast<CGameEntity*>(CCharacterMessage::GetListedCharacter(i))->GetPosition(&p);
            const float dx = p.x - q.x, dz = p.z - q.z;
            const float d = std::sqrt(dx * dx + dz * dz);
            const bool bFound = std::find(anFound, anFound + nFound, i) != anFound + nFound;
            if (d < q.fRadius + CListedCharacterCells::kMoveMargin)
            {
                EXPECT_TRUE(bFound) << "at " << p.x << ", " << p.z << " from " << q.x << ", " << q.z;
            }
            else if (d > q.fRadius + CListedCharacterCells::kMoveMargin + 2.0f * CListedCharacterCells::kCellSize)
            {
                EXPECT_FALSE(bFound) << "at " << p.x << ", " << p.z << " from " << q.x << ", " << q.z;
            }
        }
    }
    // The next frame lists only the NPC, moved far away: the search follows the new list.
    const float aFar[3] = {9000.0f, 0.0f, 0.0f};
    m_pNpc->SetPosition(aFar, true);
    m_pNpc->EntityUpdate();
    m_pNpc->AddToLivingList();
    CCharacterMessage::SwapFrameLists();
    const float aOrigin[3] = {0.0f, 0.0f, 0.0f};
    int32_t anFound[CCharacterMessage::kLivingCapacity];
    EXPECT_EQ(CListedCharacterCells::FindNear(aOrigin, 400.0f, anFound, CCharacterMessage::kLivingCapacity), 0);
    ASSERT_EQ(CListedCharacterCells::FindNear(aFar, 400.0f, anFound, CCharacterMessage::kLivingCapacity), 1);
    EXPECT_EQ(CCharacterMessage::GetListedCharacter(anFound[0]), m_pNpc);
}
