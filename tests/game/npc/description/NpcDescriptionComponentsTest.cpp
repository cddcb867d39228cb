// The component elements of an NPC description: each kind's defaults and required attributes, the limits
// of its lists with their messages, the elements that act on the character instead of adding a component,
// the attack choosers' capacity, and the ranged attack's shoot bone kept by name.
#include "game/data/DataTestSupport.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/data/database/TextTable.h"
#include "engine/foundation/text/NameDictionary.h"
#include "game/npc/attacks/AttackRange.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/description/NpcDescribedComponents.h"
#include "game/npc/description/NpcDescriptionTable.h"

#include "tests/game/data/GameDataFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
using datatest::CMessages;
using datatest::CTempFolder;

// Nearly every body starts with this element, since a description whose mesh lacks a required
// attribute yields no components; the 170 comes back as the character's height in the defaults
// test.
constexpr const char* kMesh = R"(<Mesh_Simple rayCollide="40" heightCollide="170"/>)";

// Each test composes the XML of one NPC, Load has the real table read it from a file, and the
// helpers then look through the components of the first instance. The instance belongs to
// m_pTable, so every pointer taken from it ends with the next Load, which replaces the table.
class NpcComponentsTest : public ::testing::Test
{
protected:
    // One description of two instances with that body; its first instance.
    const CGameEntity_Character* Load(const std::string& body, int nInstances = 2)
    {
        const std::string path = m_folder.File(CNpcDescriptionTable::kFileName);
        const std::string xml = "<NpcDescription><Npc name=\"walker\" dynamic_instances=\"" + std::to_string(nInstances) +
                                "\">" + body + "</Npc></NpcDescription>";
        // The table reads its file in enciphered form, so the XML goes through the matching
        // writer; a failed write is reported but does not stop the test here.
        EXPECT_TRUE(WriteCipheredFile(path.c_str(), xml.data(), xml.size()));
        m_pTable = std::make_unique<CNpcDescriptionTable>(path.c_str());
        const SNpcDescription* pDescription = m_pTable->GetDescription(0);
        // Null stands for a missing description or one without instances, and the helpers below
        // accept it.
        return pDescription && !pDescription->instances.empty() ? pDescription->instances[0] : nullptr;
    }
    // The described components of the instance, by class name, in order.
    static std::vector<const CNpcComponentRecord*> Records(const CGameEntity_Character* pNpc)
    {
        // Components that are not records are passed over, so positions in this list are not
        // component indices of the entity. A null NPC gives an empty list.
        std::vector<const CNpcComponentRecord*> records;
        for (int32_t i = 0; pNpc && i < pNpc->GetComponentCount(); ++i)
            if (auto* p = dynamic_cast<const CNpcComponentRecord*>(pNpc->GetComponent(i)))
                records.push_back(p);
        return records;
    }
    static std::vector<std::string> Names(const CGameEntity_Character* pNpc)
    {
        std::vector<std::string> names;
        for (const CNpcComponentRecord* p : Records(pNpc))
            names.emplace_back(p->GetClassName());
        return names;
    }
    static const SNpcParams* Find(const CGameEntity_Character* pNpc, const char* pClass, int nNth = 0)
    {
        // The class name is compared first, so nNth goes down on matches alone: with 1, the first
        // match turns it to 0 and the second is returned. The result points into the component and
        // must not outlive the table.
        for (const CNpcComponentRecord* p : Records(pNpc))
            if (std::string(p->GetClassName()) == pClass && nNth-- == 0)
                return &p->GetParams();
        return nullptr;
    }
    bool Shown(const std::string& text) const
    {
        // The whole message has to be equal, not a part of it, so a change of wording or of the
        // NPC number in a message breaks the tests that look for it.
        const auto& texts = m_messages.Texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    int CountShown(const std::string& text) const
    {
        // Used where the number of repeats matters: a message given once per description has to be
        // told from one given for each instance.
        const auto& texts = m_messages.Texts();
        return static_cast<int>(std::count(texts.begin(), texts.end(), text));
    }

    // Declared before the table, the folder is destroyed after it, so the file's folder outlasts
    // the table that read it.
    CTempFolder m_folder{"npc_components"};
    CMessages m_messages;
    std::unique_ptr<CNpcDescriptionTable> m_pTable;
};

TEST_F(NpcComponentsTest, OptionalAttributesTakeTheirDefaults)
{
    // Besides what is left out, one attribute is written badly on purpose: damage="oops" cannot be
    // read as a number and has to end as the default 0, not as a failure.
    const CGameEntity_Character* pNpc = Load(std::string(kMesh) +
                                             R"(<Behavior_Attack_Melee distAttack="90" anim="3" animMover="4" damage="oops"/>
<Behavior_Attack_Rush/>
<Behavior_Dead_Explode hitDamage="30" hitRadiusDamageMax="100" hitRadiusDamage0="300" PhysicPartsStartSpeed="5"
  hitStoppingPower="2" soundGameplayRadius="900" soundExplosionNb="2"/>
<Behavior_StunFinish/>
<Behavior_Follow/>)");
    ASSERT_NE(pNpc, nullptr);
    struct SCase
    {
        const char* pClass;
        const char* pName;
        float fValue;
    };
    const SCase cases[] = {
        {"CGameComponent_MeshSimple", "scale", 1.0f},
        {"CGameComponent_Attack_Melee", "animSpeed", 1.0f},
        {"CGameComponent_Attack_Melee", "idleTimeAfterAttack", 0.3f},
        {"CGameComponent_Attack_Melee", "hitTime", -1.0f},
        {"CGameComponent_Attack_Melee", "hitRadius", 20.0f},
        {"CGameComponent_Attack_Melee", "damage", 0.0f}, // present but unparsable: the default
        {"CGameComponent_Attack_Melee", "stoppingPower", 2.0f},
        {"CGameComponent_Attack_Melee", "timeRunResetAttack", 10.0f},
        {"CGameComponent_Attack_Rush", "speed", 200.0f},
        {"CGameComponent_Attack_Rush", "damage", 1.0f},
        {"CGameComponent_Attack_Rush", "stoppingPower", 1.0f},
        {"CNpcComponent_DeadExplode", "hitNpcDamage", 30.0f}, // the value of hitDamage
        {"CNpcComponent_StunFinish", "DistFromPerso", 300.0f},
        {"CNpcComponent_StunFinish", "LifePercentGainIfNoFinish", 0.25f},
        {"CGameComponent_Follow", "StartRunDistance", 500.0f},
    };
    for (const SCase& c : cases)
    {
        const SNpcParams* pParams = Find(pNpc, c.pClass);
        ASSERT_NE(pParams, nullptr) << c.pClass;
        // The fallback of -999 equals none of the expected values, so a parameter that was never
        // stored fails even where the default itself is -1, as for hitTime.
        EXPECT_FLOAT_EQ(pParams->Float(c.pName, -999.0f), c.fValue) << c.pClass << " " << c.pName;
    }
    // The fallback differs from the expected 0, which shows that the reader stored the value
    // itself.
    EXPECT_EQ(Find(pNpc, "CGameComponent_Attack_Melee")->Int("hitOtherNpc", -1), 0);
    EXPECT_EQ(Find(pNpc, "CGameComponent_Attack_Rush")->Int("animEndHit"), -1);
    EXPECT_EQ(Find(pNpc, "CNpcComponent_StunFinish")->Int("FinishAnimMover"), -1);
    EXPECT_EQ(Find(pNpc, "CNpcComponent_DeadExplode")->Int("soundExplosionID"), -1);
    // No health bar element was written; the component comes along with Behavior_Follow.
    EXPECT_NE(Find(pNpc, "CGameComponent_HealthBar"), nullptr) << "a follower shows its health bar";
    // The table's pointer is const for the tests, but the height is checked after a reset, which
    // changes the entity; hence the cast.
    auto* pInstance = const_cast<CGameEntity_Character*>(pNpc); // the table's entity, reset as a spawn does
    pInstance->InstanceReset();
    EXPECT_FLOAT_EQ(pInstance->GetHeight(), 170.0f) << "the character's capsule comes from its mesh";
}

TEST_F(NpcComponentsTest, AMissingRequiredAttributeEndsTheDescriptionOrOnlyItsOwnKind)
{
    // A melee attack without "anim": the meshes and the movement before it stay, nothing after it.
    const CGameEntity_Character* pNpc = Load(std::string(kMesh) + R"(
<Component_Life startLife="100"/>
<Behavior_Attack_Spit distAttack="1" anim="1" lengthAttack="1" timeExausted="1" groundDuration="1" damage="1"
  stoppingPower="1" startSpit="1" SpitBone="jaw"/>
<Behavior_Attack_HierarchyUp distAttack="90" distStopWalk="40" anim="2"/>
<Behavior_Attack_Melee distAttack="90" animMover="4"/>
<Move_WalkRun><Walk animWalk="1" speedWalk="100" turnSpeedWalk="3"/></Move_WalkRun>)");
    // The list follows the reader's order of kinds, not the order in the XML: the movement is
    // written last but comes right after the mesh, while the life is written first and is never
    // reached.
    EXPECT_EQ(Names(pNpc), (std::vector<std::string>{"CGameComponent_MeshSimple", "CGameComponent_Move_WalkRun",
                                                     "CGameComponent_Attack_MeleeWalking"}))
        << "the melee attack ends the reading: no spit after it, no life";

    // A run without "speedRun" drops only the movement; a second stopping power without its bone name
    // leaves the first.
    pNpc = Load(std::string(kMesh) + R"(
<Move_WalkRun><Walk animWalk="1" speedWalk="100" turnSpeedWalk="3"/><Run animRun="2" turnSpeedRun="3"/></Move_WalkRun>
<Behavior_HitStoppingPower minPenetrationPower="1" penetrationPower="2" stoppingPower="3" upperBodyBoneName="spine"/>
<Behavior_HitStoppingPower minPenetrationPower="1" penetrationPower="2" stoppingPower="3"/>
<Behavior_DeadPhysic><front anim="1" animMover="2"/></Behavior_DeadPhysic>
<Component_XP value="12"/>)");
    // The walk is complete, yet the run's missing speed takes the whole movement away. The physics
    // death, whose front has no timeToStartPhysic, is dropped as well, and the experience is still
    // read after both.
    EXPECT_EQ(Names(pNpc), (std::vector<std::string>{"CGameComponent_MeshSimple", "CNpcComponent_HitStoppingPower",
                                                     "CGameComponent_Npc_XP"}));
    EXPECT_TRUE(Shown("Behavior_HitStoppingPower, upperBodyBoneName manquant"));

    // The critical bones without their red-dot share end the reading as any required attribute does (only the
    // walk/run movement, stopping powers, obstacle strikes and physics deaths have readers of their own): no
    // critical bones, no experience after them.
    pNpc = Load(std::string(kMesh) + R"(
<Component_XP value="12"/>
<Critic_Infos bone="SK_Head"/>
<Behavior_Alert animFront="1" animLeft="1" animRight="1" animBack="1" animFrontMover="1" animLeftMover="1"
  animRightMover="1" animBackMover="1"/>)");
    // The experience stays because it is read before the critical bones fail. The alert has all
    // its attributes written but does not appear.
    EXPECT_EQ(Names(pNpc), (std::vector<std::string>{"CGameComponent_MeshSimple", "CGameComponent_Npc_XP"}));

    // The mesh without "heightCollide" ends everything, its own component included.
    pNpc = Load(R"(<Mesh_Simple rayCollide="40"/><Component_Life startLife="100"/>)");
    // Names gives an empty list both for a null instance and for one without described components,
    // so this holds whichever of the two Load returns.
    EXPECT_TRUE(Names(pNpc).empty());
}

TEST_F(NpcComponentsTest, ListsKeepTheirMaximaAndLongNamesAreCut)
{
    std::string body = kMesh;
    body += "<Mesh_Condition rayCollide=\"1\" heightCollide=\"2\">";
    // Seven alternatives go in where five are kept, each with six valid conditions where five are
    // kept, so both limits are passed in one body.
    for (int i = 0; i < 7; ++i)
        body += "<Alt file=\"m" + std::to_string(i) + "\"><Conditions>" +
                // six conditions and one foreign element
                "<CampLevel Min=\"1\"/><CampLevel Min=\"2\"/><Unknown/><CampLevel Min=\"3\"/><CampLevel Min=\"4\"/>"
                "<CampLevel Min=\"5\"/><CampLevel Min=\"6\"/></Conditions></Alt>";
    body += "</Mesh_Condition><Move_WalkRun>";
    // Nine walks for a limit of eight; animWalk carries the index of each.
    for (int i = 0; i < 9; ++i)
        body += "<Walk animWalk=\"" + std::to_string(i) + "\" speedWalk=\"1\" turnSpeedWalk=\"1\"/>";
    body += "</Move_WalkRun><Behavior_DoActivity activityName=\"sit\">";
    // The two kinds alternate, 70 of each. A limit shared by both would leave 32 of each, so
    // finding 64 in both lists shows that they are counted apart.
    for (int i = 0; i < 70; ++i)
        body += "<startLoopEndAnim startAnim=\"1\" loopAnim=\"2\" endAnim=\"3\" speed=\"1\"/><singleAnim anim=\"1\" speed=\"1\"/>";
    body += "</Behavior_DoActivity><Behavior_DoActivity/>";
    // A name of 60 letters against a limit of 49: it is cut and reported, and the component is
    // kept.
    body += "<Behavior_HitStoppingPower minPenetrationPower=\"1\" penetrationPower=\"2\" stoppingPower=\"3\" upperBodyBoneName=\"" +
            std::string(60, 'b') + "\"/>";
    body += "<Behavior_DeadPhysic>";
    for (int i = 0; i < 7; ++i)
        body += "<front anim=\"1\" animMover=\"2\" timeToStartPhysic=\"0.5\"/>";
    body += "</Behavior_DeadPhysic><finish_move_available>";
    for (int i = 0; i < 12; ++i)
        body += "<anim index=\"" + std::to_string(i) + "\"/>";
    body += "</finish_move_available>";
    // The spit's bone has a shorter limit than the stopping power's: 45 letters go in and 39 stay.
    // The type is left out to get its default.
    body += "<Behavior_Attack_Spit distAttack=\"1\" anim=\"1\" lengthAttack=\"1\" timeExausted=\"1\" groundDuration=\"1\" "
            "damage=\"1\" stoppingPower=\"1\" startSpit=\"1\" SpitBone=\"" + std::string(45, 's') + "\"/>";
    // The same spit without its bone. Unlike the other required attributes, this one costs just
    // the one component, with a message.
    body += "<Behavior_Attack_Spit distAttack=\"1\" anim=\"1\" lengthAttack=\"1\" timeExausted=\"1\" groundDuration=\"1\" "
            "damage=\"1\" stoppingPower=\"1\" startSpit=\"1\"/>";
    body += "<Mesh_Multiples rayCollide=\"1\" heightCollide=\"2\"/>";
    const CGameEntity_Character* pNpc = Load(body);
    ASSERT_NE(pNpc, nullptr);

    const SNpcParams* pCondition = Find(pNpc, "CGameComponent_MeshCondition");
    ASSERT_NE(pCondition, nullptr);
    // The sizes are asserted before the elements are indexed, since a shorter list would make the
    // next lines read past its end.
    ASSERT_EQ(pCondition->List("alternatives").size(), 5u);
    EXPECT_EQ(pCondition->List("alternatives")[0].conditions.size(), 5u) << "the foreign element takes no slot";
    // The values kept are 1, 2, 3, 4 and 5, so index 4 holds 5. Had the foreign element used a
    // slot, index 4 would hold 4.
    EXPECT_EQ(pCondition->List("alternatives")[0].conditions[4].m_nMin, 5);
    EXPECT_EQ(Find(pNpc, "CGameComponent_Move_WalkRun")->List("Walk").size(), 8u);
    // An optional attribute that was not written is -1 inside a list entry too.
    EXPECT_EQ(Find(pNpc, "CGameComponent_Move_WalkRun")->List("Walk")[0].Int("animStart"), -1);
    const SNpcParams* pActivity = Find(pNpc, "CGameComponent_DoActivity");
    EXPECT_EQ(pActivity->List("startLoopEndAnim").size(), 64u);
    EXPECT_EQ(pActivity->List("singleAnim").size(), 64u);
    EXPECT_EQ(Find(pNpc, "CGameComponent_DoActivity", 1), nullptr) << "an activity without a name is skipped";
    EXPECT_TRUE(Shown("NpcDescription : Behavior_DoActivity without activityName skipped, Npc numero 0"));
    // The 49 kept letters agree with the number in the message, so the two have to change
    // together.
    EXPECT_EQ(std::string(Find(pNpc, "CNpcComponent_HitStoppingPower")->Text("upperBodyBoneName")), std::string(49, 'b'));
    EXPECT_TRUE(Shown("Behavior_HitStoppingPower upperBodyBoneName : nom trop long 49 caracteres max"));
    EXPECT_EQ(Find(pNpc, "CNpcComponent_DeadPhysic")->List("front").size(), 5u);
    EXPECT_EQ(Find(pNpc, "CNpcComponent_FinishMove")->List("anim").size(), 10u);
    // Load makes two instances, yet the message comes once: the list is checked per description,
    // not per instance.
    EXPECT_EQ(CountShown("NpcDescription : finish_move_available with 12 anim, the first 10 are kept, Npc numero 0"), 1);
    EXPECT_EQ(std::string(Find(pNpc, "CGameComponent_AttackSpit")->Text("SpitBone")), std::string(39, 's'));
    EXPECT_EQ(Find(pNpc, "CGameComponent_AttackSpit")->Int("type"), 1) << "no type: glue";
    EXPECT_EQ(Find(pNpc, "CGameComponent_AttackSpit", 1), nullptr) << "a spit without its bone is skipped";
    EXPECT_TRUE(Shown("NpcDescription : Behavior_Attack_Spit without SpitBone skipped, Npc numero 0"));
    // A mesh list without meshes still adds its component, with an empty list, so code using it
    // has to cope with no mesh at all.
    EXPECT_TRUE(Find(pNpc, "CGameComponent_MeshMultiple")->List("meshes").empty());
    EXPECT_TRUE(Shown("NpcDescription : Mesh_Multiples sans mesh defini, Npc numero 0"));
}

TEST_F(NpcComponentsTest, ElementsThatActOnTheCharacter)
{
    struct STeamCase
    {
        const char* pTeam;
        int32_t nTeam;
    };
    // Three factions have numbers of their own; an unknown name and a missing attribute both end
    // as team 1.
    const STeamCase teams[] = {{R"(<Team Faction="TEAM_SURVIVORS"/>)", 0}, {R"(<Team Faction="TEAM_CROCO"/>)", 2},
                               {R"(<Team Faction="TEAM_ALIEN"/>)", 3},     {R"(<Team Faction="TEAM_OTHER"/>)", 1},
                               {R"(<Team/>)", 1}};
    for (const STeamCase& c : teams)
    {
        const CGameEntity_Character* pNpc = Load(std::string(kMesh) + c.pTeam);
        ASSERT_NE(pNpc, nullptr);
        EXPECT_EQ(pNpc->GetTeam(), c.nTeam) << c.pTeam;
        // The second instance is checked as well, because the team is set on each character and
        // not on a component that Find could show.
        EXPECT_EQ(m_pTable->GetDescription(0)->instances[1]->GetTeam(), c.nTeam);
    }

    const CGameEntity_Character* pNpc = Load(std::string(kMesh) + R"(
<Immune hitType="ALIEN_TRANSFORM"/><Immune hitType="ACID"/><Immune/>
<body_detach type="tail"/><body_detach mesh="arm.p3m"/><body_detach type="head"/>
<Appear><Nothing/></Appear><DoNotDisappear/><PlayerName/>)");
    ASSERT_NE(pNpc, nullptr);
    bool bImmune = false;
    // This immunity is no hit record, so it is looked for by its type; bImmune starts false, so
    // the check also fails if the component is absent.
    for (int32_t i = 0; i < pNpc->GetComponentCount(); ++i)
        if (auto* p = dynamic_cast<const CNpcComponent_AlienTransform*>(pNpc->GetComponent(i)))
            bImmune = p->IsImmune();
    EXPECT_TRUE(bImmune) << "immune to the alien transformation through its own component";
    // Three immunities were written but two hit records are listed: ALIEN_TRANSFORM went to the
    // component found above, while ACID and the element without a type gave one each.
    EXPECT_EQ(Names(pNpc), (std::vector<std::string>{"CGameComponent_MeshSimple", "CNpcComponent_GlowDeadBody",
                                                     "CNpcComponent_CutBodyPart", "CNpcComponent_CutBodyPart",
                                                     "CNpcComponent_Special", "CNpcCOmponent_ImmuneHit",
                                                     "CNpcCOmponent_ImmuneHit"}))
        << "no appear component without a condition; the body part without type is skipped";
    EXPECT_EQ(Find(pNpc, "CNpcCOmponent_ImmuneHit", 0)->Int("hitKind"), 32);
    // An immunity without hitType gets the same kind, 33, as GLUE does in the armour test.
    EXPECT_EQ(Find(pNpc, "CNpcCOmponent_ImmuneHit", 1)->Int("hitKind"), 33);
    // An unknown part and a missing one differ: "tail" keeps its component with type -1 and a
    // message, while the element without type adds nothing. That makes the head, third in the XML,
    // the second record.
    EXPECT_EQ(Find(pNpc, "CNpcComponent_CutBodyPart", 0)->Int("type"), -1);
    EXPECT_EQ(Find(pNpc, "CNpcComponent_CutBodyPart", 1)->Int("type"), 3);
    EXPECT_TRUE(Shown("CutBodyPart, unknown part tail"));
    EXPECT_TRUE(Shown("NpcDescription : body_detach without type skipped, Npc numero 0"));
    // These two elements are recorded as flags on the description, which its instances share, so
    // they are read from the table and not from the character.
    const SNpcDescription* pDescription = m_pTable->GetDescription(0);
    EXPECT_EQ(pDescription->bDoNotDisappear, 1);
    EXPECT_EQ(pDescription->bPlayerName, 1);

    // Without the game database no loot list is known: the message, and nothing after it is read.
    pNpc = Load(std::string(kMesh) + R"(<loot_list name="LOOT_ZOMBIE"/><Behavior_AttackObstacle/><PetBird/>)");
    // The obstacle attack and the pet bird are written correctly as far as this test needs, so
    // their absence comes from the reading having stopped at the loot list.
    EXPECT_EQ(Names(pNpc), (std::vector<std::string>{"CGameComponent_MeshSimple"}));
    EXPECT_TRUE(Shown("Npc loot_list name incorrect : LOOT_ZOMBIE"));
}

// The ranged attack's shoot bone keeps its name's text: descriptions are read before any body registers
// its bone names, and the attack finds the bone in its body by that text.
TEST_F(NpcComponentsTest, TheShootBoneKeepsItsNameForTheBodyToResolve)
{
    const char* pBone = "SK_GunHand_NamedByNoMesh";
    // A negative id means that the dictionary does not know the name. This has to hold first: with
    // a registered bone the test could not tell text kept as text from text turned into an id and
    // back.
    ASSERT_LT(NameToId(pBone), 0) << "no mesh has this bone";
    const CGameEntity_Character* pNpc = Load(std::string(kMesh) + R"(<Behavior_Attack_Range distShoot="600" nbShoots="3"
 timeBetweenShoot="0.3" startAimAnimFrontUpDown3="1" loopAimAnimFrontUpDown3="4" shootAnimFrontUpDown3="7"
 reloadAnim="10" reloadTime="1" shootBone=")" + pBone + R"("/>)");
    ASSERT_NE(pNpc, nullptr);
    const CGameComponent_AttackRange* pRange = nullptr;
    // The loop stops at the first ranged attack found, and a null result is asserted before the
    // description is used.
    for (int32_t i = 0; i < pNpc->GetComponentCount() && !pRange; ++i)
        pRange = dynamic_cast<const CGameComponent_AttackRange*>(pNpc->GetComponent(i));
    ASSERT_NE(pRange, nullptr);
    EXPECT_EQ(pRange->GetDesc().sShootBone, pBone);
    EXPECT_EQ(pRange->GetDesc().nAmmo, -1) << "no game database: no ammunition";
}

TEST_F(NpcComponentsTest, TalkTextsAreGroupedByQuest)
{
    CTextTable texts;
    // Parsed before Load, because the ids in the Talk element are resolved to numbers while the
    // description is read: TXT_HELLO becomes 0x01020007.
    ASSERT_TRUE(texts.Parse(m_folder.Write("Texts.h", "#define TXT_HELLO 0x01020007\n#define TXT_BYE 0x01020008\n"
                                                      "#define TXT_QUEST 0x01020009\n#define TXT_DONE 0x0102000A\n")
                                .c_str()));
    const CGameEntity_Character* pNpc = Load(std::string(kMesh) + R"(<Talk lookAt="false">
<Text ID="TXT_HELLO"/>
<Text ID="TXT_BYE" QuestOver="QUEST_ANY" OnlyOnce="true"/>
<Text ID="TXT_QUEST" Quest="QUEST_A" QuestOver="QUEST_B"/>
<Text ID="TXT_DONE" QuestOver="QUEST_B"><CampLevel Min="2"/><Nothing/><QuestOver ID="QUEST_A"/></Text>
<Text ID="TXT_UNKNOWN"/>
<Text/>
</Talk>)");
    ASSERT_NE(pNpc, nullptr);
    const CGameComponent_Talk* pTalk = nullptr;
    for (int32_t i = 0; i < pNpc->GetComponentCount(); ++i)
        if (auto* p = dynamic_cast<const CGameComponent_Talk*>(pNpc->GetComponent(i)))
            pTalk = p;
    ASSERT_NE(pTalk, nullptr);
    const STalkParams& talk = pTalk->GetParams();
    EXPECT_FALSE(talk.bLookAt);
    // Six elements were written; TXT_UNKNOWN and the one without an ID drop out. As these are the
    // last two, the indices 0 to 3 still match the XML.
    ASSERT_EQ(talk.texts.size(), 4u) << "a text without a known id is not added";
    EXPECT_EQ(talk.texts[0].nTextId, 0x01020007);
    EXPECT_EQ(talk.texts[1].bOnlyOnce, 1);
    // Of the three children, the camp level and the quest condition count, and the foreign element
    // does not.
    EXPECT_EQ(talk.texts[3].nConditionCount, 2);
    // Four texts form three groups: 0 and 1 share the camp group, text 2 goes under its Quest, and
    // text 3 under its QuestOver. Text 2 also names QUEST_B, but this does not join it to text 3.
    ASSERT_EQ(talk.groups.size(), 3u);
    EXPECT_EQ(talk.groups[0].nKind, 0);
    // A group holds positions in talk.texts, not text ids, so dropping or reordering texts changes
    // what a group refers to.
    EXPECT_EQ(talk.groups[0].texts, (std::vector<int32_t>{0, 1})) << "QUEST_ANY is a camp text";
    EXPECT_EQ(talk.groups[1].nKind, 2) << "Quest wins over QuestOver";
    EXPECT_EQ(talk.groups[2].nKind, 1);
    EXPECT_EQ(m_pTable->GetDescription(0)->bTalk, 1);
}

TEST_F(NpcComponentsTest, ChoosersBindThroughTheRegistryUpToTheirCapacity)
{
    std::string body = kMesh;
    std::string choices;
    // Seventeen attacks and seventeen choices, one above the random chooser's capacity, so the
    // last choice has an attack to bind and fails for lack of room alone.
    for (int i = 0; i < 17; ++i)
    {
        body += R"(<Behavior_Attack_Melee distAttack="90" anim="3" animMover="4"/>)";
        choices += R"(<Behavior_Attack_Melee weight="1" lifeMin="0.5"/>)";
    }
    body += "<Behavior_Flee/>";
    // No ranged attack was declared in this body, so this child has nothing to bind to.
    body += "<Attack_Choice_Random>" + choices + R"(<Behavior_Attack_Range weight="2"/></Attack_Choice_Random>)";
    body += R"(<Attack_Choice_WaterRandom><Behavior_Flee weight="3" water="1"/><Behavior_Attack_Melee weight="1"/></Attack_Choice_WaterRandom>)";
    body += R"(<Attack_In_Light frontLightOnly="0"><Behavior_Flee weight="1"/></Attack_In_Light>)";
    const CGameEntity_Character* pNpc = Load(body);
    ASSERT_NE(pNpc, nullptr);
    std::vector<const CNpcAttackChooser*> choosers;
    for (int32_t i = 0; i < pNpc->GetComponentCount(); ++i)
        if (auto* p = dynamic_cast<const CNpcAttackChooser*>(pNpc->GetComponent(i)))
            choosers.push_back(p);
    ASSERT_EQ(choosers.size(), 3u);
    ASSERT_EQ(choosers[0]->GetAttacks().size(), 16u) << "the random chooser holds 16; the ranged child binds nothing";
    // Index 15 is the last place; its own lifeMin was kept, so the sixteenth choice is whole.
    EXPECT_FLOAT_EQ(choosers[0]->GetAttacks()[15].entry.Float("lifeMin"), 0.5f);
    // lifeMax was not written, and -1 marks it as unset.
    EXPECT_FLOAT_EQ(choosers[0]->GetAttacks()[0].entry.Float("lifeMax"), -1.0f);
    // Two instances give two messages, so the seventeenth melee is reported once for each and the
    // unbound ranged child adds no such message.
    EXPECT_EQ(CountShown("Too many attacks declared for ChooseAttack_Random"), 2) << "once per instance";

    // Every chooser starts from the full registry: the flee and the first melee bind again.
    ASSERT_EQ(choosers[1]->GetAttacks().size(), 2u);
    // A bound attack is kept as an index into the character's components, so it has to be looked
    // up through GetComponent of the same character.
    const int32_t nFlee = choosers[1]->GetAttacks()[0].nComponent;
    EXPECT_NE(dynamic_cast<const CGameComponent_Flee*>(pNpc->GetComponent(nFlee)), nullptr);
    EXPECT_EQ(choosers[1]->GetAttacks()[0].entry.Int("water"), 1);
    // The melee choice names neither water nor ground, and ground is then 1.
    EXPECT_EQ(choosers[1]->GetAttacks()[1].entry.Int("ground"), 1);
    // The first melee is already bound in the random chooser and is bound again here under the
    // same index: a binding does not use the attack up for later choosers.
    EXPECT_EQ(choosers[1]->GetAttacks()[1].nComponent, choosers[0]->GetAttacks()[0].nComponent);
    ASSERT_EQ(choosers[2]->GetAttacks().size(), 1u);
    EXPECT_EQ(choosers[2]->GetAttacks()[0].nComponent, nFlee);
    EXPECT_EQ(Find(pNpc, "CGameComponent_LaunchAttackInLight")->Int("frontLightOnly"), 0);

    // A choice without its weight ends the description's reading.
    pNpc = Load(std::string(kMesh) + R"(<Behavior_Flee/><Attack_Choice_Random><Behavior_Flee/></Attack_Choice_Random>
<Component_Life startLife="100"/>)");
    // The flee behaviour was read before the chooser and stays; the chooser itself is not added
    // and the life after it is not reached.
    EXPECT_EQ(Names(pNpc), (std::vector<std::string>{"CGameComponent_MeshSimple", "CGameComponent_Flee"}));
}
} // namespace

