// The idle behaviour: an NPC placed on another character steps off it once, within its first two seconds;
// a later overlap is left alone; message 55 keeps it idle that long even with a target.
#include "game/npc/behaviours/NpcIdle.h"

#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "tests/game/entities/EntityFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
class NpcIdleTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        CCharacterMessage::ResetCharacterLists();
        SetGameFrameTime(0.1f);
        for (int32_t i = 0; i < 2; ++i)
        {
            m_apNpcs[i] = std::make_unique<CGameEntity_Character>();
            m_apNpcs[i]->SetEntityType(1000);
            m_apNpcs[i]->AddComponent(new CGameComponent_Static(SNpcParams{}));
            m_pPool->AddEntity(m_apNpcs[i].get());
        }
    }
    void TearDown() override
    {
        m_pManager.reset();
        for (auto& p : m_apNpcs)
            p.reset();
        CCharacterMessage::ResetCharacterLists();
        EntityLayerTest::TearDown();
    }
    // Both NPCs on the same point; the first is placed now (reset), the second is already standing there.
    void PlaceOnTop()
    {
        m_pPool->SetLoadTimeIds(0);
        for (int32_t i = 0; i < 2; ++i)
        {
            m_pDispatcher->RegisterOwner(0, 500 + i, 1000);
            ASSERT_EQ(m_pPool->GetOrCreateForNetworkId(1000, 500 + i), m_apNpcs[i].get());
            const float a[3] = {100.0f, 0.0f, 100.0f};
            m_apNpcs[i]->SetPosition(a, true);
        }
    }
    // Frames with both NPCs listed.
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            for (auto& p : m_apNpcs)
                p->AddToLivingList();
            CCharacterMessage::SwapFrameLists();
            Step();
        }
    }
    float Apart()
    {
        float a[3], b[3];
        m_apNpcs[0]->GetPosition(a);
        m_apNpcs[1]->GetPosition(b);
        return std::hypot(a[0] - b[0], a[2] - b[2]);
    }
    std::unique_ptr<CGameEntity_Character> m_apNpcs[2];
};
} // namespace

TEST_F(NpcIdleTest, AnNpcPlacedOnAnotherStepsOffOnceWithinItsFirstTwoSeconds)
{
    PlaceOnTop();
    Frames(20);
    EXPECT_GT(Apart(), 10.0f) << "stepped off";
    EXPECT_LT(Apart(), 2.0f * 150.0f * 1.5f);
    // Later overlaps are left alone.
    const float a[3] = {100.0f, 0.0f, 100.0f};
    for (auto& p : m_apNpcs)
        p->SetPosition(a, true);
    Frames(30);
    EXPECT_LT(Apart(), 1.0f);
}
