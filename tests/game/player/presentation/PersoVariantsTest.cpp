// The player's character variants: every variant of the customisation data built as engine instances once,
// the current one taken by the player and entered in the level's instance table at the player's handle, a
// changed variant swapped in with the animation it plays, the info file's texture variants put on at the
// look event, hair and beard placed on the character's bones, the ground animations on the character
// instance, walking and running as the player moves, the aim pose rows, and the body's reactions to hits,
// to a fall into last stand and to death, here and on a remote copy.
#include "game/player/character/Personnage.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/anim/AnimStoreWriter.h"
#include "engine/scene/instance/RenderRecord.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/mesh/MeshTestFixture.h"
#include "engine/scene/world/Rasterizer.h"
#include "net/object/NetworkObject.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/texture/TextureHandle.h"
#include "engine/scene/texture/BitmapTable.h"
#include "engine/render/frame/passes/TextureOverride.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/items/MeshPass.h"
#include "game/player/network/PersoVisibleInterface.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/FxManager.h"
#include "game/fx/fire/FxFlamethrower.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/levels/items/ItemMeshLoader.h"
#include "game/data/characters/PersoApparence.h"
#include "game/data/combat/WeaponAnimSets.h"
#include "game/player/character/PadGoals.h"
#include "game/entities/session/MainGameValues.h"
#include "game/levels/level/DataFolders.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "game/npc/movement/MoverAnim.h"
#include "game/player/weapons/AimCodes.h"
#include "game/player/weapons/AimCodesProjectile.h"
#include "game/player/presentation/PersoAttachments.h"
#include "game/player/character/PersoComponents.h"
#include "game/player/presentation/MorvaPerso.h"
#include "game/player/presentation/PersoAnimKeys.h"
#include "game/player/presentation/PersoApparenceComponent.h"
#include "tests/game/player/FlatLevelWorld.h"
#include "tests/game/player/PlayerPadKeys.h"
#include "tests/game/player/PlayerPeerChecks.h"
#include "tools/mesh_samples/MeshSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace
{
constexpr float kFrame = 1.0f / 60.0f;


// A level (world, instance table) and a data folder with the skinned character, a hair mesh (one bone named
// like the character's head, one unknown), the movers and three characters of the customisation data.
class PersoVariants : public AssetTablesTest
{
protected:
    void SetUp() override
    {
        AssetTablesTest::SetUp();
        m_fFrameBefore = GetGameFrameTime();
        SetGameFrameTime(kFrame);
        ClearDataFolders();
        AddDataFolder(m_sFolder.c_str());
        const float c[3] = {0, 90, 0}, h[3] = {25, 90, 15};
        const std::vector<MeshSamples::SSampleBone> hair = {{"SK_Head", -1, {0, 165, 0}}, {"SK_Ponytail", 0, {0, 160, -10}}};
        const std::vector<MeshSamples::SSampleBone> mover = {{"SK_Root", -1, {0, 0, 0}}, {"SK_Mover", 0, {0, 0, 0}}};
        const std::vector<MeshSamples::SSampleBone> chest = {{"SK_Spine", -1, {0, 100, 0}}, {"SK_LeftShoulder", 0, {20, 145, 0}}};
        const std::vector<MeshSamples::SSampleBone> bow = {{"SK_RightHandProps", -1, {0, 0, 0}}, {"SK_LongBowArrow", 0, {0, 12, 4}}};
        const std::vector<MeshSamples::SSampleBone> arrow = {{"SK_Arrow", -1, {0, 0, 0}}};
        const std::vector<MeshSamples::SSampleBone> flamer = {{"SK_RightHandProps", -1, {0, 0, 0}}, {"SK_Fire", 0, {0, 10, 60}}};
        for (const char* szExtension : {".p3m", ".cmh"})
        {
            const bool bSwapped = std::strcmp(szExtension, ".p3m") == 0;
            const std::string s = szExtension;
            ASSERT_TRUE(MeshSamples::SkinnedMesh(MeshSamples::CharacterBones(), c, h, "Default", "", bSwapped).Save((m_dir / ("Body" + s)).string().c_str()));
            ASSERT_TRUE(MeshSamples::SkinnedMesh(hair, c, h, "Default", "", bSwapped).Save((m_dir / ("Hair" + s)).string().c_str()));
            ASSERT_TRUE(MeshSamples::SkinnedMesh(mover, c, h, "Default", "", bSwapped).Save((m_dir / ("Mover" + s)).string().c_str()));
            ASSERT_TRUE(MeshSamples::SkinnedMesh(MeshSamples::BatBones(), c, h, "Default", "", bSwapped).Save((m_dir / ("Bat" + s)).string().c_str()));
            ASSERT_TRUE(MeshSamples::SkinnedMesh(chest, c, h, "Default", "", bSwapped).Save((m_dir / ("Chest" + s)).string().c_str()));
            ASSERT_TRUE(MeshSamples::SkinnedMesh(bow, c, h, "Default", "", bSwapped).Save((m_dir / ("Bow" + s)).string().c_str()));
            ASSERT_TRUE(MeshSamples::SkinnedMesh(arrow, c, h, "Default", "", bSwapped).Save((m_dir / ("Arrow" + s)).string().c_str()));
            ASSERT_TRUE(MeshSamples::SkinnedMesh(flamer, c, h, "Default", "", bSwapped).Save((m_dir / ("Flamer" + s)).string().c_str()));
        }
        {
            std::ofstream material(m_dir / "Default.mat");
            material << "<material type=\"default\"/>\n";
        }
        // Animations of one second each, every node at rest: idle, walk and run first.
        ASSERT_TRUE(WriteAnimStoreFile((m_dir / "Body.anim").string().c_str(), playertest::RestAnimations(m_nAnimations)));
        SPersoApparenceData character;
        character.sMesh = "/Body.cmh";
        character.sAnim = "/Body.anim";
        character.sMoverMesh = "/Mover.cmh";
        character.sMoverAnim = "/Body.anim";
        character.sCharacterType = "MEDIUM_MAN";
        character.accessoryLists = {{"HAIR", {{"/Hair.cmh", {"/HairBlond.tga"}}}}, {"BEARD", {{"/Hair.cmh", {}}}}};
        {
            // A 4 x 4 true-colour picture.
            std::vector<uint8_t> tga(18, 0);
            tga[2] = 2, tga[12] = 4, tga[14] = 4, tga[16] = 32;
            for (int i = 0; i < 16; ++i)
                tga.insert(tga.end(), {40, 180, 220, 255});
            std::ofstream(m_dir / "HairBlond.tga", std::ios::binary)
                .write(reinterpret_cast<const char*>(tga.data()), std::streamsize(tga.size()));
        }
        ASSERT_TRUE(WritePersoApparence((m_dir / "Man.xml").string().c_str(), character));
        const std::string custo = (m_dir / CPersoApparenceXML::kFileName).string();
        ASSERT_TRUE(WriteCharactersCusto(custo.c_str(), {"Man.xml", "Man.xml", "Man.xml"}));
        m_pCusto = std::make_unique<CPersoApparenceXML>(custo.c_str(), m_sFolder.c_str());
        ASSERT_EQ(m_pCusto->GetCharacterCount(), 3);

        OpenFlatLevel(m_pRasterizer, m_pWorld);
    }
    void TearDown() override
    {
        m_pPlayer.reset();
        CMorvaInstanceTable::Destroy();
        m_pWorld.reset();
        m_pRasterizer.reset();
        m_pCusto.reset();
        if (m_pGear)
            SetItemMeshLoader(nullptr);
        m_pGear.reset();
        m_pMeshLoader.reset();
        ClearDataFolders();
        SetGameFrameTime(m_fFrameBefore);
        AssetTablesTest::TearDown();
    }
    CPersonnage& Player()
    {
        if (!m_pPlayer)
            m_pPlayer = std::make_unique<CPersonnage>();
        return *m_pPlayer;
    }
    CPersoComponent_Apparence& Appearance()
    {
        const int32_t n = Player().FindComponentIndex(e_ComponentKind_Apparence);
        return *static_cast<CPersoComponent_Apparence*>(Player().GetComponent(n));
    }
    // The record as the customisation screen sets it, handed to the draw half.
    void SetRecord(std::initializer_list<std::pair<int32_t, int8_t>> bytes)
    {
        SApparenceRecord record;
        for (const auto& [nByte, nValue] : bytes)
            record.ab[nByte] = nValue;
        Player().SendGameplayMessage(CPersoComponent_Apparence::kMessageSet, &record, sizeof(record));
        Appearance().GetDrawHalf()->CopyStateFrom(Appearance().GetGameplayHalf());
    }
    void Apply() { Player().SendDrawMessage(CPersoComponent_Apparence::kDrawApply, nullptr, 0); }
    // A bat (no weapon bones: attach point 8) and two chest pieces with meshes, loaded by the item mesh pass.
    void LoadGear()
    {
        SWorldDescriptionData world;
        SItemData bat{"ID_BAT", "", "Weapon"};
        bat.meshes = {"/Bat.cmh"};
        bat.slots = {"SLOT_WEAPON_01"};
        SItemData jacket{"ID_JACKET", "", "Armor"};
        jacket.meshes = {"/Chest.cmh"};
        jacket.slots = {"SLOT_ARMOR_CHEST"};
        SItemData coat{"ID_COAT", "", "Armor"};
        coat.meshes = {"/Chest.cmh"};
        coat.slots = {"SLOT_ARMOR_CHEST"};
        SItemData arrow{"ID_ARROW", "", "Ammunition"};
        arrow.meshes = {"/Arrow.cmh"};
        arrow.slots = {"SLOT_AMMO_01"};
        SItemData longbow{"ID_LONGBOW", "", "Weapon"};
        longbow.meshes = {"/Bow.cmh"};
        longbow.slots = {"SLOT_WEAPON_01"};
        longbow.sWeaponType = "WEAPON_TYPE_LONGBOW";
        longbow.compatibleAmmunition = {"ID_ARROW"};
        SItemData crossbow{"ID_CROSSBOW", "", "Weapon"};
        crossbow.meshes = {"/Bow.cmh"};
        crossbow.slots = {"SLOT_WEAPON_01"};
        crossbow.sWeaponType = "WEAPON_TYPE_CROSBOW";
        crossbow.compatibleAmmunition = {"ID_ARROW"};
        SItemData flamer{"ID_FLAMER", "", "Weapon"};
        flamer.meshes = {"/Flamer.cmh"};
        flamer.slots = {"SLOT_WEAPON_01"};
        flamer.sWeaponType = "WEAPON_TYPE_FLAMETHROWER";
        flamer.sAnimSet = "ANIMSET_PISTOL";
        flamer.weaponValues = {{"NeedAmmo", 0.0f}, {"MeleeDamage", 30.0f}};
        world.items = {bat, jacket, coat, arrow, longbow, crossbow, flamer};
        const std::string path = (m_dir / "WDM2_Test.xml").string();
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
        m_pGear = std::make_unique<CGameDataXML>();
        ASSERT_TRUE(m_pGear->LoadWorldDescription(path.c_str()));
        m_pMeshLoader = std::make_unique<CItemMeshLoader>();
        SetItemMeshLoader(m_pMeshLoader.get());
        m_pGear->LoadItemMeshes();
    }
    int32_t Give(const char* pName)
    {
        const int32_t nDef = m_pGear->FindObjectIndexByName(pName);
        const SObjectRecord* pRecord = m_pGear->GetObjectRecord(nDef);
        return Player().GetInventory()->GetInventory().Add(
            MakeItemStack(nDef, 1, pRecord && pRecord->nKind == e_ItemWeapon ? e_StackWeapon : e_StackPlain), true);
    }
    // The character posed this frame, then the equipment placed on it.
    void Frame()
    {
        ++m_pRasterizer->m_nFrameCounter;
        Player().GetCharacterInstance()->Update(CMorvaInstance::e_UpdateBuildItem);
        Player().UpdateEquipmentMeshes();
    }
    // The render values of an instance's draw record: its camera-hole test and its render flags (-1 unset).
    static std::pair<float, int32_t> RenderValues(const CMorvaInstance* pInstance)
    {
        const RenderRecord* pItem = pInstance ? pInstance->GetRenderItem() : nullptr;
        const void* pHole = pItem ? FindSemanticInList(pItem->m_pSemantics, GameSemantic(184)) : nullptr;
        const void* pFlags = pItem ? FindSemanticInList(pItem->m_pSemantics, EngineSemantic(9)) : nullptr;
        return {pHole ? *static_cast<const float*>(pHole) : -1.0f, pFlags ? *static_cast<const int32_t*>(pFlags) : -1};
    }
    // The empty hands' weapon animation set, idle 0, walk 1, run 2 (the fixture's three animations), written
    // and read back.
    std::unique_ptr<CWeaponAnimSetsXML> HandsAnimSets()
    {
        SWeaponAnimSet hands;
        hands.nStatic = 0;
        hands.nWalk = 1;
        hands.nRun = 2;
        const std::string sets = (m_dir / "WeaponAnimSets.xml").string();
        EXPECT_TRUE(WriteWeaponAnimSets(sets.c_str(), {hands}));
        return std::make_unique<CWeaponAnimSetsXML>(sets.c_str());
    }
    static bool SameMatrix(const float* a, const float* b)
    {
        for (int i = 0; i < 12; ++i)
            if (std::fabs(a[i] - b[i]) > 1e-3f)
                return false;
        return true;
    }

    int m_nAnimations = 3;
    float m_fFrameBefore = 0.0f;
    std::unique_ptr<CPersoApparenceXML> m_pCusto;
    std::unique_ptr<CItemMeshLoader> m_pMeshLoader;
    std::unique_ptr<CGameDataXML> m_pGear;
    std::unique_ptr<CRasterizer> m_pRasterizer;
    std::unique_ptr<CKelvarWorld> m_pWorld;
    std::unique_ptr<CPersonnage> m_pPlayer;
};

TEST_F(PersoVariants, EveryVariantIsBuiltAndThePlayerIsDrawnAsTheCurrentOne)
{
    CPersonnage& player = Player();
    const auto* pDraw = Appearance().GetDrawHalf();
    ASSERT_EQ(pDraw->GetVariantCount(), 3);
    for (int32_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const auto* p = pDraw->GetVariantAt(i);
        ASSERT_TRUE(p->pMain && p->pSecond && p->pThird);
        EXPECT_GE(p->pMain->m_nMesh, 0);
        EXPECT_EQ(p->pMain->GetOwner(), &player);
        EXPECT_NE(p->pMain->m_pSkeleton, nullptr) << "it plays animations";
        EXPECT_EQ(p->pMain->GetAnimPlayer()->GetRowCount(), 6);
        EXPECT_EQ(p->pThird->GetAnimPlayer()->GetRowCount(), 1);
        ASSERT_TRUE(p->apMovers[0] && p->apMovers[1]);
        EXPECT_GE(p->apMovers[0]->GetBone(), 0) << "the mover bone";
        EXPECT_NE(p->apMovers[0].get(), p->apMovers[1].get());
    }
    const auto* pCurrent = pDraw->GetVariantAt(pDraw->GetVariant());
    EXPECT_EQ(player.GetCharacterInstance(), pCurrent->pMain.get());
    EXPECT_EQ(player.GetCompanionInstance(0), pCurrent->pSecond.get());
    EXPECT_EQ(player.GetCompanionInstance(1), pCurrent->pThird.get());
    EXPECT_EQ(player.GetMoverAnim(), pCurrent->apMovers[0].get());
    ASSERT_GE(player.m_nId, 0);
    EXPECT_EQ(CMorvaInstanceTable::GetTable()->Get(uint32_t(player.m_nId)), pCurrent->pMain.get());
    EXPECT_EQ(player.GetEngineInstance(), pCurrent->pMain.get()) << "the game instance draws through it";
}

TEST_F(PersoVariants, AChangedVariantIsSwappedInWithWhatTheOldOnePlayed)
{
    CPersonnage& player = Player();
    SetRecord({{e_Apparence_MeshId, 0}});
    Apply();
    Apply();
    CMorvaPerso* pOld = player.GetCharacterInstance();
    ASSERT_NE(pOld, nullptr);
    pOld->m_vPosition = SVec3(300, 0, -200);
    pOld->GetAnimPlayer()->PlayLoop(2, 1.0f, 0, 0, 1.0f);
    pOld->GetAnimPlayer()->SetTime(0.5f, 0);

    SetRecord({{e_Apparence_MeshId, 2}});
    auto* pDraw = Appearance().GetDrawHalf();
    EXPECT_EQ(pDraw->GetApplyState(), CPersoComponent_Apparence::CDrawClass::e_Changed);
    Apply();
    EXPECT_EQ(pDraw->GetApplyState(), CPersoComponent_Apparence::CDrawClass::e_TexturesPending);
    CMorvaPerso* pNew = player.GetCharacterInstance();
    EXPECT_EQ(pNew, pDraw->GetVariantAt(2)->pMain.get());
    ASSERT_NE(pNew, pOld);
    EXPECT_EQ(pNew->m_vPosition.x, 300.0f);
    EXPECT_EQ(pNew->m_vPosition.z, -200.0f);
    EXPECT_EQ(pNew->GetAnimPlayer()->GetCurrentAnim(0), 2);
    EXPECT_NEAR(pNew->GetAnimPlayer()->GetTime(0), 0.5f, 1e-4f);
    EXPECT_EQ(CMorvaInstanceTable::GetTable()->Get(uint32_t(player.m_nId)), pNew);
    Apply();
    EXPECT_EQ(pDraw->GetApplyState(), CPersoComponent_Apparence::CDrawClass::e_Idle);
}

// The texture variants of the player's info file go on his character when his own peer sends the look
// event to his visible object (every other peer's is refused), and come off again: the sub-meshes whose
// material shows the variant's source draw the variant's texture, the others keep their own.
TEST_F(PersoVariants, TheInfoFilesTextureVariantsGoOnTheCharacterAtHisOwnPeersLookEvent)
{
    struct SOverridesScope
    {
        SOverridesScope() { InstanceTextureOverrides::Destroy(); }
        ~SOverridesScope() { InstanceTextureOverrides::Destroy(); }
    } scope;
    InstanceTextureOverrides::Create()->Init(nullptr, 4096);
    CPersonnage& player = Player();
    ASSERT_NE(player.GetCharacterInstance(), nullptr);
    // The level's start reserves the character's texture records.
    player.SendDrawMessage(CPersoComponent_Apparence::kDrawReserveTextures, nullptr, 0);
    // The body's material shows a skin; the info file gives it a night variant.
    const int32_t nSkin = AllocTextureHandle(BitmapCreate("BodySkin"));
    const int32_t nNight = AllocTextureHandle(BitmapCreate("BodySkinNight"));
    ASSERT_GE(nSkin, 0);
    ASSERT_GE(nNight, 0);
    const int32_t nMesh = player.GetCharacterInstance()->m_nMesh;
    ASSERT_GE(MeshGetSubMeshCount(nMesh), 1u);
    ASSERT_TRUE(AddMaterialSemanticValue(GameSemantic(e_GameDiffuseMap), MeshGetSubMeshMaterial(nMesh, 0), &nSkin));
    SPlayerInfo info = player.GetPlayerInfo();
    std::strcpy(info.m_asTextureSource[0], "BodySkin");
    std::strcpy(info.m_asTextureFile[0], "BodySkinNight");
    std::strcpy(info.m_asTextureSource[1], "NoSuchTexture");
    std::strcpy(info.m_asTextureFile[1], "BodySkinNight");
    info.m_nTextureCount = 2;
    player.ApplyPlayerInfo(info);
    const CMorvaPerso* pBody = player.GetCharacterInstance();
    ASSERT_NE(pBody, nullptr);
    ASSERT_TRUE(HasTextureOverrides(pBody->m_nId));
    const auto shown = [&] { return GetOverriddenDiffuse(pBody->m_nId, 0, nSkin); };
    EXPECT_EQ(shown(), nSkin) << "his own skin before";

    CPersoVisibleInterface* pVisible = player.GetPersoVisible();
    ASSERT_NE(pVisible, nullptr);
    pVisible->SetOwner(3); // played on peer 3: the event below comes from no peer of his
    pVisible->ProcessNetworkEvent(CPersoVisibleInterface::e_EventMaterials, nullptr, 0);
    EXPECT_EQ(shown(), nSkin) << "another peer does not change his look";
    pVisible->SetOwner(Network::kPeerNone); // nobody's player: any delivery counts as his own
    pVisible->ProcessNetworkEvent(CPersoVisibleInterface::e_EventMaterials, nullptr, 0);
    EXPECT_EQ(shown(), nNight) << "the variant is on";
    for (uint32_t s = 1; s < MeshGetSubMeshCount(nMesh); ++s)
    {
        if (MeshGetSubMeshMaterial(nMesh, int32_t(s)) != MeshGetSubMeshMaterial(nMesh, 0))
        {
            EXPECT_EQ(GetOverriddenDiffuse(pBody->m_nId, int32_t(s), 7), 7) << "sub-mesh " << s << " keeps its own";
        }
    }
    player.SetMaterialVariants(false);
    EXPECT_EQ(shown(), nSkin) << "the variant is off again";
}

// The customisation screen as the shell installs it.
class CFakePreview : public ICustomisationPreview
{
public:
    bool IsOnTop() const override { return bOnTop; }
    void SetPreviewInstance(CMorvaInstance* pInstance) override { pShown = pInstance; }
    bool bOnTop = false;
    CMorvaInstance* pShown = nullptr;
};

TEST_F(PersoVariants, TheCustomisationPreviewShowsTheLocalPlayersNewVariant)
{
    CFakePreview preview;
    CPersoComponent_Apparence::SetCustomisationPreview(&preview);
    CPersonnage& player = Player();
    ASSERT_TRUE(player.IsLocallyOwned());
    SetRecord({{e_Apparence_MeshId, 1}});
    Apply();
    CPersoComponent_Apparence::SetCustomisationPreview(nullptr);
    EXPECT_EQ(preview.pShown, Appearance().GetDrawHalf()->GetVariantAt(1)->pSecond.get());
}

TEST_F(PersoVariants, HairAndBeardFollowTheCharactersBones)
{
    CPersonnage& player = Player();
    auto* pDraw = Appearance().GetDrawHalf();
    const auto* pVariant = pDraw->GetVariantAt(0);
    ASSERT_EQ(pVariant->aHair.size(), 2u);
    const auto& hair = *pVariant->aHair[1];
    const int32_t nHead = pVariant->pMain->FindBone("SK_Head");
    ASSERT_GE(nHead, 0);
    EXPECT_EQ(hair.nBones, 2);
    EXPECT_EQ(hair.anBoneMap[0], nHead);
    EXPECT_EQ(hair.anBoneMap[1], -1) << "a bone the character lacks";

    SetRecord({{e_Apparence_MeshHair, 0}, {e_Apparence_MeshBeard, 0}});
    CMorvaPerso* pCharacter = player.GetCharacterInstance();
    pCharacter->Update(CMorvaInstance::e_UpdateBuildItem);
    ASSERT_NE(pCharacter->m_pBoneMatrices, nullptr);
    EXPECT_EQ(pDraw->DrawAccessories(pCharacter, false), 0) << "no hair and no beard: nothing drawn";

    SetRecord({{e_Apparence_MeshHair, 1}, {e_Apparence_MeshBeard, 1}});
    CMorvaInstance* apDrawn[2] = {nullptr, nullptr};
    ASSERT_EQ(pDraw->DrawAccessories(pCharacter, false, apDrawn), 2);
    EXPECT_EQ(apDrawn[0], hair.apInstances[0].get()) << "the play instance";
    ASSERT_NE(apDrawn[0]->m_pBoneMatrices, nullptr);
    EXPECT_EQ(std::memcmp(apDrawn[0]->m_pBoneMatrices, pCharacter->m_pBoneMatrices + size_t(nHead) * 12,
                          12 * sizeof(float)),
              0)
        << "the hair's head bone is the character's";
    EXPECT_EQ(apDrawn[0]->m_nDrawFrame, m_pRasterizer->m_nFrameCounter) << "submitted this frame";
    EXPECT_EQ(RenderValues(apDrawn[0]), std::make_pair(0.0f, 18)) << "no camera-hole test; a player in play";
    ASSERT_EQ(hair.anTextures.size(), 1u);
    ASSERT_GE(hair.anTextures[0], 0) << "the hair's texture is loaded";
    const void* pDiffuse = FindSemanticInList(apDrawn[0]->GetRenderItem()->m_pSemantics, GameSemantic(e_GameDiffuseMap));
    ASSERT_NE(pDiffuse, nullptr);
    EXPECT_EQ(*static_cast<const int32_t*>(pDiffuse), hair.anTextures[0]) << "the chosen hair texture";
    EXPECT_EQ(FindSemanticInList(apDrawn[1]->GetRenderItem()->m_pSemantics, GameSemantic(e_GameDiffuseMap)), nullptr)
        << "a beard without textures keeps its material's";
    CMorvaInstance* apPreview[2] = {nullptr, nullptr};
    ASSERT_EQ(pDraw->DrawAccessories(pCharacter, true, apPreview), 2);
    EXPECT_EQ(apPreview[0], hair.apInstances[1].get()) << "the preview instance";
    EXPECT_EQ(RenderValues(apPreview[0]), std::make_pair(0.0f, 54)) << "the render flags of a menu preview";
}

TEST_F(PersoVariants, TheRunLayerKeepsInStepWithTheWalkLayer)
{
    CAnimPlayer* pAnim = Player().GetCharacterInstance()->GetAnimPlayer();
    pAnim->PlayLoop(1, 1.0f, 0, 0, 1.0f);
    pAnim->SetTime(0.25f, 0);
    pAnim->PlayLoop(2, 1.0f, 1, 0, 0.5f);
    pAnim->SetTime(0.9f, 1);
    Player().SyncAnimationLayers();
    EXPECT_NEAR(pAnim->GetTime(1), pAnim->GetProgress(0) * pAnim->GetCurrentAnimLength(1), 1e-4f);
    EXPECT_NEAR(pAnim->GetTime(1), 0.25f, 0.01f);
}

TEST_F(PersoVariants, AStandingPlayerPlaysTheIdleAndStopsTheRunLayer)
{
    CPersonnage& player = Player();
    CAnimPlayer* pAnim = player.GetCharacterInstance()->GetAnimPlayer();
    pAnim->PlayLoop(1, 1.0f, 1, 0, 1.0f);
    player.UpdateGroundAnimation();
    EXPECT_EQ(pAnim->GetCurrentAnim(0), player.ResolveAnimKey(8000));
    EXPECT_EQ(pAnim->GetCurrentAnim(1), -1) << "row 1 stops each frame";
}
TEST_F(PersoVariants, AWeaponIsDrawnInTheHandsOnceOrHangsFromItsAttachPoint)
{
    LoadGear();
    CPersonnage& player = Player();
    CPersoEquipment& equipment = player.GetEquipment();
    const int32_t nBat = Give("ID_BAT");
    equipment.SetSlotItem(e_Slot_Weapon_01, nBat);
    ASSERT_EQ(equipment.GetInHands(), int32_t(e_Slot_Weapon_01));
    Frame();
    const CPersoAttachments& attachments = *player.GetAttachments();
    CMorvaPerso* pCharacter = player.GetCharacterInstance();
    CMorvaInstance* pInHands = attachments.GetInHandsMesh();
    ASSERT_NE(pInHands, nullptr);
    const SObjectRecord* pBat = m_pGear->GetObjectRecord(m_pGear->FindObjectIndexByName("ID_BAT"));
    EXPECT_EQ(pInHands, pBat->meshes[0].apHolderCopies[0]) << "the player's own copy";
    for (int32_t p = 0; p < CPersoAttachments::kAttachPoints; ++p)
        EXPECT_EQ(attachments.GetAttachPointSlot(p), -1) << "drawn in the hands only, not on the body";
    const int32_t nHand = pCharacter->FindBone("SK_RightHandProps");
    EXPECT_TRUE(SameMatrix(attachments.GetSlot(e_Slot_Weapon_01).afBones, pCharacter->m_pBoneMatrices + nHand * 12))
        << "the handle follows the hand";
    EXPECT_EQ(pInHands->m_nDrawFrame, m_pRasterizer->m_nFrameCounter) << "submitted this frame";
    EXPECT_EQ(RenderValues(pInHands), std::make_pair(0.0f, 18));
    // The hit spheres follow the weapon in the hands.
    const CPersoWeaponTracker& tracker = player.GetWeaponTracker();
    EXPECT_EQ(tracker.GetItem(), m_pGear->FindObjectIndexByName("ID_BAT"));
    ASSERT_EQ(tracker.GetSphereCount(), 4);
    SVec3 vTip;
    ASSERT_TRUE(tracker.GetPointAlong(1.0f, &vTip));
    const float* pHand = pCharacter->m_pBoneMatrices + nHand * 12;
    const SVec3 vAlong = vTip - SVec3(pHand[3], pHand[7], pHand[11]);
    EXPECT_NEAR(std::sqrt(vAlong.x * vAlong.x + vAlong.y * vAlong.y + vAlong.z * vAlong.z), 76.0f, 0.01f)
        << "the last sphere 76 units up the blade from the hand";
    EXPECT_FLOAT_EQ(tracker.GetSphere(0).fRadius, 6.0f);

    // Put away: attach point 8 (none of its own) hangs from attach point 0.
    equipment.SetInHands(-1);
    Frame();
    EXPECT_EQ(attachments.GetInHandsMesh(), nullptr);
    EXPECT_EQ(attachments.GetAttachPointSlot(0), int32_t(e_Slot_Weapon_01));
    const int32_t nBack = pCharacter->FindBone("SK_Weapon_Slot_Back_L");
    EXPECT_TRUE(SameMatrix(attachments.GetSlot(e_Slot_Weapon_01).afBones, pCharacter->m_pBoneMatrices + nBack * 12));
    EXPECT_EQ(attachments.GetSlot(e_Slot_Weapon_01).pInstance, pBat->meshes[0].pInstance) << "the shared mesh";
}

TEST_F(PersoVariants, AVanityPieceHidesTheRealOneAndAnEmptiedSlotDrawsNothing)
{
    LoadGear();
    CPersonnage& player = Player();
    CPersoEquipment& equipment = player.GetEquipment();
    equipment.SetSlotItem(e_Slot_Chest, Give("ID_JACKET"));
    equipment.SetSlotItem(e_Slot_Vanity_Chest, Give("ID_COAT"));
    Frame();
    const CPersoAttachments& attachments = *player.GetAttachments();
    EXPECT_EQ(attachments.GetSlot(e_Slot_Chest).pInstance, nullptr) << "hidden by the vanity chest";
    ASSERT_NE(attachments.GetSlot(e_Slot_Vanity_Chest).pInstance, nullptr);
    const int32_t nSpine = player.GetCharacterInstance()->FindBone("SK_Spine");
    EXPECT_EQ(attachments.GetSlot(e_Slot_Vanity_Chest).anBoneMap[0], nSpine);

    equipment.SetSlotItem(e_Slot_Vanity_Chest, -1);
    Frame();
    EXPECT_EQ(attachments.GetSlot(e_Slot_Vanity_Chest).pInstance, nullptr);
    EXPECT_NE(attachments.GetSlot(e_Slot_Chest).pInstance, nullptr) << "the real chest shows again";
}

TEST_F(PersoVariants, TheCharacterIsSeenInTheFloorZoneItStandsIn)
{
    // A level of two floor zones: x below 0 is zone 0, above it zone 1, each floor ending 100 units inside the
    // world's box. The views see zone 1 only.
    m_pWorld.reset();
    CWorldBuilder builder({-4000, -800, -4000}, {4000, 800, 4000}, 8, 2, 8);
    builder.AddFloor(0.0f, -3900, 0, -3900, 3900);
    builder.AddFloor(0.0f, 0, 3900, -3900, 3900);
    SWorldFileData data = builder.Build();
    data.m_aZoneEnds = {1, 2};
    m_pWorld = std::make_unique<CKelvarWorld>(nullptr);
    ASSERT_TRUE(m_pWorld->LoadFromData(data, "two zones"));
    m_pWorld->InitInstanceTable(64);
    m_pWorld->SetInstanceCount(0);
    m_pRasterizer->SetZoneViews(0, 0u, m_pRasterizer->m_nZoneStamp);
    m_pRasterizer->SetZoneViews(1, 0x3u, m_pRasterizer->m_nZoneStamp);

    CPersonnage& player = Player();
    const auto seenAt = [&](float x) {
        const float a[3] = {x, 0.0f, 100.0f};
        player.SetPosition(a, true);
        ++m_pRasterizer->m_nFrameCounter;
        player.LateUpdate();
        return player.GetCharacterInstance()->ComputeViewMask();
    };
    struct SCase
    {
        float x;
        uint32_t nSeen;
        const char* pWhere;
    };
    for (const SCase& c : {SCase{-300.0f, 0u, "in zone 0, which no view sees"},
                           SCase{300.0f, 0x3u, "walked into zone 1"},
                           SCase{3950.0f, 0x3u, "off every floor: still in the zone it was last in"},
                           SCase{-300.0f, 0u, "back in zone 0"}})
        EXPECT_EQ(seenAt(c.x), c.nSeen) << c.pWhere;
}

TEST_F(PersoVariants, AMovingPlayerWalksThenBlendsInTheRunWithItsSpeed)
{
    const std::unique_ptr<CWeaponAnimSetsXML> pAnimSets = HandsAnimSets();
    constexpr int kKeyForward = 0x11;
    playertest::CPadKeys keys{{0, kKeyForward}};
    CPersonnage& player = Player();
    player.SetPadIndex(0);
    const float aStart[3] = {0.0f, 0.0f, 0.0f};
    player.SetPosition(aStart, true);
    CAnimPlayer* pAnim = player.GetCharacterInstance()->GetAnimPlayer();
    const auto frame = [&] {
        keys.Hold();
        ++m_pRasterizer->m_nFrameCounter;
        CCharacterMessage::SwapFrameLists();
        player.Update(true);
    };
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_EQ(pAnim->GetCurrentAnim(0), 0) << "standing: the idle";

    // Setting off: the walk alone while the speed stays below the walk speed (150).
    keys.Down(kKeyForward);
    bool bWalkedAlone = false;
    for (int i = 0; i < 120; ++i)
    {
        frame();
        const float fSpeed = player.GetSpeed();
        if (fSpeed > 12.0f && fSpeed < 140.0f)
        {
            EXPECT_EQ(pAnim->GetCurrentAnim(0), 1) << "walking at " << fSpeed;
            EXPECT_EQ(pAnim->GetCurrentAnim(1), -1) << "no run layer at " << fSpeed;
            bWalkedAlone = true;
        }
    }
    EXPECT_TRUE(bWalkedAlone) << "the speed ramp passes through the walk";
    // At the run speed the run layer plays at full weight over the walk.
    EXPECT_GE(player.GetSpeed(), player.GetMoveParams().Get(SPersoMoveParams::e_RunSpeed) - 1.0f);
    EXPECT_EQ(pAnim->GetCurrentAnim(0), 1);
    EXPECT_EQ(pAnim->GetCurrentAnim(1), 2);
    EXPECT_NEAR(pAnim->GetCurrentWeight(1), 1.0f, 1e-3f);

    // Let go: below 4 the player stands and the idle comes back.
    keys.Up(kKeyForward);
    for (int i = 0; i < 120; ++i)
        frame();
    EXPECT_LT(player.GetSpeed(), 4.0f);
    EXPECT_EQ(pAnim->GetCurrentAnim(0), 0);
    EXPECT_EQ(pAnim->GetCurrentAnim(1), -1);
}
} // namespace

