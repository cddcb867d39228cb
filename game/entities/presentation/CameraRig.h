#pragma once
// The game's camera in play. CRookfieldCameraKillzone looks down at the local players from a fixed
// heading, keeps their average position in view and changes its distance, pitch and forward offset
// through eased transitions (zoom levels toggled by the player or by the level's zones). Each frame it
// computes the eye and the target that the engine camera of slot 0 follows, and the sound listener's
// placement. The game session creates it; main thread only.
//
// What the rig needs of the game (players, menus, pause, the level's zones, the follower instance) comes
// through ICameraRigWorld, which the game session implements; every query has a neutral default.
#include <cstdint>

#include "engine/scene/world/SceneVector.h"

// A value that eases from one value to another over a time: x = 1 - elapsed / duration, t = 1 - x^2,
// current = from + (to - from) t. An angular value moves the short way round (radians).
struct SEasedValue
{
    float m_fFrom = 0.0f;
    float m_fTo = 0.0f;
    float m_fDuration = 0.0f; // seconds
    float m_fElapsed = 0.0f;  // seconds
    uint8_t m_bActive = 0;
    uint8_t m_bAngular = 0;
    float m_fCurrent = 0.0f;

    void Set(float fValue, bool bAngular);
    void MoveTo(float fTarget, float fDuration);
    void Update(float fDt);
};

// The game's answers to the rig. Player indexes are the session's slots 0..3. The game installs its answers;
// the zoom press and the projection are the rig's own readings of the pads and the engine camera, which a
// test may replace.
class ICameraRigWorld
{
public:
    static constexpr int32_t kPlayerSlots = 4;

    virtual ~ICameraRigWorld() = default;
    // Players in the session (local and remote).
    virtual int32_t GetSessionPlayerCount() const = 0;
    // The slot is in use and its player is not in action state 23.
    virtual bool IsActivePlayer(int32_t nPlayer) const = 0;
    virtual bool PlayerExists(int32_t nPlayer) const = 0;
    virtual bool IsPlayerDead(int32_t nPlayer) const = 0;
    virtual int32_t GetPlayerActionState(int32_t nPlayer) const = 0;
    virtual SVec3 GetPlayerPosition(int32_t nPlayer) const = 0;
    // Unit facing in the horizontal plane.
    virtual SVec3 GetPlayerFacing(int32_t nPlayer) const = 0;
    // Clears the player's render-instance field and resets it with the position flag.
    virtual void ResetPlayerForRecentre(int32_t nPlayer) = 0;
    // Menus hold the game (the session is not ready) or menu 29 is on the menu stack.
    virtual bool AreMenusHoldingCamera() const = 0;
    virtual bool IsGamePaused() const = 0;
    // The position lies in a zone of the level.
    virtual bool IsInZoomZone(const SVec3& vPosition) const = 0;
    // Peer zero of the session, or alone, and the game is running.
    virtual bool IsPeerZeroOrAloneAndRunning() const = 0;
    // The zoom goal (37) was just pressed by player 0 (IsPadZoomJustPressed).
    virtual bool IsZoomJustPressed() const = 0;
    // Screen position of a world point in the 640 x 480 virtual screen of slot 0 (ProjectToCameraScreen).
    virtual void ProjectToScreen(const SVec3& vPoint, float* pOut2) const = 0;
};

// The paddle manager's answer: player 0 just pressed the zoom goal (37).
bool IsPadZoomJustPressed();
// The engine's projection of a world point through camera slot 0 into the 640 x 480 virtual screen;
// (320, 240) without a camera there.
void ProjectToCameraScreen(const SVec3& vPoint, float* pOut2);

// An empty session's answers, a rig's own without the game's (and the tests' base): no player, no menus,
// no zones, alone and running.
class CEmptySessionRigWorld : public ICameraRigWorld
{
public:
    int32_t GetSessionPlayerCount() const override { return 0; }
    bool IsActivePlayer(int32_t) const override { return false; }
    bool PlayerExists(int32_t) const override { return false; }
    bool IsPlayerDead(int32_t) const override { return false; }
    int32_t GetPlayerActionState(int32_t) const override { return 0; }
    SVec3 GetPlayerPosition(int32_t) const override { return {}; }
    SVec3 GetPlayerFacing(int32_t) const override { return {1.0f, 0.0f, 0.0f}; }
    void ResetPlayerForRecentre(int32_t) override {}
    bool AreMenusHoldingCamera() const override { return false; }
    bool IsGamePaused() const override { return false; }
    bool IsInZoomZone(const SVec3&) const override { return false; }
    bool IsPeerZeroOrAloneAndRunning() const override { return true; }
    bool IsZoomJustPressed() const override { return IsPadZoomJustPressed(); }
    void ProjectToScreen(const SVec3& vPoint, float* pOut2) const override { ProjectToCameraScreen(vPoint, pOut2); }
};

class CRookfieldCamera
{
public:
    virtual ~CRookfieldCamera() = default;
    virtual void Refresh(int32_t a) = 0;
    virtual void Update() = 0;
    virtual void Activate(int32_t a, int32_t b) = 0;
    virtual void Recentre(int32_t a, int32_t b, int32_t c) = 0;
    virtual void GetFocus(SVec3* pOut) const = 0;
};

