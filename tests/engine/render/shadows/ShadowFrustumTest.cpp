#include "engine/render/lights/LightsManager.h"
#include "engine/render/shadows/ShadowRenderer.h"

#include "engine/foundation/memory/LightInstanceList.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/device/DeviceState.h"
#include "engine/scene/world/EngineLight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Raw storage that only supplies a non-null map address. No RenderTargetPoolEntry is ever
// constructed in it, so its members must not be read.
alignas(16) unsigned char s_aFakeEntry[64];
RenderTargetPoolEntry* FakeEntry()
{
    return reinterpret_cast<RenderTargetPoolEntry*>(s_aFakeEntry);
}

struct SViewCall
{
    int32_t m_nView;
    bool m_bSphere;
    float m_fRadius;
};

// Keeps the calls in order so that tests can check which view got which shape. Centres and
// matrices are dropped, and a frustum call is stored with radius 0.
class CRecordingViews : public IShadowViews
{
public:
    void SetViewSphere(int32_t nView, const float* pCentre3, float fRadius) override
    {
        (void)pCentre3;
        m_aCalls.push_back({nView, true, fRadius});
    }
    void SetViewFrustum(int32_t nView, const float* pMatrix16) override
    {
        (void)pMatrix16;
        m_aCalls.push_back({nView, false, 0.0f});
    }
    std::vector<SViewCall> m_aCalls;
};

// Column-vector transform of a point by a 4x4 row-major matrix.
void Transform(const float* m, const float* p, float* pOut)
{
    // Translation sits in elements 3, 7 and 11, so p[3] must be 1 for it to count.
    for (int i = 0; i < 4; ++i)
        pOut[i] = m[i * 4] * p[0] + m[i * 4 + 1] * p[1] + m[i * 4 + 2] * p[2] + m[i * 4 + 3] * p[3];
}

class ShadowFrustumTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (MorvaEngine::GetLevelArena() == nullptr)
        {
            ASSERT_TRUE(MorvaEngine::CreateLevelArena(4u << 20));
        }
        ObjectListClear();
        // Both singletons outlive a test, so what an earlier one left is removed before a new
        // manager is made.
        LightsManager::DestroyInstance();
        ShadowRenderer::StaticDestroy();
        ResetEngineTime();
        // Several frames must have passed, because tests subtract up to 3 from the unsigned frame
        // number and the result mustn't wrap.
        for (int i = 0; i < 10; ++i)
            IncrementFrameNumber(); // frame 9
        m_pManager = LightsManager::GetInstance();
        ShadowRenderer::BeginShadowViews(m_aCamera, &m_views);
    }
    void TearDown() override
    {
        // The renderer was given the fixture's own recorder, so it is detached before the fixture
        // dies.
        ShadowRenderer::BeginShadowViews(nullptr, nullptr);
        LightsManager::DestroyInstance();
        ShadowRenderer::StaticDestroy();
        ObjectListClear();
        ResetEngineTime();
    }
    // A lit, shadowed light drawn in the current frame.
    LightsManagerLight* AddShadowed(int32_t nKind, int32_t nMapSize = 2800)
    {
        auto* pLight = new CMorvaBaseLight();
        pLight->m_nKind = nKind;
        pLight->m_fIntensity = 1.0f;
        pLight->m_fRange = 400.0f;
        // The length is about 0.97 rather than 1, so the matrix code has to normalise the
        // direction itself.
        const float aDirection[4] = {0.3f, -0.9f, 0.2f, 0.0f};
        std::copy(aDirection, aDirection + 4, pLight->m_aDirection);
        const float aPosition[4] = {1234.5f, 800.0f, -777.25f, 1.0f};
        pLight->SetPosition(aPosition);
        const int nId = ObjectListAdd(pLight, 0);
        LightsManagerLight* pRecord = m_pManager->GetLight(nId);
        pRecord->SetLight(pLight);
        pRecord->m_pShadowMap = FakeEntry();
        pRecord->m_nShadowMapWidth = pRecord->m_nShadowMapHeight = nMapSize;
        pRecord->m_nLastDrawnFrame = static_cast<uint32_t>(GetFrameNumber());
        return pRecord;
    }

    // Camera view with its backward axis (third column) tilted.
    float m_aCamera[16] = {1, 0, 0, 0, 0, 0.8f, 0.6f, 0, 0, -0.6f, 0.8f, 0, 0, 0, 0, 1};
    CRecordingViews m_views;
    LightsManager* m_pManager = nullptr;
};
} // namespace

