/*
 * Checks how semantic ids are registered, looked up and combined. A small game list joins the
 * engine list, and each id is the base of its list plus a fixed offset. The tests store values at
 * global, material, mesh, instance and record level and check which one a lookup returns, then
 * pass material values through the combine rule. The fixture supplies the per-instance lists
 * through a resolver over eight slots.
 */
#include <cstring>
#include <vector>

#include "engine/scene/assets/AssetLog.h"
#include "tests/engine/scene/mesh/MeshTestFixture.h"

namespace
{
// A game list: a float4 colour, a texture and ALPHA_MASK under the same name as the engine list.
struct STestGameSemantics : SSemanticLoadChain
{
    // Negative until the list is registered; GameList relies on this to register it once.
    int32_t m_nBase = -1;
    void Register()
    {
        // Registration hands out the first id, the definitions fill base + 0 to base + 2, and
        // EndSemanticRegistration closes the sequence, so the definitions must stay between the
        // two calls.
        m_nBase = RegisterSemanticList(this);
        // The defaults are static so that the pointers given to DefineSemantic stay valid after
        // this method returns.
        static const float s_aColour[4] = {1, 1, 1, 1};
        static const int32_t s_nNone = -1;
        static const float s_fZero = 0;
        DefineSemantic(m_nBase + 0, e_SemanticFloat4, s_aColour, s_aColour, s_aColour);
        DefineSemantic(m_nBase + 1, e_SemanticTexture, &s_nNone, &s_nNone, &s_nNone);
        DefineSemantic(m_nBase + 2, e_SemanticFloat, &s_fZero, &s_fZero, &s_fZero);
        EndSemanticRegistration();
    }
    void ForEachSemanticNamed(const char* szName, int32_t nType, SemanticRule pfnRule, void* pContext) override
    {
        // The order of the names must match the offsets used in Register: ALPHA_MASK is entry 2
        // and therefore id base + 2. A mismatch would send values to the wrong semantic.
        static const char* const s_apNames[] = {"DIFFUSE_COLOR", "DIFFUSE_MAP", "ALPHA_MASK"};
        for (int i = 0; i < 3; ++i)
            if (std::strcmp(szName, s_apNames[i]) == 0 && (nType == kSemanticAnyType || GetSemanticType(m_nBase + i) == nType))
                pfnRule(m_nBase + i, pContext, nullptr);
    }
};

// Registers on first use and keeps the list for the whole run, because the registry holds a
// pointer to it beyond a single test.
STestGameSemantics& GameList()
{
    static STestGameSemantics s_list;
    if (s_list.m_nBase < 0)
        s_list.Register();
    return s_list;
}

std::vector<SemanticValue*> s_instanceLists(8, nullptr);
// Returns the address of the slot, not its content, so that a first node can be hung into an empty
// list. Handles outside 0 to 7 give null.
SemanticValue** InstanceList(int32_t h)
{
    return h >= 0 && h < 8 ? &s_instanceLists[size_t(h)] : nullptr;
}

class SemanticTest : public AssetTablesTest
{
protected:
    void SetUp() override
    {
        AssetTablesTest::SetUp();
        GameList();
        // The slots outlive a test, so list heads left by an earlier one must be dropped before
        // the next starts.
        std::fill(s_instanceLists.begin(), s_instanceLists.end(), nullptr);
        SetInstanceSemanticListResolver(&InstanceList);
    }
    void TearDown() override
    {
        SetInstanceSemanticListResolver(nullptr);
        AssetTablesTest::TearDown();
    }
    static float F(const void* p) { return p ? *static_cast<const float*>(p) : -12345.0f; }
};
} // namespace

