#pragma once
// The fixture of the obstacle behaviours' tests: a level world built in code (ledges, walls, barriers,
// slopes), an NPC simulated here with an idle behaviour, a stand-in locomotion that answers whether it
// moves, and a perception with a settable target. Game time is stepped.
#include "engine/scene/world/KelvarWorld.h"
#include "game/npc/behaviours/NpcIdle.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/movement/WalkRun.h"
#include "game/npc/perception/NpcAggroInterface.h"
#include "tests/engine/scene/world/WorldFixture.h"
#include "tests/game/entities/EntityFixture.h"

#include <cstring>
#include <memory>
#include <vector>

namespace obstacletest
{
// Answers message 5 (moving while not told to stop) and counts the stops (message 4).
class CMovingStandIn : public CGameComponent
{
public:
    class CHalf : public CGC_GameplayInterface
    {
    public:
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
        {
            if (nId == e_MsgMoveState && pPayload && nLength >= 2)
                static_cast<uint8_t*>(pPayload)[0] = bMoving ? 1 : 0;
            else if (nId == e_MsgMoveStop)
                bMoving = false, ++nStops;
        }
        bool bMoving = false;
        int32_t nStops = 0;
    };
    CMovingStandIn() : CGameComponent(18, new CHalf, nullptr) {}
    CHalf& Half() const { return *static_cast<CHalf*>(GetGameplay()); }
};

class CTargetStandIn : public CGameComponent_AggroInterface
{
public:
    CTargetStandIn() : CGameComponent_AggroInterface(nullptr, nullptr) {}
    int32_t GetTargetId() const override { return nTarget; }
    int32_t GetReplicatedTargetId() const override { return nTarget; }
    bool GetTargetPosition(float* pOut3) const override
    {
        std::memcpy(pOut3, aTarget, sizeof(aTarget));
        return nTarget >= 0;
    }
    int32_t nTarget = -1;
    float aTarget[3] = {0, 0, 0};
};

class ObstacleTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        SetGameFrameTime(0.02f);
    }
    void TearDown() override
    {
        m_pNpc.reset();
        m_pWorld.reset();
        EntityLayerTest::TearDown();
    }
    void LoadWorld(CWorldBuilder& builder)
    {
        m_pWorld = std::make_unique<CKelvarWorld>(nullptr);
        ASSERT_TRUE(m_pWorld->LoadFromData(builder.Build(), "obstacles"));
    }
    // The NPC with the idle behaviour first (unless bWithIdle is false), then the components given,
    // activated here.
    CGameEntity_Character* MakeNpc(std::initializer_list<CGameComponent*> components, bool bWithIdle = true)
    {
        m_pNpc = std::make_unique<CGameEntity_Character>();
        m_pNpc->SetEntityType(1000);
        if (bWithIdle)
            m_pNpc->AddComponent(new CGameComponent_Static(SNpcParams{}));
        for (CGameComponent* p : components)
            m_pNpc->AddComponent(p);
        m_pPool->AddEntity(m_pNpc.get());
        m_pPool->SetLoadTimeIds(0);
        m_pDispatcher->RegisterOwner(0, 700, 1000);
        EXPECT_EQ(m_pPool->GetOrCreateForNetworkId(1000, 700), m_pNpc.get());
        return m_pNpc.get();
    }
    void Place(float x, float y, float z, float fx = 1.0f, float fz = 0.0f)
    {
        const float p[3] = {x, y, z}, f[3] = {fx, 0.0f, fz};
        m_pNpc->SetPosition(p, true);
        m_pNpc->SetDirection(f);
    }
    void Position(float* pOut3) { m_pNpc->GetGameplayPosition(pOut3); }
    int32_t ActiveKind() const
    {
        const int32_t n = m_pNpc->GetBrain()->GetActiveBehaviour();
        const CGameComponent* p = n >= 0 ? m_pNpc->GetComponent(n) : nullptr;
        return p ? p->GetKind() : -1;
    }
    void SwitchToKind(int32_t nKind) { m_pNpc->GetBrain()->SwitchBehaviour(m_pNpc->FindComponentIndex(nKind), true); }

    std::unique_ptr<CKelvarWorld> m_pWorld;
    std::unique_ptr<CGameEntity_Character> m_pNpc;
};
} // namespace obstacletest
