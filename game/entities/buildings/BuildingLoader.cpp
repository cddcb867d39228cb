/*
 * Keeps the active building entities in a linked list and turns that list into the camp's XML save
 * and back. A building links itself at the head in Reset and leaves in Deactivate or its
 * destructor, so the loader owns none of them. Saving walks the list, drops overlapping duplicates
 * and lets the components add their own data to each element. Loading first pairs saved elements
 * with buildings already standing, then takes entities from the pool for the rest. Building values
 * are read and set by messages to an entity's gameplay or draw half, so the loader holds no copy
 * between calls.
 */
#include "game/entities/buildings/BuildingLoader.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "game/data/camp/BuildingRecords.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameComponent.h"
#include "game/entities/items/InventoryComponent.h"

#include <tinyxml2.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// Null until a building is constructed or reset, or GetOrCreate is called, and null again after
// Destroy.
CBuildingLoader* s_pLoader = nullptr; // main thread
// Bounds the list entries visited, not the chests found.
constexpr int32_t kMaxChestScan = 2048;

// Left squared to spare the root; the callers compare with 1.0, which is one unit of distance.
float DistanceSquared(const float* a, const float* b)
{
    const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
}

// Life or maximum life through messages 24 and 25: {float, byte}, asked from 1.0.
float AskLife(CGameEntity* pEntity, int32_t nMessage)
{
    // Eight bytes hold the float, the byte and padding. If no component writes an answer, the 1.0
    // that was asked comes back.
    uint8_t aPayload[8] = {};
    const float fAsk = 1.0f;
    std::memcpy(aPayload, &fAsk, 4);
    pEntity->SendGameplayMessage(nMessage, aPayload, 8);
    float fValue = 0.0f;
    std::memcpy(&fValue, aPayload, 4);
    return fValue;
}

const SBuildingRecord* BuildingRecord(uint32_t nId)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    // The index lookup is not checked here; comparing the record's own id on the next line is what
    // turns an unknown id into null.
    const SBuildingRecord* p = pData ? pData->GetBuilding(pData->FindObjectIndexById(nId)) : nullptr;
    return p && p->nId == nId ? p : nullptr;
}

CGameComponent_Inventory* FindInventory(CGameEntity* pEntity)
{
    const int32_t n = pEntity->FindComponentIndex(e_ComponentKind_Inventory);
    return n >= 0 ? dynamic_cast<CGameComponent_Inventory*>(pEntity->GetComponent(n)) : nullptr;
}
} // namespace

// ---- The building entity -------------------------------------------------------------------------------

CGameEntity_Building::CGameEntity_Building(int32_t nType)
{
    SetEntityType(nType);
    // Never sent periodically: the state goes out (to the peers and back to this peer's presentation) only in
    // a frame whose components flagged it changed, such as a hit that took life or a new level; everything
    // else travels by entity events. Without any send the building's presentation and the camp's life
    // figures would never see the damage it takes.
    SetPeriodicSync(false);
    // Makes sure the loader exists as soon as there is a building that could be listed.
    CBuildingLoader::GetOrCreate();
}

// Covers an entity destroyed without Deactivate, whose neighbours would otherwise keep pointers to
// freed memory.
CGameEntity_Building::~CGameEntity_Building()
{
    if (m_bListed)
        Unlink();
}

// Joins the two neighbours: in A, B, C, removing B makes A point to C and C back to A. With no
// previous entry the building is the head, so the loader's head moves on instead. The callers make
// sure the building is listed first.
void CGameEntity_Building::Unlink()
{
    CBuildingLoader* pLoader = s_pLoader;
    if (m_pPrevious)
        m_pPrevious->m_pNext = m_pNext;
    else if (pLoader && pLoader->m_pHead == this)
        pLoader->m_pHead = m_pNext;
    if (m_pNext)
        m_pNext->m_pPrevious = m_pPrevious;
    m_pNext = m_pPrevious = nullptr;
    m_bListed = 0;
}

