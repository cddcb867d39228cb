// The component elements of an "Npc": read in one fixed order whatever their order in the file, each
// attached to every instance of the description; attack elements enter the description's attack registry,
// which the attack choosers bind their children against. Then the placement of the ready instances.
//
// Every element fills one parameter record (its defaults, then the attributes present) that builds the
// component of every instance. A required attribute that is absent or does not parse ends the reading of
// the description's components; inside the kinds with their own reader (walk/run movement, stopping power,
// obstacle attacks, physics deaths) it ends only that kind.
#include "game/npc/description/NpcDescriptionTable.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "game/data/database/DataMessage.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/NameTables.h"
#include "game/data/database/StringId.h"
#include "game/data/database/TextTable.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/description/NpcDescribedComponents.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace
{
// ---- Attributes -------------------------------------------------------------------------------------

enum EAttr : uint8_t
{
    // The default in SAttr is a float even for this type, so an absent optional value is that
    // float cut to an int: -1.0f gives -1.
    a_Int,
    // Text that parses to infinity or NaN counts as not parsed, so the components receive finite
    // numbers only.
    a_Float,
    a_Bool,     // "true", "false" or an integer (non-zero true); kept as 0 or 1
    a_Text,     // unset (null) when absent
    a_TextId,   // CTextTable::GetTextId of the name, -1 when absent
    a_Blood,    // ParseBloodType
    a_Attack,   // ParseAttackType
    a_WaveId,   // HashName of an NPC wave's name, -1 when absent
};

// One row of an attribute table. The name serves twice: it is the attribute looked up in the XML
// and the key under which the value is kept in the record. Odd spellings such as "timeExausted" or
// "hitdistUp" are therefore part of the data format, and changing one here cuts off both the files
// and the components that ask for that key.
struct SAttr
{
    const char* pName;
    EAttr eType;
    // Has an effect on the int, float, bool and text types only. The text id, blood, attack and
    // wave types give a value in either case and cannot fail.
    bool bRequired;
    // Used by the int, float and bool types when the attribute is absent or does not parse; for a
    // bool, anything but 0 means true. The other types have their own value for an absent
    // attribute.
    float fDefault;
};

// The default is a filler here: a required attribute that cannot be read fails before its default
// is looked at.
constexpr SAttr Req(const char* pName, EAttr eType)
{
    return {pName, eType, true, 0.0f};
}
// Without a third argument the default is 0, which is also false for a bool. Attributes where 0
// would be a real choice, such as an animation number, pass -1 in many tables.
constexpr SAttr Opt(const char* pName, EAttr eType, float fDefault = 0.0f)
{
    return {pName, eType, false, fDefault};
}

// False when a required attribute is absent or does not parse; an optional one that does not parse
// keeps its default.
bool ReadAttribute(const tinyxml2::XMLElement* e, const SAttr& a, SNpcParams& out)
{
    // Null when the attribute is absent. The number types ignore it and let tinyxml2 look the
    // attribute up again, so that parsing and the absence test are one call.
    const char* pText = e->Attribute(a.pName);
    switch (a.eType)
    {
    case a_Int:
    {
        int n = 0;
        if (e->QueryIntAttribute(a.pName, &n) != tinyxml2::XML_SUCCESS)
        {
            if (a.bRequired)
                return false;
            // The conversion is exact for whole numbers of ordinary size, as a float holds
            // integers exactly up to 16777216.
            n = static_cast<int>(a.fDefault);
        }
        out.SetInt(a.pName, n);
        return true;
    }
    case a_Float:
    {
        float f = 0.0f;
        // A failed query leaves f at 0, and a value that parsed but is not finite leaves it
        // unusable; both end in the same branch, where f is replaced by the default or the
        // attribute fails.
        if (e->QueryFloatAttribute(a.pName, &f) != tinyxml2::XML_SUCCESS || !std::isfinite(f))
        {
            if (a.bRequired)
                return false;
            f = a.fDefault;
        }
        out.SetFloat(a.pName, f);
        return true;
    }
    case a_Bool:
    {
        bool b = false;
        if (e->QueryBoolAttribute(a.pName, &b) != tinyxml2::XML_SUCCESS)
        {
            if (a.bRequired)
                return false;
            // Opt("allowRun", a_Bool, 1.0f) thus gives 1 when the attribute is absent, and
            // Opt("hitOtherNpc", a_Bool) gives 0.
            b = a.fDefault != 0.0f;
        }
        out.SetInt(a.pName, b ? 1 : 0);
        return true;
    }
    case a_Text:
        // Only absence fails. An attribute that is present but empty passes and is stored as an
        // empty text.
        if (!pText && a.bRequired)
            return false;
        out.SetText(a.pName, pText);
        return true;
    case a_TextId:
        out.SetInt(a.pName, pText ? CTextTable::GetTextId(pText) : -1);
        return true;
    case a_Blood:
        // The parser also gets the null of an absent attribute, so the value for "no blood type
        // given" is the parser's choice and not the table's.
        out.SetInt(a.pName, ParseBloodType(pText));
        return true;
    case a_Attack:
        out.SetInt(a.pName, ParseAttackType(pText));
        return true;
    case a_WaveId:
        out.SetInt(a.pName, pText ? NpcNameId(pText) : -1);
        return true;
    }
    // Every case above returns, so this is reached only with a type outside the enum; such a row
    // reads as a failure.
    return false;
}

// Stops at the first attribute that fails and leaves the earlier ones in the record. A caller must
// drop the record on false, as the callers here do by leaving the scope that owns it. An empty
// table succeeds, which is what the rows with kNone rely on.
bool ReadAttributes(const tinyxml2::XMLElement* e, std::span<const SAttr> attributes, SNpcParams& out)
{
    for (const SAttr& a : attributes)
        if (!ReadAttribute(e, a, out))
            return false;
    return true;
}

// The first nMax children of that name, each an entry of the list; false when one lacks a required value.
bool ReadChildList(const tinyxml2::XMLElement* pParent, const char* pChild, std::span<const SAttr> attributes, size_t nMax,
                   std::vector<SNpcParams>& out)
{
    // The limit is tested before a child is read, so children past it cannot fail the list: with
    // nMax 8, a ninth "Walk" that lacks "speedWalk" is ignored, while the same fault in the eighth
    // makes the whole list fail.
    for (const tinyxml2::XMLElement* c = pParent->FirstChildElement(pChild); c && out.size() < nMax;
         c = c->NextSiblingElement(pChild))
    {
        // A new record for each child, so that nothing of the previous child is left in it. It
        // joins the list only once it is complete.
        SNpcParams entry;
        if (!ReadAttributes(c, attributes, entry))
            return false;
        out.push_back(std::move(entry));
    }
    return true;
}

// A text of at most nMax characters; a longer one is cut, with the message when one is given.
void SetBoundedText(SNpcParams& out, const char* pName, const char* pText, size_t nMax, const char* pLongMessage)
{
    // pText must not be null, as std::string cannot be built from it; both callers test the
    // attribute first. The length counts bytes, so a cut may fall inside a multi-byte character.
    std::string s = pText;
    if (s.size() > nMax)
    {
        // The given message is a format string whose single argument is the limit, not the text
        // that was too long.
        if (pLongMessage)
            DataMessage(pLongMessage, static_cast<int>(nMax));
        else
            LogPrintf("NpcDescription : %s '%s' longer than %d characters, cut\n", pName, pText, static_cast<int>(nMax));
        s.resize(nMax);
    }
    out.SetText(pName, s.c_str());
}

// Gives -1 when the game data is not loaded or the name is null. Callers treat a negative index as
// "not found" and decide for themselves whether to go on, skip an entry or end the reading.
int32_t GameDataIndexByName(const char* pName)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData && pName ? pData->FindObjectIndexByName(pName) : -1;
}

// ---- Kinds ------------------------------------------------------------------------------------------

enum EReadResult : uint8_t
{
    // These values are ordered by nothing; ReadComponents tests each one by name. ReadStop also
    // ends the kinds that come later in kElementKinds, so the position of the failing kind decides
    // how much of the NPC is lost.
    e_ReadOk,
    e_ReadStop,        // ends the reading of the description's components
    e_ReadSkipKind,    // ends this kind only
    e_ReadSkipElement, // this element adds nothing; the next element of the kind is read
};

