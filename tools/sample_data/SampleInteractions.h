#pragma once
// The sample chat polls, "Interactions.xml" (enciphered): one that spawns the sample walker near the
// player, one that gives the sample potion.
#include <filesystem>

bool WriteSampleInteractions(const std::filesystem::path& documents);
