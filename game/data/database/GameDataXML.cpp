/*
 * Loads the world description and the quest list from ciphered XML into tables addressed by index,
 * then serves lookups by index, id or name. Records of different kinds enter their ids in one
 * shared map, which yields a bare index, so a caller has to know which table an id belongs to.
 * Sections load in a fixed order because later steps use earlier tables: recipes attach to
 * buildings, and building items are checked once the ids are in. Quests load after the world.
 * ResetData and LoadItemMeshes then work on the filled tables.
 */
#include "game/data/database/GameDataXML.h"

#include "engine/foundation/text/BoundedString.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/Crc32.h"
#include "game/data/database/DataChecksum.h"
#include "game/data/database/DataMessage.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/data/config/LoadingTime.h"
#include "game/data/items/MeshPass.h"
#include "game/data/database/StringId.h"
#include "platform/process/CallTrace.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace
{
// The instance constructed last; Get returns it, and null once that instance is destroyed.
CGameDataXML* s_pGameData = nullptr; // main thread

// A name's position is its curve index and its text is the XML element read for it, so
// "CampLevelXP" fills m_aCurves[2]. Reordering this list without the enum would load values into
// the wrong curves.
constexpr const char* kCurveNames[e_CurveCount] = {
    "PersoLevelXP", "PersoLevelLife", "CampLevelXP", "NpcLifeFactor",
    "NpcDamageFactor", "NpcXPFactor", "RaidRewardFactorXP", "BreakableObjectsLifeFactor"};

// Gives null for a negative index or one past the end. The pointer aims into the vector, so it is
// good only until that table grows or is compacted.
template <typename T>
const T* At(const std::vector<T>& table, int32_t nIndex)
{
    return nIndex >= 0 && nIndex < static_cast<int32_t>(table.size()) ? &table[static_cast<size_t>(nIndex)] : nullptr;
}

// Each child of that name under the section of that name, in document order.
template <typename Visit>
void ForEach(const tinyxml2::XMLElement* pRoot, const char* pSection, const char* pChild, Visit visit)
{
    // A missing section counts as an empty one: visit is never called. The visitor returns false
    // to stop the walk early.
    const tinyxml2::XMLElement* pList = pRoot->FirstChildElement(pSection);
    for (const tinyxml2::XMLElement* p = pList ? pList->FirstChildElement(pChild) : nullptr; p;
         p = p->NextSiblingElement(pChild))
        if (!visit(p))
            return;
}
} // namespace

// Computes AddValue + Factor * level^Power. With AddValue 10, Factor 2 and Power 2, level 3 gives
// 10 + 2 * 9 = 28. The product is worked out in double and narrowed to float before the addition.
float GlobalCurve::Evaluate(int32_t nLevel) const
{
    const float fScaled = static_cast<float>(fFactor * std::pow(static_cast<double>(nLevel), static_cast<double>(fPower)));
    return fAddValue + fScaled;
}

// A null element, or an attribute that is missing or not a number, gives false. Reading stops at
// the first failure, so the curve may then be partly overwritten.
bool ReadGlobalCurve(GlobalCurve& curve, const tinyxml2::XMLElement* pElement)
{
    return pElement && pElement->QueryFloatAttribute("AddValue", &curve.fAddValue) == tinyxml2::XML_SUCCESS &&
           pElement->QueryFloatAttribute("Power", &curve.fPower) == tinyxml2::XML_SUCCESS &&
           pElement->QueryFloatAttribute("Factor", &curve.fFactor) == tinyxml2::XML_SUCCESS;
}

const char* GetGlobalCurveName(int nCurve)
{
    return nCurve >= 0 && nCurve < e_CurveCount ? kCurveNames[nCurve] : nullptr;
}

CGameDataXML::CGameDataXML()
{
    TraceCall("CGameDataXML::CGameDataXML");
    // Registered before any loading, because the other constructor delegates here first. Get
    // therefore already returns this object while its tables are still being filled.
    s_pGameData = this;
    m_IdMap.reserve(kIdMapReserve);
}