namespace
{
TEST_F(PersoVariants, AimingRaisesTheAimPoseOnTheUpperRowsAndLoweringStopsThem)
{
    CPersonnage& player = Player();
    CAnimPlayer* pAnim = player.GetCharacterInstance()->GetAnimPlayer();
    CAimCode* pCode = player.GetAimCode();
    ASSERT_NE(pCode, nullptr);
    const float fClock = GetEngineClockTime();
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i)
        {
            SetEngineClockTime(GetEngineClockTime() + kFrame);
            pCode->UpdateAim();
        }
    };
    player.SetActionState(e_PersoState_Aim);
    frames(15); // the pose rises at 5 per second
    EXPECT_EQ(pAnim->GetCurrentAnim(0), player.ResolveAnimKey(8016)) << "the stance standing still";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pAnim->GetCurrentAnim(3 + i), player.ResolveAnimKey(8016 + uint32_t(i))) << "row " << 3 + i;
    EXPECT_FLOAT_EQ(pAnim->GetCurrentWeight(3), 1.0f);
    EXPECT_FLOAT_EQ(pAnim->GetCurrentWeight(4), 0.0f) << "no pitch: neither up";
    EXPECT_FLOAT_EQ(pAnim->GetCurrentWeight(5), 0.0f) << "nor down";
    player.SetActionState(e_PersoState_Free);
    frames(5);
    EXPECT_GT(pAnim->GetCurrentWeight(3), 0.0f) << "the pose lowers over 0.2 s";
    EXPECT_LT(pAnim->GetCurrentWeight(3), 1.0f);
    frames(10);
    for (int r = 3; r < 6; ++r)
        EXPECT_EQ(pAnim->GetCurrentAnim(r), -1) << "row " << r << " stopped";
    SetEngineClockTime(fClock);
}
} // namespace

