#pragma once
// The game's data folders: up to 8 folder paths (255 characters each, longer ones cut), filled in order;
// the first is the current data folder, which data-relative paths are made from. Start-up registers the
// one data folder. Main thread only.
#include <cstddef>

constexpr int kDataFolderCapacity = 8;

// Appends a folder; false (logged) when all 8 are taken.
bool AddDataFolder(const char* pPath);
// Forgets every folder (start-up, before it registers its own; tests).
void ClearDataFolders();
int GetDataFolderCount();
// dst = the current data folder followed by the file name, both bounded by size; the file name alone
// while no folder is registered. False when the text was cut.
bool MakeDataPath(char* pDest, size_t nSize, const char* pFile);
