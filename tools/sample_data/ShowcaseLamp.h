#pragma once
// The showcase's lamp: a static light of the level's light file, left a light (the script types no object on
// its slot), which the level's script turns up at the level load through the static lights' world events:
// event 70 gives it its colour and range, event 71 its layer mask (the first light list only). The file holds
// it faint and short (the same as the objects' lights); the player who stands before the fire is within the
// script's range and takes it among his static lights.
#include <cstdint>

#include "engine/render/lights/LightFile.h"

class CScriptAssembler;

namespace SampleData
{
inline constexpr uint32_t kShowcaseLampId = 4010;
inline constexpr float kShowcaseLampPosition[3] = {400.0f, 300.0f, -500.0f};
// What the script sets: colour components 0, 1, 2, range, layer mask.
inline constexpr int32_t kShowcaseLampColour[3] = {1, 1, 0};
inline constexpr int32_t kShowcaseLampRange = 600;
inline constexpr uint32_t kShowcaseLampLayers = 1;

// The lamp's record of the light file.
SLightFileRecord ShowcaseLampLight();
// Adds the object whose initialisation turns the lamp up to the showcase's program.
void ShowcaseLampObject(CScriptAssembler& a);
} // namespace SampleData