// What one element asks besides (or instead of) its components.
struct SElementEffects
{
    // The index of the description in the table, set before the reader runs. The readers use it
    // only to say in their messages which NPC is concerned.
    int32_t nDescription = 0;
    // Set by readers whose element is wholly expressed by a team or a message, or that found
    // nothing to build from. The team and the message are still applied.
    bool bNoComponent = false;
    // -1 means that the element does not touch the team, so 0, the survivors, stays a value that
    // can be set.
    int32_t nTeam = -1;     // set on every instance
    int32_t nMessage = -1;  // gameplay message sent to every instance
    int32_t nPayload = 0;
    // Kept apart from the value because 0 is a valid payload: the loot list at index 0 must still
    // be sent with its four bytes.
    bool bPayload = false;
    // The talk texts do not fit the flat parameter record, so ReadTalk collects them here and
    // MakeTalk takes them from here.
    STalkParams talk;
};

using ReadFn = EReadResult (*)(const tinyxml2::XMLElement*, SNpcParams&, SElementEffects&);
using MakeFn = CGameComponent* (*)(const SNpcParams&, const SElementEffects&);

// Builds one component from the element's record. It is called once for each instance with the
// same record, so T must be constructible from an SNpcParams and must not count on being its only
// user. The new object belongs to the caller until AddComponent has accepted it.
template <typename T>
CGameComponent* Make(const SNpcParams& params, const SElementEffects&)
{
    return new T(params);
}

// The life of a described NPC: its "startLife", replicated in percent.
CGameComponent* MakeLife(const SNpcParams& params, const SElementEffects&)
{
    // "flag" is no attribute of the file: ReadLife puts it in the record as 1, so a life built
    // from a "Component_Life" element gets true here.
    return new CGameComponent_Life(params.Float("startLife"), params.Int("flag") != 0);
}

// Leaves the record aside; the row's attribute table is empty and everything read is in the
// effects.
CGameComponent* MakeTalk(const SNpcParams&, const SElementEffects& effects)
{
    return new CGameComponent_Talk(effects.talk);
}

// What ReadComponents does with a component after attaching it: nothing more, enter it in the
// attack registry, or bind registered attacks to it. A chooser row must build a class derived from
// CNpcAttackChooser, because the cast there is not checked.
enum ENpcElementRole : uint8_t
{
    e_RolePlain,
    e_RoleAttack,
    e_RoleChooser,
};

// Marks that ReadComponents leaves on the description itself, beside the components of the
// instances, so that the description can be asked without searching an entity.
enum ENpcElementFlag : uint8_t
{
    e_FlagNone,
    e_FlagTalk,
    e_FlagDoNotDisappear,
    e_FlagPlayerName,
};

// One row of kElementKinds: how an element is found, read and turned into components. Reading runs
// in two steps, first the attribute table and then pRead, which can therefore use values the table
// has already put in the record, as ReadDeadExplode does with "hitDamage".
struct SNpcElementKind
{
    // Also the name by which choosers refer to an attack: their children carry the same element
    // name, and both sides are compared by its NpcNameId.
    const char* pElement;
    // When false, further elements of the name are ignored without a message, even if the first
    // one was skipped.
    bool bRepeated;       // every element of the name, else only the first
    uint8_t nRole;        // ENpcElementRole
    // For the other kinds the elements are still read when there are no instances, so their
    // messages appear and a missing required attribute still ends the reading, but nothing is
    // built.
    bool bWithInstances;  // skipped entirely for a description without instances
    uint8_t nFlag;        // ENpcElementFlag the element sets (with instances)
    // Applies to the attribute table only. When pRead fails, its own return value decides, so the
    // readers of these rows return e_ReadSkipKind and not e_ReadStop.
    bool bOwnReader;      // a failure ends only this kind
    std::span<const SAttr> attributes;
    ReadFn pRead;         // children and special attributes, null for none
    // Null entries are passed over. The order matters where components of one element belong
    // together: "Component_Life" attaches the life before its scaler, and "Behavior_Follow" uses
    // all three places, the last for a health bar.
    MakeFn apMake[3];     // the components of each instance, in order (none for an element without)
};

// -- Meshes
constexpr SAttr kMeshSimple[] = {Opt("file", a_Text), Opt("anim", a_Text), Opt("moverFile", a_Text),
                                 Opt("moverAnimFile", a_Text), Req("rayCollide", a_Float), Req("heightCollide", a_Float),
                                 Opt("scale", a_Float, 1.0f)};
// Has no "file" or "anim" of its own; those belong to the alternatives that ReadMeshCondition
// collects.
constexpr SAttr kMeshCondition[] = {Opt("moverFile", a_Text), Opt("moverAnimFile", a_Text), Req("rayCollide", a_Float),
                                    Req("heightCollide", a_Float)};
constexpr SAttr kMeshMultiples[] = {Opt("moverFile", a_Text), Opt("moverAnimFile", a_Text),
                                    Opt("heightCollideBone", a_Text), Req("rayCollide", a_Float),
                                    Req("heightCollide", a_Float)};
constexpr SAttr kMeshPhysic[] = {Opt("normalMesh", a_Text),   Opt("phyMesh", a_Text),
                                 Opt("anim", a_Text),         Opt("moverFile", a_Text),
                                 Opt("moverAnimFile", a_Text), Opt("heightCollideBone", a_Text),
                                 Req("rayCollide", a_Float),   Req("heightCollide", a_Float)};

// Every child is one alternative (at most 5): "file", "anim" and up to 5 conditions of its "Conditions".
EReadResult ReadMeshCondition(const tinyxml2::XMLElement* e, SNpcParams& out, SElementEffects&)
{
    // Children are taken in file order and whatever their name. One without "file" still uses up
    // one of the five places, as nothing is tested here.
    std::vector<SNpcParams>& alternatives = out.List("alternatives");
    for (const tinyxml2::XMLElement* c = e->FirstChildElement(); c && alternatives.size() < 5; c = c->NextSiblingElement())
    {
        SNpcParams alternative;
        alternative.SetText("file", c->Attribute("file"));
        alternative.SetText("anim", c->Attribute("anim"));
        CCondition aConditions[5];
        // The count says how much of the fixed array was filled; only that part is copied, so
        // unused slots do not turn into conditions.
        const uint16_t nCount = ReadConditions(aConditions, 5, c->FirstChildElement("Conditions"));
        alternative.conditions.assign(aConditions, aConditions + nCount);
        alternatives.push_back(std::move(alternative));
    }
    return e_ReadOk;
}

// Collects the "Mesh" children in file order. Bad data is only reported: a mesh without "file" or
// "anim" still enters the list, and with no mesh at all the component is built with an empty list.
// Past 512 meshes the rest is ignored without a message.
EReadResult ReadMeshMultiples(const tinyxml2::XMLElement* e, SNpcParams& out, SElementEffects& effects)
{
    std::vector<SNpcParams>& meshes = out.List("meshes");
    for (const tinyxml2::XMLElement* c = e->FirstChildElement("Mesh"); c && meshes.size() < 512;
         c = c->NextSiblingElement("Mesh"))
    {
        SNpcParams mesh;
        mesh.SetText("file", c->Attribute("file"));
        mesh.SetText("anim", c->Attribute("anim"));
        if (!c->Attribute("file") || !c->Attribute("anim"))
            DataMessage("NpcDescription : Mesh_Multiples - Mesh avec file ou anim manquant, Npc numero %d",
                        effects.nDescription);
        meshes.push_back(std::move(mesh));
    }
    if (meshes.empty())
        DataMessage("NpcDescription : Mesh_Multiples sans mesh defini, Npc numero %d", effects.nDescription);
    return e_ReadOk;
}

// -- Movement
constexpr SAttr kWalk[] = {Req("animWalk", a_Int), Req("speedWalk", a_Float), Req("turnSpeedWalk", a_Float),
                           Opt("animStart", a_Int, -1.0f), Opt("animStartMover", a_Int, -1.0f)};
