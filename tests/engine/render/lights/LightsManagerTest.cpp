/*
 * Exercises the light manager against the real engine singletons: the object list, the engine
 * clock, the render target pool and the shadow renderer. A fixture rebuilds that global state
 * before a test body runs, so ids, time and tween entries start fresh. Tests add lights to the
 * object list, request tweens or fill light records, then step the clock and read the results back
 * from the lights. Nothing moves until a step, since requests only book entries and the manager's
 * update applies them. The remaining tests call a record, a tween or the snapshot directly,
 * without a step.
 */
#include "engine/render/lights/LightsManager.h"

#include "engine/foundation/memory/LightInstanceList.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/device/DeviceState.h"
#include "engine/render/frame/passes/RenderTargetPool.h"
#include "engine/render/shadows/ShadowRenderer.h"
#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/world/EngineLight.h"
#include "engine/scene/texture/TextureHandle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// A stand-in pool entry: records only compare its address with null.
alignas(16) unsigned char s_aFakeEntry[64];
RenderTargetPoolEntry* FakeEntry()
{
    return reinterpret_cast<RenderTargetPoolEntry*>(s_aFakeEntry);
}

// Fixture state is global, not per object: the manager, shadow renderer, object list and clock
// outlive a test unless they are reset here. A fatal assertion in SetUp makes gtest skip the test
// body, while TearDown still runs.
class LightsManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The level arena is made once and reused by later tests, as TearDown leaves it in place.
        // The main arena below is requested anew for every test.
        if (MorvaEngine::GetLevelArena() == nullptr)
        {
            ASSERT_TRUE(MorvaEngine::CreateLevelArena(4u << 20));
        }
        ObjectListClear();
        LightsManager::DestroyInstance();
        ShadowRenderer::StaticDestroy();
        // Records read the shadow quality while they are constructed, so it is set before the
        // manager is fetched. This also undoes the value left by a test that changed it.
        ShadowRenderer::SetShadowQuality(1);
        ResetEngineTime();
        ASSERT_TRUE(MorvaEngine::CreateMainArena(1u << 20));
        ASSERT_TRUE(InitBitmapTable(64));
        ASSERT_TRUE(InitTextureHandleTable(64));
        RenderTargetPool::CreateLevelPool();
        m_pManager = LightsManager::GetInstance();
    }
    void TearDown() override
    {
        // The manager and shadow renderer go before the pool, because records hold pointers to
        // pool entries and must not outlive them.
        LightsManager::DestroyInstance();
        ShadowRenderer::StaticDestroy();
        RenderTargetPool::FreeLevelPool();
        ObjectListClear();
        ResetEngineTime();
    }
    // Returns the light's id, which also indexes the manager's record for it. The object list
    // takes ownership and deletes the light when cleared, so tests never delete it.
    int AddLight(float fIntensity, int32_t nKind = MorvaEngine::e_LightPointShadow)
    {
        auto* pLight = new CMorvaBaseLight();
        pLight->m_nKind = nKind;
        pLight->m_fIntensity = fIntensity;
        return ObjectListAdd(pLight, 0);
    }
    // The clock moves first so that the update sees the new time. A step of 0.0 still runs one
    // update, which is enough to finish tweens of zero or negative duration.
    void Step(double fSeconds)
    {
        AdvanceEngineTime(fSeconds);
        m_pManager->Update();
    }
    // Borrowed from the singleton; it is valid until TearDown destroys the instance.
    LightsManager* m_pManager = nullptr;
};
} // namespace

TEST_F(LightsManagerTest, MainLightsStartAtYawMinus170Pitch70)
{
    m_pManager->Init();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m_pManager->GetMainLightId(i), i);
    CMorvaBaseLight* pMain = LightsManager::GetEngineLight(0);
    ASSERT_NE(pMain, nullptr);
    EXPECT_EQ(pMain->GetKind(), MorvaEngine::e_LightDirectional);
    // The direction is (cos pitch * sin yaw, -sin pitch, cos pitch * cos yaw). With cos 70 =
    // 0.3420 and sin 70 = 0.9397, x is 0.3420 * -0.1736 = -0.0594 and z is 0.3420 * -0.9848 =
    // -0.3368. The negative y points the light downwards.
    EXPECT_NEAR(pMain->m_aDirection[0], -0.0594f, 5e-5f);
    EXPECT_NEAR(pMain->m_aDirection[1], -0.9397f, 5e-5f);
    EXPECT_NEAR(pMain->m_aDirection[2], -0.3368f, 5e-5f);
    EXPECT_EQ(pMain->GetIntensity(), 1.0f);
    EXPECT_EQ(LightsManager::GetEngineLight(1)->GetIntensity(), 0.0f);
    LightsManagerLight* pRecord = m_pManager->GetMainLightRecord(0);
    ASSERT_NE(pRecord, nullptr);
    ASSERT_NE(pRecord->m_pShadowMap, nullptr);
    EXPECT_EQ(pRecord->m_pShadowMap, ShadowRenderer::GetShadowMapSlot(0));
    EXPECT_EQ(pRecord->m_pLight, pMain);
    EXPECT_EQ(pRecord->m_nShadowMapWidth, 2800);
    EXPECT_EQ(pRecord->m_nShadowMapHeight, 2800);
    // Of the first two main lights only light 0 gets a shadow map, which the focus test below
    // relies on.
    EXPECT_EQ(m_pManager->GetMainLightRecord(1)->m_pShadowMap, nullptr);
    EXPECT_TRUE(ShadowRenderer::IsCreated());
}

