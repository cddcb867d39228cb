// The particle pool: fixed lists that refuse when full, records updated, drawn and aged once a pass, dying
// with their death callback in the pass that finds them at their life, the last record moving into a dead
// one's slot and processed in the same pass, nothing ageing while the game is paused, and the level's clear.
#include "game/fx/pools/FxParticles.h"

#include "engine/render/frame/views/Viewports.h"
#include "game/fx/FxManager.h"
#include "game/fx/screen/FxScreenEffects.h"
#include "tests/engine/render/FrameFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// What the callbacks saw, in order: the tag (first payload value) and the age at each update; deaths.
struct SPoolLog
{
    std::vector<std::pair<int32_t, float>> updates;
    // Kept in the order the callbacks ran, which shows how records changed slots during a pass.
    std::vector<int32_t> deaths;
};
SPoolLog s_PoolLog; // main thread

// Laid over the record's own payload, so the tag travels with the record when the pool moves it to
// another slot. A slot number could not identify a record across a pass.
struct SPoolTag
{
    int32_t nTag;
};

template <class R> void LogUpdate(R* p)
{
    s_PoolLog.updates.emplace_back(FxPayload<SPoolTag>(p)->nTag, p->m_fAge);
}
template <class R> void LogDeath(R* p)
{
    s_PoolLog.deaths.push_back(FxPayload<SPoolTag>(p)->nTag);
}

// Runs the tests on the static pool, emptied before and after each one. A pass also draws, so the
// view bases are reset and a dynamic geometry frame is open before any test calls Update.
class FxParticlePoolTest : public FrameFixture
{
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        ResetBillboardViewBases();
        DynamicGeometry::BeginFrame();
        s_PoolLog = SPoolLog();
        m_pPool->Clear();
    }
    void TearDown() override
    {
        m_pPool->Clear();
        // The frame is ended only while its buffer is still mapped, so that it is not ended twice.
        if (DynamicGeometry::IsMapped())
            DynamicGeometry::EndFrame();
        ViewportReset();
        FrameFixture::TearDown();
    }
    // Makes a particle whose updates and death are logged under the given tag. Returns null when
    // the list is full, and the age is left as the pool set it.
    SFxParticle* Particle(int32_t nTag, float fLife)
    {
        SFxParticle* p = m_pPool->AllocParticle();
        if (p)
        {
            p->m_fLife = fLife;
            FxPayload<SPoolTag>(p)->nTag = nTag;
            p->m_pfnUpdate = &LogUpdate<SFxParticle>;
            p->m_pfnDeath = &LogDeath<SFxParticle>;
        }
        return p;
    }
    // Fills in the position, size, texture and colour too, because a pass draws sprites as well as
    // updating them. No death callback is set, so the deaths in the log come from particles.
    SFxSprite* Sprite(int32_t nTag, float fLife)
    {
        SFxSprite* p = m_pPool->AllocSprite();
        if (p)
        {
            p->m_fLife = fLife;
            FxPayload<SPoolTag>(p)->nTag = nTag;
            p->m_vPos[0] = p->m_vPos[1] = p->m_vPos[2] = 0.0f;
            p->m_fSize = 10.0f;
            p->m_nTexture = -1;
            p->m_nTransparency = 4;
            p->m_Color[0] = p->m_Color[1] = p->m_Color[2] = p->m_Color[3] = 255;
            p->m_pfnUpdate = &LogUpdate<SFxSprite>;
        }
        return p;
    }
    // Drawing moves the write offset forward, so a larger value after a pass shows that something
    // was drawn.
    static uint32_t WrittenBytes() { return DynamicGeometry::GetWriteOffset(); }

    CFxParticles* m_pPool = CFxParticles::GetStatic();
};