namespace
{
// The longbow shows its arrow where the load state puts it: on the bow's arrow bone while loaded (the
// owner's own state), in the right hand while a new one is fitted and nowhere just after the shot (a remote
// copy reading the received state); the arrow mesh is submitted with the player's render values.
TEST_F(PersoVariants, TheLongbowShowsItsArrowOnTheBowOrInTheHand)
{
    LoadGear();
    CPersonnage& player = Player();
    CPersoEquipment& equipment = player.GetEquipment();
    equipment.SetSlotItem(e_Slot_Weapon_01, Give("ID_LONGBOW"));
    equipment.SetSlotItem(e_Slot_Ammo_01, Give("ID_ARROW"));
    ASSERT_EQ(equipment.GetInHands(), int32_t(e_Slot_Weapon_01));
    player.SetAimCode(e_AimCode_Longbow);
    auto* pBow = dynamic_cast<CAimCode_Longbow*>(player.GetAimCodeAt(e_AimCode_Longbow));
    ASSERT_NE(pBow, nullptr);
    CMorvaPerso* pCharacter = player.GetCharacterInstance();
    const int32_t nHand = pCharacter->FindBone("SK_RightHandProps");
    ASSERT_GE(nHand, 0);
    player.GetWeaponBones()->SetHandHelpers(nHand, -1);
    const SObjectRecord* pArrow = m_pGear->GetObjectRecord(m_pGear->FindObjectIndexByName("ID_ARROW"));
    ASSERT_TRUE(pArrow && !pArrow->meshes.empty() && pArrow->meshes[0].pInstance);

    // The owner, loaded: the arrow lies on the bow's arrow bone.
    Frame();
    player.EntityUpdate();
    const CPersoAttachments& attachments = *player.GetAttachments();
    ASSERT_NE(attachments.GetInHandsMesh(), nullptr);
    EXPECT_EQ(pBow->GetShownLoadState(), int32_t(e_Load_Loaded));
    ASSERT_EQ(pBow->GetShownProjectile(), pArrow->meshes[0].pInstance);
    int32_t nBones = 0;
    const float* pBones = attachments.GetInHandsBones(&nBones);
    const int32_t nArrowBone = attachments.GetInHandsMesh()->FindBone("SK_LongBowArrow");
    ASSERT_TRUE(pBones && nArrowBone >= 0 && nArrowBone < nBones);
    EXPECT_TRUE(SameMatrix(pBow->GetProjectileMatrix(), pBones + nArrowBone * 12));
    EXPECT_FALSE(SameMatrix(pBow->GetProjectileMatrix(), pCharacter->m_pBoneMatrices + nHand * 12));
    EXPECT_EQ(pArrow->meshes[0].pInstance->m_nDrawFrame, m_pRasterizer->m_nFrameCounter) << "submitted this frame";
    EXPECT_EQ(RenderValues(pArrow->meshes[0].pInstance), std::make_pair(0.0f, 18));

    // A remote copy reads the received block: a new arrow in the hand, then none just after a shot.
    player.SetSimulatedHere(false);
    const int32_t nSettings = player.FindComponentIndex(e_ComponentKind_ArmorAndWeaponSettings);
    auto* pSettings = static_cast<CPersoComponent_ArmorAndWeaponSettings*>(player.GetComponent(nSettings));
    SArmorWeaponBlock& block = pSettings->Draw()->GetBlock();
    block = pSettings->Gameplay()->GetBlock(); // what the owner sent
    ASSERT_EQ(block.anItems[e_Slot_Ammo_01], m_pGear->FindObjectIndexByName("ID_ARROW"));
    const struct
    {
        uint8_t nLoad;
        bool bShown;
    } cases[] = {{e_Load_InHand, true}, {e_Load_Gone, false}};
    for (const auto& c : cases)
    {
        block.nLoadState = c.nLoad;
        block.nAimCodeAndCounter = uint8_t((block.nAimCodeAndCounter & ~SArmorWeaponBlock::kAimCodeBits) | e_AimCode_Longbow);
        Frame();
        player.EntityUpdate();
        EXPECT_EQ(pBow->GetShownLoadState(), int32_t(c.nLoad));
        EXPECT_EQ(pBow->GetShownProjectile() != nullptr, c.bShown) << int(c.nLoad);
        if (c.bShown)
        {
            EXPECT_TRUE(SameMatrix(pBow->GetProjectileMatrix(), pCharacter->m_pBoneMatrices + nHand * 12))
                << "in the right hand";
        }
    }
}
// A remote copy holding the flamethrower: the replicated look puts the weapon in its hands, and the copy
// finds the weapon's fire bone as the owner does, so that the owner's trigger (event 21) streams fire from
// the nozzle on this peer too; another weapon in the hands leaves the stream idle.
TEST_F(PersoVariants, ARemoteCopyHoldingTheFlamethrowerStreamsFromItsFireBone)
{
    LoadGear();
    CPersonnage& player = Player();
    CPersoEquipment& equipment = player.GetEquipment();
    equipment.SetSlotItem(e_Slot_Weapon_01, Give("ID_FLAMER"));
    ASSERT_EQ(equipment.GetInHands(), int32_t(e_Slot_Weapon_01));
    const int32_t nSettings = player.FindComponentIndex(e_ComponentKind_ArmorAndWeaponSettings);
    auto* pSettings = static_cast<CPersoComponent_ArmorAndWeaponSettings*>(player.GetComponent(nSettings));
    pSettings->Gameplay()->Update(); // the owner's look, as it sends it
    const SArmorWeaponBlock sent = pSettings->Gameplay()->GetBlock();
    const int32_t nFlamer = m_pGear->FindObjectIndexByName("ID_FLAMER");
    ASSERT_EQ(sent.anItems[e_Slot_Weapon_01], nFlamer);

    // The copy of the player on another peer: only the received block tells it what it holds.
    player.SetSimulatedHere(false);
    pSettings->Draw()->GetBlock() = sent;
    CPersoVisibleInterface* pVisible = player.GetPersoVisible();
    ASSERT_NE(pVisible, nullptr);
    CFxParticles* pKept = CFxParticles::GetCurrent();
    CFxParticles* pPool = CFxParticles::GetStatic();
    CFxParticles::SetCurrent(pPool);
    pPool->Clear();
    CFxManager::Get().SetFrameTime(kFrame, false);
    const auto burns = [pPool]() {
        int32_t n = 0;
        for (int32_t i = 0; i < pPool->GetCount(CFxParticles::e_ListSprites); ++i)
            n += pPool->GetSprite(i)->m_pfnUpdate == &UpdateFlameBurn ? 1 : 0;
        return n;
    };
    const auto remoteFrame = [&]() {
        ++m_pRasterizer->m_nFrameCounter;
        player.GetCharacterInstance()->Update(CMorvaInstance::e_UpdateBuildItem);
        player.EntityUpdate(); // the replicated look on the character
        player.LateUpdate();   // the copy's meshes and weapon follow it
        pVisible->OnFrame();
    };
    remoteFrame();
    const CPersoAttachments& attachments = *player.GetAttachments();
    ASSERT_NE(attachments.GetInHandsMesh(), nullptr) << "the copy shows the weapon in its hands";
    const int32_t nFire = attachments.GetInHandsMesh()->FindBone("SK_Fire");
    ASSERT_GE(nFire, 0);
    EXPECT_EQ(player.GetWeaponTracker().GetItem(), nFlamer);
    EXPECT_EQ(player.GetWeaponTracker().GetFireBone(), nFire) << "the copy knows the weapon's fire bone";
    EXPECT_EQ(pVisible->GetWeaponEffect(), int32_t(CPersoVisibleInterface::e_WeaponEffectFlamethrower));
    EXPECT_EQ(pVisible->GetFireBone(), nFire);
    EXPECT_EQ(burns(), 0) << "nothing before the owner's trigger";

    // The owner's trigger reaches the copy: the stream leaves the nozzle at the fire bone.
    pVisible->ProcessNetworkEvent(CPersoVisibleInterface::e_EventEmittersOn, nullptr, 0);
    remoteFrame();
    EXPECT_EQ(burns(), 1);
    int32_t nBones = 0;
    const float* pBones = attachments.GetInHandsBones(&nBones);
    ASSERT_TRUE(pBones && nFire < nBones);
    const float* pFire = pBones + nFire * 12;
    const SFxFlamethrower& stream = pVisible->GetFlamethrower();
    EXPECT_NEAR(stream.m_vNozzle[0], pFire[3], 1.0f) << "from the copy's own fire bone";
    EXPECT_NEAR(stream.m_vNozzle[1], pFire[7], 1.0f);
    EXPECT_NEAR(stream.m_vNozzle[2], pFire[11], 1.0f);

    // The bat in the hands instead: no fire bone, no stream.
    pPool->Clear();
    const int32_t nBat = m_pGear->FindObjectIndexByName("ID_BAT");
    pSettings->Draw()->GetBlock().anItems[e_Slot_Weapon_01] = int16_t(nBat);
    remoteFrame();
    remoteFrame();
    EXPECT_EQ(player.GetWeaponTracker().GetItem(), nBat);
    EXPECT_EQ(pVisible->GetWeaponEffect(), int32_t(CPersoVisibleInterface::e_WeaponEffectNone));
    EXPECT_EQ(burns(), 0);

    pVisible->ProcessNetworkEvent(CPersoVisibleInterface::e_EventEmittersOff, nullptr, 0);
    pPool->Clear();
    CFxManager::Get().SetFrameTime(0.0f, false);
    CFxParticles::SetCurrent(pKept);
}
} // namespace