TEST_F(LightsManagerTest, MainLightFollowsTheShadowFocusOnlyWithAShadowMap)
{
    m_pManager->Init();
    CMorvaBaseLight* pMain = LightsManager::GetEngineLight(0);
    CMorvaBaseLight* pSecond = LightsManager::GetEngineLight(1);
    const float aKept[4] = {7, 8, 9, 1};
    // Light 1 has no shadow map, so the update must leave this position alone.
    pSecond->SetPosition(aKept);
    m_pManager->m_aShadowFocus[0] = 100.0f;
    m_pManager->m_aShadowFocus[2] = -50.0f;
    Step(0.1);
    float p[4];
    pMain->GetPosition(p);
    // The light is placed 5000 units back from the focus against its own direction. For x that is
    // 100 - 5000 * -0.0594, about 397.
    for (int c = 0; c < 4; ++c)
        EXPECT_FLOAT_EQ(p[c], m_pManager->m_aShadowFocus[c] - 5000.0f * pMain->m_aDirection[c]) << c;
    pSecond->GetPosition(p);
    EXPECT_EQ(p[0], 7.0f);
    EXPECT_EQ(p[2], 9.0f);
}

TEST_F(LightsManagerTest, TweensEaseAndFinish)
{
    m_pManager->CreateMainLights();
    const int nId = AddLight(0.0f);
    Step(1.0);
    // The start value is the light's current intensity, 0. Halfway through, the result is 0 + (4 -
    // 0) * 0.5 = 2.
    m_pManager->StartIntensityTween(nId, 4.0f, 2.0f); // 1.0 .. 3.0
    CMorvaBaseLight* pLight = LightsManager::GetEngineLight(nId);
    Step(1.0); // t = 0.5 -> s = 0.5
    EXPECT_FLOAT_EQ(pLight->GetIntensity(), 2.0f);
    EXPECT_TRUE(m_pManager->m_aIntensityTweens[0].IsRunning());
    Step(1.5); // past the end
    EXPECT_EQ(pLight->GetIntensity(), 4.0f);
    EXPECT_FALSE(m_pManager->m_aIntensityTweens[0].IsRunning());

    // Duration 0: the target at the next update, entry freed.
    m_pManager->StartIntensityTween(nId, 9.0f, 0.0f);
    Step(0.0);
    EXPECT_EQ(pLight->GetIntensity(), 9.0f);
    EXPECT_FALSE(m_pManager->m_aIntensityTweens[0].IsRunning());

    // Colour: all three components, fourth written as 0.
    pLight->m_aColour[3] = 5.0f;
    // A negative duration puts the end before the start, and it behaves like zero: the target is
    // reached at the next update.
    m_pManager->StartColourTween(nId, 0.2f, 0.4f, 0.6f, -1.0f);
    Step(0.0);
    EXPECT_FLOAT_EQ(pLight->m_aColour[0], 0.2f);
    EXPECT_FLOAT_EQ(pLight->m_aColour[1], 0.4f);
    EXPECT_FLOAT_EQ(pLight->m_aColour[2], 0.6f);
    EXPECT_EQ(pLight->m_aColour[3], 0.0f);

    // An intensity tween on a switched-off light feeds the saved intensity.
    pLight->SwitchOff();
    m_pManager->StartIntensityTween(nId, 3.0f, 0.0f);
    Step(0.0);
    EXPECT_EQ(pLight->GetIntensity(), 0.0f);
    pLight->SwitchOn();
    EXPECT_EQ(pLight->GetIntensity(), 3.0f);
}

TEST_F(LightsManagerTest, EqualStartAndEndGiveTheTarget)
{
    LightTween tween;
    tween.m_fFrom = 1.0f;
    tween.m_fTo = 5.0f;
    tween.m_fStartTime = tween.m_fEndTime = 3.0f;
    tween.m_bFinished = 0;
    // Time 2 lies before both ends, yet the tween finishes at once. An interval of zero length has
    // to be caught before the division by it, or the result would not be a usable number.
    EXPECT_EQ(tween.Evaluate(2.0f), 5.0f);
    EXPECT_EQ(tween.m_bFinished, 1);
}

