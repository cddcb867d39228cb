// The game's start-up on the bundled sample data: the raid list names the menu raid, whose level file,
// raid description and world the menu level loads.
#include "app/AppTestSupport.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "app/MainGame.h"
#include "engine/media/script/ScriptMachine.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/data/GameDataXML.h"
#include "game/data/StringId.h"
#include "game/levels/LevelPathBlock.h"
#include "game/levels/RaidInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;

bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(MenuLevelSampleData, StartUpLoadsTheMenuRaidsLevelFileDescriptionAndWorld)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    // The level path block the load fills names this run's folder: the one there was before comes back.
    struct SKeepLevelPathBlock
    {
        std::optional<SLevelPathBlock> saved =
            GetLevelPathBlock() ? std::optional<SLevelPathBlock>(*GetLevelPathBlock()) : std::nullopt;
        ~SKeepLevelPathBlock()
        {
            if (saved)
                CreateLevelPathBlock() = *saved;
            else
                DestroyLevelPathBlock();
        }
    } keepBlock;
    // The game runs in <run>/Bin and finds its data in "../Data/".
    CTempRunFolder folder;
    fs::copy(szData, folder.Path() / "Data", fs::copy_options::recursive);
    // The text headers are read from the layer folder's "Layer1", as the run script places them.
    const fs::path layer = folder.Path() / "Data/ObjetCommun/WldExportation/Layer1";
    fs::create_directories(layer);
    for (const char* pHeader : {"Common.h", "Local.h"})
        fs::copy(folder.Path() / "Data/Layer1" / pHeader, layer / pHeader);
    fs::create_directories(folder.Path() / "Bin");
    fs::current_path(folder.Path() / "Bin");

    CRaidInfo& raids = CRaidInfo::Get();
    raids.Reset();
    GetGeneralSettings().SetStartValues();
    MeshHandle hCrate = -1;
    {
        CRecorder recorder;
        auto pGame = std::make_unique<CMainGame>();
        pGame->SetSingleThreadedRendering(true);
        pGame->SetRequireDefaultFont(false); // the banks are read from the layer folder, not copied here
        ASSERT_TRUE(pGame->Init());
        EXPECT_EQ(pGame->GetLevelKind(), 0);
        EXPECT_TRUE(pGame->IsLevelLoaded());

        // The menu raid is current and its level file came through the level path block.
        const int32_t menu = static_cast<int32_t>(HashStringId("RAID_MENU"));
        EXPECT_EQ(raids.GetMenuRaidId(), menu);
        EXPECT_EQ(raids.GetCurrentRaidId(), menu);
        const SLevelPathBlock* pBlock = GetLevelPathBlock();
        ASSERT_NE(pBlock, nullptr);
        EXPECT_TRUE(EndsWith(pBlock->sLevelFile, "/Bin/../Data/Raids/Lvl_Menu/save.xml")) << pBlock->sLevelFile;
        // Its raid description beside the level file was read.
        EXPECT_EQ(raids.m_nCurrentLoads, 1);
        EXPECT_TRUE(EndsWith(raids.GetLastPath(), "Raids/Lvl_Menu/raidinfos.xml")) << raids.GetLastPath();
        // The world beside the level file: the walled floor.
        ASSERT_NE(g_pKelvarWorld, nullptr);
        EXPECT_EQ(g_pKelvarWorld->GetPolygonCount(), 5);
        EXPECT_EQ(g_pKelvarWorld->FindCell({0, 1, 0}), 0);
        // The level's script program beside its level file runs in the script machine: the sample's one
        // object with its counter.
        EXPECT_EQ(ScriptGetProgram().m_nObjectCount, 1u);
        EXPECT_EQ(ScriptGetProgram().m_nVariableCount, 2u);
        // The start-up's item meshes: the rifle shows the crate, the ammunition without a mesh the cube.
        const CGameDataXML* pData = CGameDataXML::Get();
        ASSERT_NE(pData, nullptr);
        for (const char* pItem : {"ID_RIFLE", "ID_BULLETS"})
        {
            const SObjectRecord* pRecord = pData->GetObjectRecord(pData->FindObjectIndexByName(pItem));
            ASSERT_TRUE(pRecord && !pRecord->meshes.empty()) << pItem;
            ASSERT_NE(pRecord->meshes[0].pInstance, nullptr) << pItem;
            EXPECT_GE(pRecord->meshes[0].pInstance->m_nMesh, 0) << pItem;
        }
        hCrate = pData->GetObjectRecord(pData->FindObjectIndexByName("ID_RIFLE"))->meshes[0].pInstance->m_nMesh;
        EXPECT_EQ(MeshGetSubMeshCount(hCrate), 1u);
        // Nothing the level needs is missing (the missing shader files have their own boxes).
        for (const std::string& box : recorder.Boxes())
            EXPECT_NE(box.find("shader default used"), std::string::npos) << box;
    }
    // The item meshes, loaded outside every level, went with the game.
    EXPECT_EQ(MeshGetSubMeshCount(hCrate), 0u);
    // The program went with its level: the machine holds the empty one again.
    EXPECT_EQ(ScriptGetProgram().m_nObjectCount, 0u);
    EXPECT_EQ(ScriptGetProgram().m_pCode, nullptr);
    raids.Reset();
}
} // namespace
