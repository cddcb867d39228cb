/*
 * Keeps the records of the listed raids and turns raid and quest ids into level paths.
 * LoadRaidsList fills the records first, reading the header beside each level file; the look-ups
 * depend on them. A level change goes through MoveQuestHistory, after which LoadCurrentRaid builds
 * the path of the current raid's description and Load hands its elements to a raid loader. The
 * writers at the end produce the same list and header elements that the readers look for.
 */
#include "game/levels/level/RaidInfo.h"

#include "engine/foundation/text/BoundedString.h"
#include "engine/foundation/io/File.h"
#include "engine/foundation/debug/Log.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/data/characters/GameLevels.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/TextTable.h"
#include "game/data/database/StringId.h"
#include "game/levels/level/DataFolders.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/RaidLoader.h"
#include "platform/process/CallTrace.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>

namespace
{
constexpr size_t kPathBytes = 512;
constexpr size_t kRaidsReserved = 256;
constexpr const char* kRaidFileName = "raidinfos.xml";
constexpr const char* kCampQuest = "QUEST_ID_CAMP";

// Parses the enciphered XML data file of that path; false when it cannot be read or does not parse.
bool LoadXmlFile(const char* pPath, tinyxml2::XMLDocument& doc)
{
    // A document without a root counts as a failure, so callers use RootElement without a null
    // check.
    return LoadCipheredXML(pPath, doc) == e_CipheredXmlLoaded && doc.RootElement();
}

// The data path of the raid file beside a level file.
bool MakeRaidHeaderPath(char* pDest, size_t nSize, const char* pLevelPath)
{
    // Built in two steps: the raid file's path relative to the data folder, then the data path of
    // that. Either step fails when its text does not fit.
    char local[kPathBytes];
    return MakeRaidFilePath(local, sizeof(local), pLevelPath) && MakeDataPath(pDest, nSize, local);
}

// A decimal attribute kept in 16 bits; 0 when absent.
int16_t Level16(const tinyxml2::XMLElement* pElement, const char* pName)
{
    const char* pText = pElement->Attribute(pName);
    return pText ? static_cast<int16_t>(std::strtol(pText, nullptr, 10)) : 0;
}
} // namespace

bool MakeRaidFilePath(char* pDest, size_t nSize, const char* pLevelPath)
{
    if (!pDest || nSize == 0)
        return false;
    // The whole level path has to fit before it is cut, even where the result would be shorter.
    // "Levels/Camp/camp.xml" becomes "Levels/Camp/raidinfos.xml"; a bare "camp.xml" becomes
    // "raidinfos.xml".
    if (!StringCopyBounded(pDest, nSize, pLevelPath ? pLevelPath : ""))
        return false;
    char* pCut = std::strrchr(pDest, '/');
    if (!pCut)
        pCut = std::strrchr(pDest, '\\');
    if (pCut)
        pCut[1] = '\0';
    else
        pDest[0] = '\0';
    return StringAppendBounded(pDest, nSize, kRaidFileName);
}

CRaidInfo& CRaidInfo::Get()
{
    static CRaidInfo s_Info; // main thread
    return s_Info;
}

bool CRaidInfo::LoadRaidsList(const char* pPath)
{
    TraceCall("CRaidInfo::LoadRaidsList");
    if (m_Raids.empty())
        m_Raids.reserve(kRaidsReserved);
    tinyxml2::XMLDocument doc;
    if (!pPath || !LoadXmlFile(pPath, doc))
    {
        LogPrintf("Raid list %s could not be read\n", pPath ? pPath : "");
        MessageBoxPrintf("The file 'raidinfos.xml' can't be found in the save folder.");
        m_bListLoaded = false;
        return false;
    }
    for (const tinyxml2::XMLElement* pEntry = doc.RootElement()->FirstChildElement(); pEntry;
         pEntry = pEntry->NextSiblingElement())
    {
        SRaidRecord record;
        record.sLevelPath = pEntry->GetText() ? pEntry->GetText() : "";
        const bool bBase = pEntry->BoolAttribute("base", false);
        const bool bMenu = pEntry->BoolAttribute("menu", false);
        // Zeroed so that the messages below can print it even if no path was written.
        char header[kPathBytes] = {};
        if (!MakeRaidHeaderPath(header, sizeof(header), record.sLevelPath.c_str()))
            LogPrintf("Raid file path of %s is too long\n", record.sLevelPath.c_str());
        else
            ReadRaidHeader(header, record); // a header that does not load leaves the id empty
        // The id decides, not ReadRaidHeader's answer: a header that parses but has no RaidID is
        // dropped here as well.
        if (record.sRaidId.empty())
        {
            LogPrintf("The file '%s' doesn't contain any raid ID\n", header);
            MessageBoxPrintf("The file '%s' doesn't contain any raid ID", header);
            continue;
        }
        // A duplicate is logged by AddRaid and does not stop the list.
        AddRaid(record, bBase, bMenu);
    }
    m_bListLoaded = true;
    return true;
}

