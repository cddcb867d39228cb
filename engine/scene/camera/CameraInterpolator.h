#pragma once
// CKelvarInterpolator: eases a point from a fixed start towards a target read live through a pointer,
// either at a speed (units per second) or over a duration with one of four curves. The cameras use it
// for their position, fov and target transitions.
#include <cstdint>

class CKelvarInterpolator
{
public:
    enum EMode : int32_t
    {
        e_ModeDuration = 0,
        e_ModeSpeed = 1,
    };
    enum ECurve : int32_t
    {
        e_CurveLinear = 0,
        e_CurveExponential = 1,
        e_CurveLogarithmic = 2,
        e_CurveEased = 3,
    };
    enum EState : int32_t
    {
        e_StateIdle = 0,
        e_StateRunning = 1,
        e_StateFinished = 2,
    };

    void Reset();
    void StartBySpeed(float fSpeed, int32_t nCurve, const float* pStart, const float* pTarget);
    // A duration below 0.0001 s starts finished: the first step writes the target and returns 0.
    void StartByDuration(float fDuration, int32_t nCurve, const float* pStart, const float* pTarget);
    // Advances by dt seconds and writes the point; returns the state it reports: 0 idle, 1 running,
    // 2 finished in this step.
    int32_t Step(float fDt, float* pOut);
    // The curve's value at t in 0..1; an unknown curve logs and gives 0.
    float ApplyCurve(float t) const;

    int32_t GetState() const { return m_nState; }

    float m_fElapsed = 0.0f;           // seconds
    float m_fDurationOrSpeed = 0.0f;   // seconds, or units per second in speed mode
    int32_t m_nMode = e_ModeDuration;
    int32_t m_nCurve = e_CurveLinear;
    float m_aStart[3] = {0, 0, 0};
    const float* m_pTarget = nullptr;  // 3 floats read live; null = none
    float m_aDelta[3] = {0, 0, 0};     // target - start at the last step, scaled by the curve
    float m_fDistance = 0.0f;          // |delta| in speed mode
    int32_t m_nState = e_StateIdle;
};
