#pragma once
// The renderer's answers to the scene cameras (SCameraEnvironment of engine/scene/camera/KelvarCamera.h): which
// viewports are active and their pixels, the display's size, aspect and format (its aspect mode), the engine
// clock and the rasterizer's projection convention. Installed once at start-up, after the display and the
// rasterizer. The instances' polylines belong to other code and stay as they were.
void InstallCameraEnvironment();
