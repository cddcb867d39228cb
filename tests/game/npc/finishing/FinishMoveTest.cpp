// The finishing move: the animation windows and their perfect time, the offer's reach, event 76 (an index
// outside the table is ignored), the protection from other hits while it plays, and the finishing blow of
// the kill event with its statistic.
#include "support/TestSessionShell.h"
#include "game/npc/finishing/FinishMove.h"

#include "game/data/combat/FinishMoves.h"
#include "game/data/config/TuningFile.h"
#include "game/data/database/GameDataWriter.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/session/GameSession.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/trails/FxSparkBursts.h"
#include "game/npc/behaviours/NpcIdle.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/finishing/NpcFinishServices.h"
#include "game/npc/reactions/HitStoppingPower.h"
#include "tests/game/entities/EntityFixture.h"
#include "tests/support/RunFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

TEST(FinishWindow, EndFinishStillAllowsAndThePerfectTimeLasts035)
{
    SNpcParams p;
    SNpcParams& w = p.List("anim").emplace_back();
    w.SetInt("index", 12);
    w.SetFloat("startFinish", 0.5f);
    w.SetFloat("perfectFinish", 1.0f);
    w.SetFloat("endFinish", 2.0f);
    const SFinishMoveDesc desc = SFinishMoveDesc::FromParams(p);
    struct
    {
        int32_t nAnim;
        float fTime;
        bool bIn, bPerfect;
    } const kCases[] = {
        {12, 0.49f, false, false}, {12, 0.5f, true, false}, {12, 1.0f, true, true},  {12, 1.35f, true, true},
        {12, 1.36f, true, false},  {12, 2.0f, true, false}, {12, 2.01f, false, false}, {13, 1.0f, false, false},
    };
    for (const auto& c : kCases)
    {
        bool bPerfect = false;
        EXPECT_EQ(desc.IsInFinishWindow(c.nAnim, c.fTime, &bPerfect), c.bIn) << c.nAnim << " at " << c.fTime;
        // The perfect flag is compared just inside the window. Outside it, the test makes no
        // demand on what the call leaves in the flag.
        if (c.bIn)
        {
            EXPECT_EQ(bPerfect, c.bPerfect) << c.fTime;
        }
    }
}

// Twelve entries go in and the count must stop at 10, so extra animations in the data are dropped
// rather than stored past the limit.
TEST(FinishWindow, MoreThanTenAnimationsKeepTheFirstTen)
{
    SNpcParams p;
    for (int i = 0; i < 12; ++i)
        p.List("anim").emplace_back().SetInt("index", i);
    EXPECT_EQ(SFinishMoveDesc::FromParams(p).nCount, 10);
}

// The NPC stands at the origin. A distance of 250 is still in reach and 251 is not; a height
// difference of 70 is accepted and 71 is refused, upwards as well as downwards, even when the
// player is otherwise right beside the NPC.
TEST(FinishOffer, APlayerTooFarOrTooHighIsNotOffered)
{
    const float n[3] = {0.0f, 0.0f, 0.0f};
    struct
    {
        float p[3];
        bool bOffered;
    } const kCases[] = {{{250.0f, 0.0f, 0.0f}, true}, {{251.0f, 0.0f, 0.0f}, false}, {{100.0f, 70.0f, 100.0f}, true},
                        {{100.0f, 71.0f, 0.0f}, false}, {{0.0f, -71.0f, 0.0f}, false}};
    for (const auto& c : kCases)
        EXPECT_EQ(CNpcComponent_FinishMove_TestActivation::IsInOfferReach(n, c.p), c.bOffered) << c.p[0] << " " << c.p[1];
}

