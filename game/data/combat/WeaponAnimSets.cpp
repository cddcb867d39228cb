/*
 * Loads the weapon animation sets from an enciphered XML file into a table read by index. Load
 * counts the elements, sizes the table once and then fills it through a list that ties attribute
 * names to struct members. FindAnimSetIndex maps a name to an index by comparing hashes, and
 * GetAnimSet turns that index into a pointer. The constructor publishes the object through a
 * file-level pointer that Get returns.
 */
#include "game/data/combat/WeaponAnimSets.h"

#include "engine/foundation/io/Crc32.h"
#include "game/data/database/DataMessage.h"
#include "game/data/database/EncipheredFiles.h"
#include "platform/process/CallTrace.h"

#include <tinyxml2.h>

#include <cstring>

namespace
{
CWeaponAnimSetsXML* s_pWeaponAnimSets = nullptr; // main thread

// Both Load and FindAnimSetIndex hash through here, which keeps stored and searched ids
// comparable. The name must not be null, because strlen reads it.
uint32_t NameId(const char* pName)
{
    return HashName(pName, static_cast<int32_t>(std::strlen(pName)));
}
} // namespace

CWeaponAnimSetsXML::CWeaponAnimSetsXML(const char* pPath)
{
    TraceCall("CWeaponAnimSetsXML::CWeaponAnimSetsXML");
    s_pWeaponAnimSets = this;
    if (pPath)
        Load(pPath);
}

CWeaponAnimSetsXML::~CWeaponAnimSetsXML()
{
    // Clears the pointer only if it still names this object, so a newer table stays published.
    if (s_pWeaponAnimSets == this)
        s_pWeaponAnimSets = nullptr;
}

CWeaponAnimSetsXML* CWeaponAnimSetsXML::Get()
{
    return s_pWeaponAnimSets;
}

bool CWeaponAnimSetsXML::Load(const char* pPath)
{
    // Emptied first, so a missing file leaves no sets from an earlier load.
    m_Sets.clear();
    tinyxml2::XMLDocument doc;
    if (LoadCipheredXML(pPath, doc) != e_CipheredXmlLoaded)
    {
        DataMessage("cant find file : %s", pPath ? pPath : "(null)");
        return false;
    }
    const tinyxml2::XMLElement* pRoot = doc.FirstChildElement("WeaponAnimSets");
    // A file that loads but has no such root counts as success with an empty table.
    if (!pRoot)
        return true;
    // The first pass only counts. Sizing the table up front gives every element its slot, even
    // those after the point where the second pass stops.
    size_t nCount = 0;
    for (const tinyxml2::XMLElement* p = pRoot->FirstChildElement("AnimSet"); p; p = p->NextSiblingElement("AnimSet"))
        ++nCount;
    m_Sets.resize(nCount);

    struct SField
    {
        const char* pName;
        int32_t SWeaponAnimSet::*pMember;
        bool bRequired;
    };
    // A new animation needs a struct member and a row here. The bow and javelin rows are optional
    // because their flag is false; when absent, the member stays 0.
    static constexpr SField kFields[] = {
        {"static", &SWeaponAnimSet::nStatic, true},
        {"walk", &SWeaponAnimSet::nWalk, true},
        {"run", &SWeaponAnimSet::nRun, true},
        {"rush", &SWeaponAnimSet::nRush, true},
        {"customize", &SWeaponAnimSet::nCustomize, true},
        {"aimFrontUpDown_3A", &SWeaponAnimSet::nAimFrontUpDown, true},
        {"aimMove_F_FL_L_BL_B_BR_R_FR_8A", &SWeaponAnimSet::nAimMove, true},
        {"shootMiddle_3A", &SWeaponAnimSet::nShootMiddle, true},
        {"shootUp_3A", &SWeaponAnimSet::nShootUp, true},
        {"shootDown_3A", &SWeaponAnimSet::nShootDown, true},
        {"aimTurnRight_Left_2A", &SWeaponAnimSet::nAimTurnRightLeft, true},
        {"reload", &SWeaponAnimSet::nReload, true},
        {"draw_2A", &SWeaponAnimSet::nDraw, true},
        {"bow_ShootStart_3A", &SWeaponAnimSet::nBowShootStart, false},
        {"bow_ShootLoop_3A", &SWeaponAnimSet::nBowShootLoop, false},
        {"javelin_AimStart_3A", &SWeaponAnimSet::nJavelinAimStart, false},
    };
    size_t i = 0;
    // Both passes walk the same element name, so i stays below nCount and names the slot of the
    // current element.
    for (const tinyxml2::XMLElement* p = pRoot->FirstChildElement("AnimSet"); p; p = p->NextSiblingElement("AnimSet"), ++i)
    {
        SWeaponAnimSet& set = m_Sets[i];
        const char* pName = p->Attribute("name");
        if (!pName)
        {
            // The name is required: without it the reading ends as with any other required attribute.
            DataMessage("Weapon : AnimSet without name in %s", pPath);
            return false;
        }
        set.sName = pName;
        set.bNamed = true;
        set.nId = NameId(pName);
        for (const SField& field : kFields)
        {
            int nValue = 0;
            // Text that is not an integer fails the query just like a missing attribute, so it
            // also ends the load if the field is required.
            if (p->QueryIntAttribute(field.pName, &nValue) == tinyxml2::XML_SUCCESS)
                set.*field.pMember = nValue;
            else if (field.bRequired)
            {
                // The current set already has its name and id, so a lookup still finds it, with
                // the fields read so far and 0 in the rest.
                DataMessage("Weapon : AnimSet %s without %s", pName, field.pName);
                return false;
            }
        }
    }
    return true;
}

int32_t CWeaponAnimSetsXML::FindAnimSetIndex(const char* pName) const
{
    if (pName)
    {
        // The bNamed test below keeps the default id of an unread set from matching a name. Where
        // two names have the same hash, the first set wins.
        const uint32_t nId = NameId(pName);
        for (size_t i = 0; i < m_Sets.size(); ++i)
            if (m_Sets[i].bNamed && m_Sets[i].nId == nId)
                return static_cast<int32_t>(i);
    }
    DataMessage("Weapon : AnimSet non reconnu %s", pName ? pName : "(null)");
    return 0;
}

const SWeaponAnimSet* CWeaponAnimSetsXML::GetAnimSet(int32_t nIndex) const
{
    // The range check covers the fallback index 0 on an empty table, which yields null here.
    return nIndex >= 0 && nIndex < GetCount() ? &m_Sets[static_cast<size_t>(nIndex)] : nullptr;
}
