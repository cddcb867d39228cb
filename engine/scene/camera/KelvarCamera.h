#pragma once
// Cameras and the four camera slots (one per local player view; a slot index equals the index of the
// viewport that shows it). A slot holds a Free, a Target and an Instance camera; its mode says which one
// renders it. Each camera is placed by its motion manager and adds its own orientation, a field of view
// with its own interpolation, near and far planes and a position transition. A fifth set of cameras, the
// debug camera, can replace the camera of one slot.
//
// The slots, the debug camera and their state are process-wide and belong to the main thread.
#include <cstdint>

#include "engine/scene/camera/CameraInterpolator.h"
#include "engine/scene/camera/CameraMotion.h"

class CInstance_Polygonal;
class CKelvarInstance;
struct SPolyline;

// What the cameras ask of the display and the level, registered at start-up. Every hook may stay null:
// viewport 0 alone is then active, aspects are 4:3, the clock is the frame context's game time and no
// instance has a polyline.
struct SCameraEnvironment
{
    bool (*m_pViewportActive)(int32_t nViewport) = nullptr;
    // Width / height of the viewport in pixels, or of the display for viewport -1.
    float (*m_pAspect)(int32_t nViewport) = nullptr;
    // The renderer's clock that cinematic cameras follow, seconds.
    float (*m_pClock)() = nullptr;
    // The placed path of an instance, null when it has none.
    const SPolyline* (*m_pPolylineOf)(CKelvarInstance* pInstance) = nullptr;
    // Viewport n in pixels: origin, size, and the origin with its linked viewports' origins added. Without
    // the hook every viewport covers a 640 x 480 display.
    void (*m_pViewportPixels)(int32_t nViewport, float* pX, float* pY, float* pW, float* pH, float* pAbsX,
                              float* pAbsY) = nullptr;
    void (*m_pDisplaySize)(int32_t* pW, int32_t* pH) = nullptr;
    // The renderer's projection convention (0 or 1); 1 without the hook.
    int32_t (*m_pConvention)() = nullptr;
    // Display format (2, 3, 4 select the convention-0 view-scale factors); 0 without the hook.
    int32_t (*m_pDisplayFormat)() = nullptr;
};

struct SCameraViewInput;

class CKelvarCamera
{
public:
    static constexpr int32_t kSlotCount = 4;
    static constexpr float kDefaultFov = 40.0f;
    static constexpr float kFallbackFov = 70.0f;

    CKelvarCamera() = default;
    virtual ~CKelvarCamera() = default;
    CKelvarCamera(const CKelvarCamera&) = delete;
    CKelvarCamera& operator=(const CKelvarCamera&) = delete;

    virtual void Reset();
    virtual void Update(const CameraInput& input, float fDt);

    // ---- one camera ----
    void GetOrientation(float* pOut9) const;
    void GetOrientationTransposed(float* pOut9) const;
    void GetCameraPosition(float* pOut3) const;
    float GetCameraFov() const { return m_fFov; }
    void GetCameraNearFar(float* pNear, float* pFar) const;
    static void SetNearFar(CKelvarCamera* pCamera, float fNear, float fFar);

    float m_fFov = kDefaultFov;        // degrees, used for drawing
    float m_fTargetFov = kDefaultFov;  // degrees, the fov the camera returns to
    float m_aOrientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // right, up, forward rows
    float m_aPosition[3] = {};
    CKelvarCameraMotionManager m_Motion;
    CKelvarInterpolator m_PositionInterp;
    CKelvarInterpolator m_FovInterp;
    float m_fNear = 6.0f;
    float m_fFar = 69500.0f;
    int32_t m_nTransition = 0;  // 0 none, 1 a position transition runs
    float m_aFovGoal[3] = {kDefaultFov, 0, 0};  // the target fov as the fov interpolator reads it