namespace
{
// A shot seen from afar: the crossbow mesh cycles (its draw animation once at speed 1, then its rest
// looping), the bolt hides for a second, and the weapon's animation goes out in the owner's settings block.
TEST_F(PersoVariants, ACrossbowShotSeenFromAfarCyclesTheCrossbowMeshAndHidesTheBolt)
{
    LoadGear();
    CPersonnage& player = Player();
    CPersoEquipment& equipment = player.GetEquipment();
    equipment.SetSlotItem(e_Slot_Weapon_01, Give("ID_CROSSBOW"));
    equipment.SetSlotItem(e_Slot_Ammo_01, Give("ID_ARROW"));
    player.SetAimCode(e_AimCode_Crossbow);
    auto* pCrossbow = dynamic_cast<CAimCode_Crossbow*>(player.GetAimCodeAt(e_AimCode_Crossbow));
    ASSERT_NE(pCrossbow, nullptr);
    const int32_t nHand = player.GetCharacterInstance()->FindBone("SK_RightHandProps");
    player.GetWeaponBones()->SetHandHelpers(nHand, -1);
    Frame();
    CMorvaInstance* pMesh = player.GetAttachments()->GetInHandsMesh();
    ASSERT_NE(pMesh, nullptr);
    // The weapon's animation set, given by the item mesh loader.
    m_pMeshLoader->PlayAnimationFile(pMesh, "/Body.anim");

    ASSERT_EQ(player.GetAimCodeIndex(), int32_t(e_AimCode_Crossbow));
    player.PlayFireFeedback();
    const CAnimPlayer* pAnims = pMesh->GetAnimPlayer();
    EXPECT_EQ(pAnims->GetCurrentAnim(0), CAimCode_Bow::kMeshAnimDraw);
    EXPECT_FLOAT_EQ(pAnims->GetSpeed(0), 1.0f);
    EXPECT_EQ(pAnims->GetNextAnim(0), CAimCode_Bow::kMeshAnimRest);
    player.EntityUpdate();
    EXPECT_EQ(pCrossbow->GetShownProjectile(), nullptr) << "the bolt hides during the cooldown";
    EXPECT_GT(pCrossbow->GetCooldown(), 0.0f);
    const int32_t nSettings = player.FindComponentIndex(e_ComponentKind_ArmorAndWeaponSettings);
    const auto* pSettings = static_cast<CPersoComponent_ArmorAndWeaponSettings*>(player.GetComponent(nSettings));
    EXPECT_EQ(pSettings->Gameplay()->GetBlock().nAnim, CAimCode_Bow::kMeshAnimDraw) << "sent to the peers";

    // A second later the bolt shows again (no bolt bone on this mesh: in the hand is not where a loaded
    // bolt goes, so nothing shows until the weapon has its bone).
    for (int i = 0; i < 61; ++i)
        pCrossbow->UpdateVisuals();
    EXPECT_FLOAT_EQ(pCrossbow->GetCooldown(), 0.0f);
    EXPECT_EQ(pCrossbow->GetShownLoadState(), int32_t(e_Load_Loaded));
    EXPECT_EQ(pCrossbow->GetShownProjectile(), nullptr);
}
} // namespace

