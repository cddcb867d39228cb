// The records of the game database: items, recipes, skills, buildings, loot lists, the camp description,
// waves and world objects, read alone from XML and together through the world description.
#include "../DataTestSupport.h"
#include "../GameDataFixture.h"
#include "engine/foundation/io/Crc32.h"
#include "game/data/database/DataChecksum.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/items/MeshPass.h"
#include "game/data/database/StringId.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

namespace
{
using datatest::CMessages;
using datatest::CTempFolder;

// One element parsed from text; the document lives as long as the holder.
struct SXml
{
    // A constructor returns no value, so the returning ASSERT_ macros cannot be used here. Text
    // that does not parse is reported together with its content, and the test goes on with a
    // document that has no root.
    explicit SXml(const std::string& text) { EXPECT_EQ(doc.Parse(text.c_str()), tinyxml2::XML_SUCCESS) << text; }
    // The pointer belongs to doc. Written as SXml(...).Root() inside a call, the temporary lives
    // until the whole expression ends, so the reader may use the element; keeping the pointer in a
    // variable would leave it dangling.
    const tinyxml2::XMLElement* Root() const { return doc.RootElement(); }
    tinyxml2::XMLDocument doc;
};

// Compares whole texts, not parts of them, so a message has to be given exactly as it is reported.
bool ContainsText(const std::vector<std::string>& texts, const std::string& text)
{
    for (const std::string& t : texts)
        if (t == text)
            return true;
    return false;
}

class GameDataRecordsTest : public ::testing::Test
{
protected:
    // The checksum is static state that loading a database changes. Resetting it after each test
    // keeps one test's files out of the next test's sum.
    void TearDown() override { CDataChecksum::Reset(); }
    // The constructor that takes a folder looks for the world description under this same name, so
    // the tests that build a database from m_folder depend on it as much as those that pass the
    // path.
    std::string WorldPath() const { return m_folder.File("WDM2_Test.xml"); }
    // The database read from the world.
    void Load(CGameDataXML& data, const SWorldDescriptionData& world)
    {
        // A failed ASSERT_ leaves only this helper, not the test that called it. The test then
        // continues with a database that was not filled, which is why later lines guard their
        // pointers and sizes.
        ASSERT_TRUE(WriteWorldDescription(WorldPath().c_str(), world));
        ASSERT_TRUE(data.LoadWorldDescription(WorldPath().c_str()));
    }
    // GoogleTest builds a new fixture object for each test, so the folder and the messages are not
    // shared between tests. Within one test the messages add up, and a check on their number or
    // absence needs a Clear() first.
    CTempFolder m_folder{"game_data_records"};
    CMessages m_messages;
};

TEST_F(GameDataRecordsTest, AnItemWithOnlyAnIdHasTheDefaultsAndTheCube)
{
    SObjectRecord item;
    ASSERT_TRUE(ReadObjectRecord(item, SXml(R"(<Object ID="ID_THING"/>)").Root()));
    EXPECT_EQ(item.nId, HashStringId("ID_THING"));
    EXPECT_EQ(item.nKind, e_ItemNone);
    EXPECT_EQ(item.nClass, e_ClassOther);
    EXPECT_EQ(item.weapon.nWeaponType, -1);
    EXPECT_EQ(item.weapon.nMagazineCapacity, 30);
    EXPECT_FLOAT_EQ(item.ammunition.fProjectileSpeed, 4000.0f);
    EXPECT_EQ(item.ammunition.nExplosionSound, 951);
    // An item without a Mesh3D element still has one mesh entry, so meshes[0] exists after a
    // successful read. ASSERT_ guards the index on the next line.
    ASSERT_EQ(item.meshes.size(), 1u);
    EXPECT_EQ(item.meshes[0].sPath, kDefaultItemMesh);
    EXPECT_EQ(item.nStartDurability, 0);
    EXPECT_EQ(item.levels.max.Get(), 0);
}

TEST_F(GameDataRecordsTest, KindElementsDecideKindAndClass)
{
    // One row gives the XML and the values expected from it. bGroundEffect has a default because
    // it is true in a single row; the others can leave it out.
    struct SCase
    {
        const char* pXml;
        int32_t nKind;
        int32_t nClass;
        bool bRaidOnly;
        bool bGroundEffect = false;
    };
    // The rows fix which element wins when several meet. Pet beside Armor leaves the kind at
    // armor, Food beside Potion ends as potion, and Weapon replaces the debug kind while bRaidOnly
    // stays true. Smoke="false" clears the ground effect but not the kind.
    const SCase cases[] = {
        {R"(<Object ID="A"><Pet name="Rex"/><Armor/></Object>)", e_ItemArmor, e_ClassEquipment, false},
        {R"(<Object ID="A" IsDebug="true"/>)", e_ItemDebug, e_ClassOther, true},
        {R"(<Object ID="A" IsDebug="true"><Weapon/></Object>)", e_ItemWeapon, e_ClassWeapon, true},
        {R"(<Object ID="A"><Food/><Potion/></Object>)", e_ItemPotion, e_ClassConsumable, false},
        {R"(<Object ID="A"><Trap IdRef="T"/></Object>)", e_ItemBuildingPiece, e_ClassTrap, false},
        {R"(<Object ID="A"><Backpack/></Object>)", e_ItemBackpack, e_ClassEquipment, false},
        {R"(<Object ID="A"><Smouldering/></Object>)", e_ItemSmouldering, e_ClassOther, false, true},
        {R"(<Object ID="A"><Smouldering Smoke="false"/></Object>)", e_ItemSmouldering, e_ClassOther, false, false},
    };
    for (const SCase& c : cases)
    {
        // A new record for each row, so that no kind or flag set by one text can pass for the
        // result of the next.
        SObjectRecord item;
        ASSERT_TRUE(ReadObjectRecord(item, SXml(c.pXml).Root())) << c.pXml;
        EXPECT_EQ(item.nKind, c.nKind) << c.pXml;
        EXPECT_EQ(item.nClass, c.nClass) << c.pXml;
        EXPECT_EQ(item.bRaidOnly, c.bRaidOnly) << c.pXml;
        EXPECT_EQ(item.bGroundEffect, c.bGroundEffect) << c.pXml;
    }
    // The pet's name has no column in the table, so the first row's text is read once more to show
    // that the name is kept although the item's kind is armor.
    SObjectRecord pet;
    ReadObjectRecord(pet, SXml(R"(<Object ID="A"><Pet name="Rex"/><Armor/></Object>)").Root());
    EXPECT_EQ(pet.sPetName, "Rex");
}

TEST_F(GameDataRecordsTest, WeaponValuesDamageStatBonesSlotsAndIcons)
{
    // All three bones have the same name, so they are told apart by order alone. The third is
    // filled with nines: had it overwritten a place, afMatrix[9] of the first bone would be 9
    // instead of 5, or afMatrix[0] of the second 9 instead of 2.
    const char* pBones = R"(<Weapon3DBone name="X" matrix="1 0 0 0 1 0 0 0 1 5 6 7"/>)"
                         R"(<Weapon3DBone name="X" matrix="2 0 0 0 2 0 0 0 2 1 1 1"/>)"
                         R"(<Weapon3DBone name="X" matrix="9 9 9 9 9 9 9 9 9 9 9 9"/>)";
    struct SCase
    {
        std::string sExtra;
        int32_t nStat;
    };
    // The shotgun type alone gives stat 32. A known damage skill name replaces it with 33, and an
    // unknown name falls back to the 32 that the type gives.
    const SCase cases[] = {{"", 32},
                           {"<DamageSkillName>DamageBoost_Rifle</DamageSkillName>", 33},
                           {"<DamageSkillName>DamageBoost_Nothing</DamageSkillName>", 32}};
    for (const SCase& c : cases)
    {
        SObjectRecord item;
        const std::string xml = std::string(R"(<Object ID="G"><SlotList>SLOT_WEAPON_01</SlotList><Icon2D Icon2D="NO_SUCH_ICON"/>)") +
                                R"(<Weapon><WeaponType>WEAPON_TYPE_SHOTGUN</WeaponType>)" + c.sExtra + pBones +
                                R"(<WeaponValues AnimSet="X" MagazineCapacity="8" AutoFire="true"/></Weapon></Object>)";
        ASSERT_TRUE(ReadObjectRecord(item, SXml(xml).Root()));
        EXPECT_EQ(item.weapon.nDamageStat, c.nStat) << c.sExtra;
        EXPECT_EQ(item.weapon.nMagazineCapacity, 8);
        EXPECT_TRUE(item.weapon.bAutoFire);
        EXPECT_FLOAT_EQ(item.weapon.aBones[0].afMatrix[9], 5.0f);
        EXPECT_FLOAT_EQ(item.weapon.aBones[1].afMatrix[0], 2.0f) << "a third bone is ignored";
        // The single name in SlotList yields two slot numbers, so slots can be longer than the
        // list in the file.
        EXPECT_EQ(item.slots, (std::vector<int32_t>{9, 24}));
        // An icon name that is not found still takes a place in the list, as 0x10000. Building
        // fuels and recipe ingredients use the same number for an object without an icon.
        EXPECT_EQ(item.icons, (std::vector<int32_t>{0x10000}));
    }
    // The same weapon type as above, but nDamageStat stays at -1 instead of becoming 32, so the
    // type is not looked at either when WeaponValues is absent.
    SObjectRecord bare;
    ASSERT_TRUE(ReadObjectRecord(bare, SXml(R"(<Object ID="G"><Weapon><WeaponType>WEAPON_TYPE_SHOTGUN</WeaponType></Weapon></Object>)").Root()));
    EXPECT_EQ(bare.weapon.nWeaponType, -1) << "without WeaponValues nothing of the weapon is read";
    EXPECT_EQ(bare.weapon.nDamageStat, -1);
}

TEST_F(GameDataRecordsTest, ItemRequiredValuesRefuseTheRecordAndIncompleteElementsAreLeftOut)
{
    // Each text lacks a value the reader insists on, and that refuses the whole item, not just the
    // element. LevelInfo is an example: LevelMin without LevelMax is refused here, while the Level
    // of a building's mesh takes Min for a missing Max.
    const char* refused[] = {R"(<Object/>)", R"(<Object ID="A"><Durability/></Object>)",
                             R"(<Object ID="A"><Durability StartValue="5"><Repair Object="X"/></Durability></Object>)",
                             R"(<Object ID="A"><LevelInfo LevelMin="1"/></Object>)",
                             R"(<Object ID="A"><SkillsRequired SkillList="ID_SKILL_RIFLE_EXPERT"/></Object>)"};
    for (const char* pXml : refused)
    {
        SObjectRecord item;
        // Cleared for each text, so that the check below cannot be met by a message from the text
        // before.
        m_messages.Clear();
        EXPECT_FALSE(ReadObjectRecord(item, SXml(pXml).Root())) << pXml;
        EXPECT_FALSE(m_messages.Texts().empty()) << "reported: " << pXml;
    }
    SObjectRecord item;
    m_messages.Clear();
    // Four incomplete elements in one item, each left out with one message of its own: a mesh
    // without a path, an empty slot list, an empty volume and a piece without a building. The
    // record itself is accepted.
    ASSERT_TRUE(ReadObjectRecord(item, SXml(R"(<Object ID="A"><Mesh3D AnimFile="a"/><SlotList/><Volume/><Building/></Object>)").Root()));
    EXPECT_EQ(m_messages.Texts().size(), 4u);
    EXPECT_EQ(item.meshes[0].sPath, kDefaultItemMesh) << "the mesh without path is left out";
    EXPECT_TRUE(item.slots.empty());
    EXPECT_EQ(item.nBuildingId, 0xFFFFFFFFu) << "a piece that names no building places none";
}

TEST_F(GameDataRecordsTest, LevelsAreHeldMaskedAndReadBackPlain)
{
    SObjectRecord item;
    // LevelMax is chosen above the 16 bits that are kept: 70000 - 65536 = 4464, which is what
    // Get() returns. The value is cut silently and the read still succeeds.
    ASSERT_TRUE(ReadObjectRecord(item, SXml(R"(<Object ID="A"><LevelInfo LevelMin="3" LevelMax="70000"/></Object>)").Root()));
    EXPECT_EQ(item.levels.min.Get(), 3);
    EXPECT_EQ(item.levels.max.Get(), 70000 & 0xFFFF) << "truncated to 16 bits";
    EXPECT_NE(item.levels.min.GetMasked(), 3) << "never held in clear";
    // The round trip through the mask includes both ends of the 16-bit range, 0 and 0xFFFF.
    for (int32_t n : {0, 1, 100, 0xFFFF})
        EXPECT_EQ(CMaskedLevel(n).Get(), n);
}

TEST_F(GameDataRecordsTest, TheWorldDescriptionResolvesItemReferences)
{
    CGameDataXML data;
    Load(data, datatest::FixtureWorld());
    // The lookup gives an index for GetObjectRecord, so the test does not depend on the order of
    // items in the fixture.
    const int32_t nGun = data.FindObjectIndexByName("ID_GUN");
    const int32_t nShells = data.FindObjectIndexByName("ID_SHELLS");
    const SObjectRecord* pGun = data.GetObjectRecord(nGun);
    ASSERT_NE(pGun, nullptr);
    ASSERT_EQ(pGun->weapon.compatibleAmmunition.size(), 2u);
    EXPECT_EQ(pGun->weapon.compatibleAmmunition[0].nIndex, nShells);
    // A reference that names no known object stays in the list with index -1. The list keeps its
    // two entries, so code that walks it must check the index before using it.
    EXPECT_EQ(pGun->weapon.compatibleAmmunition[1].nIndex, -1);
    EXPECT_EQ(pGun->weapon.compatibleModules[0].nIndex, data.FindObjectIndexByName("ID_SCOPE"));
    EXPECT_TRUE(HasCompatibleAmmunition(pGun->weapon, HashStringId("ID_SHELLS")));
    // This id is listed by the gun, as the message checked below shows, but was not resolved. The
    // question is therefore answered with false although an entry for it exists.
    EXPECT_FALSE(HasCompatibleAmmunition(pGun->weapon, HashStringId("ID_NO_SUCH_AMMO")));
    EXPECT_TRUE(HasCompatibleModule(pGun->weapon, HashStringId("ID_SCOPE")));
    EXPECT_EQ(pGun->levels.min.Get(), 2);
    EXPECT_EQ(pGun->levels.max.Get(), 9);
    EXPECT_EQ(data.GetObjectRecord(nShells)->ammunition.nAmmoType, 0);
    EXPECT_FLOAT_EQ(data.GetObjectRecord(nShells)->ammunition.fDamage, 12.5f);
    // The reward object is not found either, and the potion keeps -1. Unresolved references are
    // reported as messages and do not make the load fail, since Load() has already asserted
    // success.
    EXPECT_EQ(data.GetObjectRecord(data.FindObjectIndexByName("ID_POTION"))->nRewardObjectIndex, -1);
    EXPECT_TRUE(ContainsText(m_messages.Texts(), "XML : name of module or ammo compatible not found : ID_NO_SUCH_AMMO"));
    EXPECT_TRUE(ContainsText(m_messages.Texts(), "XML : name of RewardObjectAfterUse not found : ID_NO_SUCH_FLASK"));
}

TEST_F(GameDataRecordsTest, AnItemsOwnFiltersFollowTheSharedOnes)
{
    SWorldDescriptionData world = datatest::FixtureWorld();
    // The last member marks a filter as shared. FILTER_ALL goes to every item, while
    // FILTER_WEAPONS is merely known to the table and reaches neither of the items checked here.
    world.filters = {{"FILTER_ALL", "TXT_FILTER_ALL", true}, {"FILTER_WEAPONS", "TXT_FILTER_WEAPONS", false}};
    // The potion is found by id and its filters replaced before writing. The two names it gets are
    // not in world.filters, which shows that an item's own filters need no entry in the shared
    // table.
    for (SItemData& item : world.items)
        if (item.sId == "ID_POTION")
            item.filters = {"FAST_INVENTORY", "FILTER_CONSUMABLE"};
    CGameDataXML data;
    Load(data, world);
    const SObjectRecord* pPotion = data.GetObjectRecord(data.FindObjectIndexByName("ID_POTION"));
    const SObjectRecord* pGun = data.GetObjectRecord(data.FindObjectIndexByName("ID_GUN"));
    ASSERT_NE(pPotion, nullptr);
    ASSERT_NE(pGun, nullptr);
    // One shared filter plus the item's own two. The shared one comes first and the own ones keep
    // their order from the file.
    ASSERT_EQ(pPotion->filters.entries.size(), 3u);
    EXPECT_EQ(pPotion->filters.entries[0].sName, "FILTER_ALL");
    EXPECT_EQ(pPotion->filters.entries[1].sName, "FAST_INVENTORY");
    EXPECT_EQ(pPotion->filters.entries[2].sName, "FILTER_CONSUMABLE");
    EXPECT_TRUE(pPotion->filters.Contains(HashStringId("FAST_INVENTORY")));
    EXPECT_FALSE(pPotion->filters.Contains(HashStringId("FILTER_WEAPONS")));
    EXPECT_FALSE(pGun->filters.Contains(HashStringId("FAST_INVENTORY")));
    EXPECT_TRUE(pGun->filters.Contains(HashStringId("FILTER_ALL")));
}

TEST_F(GameDataRecordsTest, RecipesJoinTheirWorkshopsSortedAndBuildingsFindTheirRecipe)
{
    CGameDataXML data;
    Load(data, datatest::FixtureWorld());
    ASSERT_EQ(data.GetRecipeCount(), 3);
    const SBuildingRecord* pWorkshop = data.GetBuilding(0);
    const SBuildingRecord* pForge = data.GetBuilding(1);
    const SBuildingRecord* pWall = data.GetBuilding(2);
    // The numbers are indices into the recipe table, ordered by the level the workshop needs.
    // GetWorkshopRecipes below returns the same three recipes for this workshop as 0, 1, 2, so the
    // two lists must not be compared by position.
    EXPECT_EQ(pWorkshop->recipes, (std::vector<int32_t>{1, 2, 0})) << "by workshop level";
    EXPECT_EQ(pForge->recipes, (std::vector<int32_t>{1}));
    EXPECT_TRUE(pWall->recipes.empty());
    // nBuildingRecipe is the recipe that produces the building, not one made in it. It is -1 when
    // no recipe does, while the forge is produced by recipe 0 and the wall by recipe 2.
    EXPECT_EQ(pWorkshop->nBuildingRecipe, -1);
    EXPECT_EQ(pForge->nBuildingRecipe, 0);
    EXPECT_EQ(pWall->nBuildingRecipe, 2);
    const SRecipeRecord* pWallRecipe = data.GetRecipe(2);
    EXPECT_EQ(pWallRecipe->workshops[1].nBuildingIndex, -1) << "an unknown workshop";
    // An ingredient whose object is unknown keeps its place, with -1 for object and text and
    // 0x10000 for the sprite.
    EXPECT_EQ(pWallRecipe->ingredients[0].nObjectIndex, -1);
    EXPECT_EQ(pWallRecipe->ingredients[0].nSpriteId, 0x10000);
    EXPECT_EQ(pWallRecipe->ingredients[0].nTextId, -1);
    EXPECT_TRUE(pWallRecipe->AllConditionsHold());
    std::vector<int32_t> recipes;
    data.GetWorkshopRecipes(HashStringId("ID_WORKSHOP"), recipes);
    EXPECT_EQ(recipes, (std::vector<int32_t>{0, 1, 2}));

    // Without a "Recipes" section the buildings keep empty lists.
    SWorldDescriptionData world = datatest::FixtureWorld();
    // Clearing the records still leaves a "Recipes" element in the written file. To test its
    // absence the element has to be taken out of the document afterwards.
    world.recipes.clear();
    ASSERT_TRUE(WriteWorldDescription(WorldPath().c_str(), world));
    tinyxml2::XMLDocument doc;
    // The file on disk is enciphered, so the edit goes through the ciphered load and save. Their
    // results differ in kind: loading returns 0 on success, saving returns true.
    ASSERT_EQ(LoadCipheredXML(WorldPath().c_str(), doc), 0);
    doc.RootElement()->DeleteChild(doc.RootElement()->FirstChildElement("Recipes"));
    ASSERT_TRUE(SaveCipheredXML(WorldPath().c_str(), doc));
    // A second database, so that no recipe joined by the first load can be seen in it. A missing
    // section is not an error, and the load still returns true.
    CGameDataXML without;
    ASSERT_TRUE(without.LoadWorldDescription(WorldPath().c_str()));
    EXPECT_TRUE(without.GetBuilding(0)->recipes.empty());
    EXPECT_EQ(without.GetBuilding(1)->nBuildingRecipe, -1);
}

TEST_F(GameDataRecordsTest, RecipeConditionsKeepTheFirstThree)
{
    SRecipeRecord recipe;
    // Five children, of which four are conditions. The unknown element neither counts nor leaves a
    // gap, so CampLevel lands in place 1 and HasObject in place 2; QuestOngoing is the fourth
    // condition and is dropped.
    ASSERT_TRUE(ReadRecipeRecord(recipe, SXml(R"(<Recipe ID="R" TimeToBuild="1"><Conditions><QuestOver ID="Q"/>)"
                                              R"(<NotACondition/><CampLevel Min="2" Max="4"/><HasObject ID="O" Count="3"/>)"
                                              R"(<QuestOngoing ID="Q2"/></Conditions></Recipe>)")
                                             .Root()));
    ASSERT_EQ(recipe.nConditionCount, 3);
    EXPECT_EQ(recipe.aConditions[0].m_nKind, e_ConditionQuestOver);
    EXPECT_EQ(recipe.aConditions[1].m_nKind, e_ConditionCampLevel);
    // Max of CampLevel is held in m_nMax, whereas the Count of HasObject goes to m_nValue.
    EXPECT_EQ(recipe.aConditions[1].m_nMax, 4);
    EXPECT_EQ(recipe.aConditions[2].m_nValue, 3);
    EXPECT_FALSE(recipe.AllConditionsHold()) << "nothing holds without a session";
    SRecipeRecord refused;
    EXPECT_FALSE(ReadRecipeRecord(refused, SXml(R"(<Recipe ID="R"/>)").Root())) << "TimeToBuild is required";
}

TEST_F(GameDataRecordsTest, SkillsReadStepsAndResolveLaterParents)
{
    ASSERT_TRUE(WriteWorldDescription(WorldPath().c_str(), datatest::FixtureWorld()));
    // The constructor used below reads the quests list from the same folder as the world
    // description, so both files are written first.
    ASSERT_TRUE(WriteQuestsList(m_folder.File("QuestsList.xml").c_str()));
    const CGameDataXML built(m_folder.File("").c_str());
    ASSERT_EQ(built.GetSkillCount(), 2);
    const SSkillRecord* pRifle = built.GetSkill(0);
    EXPECT_EQ(pRifle->nSkillKind, 0);
    EXPECT_EQ(built.GetSkill(1)->nSkillKind, 6);
    EXPECT_EQ(built.GetSkill(1)->nSkillType, e_SkillTypeCamp);
    ASSERT_EQ(pRifle->parents.size(), 1u);
    // Skill 0 names skill 1 as its parent, which is not yet read when skill 0 is. Parents can
    // therefore be resolved to indices only after the skills have been read.
    EXPECT_EQ(pRifle->parents[0].nParent, 1) << "a parent later in the file";
    ASSERT_EQ(pRifle->steps.size(), 2u);
    EXPECT_EQ(pRifle->steps[1].nXpCost, 3);
    EXPECT_EQ(pRifle->steps[0].nDescriptionTextId, -1);
    EXPECT_EQ(built.FindSkillIndexByName("ID_SKILL_LATER"), 1);

    SSkillRecord skill;
    // An unknown SkillType is reported and becomes e_SkillTypeOther without refusing the skill.
    // The empty Step gets minimum level 0 and cost 1, and of the six conditions five are kept.
    ASSERT_TRUE(ReadSkillRecord(skill, SXml(R"(<Skill ID="ID_SKILL_PICKLOCK_EXPERT"><SkillType>ODD</SkillType><Step/>)"
                                            R"(<Conditions><QuestOver/><QuestOver/><QuestOver/><QuestOver/><QuestOver/><QuestOver/></Conditions></Skill>)")
                                           .Root()));
    EXPECT_EQ(skill.nSkillKind, 5);
    EXPECT_EQ(skill.nSkillType, e_SkillTypeOther);
    EXPECT_EQ(m_messages.Last(), "XML skill type not found : ODD");
    EXPECT_EQ(skill.steps[0].nMinLevel, 0);
    EXPECT_EQ(skill.steps[0].nXpCost, 1);
    EXPECT_EQ(skill.nConditionCount, 5);
    SSkillRecord refused;
    // A StepValue that holds nothing but its Step number refuses the whole skill, unlike the empty
    // Step accepted above.
    EXPECT_FALSE(ReadSkillRecord(refused, SXml(R"(<Skill ID="S"><StepValue Step="1"/></Skill>)").Root()));
}

// The two exclusion flags: either one set leaves the skill out of the category counts; a text that does
// not read as a truth value leaves the flag clear.
TEST_F(GameDataRecordsTest, SkillExclusionFlagsReadAsTruthValues)
{
    // The flags are read from the text of child elements, not from attributes. Both "1" and "true"
    // set them; "0", "maybe" and an element without text leave them clear, and none of these
    // refuses the skill.
    const struct
    {
        const char* pXml;
        bool bHidden, bRemoved;
    } cases[] = {
        {R"(<Skill ID="S"/>)", false, false},
        {R"(<Skill ID="S"><Hidden>1</Hidden></Skill>)", true, false},
        {R"(<Skill ID="S"><Removed>true</Removed></Skill>)", false, true},
        {R"(<Skill ID="S"><Hidden>true</Hidden><Removed>1</Removed></Skill>)", true, true},
        {R"(<Skill ID="S"><Hidden>0</Hidden><Removed>maybe</Removed></Skill>)", false, false},
        {R"(<Skill ID="S"><Hidden/></Skill>)", false, false},
    };
    for (const auto& c : cases)
    {
        SSkillRecord skill;
        ASSERT_TRUE(ReadSkillRecord(skill, SXml(c.pXml).Root())) << c.pXml;
        EXPECT_EQ(skill.bHidden, c.bHidden) << c.pXml;
        EXPECT_EQ(skill.bRemoved, c.bRemoved) << c.pXml;
        // Compared with the expected flags and not with those just read, so a flag read wrongly
        // shows up here as well.
        EXPECT_EQ(skill.IsExcluded(), c.bHidden || c.bRemoved) << c.pXml;
    }
}

TEST_F(GameDataRecordsTest, BuildingTrapLevelsLevelUpsAndMeshes)
{
    CGameDataXML data;
    // The records read below are not given this database, yet their answers depend on the camp's
    // top level, 20, which comes from it. It has to be loaded first and stay alive to the end of
    // the test.
    Load(data, datatest::FixtureWorld()); // camp steps up to level 20
    struct SCase
    {
        const char* pLevels;
        bool bComplete;
    };
    // Complete means that the ranges follow each other in file order without a gap and reach level
    // 20. The first row does; the second lacks level 4, the third has the right ranges in the
    // wrong order, and the fourth stops at 10.
    const SCase cases[] = {
        {R"(<Level Min="1" Max="3"/><Level Min="4" Max="20"/>)", true},
        {R"(<Level Min="1" Max="3"/><Level Min="5" Max="20"/>)", false},
        {R"(<Level Min="4" Max="20"/><Level Min="1" Max="3"/>)", false},
        {R"(<Level Min="1" Max="10"/>)", false},
    };
    for (const SCase& c : cases)
    {
        SBuildingRecord trap;
        m_messages.Clear();
        ASSERT_TRUE(ReadBuildingRecord(trap, SXml(std::string(R"(<Building ID="T" CanBeUsedInParty="0"><Trap><SingleTrap/>)") +
                                                   c.pLevels + "</Trap></Building>")
                                                  .Root()));
        EXPECT_EQ(trap.AreTrapLevelsComplete(), c.bComplete) << c.pLevels;
        // An incomplete trap is reported but accepted, as the ASSERT_TRUE above shows. Callers
        // learn of the gap from AreTrapLevelsComplete(), not from the result of the read.
        EXPECT_EQ(m_messages.Texts().empty(), c.bComplete) << c.pLevels;
        EXPECT_EQ(trap.nTrapKind, e_TrapSingle);
    }
    SBuildingRecord dropped;
    m_messages.Clear();
    // Trap levels must lie within 1 to 100. The ranges starting at 0 and ending at 101 are dropped
    // with one message each, and 1-20 remains.
    ReadBuildingRecord(dropped, SXml(R"(<Building ID="T" CanBeUsedInParty="1"><Trap><Level Min="0" Max="3"/><Level Min="1" Max="101"/>)"
                                     R"(<Level Min="1" Max="20" damage="4"/></Trap></Building>)")
                                    .Root());
    ASSERT_EQ(dropped.trapLevels.size(), 1u);
    // GetTrapLevel takes a level, not an index: 7 finds the one remaining entry because it covers
    // 1 to 20.
    EXPECT_FLOAT_EQ(dropped.GetTrapLevel(7)->fDamage, 4.0f);
    EXPECT_EQ(m_messages.Texts(), (std::vector<std::string>{"Building trapLevel invalid : T", "Building trapLevel invalid : T"}));

    SBuildingRecord ups;
    // The levels are out of order on purpose. The maximum is the highest num, 5, not the last one
    // read, 3.
    ASSERT_TRUE(ReadBuildingRecord(ups, SXml(R"(<Building ID="U" CanBeUsedInParty="1"><custom_levelUp><Level num="1" campLevelRequired="1"/>)"
                                             R"(<Level num="5" campLevelRequired="4"/><Level num="3"/></custom_levelUp></Building>)")
                                            .Root()));
    EXPECT_EQ(ups.GetMaxLevel(), 5);
    EXPECT_EQ(ups.GetCampLevelRequired(5), 4);
    // With a level list, a level that has no entry gives -1. Without a list, as in the empty
    // records below, the building's level is itself the camp level required, so 7 needs 7.
    EXPECT_EQ(ups.GetCampLevelRequired(7), -1);
    EXPECT_EQ(SBuildingRecord{}.GetMaxLevel(), 20) << "the camp's maximum level";
    EXPECT_EQ(SBuildingRecord{}.GetCampLevelRequired(7), 7);

    SBuildingRecord meshes;
    m_messages.Clear();
    // Two Mesh3D elements give three entries. The first yields one for itself and one for its
    // Level child, so the second element, with the broken mesh, lands at index 2.
    ASSERT_TRUE(ReadBuildingRecord(meshes, SXml(R"(<Building ID="M" CanBeUsedInParty="1"><Mesh3DList>)"
                                                R"(<Mesh3D Mesh3D="/a.cmh" Anim=""><Level Min="2"/></Mesh3D><Mesh3D Mesh3D="/b.cmh" Anim="" MeshBroken="/b2.cmh"/>)"
                                                R"(</Mesh3DList></Building>)")
                                               .Root()));
    ASSERT_EQ(meshes.meshes.size(), 3u);
    EXPECT_EQ(meshes.meshes[0].display.sPath, "/a.cmh");
    EXPECT_EQ(meshes.meshes[1].display.levels.max.Get(), 2) << "Max equals Min when absent";
    EXPECT_TRUE(meshes.meshes[2].bHasBroken);
    EXPECT_EQ(m_messages.Last(), "Collision mesh missing for the building : M.");
    EXPECT_EQ(meshes.GetMeshPair(3), nullptr);

    SBuildingRecord refused;
    EXPECT_FALSE(ReadBuildingRecord(refused, SXml(R"(<Building ID="B"/>)").Root())) << "CanBeUsedInParty is required";
}

TEST_F(GameDataRecordsTest, BuildingEntriesOfObjectsWithoutIconsAndBoundedLists)
{
    CGameDataXML data;
    // The building refers to ID_PLANK by name, and the reader turns that into an index while it
    // reads. The objects must be loaded before the building is parsed.
    Load(data, datatest::FixtureWorld());
    std::string xml = R"(<Building ID="B" CanBeUsedInParty="1"><Combustible ObjectList="ID_PLANK" DepletionTime="5"/>)"
                      R"(<Combustible ObjectList="ID_NOTHING" DepletionTime="1"/>)"
                      R"(<BuildingUpgrade BaseDurability="50"><L Min="1" Max="3"><Upgrade Object="ID_PLANK" Nb="4"/>)"
                      R"(<Repair Object="ID_PLANK" DurabilityPerObject="7"/><DurabilityPerLevel>12</DurabilityPerLevel></L></BuildingUpgrade>)";
    // Seven effects and seven lights against five places each, then 22 sounds against 20, so each
    // list overflows by two.
    for (int i = 0; i < 7; ++i)
        xml += R"(<FX FXType="smoke" Bone="b"/><Light/>)";
    xml += "<Sounds>";
    for (int i = 0; i < 22; ++i)
        xml += "<Hit>S</Hit>";
    xml += "</Sounds></Building>";
    SBuildingRecord building;
    m_messages.Clear();
    ASSERT_TRUE(ReadBuildingRecord(building, SXml(xml).Root()));
    // The fuel that names an unknown object is kept beside the known one rather than dropped.
    ASSERT_EQ(building.fuels.size(), 2u);
    EXPECT_EQ(building.fuels[0].nSpriteId, 0x10000) << "the object has no icon";
    EXPECT_EQ(building.fuels[0].nTextId, -1);
    EXPECT_FLOAT_EQ(building.fuels[0].fDepletionTime, 5.0f);
    const SUpgradeLevel* pUpgrade = building.GetUpgradeLevel(0);
    ASSERT_NE(pUpgrade, nullptr);
    EXPECT_EQ(building.nBaseDurability, 50);
    EXPECT_EQ(pUpgrade->upgradeCosts[0].nCount, 4);
    EXPECT_EQ(pUpgrade->upgradeCosts[0].nObjectIndex, data.FindObjectIndexByName("ID_PLANK"));
    EXPECT_EQ(pUpgrade->upgradeCosts[0].nSpriteId, 0x10000);
    EXPECT_EQ(pUpgrade->repairCosts[0].nDurabilityPerObject, 7);
    EXPECT_EQ(pUpgrade->nDurabilityPerLevel, 12);
    EXPECT_EQ(pUpgrade->levels.max.Get(), 3);
    EXPECT_EQ(building.effects.nCount, 5);
    EXPECT_EQ(building.effects.aEntries[0].nKind, -1) << "not a barrel fire, still a place";
    EXPECT_EQ(building.lights.nCount, 5);
    EXPECT_EQ(building.nSoundCount, 20);
    // Two surplus entries in a list still give a single message. As three is the total, the
    // unknown fuel object passes without one.
    EXPECT_EQ(m_messages.Texts().size(), 3u) << "one message per bounded list";
}

TEST_F(GameDataRecordsTest, LootListsCheckTheirLevels)
{
    struct SCase
    {
        std::vector<std::pair<int32_t, int32_t>> levels;
        std::vector<int32_t> reported; // levels named by messages, in order
    };
    // Levels 1 to 100 must each be covered exactly once. Level 0 may be covered but need not be:
    // the first row leaves it out and the last includes it, and both pass. Ranges 1-40 and 51-100
    // miss ten levels and give ten messages.
    const SCase cases[] = {
        {{{1, 50}, {51, 100}}, {}},
        {{{1, 50}, {50, 100}}, {50}},
        {{{1, 40}, {51, 100}}, {41, 42, 43, 44, 45, 46, 47, 48, 49, 50}},
        {{{0, 0}, {1, 100}}, {}},
    };
    for (const SCase& c : cases)
    {
        CLootList list{"L", 0, {}};
        for (const auto& [nMin, nMax] : c.levels)
            list.levels.push_back(SLootLevel{nMin, nMax, {}, {}});
        m_messages.Clear();
        EXPECT_EQ(list.CheckLevels(), c.reported.empty());
        std::vector<std::string> expected;
        for (int32_t n : c.reported)
            expected.push_back("Loot List L, level " + std::to_string(n) +
                               (n == 50 && c.levels[1].first == 50 ? " is defined in more than one loot_level"
                                                                   : " is not defined in any loot_level"));
        EXPECT_EQ(m_messages.Texts(), expected);
    }
    // A range that leaves the limits is reported once as a whole, not once for every level above
    // 100.
    CLootList beyond{"B", 0, {SLootLevel{1, 150, {}, {}}}};
    m_messages.Clear();
    EXPECT_FALSE(beyond.CheckLevels());
    EXPECT_EQ(m_messages.Texts(), (std::vector<std::string>{"Loot List B, loot_level 1-150 lies outside the levels 0 to 100"}));

    // The ranges overlap from 40 to 50. Level 45 lies in both and the earlier entry wins, 75 is
    // found in the second, and 101 lies in neither.
    CLootList two{"F", 0, {SLootLevel{1, 50, {}, {}}, SLootLevel{40, 100, {}, {}}}};
    EXPECT_EQ(two.FindLootLevel(75), 1);
    EXPECT_EQ(two.FindLootLevel(45), 0);
    EXPECT_EQ(two.FindLootLevel(101), -1);
}

TEST_F(GameDataRecordsTest, BrokenLootListsAreSkipped)
{
    SWorldDescriptionData world = datatest::FixtureWorld();
    // Two different faults: here the minimum is above the maximum, while the next list has sound
    // levels but an object that does not exist.
    CLootList reversed{"LOOT_REVERSED", 0, {SLootLevel{60, 10, {}, {}}}};
    CLootList unknown{"LOOT_UNKNOWN", 0, {SLootLevel{1, 100, {}, {SLootObject{"ID_NO_SUCH", -1, 1.0f, 1, 1}}}}};
    // Placed before the good list, so that LOOT_A at index 0 shows that a skipped list leaves no
    // empty place behind.
    world.lootLists.insert(world.lootLists.begin(), {reversed, unknown});
    CGameDataXML data;
    Load(data, world);
    ASSERT_EQ(data.GetLootListCount(), 1);
    EXPECT_EQ(data.GetLootList(0)->sName, "LOOT_A");
    const SLootObject& object = data.GetLootList(0)->levels[0].objects[0];
    EXPECT_EQ(object.nObjectIndex, data.FindObjectIndexByName("ID_SHELLS"));
    EXPECT_EQ(object.nStackMax, 4);
    EXPECT_EQ(data.FindObjectIndexByName("LOOT_REVERSED"), -1);
    int nErrors = 0;
    // Counts exact matches, each true adding 1. The fixture's own unresolved references are also
    // among the messages, so the whole list cannot be compared.
    for (const std::string& text : m_messages.Texts())
        nErrors += text == "Error reading loot_list";
    EXPECT_EQ(nErrors, 2);
}

TEST_F(GameDataRecordsTest, CampStepsWavesCurvesAndWorldObjects)
{
    CGameDataXML data;
    Load(data, datatest::FixtureWorld());
    const CampGlobalDesc& camp = data.GetCampDesc();
    ASSERT_EQ(camp.steps.size(), 3u);
    // The level ranges join: each step ends at the level where the next begins, and the end of the
    // last, 20, is the camp's maximum.
    const std::pair<int32_t, int32_t> ranges[] = {{0, 5}, {5, 10}, {10, 20}};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(camp.steps[i].level.Get(), ranges[i].first);
        EXPECT_EQ(camp.steps[i].maxLevel.Get(), ranges[i].second);
    }
    EXPECT_EQ(camp.steps[0].nEndWave, HashStringId("WAVE_A"));
    EXPECT_EQ(camp.GetMaxLevel(), 20);
    EXPECT_EQ(CampGlobalDesc{}.GetMaxLevel(), 1);

