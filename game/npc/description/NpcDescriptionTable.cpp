/*
 * Loads the NPC descriptions from an enciphered XML file and pre-builds the characters each one
 * may field. LoadFile turns every accepted Npc element into a description through AddDescription,
 * then reads components, groups and waves and places the instances. The description index ties it
 * together: a character's entity type is the NPC base plus that index, so lookups go both ways by
 * plain arithmetic. InstallNpcDescriptionTable must run before the session and quest code can
 * reach the table, since they do so through the hooks registered there.
 */
#include "game/npc/description/NpcDescriptionTable.h"

#include "engine/foundation/io/Crc32.h"
#include "game/data/database/DataChecksum.h"
#include "game/data/database/DataMessage.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/data/config/GameConfig.h"
#include "game/data/config/LoadingTime.h"
#include "game/data/database/NameTables.h"
#include "game/data/quests/QuestRecords.h"
#include "game/data/database/StringId.h"
#include "game/data/database/TextTable.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/quests/QuestTracker.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/description/NpcComponentParams.h"
#include "platform/process/CallTrace.h"

#include <tinyxml2.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{
// Not an owner: the constructor sets it and the destructor clears it, so any table built, even
// outside the session, becomes the one Get returns.
CNpcDescriptionTable* s_pTable = nullptr; // main thread
std::unique_ptr<CNpcDescriptionTable> s_pSessionTable; // main thread: the one the session builds

// Text id of the string named by an attribute, or -1 when the element lacks that attribute.
int32_t TextIdOf(const tinyxml2::XMLElement* pElement, const char* pAttribute)
{
    const char* p = pElement->Attribute(pAttribute);
    return p ? CTextTable::GetTextId(p) : -1;
}
} // namespace

int32_t NpcNameId(const char* pName)
{
    if (!pName)
        return -1;
    return static_cast<int32_t>(HashName(pName, static_cast<int32_t>(std::strlen(pName))));
}

// Delegates with a null path so the shared setup runs without loading; the real path can only be
// put together in the body, once the folders are known.
CNpcDescriptionTable::CNpcDescriptionTable() : CNpcDescriptionTable(nullptr)
{
    char dataFolder[CGameConfig::kPathCapacity];
    char documents[CGameConfig::kPathCapacity];
    CGameConfig::GetDataFolder(dataFolder, sizeof(dataFolder));
    CGameConfig::GetDocumentsFolder(documents, sizeof(documents));
    // Kept without the data folder because the checksum is given this shorter path, while loading
    // needs the full one.
    const std::string sDocumentsPath = std::string(documents) + kFileName;
    LoadFile((std::string(dataFolder) + sDocumentsPath).c_str());
    // Once per process: the table is built again at every level load, and the checksum must not change.
    CDataChecksum::AddFileOnce(sDocumentsPath.c_str());
}

CNpcDescriptionTable::CNpcDescriptionTable(const char* pPath)
{
    TraceCall("CNpcDescriptionTable::CNpcDescriptionTable");
    // Reserves as many entries as AddDescription will accept, so adding descriptions does not
    // reallocate and pointers handed out by GetDescription stay good until Clear.
    m_Descriptions.reserve(kMaxDescriptions);
    s_pTable = this;
    if (pPath)
        LoadFile(pPath);
}

CNpcDescriptionTable::~CNpcDescriptionTable()
{
    // Only the current table withdraws itself: if a newer one has registered since, its pointer
    // must survive this destruction. Withdrawing before Clear also means Get no longer returns
    // this table while its characters are being deleted.
    if (s_pTable == this)
        s_pTable = nullptr;
    Clear();
}

CNpcDescriptionTable* CNpcDescriptionTable::Get()
{
    return s_pTable;
}

// Pointers obtained earlier from GetDescription or GetInstances dangle after this call.
void CNpcDescriptionTable::Clear()
{
    m_Groups.clear();
    m_Waves.clear();
    // The characters keep out of the entity registry, so the table that built them destroys them; the
    // pool that lent them out goes with the same session.
    for (SNpcDescription& description : m_Descriptions)
        for (CGameEntity_Character* pInstance : description.instances)
            delete pInstance;
    m_Descriptions.clear();
}