constexpr SAttr kRun[] = {Req("animRun", a_Int), Req("speedRun", a_Float), Req("turnSpeedRun", a_Float),
                          Opt("animStart", a_Int, -1.0f), Opt("animStartMover", a_Int, -1.0f)};
constexpr SAttr kWalkRunLife[] = {Req("walkAnim", a_Int),      Req("speedWalk", a_Float),     Req("turnSpeedWalk", a_Float),
                                  Req("run33Anim", a_Int),     Req("run66Anim", a_Int),       Req("run100Anim", a_Int),
                                  Req("speedRun0", a_Float),   Req("speedRun100", a_Float),   Req("turnSpeedRun0", a_Float),
                                  Req("turnSpeedRun100", a_Float)};

// "Run" is not read when a "Walk" fails, as the kind is given up anyway and no movement component
// is built. Having no "Walk" or no "Run" child is not a failure; that list is then simply empty.
EReadResult ReadMoveWalkRun(const tinyxml2::XMLElement* e, SNpcParams& out, SElementEffects&)
{
    return ReadChildList(e, "Walk", kWalk, 8, out.List("Walk")) && ReadChildList(e, "Run", kRun, 8, out.List("Run"))
               ? e_ReadOk
               : e_ReadSkipKind;
}

// -- Perception
constexpr SAttr kAggroCone[] = {Req("angle", a_Float), Req("radius", a_Float), Req("radius360", a_Float),
                                Req("activateTime", a_Float), Req("forgetTime", a_Float)};
constexpr SAttr kAggroOnScreen[] = {Req("forgetTime", a_Float)};
constexpr SAttr kAlert[] = {Req("animFront", a_Int),      Req("animLeft", a_Int),       Req("animRight", a_Int),
                            Req("animBack", a_Int),       Req("animFrontMover", a_Int), Req("animLeftMover", a_Int),
                            Req("animRightMover", a_Int), Req("animBackMover", a_Int)};

// -- Idle, social and pet behaviours
constexpr SAttr kStatic[] = {Req("anim", a_Int)};
constexpr SAttr kSingleAnim[] = {Req("anim", a_Int), Req("speed", a_Float)};
constexpr SAttr kStartLoopEnd[] = {Req("startAnim", a_Int), Req("loopAnim", a_Int), Req("endAnim", a_Int),
                                   Req("speed", a_Float)};
constexpr SAttr kPetBird[] = {Opt("NbSoundsGround", a_Int), Opt("NbSoundsFly", a_Int), Opt("SoundGroundId", a_TextId),
                              Opt("SoundFlyId", a_TextId)};
// Each distance falls back on its own: an element giving only StartFollowDistance="200" keeps 500
// for running and 150 for stopping.
constexpr SAttr kFollow[] = {Opt("StartFollowDistance", a_Float, 300.0f), Opt("StartRunDistance", a_Float, 500.0f),
                             Opt("StopFollowDistance", a_Float, 150.0f)};

// An activity without a name could never be asked for: the element is skipped with a message.
EReadResult ReadDoActivity(const tinyxml2::XMLElement* e, SNpcParams& out, SElementEffects& effects)
{
    const char* pName = e->Attribute("activityName");
    if (!pName)
    {
        DataMessage("NpcDescription : Behavior_DoActivity without activityName skipped, Npc numero %d",
                    effects.nDescription);
        return e_ReadSkipElement;
    }
    out.SetText("activityName", pName);
    // The hash is stored beside the name, so an activity can be matched by number without hashing
    // the text again.
    out.SetInt("activityId", static_cast<int32_t>(HashStringId(pName)));
    // A missing name skips just this element, but a child animation without "anim" or "speed" ends
    // the reading of the whole description, since this kind has no reader of its own in the sense
    // of bOwnReader.
    return ReadChildList(e, "singleAnim", kSingleAnim, 64, out.List("singleAnim")) &&
                   ReadChildList(e, "startLoopEndAnim", kStartLoopEnd, 64, out.List("startLoopEndAnim"))
               ? e_ReadOk
               : e_ReadStop;
}

// Collects the "Text" children into effects.talk, each filed under a kind and a quest: 2 with the
// hash of "Quest", 1 with the hash of "QuestOver", else 0 with the camp quest. Its conditions are
// read from among the text's own children. There is no failing path, so a bad text costs only
// itself.
EReadResult ReadTalk(const tinyxml2::XMLElement* e, SNpcParams&, SElementEffects& effects)
{
    // An absent or unreadable "lookAt" leaves the value that STalkParams starts with, because
    // tinyxml2 writes the result only on success.
    e->QueryBoolAttribute("lookAt", &effects.talk.bLookAt);
    const uint32_t nCampQuest = HashStringId("QUEST_ID_CAMP");
    for (const tinyxml2::XMLElement* t = e->FirstChildElement("Text"); t; t = t->NextSiblingElement("Text"))
    {
        STalkText text;
        const char* pId = t->Attribute("ID");
        text.nTextId = pId ? CTextTable::GetTextId(pId) : -1;
        // The game data is given the readable name of the id, if the data is loaded. This comes
        // before the test of the id below, so it also happens for a text that is then left out.
        if (pId)
            if (CGameDataXML* pData = CGameDataXML::Get())
                pData->RegisterTextName(text.nTextId, pId);
        int32_t nKind = 0;
        uint32_t nQuest = nCampQuest;
        const char* pQuestOver = t->Attribute("QuestOver");
        // "Quest" wins when both attributes are present. QuestOver="QUEST_ANY" counts as no quest
        // at all: without "Quest", such a text stays kind 0 under the camp quest, just like one
        // with neither attribute.
        if (const char* pQuest = t->Attribute("Quest"))
        {
            nKind = 2;
            nQuest = HashStringId(pQuest);
        }
        else if (pQuestOver && std::strcmp(pQuestOver, "QUEST_ANY") != 0)
        {
            nKind = 1;
            nQuest = HashStringId(pQuestOver);
        }
        bool b = false;
        // The result of the query is tested as well as the value, so an attribute that does not
        // parse counts as false.
        text.bOnlyOnce = t->QueryBoolAttribute("OnlyOnce", &b) == tinyxml2::XML_SUCCESS && b;
        b = false;
        text.bBlockQuests = t->QueryBoolAttribute("BlockQuests", &b) == tinyxml2::XML_SUCCESS && b;
        text.nConditionCount = static_cast<uint8_t>(ReadConditions(text.aConditions, 5, t));
        // An absent ID gave -1 above, so such a text is dropped here without a message.
        if (text.nTextId > 0)
            effects.talk.AddText(nKind, static_cast<int32_t>(nQuest), text);
    }
    return e_ReadOk;
}

// -- Presentation
constexpr SAttr kCriticInfos[] = {Opt("bone", a_Text), Opt("bone_NoCritic", a_Text), Req("redDotPercentCylinder", a_Float)};
// "num" is required: an fxBone without it ends the reading, and the kinds after it, among them the
// team, the armour and the sounds, are not applied either.
constexpr SAttr kFxBone[] = {Req("num", a_Int), Opt("name", a_Text), Opt("bloodType", a_Blood)};
// The sound ids may be absent and are then -1, but all six interval bounds must be given, even for
// an NPC that has only some of the sounds.
constexpr SAttr kSounds[] = {Opt("staticStartId", a_TextId),     Opt("staticEndId", a_TextId),
                             Opt("walkStartId", a_TextId),       Opt("walkEndId", a_TextId),
                             Opt("runStartId", a_TextId),        Opt("runEndId", a_TextId),
                             Req("staticIntervalMin", a_Float),  Req("staticIntervalMax", a_Float),
                             Req("walkIntervalMin", a_Float),    Req("walkIntervalMax", a_Float),
                             Req("runIntervalMin", a_Float),     Req("runIntervalMax", a_Float)};
constexpr SAttr kMusic[] = {Req("maxNpcForActionMusic", a_Int)};