// The box is 3000 units wide over 2800 texels, so two texels cover about 2.142857 units. Whatever
// the shift of the light, the eye's coordinates along the view's side axes must be whole multiples
// of that step, or shadow edges would shimmer as it moves.
TEST_F(ShadowFrustumTest, DirectionalEyeSnapsToTwoTexels)
{
    LightsManagerLight* pRecord = AddShadowed(MorvaEngine::e_LightDirectional);
    const float tx = 2.0f * 3000.0f / 2800.0f;
    EXPECT_NEAR(tx, 2.142857f, 1e-6f);
    for (float fShift : {0.0f, 0.7f, 13.3f, -250.9f})
    {
        pRecord->m_pLight->m_aPosition[0] = 1234.5f + fShift;
        ShadowRenderer::ComputeDirectionalShadowMatrices(pRecord);
        // The view's first two rows are S and V; their translations are the eye's coordinates (negated).
        const float fX = pRecord->m_aView[3] / tx;
        const float fY = pRecord->m_aView[7] / tx;
        EXPECT_NEAR(fX, std::round(fX), 1e-2f) << fShift;
        EXPECT_NEAR(fY, std::round(fY), 1e-2f) << fShift;
    }
    EXPECT_EQ(pRecord->m_fNear, 1.0f);
    EXPECT_EQ(pRecord->m_fFar, 15000.0f);
    // This is 1 / (15000 - 1), the depth scale of an orthographic box from near 1 to far 15000.
    EXPECT_FLOAT_EQ(pRecord->m_aProjection[10], 6.667111e-05f);

    // A point 100 along the light and half the extent along S lands at x = -1 (mirrored), depth 99/14999.
    const float* e = pRecord->m_aEye;
    const float* v = pRecord->m_aView;
    // Rows 0 and 2 of the view are its side and forward axes, so this steps 1500 (half of 3000)
    // sideways and 100 forward from the eye. The depth is then (100 - 1) / 14999, and w stays 1
    // because nothing is divided by distance.
    float p[4] = {e[0], e[1], e[2], 1.0f};
    for (int i = 0; i < 3; ++i)
        p[i] += 100.0f * v[8 + i] + 1500.0f * v[i];
    float clip[4];
    Transform(pRecord->m_aViewProjection, p, clip);
    EXPECT_NEAR(clip[0], -1.0f, 1e-3f);
    EXPECT_NEAR(clip[1], 0.0f, 1e-3f);
    EXPECT_NEAR(clip[2], 99.0f / 14999.0f, 1e-5f);
    EXPECT_NEAR(clip[3], 1.0f, 1e-6f);
}

// The light direction and the camera's backward axis are parallel here. Their cross product is
// zero, and normalising it would fill the matrices with NaN.
TEST_F(ShadowFrustumTest, CameraAlongTheLightStillGivesAFiniteBox)
{
    LightsManagerLight* pRecord = AddShadowed(MorvaEngine::e_LightDirectional);
    float aCamera[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1}; // backward axis (0, 1, 0)
    const float aDown[4] = {0.0f, -1.0f, 0.0f, 0.0f};
    std::copy(aDown, aDown + 4, pRecord->m_pLight->m_aDirection);
    ShadowRenderer::BeginShadowViews(aCamera, &m_views);
    ShadowRenderer::ComputeDirectionalShadowMatrices(pRecord);
    for (float f : pRecord->m_aViewProjection)
        EXPECT_TRUE(std::isfinite(f));
}