namespace
{
// Stands in for the session shell and keeps the statistic names in call order, so a test sees both
// which statistic was raised and how often. A null name is stored as an empty string, because
// building a std::string from null is undefined.
class CStatShell : public CTestSessionShell
{
public:
    void IncrementStatistic(const char* pName) override { stats.emplace_back(pName ? pName : ""); }
    std::vector<std::string> stats;
};

// Holds one NPC with an idle behaviour, a life of 100 and the finishing move, in a joined session
// with a one-entry move table. Tests drive it by network events and messages, then read the
// brain's active behaviour, the life and the recorded statistics.
class FinishMoveTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        SFinishMoveData move;
        move.sSide = "back";
        move.nAnimPerso = 3;
        move.nAnimZombie = 4;
        const std::string path = m_Folder.File("FinishMoves.xml");
        // The table has a single move, which makes 0 the one valid index for Start.
        ASSERT_TRUE(WriteFinishMoves(path.c_str(), {move}));
        m_pMoves = std::make_unique<CFinishMovesXML>(path.c_str());
        ASSERT_EQ(m_pMoves->GetCount(), 1);
        // SetShell hands back the shell that was set before; it is kept so that TearDown can put
        // it back.
        m_pPreviousShell = CGameSession::SetShell(&m_Shell);

        m_pNpc = std::make_unique<CGameEntity_Character>();
        m_pNpc->SetEntityType(1000);
        m_pPool->AddEntity(m_pNpc.get());
        m_pPool->SetLoadTimeIds(0);
        m_pDispatcher->RegisterOwner(0, 3600, 1000);
        // Confirms that the pool gives out this very NPC for type 1000 and id 3600, not a newly
        // created entity. Without that link the tests would be working on the wrong object.
        ASSERT_EQ(m_pPool->GetOrCreateForNetworkId(1000, 3600), m_pNpc.get());
        m_pNpc->SetSimulatedHere(true);
        // AddComponent returns the component's index. The tests compare it with GetActiveBehaviour
        // to tell which behaviour is running.
        m_nIdle = m_pNpc->AddComponent(new CGameComponent_Static(SNpcParams()));
        m_pLife = new CGameComponent_Life(100.0f, false);
        m_pNpc->AddComponent(m_pLife);
        m_pFinish = new CNpcComponent_FinishMove(SNpcParams());
        m_nFinish = m_pNpc->AddComponent(m_pFinish);
        // Reset runs after the last component has been added, so that any component that looks for
        // another one finds the full set.
        for (int32_t i = 0; i < m_pNpc->GetComponentCount(); ++i)
            m_pNpc->GetComponent(i)->Reset();
    }
    // The NPC goes first, while the shell, the move table and the pool are still there for its
    // components. The previous shell is restored before m_Shell itself is destroyed with the
    // fixture. m_pLife and m_pFinish must not be used after the first line.
    void TearDown() override
    {
        m_pNpc.reset();
        CGameSession::SetShell(m_pPreviousShell);
        m_pMoves.reset();
        EntityLayerTest::TearDown();
    }
    // Starts the move the way a received event does: the fields are packed into the 19-byte
    // payload and handed to ProcessNetworkEvent, so packing and unpacking are tested as well.
    void Start(int16_t nIndex, int32_t nPlayer = 3601)
    {
        SFinishMoveStartEvent e;
        e.nFinishMove = nIndex;
        e.nPlayer = nPlayer;
        e.aDirection[0] = 1.0f;
        uint8_t payload[19];
        WriteFinishMoveStart(e, payload);
        m_pNpc->ProcessNetworkEvent(CNpcComponent_FinishMove::kEventStart, payload, 19);
    }
    // Sends the hit as it stands before damage is applied and returns it as the components left
    // it. A damage of 0 in the result means the hit was cancelled.
    HitInfo Before(uint8_t nKind, float fDamage)
    {
        HitInfo hit;
        hit.m_nHitKind = nKind;
        hit.m_fDamage = fDamage;
        m_pNpc->SendGameplayMessage(e_MsgLifeBeforeDamage, &hit, int32_t(sizeof(hit)));
        return hit;
    }
    float Life()
    {
        struct
        {
            // Starts at 1 so that a query nobody answers cannot look like a dead NPC in the check
            // for a life of 0 or less.
            float f = 1.0f;
            uint8_t b = 0;
        } q;
        m_pNpc->SendGameplayMessage(e_MsgLifeGet, &q, int32_t(sizeof(q)));
        return q.f;
    }
    testsupport::CTempRunFolder m_Folder;
    std::unique_ptr<CFinishMovesXML> m_pMoves;
    CStatShell m_Shell;
    ISessionShell* m_pPreviousShell = nullptr;
    std::unique_ptr<CGameEntity_Character> m_pNpc;
    CGameComponent_Life* m_pLife = nullptr;
    CNpcComponent_FinishMove* m_pFinish = nullptr;
    int32_t m_nFinish = -1;
    int32_t m_nIdle = -1;
};
} // namespace

