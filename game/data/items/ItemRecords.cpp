/*
 * Reads one object of the game database from its XML element and answers questions about the
 * finished record. Loading has two passes: ReadObjectRecord keeps references to other objects as
 * names, and ResolveObjectReferences later turns them into object indexes, which needs the
 * database to hold the named objects by then. The compatibility tests work from those indexes, so
 * they find nothing before the second pass. A missing optional part is mostly reported and left
 * out, while a few required values make the read fail.
 */
#include "game/data/items/ItemRecords.h"

#include "game/data/database/DataMessage.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/combat/MeleeCombos.h"
#include "game/data/database/NameTables.h"
#include "game/data/database/RecordReading.h"
#include "game/data/database/StringId.h"
#include "game/data/database/TextTable.h"
#include "game/data/combat/WeaponAnimSets.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>

namespace
{
using tinyxml2::XMLElement;

// The position in this array is the skill kind that ParseSkillKind returns, so the order matters.
// The count must match the names: a larger kSkillKindCount would leave null entries that are then
// passed to strcmp.
constexpr const char* kSkillNames[kSkillKindCount] = {
    "ID_SKILL_RIFLE_EXPERT",       "ID_SKILL_HANDGUN_EXPERT",   "ID_SKILL_RIFLE_CRAFTING",
    "ID_SKILL_POULTICE_CRAFTING",  "ID_SKILL_MEDIKIT_CRAFTING", "ID_SKILL_PICKLOCK_EXPERT"};

using recordreading::DatabaseFilters;
using recordreading::SpriteId;
using recordreading::TextId;

// The query writes only when the attribute exists and parses, so f keeps its earlier value,
// normally the default of the record. The long runs of calls below rely on this instead of testing
// each attribute.
void Float(const XMLElement* p, const char* pName, float& f)
{
    p->QueryFloatAttribute(pName, &f);
}

void Int(const XMLElement* p, const char* pName, int32_t& n)
{
    p->QueryIntAttribute(pName, &n);
}

void Bool(const XMLElement* p, const char* pName, bool& b)
{
    ReadBoolAttribute(p, pName, b);
}

// An element the data always gives with that part, here without it: reported and left out.
void Missing(const char* pRecord, const char* pElement, const char* pPart)
{
    recordreading::ReportMissing("Object", pRecord, pElement, pPart);
}

// The text of the element as a decimal float; false (reported) without text.
bool ElementFloat(const XMLElement* p, const char* pRecord, float& fValue)
{
    const char* pText = p->GetText();
    if (!pText)
    {
        Missing(pRecord, p->Name(), "text");
        return false;
    }
    // atof reads the leading number and ignores the rest, so "2.5 x" gives 2.5. Text that does not
    // begin with a number gives 0 without a report.
    fValue = static_cast<float>(std::atof(pText));
    return true;
}

// Maps a weapon type to the index of the player stat for its damage; several types share a stat,
// for example 3 and 4 both give 31. Types without a case, such as 10, give -1. The results index
// the same list that GetPlayerStatName walks, so a change in the order of the stats has to be
// followed here.
int32_t DamageStatOfWeaponType(int32_t nType)
{
    switch (nType)
    {
    case 1:
    case 2: return 30;
    case 3:
    case 4: return 31;
    case 5:
    case 6: return 33;
    case 7: return 32;
    case 8: return 29;
    case 9: return 28;
    case 13:
    case 14:
    case 15: return 34;
    default: return -1;
    }
}

// Appends the names with index -1, which ResolveList fills in later. The list is not cleared, so
// reading into a used record would add the entries a second time.
void ReadCompatibleList(std::vector<SCompatibleEntry>& list, const XMLElement* pParent, const char* pChild,
                        const char* pRecord)
{
    for (const XMLElement* p = pParent->FirstChildElement(pChild); p; p = p->NextSiblingElement(pChild))
    {
        const char* pName = p->Attribute("ObjectList");
        if (!pName)
            Missing(pRecord, pChild, "ObjectList");
        else
            list.push_back(SCompatibleEntry{pName, -1});
    }
}

// Takes two elements: pWeapon for the child elements such as type, bones and lists, and pValues,
// its "WeaponValues" child, for the attributes. The caller makes sure that neither is null.
void ReadWeaponValues(SWeaponValues& w, const XMLElement* pWeapon, const XMLElement* pValues, const char* pRecord)
{
    if (const XMLElement* pType = pWeapon->FirstChildElement("WeaponType"))
    {
        w.nWeaponType = ParseWeaponType(pType->GetText());
        w.nDamageStat = DamageStatOfWeaponType(w.nWeaponType);
    }
    // Has to follow the WeaponType step, because a stat named here replaces the one derived from
    // the type. A name that matches no player stat leaves the derived one in place, without a
    // message.
    if (const XMLElement* pStat = pWeapon->FirstChildElement("DamageSkillName"))
    {
        const char* pText = pStat->GetText();
        if (!pText)
            Missing(pRecord, "DamageSkillName", "text");
        for (int i = 0; pText && i < kPlayerStatCount; ++i)
            if (!std::strcmp(pText, GetPlayerStatName(i)))
            {
                w.nDamageStat = i;
                break;
            }
    }
    const XMLElement* v = pValues;
    Float(v, "MeleeDamage", w.fMeleeDamage);
    Float(v, "FireDamageMultiplier", w.fFireDamageMultiplier);
    Float(v, "ExplosiveDamageMultiplier", w.fExplosiveDamageMultiplier);
    Bool(v, "AutoFire", w.bAutoFire);
    Float(v, "NoiseMultiplier", w.fNoiseMultiplier);
    Float(v, "DeploymentTime", w.fDeploymentTime);
    Float(v, "ScatteringAngle", w.fScatteringAngle);
    Float(v, "TimeBetweenBullets", w.fTimeBetweenBullets);
    Bool(v, "IsCuttingWeapon", w.bCuttingWeapon);
    Int(v, "MagazineCapacity", w.nMagazineCapacity);
    Float(v, "ReloadingTime", w.fReloadingTime);
    Float(v, "MaxAimDist", w.fMaxAimDist);
    Float(v, "DurabilityModifier", w.fDurabilityModifier);
    Float(v, "DOTTime", w.fDOTTime);
    Float(v, "DOT", w.fDOT);
    Float(v, "CombustibleConsumptionPerSecond", w.fFuelPerSecond);
    Int(v, "NbMaxCombustibleVolume", w.nMaxFuelVolume);
    w.nFuelType = ParseCombustible(v->Attribute("CombustibleType"));
    Float(v, "CombustibleConsumptionPerShot", w.fFuelPerShot);
    Float(v, "StoppingPowerMultiplier", w.fStoppingPowerMultiplier);
    Float(v, "MeleeStoppingPower", w.fMeleeStoppingPower);
    Float(v, "MeleePenetrationPower", w.fMeleePenetrationPower);
    Float(v, "PenetrationMultiplier", w.fPenetrationMultiplier);
    // An absent attribute is reported and keeps the default, whereas a present one without a
    // loaded animation set table gives index 0. That table therefore has to exist before objects
    // are read.
    if (const char* pAnimSet = v->Attribute("AnimSet"))
        w.nAnimSet = CWeaponAnimSetsXML::Get() ? CWeaponAnimSetsXML::Get()->FindAnimSetIndex(pAnimSet) : 0;
    else
        Missing(pRecord, "WeaponValues", "AnimSet");
    const char* pCombo = v->Attribute("MeleeComboAnimSet");
    // Unlike AnimSet, a missing combo attribute is not reported: it selects set 0, as does a
    // missing combo table.
    w.nMeleeComboSet = pCombo && CMeleeCombosXML::Get() ? CMeleeCombosXML::Get()->FindComboSetIndex(pCombo) : 0;
    if (const char* pFinish = v->Attribute("FinishMoveAnimSet"))
        w.nFinishMoveSet = static_cast<int32_t>(HashStringId(pFinish));
    Float(v, "MeleeStamina", w.fMeleeStamina);
    Bool(v, "NeedAmmo", w.bNeedAmmo);
    Float(v, "MineExplodeRadius", w.fMineExplodeRadius);
    Float(v, "MineDetectRadius", w.fMineDetectRadius);
    Float(v, "MineNpcDamage", w.fMineNpcDamage);
    Float(v, "MinePersoDamage", w.fMinePersoDamage);
    Float(v, "MineStoppingPower", w.fMineStoppingPower);
    Float(v, "MinePenetrationPower", w.fMinePenetrationPower);
    // The test keeps the record's default when the attribute is absent, since the assignment would
    // otherwise replace it with the result of a failed lookup.
    if (v->Attribute("ExplosionSoundID"))
        w.nExplosionSound = TextId(v, "ExplosionSoundID");
    if (const XMLElement* a = v->FirstChildElement("AccurateShootValues"))
    {
        Float(a, "DisplayTime", w.fAccurateDisplayTime);
        Float(a, "CursorSpeed", w.fAccurateCursorSpeed);
        Float(a, "PercentAccurateShoot", w.fPercentAccurateShoot);
        Float(a, "PercentBadShoot", w.fPercentBadShoot);
        Float(a, "CriticDamageMultiplier", w.fCriticDamageMultiplier);
        Float(a, "CriticStoppingPowerMultiplier", w.fCriticStoppingPowerMultiplier);
        Float(a, "RecoilTime", w.fRecoilTime);
        Float(a, "CriticPenetrationMultiplier", w.fCriticPenetrationMultiplier);
    }
    // Counts only the bones accepted, up to two. With three elements of which the first lacks its
    // matrix, the second and third fill entries 0 and 1.
    int nBones = 0;
    for (const XMLElement* p = pWeapon->FirstChildElement("Weapon3DBone"); p && nBones < 2;
         p = p->NextSiblingElement("Weapon3DBone"))
    {
        const char* pMatrix = p->Attribute("matrix");
        if (!pMatrix)
        {
            Missing(pRecord, "Weapon3DBone", "matrix");
            continue;
        }
        SWeapon3DBone& bone = w.aBones[nBones++];
        // Updated for each accepted bone, so a weapon without one keeps the default count.
        w.nBoneCount = nBones;
        bone.nBone = FindWeapon3DBone(p->Attribute("name"));
        char* pEnd = nullptr;
        const char* pAt = pMatrix;
        for (float& f : bone.afMatrix)
        {
            // strtof skips leading white space and sets pEnd just past the number, where the next
            // one starts. When nothing can be read pEnd equals pAt and the loop ends: for "1 0 0"
            // the first three values are stored, the fourth becomes 0 from the failed read, and
            // those after it keep their defaults. A comma also ends the reading, so the numbers
            // must be separated by white space alone.
            f = std::strtof(pAt, &pEnd);
            if (pEnd == pAt)
                break;
            pAt = pEnd;
        }
    }
    ReadCompatibleList(w.compatibleAmmunition, pWeapon, "CompatibleAmmunitionList", pRecord);
    ReadCompatibleList(w.compatibleModules, pWeapon, "CompatibleModuleList", pRecord);
    if (const XMLElement* s = pWeapon->FirstChildElement("MeleeSound"))
    {
        // The order is fixed: lowest and highest id of the normal hit sounds, then the same pair
        // for critical hits.
        w.anMeleeHitSounds[0] = TextId(s, "normalHit_Id_min");
        w.anMeleeHitSounds[1] = TextId(s, "normalHit_Id_max");
        w.anMeleeHitSounds[2] = TextId(s, "criticHit_Id_min");
        w.anMeleeHitSounds[3] = TextId(s, "criticHit_Id_max");
    }
}

void ReadAmmunitionValues(SAmmunitionValues& a, const XMLElement* pAmmo, const char* pRecord)
{
    // Only the first DamageType of the first list is used; further ones have no effect.
    if (const XMLElement* pList = pAmmo->FirstChildElement("DamageTypeList"))
        if (const XMLElement* pType = pList->FirstChildElement("DamageType"))
        {
            if (pType->GetText())
                a.nDamageType = ParseDamageType(pType->GetText());
            else
                Missing(pRecord, "DamageType", "text");
        }
    if (const XMLElement* pType = pAmmo->FirstChildElement("AmmoType"))
    {
        if (pType->Attribute("Type"))
            a.nAmmoType = ParseAmmoType(pType->Attribute("Type"));
        else
            Missing(pRecord, "AmmoType", "Type");
        // A missing Category is accepted silently and keeps the default, unlike a missing Type.
        if (pType->Attribute("Category"))
            a.nAmmoCategory = ParseAmmoCategory(pType->Attribute("Category"));
    }
    if (const XMLElement* v = pAmmo->FirstChildElement("AmmunitionValues"))
    {
        Float(v, "Damage", a.fDamage);
        Float(v, "ExplosiveDamage", a.fExplosiveDamage);
        Float(v, "Noise", a.fNoise);
        Float(v, "DOTTime", a.fDOTTime);
        Float(v, "DOT", a.fDOT);
        Float(v, "ExplosiveRadius", a.fExplosiveRadius);
        Float(v, "StoppingPower", a.fStoppingPower);
        Int(v, "NumberOfProjectiles", a.nProjectiles);
        Float(v, "ProjectileSpeed", a.fProjectileSpeed);
        Float(v, "PenetrationPower", a.fPenetrationPower);
        Float(v, "PercentCanBeLoot", a.fPercentCanBeLoot);
        Float(v, "ProjectileLength", a.fProjectileLength);
        Float(v, "AnimalTransformPercent100", a.fAnimalTransformPercent);
        Int(v, "NumberOfPhysicObjects", a.nPhysicObjects);
        Float(v, "DelayTime", a.fDelayTime);
        Float(v, "BaitRange", a.fBaitRange);
        Float(v, "Health", a.fHealth);
        Float(v, "LifeTime", a.fLifeTime);
        // As with the weapon's explosion sound, each sound is looked up only when given, so an
        // absent one keeps its default.
        if (v->Attribute("ExplosionSoundID"))
            a.nExplosionSound = TextId(v, "ExplosionSoundID");
        if (v->Attribute("BounceSoundIDMin"))
            a.nBounceSoundMin = TextId(v, "BounceSoundIDMin");
        if (v->Attribute("BounceSoundIDMax"))
            a.nBounceSoundMax = TextId(v, "BounceSoundIDMax");
    }
}

// The kind and class from the kind elements, first match wins.
void ReadKind(SObjectRecord& r, const XMLElement* e)
{
    const char* pRecord = r.sId.c_str();
    // The weapon test comes first and returns, so an object that also has an "Ammunition" child is
    // still a weapon.
    if (const XMLElement* pWeapon = e->FirstChildElement("Weapon"))
    {
        r.nKind = e_ItemWeapon;
        r.nClass = e_ClassWeapon;
        // Without this child nothing below "Weapon" is read, neither type nor compatibility lists,
        // yet the object remains a weapon with default values.
        if (const XMLElement* pValues = pWeapon->FirstChildElement("WeaponValues"))
            ReadWeaponValues(r.weapon, pWeapon, pValues, pRecord);
        return;
    }
    if (const XMLElement* pAmmo = e->FirstChildElement("Ammunition"))
    {
        r.nKind = e_ItemAmmunition;
        r.nClass = e_ClassAmmunition;
        ReadAmmunitionValues(r.ammunition, pAmmo, pRecord);
        return;
    }
    if (const XMLElement* pModule = e->FirstChildElement("WeaponModule"))
    {
        r.nKind = e_ItemWeaponModule;
        r.nClass = e_ClassEquipment;
        r.nModuleType = ParseModuleType(pModule->Attribute("ModuleType"));
        ReadWeaponModifierValues(r.module, pModule);
        return;
    }
    // Does not return at once as the branches above do, because a pet may also carry armor: the
    // Armor branch then changes the kind to armor, and the pet name stays in the record.
    const XMLElement* pPet = e->FirstChildElement("Pet");
    if (pPet)
    {
        r.nKind = e_ItemPet;
        r.nClass = e_ClassEquipment;
        if (const char* pName = pPet->Attribute("name"))
            r.sPetName = pName;
    }
    if (const XMLElement* pArmor = e->FirstChildElement("Armor"))
    {
        r.nKind = e_ItemArmor;
        r.nClass = e_ClassEquipment;
        ReadGameplayModifier(r.armor, pArmor);
        return;
    }
    // A pet without armor ends here and keeps its kind, so the table below is not consulted for
    // it.
    if (pPet)
        return;
    struct SKindElement
    {
        const char* pName;
        int32_t nKind;
        int32_t nClass;
    };
    // The order of the rows is the priority, not the order of the elements in the XML: an object
    // with both "Heal" and "Food" becomes food. Building, Defense and Trap share one kind and
    // differ only in class, so code that must tell them apart has to look at nClass.
    static constexpr SKindElement kKinds[] = {
        {"Potion", e_ItemPotion, e_ClassConsumable},   {"Container", e_ItemContainer, e_ClassOther},
        {"Tool", e_ItemTool, e_ClassOther},            {"Light", e_ItemLight, e_ClassEquipment},
        {"Backpack", e_ItemBackpack, e_ClassEquipment}, {"Food", e_ItemFood, e_ClassConsumable},
        {"Heal", e_ItemHeal, e_ClassConsumable},       {"Building", e_ItemBuildingPiece, e_ClassBuilding},
        {"Defense", e_ItemBuildingPiece, e_ClassDefense}, {"Trap", e_ItemBuildingPiece, e_ClassTrap},
        {"Smouldering", e_ItemSmouldering, e_ClassOther}};
    for (const SKindElement& k : kKinds)
        if (const XMLElement* p = e->FirstChildElement(k.pName))
        {
            r.nKind = k.nKind;
            r.nClass = k.nClass;
            if (k.nKind == e_ItemPotion)
                ReadGameplayModifier(r.potion, p);
            if (k.nKind == e_ItemSmouldering)
            {
                // The effect starts switched on, and the Smoke attribute is what can turn it off.
                r.bGroundEffect = true;
                Bool(p, "Smoke", r.bGroundEffect);
            }
            if (k.nKind == e_ItemBuildingPiece)
            {
                // A piece without the building it places keeps no building: the building-item check of
                // the world description then removes it.
                if (const char* pRef = p->Attribute("IdRef"))
                    r.nBuildingId = HashStringId(pRef);
                else
                    Missing(pRecord, k.pName, "IdRef");
            }
            return;
        }
}

// Looks up each name and stores its object index. A name that is not found is reported and its
// entry stays in the list with index -1, so users of the list must check the index. bListedItems
// only chooses the wording of the message.
void ResolveList(std::vector<SCompatibleEntry>& list, bool bListedItems = false)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    for (SCompatibleEntry& entry : list)
    {
        if (entry.sName.empty())
            continue;
        entry.nIndex = pData ? pData->FindObjectIndexByName(entry.sName.c_str()) : -1;
        if (entry.nIndex < 0)
        {
            if (bListedItems)
                DataMessage("XML : name of listed item not found : %s", entry.sName.c_str());
            else
                DataMessage("XML : name of module or ammo compatible not found : %s", entry.sName.c_str());
        }
    }
}

