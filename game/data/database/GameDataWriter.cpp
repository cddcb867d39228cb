/*
 * Turns in-memory game data into the files the game reads. Most writers build a tinyxml2 document
 * from the root down, appending elements in the order of the calls, and hand it to
 * SaveCipheredXML, which enciphers and stores it; the tuning file and the text header are plain
 * text and go through WriteText. Optional data is mostly left out when its field holds an empty
 * string, an empty list or a negative number, so a reader has to supply its own default there.
 * Element and attribute names are the file format, odd spellings and mixed case included, and must
 * match what the reader looks up.
 */
#include "game/data/database/GameDataWriter.h"

#include "game/data/database/EncipheredFiles.h"
#include "game/data/config/TuningFile.h"

#include <tinyxml2.h>

#include <cstdio>

namespace
{
using tinyxml2::XMLElement;

// Appends a new element behind the existing children, so the order of calls is the order in the
// file and two calls with one name give two elements. The document owns the element; the returned
// pointer is valid only as long as the document lives.
XMLElement* Child(XMLElement* pParent, const char* pName)
{
    return pParent->InsertNewChildElement(pName);
}

// Writes one half, day or night, of a sound environment. The volume belongs to the loop and is
// dropped with it when no loop is named, while the music number is written even when it is 0 or
// negative.
void WriteSetting(XMLElement* pSetting, const std::string& sLoop, float fVolume, int32_t nMusic,
                  const std::vector<std::string>& randomSounds)
{
    if (!sLoop.empty())
    {
        XMLElement* pLoop = Child(pSetting, "sound_loop");
        pLoop->SetAttribute("res", sLoop.c_str());
        pLoop->SetAttribute("volume", fVolume);
    }
    Child(pSetting, "music")->SetAttribute("num", nMusic);
    for (const std::string& sound : randomSounds)
        Child(pSetting, "sound_random")->SetAttribute("res", sound.c_str());
}

// Attributes of a values element; the accurate-shot ones go on its "AccurateShootValues" child.
void WriteValues(XMLElement* p, const std::vector<std::pair<std::string, float>>& values)
{
    // Names that belong on the child element. A new accurate-shot value has to be added here as
    // well, or it lands on the parent among the ordinary values.
    static constexpr const char* kAccurate[] = {
        "DisplayTime", "CursorSpeed", "PercentAccurateShoot", "PercentBadShoot", "CriticDamageMultiplier",
        "CriticStoppingPowerMultiplier", "RecoilTime", "CriticPenetrationMultiplier",
        "DisplayTimeMultiplier", "CursorSpeedMultiplier", "PercentAccurateShootMultiplier",
        "PercentBadShootMultiplier", "RecoilTimeMultiplier"};
    XMLElement* pAccurate = nullptr;
    for (const auto& [name, fValue] : values)
    {
        bool bAccurate = false;
        for (const char* pName : kAccurate)
            bAccurate = bAccurate || name == pName;
        // The child is created at the first accurate-shot name and reused for the rest, so there
        // is at most one and none without such a value. For example {"CursorSpeed", 2} and
        // {"RecoilTime", 1} share one AccurateShootValues element, while a name outside the list
        // stays on p.
        if (bAccurate && !pAccurate)
            pAccurate = Child(p, "AccurateShootValues");
        (bAccurate ? pAccurate : p)->SetAttribute(name.c_str(), fValue);
    }
}

// A "GameplayModifier" with its stat bonuses and weapon modifier values, when there are any.
void WriteGameplayModifier(XMLElement* pParent, const std::vector<std::pair<std::string, float>>& statBonuses,
                           const std::vector<std::pair<std::string, float>>& modifiers)
{
    // Without this return, items and skill steps that change nothing would each carry an empty
    // GameplayModifier element.
    if (statBonuses.empty() && modifiers.empty())
        return;
    XMLElement* pModifier = Child(pParent, "GameplayModifier");
    // Stat bonuses become attributes of the modifier itself; weapon modifiers go one level deeper
    // and pass through WriteValues, which may split off the accurate-shot ones.
    for (const auto& [name, fValue] : statBonuses)
        pModifier->SetAttribute(name.c_str(), fValue);
    if (!modifiers.empty())
        WriteValues(Child(pModifier, "WeaponModifierValues"), modifiers);
}

// Writes what all items share first, then one element named after the item's kind with the data of
// that kind. Numbers use a negative value for "not given", so 0 is a real value and is written.
void WriteItem(XMLElement* p, const SItemData& item)
{
    p->SetAttribute("ID", item.sId.c_str());
    // Each slot gets a SlotList element of its own; the slots are not joined into one text.
    for (const std::string& slot : item.slots)
        Child(p, "SlotList")->SetText(slot.c_str());
    // The start value decides for the whole block: repair entries are written only for an item
    // that has a durability.
    if (item.nStartDurability >= 0)
    {
        XMLElement* pDurability = Child(p, "Durability");
        pDurability->SetAttribute("StartValue", item.nStartDurability);
        for (const SItemData::SRepair& repair : item.repairs)
        {
            XMLElement* pRepair = Child(pDurability, "Repair");
            pRepair->SetAttribute("Durability", repair.nDurability);
            pRepair->SetAttribute("Object", repair.sObject.c_str());
        }
    }
    // LevelMin alone marks the range as given; LevelMax is then written as it is, without a check
    // that it is the larger one.
    if (item.nLevelMin >= 0)
    {
        XMLElement* pLevel = Child(p, "LevelInfo");
        pLevel->SetAttribute("LevelMin", item.nLevelMin);
        pLevel->SetAttribute("LevelMax", item.nLevelMax);
    }
    if (!item.sIcon.empty())
        Child(p, "Icon2D")->SetAttribute("Icon2D", item.sIcon.c_str());
    for (const std::string& mesh : item.meshes)
        Child(p, "Mesh3D")->SetAttribute("Mesh3D", mesh.c_str());
    if (!item.sTextId.empty())
        Child(p, "TextID")->SetAttribute("TextID", item.sTextId.c_str());
    // Either field alone is enough to create the element, and each attribute is still written only
    // when its own field is set.
    if (!item.sRewardObject.empty() || item.bNextUseWithoutRelease)
    {
        XMLElement* pQuickUse = Child(p, "QuickUse");
        if (!item.sRewardObject.empty())
            pQuickUse->SetAttribute("RewardObjectAfterUse", item.sRewardObject.c_str());
        if (item.bNextUseWithoutRelease)
            pQuickUse->SetAttribute("NextUseWithoutReleaseButton", 1);
    }
    // A time of 0 is written as an explicit 0; only a negative one leaves the element out. The
    // volume below follows the same rule.
    if (item.fTimeToUse >= 0.0f)
        Child(p, "TimeToUse")->SetText(item.fTimeToUse);
    if (item.fVolume >= 0.0f)
        Child(p, "Volume")->SetText(item.fVolume);
    // These flags are written only when true, so a missing attribute stands for false.
    if (item.bRaidOnly)
        p->SetAttribute("IsRaidOnlyItem", true);
    if (item.bDebug)
        p->SetAttribute("IsDebug", true);
    for (const std::string& name : item.listedItems)
        Child(p, "ItemList")->SetAttribute("ObjectList", name.c_str());
    for (const std::string& name : item.filters)
        Child(p, "filter")->SetAttribute("name", name.c_str());
    // An explicit kind wins. An item that only names a building counts as kind "Building", and one
    // with neither ends here without a kind element.
    const std::string kind = !item.sKind.empty() ? item.sKind : !item.sBuilding.empty() ? "Building" : "";
    if (kind.empty())
        return;
    // The kind is used directly as the element name, so it has to be a valid XML name. A kind
    // without a branch below still gets its element, just without further content.
    XMLElement* pKind = Child(p, kind.c_str());
    // Tested apart from the kind: an item with an explicit kind and a building carries the
    // reference on that kind's element.
    if (!item.sBuilding.empty())
        pKind->SetAttribute("IdRef", item.sBuilding.c_str());
    if (kind == "Pet" && !item.sPetName.empty())
        pKind->SetAttribute("name", item.sPetName.c_str());
    if (kind == "Weapon")
    {
        if (!item.sWeaponType.empty())
            Child(pKind, "WeaponType")->SetText(item.sWeaponType.c_str());
        // The animation set is an attribute of the same element as the numeric values, so one
        // without the other still needs the element.
        if (!item.sAnimSet.empty() || !item.weaponValues.empty())
        {
            XMLElement* pValues = Child(pKind, "WeaponValues");
            if (!item.sAnimSet.empty())
                pValues->SetAttribute("AnimSet", item.sAnimSet.c_str());
            WriteValues(pValues, item.weaponValues);
        }
        for (const std::string& bone : item.weaponBones)
        {
            XMLElement* pBone = Child(pKind, "Weapon3DBone");
            pBone->SetAttribute("name", bone.c_str());
            // Each bone gets this same fixed matrix; the item data supplies only the bone's name.
            pBone->SetAttribute("matrix", "1 0 0 0 1 0 0 0 1 0 0 0");
        }
        for (const std::string& name : item.compatibleAmmunition)
            Child(pKind, "CompatibleAmmunitionList")->SetAttribute("ObjectList", name.c_str());
        for (const std::string& name : item.compatibleModules)
            Child(pKind, "CompatibleModuleList")->SetAttribute("ObjectList", name.c_str());
    }
    else if (kind == "Ammunition")
    {
        if (!item.sAmmoType.empty() || !item.sAmmoCategory.empty())
        {
            XMLElement* pType = Child(pKind, "AmmoType");
            if (!item.sAmmoType.empty())
                pType->SetAttribute("Type", item.sAmmoType.c_str());
            if (!item.sAmmoCategory.empty())
                pType->SetAttribute("Category", item.sAmmoCategory.c_str());
        }
        if (!item.sDamageType.empty())
            Child(Child(pKind, "DamageTypeList"), "DamageType")->SetText(item.sDamageType.c_str());
        XMLElement* pValues = Child(pKind, "AmmunitionValues");
        // Damage has a field of its own and is written even when it is 0. SetAttribute replaces an
        // attribute that already exists, so an entry named "Damage" in ammunitionValues would take
        // its place.
        pValues->SetAttribute("Damage", item.fDamage);
        WriteValues(pValues, item.ammunitionValues);
    }
    else if (kind == "WeaponModule")
    {
        if (!item.sModuleType.empty())
            pKind->SetAttribute("ModuleType", item.sModuleType.c_str());
        // Module modifiers sit directly below the kind element, while armor and potions wrap
        // theirs in a GameplayModifier together with the stat bonuses.
        if (!item.modifiers.empty())
            WriteValues(Child(pKind, "WeaponModifierValues"), item.modifiers);
    }
    else if (kind == "Armor" || kind == "Potion")
        WriteGameplayModifier(pKind, item.statBonuses, item.modifiers);
}

// Writes one building, for the workshop list and the defense list alike. Each optional block is
// guarded by the field that makes it meaningful, and the other fields of the block are ignored
// when that one is empty.
void WriteBuilding(XMLElement* p, const SBuildingData& building)
{
    p->SetAttribute("ID", building.sId.c_str());
    p->SetAttribute("CanBeUsedInParty", "1");
    // Building flags are written as 1 when set and left out otherwise.
    if (building.bUnique)
        p->SetAttribute("IsUnique", 1);
    if (building.bCollisionsWithBox)
        p->SetAttribute("ComputeCollisionsWithBox", 1);
    if (building.bSpawnPoint)
        p->SetAttribute("CanBeUsedToSpawn", 1);
    if (!building.sMapIcon.empty())
        Child(p, "MapIcon")->SetAttribute("MapIcon", building.sMapIcon.c_str());
    if (building.nLevelMin >= 0)
    {
        XMLElement* pLevel = Child(p, "LevelInfo");
        pLevel->SetAttribute("LevelMin", building.nLevelMin);
        pLevel->SetAttribute("LevelMax", building.nLevelMax);
    }
    if (!building.sCollisionMesh.empty() || !building.meshes.empty())
    {
        XMLElement* pList = Child(p, "Mesh3DList");
        // The collision mesh comes first and has its own element name; it takes no part in the
        // indexes of the list that follows.
        if (!building.sCollisionMesh.empty())
            Child(pList, "MeshColl")->SetAttribute("Mesh3D", building.sCollisionMesh.c_str());
        // The mesh list leads, and the animations, broken meshes and level ranges are matched to
        // it by index. They may be shorter: with three meshes, two animations and one level range,
        // the third mesh gets an empty Anim and only the first gets a Level child.
        for (size_t i = 0; i < building.meshes.size(); ++i)
        {
            XMLElement* pMesh = Child(pList, "Mesh3D");
            pMesh->SetAttribute("Mesh3D", building.meshes[i].c_str());
            // Unlike MeshBroken, the Anim attribute is written in every case, as an empty string
            // when the mesh has no animation.
            pMesh->SetAttribute("Anim", i < building.meshAnims.size() ? building.meshAnims[i].c_str() : "");
            if (i < building.brokenMeshes.size() && !building.brokenMeshes[i].empty())
                pMesh->SetAttribute("MeshBroken", building.brokenMeshes[i].c_str());
            if (i < building.meshLevels.size())
            {
                XMLElement* pLevel = Child(pMesh, "Level");
                pLevel->SetAttribute("Min", building.meshLevels[i].first);
                pLevel->SetAttribute("Max", building.meshLevels[i].second);
            }
        }
    }
    // A trap exists only through its level ranges: without one, neither the trap values nor
    // bLoopTrap reach the file.
    if (!building.trapLevels.empty())
    {
        XMLElement* pTrap = Child(p, "Trap");
        // An element without content; its name alone tells the two trap types apart.
        Child(pTrap, building.bLoopTrap ? "LoopTrap" : "SingleTrap");
        // The values are written only where they differ from the reader's defaults.
        const STrapLevel& v = building.trapValues;
        // A default-constructed level supplies the values to compare with, so a changed default in
        // STrapLevel also changes what is left out here. Files written before such a change would
        // then be read with the new default.
        const STrapLevel d;
        const struct
        {
            const char* pName;
            float fValue, fDefault;
        } values[] = {
            {"damage", v.fDamage, d.fDamage},
            {"stoppingPower", v.fStoppingPower, d.fStoppingPower},
            {"penetrationPower", v.fPenetrationPower, d.fPenetrationPower},
            {"additional_detect_radius", v.fAdditionalDetectRadius, d.fAdditionalDetectRadius},
            {"durabilityLostPerHit", v.fDurabilityLostPerHit, d.fDurabilityLostPerHit},
            {"single_timeBetweenActivations", v.fSingleTimeBetweenActivations, d.fSingleTimeBetweenActivations},
            {"single_attract_success_percent", v.fSingleAttractSuccessPercent, d.fSingleAttractSuccessPercent},
        };
        // The building holds a single set of trap values, which is repeated on every range: ranges
        // 1 to 5 and 6 to 10 with a damage that differs from the default both carry that same
        // damage attribute.
        for (const auto& [nMin, nMax] : building.trapLevels)
        {
            XMLElement* pLevel = Child(pTrap, "Level");
            pLevel->SetAttribute("Min", nMin);
            pLevel->SetAttribute("Max", nMax);
            // An exact float comparison is enough, because a value that was never changed is the
            // very same number as the default.
            for (const auto& value : values)
                if (value.fValue != value.fDefault)
                    pLevel->SetAttribute(value.pName, value.fValue);
        }
    }
    // The base durability is part of this block and is not written for a building without upgrade
    // ranges.
    if (!building.upgrades.empty())
    {
        XMLElement* pUpgrade = Child(p, "BuildingUpgrade");
        pUpgrade->SetAttribute("BaseDurability", building.nBaseDurability);
        for (const SBuildingData::SUpgradeRange& range : building.upgrades)
        {
            XMLElement* pRange = Child(pUpgrade, "Level");
            pRange->SetAttribute("Min", range.nMin);
            pRange->SetAttribute("Max", range.nMax);
            Child(pRange, "DurabilityPerLevel")->SetText(range.nDurabilityPerLevel);
            // Costs and repairs become siblings below the same range, told apart by their element
            // names. Both hold the consumed flag as the words "true" or "false".
            for (const SBuildingData::SCost& cost : range.costs)
            {
                XMLElement* pCost = Child(pRange, "Upgrade");
                pCost->SetAttribute("Object", cost.sObject.c_str());
                pCost->SetAttribute("IsConsumed", cost.bConsumed ? "true" : "false");
                pCost->SetAttribute("Nb", cost.nCount);
            }
            for (const SBuildingData::SCost& cost : range.repairs)
            {
                XMLElement* pCost = Child(pRange, "Repair");
                pCost->SetAttribute("Object", cost.sObject.c_str());
                pCost->SetAttribute("IsConsumed", cost.bConsumed ? "true" : "false");
                pCost->SetAttribute("Nb", cost.nCount);
                // Only a repair states how much durability one object gives back; an upgrade cost
                // has no such attribute.
                pCost->SetAttribute("DurabilityPerObject", cost.nDurabilityPerObject);
            }
        }
    }
    if (!building.sounds.empty())
    {
        XMLElement* pSounds = Child(p, "Sounds");
        // The first half of the pair is the element's name and the second its text, so a kind has
        // to be a valid XML name. The bones below work the same way.
        for (const auto& [sKind, sSound] : building.sounds)
            Child(pSounds, sKind.c_str())->SetText(sSound.c_str());
    }
    if (!building.bones.empty())
    {
        XMLElement* pBones = Child(p, "Bones");
        for (const auto& [sKind, sBone] : building.bones)
            Child(pBones, sKind.c_str())->SetText(sBone.c_str());
    }
    for (const SBuildingData::SLight& light : building.lights)
    {
        XMLElement* pLight = Child(p, "Light");
        pLight->SetAttribute("bone", light.sBone.c_str());
        pLight->SetAttribute("far", light.fFar);
        pLight->SetAttribute("near", light.fNear);
        pLight->SetAttribute("r", light.afColour[0]);
        pLight->SetAttribute("g", light.afColour[1]);
        pLight->SetAttribute("b", light.afColour[2]);
        // Both switches are written only when on, in two different forms: 1 for the flame and the
        // word "on" for the day.
        if (light.bFlameSimulation)
            pLight->SetAttribute("flameSimulation", 1);
        if (light.bDay)
            pLight->SetAttribute("day", "on");
    }
    // One element for each pair, so a bone that carries several effects simply appears several
    // times.
    for (const auto& [sBone, sType] : building.effects)
    {
        XMLElement* pEffect = Child(p, "FX");
        pEffect->SetAttribute("Bone", sBone.c_str());
        pEffect->SetAttribute("FXType", sType.c_str());
    }
    for (const auto& [sBone, sNpc] : building.npcs)
    {
        XMLElement* pNpc = Child(p, "NPC");
        pNpc->SetAttribute("Bone", sBone.c_str());
        pNpc->SetAttribute("NPCID", sNpc.c_str());
    }
}

// Writes one recipe: where it is made, what comes out, what goes in and what has to be met first.
// Results and ingredients use different attribute names for the same pair of object and count.
void WriteRecipe(XMLElement* p, const SRecipeData& recipe)
{
    p->SetAttribute("ID", recipe.sId.c_str());
    p->SetAttribute("TimeToBuild", recipe.fTimeToBuild);
    for (const std::string& workshop : recipe.workshops)
        Child(p, "WorkshopList")->SetAttribute("WorkshopList", workshop.c_str());
    for (const SRecipeObjectData& result : recipe.results)
    {
        XMLElement* pResult = Child(p, "ObjectResult");
        pResult->SetAttribute("ObjectList", result.sObject.c_str());
        pResult->SetAttribute("NbObjectCreatedByThisRecipe", result.nCount);
    }
    for (const SRecipeObjectData& ingredient : recipe.ingredients)
    {
        XMLElement* pIngredient = Child(p, "ObjectListToCraft");
        pIngredient->SetAttribute("Object", ingredient.sObject.c_str());
        // Every ingredient is marked as consumed; the value is fixed here and not taken from the
        // recipe.
        pIngredient->SetAttribute("IsConsumedWhenUsed", "true");
        pIngredient->SetAttribute("NbObjectNeeded", ingredient.nCount);
    }
    // Level 0 is a real requirement and is written; a negative level means that none was given.
    if (recipe.nWorkshopLevel >= 0)
        Child(p, "WorkshopLevelNeeded")->SetText(recipe.nWorkshopLevel);
    if (!recipe.sTextId.empty())
        Child(p, "TextID")->SetAttribute("TextID", recipe.sTextId.c_str());
    if (!recipe.conditions.empty())
    {
        XMLElement* pConditions = Child(p, "Conditions");
        // Both the condition's element name and its attribute names come from the data, so a new
        // kind of condition needs no change here. All of them have to be valid XML names, and
        // values are written as text.
        for (const auto& [sKind, attributes] : recipe.conditions)
        {
            XMLElement* pCondition = Child(pConditions, sKind.c_str());
            for (const auto& [sName, sValue] : attributes)
                pCondition->SetAttribute(sName.c_str(), sValue.c_str());
        }
    }
}

// Stands in for a step without its own bonuses or modifiers: WriteGameplayModifier receives empty
// lists and, when both are empty, writes nothing.
const std::vector<std::pair<std::string, float>> kNoValues;

// Writes the skills in list order below the given element. Parent skills are stored by name
// together with the step needed in them, and nothing checks here that such a skill exists.
void WriteSkills(XMLElement* pSkills, const std::vector<SSkillData>& skills)
{
    for (const SSkillData& skill : skills)
    {
        XMLElement* p = Child(pSkills, "Skill");
        p->SetAttribute("ID", skill.sId.c_str());
        if (!skill.sType.empty())
            Child(p, "SkillType")->SetText(skill.sType.c_str());
        if (!skill.sTextId.empty())
            Child(p, "TextID")->SetAttribute("TextID", skill.sTextId.c_str());
        // Hidden and Removed are child elements holding 1, and a skill without the flag has no
        // such element.
        if (skill.bHidden)
            Child(p, "Hidden")->SetText(1);
        if (skill.bRemoved)
            Child(p, "Removed")->SetText(1);
        for (const auto& [name, nStep] : skill.parents)
        {
            XMLElement* pParent = Child(p, "ParentSkills");
            pParent->SetAttribute("SkillList", name.c_str());
            pParent->SetAttribute("StepNeeded", nStep);
        }
        for (const std::string& filter : skill.filters)
            Child(p, "filter")->SetAttribute("name", filter.c_str());
        // The costs decide how many steps there are; the other step lists are matched by index and
        // may be shorter, while entries beyond the last cost are ignored. With costs {100, 200}
        // and one description, step two is written with its cost and without a TextDescID.
        for (size_t i = 0; i < skill.stepCosts.size(); ++i)
        {
            XMLElement* pStep = Child(p, "Step");
            pStep->SetAttribute("XpCost", skill.stepCosts[i]);
            if (i < skill.stepDescriptions.size() && !skill.stepDescriptions[i].empty())
                pStep->SetAttribute("TextDescID", skill.stepDescriptions[i].c_str());
            WriteGameplayModifier(pStep, i < skill.stepStatBonuses.size() ? skill.stepStatBonuses[i] : kNoValues,
                                  i < skill.stepModifiers.size() ? skill.stepModifiers[i] : kNoValues);
        }
    }
}

// Writes the text in one go and replaces an existing file directly, without the temporary file
// that the enciphered writers use. False for a null path, a file that cannot be opened, a short
// write or a failed close.
bool WriteText(const char* pPath, const std::string& text)
{
    // Binary mode keeps "\n" a single byte on Windows too, so the file holds exactly the bytes of
    // the string.
    std::FILE* pFile = pPath ? std::fopen(pPath, "wb") : nullptr;
    if (!pFile)
        return false;
    const bool bWritten = std::fwrite(text.data(), 1, text.size(), pFile) == text.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // because buffered bytes may reach the disk only at that moment.
    return std::fclose(pFile) == 0 && bWritten;
}
} // namespace

