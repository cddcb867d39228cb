#pragma once
// The tuning values file ("GeneralVars2.dat") as start-up and the language change use it. The values
// themselves come later; until then a load finds the file and records what it was asked.
#include <cstdint>

// Loads the tuning file of that name through the search folders; false, with a log line, when it cannot
// be found.
bool LoadTuningFile(const char* pName);
// Clears the tuning state value that start-up resets after the load.
void ClearTuningState();

// Restarts the tuning restart record: its two fields become 1 and 0.
void RestartTuningRecord();

// What the tuning file service has been asked so far (main thread).
struct STuningFileRecord
{
    static constexpr int kNameCapacity = 256;
    int nLoadCalls = 0;
    int nLoaded = 0;                     // loads that found their file
    char sLastName[kNameCapacity] = {};  // the name of the last load
    int nStateClears = 0;
    int nRestarts = 0;
    int32_t anRestartRecord[2] = {}; // the restart record's two fields
};
const STuningFileRecord& GetTuningFileRecord();
void ResetTuningFileRecord();
