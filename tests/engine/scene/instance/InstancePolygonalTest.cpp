// Skinned instance: construction, transfer, destruction with the shared skin, and the playback clock.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/scene/instance/InstancePolygonal.h"
#include "engine/scene/world/Rasterizer.h"
#include "tests/engine/scene/instance/InstanceSkinFixture.h"

namespace
{
// Checks who owns what a skinned instance holds, and how its playback clock turns animation ids,
// speed and frame time into lengths and phases. The helper types count their destructor calls in
// g_nDestroyed, which shows whether a transfer moved ownership or freed something. MakeAnimSkin
// supplies the skins that the tests hand over through SetSkin. The clock tests also create a
// CRasterizer and step it with AdvanceFrame, so every expected time can be worked out by hand.
int g_nDestroyed = 0;

// Deleted through the base pointer an instance holds, so the count rises only if the override
// runs. The attachment and driver below share the counter, so it gives a total, not which object
// died.
struct CCountedMover : CPathMover
{
    ~CCountedMover() override { ++g_nDestroyed; }
};
struct CCountedAttachment : IInstanceAttachment
{
    ~CCountedAttachment() override { ++g_nDestroyed; }
};
struct CCountedDriver : ISkeletonDriver
{
    ~CCountedDriver() override { ++g_nDestroyed; }
    void Evaluate(int32_t, float) override {}
    void Draw() override {}
};

// Gives the one-box skin nAnims animations with ids 0 to nAnims - 1, each with key length 100 and
// the same duration. Durations count 4096ths of a second, so 8192 reads back as 2.0. The table is
// on the heap because m_bAnimsBorrowed is not set here, which leaves it to the skin to free.
SSkinData* MakeAnimSkin(int32_t nAnims, int32_t nDuration4096)
{
    SSkinData* pSkin = MakeBoxSkin({{{0, 0, 0}, {1, 1, 1}}});
    auto* pAnims = new SAnimInfo[static_cast<size_t>(nAnims)];
    for (int32_t i = 0; i < nAnims; ++i)
        pAnims[i] = {100, nDuration4096};
    pSkin->m_nAnimCount = nAnims;
    pSkin->m_pAnims = pAnims;
    return pSkin;
}
}

TEST(InstancePolygonal, FreshInstanceIsAStoppedUnlinkedSkinnedInstance)
{
    CInstance_Polygonal inst;
    EXPECT_EQ(inst.GetKind(), e_InstanceKind_Skinned);
    EXPECT_EQ(inst.m_nGroupMask, ~0u);
    EXPECT_EQ(inst.m_nAnim, 0);
    EXPECT_EQ(inst.m_fAnimSpeed, 0.0f);
    EXPECT_EQ(inst.m_fQueuedSpeed, 0.0f);
    for (int32_t n : inst.m_aQueuedAnim)
        EXPECT_EQ(n, -1);
    EXPECT_EQ(inst.m_nLoopsItself, -1);
    EXPECT_EQ(inst.m_pSkin, nullptr);
    EXPECT_EQ(inst.m_nSector, -1);
    EXPECT_EQ(inst.m_nReserved, 0);
    EXPECT_EQ(inst.m_nColour, 0xFFFFFFFFu);
    EXPECT_TRUE(inst.m_bUseGameTime);
    EXPECT_EQ(inst.m_bAllGroups, 1);
    EXPECT_EQ(inst.m_nExtraZone, -1);
    EXPECT_EQ(inst.m_nLightOverride, -1);
    EXPECT_EQ(inst.m_nPoseCaching, -1);
}

TEST(InstancePolygonal, ResetLeavesSkinAnimationAndBuffersAlone)
{
    CInstance_Polygonal inst;
    inst.SetSkin(MakeAnimSkin(2, 4096));
    inst.m_nEffectCount = 2;
    // The instance owns this array, so the test never deletes it. Reset clears the state of each
    // entry but must keep the array itself, which is read again afterwards.
    inst.m_pEffects = new SInstanceEffect[2]{{0, 0, 3, 1.0f, 2.0f}, {0, 0, 7, 0.0f, 1.0f}};
    inst.m_nAnim = 1;
    inst.m_nSector = 3;
    inst.m_nReserved = 0xF;
    inst.m_fFade = 0.5f;
    inst.Reset();
    EXPECT_EQ(inst.m_nSector, -1);
    EXPECT_EQ(inst.m_nReserved, 0);
    EXPECT_EQ(inst.m_fFade, 0.0f);
    EXPECT_EQ(inst.m_pEffects[0].m_nState, 0);
    EXPECT_EQ(inst.m_pEffects[1].m_nState, 0);
    EXPECT_EQ(inst.m_nAnim, 1);
    ASSERT_NE(inst.m_pSkin, nullptr);
    EXPECT_EQ(inst.m_pSkin->m_nRefCount, 1);
}