// Up to 5 conditions among the children; without one, no component.
EReadResult ReadAppear(const tinyxml2::XMLElement* e, SNpcParams& out, SElementEffects& effects)
{
    CCondition aConditions[5];
    const uint16_t nCount = ReadConditions(aConditions, 5, e);
    out.conditions.assign(aConditions, aConditions + nCount);
    // With a count of 0 the element has no effect at all; an "Appear" whose conditions were not
    // recognised is the same as none.
    effects.bNoComponent = nCount == 0;
    return e_ReadOk;
}

// An absent or unknown faction gives team 1, so the element sets a team on every instance even
// when its text is wrong. The element builds no component.
EReadResult ReadTeam(const tinyxml2::XMLElement* e, SNpcParams&, SElementEffects& effects)
{
    const char* pFaction = e->Attribute("Faction");
    effects.nTeam = 1;
    if (pFaction && !std::strcmp(pFaction, "TEAM_SURVIVORS"))
        effects.nTeam = 0;
    else if (pFaction && !std::strcmp(pFaction, "TEAM_CROCO"))
        effects.nTeam = 2;
    else if (pFaction && !std::strcmp(pFaction, "TEAM_ALIEN"))
        effects.nTeam = 3;
    effects.bNoComponent = true;
    return e_ReadOk;
}

// -- Attacks
constexpr SAttr kHierarchyUp[] = {Opt("startHierachyBoneName", a_Text), Req("distAttack", a_Float),
                                  Req("distStopWalk", a_Float), Req("anim", a_Int)};
// Only "distAttack", "anim" and "animMover" must be given. A missing "hitTime" is kept as -1,
// which differs from a hit at time 0, whereas a missing "damage" or "cooldownTime" is a plain 0.
constexpr SAttr kMelee[] = {Req("distAttack", a_Float),        Req("anim", a_Int),
                            Req("animMover", a_Int),           Opt("animSpeed", a_Float, 1.0f),
                            Opt("idleTimeAfterAttack", a_Float, 0.3f), Opt("hitTime", a_Float, -1.0f),
                            Opt("hitDistFront", a_Float),      Opt("hitdistUp", a_Float),
                            Opt("hitRadius", a_Float, 20.0f),  Opt("damage", a_Float),
                            Opt("stoppingPower", a_Float, 2.0f), Opt("timeRunResetAttack", a_Float, 10.0f),
                            Opt("hitOtherNpc", a_Bool),        Opt("cooldownTime", a_Float)};
constexpr SAttr kSpit[] = {Req("distAttack", a_Float),    Req("anim", a_Int),         Req("lengthAttack", a_Float),
                           Req("timeExausted", a_Float),  Req("groundDuration", a_Float), Req("damage", a_Float),
                           Req("stoppingPower", a_Float), Opt("type", a_Attack),      Req("startSpit", a_Float),
                           Opt("cooldownTime", a_Float)};
constexpr SAttr kExplode[] = {Req("distAttack", a_Float), Req("animSpeed", a_Float), Req("anim", a_Int),
                              Req("animMover", a_Int)};
// Every attribute is optional, so an empty element still gives each instance a rush attack made of
// these defaults, and reading it cannot fail. The same holds for the underwater attack below.
constexpr SAttr kRush[] = {Opt("speed", a_Float, 200.0f),           Opt("animWaitBeforeRush2", a_Int),
                           Opt("timeWaitBeforeRush", a_Float, 0.1f), Opt("animRush_start_loop_attack_end4", a_Int),
                           Opt("animStartRushMover", a_Int, -1.0f),  Opt("animEndRushMover", a_Int, -1.0f),
                           Opt("animEndHit", a_Int, -1.0f),          Opt("animEndHitMover", a_Int, -1.0f),
                           Opt("damage", a_Float, 1.0f),             Opt("stoppingPower", a_Float, 1.0f),
                           Opt("hitOtherNpcs", a_Bool),              Opt("cooldownTime", a_Float)};
constexpr SAttr kUnderwater[] = {Opt("animStartUnderwater", a_Int),          Opt("animLoopUnderwater", a_Int),
                                 Opt("animAttack", a_Int),                   Opt("animStartMover", a_Int, -1.0f),
                                 Opt("animAttackMover", a_Int),              Opt("timeAttackAfterDive", a_Float, 2.5f),
                                 Opt("speedMax", a_Float, 1000.0f),          Opt("accel", a_Float, 300.0f),
                                 Opt("distAttack", a_Float, 200.0f),         Opt("distAttackRush", a_Float, 150.0f),
                                 Opt("persoEnterWaterWaitAttackTime", a_Float, 2.0f), Opt("damage", a_Float, 1.0f),
                                 Opt("stoppingPower", a_Float, 1.0f),        Opt("timeRestAfterAttack", a_Float, 5.0f),
                                 Opt("hitOtherNpcs", a_Bool)};
// "wave" is kept as the hash of its name, with -1 for none, so a component can compare it with a
// wave's id without the text.
constexpr SAttr kCallTeammates[] = {Req("anim", a_Int),    Req("nbCalls", a_Int), Req("timeInAnimToCall", a_Float),
                                    Opt("wave", a_WaveId), Req("idleTimeAfterAttack", a_Float), Opt("cooldownTime", a_Float)};
constexpr SAttr kRange[] = {Req("distShoot", a_Float),           Req("nbShoots", a_Int),
                            Req("timeBetweenShoot", a_Float),    Req("startAimAnimFrontUpDown3", a_Int),
                            Req("loopAimAnimFrontUpDown3", a_Int), Req("shootAnimFrontUpDown3", a_Int),
                            Req("reloadAnim", a_Int),            Req("reloadTime", a_Float),
                            Opt("soundAim", a_TextId),           Opt("shootBone", a_Text)};

// "SpitBone" names where the spit leaves the mouth: without it the attack cannot be launched and is
// skipped with a message; a longer name keeps its first 39 characters.
EReadResult ReadSpit(const tinyxml2::XMLElement* e, SNpcParams& out, SElementEffects& effects)
{
    // The required attributes have already been read at this point. A spit attack without "damage"
    // therefore ends the whole reading, while one without a bone is only left out; being left out,
    // it is not in the attack registry, and a chooser's child that names it takes the next spit
    // attack or none.
    const char* pBone = e->Attribute("SpitBone");
    if (!pBone)
    {
        DataMessage("NpcDescription : Behavior_Attack_Spit without SpitBone skipped, Npc numero %d", effects.nDescription);
        return e_ReadSkipElement;
    }
    SetBoundedText(out, "SpitBone", pBone, 39, nullptr);
    return e_ReadOk;
}

EReadResult ReadRange(const tinyxml2::XMLElement* e, SNpcParams& out, SElementEffects&)
{
    // An unknown or absent ammo is reported, and the attack is still built and registered with
    // ammo -1.
    const char* pAmmo = e->Attribute("ammo");
    const int32_t nAmmo = GameDataIndexByName(pAmmo);
    if (nAmmo < 0)
        DataMessage("Npc Range Attack ammo %s invalid", pAmmo ? pAmmo : "");
    out.SetInt("ammo", nAmmo);
    return e_ReadOk;
}

// -- Choosers: each child names an attack kind and gives its weight (read whether or not it binds).
constexpr SAttr kRandomChoice[] = {Req("weight", a_Float), Opt("lifeMin", a_Float, -1.0f), Opt("lifeMax", a_Float, -1.0f)};
// A choice without either attribute is meant for the ground only: "ground" falls back to 1 and
// "water" to 0.
constexpr SAttr kWaterChoice[] = {Req("weight", a_Float), Opt("ground", a_Bool, 1.0f), Opt("water", a_Bool, 0.0f)};
constexpr SAttr kLightChoice[] = {Req("weight", a_Float)};
constexpr SAttr kInLight[] = {Opt("frontLightOnly", a_Bool, 1.0f)};

