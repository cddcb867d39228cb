// The character save of a local player: the "character" element with experience, life, the components'
// elements, the equipment slots, the quests, the quick item, the fog of war and the save counter, then
// the private chest and the achievement lists; the quest map; the private chest's binding.
#include "game/player/character/Personnage.h"

#include "engine/foundation/math/Finite.h"
#include "engine/foundation/debug/Log.h"
#include "game/data/config/GameConfig.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/buildings/BuildingLoader.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/levels/level/GameLevel.h"
#include "game/player/character/PersoLocators.h"
#include "game/player/save/PersoSaveServices.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>

namespace
{
// The number of items in an entity's inventory, 0 without one.
int32_t InventoryCount(const CGameEntity* pEntity)
{
    const int32_t n = pEntity ? pEntity->FindComponentIndex(e_ComponentKind_Inventory) : -1;
    const auto* pInventory = n >= 0 ? dynamic_cast<const CGameComponent_Inventory*>(pEntity->GetComponent(n)) : nullptr;
    return pInventory ? pInventory->GetInventory().GetCount() : 0;
}

bool IsKnownBuilding(int32_t nBuildingId)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    if (!pData)
        return false;
    const SBuildingRecord* pRecord = pData->GetBuilding(pData->FindObjectIndexById(uint32_t(nBuildingId)));
    return pRecord && pRecord->nId == uint32_t(nBuildingId);
}

// Logged, and shown in a message box to developers.
void ReportNoPrivateChest()
{
    LogPrintf("CPersonnage: No private chest found\n");
    const CGameConfig* pConfig = GetGameConfig();
    if (pConfig && pConfig->m_nDeveloperMode)
        MessageBoxPrintf("No private chest found");
}
} // namespace

// ---- save ----