// Returns false only when an Npc has a missing or malformed dynamic_instances; the descriptions
// read so far stay, but groups, waves and placement are skipped. An unreadable file is logged and
// still returns true, leaving no NPC described. Entries are appended to what the table already
// holds.
bool CNpcDescriptionTable::LoadFile(const char* pPath)
{
    LogLoadingTime("start load npcs");
    tinyxml2::XMLDocument doc;
    const int nResult = pPath ? LoadCipheredXML(pPath, doc) : e_CipheredXmlMissing;
    if (nResult != e_CipheredXmlLoaded)
        LogPrintf("NpcDescription : can't read %s (%d), no NPC described\n", pPath ? pPath : "(null)", nResult);
    const tinyxml2::XMLElement* pRoot = nResult == e_CipheredXmlLoaded ? doc.FirstChildElement("NpcDescription")
                                                                      : nullptr;
    if (pRoot)
    {
        for (const tinyxml2::XMLElement* pNpc = pRoot->FirstChildElement("Npc"); pNpc;
             pNpc = pNpc->NextSiblingElement("Npc"))
        {
            const char* pName = pNpc->Attribute("name");
            int nInstances = 0;
            // Tested before the name, so a nameless Npc with a bad count ends the reading instead
            // of being skipped.
            if (pNpc->QueryIntAttribute("dynamic_instances", &nInstances) != tinyxml2::XML_SUCCESS)
            {
                DataMessage("NpcDescription.xml : Npc %s without a valid dynamic_instances, reading stops",
                            pName ? pName : "(no name)");
                return false;
            }
            if (!pName)
            {
                DataMessage("NpcDescription.xml : Npc without name skipped");
                continue;
            }
            if (nInstances < 0)
            {
                DataMessage("NpcDescription.xml : Npc %s with %d dynamic instances, none built", pName, nInstances);
                nInstances = 0;
            }
            const char* pQuest = pNpc->Attribute("RequieredforQuest");
            // Skipped elements use up no index: if the second of three Npc elements has no name,
            // the third gets index 1. A quest id of -1 means the NPC requires none.
            const int32_t nIndex = AddDescription(
                pName, TextIdOf(pNpc, "TextName"), TextIdOf(pNpc, "Icon2D"), TextIdOf(pNpc, "Portrait"),
                pQuest ? static_cast<int32_t>(HashStringId(pQuest)) : -1, nInstances,
                ParseNpcCategory(pNpc->Attribute("Category")));
            // A full table gives -1, and there is then no description to attach components to.
            if (nIndex >= 0)
            {
                m_Descriptions[size_t(nIndex)].bRandomSpawn = pNpc->BoolAttribute("RandomSpawn", false) ? 1 : 0;
                ReadComponents(nIndex, pNpc);
            }
        }
        ReadGroups(pRoot);
        ReadWaves(pRoot);
    }
    PlaceInstances();
    LogLoadingTime("end load npcs");
    return true;
}

int32_t CNpcDescriptionTable::AddDescription(const char* pName, int32_t nNameTextId, int32_t nIconTextId,
                                             int32_t nPortraitTextId, int32_t nRequiredQuestId, int32_t nInstanceCount,
                                             int32_t nCategory)
{
    if (GetDescriptionCount() >= kMaxDescriptions)
    {
        DataMessage("NpcDescription.xml : more than %d NPC descriptions, %s skipped", kMaxDescriptions,
                    pName ? pName : "(no name)");
        return -1;
    }
    const int32_t nIndex = GetDescriptionCount();
    SNpcDescription& description = m_Descriptions.emplace_back();
    description.sName = pName ? pName : "";
    description.nId = NpcNameId(description.sName.c_str());
    description.nNameTextId = nNameTextId;
    description.nIconTextId = nIconTextId;
    description.nPortraitTextId = nPortraitTextId;
    description.nRequiredQuestId = nRequiredQuestId;
    description.nCategory = nCategory;
    // The entity pool holds 7000 entities in all: a count past what the table's descriptions leave of
    // that would only build entities nobody can place (and a forged one would exhaust the memory).
    int32_t nBuilt = 0;
    // The entry just appended is part of this sum, so its own nInstanceCount must still be zero
    // here and is set only afterwards. With 6990 characters built out of 7000, a request for 25 is
    // cut to 10.
    for (const SNpcDescription& other : m_Descriptions)
        nBuilt += other.nInstanceCount;
    const int32_t nRoom = CEntityPool::kCapacity - nBuilt;
    if (nInstanceCount > nRoom)
    {
        DataMessage("NpcDescription.xml : Npc %s with %d dynamic instances, %d built (the entity pool holds %d)",
                    description.sName.c_str(), nInstanceCount, nRoom, CEntityPool::kCapacity);
        nInstanceCount = nRoom;
    }
    description.nInstanceCount = nInstanceCount > 0 ? nInstanceCount : 0;
    description.instances.reserve(static_cast<size_t>(description.nInstanceCount));
    CEntityPool* pPool = CEntityPool::Get();
    for (int32_t i = 0; i < description.nInstanceCount; ++i)
    {
        auto* pInstance = new CGameEntity_Character();
        // The category lookup subtracts the same base to get back to the description, so indices
        // must not shift once characters exist.
        pInstance->SetEntityType(kEntityTypeNpcFirst + nIndex);
        description.instances.push_back(pInstance);
        // Without a pool the characters are still built and owned by the table; they are just not
        // lent out.
        if (pPool)
            pPool->AddEntity(pInstance);
    }
    return nIndex;
}