void CGameEntity_Building::Reset()
{
    CGameEntity::Reset();
    CBuildingLoader* pLoader = CBuildingLoader::GetOrCreate();
    // An entity can be reset while still listed. Inserting it again without unlinking could make
    // it its own successor, and every walk over the list would then run forever.
    if (m_bListed)
        Unlink();
    // Insertion is at the head, so walks meet the most recently reset building first.
    m_pNext = pLoader->m_pHead;
    if (m_pNext)
        m_pNext->m_pPrevious = this;
    pLoader->m_pHead = this;
    m_bListed = 1;
}

void CGameEntity_Building::Deactivate()
{
    // Leaves the list before the base class deactivates the entity, so list walks no longer reach
    // it from here on.
    if (m_bListed)
        Unlink();
    LogPrintf("GameEntity Building Desactivate, entityId = %d\n", GetNetworkId());
    CGameEntity::Deactivate();
}

// The gameplay half is the master on the owning peer, the draw half the replicated copy. The
// struct starts from its defaults, so a building id of 0 comes back when no component answers.
SBuildingInfo CGameEntity_Building::GetInfo(bool bGameplay)
{
    SBuildingInfo info;
    if (bGameplay)
        SendGameplayMessage(e_MsgBuildingInfo, &info, sizeof(info));
    else
        SendDrawMessage(e_MsgBuildingInfo, &info, sizeof(info));
    return info;
}

void CGameEntity_Building::GetPosition(SEntityPosition* pOut)
{
    // Uses the draw half, which replication also fills on peers that do not own the building.
    const SBuildingInfo info = GetInfo(false);
    *pOut = SEntityPosition{};
    pOut->x = info.aPosition[0];
    pOut->y = info.aPosition[1];
    pOut->z = info.aPosition[2];
    pOut->nOwnerRole = 0;
}

// ---- The loader ----------------------------------------------------------------------------------------

CBuildingLoader* CBuildingLoader::Get()
{
    return s_pLoader;
}

CBuildingLoader* CBuildingLoader::GetOrCreate()
{
    if (!s_pLoader)
        s_pLoader = new CBuildingLoader();
    return s_pLoader;
}

// Does nothing without a loader. Buildings still alive are unlinked but not deleted, and the next
// one constructed or reset creates a new loader.
void CBuildingLoader::Destroy()
{
    delete s_pLoader;
}

CBuildingLoader::~CBuildingLoader()
{
    // Unlink advances the head through s_pLoader, so that pointer must still be set during this
    // loop. Clearing it first would leave the head in place and the loop would not end.
    while (m_pHead)
        m_pHead->Unlink();
    if (s_pLoader == this)
        s_pLoader = nullptr;
}

// Stops silently at nMax; the caller provides room for that many pointers.
int32_t CBuildingLoader::GetBuildings(CGameEntity** ppOut, int32_t nMax) const
{
    int32_t n = 0;
    for (CGameEntity_Building* p = m_pHead; p && n < nMax; p = p->m_pNext)
        ppOut[n++] = p;
    return n;
}

int32_t CBuildingLoader::GetChestBuildings(CGameEntity** ppOut, int32_t nMax) const
{
    const auto nChest = static_cast<int32_t>(HashStringId("ID_BUILDING_CHEST"));
    int32_t n = 0;
    int32_t nScanned = 0;
    // Both conditions are needed: the entity type leaves out traps before their info is asked, and
    // the id picks chests among the camp buildings.
    for (CGameEntity_Building* p = m_pHead; p && n < nMax && nScanned < kMaxChestScan; p = p->m_pNext, ++nScanned)
        if (p->GetEntityType() == kEntityTypeCampBuilding && p->GetInfo(false).nBuildingId == nChest)
            ppOut[n++] = p;
    return n;
}

// True when no listed building has an inventory still waiting for synchronisation. Buildings
// without an inventory do not count against it, and an empty list gives true.
bool CBuildingLoader::IsValid()
{
    for (CGameEntity_Building* p = m_pHead; p; p = p->m_pNext)
        if (const CGameComponent_Inventory* pInventory = FindInventory(p))
            if (!pInventory->GetInventory().IsSynchronised())
                return false;
    return true;
}