CGameDataXML::CGameDataXML(const char* pDocumentsFolder) : CGameDataXML()
{
    // A null folder is treated as empty. The paths are joined as they are, with no separator
    // inserted.
    const std::string folder = pDocumentsFolder ? pDocumentsFolder : "";
    const std::string world = folder + kWorldDescriptionFile;
    // A failure is reported but does not stop construction: the tables keep whatever was read
    // before the failing section, and the quests are still loaded.
    if (!LoadWorldDescription(world.c_str()))
        DataMessage("ERROR READING %s file", world.c_str());
    // Runs after the whole skill list is in, so the position of a parent in the file does not
    // matter.
    ResolveParentSkills(m_Skills);
    const std::string quests = folder + kQuestsFile;
    LoadQuests(quests.c_str());
    // Both files are added to the checksum whether or not they loaded.
    CDataChecksum::AddFile(world.c_str(), false);
    CDataChecksum::AddFile(quests.c_str(), false);
}

CGameDataXML::~CGameDataXML()
{
    // If a second instance was created after this one, the pointer already belongs to it and must
    // survive this destructor.
    if (s_pGameData == this)
        s_pGameData = nullptr;
}

CGameDataXML* CGameDataXML::Get()
{
    return s_pGameData;
}

// Returns true only if the id was new. On a duplicate the first entry stays, even when it came
// from a record of another kind.
bool CGameDataXML::EnterId(uint32_t nId, int32_t nIndex)
{
    return m_IdMap.emplace(nId, nIndex).second;
}