    const GlobalCurve& curve = data.GetCurve(e_CurveCampLevelXP);
    // The three values fit 10 + 0.5 * level squared: 10 + 50 = 60, 10 + 0.5 = 10.5 and 10 + 1250 =
    // 1260. Level 50 is above the camp's maximum of 20 and is not limited to it.
    EXPECT_FLOAT_EQ(curve.Evaluate(10), 60.0f);
    EXPECT_FLOAT_EQ(curve.Evaluate(1), 10.5f);
    EXPECT_FLOAT_EQ(curve.Evaluate(50), 1260.0f);

    ASSERT_EQ(data.GetAttackWaveCount(), 1);
    const SAttackWave* pWave = data.GetAttackWave(0);
    // The NPC is named by the hash of its name, 5 being the name's length. The cast matches the
    // signed result, which needs -1 for "none".
    EXPECT_EQ(pWave->GetNpcForBuilding(1), static_cast<int32_t>(HashName("NPC_B", 5)));
    EXPECT_EQ(pWave->GetNpcForBuilding(4), static_cast<int32_t>(HashName("NPC_A", 5)));
    EXPECT_FLOAT_EQ(pWave->fDuration, 30.0f);
    // The wave's only NPC is not meant for building 4. It is not used as a substitute, and the
    // result is -1.
    SAttackWave only;
    only.npcs = {SWaveNpc{7, 3}};
    EXPECT_EQ(only.GetNpcForBuilding(4), -1);