// Writes the whole world description as one document, section after section below the root. A
// section's element is written even when its list is empty, except for Filters; difficulties have
// no enclosing section at all. The document is saved only at the end, so the result covers the
// complete file.
bool WriteWorldDescription(const char* pPath, const SWorldDescriptionData& data)
{
    tinyxml2::XMLDocument doc;
    XMLElement* pRoot = doc.NewElement("WorldDescription");
    doc.InsertEndChild(pRoot);
    XMLElement* pCurves = Child(pRoot, "GlobalCurves");
    // The loop index ties three things together: the curve's enum value, its element name and its
    // place in aCurves. The three have to keep the same order.
    for (int i = 0; i < e_CurveCount; ++i)
    {
        XMLElement* p = Child(pCurves, GetGlobalCurveName(i));
        p->SetAttribute("AddValue", data.aCurves[i].fAddValue);
        p->SetAttribute("Power", data.aCurves[i].fPower);
        p->SetAttribute("Factor", data.aCurves[i].fFactor);
    }
    XMLElement* pCamp = Child(pRoot, "CampGlobalDesc");
    pCamp->SetAttribute("TimeNpcRespawnAfterDeath", data.fNpcRespawnTime);
    for (const SCampStepData& step : data.campSteps)
    {
        XMLElement* p = Child(pCamp, "LevelStep");
        p->SetAttribute("MaxLevel", step.nMaxLevel);
        // The end wave is optional; a step without one still limits the levels through MaxLevel.
        if (!step.sEndWave.empty())
            p->SetAttribute("EndWave", step.sEndWave.c_str());
    }
    // The difficulties sit directly below the root and carry neither name nor number, so their
    // order in the list is all that tells them apart.
    for (const SDifficultyModifiers& d : data.difficulties)
    {
        XMLElement* p = Child(pRoot, "DifficultyModifiers");
        p->SetAttribute("NpcLifePercentPerAdditionalPlayer", d.fNpcLifePercentPerAdditionalPlayer);
        p->SetAttribute("LifepercentPlayerAfterRevivedByAnotherPlayer", d.fLifePercentAfterRevive);
        p->SetAttribute("XPMultiplier", d.fXPMultiplier);
        p->SetAttribute("NpcResistanceMultiplier", d.fNpcResistanceMultiplier);
        p->SetAttribute("NpcDamageMultiplier", d.fNpcDamageMultiplier);
        p->SetAttribute("XPLossPercentPerDeath", d.fXPLossPercentPerDeath);
        p->SetAttribute("HUD_onPickableObjects", d.bHudOnPickableObjects);
    }
    if (!data.filters.empty())
    {
        XMLElement* pFilters = Child(pRoot, "Filters");
        for (const SFilterData& f : data.filters)
        {
            XMLElement* p = Child(pFilters, "filter");
            p->SetAttribute("name", f.sName.c_str());
            if (!f.sTextId.empty())
                p->SetAttribute("textID", f.sTextId.c_str());
            // Written for true and false alike, unlike the item and building flags that appear
            // only when set.
            p->SetAttribute("sharedFilter", f.bShared);
        }
    }
    WriteSkills(Child(pRoot, "Skills"), data.skills);
    XMLElement* pObjects = Child(pRoot, "Objects");
    for (const SItemData& item : data.items)
        WriteItem(Child(pObjects, "Object"), item);
    // Two sections of the same shape. The pairs hold pointers, so the building lists are not
    // copied into the temporary list, and each section is created even for an empty list.
    for (const auto& [pSection, list] : {std::pair{"Workshops", &data.workshops}, std::pair{"Defenses", &data.defenses}})
    {
        XMLElement* pList = Child(pRoot, pSection);
        for (const SBuildingData& building : *list)
            WriteBuilding(Child(pList, "Building"), building);
    }
    XMLElement* pRecipes = Child(pRoot, "Recipes");
    for (const SRecipeData& recipe : data.recipes)
        WriteRecipe(Child(pRecipes, "Recipe"), recipe);
    XMLElement* pSearch = Child(pRoot, "SearchObjects");
    // Search objects and the move objects and destructibles further down share one data type, but
    // each section writes only the fields that concern it; what is set in the others is dropped
    // without a message.
    for (const SWorldObjectData& o : data.searchObjects)
    {
        XMLElement* p = Child(pSearch, "SearchObject");
        p->SetAttribute("ID", o.sId.c_str());
        if (!o.sMesh.empty())
        {
            XMLElement* pMesh = Child(p, "Mesh3D");
            pMesh->SetAttribute("Mesh3D", o.sMesh.c_str());
            // The data holds at most one animation, so the count is 0 or 1, and AnimFile appears
            // only with a count of 1.
            pMesh->SetAttribute("AnimCount", o.sAnim.empty() ? 0 : 1);
            if (!o.sAnim.empty())
                pMesh->SetAttribute("AnimFile", o.sAnim.c_str());
        }
        if (!o.bones.empty())
        {
            XMLElement* pBones = Child(p, "Bones");
            for (const auto& [sKind, sBone] : o.bones)
                Child(pBones, sKind.c_str())->SetText(sBone.c_str());
        }
        for (const std::string& sBone : o.lightBones)
            Child(p, "Light")->SetAttribute("bone", sBone.c_str());
        // The loop sound decides whether there is an alarm. End sound, stop sound and light bone
        // are extras to it and are not written on their own.
        if (!o.sAlarmLoop.empty())
        {
            XMLElement* pAlarm = Child(p, "Alarm");
            pAlarm->SetAttribute("loopSound", o.sAlarmLoop.c_str());
            if (!o.sAlarmEnd.empty())
                pAlarm->SetAttribute("endSound", o.sAlarmEnd.c_str());
            if (!o.sAlarmStop.empty())
                pAlarm->SetAttribute("stopSound", o.sAlarmStop.c_str());
            if (!o.sAlarmLightBone.empty())
                pAlarm->SetAttribute("lightBone", o.sAlarmLightBone.c_str());
        }
    }
    XMLElement* pMove = Child(pRoot, "MoveObjects");
    for (const SWorldObjectData& o : data.moveObjects)
    {
        XMLElement* p = Child(pMove, "MoveObject");
        p->SetAttribute("ID", o.sId.c_str());
        // Info is written for every move object, with whatever player count and speed the data
        // holds.
        XMLElement* pInfo = Child(p, "Info");
        pInfo->SetAttribute("PlayersCount", o.nPlayers);
        pInfo->SetAttribute("Speed", o.fSpeed);
        // A noise radius without a loop sound still needs the element. Once it exists the radius
        // is written even when it is 0, so a sound that draws nobody has an explicit aggroRadius
        // of 0.
        if (!o.sLoopSound.empty() || o.nNoiseRadius != 0)
        {
            XMLElement* pSound = Child(p, "Sound");
            if (!o.sLoopSound.empty())
                pSound->SetAttribute("loop", o.sLoopSound.c_str());
            pSound->SetAttribute("aggroRadius", o.nNoiseRadius);
        }
    }
    XMLElement* pLoot = Child(pRoot, "loot_lists");
    for (const CLootList& list : data.lootLists)
    {
        XMLElement* p = Child(pLoot, "loot_list");
        p->SetAttribute("name", list.sName.c_str());
        // A level range holds two independent lists: dropRateStat entries pair a number of objects
        // with a rate, and object entries give each object its own rate and stack range. The rates
        // are written as they stand, without a check of their sum.
        for (const SLootLevel& level : list.levels)
        {
            XMLElement* pLevel = Child(p, "loot_level");
            pLevel->SetAttribute("min", level.nMin);
            pLevel->SetAttribute("max", level.nMax);
            for (const SLootCount& count : level.counts)
            {
                XMLElement* pCount = Child(pLevel, "dropRateStat");
                pCount->SetAttribute("nbObjects", count.nObjects);
                pCount->SetAttribute("dropRate", count.fDropRate);
            }
            for (const SLootObject& object : level.objects)
            {
                XMLElement* pObject = Child(pLevel, "object");
                pObject->SetAttribute("name", object.sName.c_str());
                pObject->SetAttribute("dropRate", object.fDropRate);
                pObject->SetAttribute("stackMin", object.nStackMin);
                pObject->SetAttribute("stackMax", object.nStackMax);
            }
        }
    }
    XMLElement* pSounds = Child(pRoot, "sound_environments");
    for (const SSoundEnvironmentData& e : data.soundEnvironments)
    {
        XMLElement* p = Child(pSounds, "sound_environment");
        p->SetAttribute("name", e.sName.c_str());
        // Day and night have their own loop and music, but volume and random sounds exist once in
        // the data and are written into both halves. Reading the file back therefore gives two
        // copies of them.
        WriteSetting(Child(p, "day"), e.sDayLoop, e.fLoopVolume, e.nDayMusic, e.randomSounds);
        WriteSetting(Child(p, "night"), e.sNightLoop, e.fLoopVolume, e.nNightMusic, e.randomSounds);
    }
    XMLElement* pDestructibles = Child(pRoot, "DestructibleObjects");
    for (const SWorldObjectData& o : data.destructibles)
    {
        XMLElement* p = Child(pDestructibles, "Destructible");
        p->SetAttribute("ID", o.sId.c_str());
        if (!o.sMesh.empty())
        {
            XMLElement* pMesh = Child(p, "Mesh3D");
            pMesh->SetAttribute("Mesh3D", o.sMesh.c_str());
            // Written even when empty, in contrast to the search objects, which leave AnimFile
            // out.
            pMesh->SetAttribute("Anim", o.sAnim.c_str());
        }
        if (!o.sLootList.empty())
            Child(p, "LootList")->SetAttribute("name", o.sLootList.c_str());
        // Health or armor above 0 creates the element; a reduced damage alone does not. With
        // health 0 and armor 5 it holds Armor and ReducedDamage but no BaseValue, which leaves the
        // base health to the reader's default.
        if (o.fBaseHealth > 0.0f || o.fArmor > 0.0f)
        {
            XMLElement* pHealth = Child(p, "Health");
            if (o.fBaseHealth > 0.0f)
                pHealth->SetAttribute("BaseValue", o.fBaseHealth);
            pHealth->SetAttribute("Armor", o.fArmor);
            pHealth->SetAttribute("ReducedDamage", o.fReducedDamage);
        }
        // The damage decides whether the object explodes: radii and stopping power are written
        // only together with a damage above 0.
        if (o.fBlastDamage > 0.0f)
        {
            XMLElement* pBlast = Child(p, "Explosion");
            pBlast->SetAttribute("Damage", o.fBlastDamage);
            pBlast->SetAttribute("RadiusDamageMax", o.fBlastRadiusMax);
            pBlast->SetAttribute("RadiusDamage0", o.fBlastRadius0);
            pBlast->SetAttribute("StoppingPower", o.fBlastStoppingPower);
        }
        // The height has to be above 0 to count as given, so an explicit 0 cannot be expressed
        // here.
        if (o.fAimLockHeight > 0.0f)
            Child(p, "AimLock")->SetAttribute("Height", o.fAimLockHeight);
        for (const auto& [sBone, sType] : o.effects)
        {
            XMLElement* pEffect = Child(p, "FX");
            pEffect->SetAttribute("Bone", sBone.c_str());
            pEffect->SetAttribute("FXType", sType.c_str());
        }
    }
    XMLElement* pWaves = Child(pRoot, "CampAttackWaves");
    for (const SWaveData& w : data.waves)
    {
        XMLElement* p = Child(pWaves, "WavesNpc");
        p->SetAttribute("ID", w.sId.c_str());
        p->SetAttribute("startDuration", w.fStartDuration);
        p->SetAttribute("duration", w.fDuration);
        // Each pair is one entry of the wave, and the same name may be listed repeatedly. The
        // building is optional and left out when it is empty.
        for (const auto& [name, building] : w.npcs)
        {
            XMLElement* pNpc = Child(p, "WaveNpcDesc");
            pNpc->SetAttribute("name", name.c_str());
            if (!building.empty())
                pNpc->SetAttribute("building", building.c_str());
        }
    }
    return SaveCipheredXML(pPath, doc);
}

