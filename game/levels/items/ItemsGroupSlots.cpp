// The saved slot numbers of a level's items groups: written beside the level file by the level save and
// restored by the level loaders, so that what names a group by its table slot (the editor's undo records,
// the saves) finds it again after a reload.
#include "game/levels/items/ItemsGroup.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/ZorvFile.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/levels/level/LevelContent.h"
#include "game/levels/items/LevelItems.h"

#include <tinyxml2.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr const char* kGroupSlotsRoot = "groupSlots";
constexpr const char* kGroupSlotsRecord = "g";
constexpr size_t kGroupSlotsPathBytes = 1024;

struct SGroupSlotRecord
{
    uint32_t nSlot = 0;
    uint32_t nFileId = 0;
    int32_t nVariants = 0;
    float aPos[3] = {};
    float aRot[9] = {};
    bool bUsed = false;
};

bool MakeGroupSlotsPath(char (&path)[kGroupSlotsPathBytes], const char* pLevelPath)
{
    return MakeLevelSidePath(path, sizeof(path), pLevelPath, CItemsGroup::kSlotsExtension);
}

std::string GroupSlotsFloats(const float* p, int n)
{
    std::string s;
    char sz[32];
    for (int i = 0; i < n; ++i)
    {
        std::snprintf(sz, sizeof(sz), i ? " %.9g" : "%.9g", double(p[i]));
        s += sz;
    }
    return s;
}

bool ReadGroupSlotRecord(const tinyxml2::XMLElement* pElement, SGroupSlotRecord& out)
{
    int64_t nSlot = -1, nFileId = -1;
    int nVariants = -1;
    if (pElement->QueryInt64Attribute("slot", &nSlot) != tinyxml2::XML_SUCCESS || nSlot < 0 || nSlot > UINT32_MAX ||
        pElement->QueryInt64Attribute("file", &nFileId) != tinyxml2::XML_SUCCESS || nFileId < 0 ||
        nFileId > UINT32_MAX || pElement->QueryIntAttribute("n", &nVariants) != tinyxml2::XML_SUCCESS ||
        nVariants < 0 || !ReadXmlFloats(pElement, "pos", out.aPos, 3) || !ReadXmlFloats(pElement, "rot", out.aRot, 9))
        return false;
    out.nSlot = uint32_t(nSlot);
    out.nFileId = uint32_t(nFileId);
    out.nVariants = nVariants;
    return true;
}
} // namespace

bool CItemsGroup::SaveSlots(const char* pLevelPath)
{
    char path[kGroupSlotsPathBytes];
    if (!MakeGroupSlotsPath(path, pLevelPath))
    {
        LogPrintf("Items groups: no slots file beside %s\n", pLevelPath ? pLevelPath : "");
        return false;
    }
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* pRoot = doc.NewElement(kGroupSlotsRoot);
    doc.InsertEndChild(pRoot);
    for (uint32_t nSlot = 0; nSlot < GetTableCapacity(); ++nSlot)
    {
        const CItemsGroup* pGroup = GetLiveGroup(nSlot);
        if (!pGroup)
            continue;
        const float aPos[3] = {pGroup->m_vLocalPosition.x, pGroup->m_vLocalPosition.y, pGroup->m_vLocalPosition.z};
        tinyxml2::XMLElement* pRecord = pRoot->InsertNewChildElement(kGroupSlotsRecord);
        pRecord->SetAttribute("slot", int64_t(nSlot));
        pRecord->SetAttribute("file", int64_t(pGroup->m_nFileId));
        pRecord->SetAttribute("n", pGroup->GetChildCount());
        pRecord->SetAttribute("pos", GroupSlotsFloats(aPos, 3).c_str());
        pRecord->SetAttribute("rot", GroupSlotsFloats(pGroup->m_aRotation, 9).c_str());
    }
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    if (!WriteCipheredFile(path, printer.CStr(), size_t(printer.CStrSize() - 1)))
    {
        LogPrintf("Items groups: the slots file %s cannot be written\n", path);
        return false;
    }
    return true;
}

int32_t CItemsGroup::RestoreSlots(const char* pLevelPath)
{
    char path[kGroupSlotsPathBytes];
    if (!MakeGroupSlotsPath(path, pLevelPath))
        return 0;
    // A level saved without its slots (or never saved by the editor) has no file: nothing to say.
    std::string sCiphered(path);
    sCiphered.replace(sCiphered.size() - 3, 3, "ynm");
    if (!CZorvFile::Exists(sCiphered.c_str(), nullptr) && !CZorvFile::Exists((sCiphered + ".gz").c_str(), nullptr))
        return 0;
    tinyxml2::XMLDocument doc;
    if (LoadCipheredXML(path, doc) != e_CipheredXmlLoaded)
    {
        LogPrintf("Items groups: the slots file %s cannot be read; no slot restored\n", path);
        return 0;
    }
    const tinyxml2::XMLElement* pRoot = doc.FirstChildElement(kGroupSlotsRoot);
    std::vector<SGroupSlotRecord> records;
    for (const tinyxml2::XMLElement* p = pRoot ? pRoot->FirstChildElement(kGroupSlotsRecord) : nullptr; p;
         p = p->NextSiblingElement(kGroupSlotsRecord))
    {
        SGroupSlotRecord record;
        if (ReadGroupSlotRecord(p, record))
            records.push_back(record);
        else
            LogPrintf("Items groups: %s: a malformed slot record is skipped\n", path);
    }
    // Each live group takes the first record it matches; a group whose saved slot is held by another
    // group that will move itself waits for the next pass.
    std::vector<std::pair<CItemsGroup*, SGroupSlotRecord*>> moves;
    for (uint32_t nSlot = 0; nSlot < GetTableCapacity(); ++nSlot)
        if (CItemsGroup* pGroup = GetLiveGroup(nSlot))
            for (SGroupSlotRecord& record : records)
                if (!record.bUsed &&
                    pGroup->MatchesPlacement(record.nVariants, record.nFileId, record.aPos, record.aRot))
                {
                    record.bUsed = true;
                    if (record.nSlot != nSlot)
                        moves.emplace_back(pGroup, &record);
                    break;
                }
    int32_t nMoved = 0;
    for (bool bProgress = true; bProgress && !moves.empty();)
    {
        bProgress = false;
        for (auto it = moves.begin(); it != moves.end();)
            if (it->first->MoveToSlot(it->second->nSlot))
            {
                ++nMoved;
                bProgress = true;
                it = moves.erase(it);
            }
            else
                ++it;
        // Groups that want each other's slots: the holder of a wanted slot that has a move of its own
        // steps aside to the end of the table, and the passes go on.
        for (size_t i = 0; !bProgress && i < moves.size(); ++i)
        {
            const CItemsGroup* pHolder = GetLiveGroup(moves[i].second->nSlot);
            for (auto& move : moves)
                if (move.first == pHolder && move.first->MoveToSlot(GetTableCapacity()))
                {
                    bProgress = true;
                    break;
                }
        }
    }
    for (const auto& [pGroup, pRecord] : moves)
        LogPrintf("Items groups: %s: slot %u is held by another group; a group stays in slot %u\n", path,
                  pRecord->nSlot, pGroup->GetTableSlot());
    for (const SGroupSlotRecord& record : records)
        if (!record.bUsed)
            LogPrintf("Items groups: %s: the group saved in slot %u is not in the level\n", path, record.nSlot);
    return nMoved;
}