// All 24 lights get a number, 10 to 33, and the counter ends at 34, but only 10 to 31 are passed
// to the view table, which makes 22 calls. Even entries are spot cones and report a frustum; odd
// ones are point lights and report a sphere with the light's range as radius.
TEST_F(ShadowFrustumTest, ViewsNumberFromTenAndStopAt31)
{
    std::vector<LightsManagerLight*> records;
    for (int i = 0; i < 24; ++i)
        records.push_back(AddShadowed(i % 2 ? MorvaEngine::e_LightPointShadow : MorvaEngine::e_LightSpotCone));
    ShadowRenderer::UpdateAllShadowViews();
    EXPECT_EQ(ShadowRenderer::GetShadowViewCounter(), 34);
    EXPECT_EQ(records[0]->m_nViewIndex, 10);
    EXPECT_EQ(records[23]->m_nViewIndex, 33);
    ASSERT_EQ(m_views.m_aCalls.size(), 22u); // views 10..31
    EXPECT_EQ(m_views.m_aCalls.back().m_nView, 31);
    EXPECT_FALSE(m_views.m_aCalls[0].m_bSphere);
    EXPECT_TRUE(m_views.m_aCalls[1].m_bSphere);
    EXPECT_EQ(m_views.m_aCalls[1].m_fRadius, 400.0f);
}

TEST_F(ShadowFrustumTest, LightLimitStopsThePassAfterThatManyLitLights)
{
    LightsManagerLight* pDark = AddShadowed(MorvaEngine::e_LightPointShadow);
    pDark->m_pLight->m_fIntensity = 0.0f; // not lit: does not count towards the limit
    std::vector<LightsManagerLight*> records;
    for (int i = 0; i < 12; ++i)
        records.push_back(AddShadowed(MorvaEngine::e_LightPointShadow));
    // Comparisons with NaN are false, so a test written as "greater than zero" would drop this
    // light. It has to take view 10 and use up one of the ten places.
    records[0]->m_pLight->m_fIntensity = std::nanf(""); // not a number: updated and counted
    // Numbers the pass wouldn't give out itself, so an untouched record can be recognised.
    records[10]->m_nViewIndex = 5;
    records[11]->m_nViewIndex = 6;
    ShadowRenderer::UpdateAllShadowViews(10);
    EXPECT_EQ(ShadowRenderer::GetShadowViewCounter(), 20);
    EXPECT_EQ(records[0]->m_nViewIndex, 10);
    EXPECT_EQ(records[9]->m_nViewIndex, 19);
    EXPECT_EQ(records[10]->m_nViewIndex, 5);
    EXPECT_EQ(records[11]->m_nViewIndex, 6);
    EXPECT_EQ(m_views.m_aCalls.size(), 10u);
}

// In frame 9 a shadow last drawn in frame 7 is still updated, while one from frame 6 is not unless
// m_bAlwaysUpdate is set. A render intensity factor of 0 also skips the light. Skipped lights use
// up no number, so the other two get 10 and 11.
TEST_F(ShadowFrustumTest, StaleOrFadedShadowsKeepTheirView)
{
    LightsManagerLight* pFaded = AddShadowed(MorvaEngine::e_LightDirectional);
    LightsManagerLight* pStale = AddShadowed(MorvaEngine::e_LightDirectional);
    LightsManagerLight* pAlways = AddShadowed(MorvaEngine::e_LightDirectional);
    LightsManagerLight* pRecent = AddShadowed(MorvaEngine::e_LightDirectional);
    pFaded->m_fRenderIntensityFactor = 0.0f;
    pFaded->m_nViewIndex = 17;
    pFaded->m_aView[0] = 42.0f;
    const uint32_t nFrame = static_cast<uint32_t>(GetFrameNumber());
    pStale->m_nLastDrawnFrame = nFrame - 3;
    pStale->m_nViewIndex = 18;
    pAlways->m_nLastDrawnFrame = nFrame - 3;
    pAlways->m_bAlwaysUpdate = 1;
    pRecent->m_nLastDrawnFrame = nFrame - 2;
    ShadowRenderer::UpdateAllShadowViews();
    EXPECT_EQ(pFaded->m_nViewIndex, 17);
    EXPECT_EQ(pFaded->m_aView[0], 42.0f);
    EXPECT_EQ(pStale->m_nViewIndex, 18);
    EXPECT_EQ(pAlways->m_nViewIndex, 10);
    EXPECT_EQ(pRecent->m_nViewIndex, 11);
}

