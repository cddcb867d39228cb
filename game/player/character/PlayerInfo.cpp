// The player info file: its reader (CPersonnage::LoadPlayerInfo, CPersonnage::ResetPlayerInfo) and its writer.
#include "game/player/character/PlayerInfo.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/text/BoundedString.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/levels/level/DataFolders.h"
#include "game/player/character/Personnage.h"

#include <tinyxml2.h>

#include <cstdio>
#include <cstring>

namespace
{
using tinyxml2::XMLElement;

// A name's position in these two lists is the number kept in the record, so "LEFT" is stored as 2
// and "SWORD" as 1. Reordering them changes the meaning of stored numbers, and the lengths 4 and 2
// are repeated as literals in ReadFinish and the two name functions.
const char* const kOrientations[] = {"FRONT", "BACK", "LEFT", "RIGHT"};
const char* const kWeapons[] = {"STAFF", "SWORD"};
// Entry i names the attribute for m_asBones[i], both when reading and when writing, so the order
// here must follow the bone enumeration. An enumerator added without a name would leave a null
// pointer at the end.
const char* const kBoneAttributes[SPlayerInfo::e_Bone_Count] = {
    "bone_spine_name",        "bone_right_shoulder_name",  "bone_left_leg_name",
    "bone_right_leg_name",    "bone_left_hand_props_name", "bone_right_hand_props_name"};
const char* const kStatAttributes[SPlayerInfo::e_Stat_Count] = {"stat_health", "stat_rush", "stat_aim",
                                                                 "stat_strength"};
const char* const kFinishFileAttributes[SPlayerInfo::e_Finish_FileCount] = {
    "perso_finish_anims_file",   "perso_finish_mover_anims_file", "zombieA_finish_anims_file",
    "zombieB_finish_anims_file", "zombieC_finish_anims_file",     "zombie_finish_mover_anims_file"};

// The folder prefix followed by the value, cut to the field.
template <size_t N> void SetPath(char (&field)[N], const char* pPrefix, const char* pValue)
{
    // The copy has to come first because it replaces the old content, while the append continues
    // from its end. N is deduced from the array, so a plain pointer does not compile here.
    StringCopyBounded(field, N, pPrefix);
    StringAppendBounded(field, N, pValue);
}

// Gives the index of an exact, case-sensitive match, or -1. A missing attribute arrives as null
// and also gives -1, so callers need one test for both cases.
int32_t FindName(const char* pText, const char* const* pNames, int32_t nCount)
{
    if (!pText)
        return -1;
    for (int32_t i = 0; i < nCount; ++i)
        if (std::strcmp(pText, pNames[i]) == 0)
            return i;
    return -1;
}

// One "finish" element into the entry; false when an attribute is missing or a name is outside its list.
bool ReadFinish(const XMLElement& e, SPlayerInfoFinish& f)
{
    using tinyxml2::XML_SUCCESS;
    int nHelmet = 0, nArmour = 0;
    // The chain stops at the first attribute that is missing or does not parse as a number,
    // leaving the later fields of f unset. After a false return the entry is only partly filled
    // and must be dropped.
    const bool bNumbers =
        e.QueryIntAttribute("anim", &f.m_nPlayerAnim) == XML_SUCCESS &&
        e.QueryIntAttribute("mover_anim", &f.m_nPlayerMoverAnim) == XML_SUCCESS &&
        e.QueryIntAttribute("zombie_anim", &f.m_nNpcAnim) == XML_SUCCESS &&
        e.QueryIntAttribute("zombie_mover_anim", &f.m_nNpcMoverAnim) == XML_SUCCESS &&
        e.QueryFloatAttribute("dist_min", &f.m_fMinDistance) == XML_SUCCESS &&
        e.QueryFloatAttribute("dist_max", &f.m_fMaxDistance) == XML_SUCCESS &&
        e.QueryFloatAttribute("start_interpol_dist", &f.m_fInterpStartDistance) == XML_SUCCESS &&
        e.QueryFloatAttribute("end_interpol_dist", &f.m_fInterpEndDistance) == XML_SUCCESS &&
        e.QueryFloatAttribute("interpol_time", &f.m_fInterpTime) == XML_SUCCESS &&
        e.QueryIntAttribute("zombie_hit_anim", &f.m_nNpcHitAnim) == XML_SUCCESS &&
        e.QueryFloatAttribute("zombie_hitanim_start_time", &f.m_fNpcHitStart) == XML_SUCCESS &&
        e.QueryFloatAttribute("zombie_hitanim_end_time", &f.m_fNpcHitEnd) == XML_SUCCESS;
    if (!bNumbers)
        return false;
    f.m_nNpcOrientation = FindName(e.Attribute("zombie_orientation"), kOrientations, 4);
    f.m_nWeapon = FindName(e.Attribute("weapon"), kWeapons, 2);
    if (f.m_nNpcOrientation < 0 || f.m_nWeapon < 0)
        return false;
    if (e.QueryIntAttribute("work_on_Helmet", &nHelmet) != XML_SUCCESS ||
        e.QueryIntAttribute("work_on_armor", &nArmour) != XML_SUCCESS)
        return false;
    // Any non-zero number counts as true. The writer puts out 1 for it, so a 2 in the file comes
    // back as 1 after a load and save.
    f.m_bOnHelmet = nHelmet != 0;
    f.m_bOnArmour = nArmour != 0;
    return true;
}

// The value of a record path relative to the folder prefix.
const char* Relative(const char* pPath, const char* pPrefix)
{
    // Undoes what SetPath built: with the prefix "chars/hero/", "chars/hero/body.msh" gives
    // "body.msh". A path that does not start with the prefix is returned whole. The result points
    // into pPath, so it lives only as long as that string.
    const size_t n = std::strlen(pPrefix);
    return std::strncmp(pPath, pPrefix, n) == 0 ? pPath + n : pPath;
}
} // namespace

