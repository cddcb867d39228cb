// Explosion blasts: the reach of their hits, the sight line that stops them, the damage players take,
// the props they break and the NPCs that hear them through walls.
#include "game/levels/objects/props/ExplosionBlast.h"

#include "game/entities/hits/HitQueue.h"
#include "game/entities/network/NetworkInstance.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/objects/props/PhysicInstance.h"
#include "game/levels/objects/PhysicsTestBodies.h"
#include "net/object/ScriptedPeer.h"
#include "tests/engine/scene/world/WorldFixture.h"
#include "tests/game/entities/EntityFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace
{
// A character the blast code can find and hit without a full entity behind it. The kind word
// passed in decides how it is treated: the tests use 1 for a player and 3 for an NPC.
class CBlastTarget : public CCharacterMessage
{
public:
    CBlastTarget(uint32_t nKind, float x, float z, int32_t nNetworkId)
    {
        m_nTypeWord = nKind;
        m_vPosition = {x, 0.0f, z};
        SetNetworkId(nNetworkId);
    }
    void SetPosition(const float* p, bool) override { m_vPosition = {p[0], p[1], p[2]}; }
    void GetDirection(float* pOut) override { pOut[0] = 1, pOut[1] = 0, pOut[2] = 0; }
    void SetDirection(const float*) override {}
    // Half of this radius is added to a blast's own, so a blast of 300 reaches 315.
    float GetRadius() override { return 30.0f; }
    float GetHeight() override { return 180.0f; }
    bool IsDead() override { return m_bDead; }
    bool m_bDead = false;
};

// Gives each test a world with one wall, and owns the targets and props placed in it. A test joins
// a session, places targets, calls List() and only then explodes; the hits are read back from the
// CHitEventQueue it made.
class ExplosionBlastTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        CCharacterMessage::ResetCharacterLists();
        CCharacterMessage::SwapFrameLists();
        // A wall facing the blast at x = 500, in the middle one of three cells along x.
        CWorldBuilder builder({-3000, -100, -3000}, {3000, 1000, 3000}, 3, 1, 1);
        // The wall covers the world's full height and depth, so no sight line along x gets round
        // it. Each cell is 2000 wide, so the wall shares the middle cell (-1000 to 1000) with the
        // origin.
        builder.AddWallFacingMinusX(500, -100, 1000, -3000, 3000);
        ASSERT_TRUE(m_world.LoadFromData(builder.Build(), "blast"));
    }
    void TearDown() override
    {
        m_targets.clear();
        m_props.clear();
        CNetworkInstance::ResetIds();
        CCharacterMessage::ResetCharacterLists();
        CCharacterMessage::SwapFrameLists();
        CCharacterMessage::SwapFrameLists();
        EntityLayerTest::TearDown();
    }
    // The returned pointer stays valid when the vector grows, since the vector moves only the
    // owning pointers. A blast meets the target only after List().
    CBlastTarget* Target(uint32_t nKind, float x, float z = 0.0f)
    {
        // Taken before the push, so the size is the new target's index: the first gets 5000, the
        // second 5001.
        const int32_t nId = 5000 + int32_t(m_targets.size());
        m_targets.push_back(std::make_unique<CBlastTarget>(nKind, x, z, nId));
        m_pDispatcher->RegisterOwner(2, nId, 2001);
        m_targets.back()->AddToLivingList();
        return m_targets.back().get();
    }
    void List() { CCharacterMessage::SwapFrameLists(); }
    // Ids of the entities the peer was sent an alert for.
    static std::set<int32_t> Alerted(const Network::CScriptedPeer& peer)
    {
        // A set, so an entity alerted twice counts once and the order of arrival does not matter.
        std::set<int32_t> ids;
        for (const Network::SChannelMessage& m : peer.Receive())
        {
            // The id is read before the event code, in the order they lie in the bytes; a failed
            // read skips the message.
            Network::CNetworkStream s;
            s.SetBytes(m.Bytes);
            int32_t nId = 0;
            uint16_t nEvent = 0;
            if (m.sObject == "ReliableEvent" && Network::ReadPackedInt(s, &nId) && Network::ReadValue(s, nEvent) &&
                nEvent == kNetEventAlert)
                ids.insert(nId);
        }
        return ids;
    }

    CKelvarWorld m_world{nullptr};
    std::vector<std::unique_ptr<CBlastTarget>> m_targets;
    std::vector<std::unique_ptr<CPhysicInstance>> m_props;
};