bool CGameDataXML::LoadWorldDescription(const char* pPath)
{
    tinyxml2::XMLDocument doc;
    LoadCipheredXML(pPath, doc);
    // The status of the load is not looked at; a document without this root element is what counts
    // as failure.
    const tinyxml2::XMLElement* pRoot = doc.FirstChildElement("WorldDescription");
    if (!pRoot)
        return false;

    const tinyxml2::XMLElement* pCurves = pRoot->FirstChildElement("GlobalCurves");
    // Every curve is required: one missing or incomplete element fails the whole load.
    for (int i = 0; i < e_CurveCount; ++i)
        if (!pCurves || !ReadGlobalCurve(m_aCurves[i], pCurves->FirstChildElement(kCurveNames[i])))
            return false;
    if (!ReadCampGlobalDesc(m_CampDesc, pRoot->FirstChildElement("CampGlobalDesc")))
        return false;
    // These elements repeat directly under the root, with no enclosing section. Their document
    // order is the index used by GetDifficulty.
    for (const tinyxml2::XMLElement* p = pRoot->FirstChildElement("DifficultyModifiers"); p;
         p = p->NextSiblingElement("DifficultyModifiers"))
    {
        SDifficultyModifiers record;
        ReadDifficultyModifiers(record, p);
        m_Difficulties.push_back(record);
    }
    if (const tinyxml2::XMLElement* pFilters = pRoot->FirstChildElement("Filters"))
        ReadFilterTable(m_Filters, pFilters);

    // Shared by the visitors below. ForEach does not report why it stopped, so a failing reader
    // leaves false here and the load is abandoned after the walk.
    bool bOk = true;
    ForEach(pRoot, "Skills", "Skill", [&](const tinyxml2::XMLElement* p) {
        SSkillRecord record;
        if (!(bOk = ReadSkillRecord(record, p)))
            return false;
        // The count before push_back is the index the record is about to take, so the first skill
        // is entered with 0. The id is entered before the record is moved away.
        EnterId(record.nId, GetSkillCount());
        m_Skills.push_back(std::move(record));
        return true;
    });
    if (!bOk)
        return false;
    ForEach(pRoot, "Objects", "Object", [&](const tinyxml2::XMLElement* p) {
        SObjectRecord record;
        if (!(bOk = ReadObjectRecord(record, p)))
            return false;
        // Runs parallel to m_Objects and remembers whether the item's id entry is its own.
        // CheckBuildingItems needs this to leave entries of other records alone when ids collide.
        m_ObjectOwnsId.push_back(EnterId(record.nId, GetObjectCount()));
        m_Objects.push_back(std::move(record));
        return true;
    });
    if (!bOk)
        return false;
    // Not reset between the two sections, as both fill m_Buildings. With three workshops, they get
    // 0 to 2 and the first defense gets 3.
    int32_t nRunning = 0;
    for (const char* pSection : {"Workshops", "Defenses"})
    {
        const bool bDefense = pSection[0] == 'D';
        ForEach(pRoot, pSection, "Building", [&](const tinyxml2::XMLElement* p) {
            SBuildingRecord record;
            if (!(bOk = ReadBuildingRecord(record, p)))
                return false;
            record.nIndex = nRunning++;
            record.bDefense = bDefense;
            EnterId(record.nId, GetBuildingCount());
            m_Buildings.push_back(std::move(record));
            return true;
        });
        if (!bOk)
            return false;
    }
    // Has to follow the buildings, since each recipe is added to the buildings it names by index.
    if (!ReadRecipes(pRoot))
        return false;
    ForEach(pRoot, "SearchObjects", "SearchObject", [&](const tinyxml2::XMLElement* p) {
        SSearchObjectRecord record;
        if (!(bOk = ReadSearchObject(record, p)))
            return false;
        record.nIndex = GetSearchObjectCount();
        EnterId(record.nId, record.nIndex);
        m_SearchObjects.push_back(std::move(record));
        return true;
    });
    if (!bOk)
        return false;
    ForEach(pRoot, "MoveObjects", "MoveObject", [&](const tinyxml2::XMLElement* p) {
        SMoveObjectRecord record;
        if (!(bOk = ReadMoveObject(record, p)))
            return false;
        record.nIndex = GetMoveObjectCount();
        EnterId(record.nId, record.nIndex);
        m_MoveObjects.push_back(std::move(record));
        return true;
    });
    if (!bOk)
        return false;
    ForEach(pRoot, "loot_lists", "loot_list", [&](const tinyxml2::XMLElement* p) {
        CLootList list;
        if (!ReadLootList(list, p))
        {
            // An unreadable loot list is reported and skipped instead of failing the load. It
            // takes no index, so the next good list moves up into its place.
            DataMessage("Error reading loot_list");
            return true;
        }
        EnterId(list.nId, GetLootListCount());
        m_LootLists.push_back(std::move(list));
        return true;
    });
    ForEach(pRoot, "sound_environments", "sound_environment", [&](const tinyxml2::XMLElement* p) {
        SSoundEnvironmentRecord environment;
        if (!(bOk = ReadSoundEnvironment(environment, p)))
            return false;
        EnterId(environment.nId, GetSoundEnvironmentCount());
        m_SoundEnvironments.push_back(std::move(environment));
        return true;
    });
    if (!bOk)
        return false;
    ForEach(pRoot, "DestructibleObjects", "Destructible", [&](const tinyxml2::XMLElement* p) {
        SDestructibleRecord record;
        if (!(bOk = ReadDestructibleRecord(record, p)))
            return false;
        record.nIndex = GetDestructibleCount();
        EnterId(record.nId, record.nIndex);
        m_Destructibles.push_back(std::move(record));
        return true;
    });
    if (!bOk)
        return false;
    ForEach(pRoot, "CampAttackWaves", "WavesNpc", [&](const tinyxml2::XMLElement* p) {
        // The wave is created in the table first and filled in place, so its index is the count
        // minus one.
        SAttackWave& wave = m_AttackWaves.emplace_back();
        ReadAttackWave(wave, p);
        EnterId(wave.nId, GetAttackWaveCount() - 1);
        return true;
    });
    // Comes last because it looks up building ids in the map and may shift items to lower indexes.
    CheckBuildingItems();
    return true;
}