TEST_F(ShadowFrustumTest, LightsWithoutMapOrIntensityAreSkipped)
{
    LightsManagerLight* pNoMap = AddShadowed(MorvaEngine::e_LightPointShadow);
    pNoMap->m_pShadowMap = nullptr;
    LightsManagerLight* pDark = AddShadowed(MorvaEngine::e_LightPointShadow);
    pDark->m_pLight->m_fIntensity = 0.0f;
    ShadowRenderer::UpdateAllShadowViews();
    EXPECT_TRUE(m_views.m_aCalls.empty());
    EXPECT_EQ(ShadowRenderer::GetShadowViewCounter(), 10);
}

// With a cone angle of 1 the sphere spot uses tan(0.65), about 0.760, and the cone spot tan(0.5),
// about 0.546. The larger tangent gives the smaller scale and so the wider view.
TEST_F(ShadowFrustumTest, SpotProjectionWidensTheSphereSpot)
{
    struct SCase
    {
        int32_t nKind;
        float fHalfFactor;
    };
    const float aDeviceView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0.0f, 0.6f, 0.8f, 0, 0, 0, 0, 1};
    for (const SCase c : {SCase{MorvaEngine::e_LightSpotSphere, 0.65f}, SCase{MorvaEngine::e_LightSpotCone, 0.5f}})
    {
        LightsManagerLight* pRecord = AddShadowed(c.nKind, 512);
        pRecord->m_pLight->m_fConeAngle = 1.0f;
        ShadowRenderer::ComputeLocalShadowMatrices(pRecord, aDeviceView);
        const float t = std::tan(c.fHalfFactor);
        const float* P = pRecord->m_Drawn.m_aProjection;
        EXPECT_FLOAT_EQ(P[0], -1.0f / t);
        EXPECT_FLOAT_EQ(P[5], 1.0f / t);
        // Near is 1 and far is the range of 400. With P[11] = 1 the depth becomes w, so a distance
        // of 1 gives 0 and a distance of 400 gives 400 / 400 = 1.
        EXPECT_FLOAT_EQ(P[10], 400.0f / 399.0f);
        EXPECT_EQ(P[11], 1.0f);
        EXPECT_FLOAT_EQ(P[14], -400.0f / 399.0f);
        EXPECT_EQ(pRecord->m_Drawn.m_aEye[0], 1234.5f);
        // A point straight ahead at the range maps to depth 1.
        float p[4] = {1234.5f, 800.0f, -777.25f, 1.0f};
        const float* d = pRecord->m_pLight->m_aDirection;
        // The direction isn't unit length, so it is divided by its length to step exactly 400
        // units.
        const float fLen = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int i = 0; i < 3; ++i)
            p[i] += 400.0f * d[i] / fLen;
        float clip[4];
        Transform(pRecord->m_Drawn.m_aViewProjection, p, clip);
        EXPECT_NEAR(clip[2] / clip[3], 1.0f, 1e-4f);
        EXPECT_NEAR(clip[0] / clip[3], 0.0f, 1e-4f);
    }
}

// The device view is passed as null, so the point light path has to work without it.
TEST_F(ShadowFrustumTest, PointLightLooksDownWithIdentityProjection)
{
    LightsManagerLight* pRecord = AddShadowed(MorvaEngine::e_LightPointShadow, 512);
    ShadowRenderer::ComputeLocalShadowMatrices(pRecord, nullptr);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(pRecord->m_Drawn.m_aProjection[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    // Forward row (third) of the view is straight down.
    EXPECT_NEAR(pRecord->m_Drawn.m_aView[9], -1.0f, 1e-6f);
}
