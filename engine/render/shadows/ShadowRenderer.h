#pragma once
// ShadowRenderer: process-wide operations over one shared shadow state. Shadow map slots (slot 0 the
// directional map, slots 1 and 2 the shared point and spot map) are handed to light records once; the
// shadow views are computed each frame on the main thread (UpdateShadowView) and the point and spot
// matrices at draw time on the rendering thread.
#include <cstdint>

namespace MorvaEngine
{
struct SDrawItem;
}
struct LightsManagerLight;
struct RenderRecord;
struct RenderTargetPoolEntry;

// Rasterizer views that cull each light's shadow casters. The renderer's view table implements it; views
// above 31 are ignored by the implementation.
class IShadowViews
{
public:
    virtual ~IShadowViews() = default;
    virtual void SetViewSphere(int32_t nView, const float* pCentre3, float fRadius) = 0;
    // Frustum from a column-vector view-projection.
    virtual void SetViewFrustum(int32_t nView, const float* pMatrix16) = 0;
};

class ShadowRenderer
{
public:
    static constexpr int32_t kFirstShadowView = 10;
    static constexpr int32_t kLastView = 31;

    // ---- settings and shadow maps ----
    // Shadow quality 0..3 from the settings file, read at renderer start-up (3 = shadows off).
    static void SetShadowQuality(int32_t nQuality);
    static int32_t GetShadowQuality();
    // Side of the directional map (slot 0) and of the point and spot map (slots 1, 2) for a quality.
    static int32_t DirectionalMapSize(int32_t nQuality);
    static int32_t LocalMapSize(int32_t nQuality);

    // Creates the shared targets in the level's render-target pool (logged "ShadowRenderer::StaticCreate"):
    // a back-buffer-sized and two 0.6-scale colour targets, the directional map (slot 0) and the point and
    // spot map (slots 1 and 2). Runs on the first AssignShadowMap after a level close.
    static void StaticCreate();
    // Sets the record's shadow map to the slot's entry and, when there is one, copies its size. Slots
    // outside 0..2 are refused with a log line.
    static void AssignShadowMap(LightsManagerLight* pRecord, int32_t nSlot);
    static RenderTargetPoolEntry* GetShadowMapSlot(int32_t nSlot);
    static bool IsCreated();
    // Level close (with the pool): drops the shared state.
    static void StaticDestroy();

    // ---- screen targets (rendering thread) ----
    // The full-screen mask target of the directional light, made by the deferred pass set-up.
    static void SetFullScreenShadowTarget(RenderTargetPoolEntry* pEntry);
    // The deferred pass set-up's step: a back-buffer-sized colour target added to the level's pool in use
    // and set as the full-screen mask target. False (logged) when the pool cannot make it.
    static bool CreateFullScreenShadowTarget();
    // Mask target and the two 0.6-scale targets for the record's light; pointers stay null when the pool
    // has no fitting free entry.
    static void AcquireScreenTargets(const LightsManagerLight* pRecord);
    static void ReleaseScreenTargets(const LightsManagerLight* pRecord);
    static RenderTargetPoolEntry* GetShadowMaskTarget();
    static RenderTargetPoolEntry* GetHalfTargetA();
    static RenderTargetPoolEntry* GetHalfTargetB();
    // The screen effects that soften the mask: "CopyShader", "BlurVertical" and "BlurHorizontal" of the
    // screen-effect library unless replaced here (null restores that effect).
    using MaskEffect = int (*)(MorvaEngine::SDrawItem* pItem);
    static void SetMaskEffects(MaskEffect pfnCopy, MaskEffect pfnBlurVertical, MaskEffect pfnBlurHorizontal);
    // Copies the mask into half target A and blurs it through B (rendering thread).
    static void BlurShadowMask();
    // Read by the shadow-caster effects; always 0 here.
    static int32_t GetShadowPassKind();

    // Shadow semantics on a render item's own list.
    static void BindShadowParameters(const LightsManagerLight* pRecord, RenderRecord* pItem);

    // ---- shadow views (main thread, game update) ----
    // The game update's step, once a frame after the camera views: BeginShadowViews with the renderer's
    // view table, then UpdateAllShadowViews with at most nLightLimit lights.
    static void UpdateShadowViewsForFrame(const float* pCameraView16, int32_t nLightLimit);
    // Starts a frame's shadow views: the counter back to 10, the camera's view matrix (row-vector form, as
    // the camera slots keep it: its third column the camera's backward axis; null keeps the last one) and
    // the view table to write (null: the renderer's view table).
    static void BeginShadowViews(const float* pCameraView16, IShadowViews* pViews);
    // Every record with a shadow map whose light is lit (a NaN intensity counts as lit), in engine light
    // id order, up to nLightLimit of them (default: no limit); the records past the limit keep their views.
    static void UpdateAllShadowViews(int32_t nLightLimit = INT32_MAX);
    static void UpdateShadowView(LightsManagerLight* pRecord);
    static void ComputeDirectionalShadowMatrices(LightsManagerLight* pRecord);
    static int32_t GetShadowViewCounter();

    // ---- point and spot matrices (rendering thread, at draw time) ----
    // Eye, view and projection of a point or spot light; pDeviceView16 is the view matrix current on the
    // device (row-vector form: its third row is the camera's backward axis). Writes the eye, view,
    // projection and view-projection of the record's drawn shadow (m_Drawn), which the main thread takes
    // back at the next snapshot.
    static void ComputeLocalShadowMatrices(LightsManagerLight* pRecord, const float* pDeviceView16);
};

// Draws the record's shadow map for this frame (rendering thread): nothing without a shadow map or with
// casts-shadows 0; the cascade path for directional lights.
void RenderShadowMap(LightsManagerLight* pRecord);
void RenderCascadesShadowMap(LightsManagerLight* pRecord);