    // ---- slot functions (slot 0-3 first; a slot outside that range logs and does nothing) ----
    static CKelvarCamera* GetActiveCamera(int32_t nSlot);
    static class CKelvarCamera_Free* GetFreeCamera(int32_t nSlot);
    static class CKelvarCamera_Target* GetTargetCamera(int32_t nSlot);
    static class CKelvarCamera_Instance* GetInstanceCamera(int32_t nSlot);
    // The camera that transitions and motion setters act on: Target when the mode is not 0, else Free.
    static CKelvarCamera* GetMotionCamera(int32_t nSlot);
    static void GetPosition(int32_t nSlot, float* pOut3);
    static void GetCameraMatrix(int32_t nSlot, float* pOut9);
    // How far the point lies in front of the slot's camera plane (along its forward row); negative behind.
    static float GetDepthInFront(int32_t nSlot, const float* pPoint3);
    static void GetCameraMatrixTransposed(int32_t nSlot, float* pOut9);
    static void GetNearFar(int32_t nSlot, float* pNear, float* pFar);
    static void GetFov(int32_t nSlot, float* pOutDegrees);
    static void GetTargetPoint(int32_t nSlot, float* pOut3);
    static void GetAspect(int32_t nViewport, float* pOut);
    static void GetAspectMode(int32_t nSlot, int32_t* pOut);
    static void SetAspectMode(int32_t nSlot, int32_t nMode);
    static void IsCurrent(int32_t nSlot, bool* pOut);
    static int32_t GetMode(int32_t nSlot);
    static void SetMode(int32_t nSlot, int32_t nMode);
    static void SetTargetMode(int32_t nSlot, const float* pTarget, float fHeight);
    // Degrees; above 180 or below 0 (or not a number) becomes 70.
    static void SetFov(int32_t nSlot, float fDegrees);
    // Type 0 at speed x; types 1-4 over x seconds with curves 0-3; other types do nothing.
    static void StartTransition(int32_t nSlot, float x, int32_t nType);
    static void StartTargetTransition(int32_t nSlot, float x, int32_t nType);
    static void StartFovTransition(int32_t nSlot, float x, int32_t nType);
    static void SetShakeTimeStep(int32_t nSlot, float fDt);
    static void SetDebugCamera(int32_t nSlot);
    static void ClearDebugCamera();
    static void SetDebugCameraPosition(const float* p3);
    static void UpdateSlot(int32_t nSlot, float fDt);
    static void UpdateAll(float fDt);
    static void ResetAll();
    // The slot's input record (written by its owner).
    static CameraInput* GetSlotInput(int32_t nSlot);
    // The slot; null outside 0-3.
    static class CKelvarCameraSlot* GetSlot(int32_t nSlot);
    static CameraInput* GetDebugInput();
    static struct SDebugCamera& GetDebugCamera();

    static void SetEnvironment(const SCameraEnvironment& env);
    static const SCameraEnvironment& GetEnvironment();

    // ---- motion setters (slot first; each runs the manager once with no input and dt 0) ----
    static void SetDebugMotion(int32_t nSlot, const float* pStart3);
    static void SetFixeMotion(int32_t nSlot, const float* pPosition);
    static void SetRailMotion(int32_t nSlot, const SPolyline* pPath, const float* pTarget, float fSpeed);
    static void SetRaceMotion(int32_t nSlot, const SPolyline* pCameraPath, const SPolyline* pRacePath);
    static void SetRailPlaneMotion(int32_t nSlot, const SPolyline* pPath, const float* pTarget, float fMaxPull,
                                   float fSetBack, float fBlendTime);
    static void SetCircleMotion(int32_t nSlot, const float* pCentre, const float* pAim3, bool bInit);
    static void SetCinematicMotion(int32_t nSlot, CInstance_Polygonal* pInstance, int32_t nAnim);
    static void SetHandCameraMotion(int32_t nSlot, CInstance_Polygonal* pInstance);
    static void Set2DCameraMotion(int32_t nSlot, const float* pTarget, const float* pDirection3, bool bInit);
    static void SetInstanceMode(int32_t nSlot, CInstance_Polygonal* pInstance);
    // Every slot camera that follows the instance takes it up again where it now stands (after the
    // instance was moved in one jump): a hand-held rig starts over behind it, an instance camera drops
    // its running transitions. Cameras following other instances are left alone.
    static void RetargetInstance(const CKelvarInstance* pInstance);

