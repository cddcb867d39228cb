/*
 * Fills a camp building record from its XML element and answers level questions about it
 * afterwards. ReadBuildingRecord walks the child elements once and hands the larger ones to
 * helpers that append to the record's lists, so the record must start out default. Refuse marks an
 * error that ends the reading and reaches the caller as false, while Missing and plain messages
 * let it go on. Objects are looked up through CGameDataXML::Get during the reading, so they have
 * to be there first. SortBuildingRecipes and LinkBuildingRecipe belong after the recipes are
 * loaded.
 */
#include "game/data/camp/BuildingRecords.h"

#include "game/data/database/DataMessage.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/NameTables.h"
#include "game/data/camp/RecipeRecords.h"
#include "game/data/database/RecordReading.h"
#include "game/data/database/StringId.h"
#include "game/data/database/TextTable.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
using tinyxml2::XMLElement;
using recordreading::TextId;

// Returns false so that a caller can report and fail in one statement. Fields read up to then stay
// in the record; nothing is rolled back.
bool Refuse(const char* pRecord, const char* pWhat)
{
    DataMessage("Building %s : %s", pRecord, pWhat);
    return false;
}

void Missing(const char* pRecord, const char* pElement, const char* pPart)
{
    recordreading::ReportMissing("Building", pRecord, pElement, pPart);
}

void SetLevelRange(SMaskedLevelRange& range, const XMLElement* pElement)
{
    int32_t nMin = 0, nMax = 0;
    recordreading::ReadMinMax(pElement, nMin, nMax);
    range.min.Set(nMin);
    range.max.Set(nMax);
}

// Sprite, text and index of the named object; an object without icon or text gives 65536 and -1.
template <typename Entry>
void SetCostObject(Entry& entry, const char* pName)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    entry.nObjectIndex = pData ? pData->FindObjectIndexByName(pName) : -1;
    GetObjectSpriteAndText(entry.nObjectIndex, entry.nSpriteId, entry.nTextId);
}

// Fills the part that upgrade and repair costs share. The entry is already in its list, so an
// unknown object still leaves a cost there, and a missing or unreadable Nb keeps the default count
// of 1.
template <typename Entry>
void ReadCost(Entry& entry, const XMLElement* p)
{
    SetCostObject(entry, p->Attribute("Object"));
    ReadBoolAttribute(p, "IsConsumed", entry.bConsumed);
    unsigned nCount = 0;
    if (p->QueryUnsignedAttribute("Nb", &nCount) == tinyxml2::XML_SUCCESS)
        entry.nCount = static_cast<int32_t>(nCount);
}

bool ReadMeshList(SBuildingRecord& r, const XMLElement* m)
{
    // Made before the loop so that index 0 is the collision mesh wherever MeshColl stands among
    // the children. A list with two complete Mesh3D elements ends with three pairs: 0 for
    // collision, 1 and 2 for display.
    r.meshes.emplace_back(); // the collision mesh
    bool bCollision = false;
    for (const XMLElement* p = m->FirstChildElement(); p; p = p->NextSiblingElement())
    {
        if (!std::strcmp(p->Name(), "Mesh3D"))
        {
            const char* pPath = p->Attribute("Mesh3D");
            const char* pAnim = p->Attribute("Anim");
            if (!pPath || !pAnim)
            {
                Missing(r.sId.c_str(), "Mesh3D", pPath ? "Anim" : "Mesh3D");
                continue;
            }
            SMeshPair& pair = r.meshes.emplace_back();
            pair.display.sPath = pPath;
            pair.display.sAnimFile = pAnim;
            if (const XMLElement* pLevel = p->FirstChildElement("Level"))
                SetLevelRange(pair.display.levels, pLevel);
            if (const char* pBroken = p->Attribute("MeshBroken"))
            {
                pair.broken.sPath = pBroken;
                if (const char* pAnimBroken = p->Attribute("AnimBroken"))
                    pair.broken.sAnimFile = pAnimBroken;
                // The broken form takes the level range of its display mesh, so Level has to be
                // read before this.
                pair.broken.levels = pair.display.levels;
                pair.bHasBroken = true;
            }
        }
        else if (!std::strcmp(p->Name(), "MeshColl"))
        {
            if (const char* pPath = p->Attribute("Mesh3D"))
            {
                r.meshes[0].display.sPath = pPath;
                bCollision = true;
            }
            else
                Missing(r.sId.c_str(), "MeshColl", "Mesh3D");
        }
    }
    // Without a collision path the first display mesh serves for collision as well. Slot 0 is
    // there in any case, so a size of 1 means that no display mesh was read, and the path then
    // stays empty.
    if (!bCollision)
    {
        DataMessage("Collision mesh missing for the building : %s.", r.sId.c_str());
        if (r.meshes.size() > 1)
            r.meshes[0].display.sPath = r.meshes[1].display.sPath;
    }
    return true;
}

