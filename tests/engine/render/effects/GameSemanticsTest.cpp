// The game semantic list: base after the engine list, types and defaults, name lookups with aliases.
#include "engine/render/effects/GameSemantics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Registers the real game semantic list and checks its ids, types, default values and names.
// Expected ids are written as offsets from the base that SetUp reads, since the list's ids follow
// the engine's. Name lookups report matches through a callback, and SHits gathers the ids in call
// order so that a test compares the whole result, not just the first match. The registration
// outlives a single test, so the tests share it.
struct SHits
{
    std::vector<int32_t> m_aIds;
};
// The context pointer is the one Named passes in, so it must point to a live SHits; the last
// argument is not used.
void Collect(int32_t nId, void* pContext, void*)
{
    static_cast<SHits*>(pContext)->m_aIds.push_back(nId);
}

class GameSemanticsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A negative base means the list is not registered yet. The guard lets the tests run alone
        // or in any order.
        if (GetGameSemanticBase() < 0)
            GetGameSemanticList()->RegisterAll();
        m_nBase = GetGameSemanticBase();
    }
    // The hits live on the stack and are read as soon as ForEachSemanticNamed returns, so this
    // relies on the callbacks running inside that call. An empty result means no match.
    std::vector<int32_t> Named(const char* szName, int32_t nType)
    {
        SHits hits;
        GetGameSemanticList()->ForEachSemanticNamed(szName, nType, &Collect, &hits);
        return hits.m_aIds;
    }
    int32_t m_nBase = -1;
};

TEST_F(GameSemanticsTest, LinksAfterTheEngineListAndRegistersAllButOffset17)
{
    EXPECT_EQ(kEngineSemanticCount, m_nBase);
    EXPECT_EQ(m_nBase, GameSemantic(0));
    // Offset 17 is a gap in the list: its id exists but has type 0, which is how an unregistered
    // id shows itself.
    for (int32_t k = 0; k < kGameSemanticCount; ++k)
        EXPECT_EQ(k != 17, GetSemanticType(m_nBase + k) != 0) << k;
    // A second call registers again without moving the base.
    GetGameSemanticList()->RegisterAll();
    EXPECT_EQ(m_nBase, GetGameSemanticBase());
}

TEST_F(GameSemanticsTest, TypesAndDefaults)
{
    struct SRow
    {
        int32_t m_nOffset, m_nType;
        float m_aValue[4];
        // Number of leading floats to compare. A single-float row must use 1, because its default
        // need not have more floats behind it.
        int m_nFloats;
    };
    const SRow aRows[] = {
        {0, e_SemanticFloat4, {0, 0, 0, 1}, 4},         {2, e_SemanticFloat4, {0.5f, 0.5f, 0.5f, 1}, 4},
        {6, e_SemanticFloat4, {0, 0, 0, 0.5f}, 4},      {7, e_SemanticFloat, {20}, 1},
        {10, e_SemanticFloat, {0.01f}, 1},              {13, e_SemanticFloat, {1}, 1},
        {16, e_SemanticFloat, {0}, 1},                  {51, e_SemanticFloat, {0.5f}, 1},
        {84, e_SemanticFloat4, {130 / 255.f, 130 / 255.f, 130 / 255.f, 0}, 4},
        {86, e_SemanticFloat, {0.6f}, 1},               {119, e_SemanticFloat4, {-1, -1, -1, -1}, 4},
        {149, e_SemanticFloat, {90}, 1},                {162, e_SemanticFloat, {1}, 1},
        {184, e_SemanticFloat, {1}, 1},                 {210, e_SemanticFloat4, {1, 1, 1, 1}, 4},
    };
    for (const SRow& row : aRows)
    {
        // Asserted rather than expected: the type decides how many floats may be read through the
        // untyped default pointer below, so a mismatch has to stop the test first.
        ASSERT_EQ(row.m_nType, GetSemanticType(m_nBase + row.m_nOffset)) << row.m_nOffset;
        const float* p = static_cast<const float*>(GetSemanticDefault(m_nBase + row.m_nOffset));
        for (int i = 0; i < row.m_nFloats; ++i)
            EXPECT_FLOAT_EQ(row.m_aValue[i], p[i]) << row.m_nOffset << "." << i;
    }
    // Texture maps default to no texture; matrices to zeros; integer values to 0.
    for (int32_t k : {18, 40, 41, 48, 66, 82, 89, 125, 152, 172, 206})
        EXPECT_EQ(-1, *static_cast<const int32_t*>(GetSemanticDefault(m_nBase + k))) << k;
    EXPECT_EQ(e_SemanticTexture, GetSemanticType(m_nBase + 18));
    // Offset 41 shares the -1 default of the texture rows above without being a texture.
    EXPECT_EQ(e_SemanticInt10, GetSemanticType(m_nBase + 41));
    EXPECT_EQ(e_SemanticMatrix44, GetSemanticType(m_nBase + 55));
    const float* m = static_cast<const float*>(GetSemanticDefault(m_nBase + 171));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(0.0f, m[i]);
    // The list's plain 32-bit values, 0 by default.
    for (int32_t k : {140, 141})
    {
        EXPECT_EQ(e_SemanticInt, GetSemanticType(m_nBase + k)) << k;
        EXPECT_EQ(0, *static_cast<const int32_t*>(GetSemanticDefault(m_nBase + k))) << k;
    }
    // The decal box holds a 3 x 4 matrix of twelve floats, zero by default.
    EXPECT_EQ(e_SemanticMatrix34, GetSemanticType(m_nBase + 148));
    const float* pBox = static_cast<const float*>(GetSemanticDefault(m_nBase + 148));
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(0.0f, pBox[i]);
    // Offset 89 was in the -1 group above, yet it is a plain integer like 140 and 141, whose
    // default is 0. The default therefore can't be worked out from the type alone.
    EXPECT_EQ(e_SemanticInt, GetSemanticType(m_nBase + 89));
}