// Armour and immunity: the three armour values are required (a missing or unreadable one ends the reading, so
// a later "Bleeding" is not read), a loot child naming no known object is left out with its message while the
// others count, and an unknown attack type counts as glue with its message.
TEST_F(NpcComponentsTest, ArmourValuesLootObjectsAndImmuneAttackTypes)
{
    SWorldDescriptionData world = datatest::FixtureWorld();
    const std::string worldPath = m_folder.File("WDM2_Camp.xml");
    ASSERT_TRUE(WriteWorldDescription(worldPath.c_str(), world));
    CGameDataXML data;
    // Loaded before any description, because the object names in the armour loot are resolved
    // while the NPC is read; data stays in scope for all the Load calls below.
    ASSERT_TRUE(data.LoadWorldDescription(worldPath.c_str()));
    const int32_t nPotion = data.FindObjectIndexByName("ID_POTION");
    // A negative index would mean that the fixture world has no potion, and the later comparison
    // with loot[0] would then prove nothing.
    ASSERT_GE(nPotion, 0);

    struct
    {
        const char* pValues;
        bool bRead;
    } const kArmour[] = {
        {R"(life="50" penetrationMin="1" penetrationMax="10")", true},
        {R"(penetrationMin="1" penetrationMax="10")", false},
        {R"(life="50" penetrationMax="10")", false},
        {R"(life="50" penetrationMin="1")", false},
        {R"(life="much" penetrationMin="1" penetrationMax="10")", false},
    };
    // The first row is complete, the next three each lack one value, and the last has a life that
    // is not a number. Unlike the optional damage="oops" of the defaults test, an unreadable
    // required value does not fall back to a default.
    for (const auto& c : kArmour)
    {
        const CGameEntity_Character* pNpc = Load(std::string(kMesh) + "<Armor " + c.pValues + R"(>
<Armor_loot objectID="ID_NO_SUCH_PLATE" lifeMin="0" lifeMax="100" minNb="1" maxNb="1" BonePhysicNameAt0Life="chest"/>
<Armor_loot objectID="ID_POTION" lifeMin="0" lifeMax="40" minNb="2" maxNb="3"/>
</Armor><Bleeding/>)");
        // A failed armour ends the reading but not the NPC, so the instance is there in every
        // case.
        ASSERT_NE(pNpc, nullptr) << c.pValues;
        const SNpcParams* pArmour = Find(pNpc, "CGameComponent_Armor");
        EXPECT_EQ(pArmour != nullptr, c.bRead) << c.pValues;
        EXPECT_EQ(Find(pNpc, "CGameComponent_Bleeding") != nullptr, c.bRead) << c.pValues << ": read only after an armour";
        EXPECT_NE(Find(pNpc, "CGameComponent_MeshSimple"), nullptr) << c.pValues << ": the mesh before it stays";
        // Without an armour the checks below would use a null pointer, and the rows meant to fail
        // have nothing more to show.
        if (!pArmour)
            continue;
        const std::vector<SNpcParams>& loot = pArmour->List("loot");
        ASSERT_EQ(loot.size(), 1u) << "the unknown object is left out";
        // The loot entry holds the object's index in the world data, not its name, and its values
        // are those of the second child: 40 for lifeMax and 3 for maxNb.
        EXPECT_EQ(loot[0].Int("item"), nPotion);
        EXPECT_EQ(loot[0].Int("lifeMax"), 40);
        EXPECT_EQ(loot[0].Int("maxNb"), 3);
        EXPECT_STREQ(pArmour->Text("physicBone"), "chest") << "the bone is read from the left-out child too";
        EXPECT_TRUE(Shown("Armor loot, item not found : ID_NO_SUCH_PLATE"));
    }

    struct
    {
        const char* pType;
        int32_t nKind;
        const char* pMessage;
    } const kImmune[] = {{"ACID", 32, nullptr}, {"GLUE", 33, nullptr}, {"FIRE", 33, "XML AttackType unknown : FIRE"}};
    for (const auto& c : kImmune)
    {
        // Each kind is loaded into a new table, so Find sees the one immunity of this row.
        const CGameEntity_Character* pNpc = Load(std::string(kMesh) + "<Immune hitType=\"" + c.pType + "\"/>");
        const SNpcParams* pImmune = Find(pNpc, "CNpcCOmponent_ImmuneHit");
        ASSERT_NE(pImmune, nullptr) << c.pType;
        EXPECT_EQ(pImmune->Int("hitKind"), c.nKind) << c.pType;
        // Checked both ways: the message has to appear for FIRE and must not appear for ACID or
        // GLUE. FIRE and GLUE share kind 33, so the message is what tells them apart.
        EXPECT_EQ(Shown(std::string("XML AttackType unknown : ") + c.pType), c.pMessage != nullptr) << c.pType;
    }
}