// Every child element makes one upgrade level, whatever its name. The position in the list is
// therefore the order in the file, and the building levels an entry applies to are in its own
// range.
void ReadUpgrades(SBuildingRecord& r, const XMLElement* u)
{
    r.nBaseDurability = 0;
    u->QueryIntAttribute("BaseDurability", &r.nBaseDurability);
    for (const XMLElement* p = u->FirstChildElement(); p; p = p->NextSiblingElement())
    {
        SUpgradeLevel& level = r.upgrades.emplace_back();
        SetLevelRange(level.levels, p);
        for (const XMLElement* c = p->FirstChildElement(); c; c = c->NextSiblingElement())
        {
            if (!std::strcmp(c->Name(), "Upgrade"))
                ReadCost(level.upgradeCosts.emplace_back(), c);
            else if (!std::strcmp(c->Name(), "Repair"))
            {
                SRepairCostEntry& repair = level.repairCosts.emplace_back();
                // Reads the shared cost fields first; the durability per object stays 1 unless its
                // attribute holds a number.
                ReadCost(repair, c);
                unsigned nDurability = 0;
                if (c->QueryUnsignedAttribute("DurabilityPerObject", &nDurability) == tinyxml2::XML_SUCCESS)
                    repair.nDurabilityPerObject = static_cast<int32_t>(nDurability);
            }
            else if (!std::strcmp(c->Name(), "DurabilityPerLevel") && c->GetText())
                level.nDurabilityPerLevel = std::atoi(c->GetText());
        }
    }
}

// Builds the entry on the side and appends it at the end, so a refusal adds no half-read damage.
// DamageValues and LevelInfo may be absent, but when present each needs all its attributes.
bool ReadDamage(SBuildingRecord& r, const XMLElement* d)
{
    SDamageEntry entry;
    // The chain stops at the first attribute that fails. Without a DamageValues element the five
    // values stay 0, and Evaluate gives 0 at every level.
    if (const XMLElement* v = d->FirstChildElement("DamageValues"))
        if (v->QueryFloatAttribute("AddValue", &entry.fAddValue) != tinyxml2::XML_SUCCESS ||
            v->QueryFloatAttribute("Power", &entry.fPower) != tinyxml2::XML_SUCCESS ||
            v->QueryFloatAttribute("Factor", &entry.fFactor) != tinyxml2::XML_SUCCESS ||
            v->QueryFloatAttribute("Damage", &entry.fDamage) != tinyxml2::XML_SUCCESS ||
            v->QueryFloatAttribute("TimeBetweenDamage", &entry.fTimeBetweenDamage) != tinyxml2::XML_SUCCESS)
            return Refuse(r.sId.c_str(), "DamageValues incomplete");
    // The list element and its entries share one name, hence the second lookup inside the first.
    // An unknown type is stored as 5, not skipped.
    if (const XMLElement* pTypes = d->FirstChildElement("DamageType"))
        for (const XMLElement* p = pTypes->FirstChildElement("DamageType"); p; p = p->NextSiblingElement("DamageType"))
            entry.damageTypes.push_back(ParseBuildingDamageType(p->GetText()));
    if (const XMLElement* l = d->FirstChildElement("LevelInfo"))
    {
        int32_t nMin = 0, nMax = 0;
        if (l->QueryIntAttribute("LevelMin", &nMin) != tinyxml2::XML_SUCCESS ||
            l->QueryIntAttribute("LevelMax", &nMax) != tinyxml2::XML_SUCCESS)
            return Refuse(r.sId.c_str(), "BuildingDamage LevelInfo without LevelMin or LevelMax");
        entry.levels.min.Set(nMin);
        entry.levels.max.Set(nMax);
    }
    r.damages.push_back(std::move(entry));
    return true;
}