// The shared reader of the three choosers; they differ only in the attribute table applied to each
// child. The children become the "attacks" list in file order, which BindChooser later walks to
// find the components. No limit is set on their number.
EReadResult ReadChoices(const tinyxml2::XMLElement* e, std::span<const SAttr> attributes, SNpcParams& out)
{
    std::vector<SNpcParams>& choices = out.List("attacks");
    for (const tinyxml2::XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement())
    {
        SNpcParams choice;
        // The element's name is the reference to the attack, for example a child
        // <Behavior_Attack_Melee weight="2"/>. A name that fits no registered attack is not
        // detected here; it just binds nothing later.
        choice.SetText("attack", c->Name());
        // One child without a weight ends the reading of the description, and the chooser itself
        // is not built.
        if (!ReadAttributes(c, attributes, choice))
            return e_ReadStop;
        choices.push_back(std::move(choice));
    }
    return e_ReadOk;
}
EReadResult ReadRandomChoices(const tinyxml2::XMLElement* e, SNpcParams& out, SElementEffects&)
{
    return ReadChoices(e, kRandomChoice, out);
}
EReadResult ReadWaterChoices(const tinyxml2::XMLElement* e, SNpcParams& out, SElementEffects&)
{
    return ReadChoices(e, kWaterChoice, out);
}
EReadResult ReadLightChoices(const tinyxml2::XMLElement* e, SNpcParams& out, SElementEffects&)
{
    return ReadChoices(e, kLightChoice, out);
}

// -- Hit reactions
constexpr SAttr kHitMover[] = {Req("anim", a_Int), Req("animMover", a_Int), Req("animSpeed", a_Float),
                               Opt("PenetrationPower", a_Float, 1.0f)};
// A missing value here ends only the stopping power kind, as its row has bOwnReader set.
constexpr SAttr kStoppingPower[] = {Req("minPenetrationPower", a_Float), Req("penetrationPower", a_Float),
                                    Req("stoppingPower", a_Float), Opt("bloodType", a_Blood)};
constexpr SAttr kUpperBodyAnim[] = {Req("anim", a_Int)};
constexpr SAttr kMoverAnim[] = {Req("anim", a_Int), Req("animMover", a_Int), Req("animSpeed", a_Float)};
// "life" and both penetration bounds must be given; an armour without one of them ends the
// reading, including the shield, bleeding, sound and music kinds that follow. Running and
// finishing are allowed unless the file says otherwise.
constexpr SAttr kArmor[] = {Opt("file", a_Text),
                            Req("life", a_Float),
                            Req("penetrationMin", a_Float),
                            Req("penetrationMax", a_Float),
                            Opt("stoppingPowerOffset", a_Float),
                            Opt("allowRun", a_Bool, 1.0f),
                            Opt("allowFinish", a_Bool, 1.0f),
                            Opt("soundBreakIdStart", a_TextId),
                            Opt("soundBreakIdEnd", a_TextId)};
constexpr SAttr kRangeShield[] = {Req("radius", a_Float)};

// Fills the bone name and six animation lists of at most ten entries each. This is the one kind
// with its own reader that may be repeated: a failure in the second element also drops the third,
// but the component already built from the first one stays.
EReadResult ReadHitStoppingPower(const tinyxml2::XMLElement* e, SNpcParams& out, SElementEffects&)
{
    const char* pBone = e->Attribute("upperBodyBoneName");
    if (!pBone)
    {
        DataMessage("Behavior_HitStoppingPower, upperBodyBoneName manquant");
        return e_ReadSkipKind;
    }
    SetBoundedText(out, "upperBodyBoneName", pBone, 49,
                   "Behavior_HitStoppingPower upperBodyBoneName : nom trop long %d caracteres max");
    // These four lists share one attribute table with a mover animation and a speed, while the two
    // upper body lists read above hold an animation only. Each name is both the child element and
    // the key of the list in the record.
    static const char* const s_apAnimLists[] = {"SlowAnimRun", "SlowAnimWalk", "StoppingAnimFront", "StoppingAnimBack"};
    if (!ReadChildList(e, "UpperBodyAnimFront", kUpperBodyAnim, 10, out.List("UpperBodyAnimFront")) ||
        !ReadChildList(e, "UpperBodyAnimBack", kUpperBodyAnim, 10, out.List("UpperBodyAnimBack")))
        return e_ReadSkipKind;
    for (const char* pList : s_apAnimLists)
        if (!ReadChildList(e, pList, kMoverAnim, 10, out.List(pList)))
            return e_ReadSkipKind;
    return e_ReadOk;
}

// Hit kind 44 (alien transformation) is refused by a message to the character, the others by a component.
EReadResult ReadImmune(const tinyxml2::XMLElement* e, SNpcParams& out, SElementEffects& effects)
{
    // The attack type is first translated to a hit kind, and the test below is made on the kind,
    // so every attack type that maps to 44 takes the message path.
    const int32_t nHitKind = HitKindOfAttackType(ParseAttackType(e->Attribute("hitType")));
    out.SetInt("hitKind", nHitKind);
    if (nHitKind == 44)
    {
        effects.bNoComponent = true;
        effects.nMessage = e_MsgImmuneAlienTransform;
    }
    return e_ReadOk;
}

// Each "Armor_loot" is one loot entry of a known item; the last "BonePhysicNameAt0Life" is the bone.
EReadResult ReadArmor(const tinyxml2::XMLElement* e, SNpcParams& out, SElementEffects&)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    const int32_t nItems = pData ? pData->GetObjectCount() : 0;
    std::vector<SNpcParams>& loot = out.List("loot");
    // Starts without a bone, so the key is in the record even when no loot entry names one.
    out.SetText("physicBone", nullptr);
    for (const tinyxml2::XMLElement* c = e->FirstChildElement("Armor_loot"); c; c = c->NextSiblingElement("Armor_loot"))
    {
        // Read before the item is checked: an entry whose item is unknown adds no loot but still
        // gives its bone.
        if (const char* pBone = c->Attribute("BonePhysicNameAt0Life"))
            out.SetText("physicBone", pBone);
        const char* pItem = c->Attribute("objectID");
        const int32_t nItem = GameDataIndexByName(pItem);
        // The upper bound also covers missing game data, where the count is 0 and no index can
        // pass.
        if (nItem < 0 || nItem >= nItems)
        {
            DataMessage("Armor loot, item not found : %s", pItem ? pItem : "");
            continue;
        }
        SNpcParams entry;
        // The defaults and the values are single bytes. 255 for both life bounds means that the
        // file gave none, and 0 for both numbers means no items were asked for.
        static const std::pair<const char*, int> s_aBytes[] = {{"lifeMin", 255}, {"lifeMax", 255}, {"minNb", 0}, {"maxNb", 0}};
        for (const auto& [pName, nDefault] : s_aBytes)
        {
            int n = nDefault;
            c->QueryIntAttribute(pName, &n);
            // Keeps the low byte only: 40 stays 40, -1 becomes 255 like an absent life bound, and
            // 300 becomes 44.
            entry.SetInt(pName, n & 0xff);
        }
        entry.SetInt("item", nItem);
        loot.push_back(std::move(entry));
    }
    return e_ReadOk;
}

// -- Deaths
constexpr SAttr kDeadAnimMover[] = {Req("anim", a_Int), Req("animMover", a_Int), Req("animSpeed", a_Float)};
// All but the sound id are required, the number of sounds included; a missing one ends the reading
// of the description and not just this death.
constexpr SAttr kDeadExplode[] = {Req("hitDamage", a_Float),          Req("hitRadiusDamageMax", a_Float),
                                  Req("hitRadiusDamage0", a_Float),   Req("PhysicPartsStartSpeed", a_Float),
                                  Req("hitStoppingPower", a_Float),   Req("soundGameplayRadius", a_Float),
                                  Req("soundExplosionNb", a_Int),     Opt("soundExplosionID", a_TextId)};
// Nothing is required in the element itself, so only a faulty "front" or "back" child can make
// this kind fail.
constexpr SAttr kDeadPhysic[] = {Opt("soundStart", a_TextId), Opt("soundEnd", a_TextId), Opt("bloodType", a_Blood)};
constexpr SAttr kPhysicDeath[] = {Req("anim", a_Int), Req("animMover", a_Int), Req("timeToStartPhysic", a_Float)};
// With every attribute optional, a child without any is still a valid entry made of these negative
// defaults.
constexpr SAttr kFinishAnim[] = {Opt("index", a_Int, -1.0f), Opt("startFinish", a_Float, -1.0f),
                                 Opt("perfectFinish", a_Float, -100.0f), Opt("endFinish", a_Float, -1.0f)};