namespace
{
// The remote copy of a walking, aiming player: the owner packs what its skinned character plays, the
// state packet reaches a second player standing for it on another peer, and the copy's character plays
// the same rows with the same weights and speeds (four decimals) from the next frame on.
TEST_F(PersoVariants, TheRemoteCopyOfAWalkingAimingPlayerPlaysTheSameRows)
{
    const std::unique_ptr<CWeaponAnimSetsXML> pAnimSets = HandsAnimSets();
    constexpr int kKeyForward = 0x11;
    playertest::CPadKeys keys{{0, kKeyForward}};
    CPersonnage& owner = Player();
    owner.SetPadIndex(0);
    const float aStart[3] = {0.0f, 0.0f, 0.0f};
    owner.SetPosition(aStart, true);
    auto copy = std::make_unique<CPersonnage>();
    copy->EntityReset(); // in play, as the pool makes it
    copy->SetSimulatedHere(false);
    ASSERT_NE(copy->GetCharacterInstance(), nullptr);

    // Walking for a second, then aiming while still walking.
    keys.Down(kKeyForward);
    for (int i = 0; i < 60; ++i)
    {
        keys.Hold();
        ++m_pRasterizer->m_nFrameCounter;
        CCharacterMessage::SwapFrameLists();
        SetEngineClockTime(GetEngineClockTime() + kFrame);
        if (i == 45)
            owner.SetActionState(e_PersoState_Aim);
        owner.Update(true);
        if (i >= 45)
            owner.GetAimCode()->UpdateAim();
    }
    const CAnimPlayer* pFrom = owner.GetCharacterInstance()->GetAnimPlayer();
    ASSERT_EQ(pFrom->GetCurrentAnim(0), 1) << "walking";

    // One replication: the owner's packet, applied on the copy's next frame.
    owner.EntityUpdate();
    uint8_t aPacket[1024];
    int32_t nLength = 0;
    ASSERT_TRUE(owner.BuildStatePacket(aPacket, int32_t(sizeof(aPacket)), &nLength));
    copy->NetworkRead(aPacket, nLength, -1.0f);
    copy->EntityUpdate();

    const CAnimPlayer* pTo = copy->GetCharacterInstance()->GetAnimPlayer();
    EXPECT_GE(playertest::ExpectReplicatedRows(pFrom, pTo), 2) << "the walk and the run layer";
    EXPECT_NEAR(copy->GetSpeedRatio(), owner.GetSpeedRatio(), 0.01f) << "the header's speed, in percent";
    copy.reset();
}
} // namespace

