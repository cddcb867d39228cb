// Material libraries: lookups by type name, the registry of 16 nodes and the material table's binding.
#include "engine/render/effects/MaterialLibrary.h"

#include <gtest/gtest.h>

#include "engine/foundation/resources/MaterialTable.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/scene/assets/AssetLog.h"

#include <cstring>

namespace
{
// Checks how a material's type name is turned into a draw callback, first through the lookup
// function alone and then through the material table that uses it. A lookup without a table
// searches the registered libraries, newest first, while a lookup with a table searches only that
// one. The registry is global, so the fixture resets it after each test. Mine is a callback that
// differs from the engine's, which lets a test tell by address which library answered.
int Mine(SDrawCallbackContext*) { return 7; }
// The row of nulls ends the table. "Diffuse" is also in the engine's table and tests precedence;
// "Custom" is found only here.
const MaterialLibraryEntry s_aMine[] = {{"Diffuse", &Mine}, {"Custom", &Mine}, {nullptr, nullptr}};

class MaterialLibraryTest : public ::testing::Test
{
protected:
    // Brings the engine's library back for the next test, even after a test that emptied or filled
    // the registry.
    void TearDown() override { ResetMaterialLibrariesForTests(); }
};

TEST_F(MaterialLibraryTest, EngineTableRowsByName)
{
    ASSERT_GE(GetMaterialLibraryCount(), 1); // there from the start
    struct SRow
    {
        const char* m_szName;
        DrawCallback m_pfn;
    };
    const SRow aRows[] = {
        {"default", &DrawChainDefault},       {"Shadow", &DrawChainShadow},
        {"2DShader", &DrawChain2DShader},     {"VertexColorLight", &DrawChainMultiDiffuse},
        {"Diffuse", &DrawChainDiffuse},       {"DiffuseNormalSpecBloomSkin", &DrawChainDiffuse},
        {"RainMultiDiffuse", &DrawChainRainMultiDiffuse}, {"ExplodeRadius", &DrawChainExplodeRadius},
    };
    for (const SRow& row : aRows)
        EXPECT_EQ(row.m_pfn, FindMaterialLibraryEntry(row.m_szName, nullptr)) << row.m_szName;
    // Ties the name to its position as well: "Diffuse" is row 8 of the engine's table.
    EXPECT_EQ(GetEngineMaterialLibrary()[8].m_pfnDraw, FindMaterialLibraryEntry("Diffuse", nullptr));
    EXPECT_EQ(nullptr, FindMaterialLibraryEntry("diffuse", nullptr)); // case-sensitive
    EXPECT_EQ(nullptr, FindMaterialLibraryEntry("Unknown", nullptr));
    EXPECT_EQ(nullptr, FindMaterialLibraryEntry(nullptr, nullptr));
}

TEST_F(MaterialLibraryTest, NewestLibraryFirstAndExplicitTablesAlone)
{
    ASSERT_TRUE(RegisterMaterialLibrary(s_aMine));
    EXPECT_EQ(&Mine, FindMaterialLibraryEntry("Diffuse", nullptr));
    // A name the newest library lacks is still found in an older one; with s_aMine given
    // explicitly, the next lookup has no such fallback.
    EXPECT_EQ(&DrawChainShadow, FindMaterialLibraryEntry("Shadow", nullptr));
    EXPECT_EQ(nullptr, FindMaterialLibraryEntry("Shadow", s_aMine));
    EXPECT_EQ(&DrawChainDiffuse, FindMaterialLibraryEntry("Diffuse", GetEngineMaterialLibrary()));
    EXPECT_FALSE(RegisterMaterialLibrary(nullptr));
}

TEST_F(MaterialLibraryTest, WithoutLibrariesTheLookupSaysSo)
{
    // Passing true leaves the registry empty, without even the engine's library.
    ResetMaterialLibrariesForTests(true);
    const int nBefore = GetAssetLogCount();
    EXPECT_EQ(&Mine, FindMaterialLibraryEntry("Custom", s_aMine)); // an explicit table needs no registry
    // The explicit lookup must not log anything, so the message checked below can only come from
    // the registry lookup.
    EXPECT_EQ(nBefore, GetAssetLogCount());
    EXPECT_EQ(nullptr, FindMaterialLibraryEntry("Diffuse", nullptr));
    char szLine[128];
    GetLastAssetLogLine(szLine, sizeof(szLine));
    EXPECT_STREQ("!!! No material library registered !!!\n", szLine);
}

TEST_F(MaterialLibraryTest, SeventeenthLibraryIsRefused)
{
    // The same table may be registered repeatedly, each time taking a node. With the engine's
    // library already in one, 15 more fill the 16.
    while (GetMaterialLibraryCount() < kMaterialLibraryNodes)
        ASSERT_TRUE(RegisterMaterialLibrary(s_aMine));
    EXPECT_FALSE(RegisterMaterialLibrary(GetEngineMaterialLibrary()));
    EXPECT_EQ(kMaterialLibraryNodes, GetMaterialLibraryCount());
    // The refused registration leaves the existing entries usable.
    EXPECT_EQ(&Mine, FindMaterialLibraryEntry("Custom", nullptr));
}

TEST_F(MaterialLibraryTest, MaterialsBindTheirTypeThroughTheLibrary)
{
    ASSERT_TRUE(MorvaEngine::CreateMainArena(1u << 20));
    ASSERT_TRUE(MorvaEngine::CreateLevelArena(1u << 20));
    DestroyMaterialTable();
    ASSERT_TRUE(InitMaterialTable(8));
    // Has to come before MaterialBindType, which finds the callback through the lookup installed
    // here.
    InstallMaterialLibrary();
    const int a = MaterialCreate("rock");
    const int b = MaterialCreate("odd");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(1, MaterialBindType(a, "Diffuse"));
    EXPECT_EQ(&DrawChainDiffuse, GetMaterialDrawFunction(a));
    // An unknown type: no callback (the default effect is the caller's fallback), never a crash.
    EXPECT_EQ(-1000, MaterialBindType(b, "NoSuchType"));
    EXPECT_EQ(nullptr, GetMaterialDrawFunction(b));
    // The lookup is global and the fixture's TearDown does not clear it, so the test removes it
    // itself.
    SetMaterialLibraryLookup(nullptr);
    DestroyMaterialTable();
}
} // namespace
