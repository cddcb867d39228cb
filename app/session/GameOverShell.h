#pragma once
// The game-over screen's view of the game: the penalties of the first local player and the party, the
// level's kind and the raid quest's Elite flag, the return of the players (in the camp beside the building
// nearest the first player, elsewhere at a random spawn point of the level) or of the party to the camp.
// Main thread, once the main game exists.

void InstallGameOverScreen();
void UninstallGameOverScreen();
// The running raid's quest (the quest tracker's) has the Elite flag.
bool IsEliteQuestRunning();