// The reverse of FindName on the orientation list. Numbers outside 0 to 3, including the -1 of a
// failed lookup, give null, which the caller must handle.
const char* PlayerInfoOrientationName(int32_t nOrientation)
{
    return nOrientation >= 0 && nOrientation < 4 ? kOrientations[nOrientation] : nullptr;
}

const char* PlayerInfoWeaponName(int32_t nWeapon)
{
    return nWeapon >= 0 && nWeapon < 2 ? kWeapons[nWeapon] : nullptr;
}

void CPersonnage::ResetPlayerInfo(SPlayerInfo& info)
{
    info = SPlayerInfo{};
}

// Returns 1 on success and 0 on failure. A failure does not roll back: fields read before the
// failing one stay in info, so the caller should use the record only after a 1.
int32_t CPersonnage::LoadPlayerInfo(SPlayerInfo& info, const char* pFolder, const char* pFile)
{
    // Clearing first keeps an earlier character's data out of a failed load, and the texture and
    // finish loops below count up from the reset counters.
    ResetPlayerInfo(info);
    char sPrefix[SPlayerInfo::kPathCapacity];
    // A null folder is treated as empty, which makes the prefix just "/". WritePlayerInfo builds
    // its prefix in the same way, so that it can strip what was added here.
    StringCopyBounded(sPrefix, sizeof(sPrefix), pFolder ? pFolder : "");
    StringAppendBounded(sPrefix, sizeof(sPrefix), "/");
    char sName[1024];
    std::snprintf(sName, sizeof(sName), "%s%s", sPrefix, pFile ? pFile : "");
    char sPath[1024];
    MakeDataPath(sPath, sizeof(sPath), sName);
    // These four fields receive the folder now and their file name in the attribute loop below. If
    // the load fails in between, they hold the bare prefix.
    for (char* pField : {info.m_sMesh, info.m_sAnim, info.m_sMoverMesh, info.m_sMoverAnim})
        StringCopyBounded(pField, SPlayerInfo::kPathCapacity, sPrefix);

    tinyxml2::XMLDocument doc;
    // The document owns the elements and the attribute strings, so values are copied into info
    // before it goes out of scope on return.
    const int nResult = LoadCipheredXML(sPath, doc);
    const XMLElement* pRoot = nResult == 0 ? doc.FirstChildElement("info_file") : nullptr;
    const XMLElement* pPlayer = pRoot ? pRoot->FirstChildElement("player_info") : nullptr;
    if (!pPlayer)
    {
        LogPrintf("Player info %s: %s\n", sPath, nResult != 0 ? "cannot be read" : "no \"info_file\" or \"player_info\"");
        return 0;
    }

    // The "player_info" attributes in their order; the first missing one fails the load.
    struct SText
    {
        const char* pAttribute;
        char* pField;
        int32_t nCapacity;
        bool bPath;
    };
    // The pointers lead straight into info, so filling a row's field fills the record. bPath
    // separates file names, which need the folder, from the plain character name.
    const SText aTexts[] = {
        {"mesh_file", info.m_sMesh, SPlayerInfo::kPathCapacity, true},
        {"anim_file", info.m_sAnim, SPlayerInfo::kPathCapacity, true},
        {"char_name", info.m_sName, SPlayerInfo::kNameCapacity, false},
        {"mover_mesh_file", info.m_sMoverMesh, SPlayerInfo::kPathCapacity, true},
        {"mover_anim_mesh_file", info.m_sMoverAnim, SPlayerInfo::kPathCapacity, true},
    };
    for (const SText& text : aTexts)
    {
        const char* pValue = pPlayer->Attribute(text.pAttribute);
        if (!pValue)
        {
            LogPrintf("Player info %s: \"%s\" missing\n", sPath, text.pAttribute);
            return 0;
        }
        // Path fields already hold the prefix and must be appended to; copying would lose the
        // folder. With the folder "chars/hero", "body.msh" becomes "chars/hero/body.msh".
        if (text.bPath)
            StringAppendBounded(text.pField, size_t(text.nCapacity), pValue);
        else
            StringCopyBounded(text.pField, size_t(text.nCapacity), pValue);
    }
    for (int32_t i = 0; i < SPlayerInfo::e_Bone_Count; ++i)
    {
        const char* pValue = pPlayer->Attribute(kBoneAttributes[i]);
        if (!pValue)
        {
            LogPrintf("Player info %s: \"%s\" missing\n", sPath, kBoneAttributes[i]);
            return 0;
        }
        StringCopyBounded(info.m_asBones[i], SPlayerInfo::kBoneNameCapacity, pValue);
    }
    for (int32_t i = 0; i < SPlayerInfo::e_Stat_Count; ++i)
    {
        int nValue = 0;
        // A value that is present but not a number fails here too, and is also logged as missing.
        if (pPlayer->QueryIntAttribute(kStatAttributes[i], &nValue) != tinyxml2::XML_SUCCESS)
        {
            LogPrintf("Player info %s: \"%s\" missing\n", sPath, kStatAttributes[i]);
            return 0;
        }
        // Only the low eight bits are kept, so values outside 0 to 255 wrap: 300 is stored as 44.
        info.m_anStats[i] = static_cast<uint8_t>(nValue);
    }

    // At most four texture variants; a variant without both names fails the load.
    for (const XMLElement* p = pPlayer->FirstChildElement("texture_alternative");
         p && info.m_nTextureCount < SPlayerInfo::kMaxTextureVariants; p = p->NextSiblingElement("texture_alternative"))
    {
        const int32_t n = info.m_nTextureCount;
        const char* pSource = p->Attribute("source");
        const char* pNew = p->Attribute("new_file");
        if (pSource)
            StringCopyBounded(info.m_asTextureSource[n], SPlayerInfo::kTextureNameCapacity, pSource);
        if (!pSource || !pNew)
        {
            LogPrintf("Player info %s: texture variant %d without \"source\" or \"new_file\"\n", sPath, n);
            return 0;
        }
        SetPath(info.m_asTextureFile[n], sPrefix, pNew);
        // The count rises only once both names are stored, so it covers complete variants even
        // when a later one fails the load. Elements beyond the limit are ignored without a
        // message.
        ++info.m_nTextureCount;
    }

    // This element sits beside "player_info", not inside it, and is optional: without it the load
    // succeeds with no finishing moves. Once it is present, each of its file attributes is
    // required.
    const XMLElement* pFinishes = pRoot->FirstChildElement("finish_moves_infos");
    if (!pFinishes)
        return 1;
    for (int32_t i = 0; i < SPlayerInfo::e_Finish_FileCount; ++i)
    {
        const char* pValue = pFinishes->Attribute(kFinishFileAttributes[i]);
        if (!pValue)
        {
            LogPrintf("Player info %s: \"%s\" missing\n", sPath, kFinishFileAttributes[i]);
            MessageBoxPrintf("file %s, %s manquant", sPath, kFinishFileAttributes[i]);
            return 0;
        }
        SetPath(info.m_asFinishFiles[i], sPrefix, pValue);
    }
    // At most 48 finishing moves; a bad one ends the list there (the load still succeeds).
    for (const XMLElement* p = pFinishes->FirstChildElement("finish");
         p && info.m_nFinishCount < SPlayerInfo::kMaxFinishes; p = p->NextSiblingElement("finish"))
    {
        // Reading into a local keeps a half-filled entry out of the list, since it is copied in
        // only after ReadFinish succeeds.
        SPlayerInfoFinish entry;
        if (!ReadFinish(*p, entry))
        {
            LogPrintf("Player info %s: finishing move %d is incomplete, the list ends before it\n", sPath,
                      info.m_nFinishCount);
            MessageBoxPrintf("file %s, pb Info Finish Anim num %d", sPath, info.m_nFinishCount);
            // The reported number counts from zero: if the third element is bad, the messages say
            // 2 and the first two moves are kept.
            break;
        }
        info.m_aFinishes[info.m_nFinishCount++] = entry;
    }
    return 1;
}