// Writes the moves in list order. Sides, animations and distances are written for every move,
// while the mover animation, the interpolation time and the two animation set names appear only
// when they are given.
bool WriteFinishMoves(const char* pPath, const std::vector<SFinishMoveData>& moves)
{
    tinyxml2::XMLDocument doc;
    XMLElement* pRoot = doc.NewElement("FinishMoves");
    doc.InsertEndChild(pRoot);
    for (const SFinishMoveData& m : moves)
    {
        XMLElement* p = Child(pRoot, "finishMove");
        p->SetAttribute("side", m.sSide.c_str());
        p->SetAttribute("animPerso", m.nAnimPerso);
        p->SetAttribute("animZombie", m.nAnimZombie);
        p->SetAttribute("startDist", m.fStartDist);
        p->SetAttribute("endDist", m.fEndDist);
        // Animation numbers start at 0, so only a negative one means "none". The interpolation
        // time below differs: there 0 also counts as not given.
        if (m.nAnimMoverPerso >= 0)
            p->SetAttribute("animMoverPerso", m.nAnimMoverPerso);
        if (m.fInterpolTime > 0.0f)
            p->SetAttribute("interpolTime", m.fInterpolTime);
        if (!m.sComboSet.empty())
            p->SetAttribute("MeleeComboAnimSet", m.sComboSet.c_str());
        if (!m.sFinishMoveSet.empty())
            p->SetAttribute("FinishMoveAnimSet", m.sFinishMoveSet.c_str());
    }
    return SaveCipheredXML(pPath, doc);
}