bool CGameDataXML::ReadRecipes(const tinyxml2::XMLElement* pRoot)
{
    const tinyxml2::XMLElement* pRecipes = pRoot->FirstChildElement("Recipes");
    if (!pRecipes)
        return true;
    for (const tinyxml2::XMLElement* p = pRecipes->FirstChildElement("Recipe"); p; p = p->NextSiblingElement("Recipe"))
    {
        SRecipeRecord record;
        if (!ReadRecipeRecord(record, p))
            return false;
        record.nIndex = GetRecipeCount();
        // Records the recipe on each building it can be made at. A workshop entry whose index is
        // out of range is passed over, but the recipe itself is kept.
        for (const SRecipeWorkshop& workshop : record.workshops)
            if (workshop.nBuildingIndex >= 0 && workshop.nBuildingIndex < GetBuildingCount())
                m_Buildings[static_cast<size_t>(workshop.nBuildingIndex)].recipes.push_back(record.nIndex);
        EnterId(record.nId, record.nIndex);
        m_Recipes.push_back(std::move(record));
    }
    // Waits until all recipes are read, since any of them may still add to a building's list.
    for (SBuildingRecord& building : m_Buildings)
    {
        SortBuildingRecipes(building);
        LinkBuildingRecipe(building);
    }
    return true;
}

void CGameDataXML::CheckBuildingItems()
{
    // Compacts the table in place, keeping the order: i reads and nKept writes. If item 1 of four
    // is dropped, items 2 and 3 move to 1 and 2.
    size_t nKept = 0;
    for (size_t i = 0; i < m_Objects.size(); ++i)
    {
        SObjectRecord& item = m_Objects[i];
        const bool bOwnsId = m_ObjectOwnsId[i];
        if (item.nKind == kItemKindBuildingPiece && FindObjectIndexById(item.nBuildingId) < 0)
        {
            DataMessage("WARNING : the building's name associated to the item '%s' is invalid !", item.sId.c_str());
            // With a duplicate id the entry points at another record, which would become
            // unreachable if it were erased here.
            if (bOwnsId)
                m_IdMap.erase(item.nId);
            continue;
        }
        // Until the first item is dropped both positions are equal, and moving an item onto itself
        // has to be avoided.
        if (nKept != i)
        {
            // The item moves down: its id entry follows it.
            if (bOwnsId)
                m_IdMap[item.nId] = static_cast<int32_t>(nKept);
            m_Objects[nKept] = std::move(item);
            m_ObjectOwnsId[nKept] = bOwnsId;
        }
        ++nKept;
    }
    // Cuts off the tail, which holds only dropped or moved-from items.
    m_Objects.resize(nKept);
    m_ObjectOwnsId.resize(nKept);
    // Done after compaction, when the surviving items have their final positions.
    for (SObjectRecord& item : m_Objects)
        ResolveObjectReferences(item);
}

bool CGameDataXML::LoadQuests(const char* pPath)
{
    tinyxml2::XMLDocument doc;
    // Leaves before the lists are cleared, so a file that cannot be read keeps the quests already
    // held.
    if (LoadCipheredXML(pPath, doc) != e_CipheredXmlLoaded || !doc.RootElement())
    {
        LogPrintf("Quests list %s could not be read\n", pPath ? pPath : "(null)");
        return false;
    }
    m_Quests.clear();
    m_QuestGivers.clear();
    m_IntraCampQuests.clear();
    // Counts accepted quests only, matching their positions in m_Quests. If the first giver has
    // three and the second two, their ranges start at 0 and 3 with lengths 3 and 2.
    uint16_t nCounter = 0;
    for (const tinyxml2::XMLElement* pGiver = doc.RootElement()->FirstChildElement(); pGiver;
         pGiver = pGiver->NextSiblingElement())
    {
        // Other children of the root are passed over; QuestsIntraCamp is read after this loop.
        if (std::strcmp(pGiver->Name(), "QuestNpcGivers") != 0)
            continue;
        const char* pGiverName = pGiver->Attribute("QuestNPCGiverID");
        if (!pGiverName)
        {
            DataMessage("Quests : QuestNpcGivers without QuestNPCGiverID skipped");
            continue;
        }
        const uint32_t nGiverId = HashName(pGiverName, static_cast<int32_t>(std::strlen(pGiverName)));
        const uint16_t nFirst = nCounter;
        for (const tinyxml2::XMLElement* p = pGiver->FirstChildElement("Quests"); p; p = p->NextSiblingElement("Quests"))
        {
            // Goes on instead of breaking out, so each quest over the limit is named in a message.
            if (GetQuestCount() >= kMaxQuests)
            {
                DataMessage("Quests : more than %d quests, %s skipped", kMaxQuests,
                            p->Attribute("QuestID") ? p->Attribute("QuestID") : "(no id)");
                continue;
            }
            auto pQuest = std::make_unique<SQuestRecord>();
            // Set before ReadQuest, which receives the record with its giver already known.
            pQuest->nGiverNpcId = static_cast<int32_t>(nGiverId);
            // A rejected quest takes no index and is not counted, which keeps each giver's range
            // contiguous.
            if (!ReadQuest(*pQuest, p, *this))
                continue;
            EnterId(pQuest->nId, GetQuestCount());
            m_Quests.push_back(*pQuest);
            ++nCounter;
        }
        // A giver with no accepted quest still gets an entry, with length 0.
        m_QuestGivers.emplace(nGiverId, SQuestRange{nFirst, static_cast<uint16_t>(nCounter - nFirst)});
    }
    if (const tinyxml2::XMLElement* pLinks = doc.RootElement()->FirstChildElement("QuestsIntraCamp"))
        for (const tinyxml2::XMLElement* p = pLinks->FirstChildElement("Quest"); p; p = p->NextSiblingElement("Quest"))
        {
            SIntraCampQuest link;
            ReadIntraCampQuest(link, p);
            m_IntraCampQuests.push_back(link);
        }
    return true;
}

