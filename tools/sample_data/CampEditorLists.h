#pragma once
// The camp level's editor lists: its blocks list (the ground blocks with the groups their LOD file places,
// one page per kind of block) and its assets list (the camp's items groups), named by the level file's
// "blocksfile" and "assetsfile" elements, so that the camp opens in the level editor.
#include <string>

struct SLevelDescription;

namespace SampleData
{
inline constexpr const char* kCampBlocksList = "ObjetCommun/Blocks/blocks_camp.xml";
inline constexpr const char* kCampAssetsList = "ObjetCommun/Assets/assets_camp.xml";

// Writes both lists under the data folder; false (reported) when one cannot be written.
bool WriteCampEditorLists(const std::string& sRoot, const SLevelDescription& level);
} // namespace SampleData