void ReadTrap(SBuildingRecord& r, const XMLElement* t)
{
    if (t->FirstChildElement("LoopTrap"))
        r.nTrapKind = e_TrapLoop;
    // Tested after LoopTrap, so SingleTrap decides when both are present.
    if (t->FirstChildElement("SingleTrap"))
        r.nTrapKind = e_TrapSingle;
    for (const XMLElement* p = t->FirstChildElement("Level"); p; p = p->NextSiblingElement("Level"))
    {
        STrapLevel level;
        p->QueryIntAttribute("Min", &level.nMin);
        p->QueryIntAttribute("Max", &level.nMax);
        p->QueryFloatAttribute("damage", &level.fDamage);
        p->QueryFloatAttribute("stoppingPower", &level.fStoppingPower);
        p->QueryFloatAttribute("penetrationPower", &level.fPenetrationPower);
        p->QueryFloatAttribute("additional_detect_radius", &level.fAdditionalDetectRadius);
        p->QueryFloatAttribute("durabilityLostPerHit", &level.fDurabilityLostPerHit);
        p->QueryFloatAttribute("single_timeBetweenActivations", &level.fSingleTimeBetweenActivations);
        p->QueryFloatAttribute("single_attract_success_percent", &level.fSingleAttractSuccessPercent);
        // A missing Min or Max stays -1 and fails here, which drops the entry with a message. The
        // range 1 to 100 passes; 0 to 3 and 5 to 4 do not.
        if (level.nMin >= 1 && level.nMax >= level.nMin && level.nMax <= 100)
            r.trapLevels.push_back(level);
        else
            DataMessage("Building trapLevel invalid : %s", r.sId.c_str());
    }
    // This only reports; the levels read are kept. The maximum level comes from the custom
    // level-ups read so far, so custom_levelUp has to stand before Trap to count in this check.
    if (!r.AreTrapLevelsComplete())
        DataMessage("Building %s : Level Infos for Trap levels incomplete. levels should be defined from level 1 to "
                    "level %d",
                    r.sId.c_str(), r.GetMaxLevel());
}

void ReadSounds(SBuildingRecord& r, const XMLElement* s)
{
    for (const XMLElement* p = s->FirstChildElement(); p; p = p->NextSiblingElement())
    {
        const bool bHit = !std::strcmp(p->Name(), "Hit");
        if (!bHit && std::strcmp(p->Name(), "Destroy"))
            continue;
        // Tested after the name filter, so other elements neither take a slot nor set off the
        // message. The 20th sound goes into slot 19, and the 21st ends the reading of this
        // element.
        if (r.nSoundCount >= SBuildingRecord::kMaxSounds)
        {
            DataMessage("Building %s : more than %d sounds, the others are ignored", r.sId.c_str(),
                        SBuildingRecord::kMaxSounds);
            return;
        }
        r.aSounds[r.nSoundCount++] = SBuildingSound{bHit ? 0 : 1, CTextTable::GetTextId(p->GetText())};
    }
}
} // namespace

// Computes the power and the product in double and narrows to float before adding. Add value 10,
// factor 2 and power 2 give 10 + 2 * 9 = 28 at level 3. With power 0 the result is add value plus
// factor at every level. fDamage takes no part.
float SDamageEntry::Evaluate(int32_t nLevel) const
{
    return fAddValue + static_cast<float>(fFactor * std::pow(static_cast<double>(nLevel), static_cast<double>(fPower)));
}

// The result is the position in kTypes, so the order of that table fixes the stored numbers. A
// further type also needs the loop bound and the 5 for unknown text changed.
int32_t ParseBuildingDamageType(const char* pText)
{
    static constexpr const char* kTypes[] = {"DAMAGE_TYPE_NORMAL", "DAMAGE_TYPE_INCENDIARY", "DAMAGE_TYPE_ACID",
                                             "DAMAGE_TYPE_EXPLOSIVE", "DAMAGE_TYPE_POISON"};
    // Null text never enters the loop, since strcmp cannot take it, and ends as unknown.
    for (int32_t i = 0; pText && i < 5; ++i)
        if (!std::strcmp(pText, kTypes[i]))
            return i;
    DataMessage("XML sprite not found : %s", pText ? pText : "");
    return 5;
}

// Searches the whole list, so custom levels may stand in any order: 1, 3 and 2 give 3. With
// neither custom levels nor a database the answer is 1.
int32_t SBuildingRecord::GetMaxLevel() const
{
    if (customLevelUps.empty())
    {
        const CGameDataXML* pData = CGameDataXML::Get();
        return pData ? pData->GetCampDesc().GetMaxLevel() : 1;
    }
    int32_t nMax = 0;
    for (const SCustomLevelUp& level : customLevelUps)
        nMax = std::max(nMax, level.nLevel);
    return nMax;
}