void CPersonnage::SaveCharacter(tinyxml2::XMLDocument& doc)
{
    ICharacterSaveServices& services = GetCharacterSaveServices();
    const int32_t nCurrentSlot = services.GetCurrentSaveSlot();
    LogPrintf("CPersonnage::SaveCharacter : IsActive %d, IsOwnerIA : %d. Entity active ID : %d. Player save slot : "
              "%d. Current save slot : %d\n",
              IsActive() ? 1 : 0, IsSlotInUse() ? 1 : 0, GetNetworkId(), m_nSaveSlot, nCurrentSlot);
    // The player's slot must be in use, it must have a network id, and its save slot must be the
    // one the services name as current. Otherwise the document stays untouched and the success
    // flag keeps its value.
    if (!IsSlotInUse() || GetNetworkId() < 0 || m_nSaveSlot != nCurrentSlot)
        return;
    LogPrintf("CPersonnage::SaveCharacter : character being saved. %d items in the inventory.\n", InventoryCount(this));

    tinyxml2::XMLElement* pCharacter = doc.NewElement(kCharacterElement);
    pCharacter->InsertNewChildElement("XP")->SetAttribute("value", GetPoints());
    // A fraction of the maximum rather than points: 30 of 120 is written as 0.25, and
    // LoadCharacter multiplies it by the maximum in force then. The test avoids a division by zero
    // and writes 0 instead.
    pCharacter->InsertNewChildElement("life")->SetAttribute("percent", m_fMaxLife > 0.0f ? GetLife() / m_fMaxLife : 0.0f);
    SaveCharacterElements(doc, pCharacter);

    tinyxml2::XMLElement* pQuests = pCharacter->InsertNewChildElement("quests");
    const CGameDataXML* pData = CGameDataXML::Get();
    // Quests at 0 and quests the map does not hold (-1) are left out, since ResetQuestMap puts the
    // database's quests back to 0 before a load applies the saved ones. The text id is written;
    // the load hashes it to find the map's key.
    for (int32_t i = 0; pData && i < pData->GetQuestCount(); ++i)
    {
        const SQuestRecord* pQuest = pData->GetQuest(i);
        const int32_t nState = pQuest ? GetQuestState(pQuest->nId) : -1;
        if (nState <= 0)
            continue;
        tinyxml2::XMLElement* pQ = pQuests->InsertNewChildElement("q");
        pQ->SetAttribute("ID", pQuest->szQuestId);
        pQ->SetAttribute("s", nState);
    }
    if (GetQuickItem() >= 0)
        if (const SObjectRecord* pItem = pData ? pData->GetObjectRecord(GetQuickItem()) : nullptr)
            pCharacter->InsertNewChildElement("quickInventory")->SetAttribute("name", pItem->sId.c_str());
    doc.InsertEndChild(pCharacter);

    if (g_pGameLevel)
        g_pGameLevel->GetGameMap().GetFogOfWar().WriteXml(&doc, pCharacter, MainGameGetLevelKind());

    // Compared before the increment: a counter at (or, set by other means, beyond) the maximum restarts.
    m_nSaveCounter = m_nSaveCounter >= kMaxSaveCounter ? kSaveCounterRestart : std::max(m_nSaveCounter, -1) + 1;
    // The counter has already moved on: below the maximum, 5 is written as 6 and -3 as 0. It moves
    // before the chest is checked, so a save that fails further down uses up a value too.
    services.WriteSaveId(doc, *pCharacter, m_nSaveCounter);

    if (m_pPrivateChest)
    {
        SBuildingInfo info;
        m_pPrivateChest->SendGameplayMessage(e_MsgBuildingInfo, &info, sizeof(info));
        // An unknown building also ends the save early: no chest element, no achievement lists,
        // and the character is not counted as saved.
        if (!IsKnownBuilding(info.nBuildingId))
        {
            // The save manager discards a document whose save failed; the character is already in it.
            LogPrintf("CPersonnage::SaveCharacter : the private chest's building %d is unknown; the save fails\n",
                      info.nBuildingId);
            services.SetSaveSucceeded(false);
            return;
        }
        tinyxml2::XMLElement* pChest = doc.NewElement(kChestElement);
        pChest->SetAttribute("lvl", int32_t(info.nLevel));
        doc.InsertEndChild(pChest);
        SSaveXmlMessage payload{&doc, pChest};
        m_pPrivateChest->SendGameplayMessage(e_MsgSaveXML, &payload, sizeof(payload));
        LogPrintf("CPersonnage::SaveCharacter : private chest being saved. %d items in the inventory.\n",
                  InventoryCount(m_pPrivateChest));
    }
    else
        ReportNoPrivateChest();

    // Reached without a chest as well: a missing chest is reported but does not fail the save.
    SaveAchievementStats(doc);
    services.CountCharacterSaved();
}

void CPersonnage::SaveAchievementStats(tinyxml2::XMLDocument& doc)
{
    tinyxml2::XMLElement* pStats = doc.NewElement(kAchievementsElement);
    GetCharacterSaveServices().SaveAchievementStats(doc, *pStats);
    doc.InsertEndChild(pStats);
}

// ---- load ----