// Callers pass unchecked indices, such as an entity type minus the NPC base, and test the result
// for null.
const SNpcDescription* CNpcDescriptionTable::GetDescription(int32_t nIndex) const
{
    return At(m_Descriptions, nIndex);
}

int32_t CNpcDescriptionTable::FindNpcDescriptionIndex(int32_t nId) const
{
    return FindFirstId(m_Descriptions, nId);
}

// Returns the full number of instances while pCount receives how many were copied: with 60
// instances and a capacity of 50, it returns 60 and reports 50. A null ppOut copies nothing, which
// makes the call a size query. The characters remain the table's property.
int32_t CNpcDescriptionTable::GetInstances(int32_t nIndex, CGameEntity_Character** ppOut, int32_t nCapacity,
                                           int32_t* pCount) const
{
    const SNpcDescription* pDescription = GetDescription(nIndex);
    const int32_t nTotal = pDescription ? pDescription->nInstanceCount : 0;
    int32_t nCopied = 0;
    if (ppOut)
        for (; nCopied < nTotal && nCopied < nCapacity; ++nCopied)
            ppOut[nCopied] = pDescription->instances[static_cast<size_t>(nCopied)];
    if (pCount)
        *pCount = nCopied;
    return nTotal;
}

void CreateNpcDescriptionTable()
{
    // The old table goes first so that two full sets of characters never exist side by side,
    // competing for the same pool.
    s_pSessionTable.reset();
    s_pSessionTable = std::make_unique<CNpcDescriptionTable>();
}

void DestroyNpcDescriptionTable()
{
    s_pSessionTable.reset();
}

namespace
{
// A quest's talk record to each pre-created NPC of the description, at most kMaxQuestTalkNpcs of them.
constexpr int32_t kMaxQuestTalkNpcs = 50;
void HandOutQuestTalk(int32_t nNpcIndex, uint32_t nQuestId, int32_t nObjectiveId, int32_t nTextId)
{
    const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
    if (!pTable)
        return;
    CGameEntity_Character* apInstances[kMaxQuestTalkNpcs];
    int32_t nCount = 0;
    // The returned total is ignored on purpose: only nCount entries of the array are filled, and
    // the rest are uninitialised.
    pTable->GetInstances(nNpcIndex, apInstances, kMaxQuestTalkNpcs, &nCount);
    STalkRecord talk;
    talk.nTextId = nTextId;
    talk.aTextWords[0] = 0x10000;
    talk.aTextWords[1] = 1;
    talk.nQuestId = nQuestId;
    talk.nObjectiveId = nObjectiveId;
    SNpcTalkPayload payload;
    payload.nQuestId = nQuestId;
    // Points at a local record, so a receiver must copy whatever it wants to keep beyond this
    // call.
    payload.pTalk = &talk;
    for (int32_t i = 0; i < nCount && i < kMaxQuestTalkNpcs; ++i)
        if (apInstances[i])
            apInstances[i]->SendDrawMessage(e_MsgNpcTalk, &payload, static_cast<int32_t>(sizeof(payload)));
}
} // namespace

void InstallNpcDescriptionTable()
{
    CGameSession::SetDescriptionTableHooks(CreateNpcDescriptionTable, DestroyNpcDescriptionTable);
    // Each hook asks Get anew instead of holding a table pointer, because the session destroys and
    // rebuilds the table. For an entity type of the NPC base plus 3, this one reads description 3;
    // without a table or description it answers -1.
    CGameSession::SetNpcCategoryLookup([](int32_t nEntityType) {
        const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
        const SNpcDescription* pDescription = pTable ? pTable->GetDescription(nEntityType - kEntityTypeNpcFirst) : nullptr;
        return pDescription ? pDescription->nCategory : -1;
    });
    CGameComponent_QuestTracker::SetNpcQuestLookup([](int32_t nNpcId) {
        const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
        const SNpcDescription* pDescription = pTable ? pTable->GetDescription(pTable->FindNpcDescriptionIndex(nNpcId)) : nullptr;
        // The -1 covers three cases alike: no table, an unknown NPC, and an NPC that requires no
        // quest.
        return pDescription ? pDescription->nRequiredQuestId : -1;
    });
    SetQuestTalkHandout(HandOutQuestTalk);
    // True says only that there was a table to search, so the caller still has to check the index.
    // On false, pIndex is left untouched.
    SetQuestNpcResolver([](int32_t nNpcId, int32_t* pIndex) {
        const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
        if (!pTable)
            return false;
        *pIndex = pTable->FindNpcDescriptionIndex(nNpcId);
        return true;
    });
}