int32_t CBuildingLoader::SaveBuildings(tinyxml2::XMLDocument& doc)
{
    tinyxml2::XMLElement* pBuildings = doc.NewElement("buildings");
    struct SDuplicate
    {
        SBuildingInfo info;
        CGameEntity_Building* pBuilding;
    };
    // A snapshot of the camp buildings' draw halves, taken before anything is written, so that
    // each building can be compared with those before and after it. Traps are left out. Buildings
    // past the limit are still tested, but nothing is compared with them.
    std::vector<SDuplicate> duplicates;
    for (CGameEntity_Building* p = m_pHead; p && duplicates.size() < kMaxDuplicates; p = p->m_pNext)
        if (p->GetEntityType() == kEntityTypeCampBuilding)
            duplicates.push_back({p->GetInfo(false), p});
    LogPrintf("%.3f -- CBuildingLoader::SaveBase : buildings for duplication test : %d\n", GetEngineClockTime(),
              static_cast<int>(duplicates.size()));

    int32_t nSaved = 0;
    int32_t nListed = 0;
    for (CGameEntity_Building* p = m_pHead; p; p = p->m_pNext)
    {
        ++nListed;
        if (const CGameComponent_Inventory* pInventory = FindInventory(p))
            LogPrintf("CBuildingLoader::SaveBase : building being saved. %d items in the inventory.\n",
                      pInventory->GetInventory().GetCount());
        // The values written come from the gameplay half, unlike those in the duplicate table.
        const SBuildingInfo info = p->GetInfo(true);
        const SBuildingRecord* pRecord = BuildingRecord(static_cast<uint32_t>(info.nBuildingId));
        if (!pRecord)
        {
            LogPrintf("CBuildingLoader::SaveBase : BuildingInfo.m_nBuildingNameID %d unknown. can't save building, "
                      "entityId %d\n",
                      info.nBuildingId, p->GetNetworkId());
            continue;
        }
        if (p->GetEntityType() == kEntityTypeCampBuilding)
        {
            bool bDuplicated = false;
            // A building is dropped when another stands less than one unit away with the same or a
            // higher level; the building id plays no part. With levels 2 and 3 on one spot, the 2
            // is dropped, and the 3 stays because 2 >= 3 fails.
            for (size_t k = 0; k < duplicates.size() && !bDuplicated; ++k)
                bDuplicated = duplicates[k].pBuilding != p &&
                              DistanceSquared(duplicates[k].info.aPosition, info.aPosition) < 1.0f &&
                              duplicates[k].info.nLevel >= info.nLevel;
            if (bDuplicated)
            {
                // The dropped building must also leave the table. Of two level 2 buildings on one
                // spot, the first is dropped here and the second then finds no rival and is saved;
                // otherwise each would rule out the other and both would be lost. The table's
                // order does not matter, so the last entry fills the gap.
                for (size_t k = 0; k < duplicates.size(); ++k)
                    if (duplicates[k].pBuilding == p)
                    {
                        duplicates[k] = duplicates.back();
                        duplicates.pop_back();
                        break;
                    }
                LogPrintf("CBuildingLoader::SaveBase : Duplicated building. Position : %.2f/%.2f/%.2f\n",
                          static_cast<double>(info.aPosition[0]), static_cast<double>(info.aPosition[1]),
                          static_cast<double>(info.aPosition[2]));
                continue;
            }
        }
        tinyxml2::XMLElement* pB = doc.NewElement("b");
        pB->SetAttribute("type", pRecord->sId.c_str());
        char position[96];
        std::snprintf(position, sizeof(position), "%.3f %.3f %.3f", static_cast<double>(info.aPosition[0]),
                      static_cast<double>(info.aPosition[1]), static_cast<double>(info.aPosition[2]));
        pB->SetAttribute("pos", position);
        pB->SetAttribute("rot", info.fRotation);
        pB->SetAttribute("lvl", info.nLevel);
        // Health is stored as a fraction: 150 of 300 gives 0.5. A maximum of zero is written as
        // full health, which avoids the division.
        const float fMax = AskLife(p, e_MsgBuildingMaxLife);
        pB->SetAttribute("health", fMax > 0.0f ? AskLife(p, e_MsgBuildingLife) / fMax : 1.0f);
        // The components receive the element itself, so their data ends up inside this building's
        // "b".
        SSaveXmlMessage payload{&doc, pB};
        p->SendGameplayMessage(e_MsgSaveXML, &payload, sizeof(payload));
        pBuildings->InsertEndChild(pB);
        ++nSaved;
    }
    LogPrintf("- %d buildings have been saved. List Size %d\n", nSaved, nListed);
    // Inserted even when nothing was saved; loading such a document ends early with 0.
    doc.InsertEndChild(pBuildings);
    return nSaved;
}