namespace
{
// The same character with animations up to the last stand's (ids 0 to 399).
class PersoBodyReactions : public PersoVariants
{
protected:
    PersoBodyReactions() { m_nAnimations = 400; }
    void TearDown() override
    {
        CPersonnage::SetForcedReaction(-1);
        PersoVariants::TearDown();
    }
    // The owner's state packet read by a copy standing for it on another peer, on the copy's next frame.
    static void Replicate(CPersonnage& owner, CPersonnage& copy)
    {
        owner.EntityUpdate();
        uint8_t aPacket[1024];
        int32_t nLength = 0;
        ASSERT_TRUE(owner.BuildStatePacket(aPacket, int32_t(sizeof(aPacket)), &nLength));
        copy.NetworkRead(aPacket, nLength, -1.0f);
        copy.EntityUpdate();
    }
};

// Medium and hard hits play their side's reaction on the whole body (row 0) for its length and end a
// timed interaction; small hits flinch the upper body (row 2) and leave the state alone. The remote copy
// plays the same rows.
TEST_F(PersoBodyReactions, HitsPlayTheirReactionOnTheBodyAndOnARemoteCopy)
{
    struct SCase
    {
        int32_t nClass;
        float afImpulse[3]; // the facing is +z
        int32_t nRow0;      // -1: row 0 keeps the idle
        int32_t nRow2;      // the flinch keys' first, -1 for none
        const char* pWhat;
    };
    const SCase aCases[] = {
        {1, {0, 0, -1}, 129, -1, "medium from the front"},
        {1, {0, 0, 1}, 131, -1, "medium from behind"},
        {2, {1, 0, 0}, 136, -1, "hard from one side"},
        {2, {-1, 0, 0}, 134, -1, "hard from the other side"},
        {0, {0, 0, -1}, -1, 126, "small from the front"},
        {0, {0, 0, 1}, -1, 123, "small from behind"},
    };
    const std::unique_ptr<CWeaponAnimSetsXML> pAnimSets = HandsAnimSets();
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pWhat);
        m_pPlayer.reset();
        CPersonnage& player = Player();
        const float aStart[3] = {0.0f, 0.0f, 0.0f};
        player.SetPosition(aStart, true);
        CAnimPlayer* pAnim = player.GetCharacterInstance()->GetAnimPlayer();
        pAnim->PlayLoop(0, 1.0f, 0, 0, 1.0f);
        player.StartInteraction(SPersoInteract::kModeRevive, SVec3(0, 0, 50), 0);
        ASSERT_EQ(player.GetInteractMode(), SPersoInteract::kModeRevive);
        const int32_t nStateBefore = player.GetActionState();

