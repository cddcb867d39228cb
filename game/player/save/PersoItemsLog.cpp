/*
 * Keeps, for items the player gains, up to three quests with the largest gains in one play. Gains
 * from inventory events collect in a pending list, one sum per item; saving folds these sums into
 * rows and writes the rows as XML, and loading rebuilds the rows from it. A row sits at its item's
 * database index, and m_aOrder lists the rows in use. Pending sums survive a save and are cleared
 * only by Reset, so several saves in one play fold the same growing sums again.
 */
#include "game/player/save/PersoItemsLog.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/levels/level/RaidInfo.h"

#include <tinyxml2.h>

#include <cstring>

namespace
{
int32_t CampQuestId()
{
    static const int32_t s_nId = int32_t(HashStringId(CPersoComponent_ItemsLog::kCampQuest));
    return s_nId;
}

// The quest's id text: the camp's, or a quest of the database; null for any other id.
const char* QuestText(int32_t nQuestId)
{
    // The camp is tested first because it needs no quest record. Save leaves out a pair whose
    // quest gives null, and Load rejects it.
    if (nQuestId == CampQuestId())
        return CPersoComponent_ItemsLog::kCampQuest;
    const CGameDataXML* pData = CGameDataXML::Get();
    for (int32_t i = 0; pData && i < pData->GetQuestCount(); ++i)
        if (const SQuestRecord* pQuest = pData->GetQuest(i); pQuest && int32_t(pQuest->nId) == nQuestId)
            return pQuest->szQuestId;
    return nullptr;
}
} // namespace

CPersoComponent_ItemsLog::CPersoComponent_ItemsLog()
    : CPersoComponent(e_ComponentKind_Generic, nullptr, nullptr, new CGameplayClass)
{
}

CPersoComponent_ItemsLog::CGameplayClass::CGameplayClass()
{
    std::memset(m_aOrder, 0, sizeof(m_aOrder));
}

void CPersoComponent_ItemsLog::CGameplayClass::Reset()
{
    // A row left out of the order would still count as used: the next fold would neither list nor save
    // it, and that item's gains would be lost. The rows are freed with the order; a load refills them.
    for (SItemsLogRow& row : m_aRows)
        row = SItemsLogRow{};
    m_nOrder = 0;
    m_nPending = 0;
}

const SItemsLogRow* CPersoComponent_ItemsLog::CGameplayClass::GetRowAt(int32_t n) const
{
    return n >= 0 && n < m_nOrder ? &m_aRows[m_aOrder[n]] : nullptr;
}

void CPersoComponent_ItemsLog::CGameplayClass::AddGain(int32_t nItemId, int32_t nCount)
{
    // One entry per item makes the gains of a play add up: 2 and then 3 leave 5. Once the list is
    // full, items already in it still add up.
    for (int32_t i = 0; i < m_nPending; ++i)
        if (m_aPending[i].nItemId == nItemId)
        {
            m_aPending[i].nCount += nCount;
            return;
        }
    if (m_nPending >= kMaxRows)
    {
        DebugPrintf("Items log: %d items are logged in this play; item %d is dropped\n", kMaxRows, nItemId);
        return;
    }
    m_aPending[m_nPending++] = SItemsLogGain{nItemId, nCount};
}

void CPersoComponent_ItemsLog::CGameplayClass::Fold(int32_t nQuestId)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    for (int32_t i = 0; i < m_nPending; ++i)
    {
        const int32_t nItemId = m_aPending[i].nItemId;
        const int32_t nCount = m_aPending[i].nCount;
        const int32_t r = pData ? pData->FindObjectIndexById(uint32_t(nItemId)) : -1;
        // The database index doubles as the row index, so it must stay below kMaxRows, which also
        // lets it fit the uint16_t entries of m_aOrder.
        if (r < 0 || r >= kMaxRows || !pData->GetObjectRecord(r))
        {
            DebugPrintf("Items log: item %d has no row (database index %d); its gains are dropped\n", nItemId, r);
            continue;
        }
        SItemsLogRow& row = m_aRows[r];
        // A negative nIndex marks a free row. Only then is the row added to the order, so later
        // folds of the same item do not list it again.
        if (row.nIndex < 0)
        {
            row = SItemsLogRow{};
            row.nItemId = nItemId;
            row.nIndex = r;
            m_aOrder[m_nOrder++] = uint16_t(r);
        }
        for (int32_t p = 0; p < 3; ++p)
        {
            SItemsLogPair& pair = row.aPairs[p];
            if (p < row.nPairs && pair.nQuestId == nQuestId)
            {
                // The pairs passed on the way here hold at least nCount, so raising this one
                // cannot lift it above them. The sum replaces the count instead of adding to it,
                // because it still includes gains an earlier save folded: 3 saved and 2 more
                // gained give 5, not 8.
                if (nCount > pair.nCount)
                    pair.nCount = nCount;
                break;
            }
            if (p >= row.nPairs || pair.nCount < nCount)
            {
                // The quest takes the first free place or that of the first pair with a smaller
                // count. With counts 10, 6, 4 and a new quest's 8, p is 1: the loop runs from the
                // back, 6 moves over 4, and 10, 8, 6 remain. On a tie the older pair stays ahead.
                for (int32_t q = 2; q > p; --q)
                    row.aPairs[q] = row.aPairs[q - 1];
                pair = SItemsLogPair{nQuestId, nCount};
                if (row.nPairs < 3)
                    ++row.nPairs;
                break;
            }
        }
    }
}

