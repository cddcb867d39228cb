// Instance texture overrides: the table's bounds, replacing a material's diffuse texture per instance or for
// all, variants and clearing, and the effects' fallback to the material texture.
#include "tests/engine/render/EffectTestFixture.h"

#include "engine/render/frame/passes/TextureOverride.h"
#include "engine/scene/material/MaterialSemantics.h"
#include "engine/scene/instance/MorvaInstance.h"

namespace
{
class TextureOverrideTest : public EffectFixture
{
protected:
    CMorvaInstance m_a, m_b, m_noMesh;
    int32_t m_nWood = -1, m_nStone = -1, m_nGold = -1;
    InstanceTextureOverrides* m_p = nullptr;

    void SetUp() override
    {
        EffectFixture::SetUp();
        // Mesh 0: sub-mesh 0 wood, sub-mesh 1 stone.
        const int m0 = MaterialCreate("wood_mat"), m1 = MaterialCreate("stone_mat");
        m_nWood = Texture("wood");
        m_nStone = Texture("stone");
        m_nGold = Texture("gold");
        ASSERT_TRUE(AddMaterialSemanticValue(GameSemantic(e_GameDiffuseMap), m0, &m_nWood));
        ASSERT_TRUE(AddMaterialSemanticValue(GameSemantic(e_GameDiffuseMap), m1, &m_nStone));
        MeshRecord* p = MeshGetRecord(0);
        ASSERT_NE(nullptr, p);
        p->m_nSubMeshCount = 2;
        p->m_aSubMeshes.assign(2, SubMeshRecord());
        p->m_aSubMeshes[0].m_nMaterial = m0;
        p->m_aSubMeshes[1].m_nMaterial = m1;
        m_a.m_nId = 0x5000000; // slot 0
        m_a.m_nMesh = 0;
        m_b.m_nId = 2;
        m_b.m_nMesh = 0;
        m_noMesh.m_nId = 1;
        InstanceTextureOverrides::Destroy();
        m_p = InstanceTextureOverrides::Create();
        CMorvaInstance* aTable[] = {&m_a, &m_noMesh, &m_b};
        m_p->Init(aTable, 3);
    }
    void TearDown() override
    {
        InstanceTextureOverrides::Destroy();
        EffectFixture::TearDown();
    }
    static int32_t Texture(const char* szName)
    {
        const int32_t h = BitmapCreate(szName);
        return h >= 0 ? AllocTextureHandle(h) : -1;
    }
};

TEST_F(TextureOverrideTest, LookupsOutsideTheTableAnswerNone)
{
    EXPECT_TRUE(m_p->IsInitialised());
    EXPECT_EQ(3, m_p->GetCount());
    m_p->Set(1, m_nGold, 2);
    EXPECT_EQ(m_nGold, m_p->Get(2, 1));
    EXPECT_EQ(-1, m_p->Get(3, 1));          // slot at the count
    EXPECT_EQ(-1, m_p->Get(0xFFFFFF, 0));
    EXPECT_EQ(-1, m_p->Get(2, 2));          // past the sub-meshes
    EXPECT_EQ(-1, m_p->Get(2, -1));
    EXPECT_EQ(-1, m_p->Get(1, 0));          // an instance without mesh has no rows
    EXPECT_EQ(-1, m_p->Get(2, 1, 1));       // only variants and the override can be read
    m_p->Set(5, m_nGold, 2);                // out of the row block: nothing
    m_p->Set(0, m_nGold, 1);                // no rows: nothing
    EXPECT_EQ(-1, m_p->Get(1, 0));
    // A second Init changes nothing.
    CMorvaInstance* aOther[] = {&m_b};
    m_p->Init(aOther, 1);
    EXPECT_EQ(3, m_p->GetCount());
    EXPECT_EQ(m_nGold, m_p->Get(2, 1));
}

TEST_F(TextureOverrideTest, ReplaceSelectAndClear)
{
    // A name no sub-mesh uses changes nothing.
    m_p->ReplaceTexture("gold", "stone", -1);
    for (int32_t id : {0, 2})
        for (int32_t s : {0, 1})
            EXPECT_EQ(-1, m_p->Get(id, s));
    // One instance (its full id), then every entry.
    m_p->ReplaceTexture("wood", "gold", 0x5000000);
    EXPECT_EQ(m_nGold, m_p->Get(0, 0));
    EXPECT_EQ(-1, m_p->Get(0, 1));
    EXPECT_EQ(-1, m_p->Get(2, 0));
    int32_t aModes[3];
    ASSERT_TRUE(GetTextureHandleAddressModes(m_nGold, aModes));
    EXPECT_EQ(2, aModes[0]);
    EXPECT_EQ(2, aModes[1]); // 3 is kept as 2
    EXPECT_FLOAT_EQ(8.0f, GetTextureHandleEntry(m_nGold)->m_fAnisotropy);
    m_p->ReplaceTexture("stone", "gold", -1);
    EXPECT_EQ(m_nGold, m_p->Get(0, 1));
    EXPECT_EQ(m_nGold, m_p->Get(2, 1));
    EXPECT_EQ(-1, m_p->Get(2, 0));
    // A missing new file leaves the sub-mesh as it was.
    m_p->ReplaceTexture("wood", "nowhere/missing", 2);
    EXPECT_EQ(-1, m_p->Get(2, 0));

    // A variant is the stored one (-1): the override goes.
    m_p->SelectVariant("stone", 3, -1);
    EXPECT_EQ(-1, m_p->Get(0, 1));
    EXPECT_EQ(-1, m_p->Get(2, 1));
    EXPECT_EQ(m_nGold, m_p->Get(0, 0));
    m_p->SelectVariant("wood", 9, -1); // no such variant: refused
    EXPECT_EQ(m_nGold, m_p->Get(0, 0));
    m_p->ClearTexture("wood", 0);
    EXPECT_EQ(-1, m_p->Get(0, 0));
}

TEST_F(TextureOverrideTest, InstanceRowsAndEffectFallback)
{
    m_p->Set(0, m_nGold, 0);
    EXPECT_EQ(m_nGold, GetOverriddenDiffuse(0, 0, m_nWood));
    EXPECT_EQ(m_nStone, GetOverriddenDiffuse(0, 1, m_nStone));
    m_p->ClearInstance(&m_a, -1);
    EXPECT_EQ(m_nWood, GetOverriddenDiffuse(0, 0, m_nWood));
    m_p->AllocateInstance(&m_a, 1);
    m_p->Set(1, m_nGold, 0);
    EXPECT_EQ(-1, m_p->Get(0, 1)); // one row now
    m_p->ResetInstance(&m_a, -1);
    m_p->Set(1, m_nGold, 0);
    EXPECT_EQ(m_nGold, m_p->Get(0, 1));
    CMorvaInstance far;
    far.m_nId = 40;
    far.m_nMesh = 0;
    m_p->AllocateInstance(&far, -1); // beyond the table: refused, logged
    EXPECT_EQ(-1, m_p->Get(40, 0));
    InstanceTextureOverrides::Destroy();
    EXPECT_EQ(m_nWood, GetOverriddenDiffuse(0, 0, m_nWood));
}
} // namespace