        CPersonnage::SetForcedReaction(c.nClass);
        HitInfo hit;
        hit.m_fDamage = 1.0f;
        std::memcpy(hit.m_vImpulse, c.afImpulse, sizeof(c.afImpulse));
        player.ChooseHitReaction(hit);

        if (c.nRow0 >= 0)
        {
            EXPECT_EQ(player.GetActionState(), int32_t(e_PersoState_HitReaction));
            EXPECT_EQ(pAnim->GetCurrentAnim(0), c.nRow0);
            EXPECT_EQ(player.GetInteract().fTotalTimer, 0.0f) << "the interaction's timers are cleared";
            EXPECT_EQ(player.GetInteractMode(), 0) << "out of the interaction";
        }
        else
        {
            EXPECT_EQ(player.GetActionState(), nStateBefore) << "a flinch keeps the action";
            EXPECT_EQ(pAnim->GetCurrentAnim(0), 0);
            const int32_t nFlinch = pAnim->GetCurrentAnim(2);
            EXPECT_GE(nFlinch, c.nRow2);
            EXPECT_LE(nFlinch, c.nRow2 + 2);
            EXPECT_NEAR(pAnim->GetCurrentWeight(2), 0.6f, 1e-4f);
        }

        // The copy on another peer plays what the owner's body plays.
        auto copy = std::make_unique<CPersonnage>();
        copy->EntityReset();
        copy->SetSimulatedHere(false);
        Replicate(player, *copy);
        EXPECT_GE(playertest::ExpectReplicatedRows(pAnim, copy->GetCharacterInstance()->GetAnimPlayer()), 1);
        copy.reset();

        // A medium or hard reaction lasts its animation's second, then the player is free again.
        if (c.nRow0 >= 0)
        {
            for (int i = 0; i < 55; ++i)
                player.Update(true);
            EXPECT_EQ(player.GetActionState(), int32_t(e_PersoState_HitReaction)) << "still reacting";
            for (int i = 0; i < 10; ++i)
                player.Update(true);
            EXPECT_EQ(player.GetActionState(), int32_t(e_PersoState_Free));
        }
    }
}

// The weapon slot's input draws the weapon: the set's draw animation plays once on the upper body (row 2)
// of the owner and of a remote copy, and the weapon reaches the hands at half of it.
TEST_F(PersoBodyReactions, AWeaponSwitchPlaysItsDrawOnTheUpperBodyAndOnARemoteCopy)
{
    SWeaponAnimSet set;
    set.nStatic = 0;
    set.nWalk = 1;
    set.nRun = 2;
    set.nDraw = 300;
    set.sName = "ANIMSET_PISTOL"; // the flamethrower's
    const std::string path = (m_dir / "WeaponAnimSets.xml").string();
    ASSERT_TRUE(WriteWeaponAnimSets(path.c_str(), {set}));
    CWeaponAnimSetsXML sets(path.c_str());
    LoadGear();
    constexpr int kSlotKey = 0x02; // the first weapon slot's goal on the 1 key
    playertest::CPadKeys keys{{e_PadGoal_Slot1, kSlotKey}};
    CPersonnage& owner = Player();
    owner.SetPadIndex(0);
    const float aStart[3] = {0.0f, 0.0f, 0.0f};
    owner.SetPosition(aStart, true);
    CPersoEquipment& equipment = owner.GetEquipment();
    equipment.SetSlotItem(e_Slot_Weapon_01, Give("ID_FLAMER"));
    equipment.SetInHands(-1);
    const int32_t nDraw = set.nDraw + owner.GetDrawVariant(equipment.GetAttachPoint(e_Slot_Weapon_01));

    keys.Down(kSlotKey);
    CCharacterMessage::SwapFrameLists();
    owner.Update(true);
    ASSERT_EQ(owner.GetActionState(), int32_t(e_PersoState_SwitchWeapon));
    const CAnimPlayer* pAnim = owner.GetCharacterInstance()->GetAnimPlayer();
    EXPECT_EQ(pAnim->GetCurrentAnim(2), nDraw) << "the draw on the upper body";
    EXPECT_EQ(equipment.GetInHands(), e_Slot_LastStandWeapon) << "the hands stay empty until the swap";

    auto copy = std::make_unique<CPersonnage>();
    copy->EntityReset();
    copy->SetSimulatedHere(false);
    Replicate(owner, *copy);
    EXPECT_EQ(copy->GetCharacterInstance()->GetAnimPlayer()->GetCurrentAnim(2), nDraw) << "the copy draws too";
    copy.reset();

    keys.Up(kSlotKey);
    for (int i = 0; i < 120 && owner.GetActionState() == e_PersoState_SwitchWeapon; ++i)
    {
        CCharacterMessage::SwapFrameLists();
        owner.Update(true);
    }
    EXPECT_EQ(owner.GetActionState(), int32_t(e_PersoState_Free));
    EXPECT_EQ(equipment.GetInHands(), e_Slot_Weapon_01);
}

