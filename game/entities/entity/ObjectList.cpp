/*
 * Keeps the object definitions in one vector, where a definition's position is the index other
 * code refers to it by. FillFromGameData replaces the whole list, while Add appends single
 * definitions by hand. Lookups by name go through the hash and a linear search.
 */
#include "game/entities/entity/ObjectList.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/Crc32.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/items/ItemRecords.h"

#include <cstring>

// Does not look for duplicates: a second definition with the same name gets its own index, but
// FindByHash keeps returning the first.
int32_t CObjectList::Add(const char* pCodeName, int32_t nKind, uint8_t nKeep, uint8_t nJunk)
{
    if (GetCount() >= kCapacity)
    {
        LogPrintf("CObjectList::Add: all %d object definitions are taken, %s refused\n", kCapacity,
                  pCodeName ? pCodeName : "");
        return -1;
    }
    SObjectDefinition def;
    def.m_nCodeNameHash = HashObjectCodeName(pCodeName);
    def.m_sName = pCodeName ? pCodeName : "";
    def.m_nKind = nKind;
    def.m_nKeep = nKeep;
    def.m_nJunk = nJunk;
    m_aDefinitions.push_back(std::move(def));
    return GetCount() - 1;
}

int32_t CObjectList::FillFromGameData(const CGameDataXML& data)
{
    // Cleared first so that item 0 of the database lands at index 0. Pointers from GetAt do not
    // survive this, nor an Add that makes the vector grow.
    Clear();
    const int32_t nItems = data.GetObjectCount();
    if (nItems > kCapacity)
        LogPrintf("CObjectList: the game data holds %d items, only the first %d are listed\n", nItems, kCapacity);
    for (int32_t i = 0; i < nItems && i < kCapacity; ++i)
    {
        const SObjectRecord* pItem = data.GetObjectRecord(i);
        SObjectDefinition def;
        // Hashes directly, so a short database name does not raise the message box of
        // HashObjectCodeName.
        def.m_nCodeNameHash = HashName(pItem->sId.c_str(), static_cast<int32_t>(pItem->sId.size()));
        def.m_sName = pItem->sId;
        def.m_nKind = pItem->nKind;
        def.m_pInstance = pItem->meshes.empty() ? nullptr : pItem->meshes[0].pInstance;
        def.m_fDamage = pItem->weapon.fMeleeDamage; // a thrown weapon strikes by contact
        def.m_nEffectFlag = pItem->bGroundEffect ? 1 : 0;
        m_aDefinitions.push_back(std::move(def));
    }
    return GetCount();
}

const SObjectDefinition* CObjectList::GetAt(int32_t nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? &m_aDefinitions[static_cast<size_t>(nIndex)] : nullptr;
}

SObjectDefinition* CObjectList::GetAt(int32_t nIndex)
{
    return nIndex >= 0 && nIndex < GetCount() ? &m_aDefinitions[static_cast<size_t>(nIndex)] : nullptr;
}

int32_t CObjectList::FindByHash(uint32_t nHash) const
{
    for (int32_t i = 0; i < GetCount(); ++i)
        if (m_aDefinitions[static_cast<size_t>(i)].m_nCodeNameHash == nHash)
            return i;
    return -1;
}

int32_t CObjectList::FindByCodeName(const char* pName) const
{
    return FindByHash(HashObjectCodeName(pName));
}

CObjectList& CObjectList::Get()
{
    static CObjectList s_List; // main thread
    return s_List;
}

// A null name is treated as an empty one, so it is reported as too short too.
uint32_t HashObjectCodeName(const char* pName)
{
    const char* p = pName ? pName : "";
    const int32_t nLength = static_cast<int32_t>(std::strlen(p));
    if (nLength < 4)
        MessageBoxPrintf("Nom de code d'objet trop court, au moins 4 caracteres : %s", p);
    return HashName(p, nLength);
}