    EXPECT_EQ(data.GetSearchObject(0)->meshes[0].sAnimFile, "/chest.anim");
    // The map returns an index within the record's own table, here the move objects, so the caller
    // has to know which table to ask.
    EXPECT_EQ(data.FindObjectIndexByName("MOVE_CART"), 0);
    EXPECT_EQ(data.GetMoveObject(0)->nPlayerCount, 1);
    const SDestructibleRecord* pBarrel = data.GetDestructible(0);
    EXPECT_EQ(pBarrel->nLootListId, HashStringId("LOOT_A"));
    EXPECT_FLOAT_EQ(pBarrel->fBaseHealth, 10.0f);
    EXPECT_FLOAT_EQ(pBarrel->fPenetrationPower, 100.0f);
}

TEST_F(GameDataRecordsTest, CampRecordsReadersOnTheirOwn)
{
    CampGlobalDesc camp;
    // One of the required times is given and the other is missing, so the description is refused
    // and the message names the missing one.
    EXPECT_FALSE(ReadCampGlobalDesc(camp, SXml(R"(<CampGlobalDesc NpcRespawnTime="5"/>)").Root()));
    EXPECT_EQ(m_messages.Last(), "TimeNpcRespawnAfterDeath not found");

    SAttackWave wave;
    EXPECT_FALSE(ReadAttackWave(wave, SXml(R"(<WavesNpc duration="4"/>)").Root()));
    EXPECT_EQ(wave.nId, 0u);
    EXPECT_FLOAT_EQ(wave.fDuration, 0.0f) << "nothing read without ID";
    // The same record can be used again because the refused read left it untouched. Both NPC
    // entries are left out, one for lack of a name and one for an unknown building, but the wave
    // itself is accepted.
    ASSERT_TRUE(ReadAttackWave(wave, SXml(R"(<WavesNpc ID="W"><WaveNpcDesc/><WaveNpcDesc name="N" building="NOWHERE"/></WavesNpc>)").Root()));
    EXPECT_TRUE(wave.npcs.empty());
    EXPECT_EQ(m_messages.Last(), "WaveNpcDesc : No building of name NOWHERE");

    SSearchObjectRecord search;
    // Seventy characters are cut to 63, and nId is the hash of the cut text. Two ids that differ
    // only after the 63rd character would therefore be the same.
    const std::string longId(70, 'x');
    ASSERT_TRUE(ReadSearchObject(search, SXml(R"(<SearchObject ID=")" + longId + R"("><Mesh3D Mesh3D="/m"/></SearchObject>)").Root()));
    EXPECT_EQ(search.sId, std::string(63, 'x'));
    EXPECT_EQ(search.nId, HashStringId(std::string(63, 'x').c_str()));
    EXPECT_TRUE(search.meshes.empty()) << "a mesh without AnimCount is left out";

    // Seven effects and seven groups against five places each. The empty Health element leaves the
    // base health at 10.
    std::string xml = R"(<Destructible ID="D"><Health/>)";
    for (int i = 0; i < 7; ++i)
        xml += R"(<FX Bone="b"/><SpawnNPC><Group>G</Group></SpawnNPC>)";
    xml += R"(<Explosion Damage="9"/><Mesh3D Mesh3D="/only"/></Destructible>)";
    SDestructibleRecord destructible;
    m_messages.Clear();
    ASSERT_TRUE(ReadDestructibleRecord(destructible, SXml(xml).Root()));
    EXPECT_FLOAT_EQ(destructible.fBaseHealth, 10.0f);
    EXPECT_EQ(destructible.effects.nCount, 5);
    EXPECT_EQ(destructible.nGroupCount, 5);
    EXPECT_TRUE(destructible.bExplosion);
    EXPECT_FLOAT_EQ(destructible.fExplosionDamage, 9.0f);
    EXPECT_TRUE(destructible.meshes.empty());
    EXPECT_EQ(m_messages.Texts().size(), 3u) << "effects, groups, and the mesh without animation";

    SMoveObjectRecord move;
    // Neither a player count nor a loop sound is given, so the defaults of 1 and -1 remain beside
    // the values that are read.
    ASSERT_TRUE(ReadMoveObject(move, SXml(R"(<MoveObject ID="M"><Info Speed="3"/><Sound aggroRadius="4"/></MoveObject>)").Root()));
    EXPECT_EQ(move.nPlayerCount, 1);
    EXPECT_FLOAT_EQ(move.fSpeed, 3.0f);
    EXPECT_EQ(move.nAggroRadius, 4);
    EXPECT_EQ(move.nLoopSound, -1);
}