TEST_F(TextureOverrideTest, GameCodeAllocatesRecordsThenSetsSubMeshOverrides)
{
    m_p->Set(0, m_nGold, m_a.m_nId);
    AllocTextureOverrides(&m_a, 20);
    EXPECT_TRUE(HasTextureOverrides(m_a.m_nId));
    for (int32_t s = 0; s < 20; ++s)
        EXPECT_EQ(-1, m_p->Get(m_a.m_nId, s)) << "fresh records hold no override: " << s;
    SetDiffuseOverride(7, m_nGold, m_a.m_nId);
    SetDiffuseOverride(20, m_nStone, m_a.m_nId); // past the records: nothing
    EXPECT_EQ(m_nGold, m_p->Get(m_a.m_nId, 7));
    EXPECT_EQ(-1, m_p->Get(m_a.m_nId, 20));
    EXPECT_EQ(m_nGold, GetOverriddenDiffuse(m_a.m_nId, 7, m_nWood));
    // An instance without mesh gets no records; without the level's table nothing is kept.
    AllocTextureOverrides(&m_noMesh, 20);
    SetDiffuseOverride(0, m_nGold, m_noMesh.m_nId);
    EXPECT_FALSE(HasTextureOverrides(m_noMesh.m_nId));
    EXPECT_EQ(-1, m_p->Get(m_noMesh.m_nId, 0));
    InstanceTextureOverrides::Destroy();
    AllocTextureOverrides(&m_b, 20);
    SetDiffuseOverride(0, m_nGold, m_b.m_nId);
    EXPECT_FALSE(HasTextureOverrides(m_b.m_nId));
    EXPECT_EQ(m_nWood, GetOverriddenDiffuse(m_b.m_nId, 0, m_nWood));
}