// Writes one character's look: the fixed parts first, then the lists of textures and accessories.
// The fixed elements are written even when their strings are empty, so a reader finds each of
// them.
bool WritePersoApparence(const char* pPath, const SPersoApparenceData& data)
{
    tinyxml2::XMLDocument doc;
    XMLElement* pRoot = doc.NewElement("PersoApparence");
    doc.InsertEndChild(pRoot);
    Child(pRoot, "Mesh")->SetAttribute("file", data.sMesh.c_str());
    Child(pRoot, "Anim")->SetAttribute("file", data.sAnim.c_str());
    XMLElement* pMover = Child(pRoot, "Mover");
    pMover->SetAttribute("mesh", data.sMoverMesh.c_str());
    pMover->SetAttribute("anim", data.sMoverAnim.c_str());
    Child(pRoot, "CharacterType")->SetText(data.sCharacterType.c_str());
    // Each list names the texture it concerns in originalName and holds its textures as children
    // in list order.
    for (const SPersoApparenceData::STextureList& list : data.textureLists)
    {
        XMLElement* p = Child(pRoot, "TextureList");
        p->SetAttribute("type", list.sType.c_str());
        p->SetAttribute("originalName", list.sOriginalName.c_str());
        for (const std::string& texture : list.textures)
            Child(p, "Texture")->SetAttribute("file", texture.c_str());
    }
    // Accessories are grouped by type, and each one carries textures of its own, apart from the
    // body's texture lists above.
    for (const auto& [type, accessories] : data.accessoryLists)
    {
        XMLElement* p = Child(pRoot, "AccessoryList");
        p->SetAttribute("type", type.c_str());
        for (const SPersoApparenceData::SAccessory& accessory : accessories)
        {
            XMLElement* pAccessory = Child(p, "Accessory");
            pAccessory->SetAttribute("file", accessory.sFile.c_str());
            for (const std::string& texture : accessory.textures)
                Child(pAccessory, "Texture")->SetAttribute("file", texture.c_str());
        }
    }
    return SaveCipheredXML(pPath, doc);
}

