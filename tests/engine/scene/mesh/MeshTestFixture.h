/*
 * Gives each deriving test a fresh set of the engine's process-wide asset tables and a private
 * folder to load files from. Set-up makes the arenas first, then the tables, then points slot 0 of
 * the four kinds of asset folder at the new directory. Tests put their input there with the write
 * helpers before loading it. Tear-down deletes the directory and clears the mesh records and
 * folder settings.
 */
#pragma once
// Shared set-up of the asset-table tests: fresh arenas, name dictionary, material, mesh, bitmap and
// texture-handle tables, the XML library and a temporary folder for the files a test writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "engine/foundation/resources/MaterialTable.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/scene/assets/AssetLoaderSettings.h"
#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/mesh/CpuMesh.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/assets/SceneGpu.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/texture/TextureHandle.h"

class AssetTablesTest : public ::testing::Test
{
protected:
    // A failed ASSERT leaves at once; gtest then skips the test body but still runs TearDown.
    void SetUp() override
    {
        ASSERT_TRUE(MorvaEngine::CreateMainArena(16u << 20));
        ASSERT_TRUE(MorvaEngine::CreateLevelArena(16u << 20));
        ASSERT_TRUE(MorvaEngine::CreateFrameArena(1u << 20, 1));
        // The tables outlive a single test, so the previous test's materials go before the table
        // is made again.
        DestroyMaterialTable();
        ASSERT_TRUE(InitMaterialTable(64));
        ASSERT_TRUE(InitNameDictionary(64, 4096));
        MeshReleaseTable();
        ASSERT_TRUE(InitMeshTable(64, 4));
        ASSERT_TRUE(InitBitmapTable(64));
        ASSERT_TRUE(InitTextureHandleTable(64));
        InitCpuMeshTable(16, 32);
        ClearGlobalSemantics();
        RegisterEngineSemanticsOnce();
        ASSERT_TRUE(InitXmlParser());
        SetThreadedLoading(false);
        SetLevelResourceFlag(true); // the program-start mode: resources go to the level arena
        SetMeshFormatMode(1);
        SetTextureSearchMode(0);
        GetSceneGpuRecorder()->Clear();
        // Process id and test name keep test programs that run side by side out of each other's
        // files.
        m_dir = std::filesystem::temp_directory_path() / ("assets_" + std::to_string(::getpid()) + "_" +
                                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
        ClearAssetFolders();
        m_sFolder = m_dir.string() + "/";
        SetMeshFolder(0, m_sFolder.c_str());
        SetMaterialFolder(0, m_sFolder.c_str());
        SetTextureFolder(0, m_sFolder.c_str());
        SetShaderFolder(0, m_sFolder.c_str());
    }

    void TearDown() override
    {
        // The error-code overload keeps a failed delete from throwing; the code is ignored, so it
        // cannot fail the test.
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
        MeshClearRecords();
        FreeCpuMeshTable();
        ClearAssetFolders(); // the folders point into this fixture's own path
    }

    static void ClearAssetFolders()
    {
        for (int i = 0; i < kAssetFolderSlots; ++i)
        {
            SetMeshFolder(i, nullptr);
            SetMaterialFolder(i, nullptr);
            SetTextureFolder(i, nullptr);
            SetShaderFolder(i, nullptr);
        }
    }

    void WriteText(const std::string& sName, const std::string& sText) const
    {
        // Binary mode keeps line ends as given, and the temporary stream closes the file at the
        // end of the statement, so it can be loaded at once.
        std::ofstream(m_dir / sName, std::ios::binary) << sText;
    }
    void WriteBytes(const std::string& sName, const std::vector<uint8_t>& a) const
    {
        std::ofstream(m_dir / sName, std::ios::binary).write(reinterpret_cast<const char*>(a.data()), std::streamsize(a.size()));
    }
    std::string Path(const std::string& sName) const { return (m_dir / sName).string(); }

    std::filesystem::path m_dir;
    std::string m_sFolder;
};