TEST_F(FxParticlePoolTest, EachListRefusesOneRecordPastItsCapacityUntilOneDies)
{
    struct SCase
    {
        CFxParticles::EList eList;
        int32_t nCapacity;
    };
    const SCase aCases[] = {{CFxParticles::e_ListParticles, 10000},
                            {CFxParticles::e_ListSprites, 1000},
                            {CFxParticles::e_ListOriented, 1000}};
    for (const SCase& k : aCases)
    {
        m_pPool->Clear();
        // The three record types differ, so the lambda hands back the address of the life, the one
        // field this test sets. Null means that the list refused.
        auto alloc = [this, &k]() -> float* {
            if (k.eList == CFxParticles::e_ListParticles)
                if (SFxParticle* p = m_pPool->AllocParticle())
                    return &p->m_fLife;
            if (k.eList == CFxParticles::e_ListSprites)
                if (SFxSprite* p = m_pPool->AllocSprite())
                    return &p->m_fLife;
            if (k.eList == CFxParticles::e_ListOriented)
                if (SFxOrientedSprite* p = m_pPool->AllocOrientedSprite())
                    return &p->m_fLife;
            return nullptr;
        };
        for (int32_t i = 0; i < k.nCapacity; ++i)
        {
            float* pLife = alloc();
            ASSERT_NE(pLife, nullptr) << k.eList << " record " << i;
            *pLife = i == 0 ? 0.0f : 10.0f; // the first dies at the next pass
        }
        EXPECT_EQ(alloc(), nullptr) << "list " << k.eList << " is full";
        EXPECT_EQ(m_pPool->GetCount(k.eList), k.nCapacity);
        // Only record 0, with life 0, ends here; the others reach age 0.1 of 10. The particle list
        // goes from 10000 to 9999.
        m_pPool->Update(0.1f);
        EXPECT_EQ(m_pPool->GetCount(k.eList), k.nCapacity - 1);
        EXPECT_NE(alloc(), nullptr) << "room again after a death";
    }
}

TEST_F(FxParticlePoolTest, ARecordIsUpdatedWithTheAgeBeforeTheFrameAndDiesInThePassThatFindsItAtItsLife)
{
    // Updated at ages 0, 0.1 and 0.2. The fourth pass finds it at 0.3, past 0.25, and ends it
    // without another update.
    Particle(1, 0.25f);
    // In the first pass record 2 dies in slot 1 and record 4 moves there from the end. It dies
    // too, then record 3 moves in and dies, hence the order 2, 4, 3.
    Particle(2, 0.0f);  // never updated
    Particle(3, -1.0f); // never updated
    SFxParticle* pNan = Particle(4, 1.0f);
    // Every ordered comparison with NaN is false. The record therefore dies only if the pool keeps
    // records whose age is below their life; a test for age >= life would keep it for ever.
    pNan->m_fAge = std::nanf("");
    for (int i = 0; i < 4; ++i)
        m_pPool->Update(0.1f);
    const std::vector<std::pair<int32_t, float>> expected = {{1, 0.0f}, {1, 0.1f}, {1, 0.2f}};
    ASSERT_EQ(s_PoolLog.updates.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(s_PoolLog.updates[i].first, expected[i].first);
        EXPECT_NEAR(s_PoolLog.updates[i].second, expected[i].second, 1e-6f);
    }
    // Records 2, 3 and 4 die in the first pass (the last record moves into each dead slot), 1 in the fourth.
    EXPECT_EQ(s_PoolLog.deaths, (std::vector<int32_t>{2, 4, 3, 1}));
    EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListParticles), 0);
}

TEST_F(FxParticlePoolTest, WhilePausedEveryRecordIsUpdatedAndDrawnButNoneAges)
{
    // With a life of 0.1, a single ordinary pass of 0.1 s would use up either record. A step of 0
    // must leave both at age 0.
    Particle(1, 0.1f);
    Sprite(2, 0.1f);
    const uint32_t nBefore = WrittenBytes();
    for (int i = 0; i < 3; ++i)
        m_pPool->Update(0.0f);
    EXPECT_EQ(s_PoolLog.updates.size(), 6u) << "both records, three passes";
    EXPECT_GT(WrittenBytes(), nBefore) << "the sprite is drawn";
    EXPECT_TRUE(s_PoolLog.deaths.empty());
    EXPECT_EQ(m_pPool->GetParticle(0)->m_fAge, 0.0f);
    EXPECT_EQ(m_pPool->GetSprite(0)->m_fAge, 0.0f);
}