constexpr SAttr kExplodeHead[] = {Opt("mesh", a_Text), Opt("bone", a_Text), Opt("bloodType", a_Blood)};
constexpr SAttr kBodyDetach[] = {Opt("mesh", a_Text), Opt("fxBone", a_Text), Opt("bloodType", a_Blood)};
// No attribute is required here either; an empty element gives a component with these values, such
// as a stun loop of 3 and a distance of 300.
constexpr SAttr kStunFinish[] = {Opt("StunAnim3", a_Int),
                                 Opt("FinishAnim", a_Int),
                                 Opt("FinishAnimMover", a_Int, -1.0f),
                                 Opt("PersoAnim", a_Int),
                                 Opt("PersoAnimMover", a_Int, -1.0f),
                                 Opt("DistFromPerso", a_Float, 300.0f),
                                 Opt("BlendPosTime", a_Float, 0.2f),
                                 Opt("LifePercentActivation", a_Float),
                                 Opt("LifePercentGainIfNoFinish", a_Float, 0.25f),
                                 Opt("StunLoopTime", a_Float, 3.0f)};

EReadResult ReadDeadExplode(const tinyxml2::XMLElement* e, SNpcParams& out, SElementEffects&)
{
    // "hitDamage" was read as a required attribute before this reader runs, so it is in the
    // record. NPCs take the same damage unless the file differs: hitDamage="80" alone stores 80
    // for both, and hitNpcDamage="20" beside it stores 80 and 20.
    float f = out.Float("hitDamage");
    e->QueryFloatAttribute("hitNpcDamage", &f);
    out.SetFloat("hitNpcDamage", f);
    return e_ReadOk;
}

// Each side takes up to five entries, and an absent side is an empty list. A faulty entry on
// either side drops the whole physics death, the good side included.
EReadResult ReadDeadPhysic(const tinyxml2::XMLElement* e, SNpcParams& out, SElementEffects&)
{
    return ReadChildList(e, "front", kPhysicDeath, 5, out.List("front")) &&
                   ReadChildList(e, "back", kPhysicDeath, 5, out.List("back"))
               ? e_ReadOk
               : e_ReadSkipKind;
}

// The record holds ten finishing animations: further ones are ignored with one message.
EReadResult ReadFinishMove(const tinyxml2::XMLElement* e, SNpcParams& out, SElementEffects& effects)
{
    // The result can be ignored because kFinishAnim has no required attribute, so the list cannot
    // fail. Adding a required one would need a test here.
    ReadChildList(e, "anim", kFinishAnim, 10, out.List("anim"));
    int nAnims = 0;
    // A count of its own, because the list stops at ten and its size cannot tell whether more were
    // declared.
    for (const tinyxml2::XMLElement* c = e->FirstChildElement("anim"); c; c = c->NextSiblingElement("anim"))
        ++nAnims;
    if (nAnims > 10)
        DataMessage("NpcDescription : finish_move_available with %d anim, the first 10 are kept, Npc numero %d", nAnims,
                    effects.nDescription);
    return e_ReadOk;
}

// A cut body part without a "type" has no part to cut: the element is skipped with a message.
EReadResult ReadBodyDetach(const tinyxml2::XMLElement* e, SNpcParams& out, SElementEffects& effects)
{
    const char* pType = e->Attribute("type");
    if (!pType)
    {
        DataMessage("NpcDescription : body_detach without type skipped, Npc numero %d", effects.nDescription);
        return e_ReadSkipElement;
    }
    // A type that is present but unknown is not skipped: the part is kept as -1 and the component
    // is still built.
    out.SetInt("type", CutBodyPartFromName(pType));
    return e_ReadOk;
}

// -- Life, experience and loot
constexpr SAttr kLife[] = {Req("startLife", a_Float)};
constexpr SAttr kXP[] = {Req("value", a_Int)};

// Adds the mark that MakeLife reads back. It is set after the attributes, so a "Component_Life"
// without "startLife" does not get this far.
EReadResult ReadLife(const tinyxml2::XMLElement*, SNpcParams& out, SElementEffects&)
{
    out.SetInt("flag", 1);
    return e_ReadOk;
}

// The loot list goes to the character's own loot component (message 45); an unknown one ends the reading.
EReadResult ReadLootList(const tinyxml2::XMLElement* e, SNpcParams&, SElementEffects& effects)
{
    const char* pName = e->Attribute("name");
    // A missing name ends the reading without a message, an unknown one with a message. In both
    // cases the components of the earlier kinds stay, and the kinds placed after the loot list are
    // not read.
    if (!pName)
        return e_ReadStop;
    const int32_t nList = GameDataIndexByName(pName);
    if (nList < 0)
    {
        DataMessage("Npc loot_list name incorrect : %s", pName);
        return e_ReadStop;
    }
    effects.bNoComponent = true;
    effects.nMessage = e_MsgSetLootList;
    // The index travels in the effects and its address is taken when the message is sent, so each
    // instance is handed the same four bytes.
    effects.nPayload = nList;
    effects.bPayload = true;
    return e_ReadOk;
}

// -- Obstacles
constexpr SAttr kObstacle[] = {Req("animStartLoopWall", a_Int), Req("animStartLoopBarriere", a_Int),
                               Req("minTime", a_Float), Req("maxTime", a_Float)};
// Twelve of the thirteen values are required, so a climb or barrier animation left out ends the
// reading; only the distance has a fallback, 45.
constexpr SAttr kPassObstacle[] = {Req("animClimb", a_Int),
                                   Req("animClimbMover", a_Int),
                                   Req("animBarriere", a_Int),
                                   Req("animBarriereMover", a_Int),
                                   Req("animBarriereFall", a_Int),
                                   Req("animBarriereFallMover", a_Int),
                                   Req("timeBarriereInterpolPosStart", a_Float),
                                   Req("timeBarriereInterpolPosEnd", a_Float),
                                   Req("timeBarriereInterpolYAtEnd_Start", a_Float),
                                   Req("timeBarriereInterpolYAtEnd_End", a_Float),
                                   Req("timeClimbInterpolPosStart", a_Float),
                                   Req("timeClimbInterpolPosEnd", a_Float),
                                   Opt("distObstacle", a_Float, 45.0f)};
constexpr SAttr kFalling[] = {Req("animFall", a_Int), Req("animFallBarriere", a_Int), Req("animReceptionSoft", a_Int),
                              Req("animReceptionHard", a_Int)};
constexpr SAttr kObstacleAttack[] = {Req("anim", a_Int), Req("hitTime", a_Float), Req("damage", a_Float)};

// Attacks across a high and a low obstacle, up to eight each. This kind is not of the attack role,
// so it does not enter the registry and no chooser can pick it.
EReadResult ReadAttackObstacle(const tinyxml2::XMLElement* e, SNpcParams& out, SElementEffects&)
{
    return ReadChildList(e, "high", kObstacleAttack, 8, out.List("high")) &&
                   ReadChildList(e, "low", kObstacleAttack, 8, out.List("low"))
               ? e_ReadOk
               : e_ReadSkipKind;
}

// For rows whose element has no attributes of the common kinds, or whose reader handles them all.
// Reading an empty table succeeds at once.
constexpr std::span<const SAttr> kNone{};