bool CRaidInfo::ReadRaidHeader(const char* pPath, SRaidRecord& record)
{
    tinyxml2::XMLDocument doc;
    if (!pPath || !LoadXmlFile(pPath, doc))
    {
        LogPrintf("Raid file %s cannot be read\n", pPath ? pPath : "");
        MessageBoxPrintf("The file 'raidinfos.xml' can't be found in the save folder.");
        return false;
    }
    const tinyxml2::XMLElement* pRoot = doc.RootElement();
    // Only what the file holds is set; the record's other fields, such as the level path the list
    // reader put there, stay as they were.
    if (const char* pId = pRoot->Attribute("RaidID"))
        record.sRaidId = pId;
    for (const tinyxml2::XMLElement* pChild = pRoot->FirstChildElement(); pChild;
         pChild = pChild->NextSiblingElement())
    {
        if (std::strcmp(pChild->Name(), "TitleID") == 0)
        {
            if (const char* pTitle = pChild->Attribute("TitleID"))
            {
                record.sTitleName = pTitle;
                record.nTitleId = CTextTable::GetTextId(pTitle);
            }
        }
        else if (std::strcmp(pChild->Name(), "LevelInfo") == 0)
        {
            record.nLevelMin = Level16(pChild, "LevelMin");
            record.nLevelMax = Level16(pChild, "LevelMax");
        }
    }
    return true;
}

bool CRaidInfo::AddRaid(const SRaidRecord& record, bool bBase, bool bMenu)
{
    if (record.sRaidId.empty())
        return false;
    // The map's key is the unsigned hash, while the rest of the game passes raid ids as signed
    // numbers of the same bits. Hash 0x90000000 is thus a negative raid id, and FindRaid casts it
    // back.
    const uint32_t id = HashStringId(record.sRaidId.c_str());
    // The flags are taken before the duplicate check, so a second entry can still name the camp or
    // the menu level although its record is refused.
    if (bBase)
        m_nBaseRaid = static_cast<int32_t>(id);
    if (bMenu)
        m_nMenuRaid = static_cast<int32_t>(id);
    if (!m_Raids.emplace(id, record).second)
    {
        LogPrintf("Raid %s is listed twice: the first entry stays\n", record.sRaidId.c_str());
        return false;
    }
    return true;
}

const SRaidRecord* CRaidInfo::FindRaid(int32_t nRaidId) const
{
    const auto found = m_Raids.find(static_cast<uint32_t>(nRaidId));
    return found == m_Raids.end() ? nullptr : &found->second;
}

bool CRaidInfo::GetRaidLevelPath(char* pDest, size_t nSize, int32_t nRaidId) const
{
    if (!pDest || nSize == 0 || nRaidId == kNoRaid)
        return false;
    const SRaidRecord* pRaid = FindRaid(nRaidId);
    if (!pRaid)
        return false;
    if (!MakeDataPath(pDest, nSize, pRaid->sLevelPath.c_str()))
    {
        LogPrintf("Level path of raid %s does not fit in %u characters\n", pRaid->sRaidId.c_str(),
                  static_cast<unsigned>(nSize - 1));
        return false;
    }
    return true;
}

int32_t CRaidInfo::GetCampQuestId()
{
    return static_cast<int32_t>(HashStringId(kCampQuest));
}

bool CRaidInfo::GetQuestLevelPath(char* pDest, size_t nSize, int32_t nQuestId) const
{
    if (!pDest || nSize == 0)
        return false;
    // From here on a quest the database lacks leaves an empty text and not the buffer's old
    // content.
    pDest[0] = '\0';
    int32_t nRaid = kNoRaid;
    // The camp quest is answered from the list's base flag, without asking the game database.
    if (nQuestId == GetCampQuestId())
        nRaid = m_nBaseRaid;
    else
    {
        const CGameDataXML* pGameData = CGameDataXML::Get();
        const SQuestRecord* pQuest =
            pGameData ? pGameData->GetQuest(pGameData->FindObjectIndexById(static_cast<uint32_t>(nQuestId))) : nullptr;
        if (!pQuest)
        {
            LogPrintf("No level path for quest %08x: the game data holds no such quest\n",
                      static_cast<unsigned>(nQuestId));
            return false;
        }
        nRaid = pQuest->nLevelId;
    }
    if (!GetRaidLevelPath(pDest, nSize, nRaid))
    {
        LogPrintf("No level path for quest %08x: its raid %08x is not listed\n", static_cast<unsigned>(nQuestId),
                  static_cast<unsigned>(nRaid));
        return false;
    }
    return true;
}

