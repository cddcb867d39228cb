#pragma once
// Writes the sample resource files into <data folder>/Layer1 (see main.cpp for the list). Each file
// written is printed on the standard output; false when one cannot be written or a suffix is malformed.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One "Local_PC" file per language suffix (".eng" when none is given).
bool WriteResourceSamples(const std::string& sDataFolder, const std::vector<std::string>& suffixes);
// A language suffix is a dot and three characters: ".eng".
bool IsLanguageSuffix(const std::string& s);

// The sample texts: each a text-id name of the sample headers ("Common.h" for the common bank's texts,
// "Local.h" for the language banks') and its text, which the bank holds as a data block at the name's id.
struct SSampleText
{
    const char* pName;
    const char* pText;
};
inline constexpr SSampleText kSampleCommonTexts[] = {{"TXT_FILTER_ALL", "All"}, {"TXT_FILTER_WEAPONS", "Weapons"}};
inline constexpr SSampleText kSampleLocalTexts[] = {{"TXT_LOCAL_TITLE", "Rookfield"}};
// The names and packed ids of the common (bank 1) or local (bank 0) sample texts, in the order above.
std::vector<std::pair<std::string, int32_t>> SampleTextIds(bool bCommon);
