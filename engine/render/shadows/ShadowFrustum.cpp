// Shadow views: the texel-snapped orthographic box of directional lights (main thread, game update), the
// rasterizer views that cull each light's casters, and the point and spot matrices (rendering thread).
//
// View matrices and view-projections act on column vectors (translation in the fourth column); projections
// are kept in the transposed layout the device's projection setter takes, so a view-projection is
// transpose(projection) x view.
#include "engine/render/shadows/ShadowRenderer.h"

#include "engine/foundation/math/EngineMatrix.h"
#include "engine/foundation/memory/LightInstanceList.h"
#include "engine/foundation/debug/Log.h"
#include "engine/render/device/DeviceState.h"
#include "engine/render/lights/LightsManager.h"
#include "engine/render/frame/views/RenderViews.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/world/EngineLight.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The renderer's view table.
class CRenderViewTable final : public IShadowViews
{
public:
    void SetViewSphere(int32_t nView, const float* pCentre3, float fRadius) override
    {
        ::SetViewSphere(nView, pCentre3, fRadius);
    }
    void SetViewFrustum(int32_t nView, const float* pMatrix16) override { ::SetViewFrustum(nView, pMatrix16); }
};
CRenderViewTable s_renderViewTable;

// The instances' light masks name these views.
static_assert(ShadowRenderer::kFirstShadowView == CMorvaInstance::kFirstLightView &&
              ShadowRenderer::kLastView == CMorvaInstance::kLastLightView);

// Main thread, game update.
int32_t s_nShadowViewCounter = ShadowRenderer::kFirstShadowView;
float s_aCameraBack[3] = {0.0f, 0.0f, 1.0f}; // third column of the camera's view matrix
IShadowViews* s_pViews = nullptr;           // not owned
bool s_bViewOverflowLogged = false;

constexpr float kDirectionalNear = 1.0f;
constexpr float kDirectionalFar = 15000.0f;
constexpr float kEyeBack = 50.0f; // world units the directional eye moves back along the camera's axis

void Cross3(float* pOut, const float* a, const float* b)
{
    const float r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    std::memcpy(pOut, r, sizeof(r));
}

float Normalise3(float* v)
{
    const float fLength = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (fLength > 0.0f)
        for (int i = 0; i < 3; ++i)
            v[i] /= fLength;
    return fLength;
}

void Transpose44(float* pOut, const float* m)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            pOut[i * 4 + j] = m[j * 4 + i];
}

void Identity44(float* m)
{
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// transpose(projection) x view into the view-projection.
void StoreViewProjection(float* pOut, const float* pProjection, const float* pView)
{
    float aColumnProjection[16];
    Transpose44(aColumnProjection, pProjection);
    Matrix44Multiply(pOut, aColumnProjection, pView);
}

// The light of a record; its position and direction as 4 floats.
CMorvaBaseLight* RecordLight(const LightsManagerLight* pRecord)
{
    return pRecord ? pRecord->m_pLight : nullptr;
}
} // namespace

void ShadowRenderer::BeginShadowViews(const float* pCameraView16, IShadowViews* pViews)
{
    s_nShadowViewCounter = kFirstShadowView;
    s_pViews = pViews ? pViews : &s_renderViewTable;
    if (pCameraView16)
    {
        s_aCameraBack[0] = pCameraView16[2];
        s_aCameraBack[1] = pCameraView16[6];
        s_aCameraBack[2] = pCameraView16[10];
    }
}

int32_t ShadowRenderer::GetShadowViewCounter()
{
    return s_nShadowViewCounter;
}

void ShadowRenderer::UpdateShadowViewsForFrame(const float* pCameraView16, int32_t nLightLimit)
{
    BeginShadowViews(pCameraView16, nullptr);
    UpdateAllShadowViews(nLightLimit);
}

void ShadowRenderer::UpdateAllShadowViews(int32_t nLightLimit)
{
    if (!LightsManager::HasInstance())
        return;
    LightsManager* pManager = LightsManager::GetInstance();
    const int nCount = pManager->RecordedLightCount();
    int32_t nUpdated = 0;
    for (int nId = 0; nId < nCount && nUpdated < nLightLimit; ++nId)
    {
        LightsManagerLight* pRecord = &pManager->m_aLights[nId];
        if (pRecord->m_pShadowMap && pRecord->m_pLight && pRecord->m_pLight->GetIntensity() != 0.0f)
        {
            UpdateShadowView(pRecord);
            ++nUpdated;
        }
    }
}

void ShadowRenderer::UpdateShadowView(LightsManagerLight* pRecord)
{
    CMorvaBaseLight* pLight = RecordLight(pRecord);
    if (pLight == nullptr)
        return;
    // A shadow not drawn during the last two frames keeps its view (unsigned frame arithmetic).
    const uint32_t nFrame = static_cast<uint32_t>(GetFrameNumber());
    if (!pRecord->m_bAlwaysUpdate && pRecord->m_nLastDrawnFrame < nFrame - 2u)
        return;
    if (!(pRecord->m_fRenderIntensityFactor > 0.0f))
        return;

    pRecord->m_nViewIndex = s_nShadowViewCounter++;
    const bool bViewExists = pRecord->m_nViewIndex <= kLastView;
    if (!bViewExists && !s_bViewOverflowLogged)
    {
        // Its casters are then not culled by a view of their own.
        LogPrintf("ShadowRenderer: more than %d shadow views in a frame, view %d is not set\n",
                  kLastView - kFirstShadowView + 1, pRecord->m_nViewIndex);
        s_bViewOverflowLogged = true;
    }

    if (pLight->GetKind() == MorvaEngine::e_LightPointShadow)
    {
        float aPosition[4];
        pLight->GetPosition(aPosition);
        if (bViewExists && s_pViews)
            s_pViews->SetViewSphere(pRecord->m_nViewIndex, aPosition, pLight->GetRange());
        return;
    }
    ComputeDirectionalShadowMatrices(pRecord);
    if (bViewExists && s_pViews)
        s_pViews->SetViewFrustum(pRecord->m_nViewIndex, pRecord->m_aViewProjection);
}

