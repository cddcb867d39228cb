#pragma once
// CKelvarCameraMotion_HandCamera: the third-person follow rig (motion type 9). It keeps the camera at a
// chosen distance behind and above an instance, looks at a point above it, slides round walls with a
// sphere sweep and, when the instance goes out of sight, follows its recent positions (breadcrumbs)
// until it sees it again. The slot's Target camera is aimed at the rig's look-at point every update.
//
// Main thread only.
#include <cstdint>

#include "engine/scene/camera/CameraMotionBase.h"
#include "engine/scene/world/SceneVector.h"

class CInstance_Polygonal;

// The hand-held part of the motion parameters; the game may fill it directly.
struct SHandCameraParams
{
    CInstance_Polygonal* m_pInstance = nullptr;  // followed instance
    int32_t m_nSlot = 0;
    float m_aLookOffset[3] = {};                 // smoothed look point - followed position (written by the rig)
    const SVec3* m_pFollowed = nullptr;          // the instance's live position
    float m_aDirection[3] = {};                  // the rig follows along minus this vector
    int32_t m_nStartCell = -1;                   // -1: looked up
    int32_t m_nMode = 0;                         // 1 hold, 2 climb, for one step
    bool m_bReplace = false;
    bool m_bFast = false;                        // speed factor 7 instead of 3
    bool m_bApproach = false;                    // copied into the rig's fast-approach flag each step
};

class CKelvarCameraMotion_HandCamera : public CKelvarCameraMotion
{
public:
    static constexpr int32_t kBreadcrumbs = 300;
    static constexpr uint32_t kInitTag = 0x494E4954;  // "TINI" as stored bytes

    enum EState : int32_t
    {
        e_Free = 0,
        e_FreeApproach = 1,
        e_Trail = 2,
        e_Held = 3,
        e_ToDestination = 4,
    };

    CKelvarCameraMotion_HandCamera();

    int32_t Update(float fDt, const CameraInput* pInput, CKelvarCameraMotionManager* pManager, float* pOut3) override;
    // Starts the rig at the point for the instance of the parameters (settling it over ten short steps).
    void Init(SHandCameraParams* pParams, const SVec3& point, bool bKeepDirection);
    // Minimum = maximum = preferred distance = fDistance.
    void SetParams(float fDistance, float fHeightOffset, float fTargetHeight);
    void SaveParams();
    void RestoreParams();

    // One step of the rig (the parameter mode, the approach flag, then MainStep).
    void Step(float fDt);
    void MainStep(const SVec3& followed, int32_t nCell, const SVec3& direction);
    // True when nothing that blocks the camera lies on the segment.
    bool CanSee(const SVec3& a, const SVec3& b) const;

    SVec3 m_vTargetLook;             // where the Target camera looks
    float m_fPreferredDistance = 400.0f;
    uint32_t m_nInitTag = 0;
    float m_fBump = 0.0f;            // 0..150
    bool m_bHold = false, m_bClimb = false;
    int32_t m_nStartCell = -1;
    int32_t m_nState = e_Free;
    bool m_bFastApproach = false;
    int32_t m_nOrientFrame = 1;
    SVec3 m_vTrailDirection;
    SVec3 m_vCorrection;
    float m_fStuckTime = 0.0f, m_fBlockedTime = 0.0f;  // seconds
    SVec3 m_aBreadcrumbs[kBreadcrumbs];
    int32_t m_nWrite = 0, m_nRead = 0;
    float m_fStep = 1.0f;
    int32_t m_nPulling = 0;
    float m_fHeightOffset = 100.0f;
    float m_fTargetHeight = 150.0f;
    float m_fMinDistance = 400.0f, m_fMaxDistance = 400.0f;
    float m_fSavedMin = 400.0f, m_fSavedMax = 400.0f, m_fSavedPreferred = 400.0f;
    float m_fSavedHeightOffset = 100.0f, m_fSavedTargetHeight = 150.0f;
    SVec3 m_vDirection;
    SVec3 m_vCamera, m_vPrevCamera;
    SVec3 m_vLookAt, m_vPrevLookAt;
    SVec3 m_vRaised;
    SVec3 m_vVelocity;
    SVec3 m_vDestination;
    bool m_bSettling = false;
    float m_fLookHeight = 0.0f;      // smoothed look height of the orientation frame
    bool m_bHasLookHeight = false;
    bool m_bSmoothing = false;
    float m_aFrame[12] = {};         // the rig's own orientation frame
    SHandCameraParams* m_pParams = nullptr;

private:
    void ClearState();
    void FollowFree();
    void KeepDistance();
    void GuardCrossing();
    void FollowTrail();
    void Replace();
    void Orient();
    int32_t Probe();
    void Slide();
    void Settle(bool bKeepDirection);
    void PushBreadcrumb(const SVec3& p);
};