TEST_F(ExplosionBlastTest, CharactersInReachWithASightLineAreHit)
{
    JoinSession(0);
    Network::CScriptedPeer peer(2);
    // ExplodeAt is not handed the queue, so it has to exist before the blast.
    CHitEventQueue queue;
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    // Reach = half the radius of 30 plus the blast radius of 300.
    CBlastTarget* pEdge = Target(3, 315.0f);
    CBlastTarget* pInside = Target(3, 0.0f, -314.0f);
    CBlastTarget* pPlayer = Target(1, 0.0f, 100.0f);
    CBlastTarget* pDead = Target(3, 10.0f);
    // At 10 and 20 units the dead and the excluded target are well within reach, so distance
    // cannot be what spares them.
    pDead->m_bDead = true;
    CBlastTarget* pExcluded = Target(3, 20.0f);
    List();
    ExplodeAt(origin, -1, 300.0f, 7.0f, 2.0f, false, pExcluded);
    ASSERT_EQ(queue.GetCount(), 2) << "the one strictly inside and the player";
    // Entries follow the order the targets were added in; the edge target leaves none because 315
    // is not below 315.
    const HitInfo* pNpcHit = queue.GetEntry(0);
    EXPECT_FLOAT_EQ(pNpcHit->m_fDamage, 7.0f);
    EXPECT_EQ(pNpcHit->m_nHitKind, e_HitKind_Explosion);
    // The push points away from the origin, here along -z. Half the reach is 157.5: this target at
    // 314 gets the lower lift, the player at 100 the higher.
    EXPECT_FLOAT_EQ(pNpcHit->m_vImpulse[2], -900.0f);
    EXPECT_FLOAT_EQ(pNpcHit->m_vImpulse[1], 300.0f) << "outside half the reach";
    const HitInfo* pPlayerHit = queue.GetEntry(1);
    EXPECT_FLOAT_EQ(pPlayerHit->m_fDamage, 2.0f);
    EXPECT_FLOAT_EQ(pPlayerHit->m_vImpulse[1], 900.0f) << "within half the reach";
    EXPECT_EQ(pNpcHit->m_nHitId, pPlayerHit->m_nHitId) << "one blast, one hit id";
    (void)pEdge;
    (void)pInside;
    (void)pPlayer;
}

TEST_F(ExplosionBlastTest, SmallBlastsHitPlayersForOne)
{
    JoinSession(0);
    Network::CScriptedPeer peer(2);
    CHitEventQueue queue;
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    Target(1, 100.0f);
    Target(3, -100.0f);
    List();
    // The bullet's 40 reaches the NPC unchanged, while the player's damage is fixed.
    ExplodeSmall(origin, -1, 40.0f, nullptr);
    ASSERT_EQ(queue.GetCount(), 2);
    EXPECT_FLOAT_EQ(queue.GetEntry(0)->m_fDamage, 1.0f) << "a player takes 1.0 whatever the bullet";
    EXPECT_FLOAT_EQ(queue.GetEntry(1)->m_fDamage, 40.0f);
}

TEST_F(ExplosionBlastTest, WallsStopHitsAndANegativeRadiusGives300)
{
    JoinSession(0);
    Network::CScriptedPeer peer(2);
    CHitEventQueue queue;
    Target(3, 520.0f);
    Target(3, 0.0f, 290.0f);
    List();
    const float near[3] = {400.0f, 0.0f, 0.0f};
    // The first target is only 120 away, so the wall alone saves it; the second is about 494 away.
    // Taken literally, a radius of -1 would reach just 14.
    ExplodeAt(near, -1, -1.0f, 5.0f, 5.0f, false, nullptr);
    EXPECT_EQ(queue.GetCount(), 0) << "one behind the wall, one beyond 300 + 15";
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    // From here 520 is out of reach even without the wall, which leaves the target at 290.
    ExplodeAt(centre, -1, -1.0f, 5.0f, 5.0f, false, nullptr);
    EXPECT_EQ(queue.GetCount(), 1) << "the one at 290 is inside the default 300";
}

TEST_F(ExplosionBlastTest, NpcsHearTheBlastThroughWallsAndClientsOnlyShowIt)
{
    JoinSession(0);
    Network::CScriptedPeer peer(2);
    CHitEventQueue queue;
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    CBlastTarget* pBehindWall = Target(3, 2400.0f);
    CBlastTarget* pFar = Target(3, 2600.0f);
    CBlastTarget* pPlayer = Target(1, 1000.0f);
    List();
    // Drops what the peer received while the targets were set up, so Alerted sees only the blast's
    // messages.
    peer.Receive();
    ExplodeAt(origin, 0x12000007, 300.0f, 1.0f, 1.0f, false, nullptr);
    EXPECT_EQ(queue.GetCount(), 0);
    // Hearing ends somewhere between 2400 and 2600. The player at 1000 is nearer than both NPCs
    // and still gets no alert.
    EXPECT_EQ(Alerted(peer), std::set<int32_t>{pBehindWall->GetNetworkId()});
    (void)pFar;
    (void)pPlayer;

    // A client shows the effects only.
    JoinSession(3);
    Target(3, 50.0f);
    List();
    // The target at 50 has a clear line and would be hit in the host's session.
    ExplodeAt(origin, -1, 300.0f, 1.0f, 1.0f, true, nullptr);
    EXPECT_EQ(queue.GetCount(), 0);
}

TEST_F(ExplosionBlastTest, PropsInReachTakeTheHit)
{
    JoinSession(0);
    Network::CScriptedPeer peer(2);
    // The props keep plain pointers to these bodies, so this vector must outlive their use.
    std::vector<std::unique_ptr<levelstest::CMemoryBodies>> bodies;
    for (float x : {100.0f, 300.0f})
    {
        m_props.push_back(std::make_unique<CPhysicInstance>());
        CPhysicInstance* p = m_props.back().get();
        p->Reset();
        p->m_vPosition = {x, 0.0f, 0.0f};
        p->m_nFloorZone = 0;
        bodies.push_back(std::make_unique<levelstest::CMemoryBodies>(1));
        p->AttachBodySets(bodies.back().get(), nullptr, nullptr, nullptr);
    }
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    ExplodeAt(origin, -1, 300.0f, 1.0f, 1.0f, false, nullptr);
    EXPECT_TRUE(m_props[0]->IsBroken()) << "a blast hit takes 100";
    // Props add nothing to the radius, unlike characters: 300 is not below 300.
    EXPECT_FALSE(m_props[1]->IsBroken()) << "exactly at the radius";
    // The props belong to the fixture and would otherwise last until TearDown, after the local
    // bodies are gone.
    m_props.clear();
}
} // namespace