const SIntraCampQuest* CGameDataXML::GetIntraCampQuest(int32_t nIndex) const
{
    return nIndex >= 0 && nIndex < GetIntraCampQuestCount() ? &m_IntraCampQuests[static_cast<size_t>(nIndex)] : nullptr;
}

void CGameDataXML::ResetData()
{
    TraceCall("CGameDataXML::ResetData");
    ++m_nResetDataCalls;
    LogLoadingTime("quest Npc retreiving");
    // Covers every quest in the table, including those appended by AddQuest, which does not
    // resolve NPCs itself.
    for (SQuestRecord& quest : m_Quests)
        ResolveQuestNpcs(quest);
    m_bLoaded = true;
}

void CGameDataXML::LoadItemMeshes()
{
    LogLoadingTime("load items meshes");
    for (SObjectRecord& item : m_Objects)
        LoadObjectMeshes(item);
    // There may be no loader, in which case both counts are logged as 0. They are taken before the
    // building meshes are loaded.
    const IItemMeshLoader* pLoader = GetItemMeshLoader();
    LogPrintf("nb bitmaps : %d\n", pLoader ? pLoader->GetBitmapCount() : 0);
    LogPrintf("nb textures : %d\n", pLoader ? pLoader->GetTextureCount() : 0);
    LogLoadingTime("load building meshes");
    for (SBuildingRecord& building : m_Buildings)
        LoadBuildingMeshes(building);
}

void CGameDataXML::ClearItemMeshes()
{
    for (SObjectRecord& item : m_Objects)
        ClearObjectMeshes(item);
    for (SBuildingRecord& building : m_Buildings)
        ClearBuildingMeshes(building);
}

int32_t CGameDataXML::FindSkillIndexByName(const char* pName) const
{
    const uint32_t nId = HashStringId(pName ? pName : "");
    // Scans the skills instead of using the shared map, so a match is sure to be a skill index. A
    // null name ends the loop at once and gives -1.
    for (size_t i = 0; pName && i < m_Skills.size(); ++i)
        if (m_Skills[i].nId == nId)
            return static_cast<int32_t>(i);
    return -1;
}

void CGameDataXML::GetWorkshopRecipes(uint32_t nWorkshopId, std::vector<int32_t>& out) const
{
    // Appends to out without clearing it, and the sort below covers what the caller had in it too.
    // The break keeps a recipe that lists the same workshop twice from being added twice.
    for (const SRecipeRecord& recipe : m_Recipes)
        for (const SRecipeWorkshop& workshop : recipe.workshops)
            if (workshop.nBuildingId == nWorkshopId)
            {
                out.push_back(recipe.nIndex);
                break;
            }
    std::sort(out.begin(), out.end());
}