TEST_F(GameSemanticsTest, NamesFindTheRowOfTheirType)
{
    EXPECT_EQ(std::vector<int32_t>{m_nBase + 18}, Named("DIFFUSE", e_SemanticTexture));
    EXPECT_EQ(std::vector<int32_t>{m_nBase + 1}, Named("DIFFUSE", e_SemanticFloat4));
    // DIFFUSE names both offset 18 (texture) and offset 1 (float4), but asking for any type yields
    // only offset 1, not both.
    EXPECT_EQ(std::vector<int32_t>{m_nBase + 1}, Named("DIFFUSE", kSemanticAnyType));
    // An alias finds the same row as the main name: offset 8 is called BLOOM LIMIT first and
    // MODULATELEVEL second.
    EXPECT_EQ(std::vector<int32_t>{m_nBase + 8}, Named("MODULATELEVEL", e_SemanticFloat));
    EXPECT_EQ(std::vector<int32_t>{m_nBase + 206}, Named("DIFFUSEMAP_RANDOM_20", e_SemanticTexture));
    // The swamp water's second colour, which a material gives by name.
    EXPECT_EQ(std::vector<int32_t>{m_nBase + 119}, Named("GWATERCOLOR2", e_SemanticFloat4));
    EXPECT_TRUE(Named("GWATERCOLOR2", e_SemanticFloat).empty());
    // "AMBIENT" as a texture names the unregistered offset 17: nothing.
    EXPECT_TRUE(Named("AMBIENT", e_SemanticTexture).empty());
    // Names match by exact case, and a null name gives no hits.
    EXPECT_TRUE(Named("diffuse", kSemanticAnyType).empty());
    EXPECT_TRUE(Named(nullptr, kSemanticAnyType).empty());
    EXPECT_TRUE(Named("ALPHA_MASK", kSemanticAnyType).empty()); // the engine list's
}

TEST_F(GameSemanticsTest, NamesOfIdsAndTheirAliases)
{
    SSemanticListGameSemantics* p = GetGameSemanticList();
    EXPECT_STREQ("BLOOM LIMIT", p->NameOfSemanticId(m_nBase + 8));
    // The names of an id are walked by passing in the previous one: for offset 8, BLOOM LIMIT,
    // MODULATELEVEL, BLOOM_LIMIT, then null at the end.
    EXPECT_STREQ("MODULATELEVEL", p->NextSemanticNameAfter(m_nBase + 8, "BLOOM LIMIT"));
    EXPECT_STREQ("BLOOM_LIMIT", p->NextSemanticNameAfter(m_nBase + 8, "MODULATELEVEL"));
    EXPECT_EQ(nullptr, p->NextSemanticNameAfter(m_nBase + 8, "BLOOM_LIMIT"));
    // A name that does not belong to the id also gives null, as does a null name, so a walk can't
    // start from either.
    EXPECT_EQ(nullptr, p->NextSemanticNameAfter(m_nBase + 8, "SHININESS"));
    EXPECT_EQ(nullptr, p->NextSemanticNameAfter(m_nBase + 8, nullptr));
    EXPECT_STREQ("DIFFUSE", p->NameOfSemanticId(m_nBase + 18));
    EXPECT_STREQ("DIFFUSEMAP", p->NextSemanticNameAfter(m_nBase + 18, "DIFFUSE"));
    EXPECT_STREQ("GDIRSIZE", p->NameOfSemanticId(m_nBase + 112));
    // A registered id may have no name: offset 41 has a type and a default, but null here.
    EXPECT_EQ(nullptr, p->NameOfSemanticId(m_nBase + 41));
    EXPECT_EQ(nullptr, p->NameOfSemanticId(m_nBase + 212));
    // The id just below the base belongs to the engine's list, and this list does not answer for
    // it.
    EXPECT_EQ(nullptr, p->NameOfSemanticId(m_nBase - 1));
}
} // namespace