void CPersonnage::LoadCharacter(tinyxml2::XMLDocument& doc)
{
    ICharacterSaveServices& services = GetCharacterSaveServices();
    // A player of another save slot is left exactly as it is, rewards and achievements included.
    if (m_nSaveSlot != services.GetCurrentSaveSlot())
        return;
    if (tinyxml2::XMLElement* pCharacter = doc.FirstChildElement(kCharacterElement))
    {
        if (const tinyxml2::XMLElement* pInfo = pCharacter->FirstChildElement("charinfo"))
        {
            float a[3] = {0.0f, 0.0f, 0.0f};
            // All three coordinates must be readable and finite before SetPosition sees them, so a
            // half-read position never reaches the player.
            const bool bRead = pInfo->QueryFloatAttribute("m_Pos_X", &a[0]) == tinyxml2::XML_SUCCESS &&
                               pInfo->QueryFloatAttribute("m_Pos_Y", &a[1]) == tinyxml2::XML_SUCCESS &&
                               pInfo->QueryFloatAttribute("m_Pos_Z", &a[2]) == tinyxml2::XML_SUCCESS;
            if (bRead && AllFinite3(a))
                SetPosition(a, false);
            else
                LogPrintf("Character save: \"charinfo\" holds no readable position; the player stays where it is\n");
        }
        if (const tinyxml2::XMLElement* pXp = pCharacter->FirstChildElement("XP"))
        {
            int32_t nXp = 0;
            if (pXp->QueryIntAttribute("value", &nXp) == tinyxml2::XML_SUCCESS)
                SetMaskedPoints(std::clamp(nXp, 0, kMaxPoints));
            else
                LogPrintf("Character save: \"XP\" holds no readable value; the experience stays %d\n", GetPoints());
        }
        LoadCharacterElements(doc, pCharacter);

        // The reset must come first: it clears states left from before and gives quests the save
        // does not list their 0. The loop only changes entries already in the map, so an unknown
        // quest never adds one.
        ResetQuestMap();
        const tinyxml2::XMLElement* pQuests = pCharacter->FirstChildElement("quests");
        for (const tinyxml2::XMLElement* pQ = pQuests ? pQuests->FirstChildElement() : nullptr; pQ;
             pQ = pQ->NextSiblingElement())
        {
            const char* pId = pQ->Attribute("ID");
            const auto it = pId ? m_QuestMap.find(HashStringId(pId)) : m_QuestMap.end();
            if (it == m_QuestMap.end())
            {
                LogPrintf("Character save: quest \"%s\" is not in the game database; dropped\n", pId ? pId : "");
                continue;
            }
            // A quest listed without a readable state counts as 1, and other values are held to
            // 0..2, so 7 becomes 2.
            it->second = std::clamp(pQ->IntAttribute("s", 1), 0, 2);
        }

        if (g_pGameLevel)
        {
            const CGameConfig* pConfig = GetGameConfig();
            g_pGameLevel->GetGameMap().GetFogOfWar().ReadXml(nullptr, pCharacter, MainGameGetLevelKind(),
                                                               pConfig && pConfig->m_nDeveloperMode);
        }

        if (const tinyxml2::XMLElement* pQuick = pCharacter->FirstChildElement("quickInventory"))
        {
            const CGameDataXML* pData = CGameDataXML::Get();
            const char* pName = pQuick->Attribute("name");
            const int32_t nItem = pData && pName ? pData->FindObjectIndexByName(pName) : -1;
            if (nItem >= 0 && pData->GetObjectRecord(nItem))
                SetQuickItem(nItem);
            else
                LogPrintf("Character save: quick item \"%s\" is not in the game database; dropped\n", pName ? pName : "");
        }

        // The maximum is brought up to date after the experience and the component elements are
        // read, and before the saved share is multiplied by it; a stale maximum would give the
        // wrong life.
        UpdateMaxLife();
        if (const tinyxml2::XMLElement* pLife = pCharacter->FirstChildElement("life"))
        {
            float fPercent = 1.0f;
            const tinyxml2::XMLError e = pLife->QueryFloatAttribute("percent", &fPercent);
            // A missing percent keeps the 1.0 set above without a log line, while text that is not
            // a number is logged. The finite test is needed because std::clamp passes a NaN
            // through unchanged.
            if ((e != tinyxml2::XML_SUCCESS && e != tinyxml2::XML_NO_ATTRIBUTE) || !std::isfinite(fPercent))
            {
                LogPrintf("Character save: \"life\" holds no readable percent; the life is full\n");
                fPercent = 1.0f;
            }
            // A saved 0 is raised to kMinLoadedLife, and a share of 1.5 is cut to 1, which gives
            // the full maximum.
            SetLife(std::clamp(fPercent, kMinLoadedLife, 1.0f) * m_fMaxLife);
        }
        m_nSaveCounter = services.ReadSaveId(*pCharacter);
    }

    if (tinyxml2::XMLElement* pChest = doc.FirstChildElement(kChestElement))
    {
        if (m_pPrivateChest)
        {
            // The chest is set up again at the present level's locator before its contents are
            // read into it.
            PlacePrivateChest();
            SSaveXmlMessage payload{&doc, pChest};
            m_pPrivateChest->SendGameplayMessage(e_MsgLoadXML, &payload, sizeof(payload));
        }
        else
            ReportNoPrivateChest();
    }
    else if (!m_pPrivateChest)
        ReportNoPrivateChest();

    LogPrintf("-- Character save reading is over --\n");
    // Runs after the character and the chest have been read, even when the document held neither.
    GrantRewardItems();
    LogPrintf("-- Character's achievement loading --\n");
    // Must follow the filling of the quest map, because the services derive the quest-based
    // achievements from it.
    LoadAchievementStats(doc);
    LogPrintf("-- Character loading is over --\n");
}