class CRookfieldCameraKillzone : public CRookfieldCamera
{
public:
    static constexpr float kDefaultFov = 36.0f;          // degrees
    static constexpr float kDefaultHeightOffset = -100.0f;
    static constexpr float kDefaultPitch = 0.65798914f;  // radians
    static constexpr float kDefaultDistance = 1390.0f;
    static constexpr float kDefaultForwardOffset = 200.0f;
    static constexpr float kZoomTime = 0.8f;             // seconds
    static constexpr int32_t kZoomGoal = 37;

    // pWorld is not owned and must outlive the rig; null answers every query with its default.
    explicit CRookfieldCameraKillzone(ICameraRigWorld* pWorld);
    ~CRookfieldCameraKillzone() override;
    CRookfieldCameraKillzone(const CRookfieldCameraKillzone&) = delete;
    CRookfieldCameraKillzone& operator=(const CRookfieldCameraKillzone&) = delete;

    void Refresh(int32_t a) override;
    // Once per frame, with the frame time of the frame context (or the one given to SetFrameTime).
    void Update() override;
    void Activate(int32_t a, int32_t b) override;
    void Recentre(int32_t a, int32_t b, int32_t c) override;
    void GetFocus(SVec3* pOut) const override;

    // The frame step used by Update; negative (the default) reads the frame context's frame time.
    void SetFrameTime(float fDt) { m_fFixedDt = fDt; }

    // Below 0 becomes 0. Returns the previous level.
    float SetZoomLevel(float fLevel);
    float ZoomIn() { return SetZoomLevel(1.0f); }
    float GetZoomLevel() const { return m_fZoomLevel; }
    void MovePitch(float fTarget, float fDuration) { m_Pitch.MoveTo(fTarget, fDuration); }
    void MoveDistance(float fTarget, float fDuration) { m_Distance.MoveTo(fTarget, fDuration); }
    void MoveFov(float fTarget, float fDuration) { m_Fov.MoveTo(fTarget, fDuration); }
    float GetPitch() const { return m_Pitch.m_fCurrent; }
    float GetDistance() const { return m_Distance.m_fCurrent; }
    float GetForwardOffset() const { return m_ForwardOffset.m_fCurrent; }
    float GetFov() const { return m_fFov; }
    void SetFocusOverride(const SVec3* pPosition) { m_pFocusOverride = pPosition; }
    void SetZoomFactor(float fFactor) { m_fZoomFactor = fFactor; }
    void SetFollowerInstance(int32_t nInstanceId) { m_nFollowerId = nInstanceId; }
    void GetTarget(SVec3* pOut) const;
    const float* GetTargetPointer() const { return m_aTarget; }
    void GetEye(SVec3* pOut) const;
    // Right, up and forward vectors, then the position.
    void GetListener(float* pOut12) const;
    // Gives the sound manager's first listener this placement (nothing without a sound manager).
    void PlaceSoundListener() const;
    int32_t GetActivePlayerCount() const { return m_nActivePlayers; }
    // The session's players that are not dead.
    int32_t CountLivingPlayers() const;

    int32_t m_nCloseCamera = 0;

private:
    void UpdateZoneZoom();
    void UpdatePlayerZoom();
    void SmoothMultiPlayerFocus(float fDt);
    float ScreenEdgeWeight(const SVec3& vStep) const;

    ICameraRigWorld* m_pWorld; // the game's, or an empty session's when none is given
    float m_fFocusHeight = 0.0f;   // smoothed
    float m_fFov = kDefaultFov;
    float m_fHeightOffset = kDefaultHeightOffset;
    float m_fPitch = kDefaultPitch;
    float m_fDistance = kDefaultDistance;
    float m_fZoomLevel = 0.0f;     // 0..1
    SEasedValue m_Fov, m_HeightOffset, m_Heading, m_Pitch, m_Distance, m_ForwardOffset;
    SVec3 m_vFocus;
    SVec3 m_vDirection;            // unit vector of the heading
    float m_aEye[3] = {};          // followed live by camera slot 0's fixed motion
    float m_aTarget[3] = {};       // followed live by camera slot 0's target
    SVec3 m_vSmoothedFocus, m_vViewPoint, m_vFocusCopy;
    const SVec3* m_pFocusOverride = nullptr;
    float m_fZoomFactor = 1.0f;
    int32_t m_nFollowerId = -1;
    int32_t m_nActivePlayers = 0;
    uint8_t m_bZoneZoom = 0;
    float m_aListener[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    float m_fFixedDt = -1.0f;
};

// The process-wide speeds of the multi-player smoothing ("SPEED_TARGET", "SPEED_SPEED").
float GetCameraSpeedTarget();
float GetCameraSpeedSpeed();
void ResetCameraSpeeds();
// Distance of the listener from the target toward the eye ("Sound Camera Dist from target"), 50.
void SetListenerDistanceFromTarget(float fDistance);

// The close-camera switch of the session's rig (the last rig created that still exists).
void SetCloseCamera(int32_t nFlag);
bool IsCloseCamera();
CRookfieldCameraKillzone* GetSessionCameraRig();
// The session's players that are not dead (0 without a rig).
int32_t CountLivingPlayers();