// Fills apMake for a kind with a single component; the third pointer is not named and is therefore
// null by the rules of aggregate initialisation. In the table below, a new attack row must stand
// before the choosers, as they can bind only what is registered when they are read.
#define ONE(T) {Make<T>, nullptr}
// The reading order; it is the order of the components in every NPC entity.
const SNpcElementKind kElementKinds[] = {
    {"Mesh_Simple", true, e_RolePlain, false, e_FlagNone, false, kMeshSimple, nullptr, ONE(CGameComponent_MeshSimple)},
    {"Mesh_Condition", true, e_RolePlain, false, e_FlagNone, false, kMeshCondition, ReadMeshCondition, ONE(CGameComponent_MeshCondition)},
    {"Mesh_Multiples", true, e_RolePlain, false, e_FlagNone, false, kMeshMultiples, ReadMeshMultiples, ONE(CGameComponent_MeshMultiple)},
    {"Behavior_Static_Simple", true, e_RolePlain, false, e_FlagNone, false, kStatic, nullptr, ONE(CGameComponent_Static)},
    {"Aggro_Cone", false, e_RolePlain, false, e_FlagNone, false, kAggroCone, nullptr, ONE(CGameComponent_Aggro_SimpleCone)},
    {"Aggro_On_Screen", false, e_RolePlain, false, e_FlagNone, false, kAggroOnScreen, nullptr, ONE(CGameComponent_Aggro_OnScreen)},
    {"Move_WalkRun", false, e_RolePlain, false, e_FlagNone, true, kNone, ReadMoveWalkRun, ONE(CGameComponent_Move_WalkRun)},
    {"Behavior_Attack_HierarchyUp", true, e_RoleAttack, false, e_FlagNone, false, kHierarchyUp, nullptr, ONE(CGameComponent_Attack_MeleeWalking)},
    {"Behavior_Attack_Melee", true, e_RoleAttack, false, e_FlagNone, false, kMelee, nullptr, ONE(CGameComponent_Attack_Melee)},
    {"Behavior_Attack_Spit", true, e_RoleAttack, false, e_FlagNone, false, kSpit, ReadSpit, ONE(CGameComponent_AttackSpit)},
    {"Behavior_Attack_Explode", false, e_RoleAttack, false, e_FlagNone, false, kExplode, nullptr, ONE(CGameComponent_Attack_Explode)},
    {"Behavior_Attack_Rush", false, e_RoleAttack, false, e_FlagNone, false, kRush, nullptr, ONE(CGameComponent_Attack_Rush)},
    {"Behavior_Attack_Underwater", true, e_RoleAttack, false, e_FlagNone, false, kUnderwater, nullptr, ONE(CNpcComponentAttackUnderwater)},
    {"Behavior_Attack_Call_Teammates", true, e_RoleAttack, false, e_FlagNone, false, kCallTeammates, nullptr, ONE(CGameComponent_Attack_Call_Teammates)},
    {"Behavior_Flee", true, e_RoleAttack, false, e_FlagNone, false, kNone, nullptr, ONE(CGameComponent_Flee)},
    {"Behavior_Attack_Range", true, e_RoleAttack, false, e_FlagNone, false, kRange, ReadRange, ONE(CGameComponent_AttackRange)},
    {"Attack_Choice_Random", true, e_RoleChooser, false, e_FlagNone, false, kNone, ReadRandomChoices, ONE(CGameComponent_ChooseAttack_Random)},
    {"Attack_Choice_WaterRandom", true, e_RoleChooser, false, e_FlagNone, false, kNone, ReadWaterChoices, ONE(CGameComponent_ChooseAttack_WaterRandom)},
    {"Attack_In_Light", false, e_RoleChooser, false, e_FlagNone, false, kInLight, ReadLightChoices, ONE(CGameComponent_LaunchAttackInLight)},
    {"Behavior_HitMover", true, e_RolePlain, false, e_FlagNone, false, kHitMover, nullptr, ONE(CNpcComponent_HitMover)},
    {"Behavior_DeadWithAnimMover", true, e_RolePlain, false, e_FlagNone, false, kDeadAnimMover, nullptr, ONE(CNpcComponent_DeadAnimMover)},
    {"Component_Life", false, e_RolePlain, false, e_FlagNone, false, kLife, ReadLife, {MakeLife, Make<CGameComponent_LifeScaler>}},
    {"Component_HealthBar", false, e_RolePlain, false, e_FlagNone, false, kNone, nullptr, ONE(CGameComponent_HealthBar)},
    {"Behavior_DoActivity", true, e_RolePlain, false, e_FlagNone, false, kNone, ReadDoActivity, ONE(CGameComponent_DoActivity)},
    {"Talk", false, e_RolePlain, true, e_FlagTalk, false, kNone, ReadTalk, {MakeTalk, nullptr}},
    {"Behavior_HitStoppingPower", true, e_RolePlain, false, e_FlagNone, true, kStoppingPower, ReadHitStoppingPower, ONE(CNpcComponent_HitStoppingPower)},
    {"Behavior_Obstacle", false, e_RolePlain, false, e_FlagNone, false, kObstacle, nullptr, {Make<CGameComponent_NpcObstacle>, Make<CGameComponent_NpcObstacle_TestCollision>}},
    {"Behavior_PassObstacle", false, e_RolePlain, false, e_FlagNone, false, kPassObstacle, nullptr, ONE(CGameComponent_Npc_PassObstacle)},
    {"Behavior_Falling", false, e_RolePlain, false, e_FlagNone, false, kFalling, nullptr, ONE(CGameComponent_Npc_Falling)},
    {"Component_XP", false, e_RolePlain, false, e_FlagNone, false, kXP, nullptr, ONE(CGameComponent_Npc_XP)},
    {"Move_Walk_Run_Dependent_Life", false, e_RolePlain, false, e_FlagNone, false, kWalkRunLife, nullptr, ONE(CGameComponent_Move_WalkRun_Dependent_Life)},
    {"Critic_Infos", false, e_RolePlain, false, e_FlagNone, false, kCriticInfos, nullptr, ONE(CNpcComponent_Critic_Infos)},
    {"Mesh_Physic", false, e_RolePlain, false, e_FlagNone, false, kMeshPhysic, nullptr, ONE(CGameComponent_MeshSimple_Physic)},
    {"Behavior_Dead_Explode", false, e_RolePlain, false, e_FlagNone, false, kDeadExplode, ReadDeadExplode, ONE(CNpcComponent_DeadExplode)},
    {"Behavior_Alert", false, e_RolePlain, false, e_FlagNone, false, kAlert, nullptr, ONE(CNpcComponent_Alert)},
    {"loot_list", false, e_RolePlain, false, e_FlagNone, false, kNone, ReadLootList, {nullptr, nullptr}},
    {"Behavior_AttackObstacle", false, e_RolePlain, false, e_FlagNone, true, kNone, ReadAttackObstacle, ONE(CGameComponent_Npc_AttackObstacle)},
    {"Behavior_DeadPhysic", false, e_RolePlain, false, e_FlagNone, true, kDeadPhysic, ReadDeadPhysic, ONE(CNpcComponent_DeadPhysic)},
    {"Appear", false, e_RolePlain, false, e_FlagNone, false, kNone, ReadAppear, ONE(CNpcComponent_Appear)},
    {"DoNotDisappear", false, e_RolePlain, false, e_FlagDoNotDisappear, false, kNone, nullptr, ONE(CNpcComponent_GlowDeadBody)},
    {"PetBird", false, e_RolePlain, false, e_FlagNone, false, kPetBird, nullptr, ONE(CNpcComponent_PetBird)},
    {"finish_move_available", false, e_RolePlain, true, e_FlagNone, false, kNone, ReadFinishMove, {Make<CNpcComponent_FinishMove_TestActivation>, Make<CNpcComponent_FinishMove>}},
    {"Explode_Head", false, e_RolePlain, true, e_FlagNone, false, kExplodeHead, nullptr, ONE(CNpcComponent_ExplodeHead)},
    {"body_detach", true, e_RolePlain, true, e_FlagNone, false, kBodyDetach, ReadBodyDetach, ONE(CNpcComponent_CutBodyPart)},
    {"Behavior_StunFinish", true, e_RolePlain, true, e_FlagNone, false, kStunFinish, nullptr, ONE(CNpcComponent_StunFinish)},
    {"PlayerName", false, e_RolePlain, false, e_FlagPlayerName, false, kNone, nullptr, ONE(CNpcComponent_Special)},
    {"Behavior_Follow", false, e_RolePlain, false, e_FlagNone, false, kFollow, nullptr, {Make<CGameComponent_Follow>, Make<CGameComponent_Follow_StateHandler>, Make<CGameComponent_HealthBar>}},
    {"fxBone", true, e_RolePlain, false, e_FlagNone, false, kFxBone, nullptr, ONE(CNpcComponent_FxBone)},
    {"Team", false, e_RolePlain, false, e_FlagNone, false, kNone, ReadTeam, {nullptr, nullptr}},
    {"Immune", true, e_RolePlain, false, e_FlagNone, false, kNone, ReadImmune, ONE(CNpcCOmponent_ImmuneHit)},
    {"Armor", true, e_RolePlain, false, e_FlagNone, false, kArmor, ReadArmor, ONE(CGameComponent_Armor)},
    {"RangeShield", false, e_RolePlain, false, e_FlagNone, false, kRangeShield, nullptr, ONE(CGameComponent_RangeShield)},
    {"Bleeding", false, e_RolePlain, false, e_FlagNone, false, kNone, nullptr, ONE(CGameComponent_Bleeding)},
    {"sounds", false, e_RolePlain, false, e_FlagNone, false, kSounds, nullptr, ONE(CGameComponent_GenericSounds)},
    {"music", false, e_RolePlain, false, e_FlagNone, false, kMusic, nullptr, ONE(CNpcComponent_Music)},
};
#undef ONE