// Writes only an index: each entry names a character's file, and the content of those files is not
// touched here.
bool WriteCharactersCusto(const char* pPath, const std::vector<std::string>& files)
{
    tinyxml2::XMLDocument doc;
    XMLElement* pRoot = doc.NewElement("CharactersCusto");
    doc.InsertEndChild(pRoot);
    for (const std::string& file : files)
        Child(pRoot, "Character")->SetAttribute("file", file.c_str());
    return SaveCipheredXML(pPath, doc);
}

bool WriteAchievementsInfo(const char* pPath, const std::vector<SAchievementData>& achievements)
{
    tinyxml2::XMLDocument doc;
    XMLElement* pRoot = doc.NewElement("AchievementInfo");
    doc.InsertEndChild(pRoot);
    for (const SAchievementData& a : achievements)
    {
        XMLElement* p = Child(pRoot, "Achievement");
        p->SetAttribute("ID", a.sId.c_str());
        // A value of 0 is written; a negative one means that the achievement has no value and
        // leaves the attribute out.
        if (a.nValue >= 0)
            p->SetAttribute("Value", a.nValue);
        // Requirements are identifiers only, one element each, and are not checked against the
        // achievements in the list.
        for (const std::string& requirement : a.requirements)
            Child(p, "Requirement")->SetAttribute("ID", requirement.c_str());
    }
    return SaveCipheredXML(pPath, doc);
}

