#pragma once
// The camera position of each of the four views of the frame, flagged by the game update before the
// passes that cull by distance read them. A view not flagged this frame answers nothing. Main thread.
#include <cstdint>

inline constexpr int32_t kViewCameraCount = 4;

// Every view unflagged (the game update does it before flagging the frame's views).
void ClearViewCameras();
// Flags view n (0-3) with its camera position; other views are ignored (false).
bool FlagViewCamera(int32_t nView, const float* pPosition3);
// The flagged position of view n; false when the view is not flagged this frame or outside 0-3.
bool GetViewCamera(int32_t nView, float* pOut3);
// Bit n set for each flagged view n.
uint32_t GetViewCameraFlags();
