#pragma once
// The static lights that light the frame. A skinned instance whose draw flags ask for lighting takes its best
// static lights once a frame (its light record, from the ring of the level's light system); every distinct
// static light that the records handed out in the frame name shines on the G-buffer as a diffuse point light
// (kind 1): at its place, in its colour, over its range, at intensity 1. The point lights are a small set of
// engine lights made with the level's light system (the object list owns them and deletes them at the level
// close); a frame that names more static lights than the set holds lights the first ones found. A light
// record that names no static light lights nothing. Main thread only.
#include <cstdint>

class CMorvaBaseLight;

namespace StaticLightLamps
{
inline constexpr int32_t kLamps = 8;

// Makes the set (every light dark); false, with a log line, when the object list refuses one (the set keeps
// the others).
bool Create();
// Forgets the set (the object list deletes its lights).
void Release();
// Lights the set from the records handed out since the last call (at most the ring's count of them); the
// set's other lights go dark.
void Update();
// The point light that shines for that static light this frame; null when none does.
const CMorvaBaseLight* FindLampOf(int32_t nStaticLight);
} // namespace StaticLightLamps