TEST(InstancePolygonal, TransferThenDestroyingTheSourceFreesNothing)
{
    // The counter is global and keeps its value between tests, so it has to start again from zero.
    g_nDestroyed = 0;
    // Baseline for both pool checks: unchanged once the source is gone, one higher once the target
    // has returned the node.
    const int32_t nFreeBefore = GetPooledNodeFreeCount();
    auto* pSource = new CInstance_Polygonal;
    SSkinData* pSkin = MakeAnimSkin(3, 8192);
    pSource->SetSkin(pSkin);
    pSource->m_pPathMover = new CCountedMover;
    pSource->m_pAttachment = new CCountedAttachment;
    pSource->m_pDriver = new CCountedDriver;
    pSource->m_nEffectCount = 1;
    pSource->m_pEffects = new SInstanceEffect[1]{{1, 2, 3, 4.0f, 5.0f}};
    pSource->m_pMaterialOverrides = new SMaterialOverride[2]{{1, 2, 3, 0.5f, 9}, {4, 5, 6, 1.5f, 8}};
    pSource->m_pVolumeScriptIds = new int32_t[1]{42};
    SPooledNode* pNode = AcquirePooledNode();
    pNode->m_nValue = 77;
    pSource->m_pPooledNodes = pNode;
    pSource->m_nId = 12;
    pSource->m_nAnim = 2;

    auto* pTarget = new CInstance_Polygonal;
    pSource->TransferTo(pTarget);
    // The source goes before any check, so a pointer left behind in it would show up as a counted
    // destructor, a returned node or a lost skin reference.
    delete pSource;
    EXPECT_EQ(g_nDestroyed, 0);
    EXPECT_EQ(GetPooledNodeFreeCount(), nFreeBefore);
    ASSERT_EQ(pTarget->m_pSkin, pSkin);
    // Still 1 because the source's reference is handed over; the transfer adds none and the
    // source's destructor drops none.
    EXPECT_EQ(pSkin->m_nRefCount, 1);
    EXPECT_EQ(pTarget->m_nId, 12);
    EXPECT_EQ(pTarget->m_nAnim, 2);
    EXPECT_FLOAT_EQ(pTarget->GetAnimDuration(2), 2.0f);
    EXPECT_EQ(pTarget->m_pEffects[0].m_fDuration, 5.0f);
    EXPECT_EQ(pTarget->m_pMaterialOverrides[1].m_nValue, 8);
    EXPECT_EQ(pTarget->m_pVolumeScriptIds[0], 42);
    EXPECT_EQ(pTarget->m_pPooledNodes, pNode);

    delete pTarget;
    EXPECT_EQ(g_nDestroyed, 3);  // mover, attachment and driver, once each
    EXPECT_EQ(GetPooledNodeFreeCount(), nFreeBefore + 1);
    SPooledNode* pAgain = AcquirePooledNode();
    EXPECT_EQ(pAgain->m_nValue, 0);  // returned nodes are cleared
    ReturnPooledNode(pAgain);
}

TEST(InstancePolygonal, OnlyTheLastReferenceDestroysTheSkinAndABorrowedTableSurvives)
{
    // Static storage, so the skin must never delete it; m_bAnimsBorrowed below tells it so.
    static const SAnimInfo aShared[2] = {{10, 4096}, {20, 8192}};
    SSkinData* pSkin = MakeBoxSkin({{{0, 0, 0}, {1, 1, 1}}});
    pSkin->m_bAnimsBorrowed = 1;
    pSkin->m_nAnimCount = 2;
    pSkin->m_pAnims = aShared;
    auto* pA = new CInstance_Polygonal;
    auto* pB = new CInstance_Polygonal;
    pA->SetSkin(pSkin);
    pB->SetSkin(pSkin);
    EXPECT_EQ(pSkin->m_nRefCount, 2);
    delete pA;
    EXPECT_EQ(pSkin->m_nRefCount, 1);
    // Reads the skin after the first owner is gone: 8192 / 4096 = 2 seconds.
    EXPECT_FLOAT_EQ(pB->GetAnimDuration(1), 2.0f);
    delete pB;  // frees the record (the leak checker watches) but not the borrowed table
    EXPECT_EQ(aShared[1].m_nDuration, 8192);
}