    // ---- views and projections (CameraMath with the slots' cameras, viewports and display) ----
    // What the view of the slot is built from: the debug camera's Free camera when it replaces the slot,
    // else the active camera.
    static void GetViewInput(int32_t nSlot, SCameraViewInput* pOut);
    // Rebuilds the four slot views at most once per frame of the frame context.
    static void UpdateViews();
    static void ProjectToViewport(int32_t nSlot, const float* pPoint3, float* pOut3);
    static void ProjectToScreen(int32_t nSlot, const float* pPoint3, float* pOut2);
    static void UnprojectFromScreen(int32_t nSlot, float fScreenX, float fScreenY, float* pOut3, float fDepth);
    static void BuildViewMatrix(const CKelvarCamera* pCamera, float* pOut16);
    static void BuildPerspective(int32_t nSlot, float* pOut16);
    static void BuildProjection(int32_t nSlot, float* pOut16);
    static void GetProjectionScale(const CKelvarCamera* pCamera, float fWidth, float fHeight, float* pOut3);
    static void GetViewScale(int32_t nSlot, float* pOut3);
    static int32_t GetConvention();

    // ---- script camera commands (world events 500-999) ----
    // The event id, the slot a0 and the further arguments a1, a2, ... (pArgs[0] is a1).
    static void OnWorldEvent(uint32_t nId, int64_t nSlot, const int64_t* pArgs, int32_t nArgCount);
    static void BlockScriptCommands(bool bBlock);
    static bool AreScriptCommandsBlocked();

protected:
    void BaseUpdate(const CameraInput& input, float fDt);
};

class CKelvarCamera_Free : public CKelvarCamera
{
public:
    void Reset() override;
    void Update(const CameraInput& input, float fDt) override;

    float m_fPitch = 0.0f, m_fYaw = 0.0f, m_fRoll = 0.0f;  // radians
};

class CKelvarCamera_Target : public CKelvarCamera
{
public:
    void Reset() override;
    void Update(const CameraInput& input, float fDt) override;

    // Offset of the shake at this evaluation (consumes the pending step).
    void GetShakeOffset(float* pOut3);
    static void StartShake(CKelvarCamera_Target* pCamera, float fDuration, float fAmplitude);
    static void StartDirectionalShake(CKelvarCamera_Target* pCamera, float fDuration, float fAmplitude,
                                      const float* pFactors3);
    static void SetTarget(CKelvarCamera_Target* pCamera, const float* pTarget);
    static void SetTargetOffset(CKelvarCamera_Target* pCamera, const float* pOffset3);
    static void SetAutoFov(CKelvarCamera_Target* pCamera, bool bOn);
    static void SetAutoFovSize(CKelvarCamera_Target* pCamera, float fSize);
    static void SetTargetTransition(CKelvarCamera_Target* pCamera, int32_t nState);

    const float* m_pTarget = nullptr;  // followed live; null = none
    float m_aTargetOffset[3] = {};
    float m_aTargetPoint[3] = {};      // where the camera looks
    float m_aTransitionDest[3] = {};
    int32_t m_nTargetTransition = 0;   // 0 follow, 1 interpolating
    CKelvarInterpolator m_TargetInterp;
    bool m_bAutoFov = false;
    float m_fAutoFovSize = 0.0f;
    float m_fShakeDuration = 0.0f;     // seconds
    float m_fShakeElapsed = 0.0f;
    float m_fShakeStep = 0.0f;         // pending step
    float m_fShakeAmplitude = 0.0f;
    int32_t m_nShakeKind = 0;          // 0 vertical, 1 directional
    float m_fShakeFactor1 = 0.0f, m_fShakeFactor2 = 0.0f;
    float m_aUp[3] = {0, 1, 0};
};

class CKelvarCamera_Instance : public CKelvarCamera
{
public:
    static constexpr float kInstanceFov = 39.97f;

    void Reset() override;
    void Update(const CameraInput& input, float fDt) override;

    CInstance_Polygonal* m_pInstance = nullptr;
};

class CKelvarCameraSlot
{
public:
    CKelvarCamera_Free m_Free;
    CKelvarCamera_Target m_Target;
    CKelvarCamera_Instance m_Instance;
    int32_t m_nMode = 0;        // 0 Free, 1 Target, 2 Instance
    int32_t m_nAspectMode = 0;  // 0 plain, 1 fit, 2 fit with offset
    CameraInput m_Input;
};

struct SDebugCamera
{
    CKelvarCamera_Free m_Free;
    CKelvarCamera_Target m_Target;
    CKelvarCamera_Instance m_Instance;
    int32_t m_nKind = 0;        // which of its cameras is used
    int32_t m_nSlot = -1;       // slot it replaces, -1 none
    CameraInput m_Input;

    CKelvarCamera* Chosen();
};

