#pragma once
// The developers' "Cheat modes" dialog and the cheats it sets.
#include <cstdint>

struct SCheatModes
{
    uint8_t bInfiniteLife = 0;
    uint8_t bNoDeathWhenEnergyOver = 0;
    uint8_t bIgnoreHit = 0;
    uint8_t bNoNpcProcess = 0;
    uint8_t bConstantFrameRate = 0;
    int32_t nFrameRate = 200;   // frames per second with a constant frame rate
};

SCheatModes& GetCheatModes();

// Runs the dialog modally over the game window. Without a dialog toolkit the cheats stay as they are.
void RunCheatModesDialog();
int GetCheatModesDialogRuns();
