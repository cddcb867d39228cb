#pragma once
// Connects the player's character save to the save manager (start-up).
void InstallCharacterSaveBridge();