// A mesh loader that hands out numbered instance addresses and records the paths it loads.
class CFakeMeshLoader : public IItemMeshLoader
{
public:
    // Paths are recorded in the order of the calls, which lets the test check the order of
    // loading. Copies are only counted and add no path.
    CMorvaInstance* LoadInstance(const char* pPath) override
    {
        paths.emplace_back(pPath);
        return Next();
    }
    void PlayAnimationFile(CMorvaInstance*, const char* pAnimFile) override { anims.emplace_back(pAnimFile); }
    CMorvaInstance* CopyInstance(CMorvaInstance*) override
    {
        ++nCopies;
        return Next();
    }
    // Finds a single bone name and gives it number 4. Every other name is answered with -1, as for
    // a bone that is absent.
    int32_t FindNode(CMorvaInstance*, const char* pName) override { return std::string(pName) == "SK_Fire" ? 4 : -1; }
    int32_t GetBitmapCount() const override { return 2; }
    int32_t GetTextureCount() const override { return 3; }

    std::vector<std::string> paths;
    std::vector<std::string> anims;
    int nCopies = 0;

private:
    // The results are distinct non-null addresses inside m_aSlots and no real instances, so they
    // may be compared but not dereferenced. The index wraps at 64, after which addresses repeat.
    CMorvaInstance* Next() { return reinterpret_cast<CMorvaInstance*>(m_aSlots + m_nNext++ % 64); }
    char m_aSlots[64] = {};
    int m_nNext = 0;
};