// Compares ids through the object records, because the entries hold only a name and an index.
// Entries with a negative index are passed over, so a list that was not resolved holds nothing.
bool ListHolds(const std::vector<SCompatibleEntry>& list, uint32_t nObjectId)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    for (const SCompatibleEntry& entry : list)
    {
        const SObjectRecord* pObject = pData && entry.nIndex >= 0 ? pData->GetObjectRecord(entry.nIndex) : nullptr;
        if (pObject && pObject->nId == nObjectId)
            return true;
    }
    return false;
}
} // namespace

// Null and unknown names both give kSkillKindCount, one past the last kind, so check the result
// before using it as an array index.
int32_t ParseSkillKind(const char* pText)
{
    for (int32_t i = 0; pText && i < kSkillKindCount; ++i)
        if (!std::strcmp(pText, kSkillNames[i]))
            return i;
    return kSkillKindCount;
}

// False when either attribute is missing or StepNeeded is not an integer; the kind and index are
// then left untouched. The element itself must not be null.
bool ReadSkillRequirement(SSkillRequirement& requirement, const XMLElement* pElement)
{
    const char* pSkill = pElement->Attribute("SkillList");
    if (!pSkill || pElement->QueryIntAttribute("StepNeeded", &requirement.nStepNeeded) != tinyxml2::XML_SUCCESS)
        return false;
    requirement.nSkillKind = ParseSkillKind(pSkill);
    const CGameDataXML* pData = CGameDataXML::Get();
    // Looked up at once, and ResolveObjectReferences does not come back to it, so the skills must
    // be in the database before the objects are read. An unknown skill gives -1 and the result is
    // still true.
    requirement.nSkillIndex = pData ? pData->FindSkillIndexByName(pSkill) : -1;
    return true;
}