TEST_F(SemanticTest, EngineDefaultsAndNames)
{
    const int32_t nBase = GetEngineSemanticBase();
    ASSERT_GE(nBase, 0);
    // With no record and no sub-mesh, the value registered as the default is what remains.
    const void* pAlpha = GetSemanticValue(nBase + e_EngineAlphaMask, nullptr, -1);
    ASSERT_NE(pAlpha, nullptr);
    EXPECT_EQ(F(pAlpha), 0.0f);
    EXPECT_EQ(*static_cast<const int32_t*>(GetSemanticValue(nBase + e_EngineDefaultTexture, nullptr, -1)), -1);
    EXPECT_EQ(GetSemanticType(nBase + 5), e_SemanticMatrix34);

    SSemanticListEngineSemantics* pEngine = GetEngineSemanticList();
    EXPECT_STREQ(pEngine->NameOfSemanticId(nBase + 11), "ROTATIONXLIMITMIN");
    EXPECT_EQ(pEngine->NameOfSemanticId(nBase + 2), nullptr);
    EXPECT_EQ(pEngine->NameOfSemanticId(nBase + 21), nullptr);
    int32_t nFound = -1;
    // The name is stored in capitals, so this also shows that the search ignores case. The lambda
    // captures nothing, as it must convert to a plain function pointer; the id comes back through
    // the context.
    pEngine->ForEachSemanticNamed("RotationXLimitMin", e_SemanticFloat,
                                  [](int32_t nId, void* p, void*) { *static_cast<int32_t*>(p) = nId; }, &nFound);
    EXPECT_EQ(nFound, nBase + 11);
    // Distinct names in the table: nothing follows a name.
    EXPECT_EQ(pEngine->NextSemanticNameAfter(nBase + 11, pEngine->NameOfSemanticId(nBase + 11)), nullptr);
}

TEST_F(SemanticTest, LookupTakesTheMostSpecificList)
{
    const int32_t nKey = EngineSemantic(e_EngineTransparencyType);
    const int32_t nMaterial = MaterialCreate("m");
    // The lookup reaches the material through a chain: the record names mesh 3, and sub-mesh 0 of
    // that mesh names the material.
    const MeshHandle hMesh = 3;
    SMeshHeader header;
    header.m_nSubMeshCount = 1;
    ASSERT_TRUE(MeshSetHeader(hMesh, header));
    SMeshPackedDesc desc;
    desc.m_nMaterial = nMaterial;
    ASSERT_TRUE(MeshSetSubMeshFromPacked(hMesh, desc));

    RenderRecord record;
    record.m_nInstanceHandle = 2;
    record.m_nMesh = hMesh;
    // The numbers rise with how specific the level is: global 1, material 2, mesh 3, instance 4,
    // record 5. Each one is added while the lower ones stay in place, so every check shows the new
    // level winning.
    const float f1 = 1, f2 = 2, f3 = 3, f4 = 4, f5 = 5;
    ASSERT_TRUE(AddGlobalSemanticValue(nKey, &f1));
    EXPECT_EQ(F(GetSemanticValue(nKey, &record, 0)), 1.0f);
    ASSERT_TRUE(AddMaterialSemanticValue(nKey, nMaterial, &f2));
    EXPECT_EQ(F(GetSemanticValue(nKey, &record, 0)), 2.0f);
    EXPECT_EQ(F(GetSemanticValue(nKey, &record, -1)), 1.0f); // no sub-mesh: no material
    ASSERT_TRUE(AddMeshSemanticValue(nKey, hMesh, &f3));
    EXPECT_EQ(F(GetSemanticValue(nKey, &record, 0)), 3.0f);
    ASSERT_TRUE(AddSemanticValueToInstance(nKey, 2, &f4));
    EXPECT_EQ(F(GetSemanticValue(nKey, &record, 0)), 4.0f);
    ASSERT_TRUE(SetSemanticValue(nKey, &record, &f5));
    EXPECT_EQ(F(GetSemanticValue(nKey, &record, 0)), 5.0f);

    // A record node without a value counts as absent: the lookup goes on to the instance.
    record.m_pSemantics->m_pValue = nullptr;
    EXPECT_EQ(F(GetSemanticValue(nKey, &record, 0)), 4.0f);
    // Without an instance handle only the record and the global list are asked.
    record.m_nInstanceHandle = -1;
    // The record still names mesh 3, but the mesh value 3 and the material value 2 are out of
    // reach as well, which leaves the global 1.
    EXPECT_EQ(F(GetSemanticValue(nKey, &record, 0)), 1.0f);
    // Null although the global list still holds 1 for this key: without a record this call finds
    // nothing.
    EXPECT_EQ(GetSemanticFloat(nKey, nullptr), nullptr);
    EXPECT_FALSE(SetSemanticValue(nKey, nullptr, &f1));
    // Updating keeps one node.
    ASSERT_TRUE(AddGlobalSemanticValue(nKey, &f3));
    EXPECT_EQ(F(GetGlobalSemanticValue(nKey)), 3.0f);
    ClearGlobalSemantics();
    // This getter asks the global list alone and does not fall back to the registered default.
    EXPECT_EQ(GetGlobalSemanticValue(nKey), nullptr);
    // Unregistered ids are refused.
    EXPECT_FALSE(AddGlobalSemanticValue(kSemanticRows - 1, &f1));
    EXPECT_FALSE(AddGlobalSemanticValue(-5, &f1));
}

