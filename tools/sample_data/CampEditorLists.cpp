#include "tools/sample_data/CampEditorLists.h"

#include "game/data/database/EncipheredFiles.h"
#include "game/levels/level/LevelContent.h"
#include "game/levels/editor/EditorGrid.h"
#include "tools/sample_data/SampleData.h"

#include <cstdio>
#include <filesystem>

namespace SampleData
{
bool WriteCampEditorLists(const std::string& sRoot, const SLevelDescription& level)
{
    namespace fs = std::filesystem;
    bool bOk = true;
    const auto write = [&](const char* pRelative, const std::string& sText) {
        const fs::path path = fs::path(sRoot) / pRelative;
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (!WriteCipheredFile(path.string().c_str(), sText.data(), sText.size()))
        {
            std::fprintf(stderr, "sample data: cannot write the editor list (%s)\n", path.string().c_str());
            bOk = false;
        }
    };
    // The blocks: every definition of the level, a page for the flat ground and one for the ledge.
    std::vector<SBlockListPage> pages;
    for (const SLevelBlockDef& def : level.defs)
        pages.push_back({def.sName, {def.sName}});
    write(kCampBlocksList, WriteBlocksListXml(level.defs, pages));
    // The assets: the camp's items groups.
    write(kCampAssetsList, WriteAssetsListXml({{"Camp", {kPlayerSpawnGroup, kCampLightGroup, kCampFireGroup}}}));
    return bOk;
}
} // namespace SampleData