int32_t SObjectRecord::GetFirstIcon() const
{
    // An icon stored as -1 is treated like no icon at all, so both cases give kNoSpriteId.
    return icons.empty() || icons[0] == -1 ? kNoSpriteId : icons[0];
}

int32_t SObjectRecord::GetFirstTextId() const
{
    return textIds.empty() ? -1 : textIds[0];
}

// Passes over names that were not found, so the result can come from a later entry than the first.
// Before ResolveObjectReferences has run the result is -1.
int32_t SObjectRecord::GetFirstListedItem() const
{
    for (const SCompatibleEntry& entry : listedItems)
        if (entry.nIndex >= 0)
            return entry.nIndex;
    return -1;
}

// Expects a freshly constructed record, since the lists are appended to and absent values keep
// their defaults. Most missing parts only drop the entry concerned, but a missing ID, StepNeeded,
// StartValue, repair Durability or level bound returns false. The record is then partly filled and
// should not be used.
bool ReadObjectRecord(SObjectRecord& r, const XMLElement* e)
{
    const char* pId = e ? e->Attribute("ID") : nullptr;
    if (!pId)
    {
        DataMessage("Object without ID, the world description stops here");
        return false;
    }
    r.sId = pId;
    r.nId = HashStringId(pId);
    // Points into r.sId, so that string must not be changed while the rest of the function uses it
    // for messages.
    const char* pRecord = r.sId.c_str();
    Bool(e, "IsEventItem", r.bEventItem);
    Bool(e, "IsRaidOnlyItem", r.bRaidOnly);
    bool bDebug = false;
    Bool(e, "IsDebug", bDebug);
    if (bDebug)
    {
        // Comes after IsRaidOnlyItem has been read, so a debug object is raid-only whatever that
        // attribute says.
        r.bRaidOnly = true;
        r.nKind = e_ItemDebug;
    }
    for (const XMLElement* p = e->FirstChildElement("SlotList"); p; p = p->NextSiblingElement("SlotList"))
    {
        if (!p->GetText())
        {
            Missing(pRecord, "SlotList", "text");
            continue;
        }
        const int32_t nSlot = ParseSlot(p->GetText());
        r.slots.push_back(nSlot);
        // Each slot is entered as a pair, itself and the one 15 higher: slot 3 adds 3 and 18. The
        // offset is tied to the numbering that ParseSlot returns.
        r.slots.push_back(nSlot + 15);
    }
    for (const XMLElement* p = e->FirstChildElement("SkillsRequired"); p; p = p->NextSiblingElement("SkillsRequired"))
    {
        // Tested separately because ReadSkillRequirement returns false for either attribute: a
        // missing SkillList only skips this requirement, while the false below then means
        // StepNeeded and ends the read.
        if (!p->Attribute("SkillList"))
        {
            Missing(pRecord, "SkillsRequired", "SkillList");
            continue;
        }
        SSkillRequirement requirement;
        if (!ReadSkillRequirement(requirement, p))
        {
            DataMessage("Object %s : SkillsRequired without StepNeeded", pRecord);
            return false;
        }
        r.requiredSkills.push_back(requirement);
    }
    if (const XMLElement* p = e->FirstChildElement("Durability"))
    {
        // The query also fails when the value is present but is not an integer, and the message is
        // then the same.
        if (p->QueryIntAttribute("StartValue", &r.nStartDurability) != tinyxml2::XML_SUCCESS)
        {
            DataMessage("Object %s : Durability without StartValue", pRecord);
            return false;
        }
        for (const XMLElement* q = p->FirstChildElement("Repair"); q; q = q->NextSiblingElement("Repair"))
        {
            SRepairEntry repair;
            if (q->QueryIntAttribute("Durability", &repair.nDurability) != tinyxml2::XML_SUCCESS)
            {
                DataMessage("Object %s : Repair without Durability", pRecord);
                return false;
            }
            const char* pObject = q->Attribute("Object");
            // Reported and skipped, unlike the missing Durability above, so the other repair
            // entries are still read.
            if (!pObject)
            {
                Missing(pRecord, "Repair", "Object");
                continue;
            }
            repair.nSpriteId = GetLegacyItemSpriteId(pObject);
            repair.nTextId = GetLegacyItemTextId(pObject);
            Bool(q, "IsConsumed", repair.bConsumed);
            r.repairs.push_back(repair);
        }
    }
    if (const XMLElement* p = e->FirstChildElement("LevelInfo"))
    {
        // Both bounds go through locals, so r.levels changes only when both could be read.
        int32_t nMin = 0, nMax = 0;
        if (p->QueryIntAttribute("LevelMin", &nMin) != tinyxml2::XML_SUCCESS ||
            p->QueryIntAttribute("LevelMax", &nMax) != tinyxml2::XML_SUCCESS)
        {
            DataMessage("Object %s : LevelInfo without LevelMin or LevelMax", pRecord);
            return false;
        }
        r.levels.min.Set(nMin);
        r.levels.max.Set(nMax);
    }
    // Only the first Icon2D is read, and likewise the first TextID below, although both are kept
    // in lists; meshes and use sounds take each element.
    if (const XMLElement* p = e->FirstChildElement("Icon2D"))
        r.icons.push_back(SpriteId(TextId(p, "Icon2D")));
    for (const XMLElement* p = e->FirstChildElement("Mesh3D"); p; p = p->NextSiblingElement("Mesh3D"))
    {
        // The element and the attribute that holds its path share the name Mesh3D.
        const char* pPath = p->Attribute("Mesh3D");
        if (!pPath)
        {
            Missing(pRecord, "Mesh3D", "Mesh3D");
            continue;
        }
        SMeshEntry& mesh = r.meshes.emplace_back();
        mesh.sPath = pPath;
        if (const char* pAnim = p->Attribute("AnimFile"))
            mesh.sAnimFile = pAnim;
        if (const char* pSide = p->Attribute("ArmorSide"))
            mesh.nArmorSide = ParseArmorSide(pSide);
        if (const char* pType = p->Attribute("CharacterType"))
            mesh.nCharacterType = ParseBodyType(pType);
    }
    if (const XMLElement* p = e->FirstChildElement("TextID"))
        r.textIds.push_back(TextId(p, "TextID"));
    if (const XMLElement* p = e->FirstChildElement("Volume"))
        ElementFloat(p, pRecord, r.fVolume);
    if (const XMLElement* p = e->FirstChildElement("TimeToUse"))
        ElementFloat(p, pRecord, r.fTimeToUse);
    if (const XMLElement* p = e->FirstChildElement("QuickUse"))
    {
        Bool(p, "NextUseWithoutReleaseButton", r.bNextUseWithoutRelease);
        if (const char* pReward = p->Attribute("RewardObjectAfterUse"))
            r.sRewardObject = pReward;
    }
    for (const XMLElement* p = e->FirstChildElement("SoundUse"); p; p = p->NextSiblingElement("SoundUse"))
        r.useSounds.push_back(CTextTable::GetTextId(p->GetText()));
    ReadCompatibleList(r.listedItems, e, "ItemList", pRecord);
    // Needs r.sId, which it uses to name the record in its reports.
    ReadKind(r, e);
    // Copies the shared filters of the database, so its filter table has to be read before the
    // objects.
    BuildItemFilterList(r.filters, e, DatabaseFilters());
    // Gives each successfully read record at least one mesh, so the first entry can be used
    // without testing for an empty list.
    if (r.meshes.empty())
        r.meshes.emplace_back().sPath = kDefaultItemMesh;
    return true;
}

