#pragma once
// The level's answers to the quest tracker's trigger objectives: the active gameplay triggers
// (game/levels/items/LevelItems.h) and the active movable objects (game/levels/objects/props/MovableObject.h).
// Start-up installs them once. Main thread only.

void InstallQuestTriggers();