TEST_F(FinishMoveTest, AnIndexOutsideTheTableIsIgnored)
{
    // With one move in the table, these are an index below the range, the first one past it, and
    // one far beyond.
    for (int16_t nIndex : {int16_t(-1), int16_t(1), int16_t(300)})
    {
        Start(nIndex);
        EXPECT_NE(m_pNpc->GetBrain()->GetActiveBehaviour(), m_nFinish) << nIndex;
    }
    // Two bytes instead of 19. The valid start that follows shows that the ignored events left
    // nothing behind that blocks a later one.
    m_pNpc->ProcessNetworkEvent(CNpcComponent_FinishMove::kEventStart, "\x01\x00", 2); // short: dropped
    Start(0);
    EXPECT_EQ(m_pNpc->GetBrain()->GetActiveBehaviour(), m_nFinish);
    EXPECT_EQ(m_pFinish->GetBlock().nFinisher, 3601);
}

TEST_F(FinishMoveTest, BulletsDoNothingDuringTheMoveAndTheFinishingBlowKills)
{
    // The same hit is sent before and during the move, so the 0 that follows can be put down to
    // the move alone.
    EXPECT_EQ(Before(8, 10.0f).m_fDamage, 10.0f) << "not protected before the move";
    Start(0);
    ASSERT_EQ(m_pNpc->GetBrain()->GetActiveBehaviour(), m_nFinish);
    EXPECT_EQ(Before(8, 10.0f).m_fDamage, 0.0f) << "a bullet does nothing during the move";
    EXPECT_EQ(Before(43, 10.0f).m_fDamage, 10.0f) << "the finishing blow goes through";

    int32_t aFlags[12] = {};
    aFlags[9] = 1; // the kill event of the NPC's animation
    m_pNpc->SendDrawMessage(e_ComponentMessage_AnimEvent8, aFlags, int32_t(sizeof(aFlags)));
    // The blow is not checked right after the animation message; a few frames run first so that
    // its effects can be carried out.
    Step(5);
    EXPECT_LE(Life(), 0.0f) << "3 x the maximum life";
    // Comparing the whole list also proves that the statistic was raised once and not again in the
    // frames that followed.
    EXPECT_EQ(m_Shell.stats, std::vector<std::string>{"nbFinishMove"});
}

// The animation's blood event spills a burst at the chest of an NPC (types 1000 to 1999); the blood at the
// critical bone needs the bone: without one only the decal drops.
TEST_F(FinishMoveTest, TheBloodEventSpillsABurstAndTheBonesBloodNeedsTheBone)
{
    // The current particle system is global state. It is swapped for the static one and put back
    // on the last line, so an ASSERT added in between would return early and leave the swap in
    // place for later tests.
    CFxParticles* pKept = CFxParticles::GetCurrent();
    CFxParticles* pFx = CFxParticles::GetStatic();
    CFxParticles::SetCurrent(pFx);
    pFx->Clear();
    // Streaks are told apart by their update function, so other particles, such as a decal, do not
    // disturb the count.
    const auto streaks = [pFx]() {
        int32_t n = 0;
        for (int32_t i = 0; i < pFx->GetCount(CFxParticles::e_ListParticles); ++i)
            n += pFx->GetParticle(i)->m_pfnUpdate == &FlashStreakUpdate ? 1 : 0;
        return n;
    };
    Start(0);
    int32_t aFlags[12] = {};
    aFlags[5] = 1; // blood at the critical bone
    m_pNpc->SendDrawMessage(e_ComponentMessage_AnimEvent8, aFlags, int32_t(sizeof(aFlags)));
    EXPECT_EQ(streaks(), 0) << "no critical bone";
    // The bone flag is cleared before the second message; the streaks counted next can then come
    // just from slot 7.
    aFlags[5] = 0;
    aFlags[7] = 1; // blood
    m_pNpc->SendDrawMessage(e_ComponentMessage_AnimEvent8, aFlags, int32_t(sizeof(aFlags)));
    EXPECT_EQ(streaks(), kFlashStreaks);
    pFx->Clear();
    CFxParticles::SetCurrent(pKept);
}

