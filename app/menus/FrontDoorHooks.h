#pragma once
// The front door's screens (start game, local game, character slot choice) reach the main game, the save
// layer and the game session through the hooks installed here.
void InstallFrontDoorHooks();