TEST_F(SemanticTest, MaterialCombineRule)
{
    STestGameSemantics& game = GameList();
    const int32_t nMaterial = MaterialCreate("combine");
    const float fHalf = 0.5f;
    SMaterialSemanticContext ctx{nMaterial, &fHalf, e_SemanticFloat, "DIFFUSE_COLOR"};
    ForEachRegisteredList("DIFFUSE_COLOR", kSemanticAnyType, &CombineMaterialSemantic, &ctx);
    // The semantic is a float4 and the value a single float, so 0.5 is spread over all four
    // components.
    const float* pColour = static_cast<const float*>(GetMaterialListSemanticValue(game.m_nBase, nMaterial));
    ASSERT_NE(pColour, nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pColour[i], 0.5f);

    // A texture given to a float semantic warns and stores nothing.
    const int32_t nTexture = 7;
    // Counted beforehand so that the check below proves exactly one new line.
    const int nLogs = GetAssetLogCount();
    SMaterialSemanticContext tex{nMaterial, &nTexture, e_SemanticTexture, "TRANSPARENCY_TYPE"};
    ForEachRegisteredList("TRANSPARENCY_TYPE", kSemanticAnyType, &CombineMaterialSemantic, &tex);
    EXPECT_EQ(GetMaterialListSemanticValue(EngineSemantic(e_EngineTransparencyType), nMaterial), nullptr);
    EXPECT_EQ(GetAssetLogCount(), nLogs + 1);
    char szLine[256];
    GetLastAssetLogLine(szLine, sizeof(szLine));
    EXPECT_STREQ(szLine, "WARNING : Cannot affect semantic \"TRANSPARENCY_TYPE\" in float one\n");

    // A name both lists know receives the value in both.
    const float fOne = 1.0f;
    SMaterialSemanticContext alpha{nMaterial, &fOne, e_SemanticFloat, "ALPHA_MASK"};
    ForEachRegisteredList("ALPHA_MASK", kSemanticAnyType, &CombineMaterialSemantic, &alpha);
    EXPECT_EQ(F(GetMaterialListSemanticValue(EngineSemantic(e_EngineAlphaMask), nMaterial)), 1.0f);
    EXPECT_EQ(F(GetMaterialListSemanticValue(game.m_nBase + 2, nMaterial)), 1.0f);

    // A texture value on the texture semantic, then a second texture: cannot combine, unchanged.
    SMaterialSemanticContext map{nMaterial, &nTexture, e_SemanticTexture, "DIFFUSE_MAP"};
    ForEachRegisteredList("DIFFUSE_MAP", kSemanticAnyType, &CombineMaterialSemantic, &map);
    const int32_t nOther = 9;
    SMaterialSemanticContext map2{nMaterial, &nOther, e_SemanticTexture, "DIFFUSE_MAP"};
    ForEachRegisteredList("DIFFUSE_MAP", kSemanticAnyType, &CombineMaterialSemantic, &map2);
    // The first texture, 7, stays and 9 is dropped.
    EXPECT_EQ(*static_cast<const int32_t*>(GetMaterialListSemanticValue(game.m_nBase + 1, nMaterial)), 7);
}
