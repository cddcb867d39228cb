#pragma once
// The customisation screen's side of the player's appearance: the appearance asks whether the screen
// (menu 38) is on top of the menu stack, where hair always shows, and hands it the instance its preview
// shows when the local player's character variant changes. The equipment screen (menu 13) shows the same
// instance on its own stage, and the modules screen (menu 34) its weapon's model. Installed by the main game
// object. Main thread.
#include <cstdint>

class CMorvaInstance;

void InstallCustomisationPreview();
void UninstallCustomisationPreview();
// The instance the screen's preview shows, null until a variant was handed over.
CMorvaInstance* GetCustomisationPreviewInstance();

// Where the preview stands: the stage's foot (design point 505, 936.25) at depth 85 in front of camera 0,
// its uniform scale 0.215 of the design height's share of 1080 times the menus' size (0.7 + 0.3 x the
// interface size), its rows the camera's with right and forward reversed, turned by the rotation (radians)
// about the vertical row. False when the camera gives no finite point.
constexpr float kCustomisationPreviewX = 505.0f;
constexpr float kCustomisationPreviewY = 936.25f;
constexpr float kCustomisationPreviewDepth = 85.0f;
constexpr float kCustomisationPreviewScale = 0.215f;
struct SCustomisationPreviewPlacement
{
    float afPosition[3] = {};
    float afOrientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}; // right, up, forward rows
    float fScale = 1.0f;
};
bool PlaceCustomisationPreview(float fRotation, float fInterfaceScale, SCustomisationPreviewPlacement* pOut);

// A menu's 3D stage: the design point under the model's foot, its depth in front of camera 0 and the
// model's scale share; placed as above.
struct SMenuPreviewStage
{
    float fX = 0.0f, fY = 0.0f, fDepth = 0.0f, fScale = 0.0f;
};
constexpr SMenuPreviewStage kCustomisationStage{kCustomisationPreviewX, kCustomisationPreviewY,
                                                kCustomisationPreviewDepth, kCustomisationPreviewScale};
// The equipment screen's character: under design point (520, 950), 85 deep, scale share 0.19.
constexpr SMenuPreviewStage kEquipmentStage{520.0f, 950.0f, 85.0f, 0.19f};
bool PlaceMenuPreview(const SMenuPreviewStage& stage, float fRotation, float fInterfaceScale,
                      SCustomisationPreviewPlacement* pOut);