TEST_F(FxParticlePoolTest, TheLastRecordMovesIntoADeadSlotAndEveryLiveRecordIsProcessedOncePerPass)
{
    Particle(1, 0.05f); // dies in the second pass
    Particle(2, 1.0f);
    Particle(3, 1.0f);
    m_pPool->Update(0.1f);
    // Drops the three updates of the first pass, so what follows belongs to the second pass alone.
    s_PoolLog.updates.clear();
    // Record 1 is found at age 0.1, past its 0.05. Record 3 takes slot 0 and the list shrinks to
    // two, so slot 1 is the last one visited and record 3 is not met again at its old place.
    m_pPool->Update(0.1f);
    ASSERT_EQ(s_PoolLog.deaths, std::vector<int32_t>{1});
    ASSERT_EQ(s_PoolLog.updates.size(), 2u);
    EXPECT_EQ(s_PoolLog.updates[0].first, 3) << "record 3 moved into slot 0 and was processed there";
    EXPECT_EQ(s_PoolLog.updates[1].first, 2);
    EXPECT_EQ(FxPayload<SPoolTag>(m_pPool->GetParticle(0))->nTag, 3);
}

// A death that leaves a successor in the same list.
void SpawnSuccessor(SFxParticle* p)
{
    LogDeath(p);
    // The dying record still holds its slot while its callback runs, so the successor is added at
    // the end of the list. In a full list the allocation gives null and there is no successor.
    if (SFxParticle* pNext = CFxParticles::GetStatic()->AllocParticle())
    {
        pNext->m_fLife = 1.0f;
        FxPayload<SPoolTag>(pNext)->nTag = 99;
        pNext->m_pfnUpdate = &LogUpdate<SFxParticle>;
    }
}

TEST_F(FxParticlePoolTest, ASuccessorSpawnedByADeathTakesTheDeadSlotAndIsProcessedInTheSamePass)
{
    SFxParticle* p = Particle(1, 0.0f);
    p->m_pfnDeath = &SpawnSuccessor;
    Particle(2, 1.0f);
    // When record 1 dies the list is 1, 2, 99. The last record, 99, moves into slot 0 and is
    // updated there, then record 2 in slot 1: three records less one leaves two.
    m_pPool->Update(0.1f);
    EXPECT_EQ(s_PoolLog.deaths, std::vector<int32_t>{1});
    ASSERT_EQ(s_PoolLog.updates.size(), 2u);
    EXPECT_EQ(s_PoolLog.updates[0].first, 99) << "moved from the end into slot 0";
    EXPECT_EQ(s_PoolLog.updates[1].first, 2);
    EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListParticles), 2);
}

TEST_F(FxParticlePoolTest, ALevelSetupDiscardsLiveRecordsWithoutTheirDeathsAndMakesThePoolCurrent)
{
    // The current pool is shared by the whole process, so it is remembered here and put back at
    // the end.
    CFxParticles* pKept = CFxParticles::GetCurrent();
    // Cleared first, so that the later check can only pass if ResetForLevel sets the pool itself.
    CFxParticles::SetCurrent(nullptr);
    Particle(1, 5.0f);
    Sprite(2, 5.0f);
    CFxManager::Get().ResetForLevel();
    EXPECT_EQ(CFxParticles::GetCurrent(), CFxParticles::GetStatic());
    CFxManager::Get().Init(nullptr);
    EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListParticles), 0);
    EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListSprites), 0);
    EXPECT_TRUE(s_PoolLog.deaths.empty());
    CFxManager::Get().Release();
    CFxParticles::SetCurrent(pKept);
}