int32_t CPersoComponent_ItemsLog::CGameplayClass::GetPlayedQuest()
{
    // The quest of the level being played: the camp's when none.
    const int32_t nQuest = CRaidInfo::Get().GetQuestHistory().nBefore;
    return nQuest ? nQuest : CampQuestId();
}

void CPersoComponent_ItemsLog::CGameplayClass::Save(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* pParent,
                                                    int32_t nQuestId)
{
    // Gains since the last save sit only in the pending list, so without this fold they would be
    // missing from the element.
    Fold(nQuestId);
    const CGameDataXML* pData = CGameDataXML::Get();
    tinyxml2::XMLElement* pLog = doc.NewElement(kElement);
    for (int32_t n = 0; n < m_nOrder; ++n)
    {
        const SItemsLogRow& row = m_aRows[m_aOrder[n]];
        const SObjectRecord* pItem = pData ? pData->GetObjectRecord(row.nIndex) : nullptr;
        if (!pItem)
            continue;
        tinyxml2::XMLElement* pRow = pLog->InsertNewChildElement("item");
        pRow->SetAttribute("ID", pItem->sId.c_str());
        for (int32_t p = 0; p < row.nPairs; ++p)
        {
            const char* pQuest = QuestText(row.aPairs[p].nQuestId);
            if (!pQuest)
                continue;
            tinyxml2::XMLElement* pRaid = pRow->InsertNewChildElement("raid");
            pRaid->SetAttribute("ID", pQuest);
            pRaid->SetAttribute("count", row.aPairs[p].nCount);
        }
    }
    AppendSaveElement(doc, pParent, pLog);
}

void CPersoComponent_ItemsLog::CGameplayClass::Load(const tinyxml2::XMLDocument& doc, const tinyxml2::XMLElement* pParent)
{
    const tinyxml2::XMLElement* pLog = pParent ? pParent->FirstChildElement(kElement) : doc.FirstChildElement(kElement);
    if (!pLog)
        return;
    m_nOrder = 0;
    const CGameDataXML* pData = CGameDataXML::Get();
    for (const tinyxml2::XMLElement* pRow = pLog->FirstChildElement(); pRow; pRow = pRow->NextSiblingElement())
    {
        const char* pId = pRow->Attribute("ID");
        const int32_t nItemId = pId ? int32_t(HashStringId(pId)) : 0;
        const int32_t r = pData && pId ? pData->FindObjectIndexById(uint32_t(nItemId)) : -1;
        if (r < 0 || r >= kMaxRows || !pData->GetObjectRecord(r) || m_nOrder >= kMaxRows)
        {
            DebugPrintf("Items log: saved item \"%s\" has no row; dropped\n", pId ? pId : "");
            continue;
        }
        SItemsLogRow& row = m_aRows[r];
        row = SItemsLogRow{};
        row.nItemId = nItemId;
        row.nIndex = r;
        m_aOrder[m_nOrder++] = uint16_t(r);
        int32_t nChildren = 0;
        // nChildren counts skipped elements too, so only the first three are looked at and aPairs
        // cannot overflow. If the second names an unknown quest, the first and third fill places 0
        // and 1.
        for (const tinyxml2::XMLElement* pRaid = pRow->FirstChildElement(); pRaid && nChildren < 3;
             pRaid = pRaid->NextSiblingElement(), ++nChildren)
        {
            const char* pQuest = pRaid->Attribute("ID");
            const int32_t nQuestId = pQuest ? int32_t(HashStringId(pQuest)) : 0;
            if (!pQuest || !QuestText(nQuestId))
                continue;
            row.aPairs[row.nPairs++] = SItemsLogPair{nQuestId, pRaid->IntAttribute("count", 0)};
        }
    }
}

void CPersoComponent_ItemsLog::CGameplayClass::ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength)
{
    // Additions count only on the peer that simulates the entity, and further down only when the
    // record's nExtraFlag is 0.
    if (nEventId != e_InventoryEventAdd || !GetEntity() || !GetEntity()->IsSimulatedHere())
        return;
    SItemTransferEvent transfer;
    if (nLength != SItemTransferEvent::kBytes)
        return; // the network-event component reports a record of another length
    if (!NetworkRecord::ReadExact(pData, nLength, transfer, "CPersoComponent_ItemsLog", nEventId))
        return;
    if (transfer.nExtraFlag == 0)
        AddGain(transfer.nId, transfer.nCount);
}

void CPersoComponent_ItemsLog::CGameplayClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*)
{
    if (HandleSaveXmlMessage(
            nId, pPayload, nLength,
            [this](tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* pParent) { Save(doc, pParent, GetPlayedQuest()); },
            [this](tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* pParent) { Load(doc, pParent); }))
        return;
    if (nId == kMessageList && pPayload && nLength == int32_t(sizeof(SItemsLogList)))
    {
        auto* pList = static_cast<SItemsLogList*>(pPayload);
        // Set first, so a null ppRows or an empty log gives an empty list. The pointers lead into
        // m_aRows itself, so a later Reset, Load or Save can change what the receiver reads
        // through them.
        pList->nCount = 0;
        for (int32_t n = 0; n < m_nOrder && n < pList->nCapacity && pList->ppRows; ++n)
            pList->ppRows[pList->nCount++] = &m_aRows[m_aOrder[n]];
    }
}
