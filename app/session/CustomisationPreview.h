#pragma once
// The customisation screen's side of the player's appearance: the appearance asks whether the screen
// (menu 38) is on top of the menu stack, where hair always shows, and hands it the instance its preview
// shows when the local player's character variant changes. Installed by the main game object. Main thread.
class CMorvaInstance;

void InstallCustomisationPreview();
void UninstallCustomisationPreview();
// The instance the screen's preview shows, null until a variant was handed over.
CMorvaInstance* GetCustomisationPreviewInstance();
