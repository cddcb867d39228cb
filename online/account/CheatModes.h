#pragma once
// The developers' "Cheat modes" dialog (resource 130) and the cheats it sets: OK reads the five check
// boxes and the frame rate, Cancel leaves them, Reset clears and "Set all cheat" sets three of them.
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

// The dialog's resource and controls.
enum ECheatDialog : int32_t
{
    e_CheatDialogResource = 130,
    e_CheatOk = 1,
    e_CheatCancel = 2,
    e_CheatReset = 3,
    e_CheatSetAll = 4,
    e_CheatInfiniteLife = 1014,
    e_CheatConstantFrameRate = 1015,
    e_CheatFrameRate = 1016,
    e_CheatNoDeathWhenEnergyOver = 1022,
    e_CheatIgnoreHit = 1023,
    e_CheatNoNpcProcess = 1024,
};

SCheatModes& GetCheatModes();

// Runs the dialog modally (platform/dialog/ModalDialog.h); returns 1 for OK, 2 for Cancel. Without a display it
// answers Cancel and the cheats stay as they are.
int32_t RunCheatModesDialog();
int GetCheatModesDialogRuns();