namespace
{
// Copies a generic element tree into the document: name, attributes, text, then the children by
// recursion, so their nesting and order stay as in the data. The data brings the names itself, so
// each has to be a valid XML name, and the recursion goes as deep as the tree is nested.
void AddQuestElement(XMLElement* pParent, const SQuestElementData& element)
{
    XMLElement* p = Child(pParent, element.sName.c_str());
    for (const auto& [sName, sValue] : element.attributes)
        p->SetAttribute(sName.c_str(), sValue.c_str());
    // An element may have both text and children; the text then stands before the children.
    if (!element.sText.empty())
        p->SetText(element.sText.c_str());
    for (const SQuestElementData& child : element.children)
        AddQuestElement(p, child);
}
} // namespace

// Writes the quests grouped by the character who gives them, then the links within a camp. The
// quests are generic trees, so this function fixes only the outer elements and leaves the quest
// format to the data.
bool WriteQuestsList(const char* pPath, const std::vector<SQuestGiverData>& givers,
                     const std::vector<SQuestElementData>& intraCampLinks)
{
    tinyxml2::XMLDocument doc;
    XMLElement* pRoot = doc.NewElement("QuestsList");
    doc.InsertEndChild(pRoot);
    for (const SQuestGiverData& giver : givers)
    {
        XMLElement* pGiver = Child(pRoot, "QuestNpcGivers");
        pGiver->SetAttribute("QuestNPCGiverID", giver.sGiver.c_str());
        for (const SQuestElementData& quest : giver.quests)
            AddQuestElement(pGiver, quest);
    }
    // The links element is left out when there are none, while a giver is written even without
    // quests.
    if (!intraCampLinks.empty())
    {
        XMLElement* pLinks = Child(pRoot, "QuestsIntraCamp");
        for (const SQuestElementData& link : intraCampLinks)
            AddQuestElement(pLinks, link);
    }
    return SaveCipheredXML(pPath, doc);
}