TEST_F(LightsManagerTest, A31stTweenRequestIsDropped)
{
    const int nId = AddLight(0.0f);
    // Entry i gets target i + 1, so the last entry, 29, aims at 30. All of them drive the same
    // light, as a new request does not replace a running one.
    for (int i = 0; i < LightsManager::kTweenCount; ++i)
        m_pManager->StartIntensityTween(nId, float(i + 1), 10.0f);
    for (int i = 0; i < LightsManager::kTweenCount; ++i)
        ASSERT_TRUE(m_pManager->m_aIntensityTweens[i].IsRunning());
    const LightTween last = m_pManager->m_aIntensityTweens[29];
    m_pManager->StartIntensityTween(nId, 99.0f, 10.0f);
    for (const LightTween& tween : m_pManager->m_aIntensityTweens)
        EXPECT_NE(tween.m_fTo, 99.0f);
    EXPECT_EQ(m_pManager->m_aIntensityTweens[29].m_fTo, last.m_fTo);
    // Both run on the same light; the higher entry is applied last.
    Step(20.0);
    // At 20 seconds all the 10-second tweens are past their end and write their targets in entry
    // order, so the light keeps 30 from entry 29.
    EXPECT_EQ(LightsManager::GetEngineLight(nId)->GetIntensity(), 30.0f);
}

TEST_F(LightsManagerTest, RequestsOnUnsetMainLightsAreIgnored)
{
    // Neither Init nor CreateMainLights has run, so the main lights have no ids. The requests must
    // not take up a tween entry.
    m_pManager->SetMainLightYaw(0, 1.0f, 1.0f);
    m_pManager->SetMainLightIntensity(1, 1.0f, 1.0f);
    m_pManager->SetMainLightColour(2, 1.0f, 1.0f, 1.0f, 1.0f);
    m_pManager->StartIntensityTween(-1, 1.0f, 1.0f);
    EXPECT_FALSE(m_pManager->m_aYawTweens[0].IsRunning());
    EXPECT_FALSE(m_pManager->m_aIntensityTweens[0].IsRunning());
    EXPECT_FALSE(m_pManager->m_aColourTweens[0][0].IsRunning());
    EXPECT_EQ(m_pManager->GetMainLightRecord(0), nullptr);
}

TEST_F(LightsManagerTest, MainLightYawTweenTurnsTheLight)
{
    m_pManager->CreateMainLights();
    // Yaw and pitch are separate tweens, and both finish in the same step. Zero for both gives
    // (cos 0 * sin 0, -sin 0, cos 0 * cos 0) = (0, 0, 1).
    m_pManager->SetMainLightYaw(1, 0.0f, 0.0f);
    m_pManager->SetMainLightPitch(1, 0.0f, 0.0f);
    Step(0.5);
    const float* d = LightsManager::GetEngineLight(1)->m_aDirection;
    EXPECT_NEAR(d[0], 0.0f, 1e-6f);
    EXPECT_NEAR(d[1], 0.0f, 1e-6f);
    EXPECT_NEAR(d[2], 1.0f, 1e-6f);
    EXPECT_EQ(m_pManager->GetMainLightYaw(1), 0.0f);
}

TEST_F(LightsManagerTest, IntensityFactorAcceptsOnlyZeroToOne)
{
    LightsManagerLight record;
    // NaN fails every ordered comparison, so a test for "below 0 or above 1" would let it through;
    // the value has to be proved inside the range. A rejected value leaves the earlier 0.25 in
    // place.
    const float aRejected[] = {-0.5f, 1.5f, std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity()};
    SetLightIntensityFactor(&record, 0.25f);
    for (float f : aRejected)
    {
        SetLightIntensityFactor(&record, f);
        EXPECT_EQ(record.m_fIntensityFactor, 0.25f) << f;
    }
    SetLightIntensityFactor(&record, 0.0f);
    EXPECT_EQ(record.m_fIntensityFactor, 0.0f);
    SetLightIntensityFactor(&record, 1.0f);
    EXPECT_EQ(record.m_fIntensityFactor, 1.0f);
}

TEST_F(LightsManagerTest, IdsOutsideTheRecordsAreRefused)
{
    EXPECT_EQ(m_pManager->GetLight(500), nullptr);
    EXPECT_EQ(m_pManager->GetLight(-1), nullptr);
    // There are 500 records, so 499 is the last valid id.
    EXPECT_EQ(m_pManager->GetLight(499), &m_pManager->m_aLights[499]);
}

