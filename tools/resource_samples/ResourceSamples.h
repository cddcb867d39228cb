#pragma once
// Writes the sample resource files into <data folder>/Layer1 (see main.cpp for the list). Each file
// written is printed on the standard output; false when one cannot be written or a suffix is malformed.
#include <string>
#include <vector>

// One "Local_PC" file per language suffix (".eng" when none is given).
bool WriteResourceSamples(const std::string& sDataFolder, const std::vector<std::string>& suffixes);
// A language suffix is a dot and three characters: ".eng".
bool IsLanguageSuffix(const std::string& s);