// A fall into last stand plays the fall of the side hit, then loops the downed pose; a revival plays the
// get-up and a death its animation, and a remote copy shows each.
TEST_F(PersoBodyReactions, TheLastStandFallGetUpAndDeathPlayOnTheBodyAndOnARemoteCopy)
{
    struct SCase
    {
        SVec3 vFrom; // the hit's direction; the facing is +z
        int32_t nFall;
    };
    const SCase aCases[] = {{SVec3(0, 0, -1), 250}, {SVec3(-1, 0, 0), 251}, {SVec3(0, 0, 1), 252}, {SVec3(1, 0, 0), 253}};
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.nFall);
        m_pPlayer.reset();
        CPersonnage& player = Player();
        const float aStart[3] = {0.0f, 0.0f, 0.0f};
        player.SetPosition(aStart, true);
        CAnimPlayer* pAnim = player.GetCharacterInstance()->GetAnimPlayer();
        player.EnterLastStand(1, &c.vFrom);
        ASSERT_EQ(player.GetActionState(), int32_t(e_PersoState_LastStand));
        EXPECT_EQ(pAnim->GetCurrentAnim(0), c.nFall);
        EXPECT_EQ(pAnim->GetNextAnim(0), CPersonnage::kAnimDownedLoop) << "the downed loop follows the fall";
        EXPECT_NEAR(player.GetLastStandPhaseTimer(), 1.0f, 1e-4f) << "the fall's length";

        auto copy = std::make_unique<CPersonnage>();
        copy->EntityReset();
        copy->SetSimulatedHere(false);
        Replicate(player, *copy);
        EXPECT_EQ(copy->GetCharacterInstance()->GetAnimPlayer()->GetCurrentAnim(0), c.nFall);

        // Down and waiting: a teammate's revival gets the player up with the get-up animation.
        player.SetLastStandPhase(3, 5.0f);
        player.ReviveFromLastStand(-1, 0.5f);
        EXPECT_EQ(player.GetLastStandPhase(), 6);
        EXPECT_EQ(pAnim->GetCurrentAnim(0), CPersonnage::kAnimGetUp);
        Replicate(player, *copy);
        EXPECT_EQ(copy->GetCharacterInstance()->GetAnimPlayer()->GetCurrentAnim(0), CPersonnage::kAnimGetUp);

        // Death plays its own animation.
        player.Die();
        EXPECT_EQ(pAnim->GetCurrentAnim(0), CPersonnage::kAnimDeath);
        Replicate(player, *copy);
        EXPECT_EQ(copy->GetCharacterInstance()->GetAnimPlayer()->GetCurrentAnim(0), CPersonnage::kAnimDeath);
        copy.reset();
    }
}

// A fall longer than the fall's start (1 s here) loops the fall after it instead of holding the start's last
// frame in the air.
TEST_F(PersoBodyReactions, ALongFallLoopsTheFallAfterItsStart)
{
    m_pWorld.reset();
    CWorldBuilder builder({-4000, -800, -4000}, {4000, 4000, 4000}, 8, 4, 8);
    builder.AddFloor(0.0f, -3900, 3900, -3900, 3900);
    m_pWorld = std::make_unique<CKelvarWorld>(nullptr);
    ASSERT_TRUE(m_pWorld->LoadFromData(builder.Build(), "tall"));
    m_pWorld->InitInstanceTable(64);
    m_pWorld->SetInstanceCount(0);
    CPersonnage& player = Player();
    CAnimPlayer* pAnim = player.GetCharacterInstance()->GetAnimPlayer();
    const float fAnimTime = GetAnimEngineTime();
    float fNow = 100.0f;
    const auto frame = [&] {
        fNow += kFrame;
        SetAnimEngineTime(fNow);
        ++m_pRasterizer->m_nFrameCounter;
        CCharacterMessage::SwapFrameLists();
        player.Update(true);
        player.GetCharacterInstance()->Update(CMorvaInstance::e_UpdateBuildItem);
    };
    const float aGround[3] = {0.0f, 0.0f, 0.0f};
    player.SetPosition(aGround, true);
    for (int i = 0; i < 5; ++i)
        frame();
    const float aHigh[3] = {0.0f, 3500.0f, 0.0f};
    player.SetPosition(aHigh, false);
    std::vector<int32_t> seen; // row 0's animations while the player falls, each change once
    float fFalling = 0.0f;
    for (int i = 0; i < 600; ++i)
    {
        frame();
        const int32_t nState = player.GetFall().GetState();
        if (nState != CPersoFall::e_Falling && nState != CPersoFall::e_HardFalling)
        {
            if (!seen.empty())
                break;
            continue;
        }
        fFalling += kFrame;
        if (seen.empty() || seen.back() != pAnim->GetCurrentAnim(0))
            seen.push_back(pAnim->GetCurrentAnim(0));
    }
    SetAnimEngineTime(fAnimTime);
    ASSERT_GT(fFalling, 1.5f) << "a fall longer than its start";
    EXPECT_EQ(seen, (std::vector<int32_t>{int32_t(e_PersoAnim_Fall), int32_t(e_PersoAnim_Landing)})) << "the start, then the fall's loop";
}

// Through a rolling landing the stick does not steer the player until the roll's last 0.3 s: held forward,
// it neither sets him going nor turns him; with 0.25 s of the roll left it does.
TEST_F(PersoBodyReactions, ARollingLandingHoldsTheStickOffUntilItsLastMoments)
{
    constexpr int kKeyForward = 0x11;
    playertest::CPadKeys keys{{0, kKeyForward}};
    CPersonnage& player = Player();
    player.SetPadIndex(0);
    const float aStart[3] = {0.0f, 0.0f, 0.0f};
    player.SetPosition(aStart, true);
    for (int i = 0; i < 5; ++i)
    {
        keys.Hold();
        ++m_pRasterizer->m_nFrameCounter;
        CCharacterMessage::SwapFrameLists();
        player.Update(true);
    }
    ASSERT_EQ(player.GetMover().GetSpeed(), 0.0f) << "standing";
    CAnimPlayer* pAnim = player.GetCharacterInstance()->GetAnimPlayer();
    pAnim->Play(e_PersoAnim_Roll, 1.0f, 0, 0, 1.0f); // one second long
    ASSERT_EQ(pAnim->GetCurrentAnim(0), int32_t(e_PersoAnim_Roll));
    keys.Down(kKeyForward);
    const auto speedAfter = [&](float fRollTime) {
        pAnim->SetTime(fRollTime, 0);
        for (int i = 0; i < 10; ++i)
        {
            keys.Hold();
            player.ApplyMoverMotion(true);
        }
        return player.GetMover().GetSpeed();
    };
    EXPECT_EQ(speedAfter(0.1f), 0.0f) << "most of the roll left";
    EXPECT_EQ(speedAfter(0.65f), 0.0f) << "0.35 s left";
    EXPECT_GT(speedAfter(0.75f), 0.0f) << "0.25 s left: he steers";
}

// Setting off changes the ground animation: for the next 0.3 s the ground animations and the steering run
// at half speed, then at full speed.
TEST_F(PersoBodyReactions, AGroundAnimationChangeHalvesTheGroundSpeedForAMoment)
{
    const std::unique_ptr<CWeaponAnimSetsXML> pAnimSets = HandsAnimSets();
    constexpr int kKeyForward = 0x11;
    playertest::CPadKeys keys{{0, kKeyForward}};
    CPersonnage& player = Player();
    player.SetPadIndex(0);
    const float aStart[3] = {0.0f, 0.0f, 0.0f};
    player.SetPosition(aStart, true);
    CAnimPlayer* pAnim = player.GetCharacterInstance()->GetAnimPlayer();
    const auto frame = [&] {
        keys.Hold();
        ++m_pRasterizer->m_nFrameCounter;
        CCharacterMessage::SwapFrameLists();
        player.Update(true);
    };
    for (int i = 0; i < 5; ++i)
        frame();
    ASSERT_EQ(pAnim->GetCurrentAnim(0), 0) << "standing";
    EXPECT_EQ(player.GetGroundAnimSpeedFactor(), 1.0f);

    keys.Down(kKeyForward);
    int nFrames = 0;
    while (pAnim->GetCurrentAnim(0) != 1 && nFrames < 120)
    {
        frame();
        ++nFrames;
    }
    ASSERT_EQ(pAnim->GetCurrentAnim(0), 1) << "walking";
    EXPECT_EQ(player.GetGroundAnimSpeedFactor(), 0.5f) << "just changed";
    for (int i = 0; i < 15; ++i)
        frame();
    EXPECT_EQ(player.GetGroundAnimSpeedFactor(), 0.5f) << "0.25 s later";
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_EQ(player.GetGroundAnimSpeedFactor(), 1.0f) << "0.33 s later";
    EXPECT_EQ(pAnim->GetCurrentAnim(0), 1) << "still walking: no new change";
}
} // namespace
