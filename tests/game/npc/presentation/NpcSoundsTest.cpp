// The NPC's own sounds: an idle NPC plays one of its idle sounds every drawn interval; walking and running
// switch to their groups and restart the wait; a group without sounds never plays nor draws again.
#include "game/npc/presentation/NpcSounds.h"

#include "game/npc/brain/NpcBrain.h"
#include "game/npc/movement/WalkRun.h"
#include "tests/game/entities/EntityFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Answers the brain's active index and the locomotion state the test sets.
class CActivity : public CGC_GameplayInterface
{
public:
    // Writes the answer only into a payload of the right size: at least four bytes for the active
    // index, exactly two for the move state. The base handler then sees every message, answered or
    // not.
    void HandleMessage(int32_t nId, void* p, int32_t nLength, bool* pContinue) override
    {
        if (nId == e_MsgBrainActive && nLength >= 4)
            std::memcpy(p, &nActive, 4);
        else if (nId == e_MsgMoveState && nLength == 2)
            std::memcpy(p, aMove, 2);
        CGC_GameplayInterface::HandleMessage(nId, p, nLength, pContinue);
    }
    int32_t nActive = -1;
    // Both bytes are read together: with the attack component active, {1, 0} makes the sounds run
    // and {1, 1} makes them walk.
    uint8_t aMove[2] = {0, 0};
};

class NpcSoundsTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        // A quarter second is exact in binary, so summed frames meet the waits exactly: eight make
        // 2 s, four make 1 s.
        SetGameFrameTime(0.25f);
        m_pNpc = Active(700, 0);
        m_pActivity = new CActivity;
        m_pNpc->AddComponent(new CGameComponent(e_ComponentKind_Generic, m_pActivity, nullptr));
        m_nIdle = m_pNpc->AddComponent(new CTestComponent(1, 0));
        m_nAttack = m_pNpc->AddComponent(new CTestComponent(3, 0));
        // The active behaviour is a component index, known only once AddComponent has returned it.
        m_pActivity->nActive = m_nIdle;
    }
    CGameComponent_GenericSounds* Sounds(int32_t nIdleFirst)
    {
        SNpcParams p;
        // A first id of 10 gives the group 10 to 12; a negative one sets both ends to -1, which
        // leaves the idle group empty.
        p.SetInt("staticStartId", nIdleFirst), p.SetInt("staticEndId", nIdleFirst < 0 ? -1 : nIdleFirst + 2);
        p.SetInt("walkStartId", 20), p.SetInt("walkEndId", 20);
        p.SetInt("runStartId", 30), p.SetInt("runEndId", 30);
        // Equal minimum and maximum leave the draw a single outcome, so the tests can count
        // frames.
        for (const char* pName : {"staticIntervalMin", "staticIntervalMax"})
            p.SetFloat(pName, 2.0f);
        for (const char* pName : {"walkIntervalMin", "walkIntervalMax", "runIntervalMin", "runIntervalMax"})
            p.SetFloat(pName, 1.0f);
        auto* pSounds = new CGameComponent_GenericSounds(p);
        m_pNpc->AddComponent(pSounds);
        return pSounds;
    }
    CTestEntity* m_pNpc = nullptr;
    CActivity* m_pActivity = nullptr;
    int32_t m_nIdle = -1;
    int32_t m_nAttack = -1;
};

TEST_F(NpcSoundsTest, IdleWalkAndRunPlayTheirGroupsAndEachSwitchRestartsTheWait)
{
    CGameComponent_GenericSounds* pSounds = Sounds(10);
    Step(7);
    EXPECT_EQ(pSounds->GetLastSound(), -1) << "1.75 s of a 2-s wait";
    // The eighth frame completes the 2 s; any of the three ids may be drawn, hence the range.
    Step();
    EXPECT_GE(pSounds->GetLastSound(), 10);
    EXPECT_LE(pSounds->GetLastSound(), 12);

    // Running, then walking after 0.75 s: the walk's full second is waited again.
    m_pActivity->nActive = m_nAttack;
    m_pActivity->aMove[0] = 1, m_pActivity->aMove[1] = 0;
    // Three frames are 0.75 s, short of the run's 1 s, so no run sound plays before the switch.
    Step(3);
    EXPECT_EQ(pSounds->GetMode(), CGameComponent_GenericSounds::e_ModeRun);
    m_pActivity->aMove[1] = 1;
    // 1.5 s since running began, but only 0.75 s of walking: a wait carried over would already
    // have played 20.
    Step(3);
    EXPECT_LT(pSounds->GetLastSound(), 20);
    Step();
    EXPECT_EQ(pSounds->GetLastSound(), 20);
}

TEST_F(NpcSoundsTest, AGroupWithoutSoundsNeverPlaysNorDrawsAgain)
{
    CGameComponent_GenericSounds* pSounds = Sounds(-1);
    const float fInterval = pSounds->GetInterval(CGameComponent_GenericSounds::e_ModeIdle);
    Step(20);
    EXPECT_EQ(pSounds->GetLastSound(), -1);
    EXPECT_FLOAT_EQ(pSounds->GetInterval(CGameComponent_GenericSounds::e_ModeIdle), fInterval);
    // Twenty frames are 5 s, well past the 2-s interval; the elapsed time keeps growing because no
    // play restarts it.
    EXPECT_GE(pSounds->GetElapsed(), 5.0f);
}
} // namespace
