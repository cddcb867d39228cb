#pragma once
// What every camera motion shares: the input record of one camera update, the motion types and the base
// class of the motions.
#include <cstdint>

class CKelvarCameraMotionManager;

// Input of one camera update: amounts of 0 or more.
struct CameraInput
{
    enum EAmount : int32_t
    {
        e_Forward, e_Back, e_Right, e_Left, e_Up, e_Down,
        e_YawPlus, e_YawMinus, e_PitchPlus, e_PitchMinus,
        e_Count
    };
    float m_aAmounts[e_Count] = {};
};

enum ECameraMotionType : int32_t
{
    e_Motion_None = 0,
    e_Motion_Debug = 1,
    e_Motion_Fixe = 2,
    e_Motion_Rail = 3,
    e_Motion_Race = 4,
    e_Motion_RailPlane = 5,
    e_Motion_Circle = 6,
    e_Motion_Cinematic = 7,
    e_Motion_ArenaInitiative = 8,
    e_Motion_HandCamera = 9,
    e_Motion_2DCamera = 10,
};

class CKelvarCameraMotion
{
public:
    virtual ~CKelvarCameraMotion() = default;
    // Writes the position where the camera should be; returns 0 (1 when the motion could not run).
    virtual int32_t Update(float fDt, const CameraInput* pInput, CKelvarCameraMotionManager* pManager,
                           float* pOut3) = 0;
};

