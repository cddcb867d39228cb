#pragma once
// The level editor's orbiting camera: it looks at a target point from a distance, turns around the target
// while the middle mouse button is held, pans with the middle button while the left Alt key is held, zooms
// with the mouse wheel, and jumps back to the first player with the reset key (F). The editor creates one
// when it starts, moves its target with LookAt and updates it each frame; the update drives camera slot 0.
// Main thread only.
#include <cstdint>

#include "engine/scene/world/SceneVector.h"

// One frame of the camera's inputs.
struct SMissionCameraInput
{
    bool bReset = false;        // the reset key is down
    bool bWheelForward = false;
    bool bWheelBack = false;
    bool bMiddle = false;       // the middle button is held
    bool bAlt = false;          // the left Alt key is held
    float fMoveX = 0.0f;        // mouse motion times its sensitivity
    float fMoveY = 0.0f;
};

class CCameraMission
{
public:
    static constexpr float kInitialDistance = 12000.0f;
    static constexpr float kMinZoomDistance = 30.0f;
    static constexpr int32_t kResetScanCode = 0x21; // F
    static constexpr int32_t kLeftAltScanCode = 0x38;

    // Target at the origin, 12,000 units away, field of view 40 degrees, turned by the initial angles.
    CCameraMission();
    // Camera slot 0 lets go of the camera's points.
    virtual ~CCameraMission();
    CCameraMission(const CCameraMission&) = delete;
    CCameraMission& operator=(const CCameraMission&) = delete;

    // Absolute: the eye on the third row of the rotation of the three angles, behind the target. Relative:
    // the current orientation turned by b about the vertical axis, then by the rotation of (a, 0, c) in
    // its own frame; refused (nothing changes) when the view would tip over the vertical. False when
    // refused.
    bool SetAngles(float a, float b, float c, bool bAbsolute);
    // New target and distance; the eye keeps its direction from the target.
    void LookAt(const SVec3& vPoint, float fDistance);
    // The devices' inputs (first mouse, first keyboard), then Step; camera slot 0 then follows the target
    // and eye, which the slot reads live from this camera.
    virtual void Update();
    // One frame of the inputs.
    void Step(const SMissionCameraInput& input);
    // Reads the first mouse and keyboard.
    static SMissionCameraInput ReadDevices();

    const SVec3& GetEye() const { return m_vEye; }
    const SVec3& GetTarget() const { return m_vTarget; }
    float GetDistance() const { return m_fDistance; }
    float GetInitialDistance() const { return m_fInitialDistance; }
    float GetFov() const { return m_fFov; }
    // Rows right, up, forward of the view from the eye to the target.
    void GetOrientation(float* pOut9) const;

private:
    SVec3 m_vEye;
    SVec3 m_vTarget;
    float m_fDistance = kInitialDistance;
    float m_fInitialDistance = kInitialDistance;
    float m_fFov = 40.0f;
    float m_aSlotTarget[3] = {}; // what camera slot 0 follows
    float m_aSlotEye[3] = {};
};