TEST_F(FxParticlePoolTest, TheEffectUpdateMovesTheParticlesByTheEffectDeltaTime)
{
    CFxParticles* pKept = CFxParticles::GetCurrent();
    CFxParticles::SetCurrent(m_pPool);
    Particle(1, 10.0f);
    CFxManager& fx = CFxManager::Get();
    // SetFrameTime only stores the step; the pool's pass runs when Update is called.
    fx.SetFrameTime(0.5f, false); // the frame's time alone moves nothing
    EXPECT_TRUE(s_PoolLog.updates.empty());
    fx.Update();
    ASSERT_EQ(s_PoolLog.updates.size(), 1u);
    EXPECT_FLOAT_EQ(m_pPool->GetParticle(0)->m_fAge, 0.5f);
    // The step is again 0.5, but the paused flag makes the pool's pass run with no time: a second
    // update is logged and the age stays at 0.5.
    fx.SetFrameTime(0.5f, true); // paused: updated, not aged
    fx.Update();
    EXPECT_EQ(s_PoolLog.updates.size(), 2u);
    EXPECT_FLOAT_EQ(m_pPool->GetParticle(0)->m_fAge, 0.5f);
    // The manager outlives the test, so its frame time goes back to 0.
    fx.SetFrameTime(0.0f, false);
    CFxParticles::SetCurrent(pKept);
}

TEST_F(FxParticlePoolTest, AnOrientedSpriteKeepsThePreviousOccupantsAngleAndUvMode)
{
    SFxOrientedSprite* p = m_pPool->AllocOrientedSprite();
    ASSERT_NE(p, nullptr);
    // A life of 0 ends the record in the next pass, which frees the slot for the second
    // allocation.
    p->m_fLife = 0.0f;
    p->m_nAngle = 77;
    p->m_nUVMode = 3;
    p->m_nBlendMode = 6;
    m_pPool->Update(0.1f);
    SFxOrientedSprite* q = m_pPool->AllocOrientedSprite();
    ASSERT_EQ(q, p) << "the same slot";
    // Allocation does not reset these two fields, so code that needs a certain angle or UV mode
    // must set it on every new record.
    EXPECT_EQ(q->m_nAngle, 77);
    EXPECT_EQ(q->m_nUVMode, 3);
    EXPECT_EQ(q->m_nBlendMode, 0) << "blend mode is reset";
    EXPECT_FLOAT_EQ(q->m_fFadeDist, 90.0f);
}

TEST_F(FxParticlePoolTest, AFlatQuadLiesOnTheGroundAlongTheDiagonals)
{
    CFxOrientedDesc desc{};
    CFxOrientedDesc::Init(&desc);
    desc.m_vPos[0] = 100.0f, desc.m_vPos[1] = 10.0f, desc.m_vPos[2] = 0.0f;
    desc.m_vNormal[0] = 0.0f, desc.m_vNormal[1] = 1.0f, desc.m_vNormal[2] = 0.0f;
    desc.m_fSize = 20.0f;
    desc.m_nAngle = 0;
    desc.m_nTexture = -1;
    desc.m_nTransparency = 4;
    desc.m_Color[0] = desc.m_Color[1] = desc.m_Color[2] = desc.m_Color[3] = 255;
    desc.m_nBlendMode = 9; // camera-facing only: drawn as mode 0
    const DynamicDraw* pDraw = CFxOrientedDesc::Draw(&desc);
    ASSERT_NE(pDraw, nullptr);
    // Stream 0 holds the positions, three floats for each corner.
    const auto* pos = static_cast<const float*>(DynamicGeometry::Address(pDraw->m_apStreams[0], pDraw->m_aOffsets[0]));
    // Half the size, 10, times the 1/sqrt2 of each diagonal component, about 7.07. E is then (h,
    // 0, h) and F is (h, 0, -h), so P-E-F has x = 100 - 2h, about 85.86, and z = 0.
    const float h = 10.0f / std::sqrt(2.0f);
    // For N = (0, 1, 0) the helper axis (1, 0, 1) gives S = (1, 0, -1)/sqrt2 and T = S x N = (1, 0, 1)/sqrt2;
    // corners P-E-F, P-E+F, P+E-F, P+E+F with E along T and F along S.
    const float aExpected[4][3] = {{100 - 2 * h, 10, 0}, {100, 10, -2 * h}, {100, 10, 2 * h}, {100 + 2 * h, 10, 0}};
    for (int v = 0; v < 4; ++v)
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(pos[3 * v + i], aExpected[v][i], 1e-3f) << "corner " << v << " axis " << i;
    // The height is checked again with a margin ten times tighter than for the corners.
    for (int v = 0; v < 4; ++v)
        EXPECT_NEAR(pos[3 * v + 1], 10.0f, 1e-4f) << "flat";
}
} // namespace