bool WriteWeaponAnimSets(const char* pPath, const std::vector<SWeaponAnimSet>& sets)
{
    tinyxml2::XMLDocument doc;
    XMLElement* pRoot = doc.NewElement("WeaponAnimSets");
    doc.InsertEndChild(pRoot);
    for (const SWeaponAnimSet& s : sets)
    {
        XMLElement* p = Child(pRoot, "AnimSet");
        p->SetAttribute("name", s.sName.c_str());
        // Pairs each attribute name of the file with its field; a new animation needs one more row
        // here. All rows are written whatever their value, so a negative number reaches the file
        // as it is.
        const std::pair<const char*, int32_t> values[] = {
            {"static", s.nStatic},
            {"walk", s.nWalk},
            {"run", s.nRun},
            {"rush", s.nRush},
            {"customize", s.nCustomize},
            {"aimFrontUpDown_3A", s.nAimFrontUpDown},
            {"aimMove_F_FL_L_BL_B_BR_R_FR_8A", s.nAimMove},
            {"shootMiddle_3A", s.nShootMiddle},
            {"shootUp_3A", s.nShootUp},
            {"shootDown_3A", s.nShootDown},
            {"aimTurnRight_Left_2A", s.nAimTurnRightLeft},
            {"reload", s.nReload},
            {"draw_2A", s.nDraw},
            {"bow_ShootStart_3A", s.nBowShootStart},
            {"bow_ShootLoop_3A", s.nBowShootLoop},
            {"javelin_AimStart_3A", s.nJavelinAimStart},
        };
        for (const auto& [pName, nValue] : values)
            p->SetAttribute(pName, nValue);
    }
    return SaveCipheredXML(pPath, doc);
}

