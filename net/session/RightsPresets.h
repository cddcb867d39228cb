#pragma once
// The five rights presets players and screens choose from, and their conversions to and from a rights
// record (twelve right bits, a Category, Read, Write and, for player records, Author).
#include <cstdint>

namespace Network
{
constexpr int32_t kRightsPresetCount = 5;
constexpr int32_t kDefaultRightsPreset = 3;
constexpr int32_t kCategoryCustom = 1000; // set bit by bit: names no preset
constexpr int32_t kCategoryNone = -1;

// The fields a preset sets; bHasAuthor is false for records without an Author flag (public rights).
struct SRightsFields
{
    bool bRead = false;
    bool bWrite = false;
    bool bAuthor = false;
    bool bHasAuthor = true;
    int32_t nCategory = kCategoryNone;
    uint32_t nRights = 0; // bits 0-11
};

int32_t PresetCategory(int32_t nPreset);   // 200..600; 1000 for -1; 500 otherwise
int32_t CategoryPreset(int32_t nCategory); // the preset a Category names
uint32_t PresetRights(int32_t nPreset);    // the right bits of a preset (those of preset 3 above 4)
uint32_t PresetPopupRights(int32_t nPreset);
uint32_t PresetNameText(int32_t nPreset);
void ApplyPreset(SRightsFields& record, int32_t nPreset);
// The preset of a record, or -1 when its bits match none.
int32_t GetPreset(const SRightsFields& record);
} // namespace Network