void ShadowRenderer::ComputeDirectionalShadowMatrices(LightsManagerLight* pRecord)
{
    CMorvaBaseLight* pLight = RecordLight(pRecord);
    if (pLight == nullptr || pLight->GetKind() != MorvaEngine::e_LightDirectional)
        return;
    if (pRecord->m_nShadowMapWidth <= 0 || pRecord->m_nShadowMapHeight <= 0)
        return; // no map size to snap to
    const float a = pRecord->m_fExtent;
    const float tx = 2.0f * a / static_cast<float>(pRecord->m_nShadowMapWidth);
    const float ty = 2.0f * a / static_cast<float>(pRecord->m_nShadowMapHeight);

    float L[4];
    pLight->GetDirection(L);
    L[3] = 0.0f;
    if (Normalise3(L) == 0.0f)
        return; // a light without direction has no box
    float U[4] = {s_aCameraBack[0], s_aCameraBack[1], s_aCameraBack[2], 0.0f};
    float S[4] = {0, 0, 0, 0};
    Cross3(S, U, L);
    if (Normalise3(S) < 1e-6f)
    {
        // The camera looks along the light: any side axis across the light will do.
        const float aAlt[3] = {std::fabs(L[0]) < 0.9f ? 1.0f : 0.0f, std::fabs(L[0]) < 0.9f ? 0.0f : 1.0f, 0.0f};
        Cross3(S, aAlt, L);
        Normalise3(S);
    }
    float aPosition[4];
    pLight->GetPosition(aPosition);
    float aEye[4];
    for (int i = 0; i < 4; ++i)
        aEye[i] = aPosition[i] - kEyeBack * U[i];
    float V[4] = {0, 0, 0, 0};
    Cross3(V, L, S);

    float M[16];
    float aTarget[4] = {aEye[0] + L[0], aEye[1] + L[1], aEye[2] + L[2], 0.0f};
    Matrix44LookAt(M, aEye, aTarget, V);

    const float x0 = std::floor(M[3] / tx) * tx;
    const float y0 = std::floor(M[7] / ty) * ty;
    const float z0 = M[11];
    for (int i = 0; i < 4; ++i)
        pRecord->m_aEye[i] = -(z0 * L[i] + x0 * S[i] + y0 * V[i]);

    const float* pEye = pRecord->m_aEye;
    const float aNewTarget[3] = {pEye[0] + L[0], pEye[1] + L[1], pEye[2] + L[2]};
    Matrix44LookAt(pRecord->m_aView, pEye, aNewTarget, V);

    float* P = pRecord->m_aProjection;
    std::memset(P, 0, 16 * sizeof(float));
    const float fDepth = kDirectionalFar - kDirectionalNear;
    P[0] = -2.0f / a;
    P[5] = 2.0f / a;
    P[10] = 1.0f / fDepth;
    P[14] = -1.0f / fDepth;
    P[15] = 1.0f;
    pRecord->m_fNear = kDirectionalNear;
    pRecord->m_fFar = kDirectionalFar;
    StoreViewProjection(pRecord->m_aViewProjection, P, pRecord->m_aView);
}

void ShadowRenderer::ComputeLocalShadowMatrices(LightsManagerLight* pRecord, const float* pDeviceView16)
{
    CMorvaBaseLight* pLight = RecordLight(pRecord);
    if (pLight == nullptr)
        return;
    // The rendering thread's own copy: the main thread takes it back at the next snapshot.
    LightsManagerDrawnShadow& drawn = pRecord->m_Drawn;
    float* pEye = drawn.m_aEye;
    pLight->GetPosition(pEye);
    const int32_t nKind = pLight->GetKind();
    float* P = drawn.m_aProjection;
    float aTarget[4];
    float aUp[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    if (nKind == MorvaEngine::e_LightSpotSphere || nKind == MorvaEngine::e_LightSpotCone)
    {
        float aDirection[4];
        pLight->GetDirection(aDirection);
        for (int i = 0; i < 4; ++i)
            aTarget[i] = pEye[i] + aDirection[i];
        if (pDeviceView16)
        {
            aUp[0] = pDeviceView16[8];
            aUp[1] = pDeviceView16[9];
            aUp[2] = pDeviceView16[10];
        }
        aUp[3] = 0.0f;
        const float f = pLight->GetRange();
        const float n = 1.0f;
        const float fHalf = nKind == MorvaEngine::e_LightSpotSphere ? 0.65f : 0.5f;
        const float t = std::tan(fHalf * pLight->GetConeAngle());
        std::memset(P, 0, 16 * sizeof(float));
        P[0] = -1.0f / t;
        P[5] = 1.0f / t;
        P[10] = f / (f - n);
        P[11] = 1.0f;
        P[14] = -(n * f) / (f - n);
    }
    else
    {
        // Point lights (the paraboloid caster effect maps them) and the kinds that never get a shadow map:
        // the identity projection and a view looking down.
        const float aDown[4] = {pEye[0], pEye[1] - 1.0f, pEye[2], 0.0f};
        std::memcpy(aTarget, aDown, sizeof(aDown));
        aUp[0] = 1.0f;
        aUp[1] = 0.0f;
        Identity44(P);
    }
    Matrix44LookAt(drawn.m_aView, pEye, aTarget, aUp);
    StoreViewProjection(drawn.m_aViewProjection, P, drawn.m_aView);
    drawn.m_bMatrices = 1;
}