void CPersonnage::LoadAchievementStats(tinyxml2::XMLDocument& doc)
{
    GetCharacterSaveServices().LoadAchievementStats(doc.FirstChildElement(kAchievementsElement), *this);
}

// ---- quests ----

void CPersonnage::ResetQuestMap()
{
    // Without a database the map stays empty: GetQuestState then answers -1 for every id, and a
    // load drops all saved quests.
    m_QuestMap.clear();
    const CGameDataXML* pData = CGameDataXML::Get();
    for (int32_t i = 0; pData && i < pData->GetQuestCount(); ++i)
        if (const SQuestRecord* pQuest = pData->GetQuest(i))
            m_QuestMap[pQuest->nId] = 0;
}

int32_t CPersonnage::GetQuestState(uint32_t nQuestId) const
{
    const auto it = m_QuestMap.find(nQuestId);
    return it == m_QuestMap.end() ? -1 : it->second;
}

void CPersonnage::SetQuestState(uint32_t nQuestId, bool bCompleted, bool bWithoutSave, bool bShare)
{
    // Only a completion is shared, and only with other active players whose own state is 1. The
    // nested call passes bShare as false, so the recursion ends after one level. Sharing comes
    // before this player's own lookup, so the others are updated even when this map lacks the
    // quest.
    if (bCompleted && bShare)
        if (CGameSession* pSession = CGameSession::Get())
            for (int32_t i = 0; i < pSession->GetPlayerCount(); ++i)
            {
                CPersonnage* pOther = pSession->GetPlayer(i);
                if (pOther && pOther != this && pOther->IsActivePlayer() && pOther->GetQuestState(nQuestId) == 1)
                    pOther->SetQuestState(nQuestId, true, bWithoutSave, false);
            }
    const auto it = m_QuestMap.find(nQuestId);
    if (it == m_QuestMap.end())
        return;
    it->second = bCompleted ? 2 : 1;
    if (!bWithoutSave)
        GetCharacterSaveServices().RequestSaveCharacter(m_nSaveSlot);
}

// ---- the private chest ----

void CPersonnage::BindPrivateChest()
{
    CEntityPool* pPool = CEntityPool::Get();
    // The pointer stays null when there is no pool or no free entity, which is why saving, loading
    // and placing each test it.
    m_pPrivateChest = pPool ? pPool->TakeEntity(kEntityTypePrivateChest) : nullptr;
    if (!m_pPrivateChest)
    {
        LogPrintf("CPersonnage: no private chest is free; the player goes without one\n");
        return;
    }
    PlacePrivateChest();
}

void CPersonnage::PlacePrivateChest()
{
    if (!m_pPrivateChest)
        return;
    SVec3 vAt;
    float fYaw = 0.0f;
    FindPrivateChestPosition(&vAt, &fYaw);
    SBuildingInfo info;
    info.aPosition[0] = vAt.x;
    info.aPosition[1] = vAt.y;
    info.aPosition[2] = vAt.z;
    info.fRotation = fYaw;
    info.nLevel = 1;
    // SaveCharacter gets the building id back from the chest and looks it up, so
    // kPrivateChestBuilding must name a building in the database or saves with a chest fail.
    info.nBuildingId = int32_t(HashStringId(kPrivateChestBuilding));
    m_pPrivateChest->SendGameplayMessage(e_MsgBuildingSetInfo, &info, sizeof(info));
}

bool CPersonnage::FindPrivateChestPosition(SVec3* pOut, float* pYaw)
{
    // Without a locator the chest goes 10,000 units below the origin, so it still exists for
    // loading and saving. Both outputs are set in that case too, as PlacePrivateChest ignores the
    // result.
    if (PersoLocators::FindFirst(kPrivateChestLocator, pOut, pYaw))
        return true;
    *pOut = SVec3(0.0f, -10000.0f, 0.0f);
    *pYaw = 0.0f;
    return false;
}
