#pragma once
// The camera rig's world for tests: every hook answered as an empty session would (no player, no menus,
// not paused, no zones, alone and running); a test overrides what it places.
#include "game/entities/presentation/CameraRig.h"

class CTestCameraRigWorldBase : public CEmptySessionRigWorld
{
};