// nExpected is the lowest level not covered yet. Entries 1 to 3 and 4 to 10 move it from 1 to 4 to
// 11, which is complete for a maximum of 10. Nothing is sorted here, so the same entries in
// reverse order fail.
bool SBuildingRecord::AreTrapLevelsComplete() const
{
    int32_t nExpected = 1;
    for (const STrapLevel& level : trapLevels)
    {
        // An entry has to contain the expected level. Overlaps pass: after 1 to 3, an entry 2 to 5
        // moves on to 6. A second 1 to 3 fails because it ends before 4.
        if (level.nMin > nExpected || level.nMax < nExpected)
            return false;
        nExpected = level.nMax + 1;
    }
    // An empty list leaves nExpected at 1 and so passes only when the maximum level is below 1.
    return nExpected > GetMaxLevel();
}

// Both ends of a range count. Where entries overlap the earlier one wins: with 1 to 3 and 2 to 5,
// level 3 gives the first.
const STrapLevel* SBuildingRecord::GetTrapLevel(int32_t nLevel) const
{
    for (const STrapLevel& level : trapLevels)
        if (level.nMin <= nLevel && nLevel <= level.nMax)
            return &level;
    return nullptr;
}

int32_t SBuildingRecord::GetCampLevelRequired(int32_t nBuildingLevel) const
{
    if (customLevelUps.empty())
        return nBuildingLevel;
    // The first entry of that level decides when there are duplicates. One read without
    // campLevelRequired answers 1.
    for (const SCustomLevelUp& level : customLevelUps)
        if (level.nLevel == nBuildingLevel)
            return level.nCampLevelRequired;
    return -1;
}

// Pair 0 is the collision mesh, so display meshes start at 1; an index outside the list gives
// null. The pointer leads into the vector and is no longer valid once the list grows.
const SMeshPair* SBuildingRecord::GetMeshPair(int32_t n) const
{
    return n >= 0 && n < static_cast<int32_t>(meshes.size()) ? &meshes[static_cast<size_t>(n)] : nullptr;
}

// Takes a position in the list counted from 0, not a building level.
const SUpgradeLevel* SBuildingRecord::GetUpgradeLevel(int32_t n) const
{
    return n >= 0 && n < static_cast<int32_t>(upgrades.size()) ? &upgrades[static_cast<size_t>(n)] : nullptr;
}