TEST_F(LightsManagerTest, SnapshotCopiesOnlyShadowedLitLights)
{
    const int nLit = AddLight(1.0f);
    const int nDark = AddLight(0.0f);
    const int nNoMap = AddLight(1.0f);
    // The three records get the same data and differ in one condition each: nDark has a map but no
    // intensity, nNoMap has intensity but no map. Only nLit meets both.
    for (int nId : {nLit, nDark, nNoMap})
    {
        LightsManagerLight* pRecord = m_pManager->GetLight(nId);
        pRecord->SetLight(LightsManager::GetEngineLight(nId));
        pRecord->m_pShadowMap = nId == nNoMap ? nullptr : FakeEntry();
        pRecord->m_aView[5] = 2.0f;
        pRecord->m_aProjection[15] = 3.0f;
        pRecord->m_aViewProjection[0] = 4.0f;
        pRecord->m_nViewIndex = 12;
        pRecord->m_fNear = 1.0f;
        pRecord->m_fFar = 50.0f;
        pRecord->m_aEye[1] = 6.0f;
        pRecord->m_fIntensityFactor = 0.5f;
        // The direction is set on the engine light, not on the record, and the snapshot fetches it
        // from there.
        pRecord->m_pLight->m_aDirection[2] = -1.0f;
    }
    m_pManager->SnapshotShadowLights();
    const LightsManagerLight& lit = *m_pManager->GetLight(nLit);
    EXPECT_EQ(lit.m_aRenderView[5], 2.0f);
    EXPECT_EQ(lit.m_aRenderProjection[15], 3.0f);
    EXPECT_EQ(lit.m_aRenderViewProjection[0], 0.0f); // made by the shadow renderer
    EXPECT_EQ(lit.m_nRenderViewIndex, 12);
    EXPECT_EQ(lit.m_fRenderFar, 50.0f);
    EXPECT_EQ(lit.m_aRenderEye[1], 6.0f);
    EXPECT_EQ(lit.m_aRenderDirection[2], -1.0f);
    EXPECT_EQ(lit.m_fRenderIntensityFactor, 0.5f);
    for (int nId : {nDark, nNoMap})
    {
        // A view index of 0 and a factor of 1 are the untouched defaults; a copy would have left
        // 12 and 0.5.
        EXPECT_EQ(m_pManager->GetLight(nId)->m_nRenderViewIndex, 0) << nId;
        EXPECT_EQ(m_pManager->GetLight(nId)->m_fRenderIntensityFactor, 1.0f) << nId;
    }
}

TEST_F(LightsManagerTest, ShadowQualityOffClearsCastsShadows)
{
    ShadowRenderer::SetShadowQuality(3);
    // The flag is decided in the constructor, so the quality must be set before the record is
    // made. Quality 3 gives 0, quality 2 gives 1.
    LightsManagerLight off;
    EXPECT_EQ(off.m_bCastsShadows, 0);
    ShadowRenderer::SetShadowQuality(2);
    LightsManagerLight on;
    EXPECT_EQ(on.m_bCastsShadows, 1);
}

TEST_F(LightsManagerTest, AClearedObjectListEndsTheTweensOfItsLightsAndRenewsTheLightLookUp)
{
    const int nId = AddLight(1.0f);
    m_pManager->StartIntensityTween(nId, 4.0f, 10.0f);
    m_pManager->StartColourTween(nId, 1.0f, 0.0f, 0.0f, 10.0f);
    int32_t nCount = 0;
    // Fetching the lights before the clear matters: the second fetch then shows that an earlier
    // result is not reused.
    CMorvaBaseLight* const* apLights = m_pManager->GetEngineLights(&nCount);
    ASSERT_EQ(1, nCount);
    EXPECT_EQ(LightsManager::GetEngineLight(nId), apLights[0]);
    // The list is emptied (its lights deleted) and refilled while the manager lives: the tweens' lights are
    // gone, so the tweens end without writing, and the look-up sees the new lights.
    ObjectListClear();
    const int nNew = AddLight(2.0f);
    AddLight(3.0f);
    // One second is well inside the 10-second tweens, so they can only have ended because their
    // light is gone. The new light keeping exactly 2 shows that no tween wrote to it.
    Step(1.0);
    EXPECT_FALSE(m_pManager->m_aIntensityTweens[0].IsRunning());
    EXPECT_FALSE(m_pManager->m_aColourTweens[0][0].IsRunning());
    EXPECT_EQ(2.0f, LightsManager::GetEngineLight(nNew)->GetIntensity());
    apLights = m_pManager->GetEngineLights(&nCount);
    ASSERT_EQ(2, nCount);
    EXPECT_EQ(3.0f, apLights[1]->GetIntensity());
}
