#pragma once
// The cloud deltas' two reference saves ("SaveReference.ynm", "SaveReference2.ynm" in the documents folder):
// camp saves written by the game's own camp writer (CCampManager::SaveXML, printed as the save manager
// prints a camp) and enciphered as data files under their own names.
#include <filesystem>
#include <string>

namespace SampleData
{
// The camp save text of reference 0 (a new camp) or 1 (a camp that has been played: level 2 on its way
// to 3). Empty when the camp cannot be made.
std::string ReferenceCampText(int nIndex);
// Writes both references into the folder; false (logged) when one cannot be written.
bool WriteReferenceSaves(const std::filesystem::path& root);
// A character of level 3 kept in the second public character slot of the game's save folder
// ("Save/SaveCharF_Public_slot2.ynm"), enciphered under its name; false (logged) when it cannot be written.
inline constexpr const char* kSampleCharacterSlotFile = "Save/SaveCharF_Public_slot2.sav";
inline constexpr int kSampleCharacterSlot = 1;
bool WriteSampleCharacterSlot(const std::filesystem::path& root);
} // namespace SampleData
