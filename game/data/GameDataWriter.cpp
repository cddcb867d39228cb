/*
 * Writes game data files from structures in memory. Four writers build an XML document, with Child
 * appending the elements, and pass it to SaveCipheredXML at the end; the tuning file and the text
 * header are gathered in one string and go through WriteText. Saving starts only once the content
 * is complete, and its result is the return value. Element and attribute names form the format
 * shared with readers such as ReadObjectRecord and ReadLootList, so a name changed here must
 * change there as well.
 */
#include "game/data/GameDataWriter.h"

#include "game/data/EncipheredFiles.h"
#include "game/data/TuningFile.h"

#include <tinyxml2.h>

#include <cstdio>

namespace
{
using tinyxml2::XMLElement;

// Appends after the existing children, so the order of the calls is the order in the file. The
// document owns the element; the pointer is only borrowed.
XMLElement* Child(XMLElement* pParent, const char* pName)
{
    return pParent->InsertNewChildElement(pName);
}

void WriteSetting(XMLElement* pSetting, const std::string& sLoop, float fVolume, int32_t nMusic,
                  const std::vector<std::string>& randomSounds)
{
    // The volume belongs to the loop, so without a loop neither is written; the music number
    // always is.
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

bool WriteText(const char* pPath, const std::string& text)
{
    std::FILE* pFile = pPath ? std::fopen(pPath, "wb") : nullptr;
    if (!pFile)
        return false;
    const bool bWritten = std::fwrite(text.data(), 1, text.size(), pFile) == text.size();
    // fclose comes first in the test so that the file is closed even after a short write. Its
    // result counts too, since buffered data may only fail to reach the disk at that point.
    return std::fclose(pFile) == 0 && bWritten;
}
} // namespace

bool WriteWorldDescription(const char* pPath, const SWorldDescriptionData& data)
{
    tinyxml2::XMLDocument doc;
    XMLElement* pRoot = doc.NewElement("WorldDescription");
    doc.InsertEndChild(pRoot);
    XMLElement* pCurves = Child(pRoot, "GlobalCurves");
    for (int i = 0; i < e_CurveCount; ++i)
    {
        // The index chooses both the element name and the values, so aCurves has to follow the
        // order of GetGlobalCurveName.
        XMLElement* p = Child(pCurves, GetGlobalCurveName(i));
        p->SetAttribute("AddValue", data.aCurves[i].fAddValue);
        p->SetAttribute("Power", data.aCurves[i].fPower);
        p->SetAttribute("Factor", data.aCurves[i].fFactor);
    }
    Child(pRoot, "CampGlobalDesc")->SetAttribute("NpcRespawnTime", data.fNpcRespawnTime);
    // Nothing in the element names the difficulty; its place among its siblings is the only fixed
    // thing that tells one from the next.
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
    // Left out entirely when there are no filters, unlike the sections below, which are written
    // even when empty.
    if (!data.filters.empty())
    {
        XMLElement* pFilters = Child(pRoot, "Filters");
        for (const SFilterData& f : data.filters)
        {
            XMLElement* p = Child(pFilters, "filter");
            p->SetAttribute("name", f.sName.c_str());
            if (!f.sTextId.empty())
                p->SetAttribute("textID", f.sTextId.c_str());
            p->SetAttribute("sharedFilter", f.bShared);
        }
    }
    XMLElement* pObjects = Child(pRoot, "Objects");
    for (const SItemData& item : data.items)
    {
        XMLElement* p = Child(pObjects, "Object");
        p->SetAttribute("ID", item.sId.c_str());
        // The Building child is what makes ReadObjectRecord give the item kItemKindBuildingPiece;
        // an item without a building stays a bare Object with its ID.
        if (!item.sBuilding.empty())
            Child(p, "Building")->SetAttribute("IdRef", item.sBuilding.c_str());
    }
    // Both lists share one element format, and only the section name separates a workshop from a
    // defence.
    for (const auto& [pSection, list] : {std::pair{"Workshops", &data.workshops}, std::pair{"Defenses", &data.defenses}})
    {
        XMLElement* pList = Child(pRoot, pSection);
        for (const std::string& sId : *list)
            Child(pList, "Building")->SetAttribute("ID", sId.c_str());
    }
    XMLElement* pLoot = Child(pRoot, "loot_lists");
    for (const SLootList& list : data.lootLists)
    {
        XMLElement* p = Child(pLoot, "loot_list");
        p->SetAttribute("name", list.sName.c_str());
        // Bounds are written unchecked; ReadLootList refuses a list in which a max is below its
        // min.
        for (const SLootLevel& level : list.levels)
        {
            XMLElement* pLevel = Child(p, "loot_level");
            pLevel->SetAttribute("min", level.nMin);
            pLevel->SetAttribute("max", level.nMax);
        }
    }
    XMLElement* pSounds = Child(pRoot, "sound_environments");
    for (const SSoundEnvironmentData& e : data.soundEnvironments)
    {
        XMLElement* p = Child(pSounds, "sound_environment");
        p->SetAttribute("name", e.sName.c_str());
        // Day and night differ in loop and music only; both get the same loop volume and the full
        // list of random sounds.
        WriteSetting(Child(p, "day"), e.sDayLoop, e.fLoopVolume, e.nDayMusic, e.randomSounds);
        WriteSetting(Child(p, "night"), e.sNightLoop, e.fLoopVolume, e.nNightMusic, e.randomSounds);
    }
    return SaveCipheredXML(pPath, doc);
}

bool WriteQuestsList(const char* pPath)
{
    tinyxml2::XMLDocument doc;
    // A root element without children is enough for a well-formed document with no quests.
    doc.InsertEndChild(doc.NewElement("QuestsList"));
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
        // One row per attribute: a new animation field needs a row here to be written.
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

bool WriteMeleeCombos(const char* pPath, const std::vector<SComboSet>& sets)
{
    // Indexed by nPressType, so the order of the names must follow its values 0 to 2.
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
            // Out-of-range press types fall back to the first name: 2 gives SHORT_LONG_PRESS, 3
            // and -1 give SHORT_PRESS.
            pParams->SetAttribute("pressType", kPressTypes[a.nPressType >= 0 && a.nPressType <= 2 ? a.nPressType : 0]);
            pParams->SetAttribute("runAttack", a.bRunAttack);
            pParams->SetAttribute("rushAttack", a.bRushAttack);
            for (const SComboFollowAnim& f : a.followAnims)
            {
                XMLElement* p = Child(pAttack, "follow_anim");
                p->SetAttribute("anim", f.nAnim);
                p->SetAttribute("startTime", f.fStartTime);
                p->SetAttribute("endTime", f.fEndTime);
            }
            // Needs both the attack-type kind and a name; the follow_anim elements above are
            // written whatever the kind.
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
            // The element has no attributes; its presence is the whole flag.
            if (a.bResetComboTimer)
                Child(pAttack, "reset_combo_timer");
        }
    }
    return SaveCipheredXML(pPath, doc);
}

// The array reference makes the compiler reject an array of any length but 157. The loop runs to
// CFileVar::kCount, which must not exceed that, and pairs value i with name i.
bool WriteTuningFile(const char* pPath, const float (&afValues)[157])
{
    std::string text;
    char line[640];
    for (int i = 0; i < CFileVar::kCount; ++i)
    {
        // %g keeps six significant digits: 0.5 is written as 0.5, 1234567 as 1.23457e+06.
        std::snprintf(line, sizeof(line), "%s:%g\n", CFileVar::GetName(i), static_cast<double>(afValues[i]));
        text += line;
    }
    return WriteText(pPath, text);
}

bool WriteTextHeader(const char* pPath, const std::vector<std::pair<std::string, int32_t>>& names)
{
    std::string text;
    char line[320];
    for (const auto& [name, nId] : names)
    {
        // %X takes an unsigned value, so the id is cast: 26 becomes 0x1A and -1 becomes
        // 0xFFFFFFFF.
        std::snprintf(line, sizeof(line), "#define %s 0x%X\n", name.c_str(), static_cast<unsigned>(nId));
        text += line;
    }
    return WriteText(pPath, text);
}
