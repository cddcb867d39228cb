/*
 * Converts between a preset number, a category and the fields of a rights record by way of one
 * constant table. ApplyPreset writes a preset into a record, and GetPreset works back from the
 * record by testing its fields in a fixed order of precedence. Most lookups replace a number
 * outside the table with the default preset.
 */
#include "net/session/RightsPresets.h"

namespace Network
{
namespace
{
struct SPreset
{
    int32_t nCategory;
    uint32_t nRights;
    uint32_t nPopupRights;
    uint32_t nNameText;
};
// The row position is the preset number. Row 2 is the one whose popup rights differ from its
// rights: 0xEE0 lacks bit 8 of 0xFE0.
constexpr SPreset kPresets[kRightsPresetCount] = {
    {200, 0xFFF, 0xFFF, 0x102321C},
    {300, 0xFFC, 0xFFC, 0x102321D},
    {400, 0xFE0, 0xEE0, 0x102321E},
    {500, 0xE00, 0xE00, 0x102321F},
    {600, 0x000, 0x000, 0x1023220},
};

bool IsPreset(int32_t nPreset)
{
    return nPreset >= 0 && nPreset < kRightsPresetCount;
}
} // namespace

int32_t PresetCategory(int32_t nPreset)
{
    if (nPreset == -1)
        return kCategoryCustom;
    return IsPreset(nPreset) ? kPresets[nPreset].nCategory : kPresets[kDefaultRightsPreset].nCategory;
}

int32_t CategoryPreset(int32_t nCategory)
{
    // Negative categories land here too, so GetPreset filters out kCategoryNone before calling.
    if (nCategory < 300)
        return 0;
    if (nCategory < 400)
        return 1;
    if (nCategory < 500)
        return 2;
    if (nCategory >= 600 && nCategory <= 999)
        return 4;
    // Takes 500 to 599 and everything from 1000 up.
    return 3;
}

uint32_t PresetRights(int32_t nPreset)
{
    return kPresets[IsPreset(nPreset) ? nPreset : kDefaultRightsPreset].nRights;
}

uint32_t PresetPopupRights(int32_t nPreset)
{
    return IsPreset(nPreset) ? kPresets[nPreset].nPopupRights : 0;
}

uint32_t PresetNameText(int32_t nPreset)
{
    return kPresets[IsPreset(nPreset) ? nPreset : kDefaultRightsPreset].nNameText;
}

void ApplyPreset(SRightsFields& record, int32_t nPreset)
{
    const SPreset& preset = kPresets[IsPreset(nPreset) ? nPreset : kDefaultRightsPreset];
    record.bRead = nPreset != 4;
    record.bWrite = nPreset != 4;
    if (record.bHasAuthor)
        record.bAuthor = nPreset == 0;
    record.nCategory = preset.nCategory;
    record.nRights = preset.nRights;
}

int32_t GetPreset(const SRightsFields& record)
{
    // Tested first, so a record without Read is preset 4 even when Author is set.
    if (!record.bRead)
        return 4;
    if (record.bHasAuthor && record.bAuthor)
        return 0;
    if (record.nCategory != kCategoryNone && record.nCategory != kCategoryCustom)
        return CategoryPreset(record.nCategory);
    for (int32_t i = 0; i < kRightsPresetCount; ++i)
        if (kPresets[i].nRights == (record.nRights & 0xFFF))
            return i;
    return -1;
}
} // namespace Network