// Run this once the objects that the record names are in the database. It looks names up afresh
// each time, so a second run replaces the indexes but also repeats the messages for names not
// found.
void ResolveObjectReferences(SObjectRecord& r)
{
    ResolveList(r.weapon.compatibleAmmunition);
    ResolveList(r.weapon.compatibleModules);
    ResolveList(r.listedItems, true);
    if (!r.sRewardObject.empty())
    {
        const CGameDataXML* pData = CGameDataXML::Get();
        r.nRewardObjectIndex = pData ? pData->FindObjectIndexByName(r.sRewardObject.c_str()) : -1;
        if (r.nRewardObjectIndex < 0)
            DataMessage("XML : name of RewardObjectAfterUse not found : %s", r.sRewardObject.c_str());
    }
    // Set even when some names were not found: it says that the pass has run, not that each index
    // is valid.
    r.bReferencesResolved = true;
}

// Takes the hashed object id, not an index. The result is false for each id until the record has
// been resolved.
bool HasCompatibleAmmunition(const SWeaponValues& weapon, uint32_t nObjectId)
{
    return ListHolds(weapon.compatibleAmmunition, nObjectId);
}

bool HasCompatibleModule(const SWeaponValues& weapon, uint32_t nObjectId)
{
    return ListHolds(weapon.compatibleModules, nObjectId);
}