// Builds the same tree that LoadPlayerInfo reads. pFolder should be the folder used for loading,
// or the prefixes will not match and full paths are written. pPath goes to the save call as given,
// without MakeDataPath.
bool WritePlayerInfo(const SPlayerInfo& info, const char* pFolder, const char* pPath, bool bFinishMoves)
{
    char sPrefix[SPlayerInfo::kPathCapacity];
    StringCopyBounded(sPrefix, sizeof(sPrefix), pFolder ? pFolder : "");
    StringAppendBounded(sPrefix, sizeof(sPrefix), "/");
    tinyxml2::XMLDocument doc;
    // Elements made by NewElement belong to the document, which frees them, so nothing here
    // deletes them.
    XMLElement* pRoot = doc.NewElement("info_file");
    doc.InsertEndChild(pRoot);
    XMLElement* pPlayer = doc.NewElement("player_info");
    pRoot->InsertEndChild(pPlayer);
    pPlayer->SetAttribute("mesh_file", Relative(info.m_sMesh, sPrefix));
    pPlayer->SetAttribute("anim_file", Relative(info.m_sAnim, sPrefix));
    pPlayer->SetAttribute("char_name", info.m_sName);
    pPlayer->SetAttribute("mover_mesh_file", Relative(info.m_sMoverMesh, sPrefix));
    pPlayer->SetAttribute("mover_anim_mesh_file", Relative(info.m_sMoverAnim, sPrefix));
    for (int32_t i = 0; i < SPlayerInfo::e_Bone_Count; ++i)
        pPlayer->SetAttribute(kBoneAttributes[i], info.m_asBones[i]);
    for (int32_t i = 0; i < SPlayerInfo::e_Stat_Count; ++i)
        pPlayer->SetAttribute(kStatAttributes[i], int(info.m_anStats[i]));
    // The second bound keeps the loop inside the arrays should a caller pass a count larger than
    // the loader would produce.
    for (int32_t i = 0; i < info.m_nTextureCount && i < SPlayerInfo::kMaxTextureVariants; ++i)
    {
        XMLElement* p = doc.NewElement("texture_alternative");
        p->SetAttribute("source", info.m_asTextureSource[i]);
        p->SetAttribute("new_file", Relative(info.m_asTextureFile[i], sPrefix));
        pPlayer->InsertEndChild(p);
    }
    // Leaving the element out is valid for the loader, which then reports success with an empty
    // list.
    if (bFinishMoves)
    {
        XMLElement* pFinishes = doc.NewElement("finish_moves_infos");
        pRoot->InsertEndChild(pFinishes);
        for (int32_t i = 0; i < SPlayerInfo::e_Finish_FileCount; ++i)
            pFinishes->SetAttribute(kFinishFileAttributes[i], Relative(info.m_asFinishFiles[i], sPrefix));
        for (int32_t i = 0; i < info.m_nFinishCount && i < SPlayerInfo::kMaxFinishes; ++i)
        {
            const SPlayerInfoFinish& f = info.m_aFinishes[i];
            XMLElement* p = doc.NewElement("finish");
            p->SetAttribute("anim", f.m_nPlayerAnim);
            p->SetAttribute("mover_anim", f.m_nPlayerMoverAnim);
            p->SetAttribute("zombie_anim", f.m_nNpcAnim);
            p->SetAttribute("zombie_mover_anim", f.m_nNpcMoverAnim);
            p->SetAttribute("dist_min", f.m_fMinDistance);
            p->SetAttribute("dist_max", f.m_fMaxDistance);
            p->SetAttribute("start_interpol_dist", f.m_fInterpStartDistance);
            p->SetAttribute("end_interpol_dist", f.m_fInterpEndDistance);
            p->SetAttribute("interpol_time", f.m_fInterpTime);
            p->SetAttribute("zombie_hit_anim", f.m_nNpcHitAnim);
            p->SetAttribute("zombie_hitanim_start_time", f.m_fNpcHitStart);
            p->SetAttribute("zombie_hitanim_end_time", f.m_fNpcHitEnd);
            const char* pOrientation = PlayerInfoOrientationName(f.m_nNpcOrientation);
            const char* pWeapon = PlayerInfoWeaponName(f.m_nWeapon);
            // A number outside the list is written as an empty name. FindName does not match that,
            // so on loading the list would end before this entry.
            p->SetAttribute("zombie_orientation", pOrientation ? pOrientation : "");
            p->SetAttribute("weapon", pWeapon ? pWeapon : "");
            p->SetAttribute("work_on_Helmet", f.m_bOnHelmet ? 1 : 0);
            p->SetAttribute("work_on_armor", f.m_bOnArmour ? 1 : 0);
            pFinishes->InsertEndChild(p);
        }
    }
    // Saving comes last because the tree must be complete by then. A failure is logged and
    // returned as false.
    if (!SaveCipheredXML(pPath, doc))
    {
        LogPrintf("Player info %s: cannot be written\n", pPath ? pPath : "(null)");
        return false;
    }
    return true;
}
