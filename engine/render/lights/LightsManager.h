#pragma once
// LightsManager: the renderer's registry of per-light render state for the dynamic engine lights of the
// current level (one LightsManagerLight per engine light id), the owner of the three main directional
// lights and of the eased tweens that animate their angles and every light's colour and intensity.
//
// Threads: each field has one writer. The main thread writes everything except what the shadow renderer
// writes on the rendering thread: a record's render view-projection and its drawn shadow (m_Drawn: the
// frame it was drawn in and, for point and spot lights, the matrices made at draw time). Snapshot, on the
// main thread while the rendering thread is idle (the frame hand-off orders it between two drawn frames),
// copies the main thread's view into the render copies and brings the drawn shadow back into the fields
// the main thread reads (the last drawn frame, the point and spot matrices). So no lock guards the records,
// and the main thread's shadow-view update never reads what the rendering thread is writing.
#include <cstdint>

class CMorvaBaseLight;
struct RenderTargetPoolEntry;

// One eased transition of a float. Free when finished is 1.
struct LightTween
{
    float m_fFrom = 0;
    float m_fTo = 0;
    float m_fStartTime = 0; // seconds of engine time
    float m_fEndTime = 0;
    int32_t m_nLight = -1;  // engine light id, or the main-light index for yaw and pitch tweens
    uint8_t m_bFinished = 1;
    CMorvaBaseLight* m_pTarget = nullptr; // the light of m_nLight, found when the tween starts
    uint32_t m_nGeneration = 0;           // the object list's generation then: m_pTarget is valid while it lasts

    bool IsRunning() const { return m_bFinished == 0; }
    // The value at fNow (smoothstep easing); past the end time, or when the tween has no length, the
    // target, and the tween becomes finished.
    float Evaluate(float fNow) { return ValueAt(Factor(fNow)); }
    // The eased factor (0..1) at fNow; negative once the tween is over (it becomes finished).
    float Factor(float fNow);
    // The value for a factor of Factor (the target for a negative one).
    float ValueAt(float s) const { return s < 0.0f ? m_fTo : (1.0f - s) * m_fFrom + s * m_fTo; }
};

// What the rendering thread leaves when it draws a record's shadow map: its own fields, read back by the
// main thread only in LightsManagerLight::Snapshot.
struct LightsManagerDrawnShadow
{
    float m_aEye[4] = {};
    float m_aView[16] = {};
    float m_aProjection[16] = {};                  // projection-setter layout
    float m_aViewProjection[16] = {};              // column-vector form: transpose(projection) x view
    uint32_t m_nFrame = 0;                         // engine frame number of the draw
    uint8_t m_bDrawn = 0;                          // drawn since the last snapshot
    uint8_t m_bMatrices = 0;                       // the matrices above were made (point and spot lights)
};

// The per-light shadow and render record.
struct LightsManagerLight
{
    LightsManagerLight();

    RenderTargetPoolEntry* m_pShadowMap = nullptr; // depth target of the shadow; null = no shadow
    CMorvaBaseLight* m_pLight = nullptr;           // the engine light this record shadows
    float m_aViewProjection[16] = {};              // column-vector form: transpose(projection) x view
    float m_aView[16] = {};
    float m_aProjection[16] = {};                  // projection-setter layout
    float m_fNear = 0;
    float m_fFar = 0;
    // Render copies: written by Snapshot (or the shadow renderer), read by the rendering thread.
    float m_fRenderNear = 0;
    float m_fRenderFar = 0;
    float m_aRenderViewProjection[16] = {};
    float m_aRenderView[16] = {};                  // m_aRenderView and m_aRenderProjection are one block
    float m_aRenderProjection[16] = {};
    float m_aRenderEye[4] = {};
    float m_aRenderDirection[4] = {};
    int32_t m_nRenderViewIndex = 0;
    float m_aEye[4] = {};
    int32_t m_nViewIndex = 0;                      // rasterizer view (10..31) culling the shadow casters
    int32_t m_nShadowMapWidth = 0;                 // pixels, copied from the assigned shadow map
    int32_t m_nShadowMapHeight = 0;
    uint8_t m_bCastsShadows = 1;                   // 0 when the shadow quality setting is 3 (off)
    uint8_t m_bAlwaysUpdate = 0;
    uint8_t m_bCascades = 1;
    float m_fRenderIntensityFactor = 1.0f;
    float m_fIntensityFactor = 1.0f;               // 0..1, set by game code
    float m_fExtent = 3000.0f;                     // world units: a directional light's shadow box
    uint32_t m_nLastDrawnFrame = 0;                // engine frame number of the last shadow draw (main thread's copy)
    LightsManagerDrawnShadow m_Drawn;              // rendering thread

    void SetLight(CMorvaBaseLight* pLight) { m_pLight = pLight; }
    // Rendering thread idle: takes back what the rendering thread drew (the last drawn frame and, for point
    // and spot lights, the eye, view, projection and view-projection made at draw time), then copies the
    // main-thread shadow view into the render copies (not the view-projection).
    void Snapshot();
};

