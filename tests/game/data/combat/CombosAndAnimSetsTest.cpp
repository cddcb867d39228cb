// Melee combos (reading and the choice of the next attack) and weapon animation sets.
#include "../DataTestSupport.h"
#include "engine/foundation/io/Crc32.h"
#include "game/data/items/Attachments.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/combat/MeleeCombos.h"
#include "game/data/database/StringId.h"
#include "game/data/combat/WeaponAnimSets.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstring>
#include <string>

namespace
{
using datatest::CMessages;
using datatest::CTempFolder;

// Checks the combat tables from file to lookup: which melee attack may follow another, how combo
// and animation set files are read, and how attachment lists are bounded. The two file tests write
// a valid file with the game's own writer, reopen it as XML to damage chosen parts, save it, and
// then build the table from it. They show how far reading gets when an attribute is absent and
// what the lookups return for unknown names. The matching test needs no file and works on attacks
// built in memory.
constexpr float kQuarter = 3.1415927f / 2.0f;

// Builds an attack that accepts any stick angle and any target up to 100 units away, so a case
// fails only on the condition it changes. Attacks built here leave nFollowTypeId at its default,
// which matches the previous type 0xFFFFFFFF used in the table.
SComboAttack Attack(int32_t nPress, int32_t nKind)
{
    SComboAttack a;
    a.nPressType = nPress;
    a.nFollowKind = nKind;
    a.fAngleDelta = 180.0f; // every stick direction
    a.fDistMin = 0.0f;
    a.fDistMax = 100.0f;
    return a;
}

TEST(MeleeCombos, NextAttackMatching)
{
    SComboAttack shortOnly = Attack(e_ShortPress, e_FollowAttackType);
    SComboAttack longOnly = Attack(e_LongPress, e_FollowAttackType);
    SComboAttack both = Attack(e_ShortLongPress, e_FollowAttackType);
    SComboAttack afterSlash = Attack(e_ShortLongPress, e_FollowAttackType);
    afterSlash.nFollowTypeId = HashStringId("SLASH");
    SComboAttack wrapWindow = Attack(e_ShortLongPress, e_FollowAnimation);
    // The start lies after the end, so the window runs through the loop point of animation 7:
    // times 0.9 and 0.1 are inside, 0.5 is outside.
    wrapWindow.followAnims = {{7, 0.8f, 0.2f}};
    SComboAttack noAnims = Attack(e_ShortLongPress, e_FollowAnimation);
    SComboAttack exactDirection = Attack(e_ShortLongPress, e_FollowAttackType);
    // With no tolerance only the exact direction matches. The attack's angles are in degrees while
    // the query's stick angle is in radians, so kQuarter, half of pi, is what meets the base of
    // 90.
    exactDirection.fAngleDelta = 0.0f;
    exactDirection.fAngleBase = 90.0f;
    // Distances are compared only when the query has a target. This attack therefore matches
    // without one, but is refused for a target 5 units away.
    SComboAttack untargeted = SComboAttack{}; // no npc_position: distances -1
    untargeted.fAngleDelta = 180.0f;
    const float target[3] = {3.0f, 0.0f, 4.0f}; // 5 units away
    const float far[3] = {0.0f, 0.0f, 200.0f};

    // In nKind, 1 asks for attacks that follow an attack type and 0 for those that follow an
    // animation. An nAnim of -1 goes with the rows where no animation matters.
    const struct
    {
        const char* pCase;
        const SComboAttack* pAttack;
        int32_t nPress;
        int32_t nKind;
        int32_t nAnim;
        float fAnimTime;
        uint32_t nPrevious;
        float fStick;
        const float* pTarget;
        bool bMatches;
    } cases[] = {
        {"short press, short attack", &shortOnly, e_ShortPress, 1, -1, 0, 0xFFFFFFFFu, 0, nullptr, true},
        {"long press, short attack", &shortOnly, e_LongPress, 1, -1, 0, 0xFFFFFFFFu, 0, nullptr, false},
        {"short press, long attack", &longOnly, e_ShortPress, 1, -1, 0, 0xFFFFFFFFu, 0, nullptr, false},
        {"long press, short-long attack", &both, e_LongPress, 1, -1, 0, 0xFFFFFFFFu, 0, nullptr, true},
        {"asked for animation followers", &both, e_ShortPress, 0, -1, 0, 0xFFFFFFFFu, 0, nullptr, false},
        {"follows the previous attack", &afterSlash, e_ShortPress, 1, -1, 0, HashStringId("SLASH"), 0, nullptr, true},
        {"another previous attack", &afterSlash, e_ShortPress, 1, -1, 0, HashStringId("STAB"), 0, nullptr, false},
        {"window wraps, late", &wrapWindow, e_ShortPress, 0, 7, 0.9f, 0, 0, nullptr, true},
        {"window wraps, early", &wrapWindow, e_ShortPress, 0, 7, 0.1f, 0, 0, nullptr, true},
        {"window wraps, middle", &wrapWindow, e_ShortPress, 0, 7, 0.5f, 0, 0, nullptr, false},
        {"other animation", &wrapWindow, e_ShortPress, 0, 8, 0.9f, 0, 0, nullptr, false},
        {"no follow animations", &noAnims, e_ShortPress, 0, 7, 0.9f, 0, 0, nullptr, false},
        {"stick at the base angle", &exactDirection, e_ShortPress, 1, -1, 0, 0xFFFFFFFFu, kQuarter, nullptr, true},
        {"stick off the base angle", &exactDirection, e_ShortPress, 1, -1, 0, 0xFFFFFFFFu, 0.0f, nullptr, false},
        {"target in reach", &both, e_ShortPress, 1, -1, 0, 0xFFFFFFFFu, 0, target, true},
        {"target too far", &both, e_ShortPress, 1, -1, 0, 0xFFFFFFFFu, 0, far, false},
        {"no distances, no target", &untargeted, e_ShortPress, 1, -1, 0, 0xFFFFFFFFu, 2.0f, nullptr, true},
        {"no distances, a target", &untargeted, e_ShortPress, 1, -1, 0, 0xFFFFFFFFu, 2.0f, target, false},
    };
    for (const auto& c : cases)
    {
        SComboQuery query;
        query.nPressType = c.nPress;
        query.nFollowKind = c.nKind;
        query.nCurrentAnim = c.nAnim;
        query.fCurrentAnimTime = c.fAnimTime;
        query.nPreviousTypeId = c.nPrevious;
        query.fStickAngle = c.fStick;
        query.pTargetPosition = c.pTarget;
        EXPECT_EQ(c.pAttack->Matches(query), c.bMatches) << c.pCase;
    }
}

TEST(MeleeCombos, FileReadingAndLookups)
{
    CTempFolder folder("melee_combos");
    CMessages messages;
    const std::string path = folder.File("MeleeCombos.xml");
    SComboSet axe;
    axe.sName = "COMBO_AXE";
    SComboAttack first = Attack(e_ShortPress, e_FollowAttackType);
    first.sType = std::string(70, 'T'); // cut to 63 characters
    first.nAnim = 12;
    SComboAttack second = Attack(e_LongPress, e_FollowAnimation);
    second.sType = "HEAVY";
    second.followAnims = {{12, 0.1f, 0.6f}};
    second.bResetComboTimer = true;
    axe.attacks = {first, second};
    SComboSet knife;
    knife.sName = "COMBO_KNIFE";
    ASSERT_TRUE(WriteMeleeCombos(path.c_str(), {axe, knife}));
    // A third attack whose "params" lack "animMover": its type and anim are read, the rest stays default.
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(LoadCipheredXML(path.c_str(), doc), 0);
    tinyxml2::XMLElement* pSet = doc.RootElement()->FirstChildElement("ComboSet");
    // The new element goes after the two written attacks, so it is read as index 2 of COMBO_AXE.
    tinyxml2::XMLElement* pBroken = pSet->InsertNewChildElement("attack");
    tinyxml2::XMLElement* pParams = pBroken->InsertNewChildElement("params");
    pParams->SetAttribute("type", "BROKEN");
    pParams->SetAttribute("anim", 3);
    // This 9 must not reach the table: reading of the attack stops at the absent "animMover",
    // before the timers, so fComboTime keeps its default of -1.
    pBroken->InsertNewChildElement("timers")->SetAttribute("comboTime", 9.0f);
    ASSERT_TRUE(SaveCipheredXML(path.c_str(), doc));

    const CMeleeCombosXML combos(path.c_str());
    // Constructing the table is enough to make it the one Get() returns.
    EXPECT_EQ(CMeleeCombosXML::Get(), &combos);
    ASSERT_EQ(combos.GetComboSetCount(), 2);
    // The incomplete attack still takes its place in the set and counts as the third.
    ASSERT_EQ(combos.GetComboAttackCount(0), 3);
    const SComboAttack& a0 = combos.GetComboAttack(0, 0);
    EXPECT_EQ(a0.sType, std::string(63, 'T'));
    // The id is the hash of the shortened name, not of the 70 characters given to the writer.
    EXPECT_EQ(a0.nTypeId, HashStringId(std::string(63, 'T').c_str()));
    EXPECT_EQ(a0.nAnim, 12);
    EXPECT_EQ(a0.nFollowKind, e_FollowAttackType);
    const SComboAttack& a1 = combos.GetComboAttack(0, 1);
    EXPECT_EQ(a1.nFollowKind, e_FollowAnimation);
    ASSERT_EQ(a1.followAnims.size(), 1u);
    EXPECT_FLOAT_EQ(a1.followAnims[0].fEndTime, 0.6f);
    EXPECT_TRUE(a1.bResetComboTimer);
    const SComboAttack& a2 = combos.GetComboAttack(0, 2);
    EXPECT_EQ(a2.sType, "BROKEN");
    EXPECT_EQ(a2.nAnim, 3);
    EXPECT_FLOAT_EQ(a2.fComboTime, -1.0f) << "the reading of the attack ended at animMover";

    EXPECT_EQ(combos.FindComboSetIndex("COMBO_KNIFE"), 1);
    messages.Clear();
    // A null name gives set 0 silently, while an unknown name gives set 0 with a message. The
    // index alone therefore cannot tell a failed lookup from COMBO_AXE, which really is set 0.
    EXPECT_EQ(combos.FindComboSetIndex(nullptr), 0);
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_EQ(combos.FindComboSetIndex("COMBO_SWORD"), 0);
    EXPECT_EQ(messages.Last(), "MeleeCombos : TypeCombo non reconnu COMBO_SWORD");

    // The caller supplies the result array and the counter. Three entries leave room for every
    // attack of the set.
    int32_t results[3] = {-1, -1, -1};
    int32_t nCount = -1;
    SComboQuery query;
    query.pResults = results;
    query.pResultCount = &nCount;
    query.nFollowKind = e_FollowAnimation;
    query.nPressType = e_LongPress;
    query.nCurrentAnim = 12;
    query.fCurrentAnimTime = 0.3f;
    // Only the second attack fits: it takes a long press and follows animation 12 between 0.1 and
    // 0.6, and the query is at 0.3. The result holds its index within the set, 1.
    combos.FindMatchingAttacks(query);
    ASSERT_EQ(nCount, 1);
    EXPECT_EQ(results[0], 1);
    // The file has sets 0 and 1, so 2 is just past the end. The counter still holds 1 from the
    // search before, so the 0 shows that it is written even when nothing is searched.
    query.nComboSet = 2;
    combos.FindMatchingAttacks(query);
    EXPECT_EQ(nCount, 0) << "a set index outside the table";
}

TEST(WeaponAnimSets, RequiredAttributesAndLookups)
{
    CTempFolder folder("anim_sets");
    CMessages messages;
    const std::string path = folder.File("WeaponAnimSets.xml");
    std::vector<SWeaponAnimSet> sets(3);
    // AXE has three characters, which is why the lookup of "XY" further down lands on it. A longer
    // name here would break that check.
    const char* names[] = {"RIFLE", "AXE", "LONGBOW"};
    for (int i = 0; i < 3; ++i)
    {
        sets[i].sName = names[i];
        sets[i].nReload = 10 + i;
    }
    ASSERT_TRUE(WriteWeaponAnimSets(path.c_str(), sets));
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(LoadCipheredXML(path.c_str(), doc), 0);
    tinyxml2::XMLElement* pFirst = doc.RootElement()->FirstChildElement("AnimSet");
    // An absent bow attribute is tolerated: the field reads 0 and the rest of the set, such as its
    // reload of 10, is still filled.
    pFirst->DeleteAttribute("bow_ShootStart_3A");
    // An absent "reload" ends the reading of the whole table. AXE keeps its name but not its
    // reload of 11, and LONGBOW after it stays blank.
    pFirst->NextSiblingElement("AnimSet")->DeleteAttribute("reload");
    ASSERT_TRUE(SaveCipheredXML(path.c_str(), doc));

    const CWeaponAnimSetsXML table(path.c_str());
    ASSERT_EQ(table.GetCount(), 3) << "the sets after the stop are still counted";
    EXPECT_EQ(table.GetAnimSet(0)->nBowShootStart, 0);
    EXPECT_EQ(table.GetAnimSet(0)->nReload, 10);
    EXPECT_EQ(table.GetAnimSet(1)->sName, "AXE");
    EXPECT_EQ(table.GetAnimSet(1)->nReload, 0);
    EXPECT_EQ(table.GetAnimSet(2)->sName, "");
    EXPECT_EQ(table.FindAnimSetIndex("AXE"), 1);
    messages.Clear();
    // LONGBOW is in the file but its entry was never filled, so the lookup reports it as unknown
    // and falls back to index 0.
    EXPECT_EQ(table.FindAnimSetIndex("LONGBOW"), 0);
    EXPECT_EQ(messages.Last(), "Weapon : AnimSet non reconnu LONGBOW");
    // GetAnimSet returns null outside the table instead of falling back to the first set as the
    // name lookup does.
    EXPECT_EQ(table.GetAnimSet(3), nullptr);
    EXPECT_EQ(table.GetAnimSet(-1), nullptr);

    // Names are matched by HashName: names of fewer than 4 characters share one id.
    EXPECT_EQ(table.FindAnimSetIndex("XY"), 1);

    // A missing file leaves an empty table, so even index 0, the fallback of a failed name lookup,
    // gives null here.
    const CWeaponAnimSetsXML empty(folder.File("none.xml").c_str());
    EXPECT_EQ(empty.GetAnimSet(0), nullptr);
    EXPECT_EQ(messages.Last(), "cant find file : " + folder.File("none.xml"));
}

TEST(Attachments, BoundedListsAndLights)
{
    tinyxml2::XMLDocument doc;
    std::string text = "<r><Bones>";
    // Two entries more than the list holds: bone0 to bone14 are kept in file order and the last
    // two are dropped.
    for (int i = 0; i < 17; ++i)
        text += "<Light>bone" + std::to_string(i) + "</Light>";
    text += "</Bones><Lights><Light day=\"on\" int=\"2\" bone=\"b\"/><Light day=\"off\"/><Light/></Lights><FXs>";
    for (int i = 0; i < 7; ++i)
        text += "<FX Bone=\"b\" FXType=\"barrel_fire\"/>";
    text += "</FXs></r>";
    ASSERT_EQ(doc.Parse(text.c_str()), tinyxml2::XML_SUCCESS);
    SBoneAttachmentList bones;
    ReadBoneAttachments(bones, doc.RootElement()->FirstChildElement("Bones"));
    EXPECT_EQ(bones.nCount, 15);
    EXPECT_STREQ(bones.aEntries[14].sBone, "bone14");
    EXPECT_EQ(bones.aEntries[0].nKind, e_AttachLight);

    SLightList lights;
    ReadLights(lights, doc.RootElement()->FirstChildElement("Lights"), "test");
    ASSERT_EQ(lights.nCount, 3);
    // Only day="on" lights a lamp by day; both "off" and an absent attribute make it night only.
    EXPECT_FALSE(lights.aEntries[0].bNightOnly);
    EXPECT_TRUE(lights.aEntries[1].bNightOnly);
    EXPECT_TRUE(lights.aEntries[2].bNightOnly);
    EXPECT_FLOAT_EQ(lights.aEntries[0].fIntensity, 2.0f);
    EXPECT_EQ(lights.aEntries[0].nBoneId, HashStringId("b"));

    // Created after the bones and lights are read, so the message count below covers ReadEffects
    // alone.
    CMessages messages;
    SEffectList effects;
    ReadEffects(effects, doc.RootElement()->FirstChildElement("FXs"), "Barrel");
    // Of the seven effects the first five are kept, and the two left over share a single message.
    EXPECT_EQ(effects.nCount, 5);
    EXPECT_EQ(effects.aEntries[4].nKind, 0);
    EXPECT_EQ(messages.Texts().size(), 1u) << "one message for the extra effects";
}
} // namespace