// Writes the combo sets with their attacks. For each attack the params, timers, npc_position and
// hit elements are written in full, while follow-ups and the timer reset appear only when the
// attack has them.
bool WriteMeleeCombos(const char* pPath, const std::vector<SComboSet>& sets)
{
    // Indexed by the attack's press type, so the order has to match the numbering of that field.
    static constexpr const char* kPressTypes[] = {"SHORT_PRESS", "LONG_PRESS", "SHORT_LONG_PRESS"};
    tinyxml2::XMLDocument doc;
    XMLElement* pRoot = doc.NewElement("MeleeCombos");
    doc.InsertEndChild(pRoot);
    for (const SComboSet& set : sets)
    {
        XMLElement* pSet = Child(pRoot, "ComboSet");
        pSet->SetAttribute("name", set.sName.c_str());
        for (const SComboAttack& a : set.attacks)
        {
            XMLElement* pAttack = Child(pSet, "attack");
            XMLElement* pParams = Child(pAttack, "params");
            pParams->SetAttribute("type", a.sType.c_str());
            pParams->SetAttribute("anim", a.nAnim);
            pParams->SetAttribute("animMover", a.nAnimMover);
            // Keeps the index inside the table: 1 gives "LONG_PRESS", while 3 or -1 falls back to
            // entry 0, "SHORT_PRESS".
            pParams->SetAttribute("pressType", kPressTypes[a.nPressType >= 0 && a.nPressType <= 2 ? a.nPressType : 0]);
            pParams->SetAttribute("runAttack", a.bRunAttack);
            pParams->SetAttribute("rushAttack", a.bRushAttack);
            // An attack may have several follow-up animations, each with its own time window. They
            // are written whatever nFollowKind says, which only governs the follow_type element
            // below.
            for (const SComboFollowAnim& f : a.followAnims)
            {
                XMLElement* p = Child(pAttack, "follow_anim");
                p->SetAttribute("anim", f.nAnim);
                p->SetAttribute("startTime", f.fStartTime);
                p->SetAttribute("endTime", f.fEndTime);
            }
            // The type name counts only when the attack follows by type; a name left over under
            // another kind is not written.
            if (a.nFollowKind == e_FollowAttackType && !a.sFollowType.empty())
                Child(pAttack, "follow_type")->SetAttribute("type", a.sFollowType.c_str());
            XMLElement* pTimers = Child(pAttack, "timers");
            pTimers->SetAttribute("comboTime", a.fComboTime);
            pTimers->SetAttribute("AngleCorrectionTime", a.fAngleCorrectionTime);
            pTimers->SetAttribute("CanRunTime", a.fCanRunTime);
            XMLElement* pPosition = Child(pAttack, "npc_position");
            pPosition->SetAttribute("distMin", a.fDistMin);
            pPosition->SetAttribute("distMax", a.fDistMax);
            pPosition->SetAttribute("angleBase", a.fAngleBase);
            pPosition->SetAttribute("angleDelta", a.fAngleDelta);
            XMLElement* pHit = Child(pAttack, "hit");
            pHit->SetAttribute("startTime", a.fHitStartTime);
            pHit->SetAttribute("endTime", a.fHitEndTime);
            pHit->SetAttribute("stoppingPowerScale", a.fStoppingPowerScale);
            pHit->SetAttribute("penetrationPowerScale", a.fPenetrationPowerScale);
            pHit->SetAttribute("damageScale", a.fDamageScale);
            pHit->SetAttribute("removeHelmet", a.bRemoveHelmet);
            pHit->SetAttribute("staminaMultiplier", a.fStaminaMultiplier);
            // An empty element: its presence alone is the flag, so it needs no attribute.
            if (a.bResetComboTimer)
                Child(pAttack, "reset_combo_timer");
        }
    }
    return SaveCipheredXML(pPath, doc);
}

// Writes one "<name>:<value>" line for each tuning entry, in table order and under its full name,
// which is the form that CFileVar::Load reads. The values come from the caller's array and not
// from the table, which supplies only the names.
bool WriteTuningFile(const char* pPath, const float (&afValues)[157])
{
    std::string text;
    char line[640];
    // The loop runs to kCount while the array's size is written out in the signature, so the two
    // have to change together.
    for (int i = 0; i < CFileVar::kCount; ++i)
    {
        // %g keeps six significant digits and drops trailing zeros: 0.5 is written as 0.5, 1234567
        // as 1.23457e+06. A value with more digits comes back slightly rounded.
        std::snprintf(line, sizeof(line), "%s:%g\n", CFileVar::GetName(i), static_cast<double>(afValues[i]));
        text += line;
    }
    return WriteText(pPath, text);
}

// Writes the text identifiers as a C header, one #define for each pair in list order. Names are
// taken over as they are, so each has to be a valid macro name and appear once.
bool WriteTextHeader(const char* pPath, const std::vector<std::pair<std::string, int32_t>>& names)
{
    std::string text;
    char line[320];
    for (const auto& [name, nId] : names)
    {
        // The cast gives the bit pattern of the number in hexadecimal without a sign: 26 becomes
        // 0x1A and -1 becomes 0xFFFFFFFF.
        std::snprintf(line, sizeof(line), "#define %s 0x%X\n", name.c_str(), static_cast<unsigned>(nId));
        text += line;
    }
    return WriteText(pPath, text);
}
