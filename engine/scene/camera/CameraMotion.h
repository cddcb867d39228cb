#pragma once
// Camera motions: every camera owns a CKelvarCameraMotionManager holding one object of each of the ten
// motion kinds, the motions' parameter block, the current motion type and the output position where the
// motion wants the camera. Once per update the manager runs the motion of the current type.
//
// Main thread only.
#include <cstdint>

#include "engine/scene/camera/CameraInterpolator.h"
#include "engine/scene/camera/CameraMotionBase.h"
#include "engine/scene/camera/HandHeldCamera.h"
#include "engine/scene/camera/Polyline.h"

class CInstance_Polygonal;
class CKelvarInstance;

// Parameters of the motions; each motion reads only its own part. Zeroed with the camera.
struct SCameraMotionParams
{
    struct
    {
        const float* m_pOrientation = nullptr;  // 9 floats: right, up, forward rows
        float m_aPosition[3] = {};
    } m_Debug;
    struct
    {
        const float* m_pPosition = nullptr;  // followed live
    } m_Fixe;
    struct
    {
        const SPolyline* m_pPath = nullptr;
        const float* m_pTarget = nullptr;
        float m_fSpeed = 0.0f;     // units per second
        int32_t m_nState = 0;      // 0 start, 1 re-aim, 2 gliding
        bool m_bSmooth = false;    // nearest points on the spline through the points
        float m_aNearest[3] = {};
        float m_aCurrent[3] = {};
        CKelvarInterpolator m_Interp;
    } m_Rail;
    struct
    {
        const SPolyline* m_pCameraPath = nullptr;
        const SPolyline* m_pRacePath = nullptr;
        int32_t m_nSlot = 0;
    } m_Race;
    struct
    {
        CInstance_Polygonal* m_pInstance = nullptr;
        int32_t m_nAnim = 0;
        float m_fDuration = 0.0f;  // seconds
        float m_aTarget[3] = {};   // given to the Target camera
    } m_Cinematic;
    struct
    {
        float m_fTargetHeight = 0.0f;
        float m_fCameraHeight = 0.0f;
        float m_fDistance = 0.0f;
        CKelvarInstance* m_pFirst = nullptr;
        CKelvarInstance* m_pSecond = nullptr;
        int32_t m_nSlot = 0;
    } m_Arena;
    SHandCameraParams m_Hand;
    struct
    {
        const SPolyline* m_pPath = nullptr;
        const float* m_pTarget = nullptr;
        float m_aCurrent[3] = {};
        float m_aStart[3] = {};
        float m_fSetBack = 0.0f;
        float m_fMaxPull = 0.0f;
        int32_t m_nState = 0;
        CKelvarInterpolator m_Interp;
        int32_t m_nSegment = 0;
        float m_fBlendTime = 0.0f;  // seconds
    } m_RailPlane;
    struct
    {
        const float* m_pCentre = nullptr;
        float m_fTurnInput = 0.0f;
        float m_aAim[3] = {};
        bool m_bTurning = false;
        bool m_bTurning2 = false;
        bool m_bSnap = false;
        bool m_bCollision = false;
        bool m_bImmediate = false;
        float m_fHeight = 0.0f;
        float m_fDistance = 0.0f;
        float m_fPitch = 0.0f;        // radians
        float m_fTurnRate = 0.0f;     // radians per second per unit of input
        float m_fAimTurnSpeed = 0.0f; // radians per second
        bool m_bFloor = false;
        float m_fFloorHeight = 0.0f;
        int32_t m_nIgnoredSurface = -1;
    } m_Circle;
    struct
    {
        const float* m_pTarget = nullptr;  // followed live
        int32_t m_nSlot = 0;
        float m_aAim[3] = {};
        bool m_bFacing = false;
        float m_fDistanceFactor = 1.0f;
        float m_fHeightFactor = 1.0f;
    } m_Side;
};

class CKelvarCameraMotion_Debug : public CKelvarCameraMotion
{
public:
    int32_t Update(float fDt, const CameraInput* pInput, CKelvarCameraMotionManager* pManager, float* pOut3) override;
};

class CKelvarCameraMotion_Fixe : public CKelvarCameraMotion
{
public:
    int32_t Update(float fDt, const CameraInput* pInput, CKelvarCameraMotionManager* pManager, float* pOut3) override;
};

class CKelvarCameraMotion_Rail : public CKelvarCameraMotion
{
public:
    int32_t Update(float fDt, const CameraInput* pInput, CKelvarCameraMotionManager* pManager, float* pOut3) override;
};

class CKelvarCameraMotion_Race : public CKelvarCameraMotion
{
public:
    int32_t Update(float fDt, const CameraInput* pInput, CKelvarCameraMotionManager* pManager, float* pOut3) override;