// After false the record holds whatever was read before the failure and must not be used as a
// complete one. Child elements with unknown names are passed over without a message.
bool ReadBuildingRecord(SBuildingRecord& r, const XMLElement* b)
{
    const char* pId = b ? b->Attribute("ID") : nullptr;
    if (!pId)
        return Refuse("", "no ID");
    // The text serves the messages, while the hash is what LinkBuildingRecipe compares.
    r.sId = pId;
    r.nId = HashStringId(pId);
    const char* pParty = b->Attribute("CanBeUsedInParty");
    if (!pParty)
        return Refuse(pId, "CanBeUsedInParty missing");
    r.bUsableInParty = ParseBool(pParty);
    ReadBoolAttribute(b, "CanReceiveObjects", r.bCanReceiveObjects);
    ReadBoolAttribute(b, "CanBeUsedToSpawn", r.bCanBeUsedToSpawn);
    ReadBoolAttribute(b, "IsUnique", r.bUnique);
    ReadBoolAttribute(b, "ComputeCollisionsWithBox", r.bCollisionsWithBox);
    b->QueryFloatAttribute("CampAttackCumulativeMultiplier", &r.fCampAttackCumulativeMultiplier);
    // Kept as a hash; without the attribute the field stays 0.
    if (const char* pQuest = b->Attribute("RequieredQuestOver"))
        r.nRequiredQuestOver = HashStringId(pQuest);
    for (const XMLElement* p = b->FirstChildElement(); p; p = p->NextSiblingElement())
    {
        const char* n = p->Name();
        if (!std::strcmp(n, "SkillsRequired"))
        {
            // A missing SkillList costs only this requirement, whereas a failed read of the
            // requirement below ends the whole record.
            if (!p->Attribute("SkillList"))
            {
                Missing(pId, n, "SkillList");
                continue;
            }
            SSkillRequirement requirement;
            if (!ReadSkillRequirement(requirement, p))
                return Refuse(pId, "SkillsRequired without StepNeeded");
            r.requiredSkills.push_back(requirement);
        }
        else if (!std::strcmp(n, "LevelInfo"))
        {
            // Read into plain integers first, so the range is set only when both are there. A
            // later LevelInfo replaces an earlier one.
            int32_t nMin = 0, nMax = 0;
            if (p->QueryIntAttribute("LevelMin", &nMin) != tinyxml2::XML_SUCCESS ||
                p->QueryIntAttribute("LevelMax", &nMax) != tinyxml2::XML_SUCCESS)
                return Refuse(pId, "LevelInfo without LevelMin or LevelMax");
            r.levels.min.Set(nMin);
            r.levels.max.Set(nMax);
        }
        else if (!std::strcmp(n, "SoundUse"))
            r.useSounds.push_back(CTextTable::GetTextId(p->GetText()));
        else if (!std::strcmp(n, "Icon2D"))
            r.icons.push_back(recordreading::SpriteId(TextId(p, "Icon2D")));
        else if (!std::strcmp(n, "MapIcon"))
            r.nMapIcon = TextId(p, "MapIcon");
        else if (!std::strcmp(n, "CraftIcon"))
            r.nCraftIcon = TextId(p, "CraftIcon");
        else if (!std::strcmp(n, "CategoryIcon"))
        {
            r.nBuildingIcon = TextId(p, "BuildingIcon");
            r.nBuildingCraftIcon = TextId(p, "BuildingCraftIcon");
        }
        else if (!std::strcmp(n, "Mesh3DList"))
            ReadMeshList(r, p);
        else if (!std::strcmp(n, "Bones"))
            ReadBoneAttachments(r.bones, p);
        else if (!std::strcmp(n, "TextID"))
            r.textIds.push_back(TextId(p, "TextID"));
        else if (!std::strcmp(n, "Combustible"))
        {
            SFuelEntry fuel;
            const CGameDataXML* pData = CGameDataXML::Get();
            // An object that is not found does not stop the fuel from being added; a missing
            // DepletionTime refuses the building.
            const int32_t nObject = pData ? pData->FindObjectIndexByName(p->Attribute("ObjectList")) : -1;
            GetObjectSpriteAndText(nObject, fuel.nSpriteId, fuel.nTextId);
            if (p->QueryFloatAttribute("DepletionTime", &fuel.fDepletionTime) != tinyxml2::XML_SUCCESS)
                return Refuse(pId, "Combustible without DepletionTime");
            r.fuels.push_back(fuel);
        }
        else if (!std::strcmp(n, "BuildingUpgrade"))
            ReadUpgrades(r, p);
        else if (!std::strcmp(n, "BuildingDamage"))
        {
            // No message is needed here, as ReadDamage has already reported the reason.
            if (!ReadDamage(r, p))
                return false;
        }
        else if (!std::strcmp(n, "Trap"))
            ReadTrap(r, p);
        else if (!std::strcmp(n, "custom_levelUp"))
            for (const XMLElement* l = p->FirstChildElement("Level"); l; l = l->NextSiblingElement("Level"))
            {
                // Added before its attributes are read, so a Level without num stays in the list
                // with -1. Any entry makes the list non-empty, and GetMaxLevel and
                // GetCampLevelRequired then stop using the camp's levels.
                SCustomLevelUp& level = r.customLevelUps.emplace_back();
                l->QueryIntAttribute("num", &level.nLevel);
                l->QueryIntAttribute("campLevelRequired", &level.nCampLevelRequired);
            }
        else if (!std::strcmp(n, "Sounds"))
            ReadSounds(r, p);
    }
    // NPC places, lights and effects: five each, further ones ignored with one message.
    ReadNpcPlaces(r.npcPlaces, b, pId);
    ReadLights(r.lights, b, pId);
    ReadEffects(r.effects, b, pId);
    return true;
}

// Call it after the recipe list is filled; a recipe appended later is not moved into place.
void SortBuildingRecipes(SBuildingRecord& r)
{
    // Equal levels keep their file order.
    std::stable_sort(r.recipes.begin(), r.recipes.end(), CompareRecipesByWorkshopLevel);
}

// Follows each recipe's results to their objects until a building piece carries this building's
// hash, so r.nId, the recipes and the objects must be set first. The link is reset to -1 at the
// start, so a repeated call leaves no old one behind.
void LinkBuildingRecipe(SBuildingRecord& r)
{
    r.nBuildingRecipe = -1;
    const CGameDataXML* pData = CGameDataXML::Get();
    if (!pData)
        return;
    for (int32_t i = 0; i < pData->GetRecipeCount(); ++i)
        for (const SRecipeResult& result : pData->GetRecipe(i)->results)
        {
            const SObjectRecord* pObject = pData->GetObjectRecord(result.nObjectIndex);
            // The null test comes first because a result may lead to no object record. The lowest
            // recipe index wins, as the search ends at the first match.
            if (pObject && pObject->nKind == e_ItemBuildingPiece && pObject->nBuildingId == r.nId)
            {
                r.nBuildingRecipe = i;
                return;
            }
        }
}