bool CRaidInfo::Load(const char* pRaidInfosPath, CHeatMaps* pHeatMaps, CGameLevel* pLevel)
{
    TraceCall("CRaidInfo::Load");
    ++m_nLoads;
    m_sLastPath = pRaidInfosPath ? pRaidInfosPath : "";
    LogPrintf("Load raid file : %s\n", m_sLastPath.c_str());
    // Announced before the file is read, so the services get it even when the read then fails.
    GetRaidLoaderServices().BeginRaid();
    tinyxml2::XMLDocument doc;
    if (m_sLastPath.empty() || !LoadXmlFile(m_sLastPath.c_str(), doc))
    {
        MessageBoxPrintf("The file 'raidinfos.xml' can't be found in the save folder.");
        return false;
    }
    // The raid content: read in document order, then spread over the level's spawn points.
    CRaidLoader loader(pHeatMaps, pLevel ? pLevel->GetBlockGrid() : nullptr, pLevel,
                       GetGameLevels().m_nProfileLevel);
    // All elements are read before SpawnAll: the spawn entries and door shares they leave in the
    // loader are what it works on. A refused element does not stop the others, since ReadElement's
    // answer is not used.
    for (const tinyxml2::XMLElement* pChild = doc.RootElement()->FirstChildElement(); pChild;
         pChild = pChild->NextSiblingElement())
        loader.ReadElement(pChild);
    loader.SpawnAll();
    return true;
}

bool CRaidInfo::LoadCurrentRaid(CHeatMaps* pHeatMaps, CGameLevel* pLevel)
{
    TraceCall("CRaidInfo::LoadCurrentRaid");
    ++m_nCurrentLoads;
    if (m_Quests.nCurrent == kNoRaid)
        return false; // raid ids are hashes, negative ones included: only -1 means none
    const SRaidRecord* pRaid = FindRaid(m_Quests.nCurrent);
    // No record means no level path to look beside; the caller is told this is no failure.
    if (!pRaid)
        return true; // a raid the list does not know has no description to read
    // "raidinfos.xml" beside the raid's level file, under the data folder.
    char path[kPathBytes];
    if (!MakeRaidHeaderPath(path, sizeof(path), pRaid->sLevelPath.c_str()))
    {
        LogPrintf("Raid %s: the path of its description does not fit\n", pRaid->sRaidId.c_str());
        return false;
    }
    return Load(path, pHeatMaps, pLevel);
}

void CRaidInfo::Reset()
{
    m_Raids.clear();
    m_bListLoaded = false;
    m_nBaseRaid = kNoRaid;
    m_nMenuRaid = kNoRaid;
    // Current is none and the three quest ids are the camp quest, as on construction.
    m_Quests = InitialQuests();
    m_sLastPath.clear();
    m_nLoads = 0;
    m_nCurrentLoads = 0;
}

SQuestHistory CRaidInfo::InitialQuests()
{
    const int32_t camp = GetCampQuestId();
    return SQuestHistory{kNoRaid, camp, camp, camp};
}

void CRaidInfo::MoveQuestHistory(int32_t nNextRaidId)
{
    // The order matters, since each value has to be read before it is overwritten. With previous
    // A, before B and next C, the result is previous B, before C and next the camp quest.
    m_Quests.nCurrent = nNextRaidId;
    m_Quests.nPrevious = m_Quests.nBefore;
    m_Quests.nBefore = m_Quests.nNext;
    m_Quests.nNext = GetCampQuestId();
}

bool WriteRaidsList(const char* pPath, const SRaidListEntry* pEntries, int32_t nCount)
{
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* pRoot = doc.NewElement("Raids");
    doc.InsertFirstChild(pRoot);
    for (int32_t i = 0; i < nCount; ++i)
    {
        tinyxml2::XMLElement* pRaid = pRoot->InsertNewChildElement("Raid");
        // The flags are written only when set; the list reader takes an absent one as false.
        if (pEntries[i].bBase)
            pRaid->SetAttribute("base", true);
        if (pEntries[i].bMenu)
            pRaid->SetAttribute("menu", true);
        pRaid->SetText(pEntries[i].pLevelPath ? pEntries[i].pLevelPath : "");
    }
    // A null path still builds the document and then answers false.
    return pPath && SaveCipheredXML(pPath, doc);
}

tinyxml2::XMLElement* NewRaidHeader(tinyxml2::XMLDocument& doc, const SRaidRecord& record)
{
    // The document owns the root, so the returned pointer is good only as long as the document.
    // WriteRaidInfos appends the content to it.
    tinyxml2::XMLElement* pRoot = doc.NewElement("Raid");
    doc.InsertFirstChild(pRoot);
    pRoot->SetAttribute("RaidID", record.sRaidId.c_str());
    // Without a title name the element is left out, and a reader keeps the record's title id of
    // -1.
    if (!record.sTitleName.empty())
        pRoot->InsertNewChildElement("TitleID")->SetAttribute("TitleID", record.sTitleName.c_str());
    tinyxml2::XMLElement* pLevels = pRoot->InsertNewChildElement("LevelInfo");
    pLevels->SetAttribute("LevelMin", record.nLevelMin);
    pLevels->SetAttribute("LevelMax", record.nLevelMax);
    return pRoot;
}

bool WriteRaidHeader(const char* pPath, const SRaidRecord& record)
{
    tinyxml2::XMLDocument doc;
    NewRaidHeader(doc, record);
    return pPath && SaveCipheredXML(pPath, doc);
}