// Returns the elements applied, whether to a standing building or to a new one. A bad element, or
// one for which no entity is free, is skipped and the rest still load.
int32_t CBuildingLoader::LoadBuildings(tinyxml2::XMLDocument& doc)
{
    LogPrintf("CBuildingLoader::LoadBase -- Start base loading\n");
    tinyxml2::XMLElement* pBuildings = doc.FirstChildElement("buildings");
    if (!pBuildings)
    {
        LogPrintf("CBuildingLoader::LoadBase -- Base loading canceled, no buildings category found\n");
        return 0;
    }
    tinyxml2::XMLElement* pFirst = pBuildings->FirstChildElement("b");
    if (!pFirst)
    {
        LogPrintf("CBuildingLoader::LoadBase -- Base loading canceled, no buildings tag found\n");
        return 0;
    }
    struct SCandidate
    {
        SBuildingInfo info;
        CGameEntity_Building* pBuilding;
    };
    // Buildings standing before the load, traps included. Those made below are not added, so a
    // later element cannot match them.
    std::vector<SCandidate> candidates;
    for (CGameEntity_Building* p = m_pHead; p && candidates.size() < kMaxCandidates; p = p->m_pNext)
        candidates.push_back({p->GetInfo(false), p});
    LogPrintf("CBuildingLoader::LoadBase -- Already active buildings : %d\n", static_cast<int>(candidates.size()));

    int32_t nApplied = 0;
    for (tinyxml2::XMLElement* pB = pFirst; pB; pB = pB->NextSiblingElement("b"))
    {
        const char* pType = pB->Attribute("type");
        // Without a "type" the id is 0 and the record null, so the check below skips the element.
        const uint32_t nId = pType ? HashStringId(pType) : 0;
        const SBuildingRecord* pRecord = pType ? BuildingRecord(nId) : nullptr;
        float aPosition[3] = {};
        const char* pPosition = pB->Attribute("pos");
        if (!pRecord || !pPosition || std::sscanf(pPosition, "%f %f %f", &aPosition[0], &aPosition[1], &aPosition[2]) != 3)
        {
            LogPrintf("CBuildingLoader::LoadBase -- building '%s' skipped\n", pType ? pType : "");
            continue;
        }
        // The query leaves the variable alone when "lvl" is missing or not a number, so the level
        // is then 1.
        int nLevel = 1;
        pB->QueryIntAttribute("lvl", &nLevel);
        SSaveXmlMessage payload{&doc, pB};

        bool bMatched = false;
        for (size_t k = 0; k < candidates.size() && !bMatched; ++k)
        {
            const SCandidate& candidate = candidates[k];
            // Position, id and level must all agree. A building upgraded from 2 to 3 since the
            // save does not match its level 2 element, which then goes on to take a new entity.
            if (DistanceSquared(candidate.info.aPosition, aPosition) >= 1.0f ||
                candidate.info.nBuildingId != static_cast<int32_t>(nId) || candidate.info.nLevel != nLevel)
                continue;
            CGameEntity_Building* p = candidate.pBuilding;
            if (!p->IsSimulatedHere())
            {
                LogPrintf("Building Load Save : not Owner %f, entityId %d\n", static_cast<double>(GetEngineClockTime()),
                          p->GetNetworkId());
                // On a peer that does not simulate the building, the gameplay half is brought up
                // to the replicated state before its components load on top of it.
                p->CopyDrawStateToGameplay();
            }
            // A matched building receives just its components' data; the saved "rot" and "health"
            // are not applied to it here.
            p->SendGameplayMessage(e_MsgLoadXML, &payload, sizeof(payload));
            // Each building can answer one element, so two equal elements need two buildings. This
            // overwrites what the candidate reference points to, so it must not be used from here
            // on.
            candidates[k] = candidates.back();
            candidates.pop_back();
            LogPrintf("CBuildingLoader::LoadBase -- Building already active ID %d ! Components data loading. New active "
                      "buildings count : %d\n",
                      static_cast<int>(nId), static_cast<int>(candidates.size()));
            bMatched = true;
        }
        if (bMatched)
        {
            ++nApplied;
            continue;
        }
        LogPrintf("CBuildingLoader::LoadBase -- New inactive building creation.\n");
        CEntityPool* pPool = CEntityPool::Get();
        // The record decides between trap and building, which are separate entity types in the
        // pool. Null means no pool or no entity to hand out.
        CGameEntity* pEntity = pPool ? pPool->TakeEntity(pRecord->bDefense ? kEntityTypeCampTrap : kEntityTypeCampBuilding) : nullptr;
        if (!pEntity)
        {
            MessageBoxPrintf("Building in Save can't be created : too many buildings of same type or unknown type");
            continue;
        }
        LogPrintf("CBuildingLoader::LoadBase -- Components data loading.\n");
        // A hand-made "b" without "rot" or "health" stands unrotated at full health.
        float fRotation = 0.0f;
        float fHealth = 1.0f;
        pB->QueryFloatAttribute("rot", &fRotation);
        pB->QueryFloatAttribute("health", &fHealth);
        // Comparisons with a value that is not a number are false, so the negated test catches it
        // where fHealth > 1.0f would let it through.
        if (!(fHealth <= 1.0f)) // above 1, and a value that is not a number
            fHealth = 1.0f;
        if (fHealth < 0.0f)
            fHealth = 0.0f;
        SBuildingInfo info;
        std::memcpy(info.aPosition, aPosition, sizeof(aPosition));
        info.fRotation = fRotation;
        info.nLevel = static_cast<int16_t>(nLevel);
        info.nBuildingId = static_cast<int32_t>(nId);
        info.nRequiredQuestId = static_cast<int32_t>(pRecord->nRequiredQuestOver);
        // Turns save on change off while the building is filled in, so that half-set values do not
        // ask for a camp save. It must be paired with the load end message below.
        pEntity->SendGameplayMessage(e_MsgBuildingLoadStart, nullptr, 0);
        pEntity->SendGameplayMessage(e_MsgBuildingSetInfo, &info, sizeof(info));
        // Asked after the info is set, because the level and the definition determine the maximum.
        // A fraction of 0.5 with a maximum of 300 then gives a life of 150.
        const float fMax = AskLife(pEntity, e_MsgBuildingMaxLife);
        uint8_t aLife[8] = {};
        const float fLife = fMax * fHealth;
        std::memcpy(aLife, &fLife, 4);
        pEntity->SendGameplayMessage(e_MsgBuildingSetLife, aLife, 8);
        int32_t nBuildingId = static_cast<int32_t>(nId);
        pEntity->SendGameplayMessage(e_MsgBuildingSetId, &nBuildingId, 4);
        // Component data is sent once the definition, level and life are in place, and before save
        // on change comes back on.
        pEntity->SendGameplayMessage(e_MsgLoadXML, &payload, sizeof(payload));
        pEntity->SendGameplayMessage(e_MsgBuildingLoadEnd, nullptr, 0);
        ++nApplied;
    }
    // The camp as it now stands: every listed building, those the save made included (the pool lists a
    // building as it hands it out); the active ones the save did not name stay as they were.
    int32_t nActive = 0;
    for (CGameEntity_Building* p = m_pHead; p; p = p->m_pNext)
        ++nActive;
    LogPrintf("CBuildingLoader::LoadBase -- End base loading. Active buildings : %d (%d from the save, %d active ones "
              "it does not name)\n",
              static_cast<int>(nActive), static_cast<int>(nApplied), static_cast<int>(candidates.size()));
    return nApplied;
}