// A cancel carries no data, hence the null payload of size 0. The brain must return to the idle
// behaviour, not merely leave the finishing move.
TEST_F(FinishMoveTest, TheCancelGoesBackToIdle)
{
    Start(0);
    ASSERT_EQ(m_pNpc->GetBrain()->GetActiveBehaviour(), m_nFinish);
    m_pNpc->ProcessNetworkEvent(CNpcComponent_FinishMove::kEventCancel, nullptr, 0);
    EXPECT_EQ(m_pNpc->GetBrain()->GetActiveBehaviour(), m_nIdle);
}

namespace
{
// A stop reaction's presentation half answers message 47 by the life fraction and the tuning threshold.
class HitStoppingPowerFinishTest : public EntityLayerTest
{
protected:
    // Writes a tuning file that sets the life threshold to 25 percent and loads it. If the file
    // cannot be opened, nothing is written and the ASSERT on Load stops the test.
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        const std::string path = m_Folder.File("GeneralVars2.dat");
        if (FILE* f = std::fopen(path.c_str(), "wb"))
        {
            // The literal is split after \xE9 because a hex escape takes in every hex digit that
            // follows: the next "e" would become part of the number. The byte is an accented e in
            // Latin-1, and the text before the colon is the name of the variable.
            std::fputs("Finish moves pourcentage sant\xE9" "e Npc(0-100):25\n", f);
            std::fclose(f);
        }
        ASSERT_TRUE(CFileVar::Load(path.c_str()));
    }
    // The tuning values are shared by the whole program, so they are reset here; otherwise the
    // threshold of 25 would carry over into later tests.
    void TearDown() override
    {
        CFileVar::ResetToDefaults();
        EntityLayerTest::TearDown();
    }
    testsupport::CTempRunFolder m_Folder;
};
} // namespace

// Against the threshold of 25, a life of 30 is refused and 20 is accepted for kinds 2 and 3. Kind
// 1 is refused at 20 as well, so low life alone is not enough.
TEST_F(HitStoppingPowerFinishTest, AStopUnderTheThresholdMayBeFinished)
{
    SNpcParams p;
    p.SetFloat("minPenetrationPower", 0.0f);
    p.SetFloat("penetrationPower", 1.0f);
    p.SetFloat("stoppingPower", 1.0f);
    CTestEntity npc(1000);
    auto* pLife = new CGameComponent_Life(100.0f, false);
    npc.AddComponent(pLife);
    auto* pStop = new CNpcComponent_HitStoppingPower(p);
    npc.AddComponent(pStop);
    struct
    {
        int32_t nKind;
        float fLife;
        uint8_t bExpected;
    } const kCases[] = {{2, 30.0f, 0}, {2, 20.0f, 1}, {3, 20.0f, 1}, {1, 20.0f, 0}};
    for (const auto& c : kCases)
    {
        CNpcComponent_HitStoppingPower::SBlock block;
        block.nKind = c.nKind;
        // The state is fed straight into the presentation halves, without running the gameplay
        // halves. Both the kind and the life are replaced on each pass, so no case depends on the
        // one before it.
        pStop->GetDraw()->ReadState(&block, int32_t(sizeof(block)));
        float fLife = c.fLife;
        pLife->GetDraw()->ReadState(&fLife, int32_t(sizeof(fLife)));
        pLife->GetDraw()->Update();
        // Starts at 0, so permission has to be written by the component; a message left unanswered
        // counts as a refusal.
        uint8_t bCan = 0;
        pStop->GetDraw()->HandleMessage(e_DrawFinishCanStart, &bCan, 1, nullptr);
        EXPECT_EQ(bCan, c.bExpected) << "kind " << c.nKind << ", life " << c.fLife << " %";
    }
}
