// A walker seen from two sessions: the peer that simulates it writes its state through the entity layer,
// and the state packet, arriving from another peer's session for that peer's walker, makes a copy here
// that shows what the owner shows: the behaviour the brain entered, the position (followed as it moves)
// and the perception's target.
#include "game/entities/entity/NetworkPosComponent.h"
#include "game/npc/behaviours/NpcIdle.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/perception/NpcPerception.h"
#include "net/ScriptedPeer.h"
#include "tests/game/entities/EntityFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int32_t kWalkerType = 1000;
constexpr uint8_t kOtherPeer = 2;

class NpcReplicationTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        m_pPeer = std::make_unique<Network::CScriptedPeer>(kOtherPeer);
        CCharacterMessage::ResetCharacterLists();
    }
    void TearDown() override
    {
        m_pPeer.reset();
        CCharacterMessage::ResetCharacterLists();
        m_Characters.clear();
        EntityLayerTest::TearDown();
    }
    // A walker as the description makes it: the character's own components, two idles and the cone.
    CGameEntity_Character* Walker()
    {
        m_Characters.push_back(std::make_unique<CGameEntity_Character>());
        CGameEntity_Character* p = m_Characters.back().get();
        p->SetEntityType(kWalkerType);
        SNpcParams idle;
        idle.SetInt("anim", 0);
        p->AddComponent(new CGameComponent_Static(idle));
        p->AddComponent(new CGameComponent_Static(idle));
        SNpcParams cone;
        cone.SetFloat("angle", 90.0f);
        cone.SetFloat("radius", 900.0f);
        cone.SetFloat("radius360", 100.0f);
        cone.SetFloat("activateTime", 0.0f);
        cone.SetFloat("forgetTime", 1.0f);
        p->AddComponent(new CGameComponent_Aggro_SimpleCone(cone));
        p->SetTeam(2);
        m_pPool->AddEntity(p);
        return p;
    }
    // An active character of that type and id owned here, standing there.
    CGameEntity_Character* Take(CGameEntity_Character* p, int32_t nId, float x, float z)
    {
        m_pPool->SetLoadTimeIds(0);
        m_pDispatcher->RegisterOwner(0, nId, p->GetEntityType());
        EXPECT_EQ(m_pPool->GetOrCreateForNetworkId(p->GetEntityType(), nId), p);
        const float a[3] = {x, 0.0f, z};
        p->SetPosition(a, true);
        return p;
    }
    // Frames of this session: every active character listed, then the entity layer's frame.
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            for (auto& p : m_Characters)
                if (p->IsActive())
                    p->AddToLivingList();
            CCharacterMessage::SwapFrameLists();
            Step(1);
        }
    }
    // The walker's full state as the other peer's entity layer writes it on the reliable channel, for its
    // walker of that id.
    static std::vector<uint8_t> OtherPeersPacket(const CGameEntity_Character& walker, int32_t nId, float fStamp)
    {
        uint8_t aState[CEntityPacketQueue::kMaxPacket];
        int32_t nLength = 0;
        EXPECT_TRUE(walker.BuildStatePacket(aState, int32_t(sizeof(aState)), &nLength));
        Network::CNetworkStream s(2048);
        Network::WritePackedInt(s, 1);
        Network::WritePackedInt(s, nId);
        Network::WriteValue(s, uint8_t(1)); // the session
        Network::WriteValue(s, int16_t(kWalkerType));
        Network::WriteValue(s, fStamp);
        Network::WriteValue(s, uint16_t(nLength));
        s.Write(aState, uint32_t(nLength));
        return s.GetBytes();
    }
    static SVec3 Displayed(CGameEntity* p)
    {
        float a[3] = {0, 0, 0};
        p->SendDrawMessage(e_DrawPosDisplayed, a, 12);
        return SVec3(a[0], a[1], a[2]);
    }
    template <class T> static T* Find(CGameEntity* p)
    {
        for (int32_t i = 0; i < p->GetComponentCount(); ++i)
            if (T* pFound = dynamic_cast<T*>(p->GetComponent(i)))
                return pFound;
        return nullptr;
    }

    std::unique_ptr<Network::CScriptedPeer> m_pPeer;
    std::vector<std::unique_ptr<CGameEntity_Character>> m_Characters;
};
} // namespace

TEST_F(NpcReplicationTest, AnotherSessionsWalkerShowsItsBehaviourPositionAndTarget)
{
    // The other session, as its simulating peer runs it: a walker facing a player 400 units ahead.
    CGameEntity_Character* pPlayer = Walker();
    pPlayer->SetEntityType(0);
    pPlayer->SetTeam(0);
    Take(pPlayer, 600, 700.0f, 0.0f);
    CGameEntity_Character* pOwned = Take(Walker(), 30000, 300.0f, 0.0f);
    const float aFacing[3] = {1.0f, 0.0f, 0.0f};
    pOwned->SetDirection(aFacing);
    Frames(3);
    CGameComponent_IA_Manager* pBrain = pOwned->GetBrain();
    ASSERT_NE(pBrain, nullptr);
    const int32_t nIdle = pBrain->GetActiveBehaviour();
    ASSERT_GE(nIdle, 0) << "an idle entered at reset";
    ASSERT_EQ(Find<CGameComponent_Aggro_SimpleCone>(pOwned)->GetTargetId(), 600);

    // Its state arrives here from peer 2 for that peer's walker 30001: a copy is taken from the pool.
    CGameEntity_Character* pPooled = Walker();
    ASSERT_TRUE(m_pPeer->Send("CEntity_NetworkReliable", OtherPeersPacket(*pOwned, 30001, GetEngineClockTime())));
    CGameEntity* pCopy = m_pManager->FindByNetworkId(30001);
    ASSERT_EQ(pCopy, pPooled);
    EXPECT_FALSE(pCopy->IsSimulatedHere());
    EXPECT_EQ(m_pDispatcher->GetOwnerPeer(30001), kOtherPeer);
    Frames(2);
    EXPECT_EQ(pPooled->GetBrain()->GetAppliedBehaviour(), nIdle) << "the copy entered the owner's behaviour";
    EXPECT_EQ(Find<CGameComponent_Aggro_SimpleCone>(pCopy)->GetReplicatedTargetId(), 600);
    EXPECT_NEAR(Displayed(pCopy).x, 300.0f, 1.0f);

    // The owner walks 100 units and switches to its other idle; its next states follow.
    int32_t nOther = -1;
    for (int32_t i = 0; i < pOwned->GetComponentCount(); ++i)
        if (dynamic_cast<CGameComponent_Static*>(pOwned->GetComponent(i)) && i != nIdle)
            nOther = i;
    ASSERT_GE(nOther, 0);
    pBrain->SwitchBehaviour(nOther, true);
    // Ten frames walking, then twenty standing at 400; a state every frame.
    for (int i = 1; i <= 30; ++i)
    {
        const float a[3] = {300.0f + 10.0f * float(std::min(i, 10)), 0.0f, 0.0f};
        pOwned->SetPosition(a, false);
        Frames(1);
        ASSERT_TRUE(m_pPeer->Send("CEntity_NetworkReliable", OtherPeersPacket(*pOwned, 30001, GetEngineClockTime())));
    }
    Frames(30); // half a second: every state has been shown
    EXPECT_EQ(pPooled->GetBrain()->GetAppliedBehaviour(), nOther);
    EXPECT_NEAR(Displayed(pCopy).x, 400.0f, 2.0f);
    EXPECT_NEAR(Displayed(pCopy).z, 0.0f, 0.5f);
}