    float m_aTarget[3] = {};
    float m_aRacePoint[3] = {};
    float m_aOutput[3] = {};
    bool m_bActive = false;   // set by the game
    float m_fSpeed = 0.0f;
    bool m_bFirstUpdate = true;
    SPathCursor m_Cursor;
};

class CKelvarCameraMotion_RailPlane : public CKelvarCameraMotion
{
public:
    int32_t Update(float fDt, const CameraInput* pInput, CKelvarCameraMotionManager* pManager, float* pOut3) override;
};

class CKelvarCameraMotion_Circle : public CKelvarCameraMotion
{
public:
    int32_t Update(float fDt, const CameraInput* pInput, CKelvarCameraMotionManager* pManager, float* pOut3) override;

    float m_fDistance = 0.0f;   // current distance
    float m_fAngle = 0.0f;      // radians in [0, 2 pi)
    float m_fSideShift = 0.0f;
};

class CKelvarCameraMotion_Cinematic : public CKelvarCameraMotion
{
public:
    int32_t Update(float fDt, const CameraInput* pInput, CKelvarCameraMotionManager* pManager, float* pOut3) override;
};

class CKelvarCameraMotion_ArenaInitiative : public CKelvarCameraMotion
{
public:
    int32_t Update(float fDt, const CameraInput* pInput, CKelvarCameraMotionManager* pManager, float* pOut3) override;

    float m_aTarget[3] = {};
};

class CKelvarCameraMotion_2DCamera : public CKelvarCameraMotion
{
public:
    int32_t Update(float fDt, const CameraInput* pInput, CKelvarCameraMotionManager* pManager, float* pOut3) override;

    void Init(CKelvarCameraMotionManager* pManager, const float* pDirection3);
    // Type 0 camera-target distance, 1 target height, 2 camera height, 3 coefficient (value / 100),
    // 4 front distance, 5 rear distance; value -1 is the default. Kind 0 by speed (amount units per
    // second), 1-3 over amount / 100 s (linear, exponential, logarithmic), another kind at once.
    void SetParam(int32_t nType, float fValue, int32_t nKind, float fAmount);
    void SetLocks(int32_t nBits);
    void Unlock();

    struct SInterpolated
    {
        float m_aValue[3] = {};
        CKelvarInterpolator m_Interp;
        float m_aCurrent[3] = {};
    };
    enum EParam : int32_t
    {
        e_TargetHeight, e_CameraHeight, e_Distance, e_Front, e_Rear, e_Shift, e_ParamCount
    };

    bool m_bStoredFacing = false;
    float m_aSideAxis[3] = {};
    float m_aDirection[3] = {1, 0, 0};
    float m_fRemainder = 0.0f;  // seconds
    bool m_bLockOn = false;
    int32_t m_nLockBits = 0;    // 1 height, 2 horizontal position
    float m_fLockedX = 0.0f, m_fLockedHeight = 0.0f, m_fLockedZ = 0.0f;
    float m_fCoefficient = 0.5f;
    SInterpolated m_aParams[e_ParamCount];
    // Target plus the target height and the front/rear shift: where the side view looks. The followed
    // position is only read.
    float m_aLookPoint[3] = {};

private:
    void Restart(SInterpolated& param, float fValue, int32_t nKind, float fAmount);
};

class CKelvarCameraMotionManager
{
public:
    // Runs the motion of the current type with the input and dt; a type outside 1-10 reports itself and
    // leaves the output unchanged.
    void Update(const CameraInput* pInput, float fDt);
    int32_t GetMotionType() const { return m_nType; }
    void SetMotionType(int32_t nType) { m_nType = nType; }
    CKelvarCameraMotion* GetMotion(int32_t nType);

    SCameraMotionParams m_Params;
    CKelvarCameraMotion_Debug m_Debug;
    CKelvarCameraMotion_Fixe m_Fixe;
    CKelvarCameraMotion_Rail m_Rail;
    CKelvarCameraMotion_Race m_Race;
    CKelvarCameraMotion_RailPlane m_RailPlane;
    CKelvarCameraMotion_Circle m_Circle;
    CKelvarCameraMotion_Cinematic m_Cinematic;
    CKelvarCameraMotion_ArenaInitiative m_Arena;
    CKelvarCameraMotion_HandCamera m_Hand;
    CKelvarCameraMotion_2DCamera m_Side;
    int32_t m_nType = e_Motion_None;
    float m_aOutput[3] = {};
};

// v turned towards t by the coefficient c (the side view's steering).
void RotateTowards(float* v, const float* t, float c);
// Initial circle parameters; the angle becomes the heading of pDirection (kept when null).
void CircleMotionInit(CKelvarCameraMotionManager* pManager, const float* pDirection3);