// Stores f as the record's intensity factor when 0 <= f <= 1; other values, NaN included, are ignored.
void SetLightIntensityFactor(LightsManagerLight* pRecord, float f);

class LightsManager
{
public:
    static constexpr int kMaxLights = 500;
    static constexpr int kTweenCount = 30;
    static constexpr int kMainLightCount = 3;
    static constexpr float kMainLightBack = 5000.0f;  // world units behind the shadow focus

    // Constructs the manager on first call.
    static LightsManager* GetInstance();
    // Level close: deletes the manager and clears the singleton (the next level makes a new one).
    static void DestroyInstance();
    static bool HasInstance();

    virtual ~LightsManager() = default;

    // Record of an engine light id; null (logged once per level) for an id outside 0..499.
    LightsManagerLight* GetLight(int32_t nId);
    // Record of main light 0..2; null when its id is -1.
    LightsManagerLight* GetMainLightRecord(int32_t nIndex);
    // The engine lights that have records: ids 0 to the returned count - 1 (the object list's count, at
    // most 500). Lights past the records are ignored, logged once per level.
    int32_t RecordedLightCount();
    // The engine lights of ids 0 to *pCount - 1 (the recorded ones; null where an object is not an engine
    // light). Each id is looked up once while the object list keeps its generation: the list only grows
    // between clears.
    CMorvaBaseLight* const* GetEngineLights(int32_t* pCount);
    // The engine light of an id (null when the object list has none there).
    static CMorvaBaseLight* GetEngineLight(int32_t nId);
    // pCached, found in the object list in generation nGeneration, while the list keeps that generation
    // (it only grows between clears, so the light keeps its id); null once the list was cleared, even when
    // a new light has the old light's address.
    static CMorvaBaseLight* CheckedLight(CMorvaBaseLight* pCached, uint32_t nGeneration);

    // Deferred pass set-up of a level: main lights, the directional shadow map for main light 0, its
    // intensity 1.0.
    void Init();
    void CreateMainLights();

    void SetMainLightYaw(int32_t nIndex, float fAngle, float fDuration);
    void SetMainLightPitch(int32_t nIndex, float fAngle, float fDuration);
    void SetMainLightIntensity(int32_t nIndex, float fIntensity, float fDuration);
    void SetMainLightColour(int32_t nIndex, float fRed, float fGreen, float fBlue, float fDuration);
    // Both drop the request when every entry is busy.
    void StartIntensityTween(int32_t nId, float fIntensity, float fDuration);
    void StartColourTween(int32_t nId, float fRed, float fGreen, float fBlue, float fDuration);
    void ApplyMainLightYaw(int32_t nIndex, float fAngle);
    void ApplyMainLightPitch(int32_t nIndex, float fAngle);

    // Per frame, main thread, in the hand-off's frame preparation: clock, main light placement, tweens.
    void Update();
    // Per frame, main thread, before Update: render copies of every shadowed light that is lit.
    void SnapshotShadowLights();

    int32_t GetMainLightId(int32_t nIndex) const;
    float GetMainLightYaw(int32_t nIndex) const { return m_aMainYaw[nIndex]; }
    float GetMainLightPitch(int32_t nIndex) const { return m_aMainPitch[nIndex]; }
    float GetClock() const { return m_fClock; }

    int32_t m_nLightTargetA = -1;                  // bitmap handles of the light-accumulation targets
    int32_t m_nLightTargetB = -1;
    int32_t m_anGBufferTextures[3] = {-1, -1, -1}; // bound by light volumes as semantics 41, 42, 43
    int32_t m_anMainLightIds[kMainLightCount] = {-1, -1, -1};
    float m_aShadowFocus[4] = {};                  // the main lights sit 5000 units back from it
    float m_aMainYaw[kMainLightCount] = {};        // radians
    float m_aMainPitch[kMainLightCount] = {};
    LightTween m_aYawTweens[kMainLightCount];
    LightTween m_aPitchTweens[kMainLightCount];
    LightTween m_aIntensityTweens[kTweenCount];
    LightTween m_aColourTweens[kTweenCount][3];    // red, green, blue
    LightsManagerLight m_aLights[kMaxLights];
    void* m_pCachedSphereVolume = nullptr;         // first sphere light-volume command of the frame
    void* m_pCachedQuadVolume = nullptr;           // first full-screen light-volume command of the frame

private:
    LightsManager();
    void StartTween(LightTween& tween, float fFrom, float fTo, float fDuration, int32_t nLight) const;
    void ApplyMainLightDirection(int32_t nIndex);

    CMorvaBaseLight* m_apMainLights[kMainLightCount] = {};
    uint32_t m_nMainLightsGeneration = 0;          // the object list's generation of m_apMainLights
    CMorvaBaseLight* m_apEngineLights[kMaxLights] = {}; // GetEngineLights: ids 0..m_nFoundLights - 1
    int32_t m_nFoundLights = 0;
    uint32_t m_nFoundGeneration = 0;               // the object list's generation of those
    float m_fClock = 0;                            // seconds of engine time at the last update
    bool m_bBadIdLogged = false;
};
