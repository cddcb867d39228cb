#pragma once
// The tuning values: 157 named floats read from the text file "GeneralVars2.dat" of the data folder at
// start-up (and again by a debug key), read back by index. Each line "<key>:<value>" sets every value
// whose name begins with the key. Names are compared byte for byte in the program's 8-bit code page
// (Windows-1252). Filled on the main thread, read-only otherwise.
#include <cstdint>

class CFileVar
{
public:
    static constexpr int kCount = 157;
    static constexpr int kLineCapacity = 512;      // characters of one line; a longer line ends the parse
    static constexpr int kChunkBytes = 262144;     // bytes read at a time
    static constexpr int kPathCapacity = 1024;

    // The value of the entry, 1.0 for an index outside 0 to 156.
    static float GetValue(int nIndex);
    // The entry's name (the file's key), null outside the table.
    static const char* GetName(int nIndex);
    // True once a read of the file has set the entry.
    static bool IsFound(int nIndex);

    // Reads the file at that path into the table: values and found flags change in place, each set entry
    // logs "File Var : <name>, Updated = <value>", and every entry never found is reported afterwards. A
    // value that is not a finite float (NaN, infinite, beyond the float range) is logged and not taken.
    // False (with "Can't open file : <path>") when the file cannot be opened.
    static bool Load(const char* pPath);
    // Every entry back to its default value, none found (tests).
    static void ResetToDefaults();
};

// Loads the tuning file of that name from the data search folders (start-up and the reload key); false,
// with a message, when it cannot be opened.
bool LoadTuningFile(const char* pName);

// Clears the tuning state value that start-up resets after the load.
void ClearTuningState();
// Restarts the tuning restart record: its two fields become 1 and 0.
void RestartTuningRecord();

// The tuning state the two calls above keep (main thread).
struct STuningState
{
    int nStateClears = 0;
    int nRestarts = 0;
    int32_t anRestartRecord[2] = {}; // the restart record's two fields
};
const STuningState& GetTuningState();
void ResetTuningState();
