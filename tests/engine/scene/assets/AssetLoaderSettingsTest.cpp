/*
 * Exercises the process-wide state around asset loading: texture folders, mesh format, level
 * resource mode, loader mutexes, the XML parser, engine module start-up and the tracker of loaded
 * files. A setting made in one test is still there in the next, so the tests clear slots, put
 * hooks back or measure against a starting value. Tables and tracker records need their arenas
 * created first. Level mode marks where the tables stood, and closing a level returns them to that
 * mark. The last test checks that tracker records disappear together with the level arena that
 * holds them.
 */
#include "engine/foundation/core/EngineModules.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/resources/MaterialTable.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/scene/anim/AnimationComposerPools.h"
#include "engine/scene/assets/AssetLoaderSettings.h"
#include "engine/scene/assets/LoadedFileTracker.h"
#include "engine/scene/assets/SceneEngineModules.h"
#include "engine/scene/mesh/CpuMesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// The process id keeps test runs going on side by side apart. Within one process the same tag
// gives the same folder again, and the caller has to remove it.
std::filesystem::path TempDir(const char* szTag)
{
    auto dir = std::filesystem::temp_directory_path() / (std::string(szTag) + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

// The listener is a plain function without a context argument, so its calls have to be collected
// in a static.
std::vector<bool> s_levelCalls;
void RecordLevelMode(bool bOn)
{
    s_levelCalls.push_back(bOn);
}
} // namespace

TEST(AssetLoaderSettings, FoldersAndSingleFolderLookup)
{
    const auto dir = TempDir("assetfolders");
    std::filesystem::create_directories(dir / "b");
    std::ofstream(dir / "b" / "only_in_b.dds").put('x');
    // The trailing slash is required, since the lookup joins folder and file name without adding a
    // separator. Folder a is never created on disk, which shows that a single folder is not
    // checked.
    const std::string a = (dir / "a").string() + "/";
    const std::string b = (dir / "b").string() + "/";

    for (int i = 0; i < kAssetFolderSlots; ++i)
        SetTextureFolder(i, nullptr);
    SetTextureFolder(0, a.c_str());
    SetTextureFolder(7, "ignored"); // a bad slot is refused
    EXPECT_STREQ(GetTextureFolder(0), a.c_str());
    EXPECT_EQ(GetTextureFolder(1), nullptr);
    EXPECT_EQ(GetTextureFolder(7), nullptr);

    // Only slot 0: taken without testing that the file exists.
    char path[512];
    EXPECT_TRUE(FindAssetFile(e_AssetFolderTexture, "missing.dds", path, sizeof(path)));
    EXPECT_EQ(std::string(path), a + "missing.dds");
    // A data path made from that folder is not prefixed again.
    EXPECT_TRUE(FindAssetFile(e_AssetFolderTexture, (a + "sub/missing.dds").c_str(), path, sizeof(path)));
    EXPECT_EQ(std::string(path), a + "sub/missing.dds");

    // Two folders: the first one holding the file.
    SetTextureFolder(1, b.c_str());
    EXPECT_TRUE(FindAssetFile(e_AssetFolderTexture, "only_in_b.dds", path, sizeof(path)));
    EXPECT_EQ(std::string(path), b + "only_in_b.dds");
    // A path that already begins with the second folder is recognised too and is not joined to the
    // first one.
    EXPECT_TRUE(FindAssetFile(e_AssetFolderTexture, (b + "only_in_b.dds").c_str(), path, sizeof(path)));
    EXPECT_EQ(std::string(path), b + "only_in_b.dds");
    EXPECT_FALSE(FindAssetFile(e_AssetFolderTexture, "nowhere.dds", path, sizeof(path)));
    // On failure the buffer still holds the candidate from slot 0, so a caller has to look at the
    // return value and not at the path.
    EXPECT_EQ(std::string(path), a + "nowhere.dds");
    // The file exists, but its path does not fit in 4 characters, and that also counts as not
    // found.
    char tiny[4];
    EXPECT_FALSE(FindAssetFile(e_AssetFolderTexture, "only_in_b.dds", tiny, sizeof(tiny)));

    for (int i = 0; i < kAssetFolderSlots; ++i)
        SetTextureFolder(i, nullptr);
    std::filesystem::remove_all(dir);
}

TEST(AssetLoaderSettings, FormatModes)
{
    SetMeshFormatMode(1);
    EXPECT_STREQ(GetMeshFileExtension(), "p3m");
    SetMeshFormatMode(0);
    EXPECT_STREQ(GetMeshFileExtension(), "cmh");
    SetMeshFormatMode(1);
    char buf[8];
    // As with snprintf, the result is the full length of 10, while the 8-byte buffer keeps 7
    // characters and the terminator. A result at or above the buffer size means the text was cut.
    EXPECT_EQ(FormatStringToBuffer(buf, sizeof(buf), "%s", "0123456789"), 10);
    EXPECT_STREQ(buf, "0123456");
}

TEST(AssetLoaderSettings, LevelResourceModeRecordsLevelStarts)
{
    ASSERT_TRUE(MorvaEngine::CreateMainArena(1u << 20));
    ASSERT_TRUE(MorvaEngine::CreateLevelArena(1u << 20));
    // A table left by an earlier test would shift the indices. Here "persistent" must take index 0
    // for "next" to get 1 at the end.
    DestroyMaterialTable();
    ASSERT_TRUE(InitMaterialTable(16));
    ASSERT_TRUE(InitNameDictionary(8, 64));
    RegisterLevelResourceModeListener(&RecordLevelMode);
    // Cleared after registering, so that the list holds just the two mode changes made below.
    s_levelCalls.clear();

    SetLevelResourceMode(false);
    EXPECT_FALSE(IsLevelResourceMode());
    MaterialCreate("persistent");
    const int nFirstMeshId = GetNextMeshId(); // earlier loads may have taken ids
    TakeNextMeshId();

    // Switching the mode on marks the current position: one material, and the mesh id after the
    // one already taken.
    SetLevelResourceMode(true);
    EXPECT_TRUE(IsLevelResourceMode());
    EXPECT_EQ(s_levelCalls, (std::vector<bool>{false, true}));
    for (const char* sz : {"l1", "l2", "l3"})
        MaterialCreate(sz);
    TakeNextMeshId();
    TakeNextMeshId();
    // One id was taken before the level and two during it.
    EXPECT_EQ(GetNextMeshId(), nFirstMeshId + 3);

    // The level close rolls every table back to where the level began.
    MaterialTableRestoreCount();
    ResetNextMeshId();
    // The level materials took indices 1 to 3. With the count back at 1, the next material reuses
    // index 1 and "persistent" keeps index 0.
    EXPECT_EQ(MaterialCreate("next"), 1);
    EXPECT_EQ(GetNextMeshId(), nFirstMeshId + 1);
}

TEST(AssetLoaderSettings, ThreadedLoadingMakesTheMutexesOnce)
{
    // With threaded loading off there is no mutex to take, and callers must accept null.
    EXPECT_EQ(LoaderLock(1), nullptr);
    SetThreadedLoading(true);
    CKelvarMutex* p0 = GetLoaderMutex(0);
    CKelvarMutex* p6 = GetLoaderMutex(6);
    ASSERT_NE(p0, nullptr);
    ASSERT_NE(p6, nullptr);
    EXPECT_EQ(LoaderLock(6), p6);
    // Switching off only hides the mutexes. They are kept, so switching on again returns the same
    // p0 and a pointer held by a caller stays good.
    SetThreadedLoading(false);
    EXPECT_EQ(LoaderLock(6), nullptr);
    SetThreadedLoading(true);
    EXPECT_EQ(GetLoaderMutex(0), p0);
    // The valid indices are 0 to 6.
    EXPECT_EQ(GetLoaderMutex(7), nullptr);
    SetThreadedLoading(false);
}

TEST(AssetLoaderSettings, XmlParserMadeOnceAndMeshIdReset)
{
    ASSERT_TRUE(InitXmlParser());
    // Moves the counter off zero, so that the zero below proves the second call reset it although
    // the parser itself was not made again.
    TakeNextMeshId();
    ASSERT_TRUE(InitXmlParser());
    EXPECT_EQ(GetXmlParserCreateCount(), 1);
    EXPECT_EQ(GetNextMeshId(), 0);
    EXPECT_TRUE(IsXmlParserReady());
}

TEST(AssetLoaderSettings, SceneStepsRunFromEngineModuleInitialisation)
{
    const SEngineModuleHooks saved = GetEngineModuleHooks();
    // Starts from empty hooks so that only the scene steps are installed. The hooks are
    // process-wide, hence the saved copy.
    GetEngineModuleHooks() = SEngineModuleHooks{};
    InstallSceneEngineModules();
    const int nBefore = GetAnimationComposerPoolInitCount();
    ASSERT_TRUE(InitEngineModules(nullptr));
    EXPECT_EQ(GetAnimationComposerPoolInitCount(), nBefore + 1);
    // Without a size table the defaults apply: 500 composers in 2,000,000 bytes.
    EXPECT_EQ(GetAnimationComposerCapacity(), 500);
    EXPECT_EQ(GetAnimationComposerPoolBytes(), 2000000);
    EXPECT_TRUE(IsXmlParserReady());
    GetEngineModuleHooks() = saved;
}

// A game run after another in the same process starts with an empty CPU mesh table as large as its mesh
// table: the handles of the earlier run, whose records went with its arenas, are not carried over.
TEST(AssetLoaderSettings, EachEngineStartHasItsOwnCpuMeshTable)
{
    const SEngineModuleHooks saved = GetEngineModuleHooks();
    GetEngineModuleHooks() = SEngineModuleHooks{};
    InstallSceneEngineModules();
    ASSERT_TRUE(InitEngineModules(nullptr));
    for (int i = 0; i < 3; ++i)
    {
        const CpuMeshHandle h = CpuMeshAllocHandle();
        ASSERT_GE(h, 0);
        ASSERT_NE(CpuMeshGet(h), nullptr);
    }
    EXPECT_EQ(CpuMeshGetUsedCount(), 3);
    ShutdownEngineModules();
    EXPECT_EQ(CpuMeshGetUsedCount(), 0) << "records left pointing into the freed arenas";

    SEngineSizeTable sizes;
    sizes.m_nMaxMeshes = 1000;
    ASSERT_TRUE(InitEngineModules(&sizes));
    EXPECT_EQ(CpuMeshGetCapacity(), 1000);
    EXPECT_EQ(CpuMeshGetUsedCount(), 0);
    // Starts once more with the default sizes, so that the table of 1,000 meshes does not stay
    // behind for later tests.
    ASSERT_TRUE(InitEngineModules(nullptr));
    GetEngineModuleHooks() = saved;
}

TEST(LoadedFileTracker, CountsRecordsAndLeavesWithTheLevelArena)
{
    const auto dir = TempDir("tracker");
    const auto logPath = dir / "debug.log";
    const int nChannel = CreateLogChannel(logPath.c_str(), 0);
    SetEngineMessagesEnabled(true);
    ASSERT_TRUE(MorvaEngine::CreateLevelArena(1u << 20));
    SetFileTracking(true);
    // Other tests may have tracked materials already, so the counts are compared with this value
    // rather than with zero.
    const int nBefore = GetTrackedMaterialCount();

    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i)
    {
        // Appended: "m" + std::to_string(i) draws a false -Wrestrict from GCC 12.
        paths.push_back((dir / std::string("m").append(std::to_string(i)).append(".mat")).string());
        // The file has to exist, because its last write time is read when it is tracked.
        std::ofstream(paths.back()).put('x');
        TrackLoadedMaterial(paths.back().c_str(), i);
    }
    EXPECT_EQ(GetTrackedMaterialCount(), nBefore + 3);
    ASSERT_NE(GetTrackedMaterials(), nullptr);
    EXPECT_EQ(GetTrackedMaterials()->m_nMaterial, 2); // newest first
    EXPECT_NE(GetTrackedMaterials()->m_nLastWriteTime, 0);
    EXPECT_STREQ(GetTrackedMaterials()->m_szPath, paths[2].c_str());

    TrackLoadedShader(kTrackedShaderPixel, "Shaders/x_p.bin", nullptr, nullptr);
    // The kind is kept as flags, and the pixel shader sets entry 1.
    EXPECT_EQ(GetTrackedShaders()->m_abKind[1], 1);
    EXPECT_EQ(GetTrackedShaders()->m_abKind[0], 0);
    TrackLoadedTextureAlone(12, std::string(400, 'p').c_str()); // path cut to 255 characters
    // A texture tracked on its own belongs to no material, which is stored as -1.
    EXPECT_EQ(GetTrackedTextures()->m_nMaterial, -1);
    EXPECT_EQ(std::strlen(GetTrackedTextures()->m_szPath), 255u);

    SetFileTracking(false);
    // With tracking off the call leaves no record, so the count does not move.
    TrackLoadedMaterial(paths[0].c_str(), 9);
    EXPECT_EQ(GetTrackedMaterialCount(), nBefore + 3);
    SetFileTracking(true);

    // The level arena's reset takes the records with it: the lists are empty, not dangling.
    MorvaEngine::GetLevelArena()->Reset();
    EXPECT_EQ(GetTrackedMaterials(), nullptr);
    EXPECT_EQ(GetTrackedShaders(), nullptr);
    EXPECT_EQ(GetTrackedTextures(), nullptr);
    TrackLoadedMaterial(paths[1].c_str(), 5);
    // The first record after the reset must end the list. A link to an older record would lead
    // into arena memory that is being reused.
    EXPECT_EQ(GetTrackedMaterials()->m_pNext, nullptr);

    // The text is looked for only when the log got channel 0.
    if (nChannel == 0)
    {
        // Buffered lines have to reach the file before it is read back.
        LogChannelFlush(0);
        std::ifstream in(logPath);
        std::stringstream ss;
        ss << in.rdbuf();
        EXPECT_NE(ss.str().find("Nb Mats " + std::to_string(nBefore + 3) + ", last mat name " + paths[2]),
                  std::string::npos);
    }
    std::filesystem::remove_all(dir);
}
