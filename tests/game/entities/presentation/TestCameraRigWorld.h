#pragma once
// The camera rig's world for tests: every hook answered as an empty session would (no player, no menus,
// not paused, no zones, alone and running); a test overrides what it places.
#include "game/entities/presentation/CameraRig.h"

class CTestCameraRigWorldBase : public ICameraRigWorld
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