// Returns -1 for an unknown id. Despite the name, the index may refer to a table other than
// m_Objects, depending on which record entered the id.
int32_t CGameDataXML::FindObjectIndexById(uint32_t nId) const
{
    const auto it = m_IdMap.find(nId);
    return it == m_IdMap.end() ? -1 : it->second;
}

int32_t CGameDataXML::FindObjectIndexByName(const char* pName) const
{
    return pName ? FindObjectIndexById(HashStringId(pName)) : -1;
}

int32_t CGameDataXML::FindSoundEnvironmentIndex(const char* pName) const
{
    // Compares the stored names themselves, not hashes, and returns the first match, or -1 for
    // none or a null name.
    if (pName)
        for (size_t i = 0; i < m_SoundEnvironments.size(); ++i)
            if (m_SoundEnvironments[i].sName == pName)
                return static_cast<int32_t>(i);
    return -1;
}

// These accessors share the bounds check in At, so a failed lookup's -1 can be passed straight in
// and comes back as null.
const SObjectRecord* CGameDataXML::GetObjectRecord(int32_t n) const { return At(m_Objects, n); }
const SBuildingRecord* CGameDataXML::GetBuilding(int32_t n) const { return At(m_Buildings, n); }
const SRecipeRecord* CGameDataXML::GetRecipe(int32_t n) const { return At(m_Recipes, n); }
const SSkillRecord* CGameDataXML::GetSkill(int32_t n) const { return At(m_Skills, n); }
const SSearchObjectRecord* CGameDataXML::GetSearchObject(int32_t n) const { return At(m_SearchObjects, n); }
const SMoveObjectRecord* CGameDataXML::GetMoveObject(int32_t n) const { return At(m_MoveObjects, n); }
const CLootList* CGameDataXML::GetLootList(int32_t n) const { return At(m_LootLists, n); }
const SDestructibleRecord* CGameDataXML::GetDestructible(int32_t n) const { return At(m_Destructibles, n); }
const SAttackWave* CGameDataXML::GetAttackWave(int32_t n) const { return At(m_AttackWaves, n); }
const SSoundEnvironmentRecord* CGameDataXML::GetSoundEnvironment(int32_t n) const { return At(m_SoundEnvironments, n); }
const SDifficultyModifiers* CGameDataXML::GetDifficulty(int32_t n) const { return At(m_Difficulties, n); }
const SQuestRecord* CGameDataXML::GetQuest(int32_t n) const { return At(m_Quests, n); }

int32_t CGameDataXML::AddQuest(const SQuestRecord& quest)
{
    // The map is shared, so an id already used by any kind of record, not just a quest, is
    // refused.
    if (FindObjectIndexById(quest.nId) >= 0)
    {
        LogPrintf("Game data: quest id %08x already present\n", static_cast<unsigned>(quest.nId));
        return -1;
    }
    if (static_cast<int>(m_Quests.size()) >= kMaxQuests)
    {
        LogPrintf("Game data: no room for quest %08x\n", static_cast<unsigned>(quest.nId));
        return -1;
    }
    const int32_t nIndex = static_cast<int32_t>(m_Quests.size());
    // Growing the table may move it, so pointers obtained earlier from GetQuest must not be kept
    // across this call. The giver ranges are not extended, so GetGiverQuests does not cover the
    // new quest.
    m_Quests.push_back(quest);
    EnterId(quest.nId, nIndex);
    return nIndex;
}

void CGameDataXML::GetGiverQuests(SQuestRange& out, uint32_t nNpcId) const
{
    const auto it = m_QuestGivers.find(nNpcId);
    // An unknown NPC gives a default range, so whatever out held before is always replaced.
    out = it == m_QuestGivers.end() ? SQuestRange{} : it->second;
}

void CGameDataXML::RegisterTextName(int32_t nTextId, const char* pName)
{
    if (pName)
        m_TextNames.emplace(nTextId, pName);
}

const char* CGameDataXML::GetTextName(int32_t nTextId) const
{
    const auto it = m_TextNames.find(nTextId);
    // The text belongs to the stored entry, so the caller must not free it or use it after this
    // object is gone.
    return it == m_TextNames.end() ? nullptr : it->second.c_str();
}