TEST_F(GameDataRecordsTest, TheMeshPassLoadsItemsThenBuildings)
{
    CGameDataXML data;
    Load(data, datatest::FixtureWorld());
    CFakeMeshLoader loader;
    // The loader is set globally but lives in this test. It must be set back to null before the
    // test ends, or the global pointer would outlive the object.
    SetItemMeshLoader(&loader);
    data.LoadItemMeshes();
    SetItemMeshLoader(nullptr);
    const SObjectRecord* pGun = data.GetObjectRecord(data.FindObjectIndexByName("ID_GUN"));
    const SObjectRecord* pShells = data.GetObjectRecord(data.FindObjectIndexByName("ID_SHELLS"));
    ASSERT_NE(pGun->meshes[0].pInstance, nullptr);
    // Index 15 is the last of the sixteen copies. The ammunition checked next gets none.
    EXPECT_NE(pGun->meshes[0].apHolderCopies[15], nullptr) << "weapons get a copy per holder";
    EXPECT_EQ(pShells->meshes[0].apHolderCopies[0], nullptr);
    EXPECT_EQ(pShells->ammunition.nFireBone, 4);
    EXPECT_EQ(loader.nCopies, 32) << "the gun and the scope, sixteen each";
    // Items first (an empty path shows the cube), then the buildings' collision and display meshes.
    EXPECT_EQ(loader.paths[0], "/gun.cmh");
    EXPECT_EQ(loader.paths[1], kDefaultItemMesh);
    // Taken from the end, so the number of item meshes does not matter. Three buildings with two
    // loads each make six paths, collision before display, in the order of the building table.
    const std::vector<std::string> buildings(loader.paths.end() - 6, loader.paths.end());
    EXPECT_EQ(buildings, (std::vector<std::string>{"/coll.cmh", "/workshop.cmh", "/coll.cmh", "/forge.cmh", "/coll.cmh", "/wall.cmh"}));
    EXPECT_EQ(data.GetBuilding(0)->meshes[1].broken.pInstance, nullptr) << "no cube for buildings";
}
} // namespace