TEST(InstancePolygonal, HasAnimationCoversSkinAndMotionCaptureRanges)
{
    const float aMocap[2] = {1.5f, 3.0f};
    // Lives on the stack and is only borrowed through m_pMocap. It is declared before the
    // instance, so it outlives it.
    SMocapSet mocap;
    mocap.m_nAnimCount = 2;
    mocap.m_pDurations = aMocap;
    CInstance_Polygonal bare;
    EXPECT_FALSE(bare.HasAnimation(-1));
    EXPECT_FALSE(bare.HasAnimation(0));

    CInstance_Polygonal inst;
    inst.SetSkin(MakeAnimSkin(3, 4096));
    inst.m_pMocap = &mocap;
    // Skin ids run from 0 to 2, and -1 is the empty animation, present with duration 0 once there
    // is a skin. Motion capture ids start at 1000 and index the durations directly, already in
    // seconds: 1001 reads aMocap[1] = 3.0. Ids on either side of each range must fail.
    const struct
    {
        int32_t m_nAnim;
        bool m_bHas;
        float m_fDuration;
    } aCases[] = {{-2, false, 0.0f}, {-1, true, 0.0f},   {0, true, 1.0f},      {2, true, 1.0f}, {3, false, 0.0f},
                  {999, false, 0.0f}, {1000, true, 1.5f}, {1001, true, 3.0f}, {1002, false, 0.0f}};
    for (const auto& c : aCases)
    {
        EXPECT_EQ(inst.HasAnimation(c.m_nAnim), c.m_bHas) << c.m_nAnim;
        EXPECT_FLOAT_EQ(inst.GetAnimDuration(c.m_nAnim), c.m_fDuration) << c.m_nAnim;
    }
    EXPECT_EQ(inst.GetKeyLength(-1), 0);
    EXPECT_EQ(inst.GetKeyLength(1), 100);
}

// ---- playback clock ----

TEST(PlaybackClock, PlayLengthFollowsSpeedAndRefusesUnknownIds)
{
    CRasterizer raster(64);
    CInstance_Polygonal inst;
    inst.SetSkin(MakeAnimSkin(2, 2 * 4096));
    // An unknown id gives -1 even though the speed is still 0 here.
    EXPECT_EQ(inst.GetPlayLength(5), -1.0f);
    inst.SetAnimSpeed(0.5f);
    EXPECT_FLOAT_EQ(inst.GetPlayLength(1), 4.0f);
    inst.SetAnimSpeed(-1.0f);
    // 2 seconds / -1 = -2. The sign follows the speed, so a negative length alone does not mean an
    // unknown id.
    EXPECT_FLOAT_EQ(inst.GetPlayLength(1), -2.0f);
    EXPECT_EQ(inst.GetPlayLength(-1), 0.0f);  // the empty animation, not 0/0
}

TEST(PlaybackClock, SetPhaseMovesTheOriginAndElapsedReadsIt)
{
    CRasterizer raster(64);
    // The first argument advances real time, the second game time; both clocks now stand at 10.
    raster.AdvanceFrame(10.0f, 10.0f);
    CInstance_Polygonal inst;
    inst.SetSkin(MakeAnimSkin(1, 2 * 4096));
    inst.m_nAnim = 0;
    inst.SetAnimSpeed(1.0f);
    // Half of a 2 second animation at speed 1 is 1 second in, so the origin moves back to 10 - 1 =
    // 9.
    inst.SetPhase(0.5f);
    EXPECT_FLOAT_EQ(inst.m_fAnimOrigin, 9.0f);
    EXPECT_FLOAT_EQ(inst.GetElapsed(), 1.0f);

    // The real-time clock when the instance does not follow the game time.
    raster.AdvanceFrame(2.0f, 0.0f);  // game paused
    EXPECT_FLOAT_EQ(inst.GetElapsed(), 1.0f);
    // The origin stays at 9 and only the clock changes: real time is 10 + 2 = 12, so 3 seconds
    // have elapsed, while game time stopped at 10.
    inst.m_bUseGameTime = false;
    EXPECT_FLOAT_EQ(inst.GetElapsed(), 3.0f);
}

TEST(PlaybackClock, StoppedAnimationKeepsFiniteValues)
{
    CRasterizer raster(64);
    raster.AdvanceFrame(5.0f, 5.0f);
    CInstance_Polygonal inst;
    inst.SetSkin(MakeAnimSkin(1, 4096));
    inst.SetAnimSpeed(2.0f);
    // Stopping after a non-zero speed shows that the queued speed drops to 0 too and keeps nothing
    // of the 2.0.
    inst.SetAnimSpeed(0.0f);
    EXPECT_EQ(inst.m_fQueuedSpeed, 0.0f);
    inst.m_fAnimOrigin = 4.0f;
    // At speed 0 the play length would need a division by zero, so the phase goes into m_fAnimTime
    // and the origin stays put. Elapsed time is still clock minus origin, 5 - 4 = 1.
    inst.SetPhase(0.25f);
    EXPECT_FLOAT_EQ(inst.m_fAnimOrigin, 4.0f);
    EXPECT_FLOAT_EQ(inst.m_fAnimTime, 0.25f);
    EXPECT_TRUE(std::isfinite(inst.GetElapsed()));
    EXPECT_FLOAT_EQ(inst.GetElapsed(), 1.0f);
}