// {HashName of the attack element's name, component index in every instance}.
using AttackRegistry = std::vector<std::pair<int32_t, int32_t>>;

// Each choice names an attack kind: the registry's first entry of that kind is taken (and leaves the copy),
// so two choices of one kind bind its first and second attacks; a choice with none left binds nothing.
void BindChooser(CNpcAttackChooser* pChooser, CGameEntity_Character* pInstance, const SNpcParams& params,
                 AttackRegistry registry)
{
    // Suppose the registry holds two melee attacks at components 7 and 8 and a spit at 9. The
    // choices melee, spit, melee, melee then bind 7, 9 and 8, and the last one binds nothing. The
    // registry is passed by value, so what is erased here is back for the next instance and for
    // the next chooser.
    for (const SNpcParams& choice : params.List("attacks"))
    {
        const int32_t nId = NpcNameId(choice.Text("attack"));
        for (auto it = registry.begin(); it != registry.end(); ++it)
            if (it->first == nId)
            {
                // The registry gives an index and not a pointer, because the attack must be the
                // one on this very instance. The choice goes along, as it carries the weight and
                // the conditions of use.
                pChooser->AddAttack(pInstance->GetComponent(it->second), choice);
                registry.erase(it);
                // Needed after the erase, which makes the iterator invalid; it also keeps one
                // choice from taking more than one attack.
                break;
            }
    }
}
} // namespace

// Walks kElementKinds and, for each matching element, fills a record, then applies the element's
// effects and builds its components on every instance. The walk follows the table and not the
// file, which gives all instances the same component order and has the attacks registered before a
// chooser asks for them. Instances must therefore be in the description before this is called.
void CNpcDescriptionTable::ReadComponents(int32_t nIndex, const tinyxml2::XMLElement* pNpc)
{
    SNpcDescription& description = m_Descriptions[static_cast<size_t>(nIndex)];
    const bool bInstances = !description.instances.empty();
    // Lives for one description only, so a chooser cannot reach the attacks of another NPC. It is
    // filled from the first instance and used for all of them.
    AttackRegistry registry;
    bool bRegistryFull = false;
    for (const SNpcElementKind& kind : kElementKinds)
    {
        if (kind.bWithInstances && !bInstances)
            continue;
        // For a kind that is not repeated the step gives null, so "continue" in the body ends such
        // a kind as well.
        for (const tinyxml2::XMLElement* e = pNpc->FirstChildElement(kind.pElement); e;
             e = kind.bRepeated ? e->NextSiblingElement(kind.pElement) : nullptr)
        {
            // Record and effects are made anew for each element, so a team, a message or a list
            // does not carry over to the next one.
            SNpcParams params;
            SElementEffects effects;
            effects.nDescription = nIndex;
            EReadResult eResult = ReadAttributes(e, kind.attributes, params) ? e_ReadOk
                                  : kind.bOwnReader                          ? e_ReadSkipKind
                                                                             : e_ReadStop;
            if (eResult == e_ReadOk && kind.pRead)
                eResult = kind.pRead(e, params, effects);
            // Nothing is undone: components, teams and marks of the elements read so far remain,
            // and the instances stay usable with what they have.
            if (eResult == e_ReadStop)
                return;
            if (eResult == e_ReadSkipKind)
                break;
            if (eResult == e_ReadSkipElement)
                continue;

            // Set once the element has been read successfully, whether or not the entities accept
            // its components. A description without instances stays unmarked.
            if (bInstances && kind.nFlag == e_FlagTalk)
                description.bTalk = 1;
            else if (bInstances && kind.nFlag == e_FlagDoNotDisappear)
                description.bDoNotDisappear = 1;
            else if (bInstances && kind.nFlag == e_FlagPlayerName)
                description.bPlayerName = 1;
            for (size_t k = 0; k < description.instances.size(); ++k)
            {
                CGameEntity_Character* pInstance = description.instances[k];
                // Team and message come before the components of the same element, and apply even
                // when it has none.
                if (effects.nTeam >= 0)
                    pInstance->SetTeam(effects.nTeam);
                if (effects.nMessage >= 0)
                    pInstance->SendGameplayMessage(effects.nMessage, effects.bPayload ? &effects.nPayload : nullptr,
                                                   effects.bPayload ? 4 : 0);
                // Goes on with the next instance, which must also get the team or the message.
                if (effects.bNoComponent)
                    continue;
                // All components of one element are attached to an instance before the next
                // instance is served.
                for (MakeFn pMake : kind.apMake)
                {
                    if (!pMake)
                        continue;
                    CGameComponent* pComponent = pMake(params, effects);
                    const int32_t nComponent = pInstance->AddComponent(pComponent);
                    // A negative index means that the entity did not take the component, so it
                    // still belongs to this function and must be deleted here.
                    if (nComponent < 0)
                    {
                        delete pComponent; // refused by the entity: not registered as an attack either
                        continue;
                    }
                    // Done for each instance, since every one has its own chooser and its own
                    // attacks. All instances already hold the attacks by now, as the attack kinds
                    // were finished earlier in the table.
                    if (kind.nRole == e_RoleChooser)
                        BindChooser(static_cast<CNpcAttackChooser*>(pComponent), pInstance, params, registry);
                    // Registering the first instance is enough: one entry stands for the component
                    // at that index in every instance. Registering all would let a second choice
                    // of the same kind take the first attack again.
                    if (k != 0 || kind.nRole != e_RoleAttack)
                        continue;
                    // An attack past the limit is still attached to the instances; it only cannot
                    // be bound by a chooser. The flag keeps the log to one line for each
                    // description.
                    if (static_cast<int32_t>(registry.size()) < kMaxAttackRegistry)
                        registry.emplace_back(NpcNameId(kind.pElement), nComponent);
                    else if (!bRegistryFull)
                    {
                        bRegistryFull = true;
                        LogPrintf("NpcDescription : %s declares more than %d attacks, the others cannot be chosen\n",
                                  description.sName.c_str(), kMaxAttackRegistry);
                    }
                }
            }
        }
    }
}

// Lays the instances out on a grid: one column along x for each description, 300 apart, with its
// instances in a row along z. Descriptions without instances leave their column empty, so the x of
// an NPC follows from its index alone.
void CNpcDescriptionTable::PlaceInstances()
{
    for (size_t i = 0; i < m_Descriptions.size(); ++i)
    {
        const SNpcDescription& description = m_Descriptions[i];
        const float n = static_cast<float>(description.instances.size());
        for (size_t j = 0; j < description.instances.size(); ++j)
        {
            // With four instances, the third description (i = 2) has x 600 and z -600, -300, 0 and
            // 300; a single instance stands at z -150. The count is a float so that half of an odd
            // number is not cut off.
            const float aPosition[3] = {300.0f * static_cast<float>(i), 0.0f,
                                        300.0f * (static_cast<float>(j) - 0.5f * n)};
            description.instances[j]->SetPosition(aPosition, true);
            const float fHeading = RandomFloat() * 6.28f;
            // A unit vector in the ground plane, with no vertical part, so the NPC stands upright
            // whatever heading was drawn.
            const float aDirection[3] = {std::cos(fHeading), 0.0f, std::sin(fHeading)};
            description.instances[j]->SetDirection(aDirection);
        }
    }
}
