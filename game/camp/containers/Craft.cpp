/*
 * Runs a station's crafting queue: the gameplay half changes the orders and the draw half keeps a
 * copy to show. Orders arrive as network events or from a saved camp and enter through Add, and
 * Update takes out those whose time is up. The first nActiveSlots positions form the working
 * window, and a negative fStart marks an order that is not running. Both halves share one recipe
 * table, which must be filled from the station id before Add accepts an order. A networked station
 * registers the queue as a network record in both halves; otherwise the gameplay half copies it to
 * the draw half itself.
 */
#include "game/camp/containers/Craft.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <tinyxml2.h>

#include "engine/foundation/debug/Log.h"
#include "game/camp/services/CampEventDispatch.h"
#include "game/camp/services/CampEventRecords.h"
#include "game/camp/services/CampSaveXml.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/network/NetworkEntityEvent.h"
#include "game/levels/level/ClickableList.h"
#include "net/object/NetworkObject.h"
#include "net/session/NetworkRights.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/camp/services/CampEntity.h"

namespace
{
CGameComponent_Craft::FMaxCrafts s_pfnMaxCrafts = nullptr; // main thread

// The database's recipe of that hashed id; null when there is none.
const SRecipeRecord* FindRecipeById(int32_t nRecipeId)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    if (!pData)
        return nullptr;
    for (int32_t i = 0; i < pData->GetRecipeCount(); ++i)
        if (const SRecipeRecord* pRecipe = pData->GetRecipe(i); pRecipe && int32_t(pRecipe->nId) == nRecipeId)
            return pRecipe;
    return nullptr;
}

void ClearOrder(CGameComponent_Craft::SOrder& order)
{
    order = CGameComponent_Craft::SOrder{};
}
} // namespace

// Hands back the previous source so that a caller can restore it later. With a null source,
// stations get one active slot.
CGameComponent_Craft::FMaxCrafts CGameComponent_Craft::SetMaxCraftsSource(FMaxCrafts pfnSource)
{
    const FMaxCrafts pfnPrevious = s_pfnMaxCrafts;
    s_pfnMaxCrafts = pfnSource;
    return pfnPrevious;
}

CGameComponent_Craft::CGameComponent_Craft(bool bNetworked)
    : CGameComponent(e_ComponentKind_Craft, nullptr, nullptr), m_pRecipes(new SRecipeTable)
{
    // The halves are created here rather than passed to the base, because both need the recipe
    // table, which exists only after the base is built. The draw half comes first since the
    // gameplay half keeps a pointer to it.
    CDrawClass* pDraw = new CDrawClass(m_pRecipes, bNetworked);
    m_pDraw = pDraw;
    m_pGameplay = new CGameplayClass(m_pRecipes, pDraw, bNetworked);
}

CGameComponent_Craft::~CGameComponent_Craft()
{
    // The component owns the table; the halves hold plain pointers to it.
    delete m_pRecipes;
}

// ---- recipe table ----

void CGameComponent_Craft::SRecipeTable::Fill(int32_t nStationId)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    // Both halves call this repeatedly, so it must be cheap once done. A missing station id or
    // database leaves bFilled down, and a later call tries again.
    if (bFilled || nStationId == 0 || !pData)
        return;
    // Raised before the lookup, so a station that offers no recipes is not searched for again on
    // each update.
    bFilled = true;
    std::vector<int32_t> recipes;
    const int32_t nIndex = pData->FindObjectIndexById(uint32_t(nStationId));
    const SBuildingRecord* pBuilding = nIndex >= 0 ? pData->GetBuilding(nIndex) : nullptr;
    // The record's own id is compared too; when the index leads to no building or to a different
    // one, the recipes are taken from the workshop lookup instead.
    if (pBuilding && int32_t(pBuilding->nId) == nStationId)
        recipes = pBuilding->recipes;
    else
        pData->GetWorkshopRecipes(uint32_t(nStationId), recipes);
    for (int32_t nRecipe : recipes)
    {
        const SRecipeRecord* pRecipe = pData->GetRecipe(nRecipe);
        if (!pRecipe)
            continue;
        if (nCount >= kMaxRecipes)
        {
            LogPrintf("Craft: station %08X offers more than %d recipes, the rest are left out\n",
                      uint32_t(nStationId), kMaxRecipes);
            break;
        }
        // An entry pairs the hashed recipe id, by which Find searches, with the recipe's index in
        // the database.
        aEntries[nCount++] = {int32_t(pRecipe->nId), nRecipe};
    }
    LogPrintf("Craft: station %08X offers %d recipes\n", uint32_t(nStationId), nCount);
}

const CGameComponent_Craft::SRecipeTable::SEntry* CGameComponent_Craft::SRecipeTable::Find(int32_t nRecipeId) const
{
    for (int32_t i = 0; i < nCount; ++i)
        if (aEntries[i].nId == nRecipeId)
            return &aEntries[i];
    return nullptr;
}

// ---- presentation half ----

CGameComponent_Craft::CDrawClass::CDrawClass(SRecipeTable* pRecipes, bool bNetworked) : m_pRecipes(pRecipes)
{
    if (bNetworked)
        SetNetworkRecord(&m_Queue);
}

void CGameComponent_Craft::CDrawClass::Reset()
{
    m_Queue = SQueue{};
}

void CGameComponent_Craft::CDrawClass::Update()
{
    // The station id can arrive after creation, so the fill is attempted on each update until it
    // succeeds.
    m_pRecipes->Fill(m_Queue.nStationId);
}

void CGameComponent_Craft::CDrawClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*)
{
    // A payload shorter than SView is left untouched, so the caller has to preset its view to
    // notice that nobody answered.
    if (nId != kMessageView || !pPayload || nLength < int32_t(sizeof(SView)))
        return;
    // The two pointers lead to the live table and queue and are good only while this component
    // exists; the two counts are a snapshot taken now.
    SView view;
    view.pRecipes = m_pRecipes;
    view.pQueue = &m_Queue;
    view.nCount = m_Queue.nCount;
    view.nActiveSlots = m_Queue.nActiveSlots;
    std::memcpy(pPayload, &view, sizeof(view));
}

// ---- gameplay half ----

CGameComponent_Craft::CGameplayClass::CGameplayClass(SRecipeTable* pRecipes, CDrawClass* pDraw, bool bNetworked)
    : m_pRecipes(pRecipes), m_pDraw(pDraw), m_bNetworked(bNetworked)
{
    if (bNetworked)
        SetNetworkRecord(&m_Queue);
}

void CGameComponent_Craft::CGameplayClass::Reset()
{
    // The station id outlives the reset, because the recipe table belongs to that station and is
    // filled only once.
    const int32_t nStation = m_Queue.nStationId;
    m_Queue = SQueue{};
    m_Queue.nStationId = nStation;
    UpdateActiveSlots();
}

void CGameComponent_Craft::CGameplayClass::UpdateActiveSlots()
{
    const float fStat = s_pfnMaxCrafts ? s_pfnMaxCrafts(m_pEntity) : 1.0f;
    // The slots stay within 1..16 whatever the stat says.
    const int32_t nSlots = std::isfinite(fStat) ? std::clamp(int32_t(std::clamp(fStat, 0.0f, 1000.0f)), 1, kMaxOrders) : 1;
    if (nSlots != m_Queue.nActiveSlots)
    {
        m_Queue.nActiveSlots = uint16_t(nSlots);
        if (m_pEntity)
            m_pEntity->SetStateChanged();
    }
}

float CGameComponent_Craft::CGameplayClass::RecipeTime(int32_t nRecipeId) const
{
    const SRecipeRecord* pRecipe = FindRecipeById(nRecipeId);
    return pRecipe ? pRecipe->fTimeToBuild : 0.0f;
}

void CGameComponent_Craft::CGameplayClass::Update()
{
    UpdateActiveSlots();
    const double fNow = GetSystemTimeSeconds();
    // The bound is evaluated anew on each pass because Remove shortens the queue inside the loop.
    for (int32_t i = 0; i < std::min<int32_t>(m_Queue.nActiveSlots, m_Queue.nCount);)
    {
        // A copy, not a reference: Remove moves the next order into this place, and the finished
        // one is still needed for the announcement.
        const SOrder order = m_Queue.aOrders[i];
        // Skips orders that are not running or not yet due. An order started at 100 with 30 s is
        // still skipped at 129 and finishes at 130.
        if (order.fStart < 0.0 || order.fStart + double(order.fDuration) > fNow)
        {
            ++i;
            continue;
        }
        // The index is not advanced after a removal, since the following order now sits at the
        // same position and has to be tested as well.
        Remove(i, fNow);
        Announce(CampRecords::e_CampEvent_CraftFinished, order);
        Changed();
    }
    // Done on each update and not only after a removal, so that a new slot count also reaches the
    // draw half of a station without a network record.
    if (!m_bNetworked && m_pDraw)
        m_pDraw->SetQueue(m_Queue);
}

void CGameComponent_Craft::CGameplayClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*)
{
    switch (nId)
    {
    case CGameEntity_CampManager::kMessageStationId:
        if (pPayload && nLength >= int32_t(sizeof(int32_t)))
        {
            std::memcpy(&m_Queue.nStationId, pPayload, sizeof(int32_t));
            if (m_pDraw)
            {
                // Only the station id is replaced in the draw half's queue; its orders stay. The
                // draw half needs the id for its own attempt to fill the recipe table.
                SQueue shown = m_pDraw->GetQueue();
                shown.nStationId = m_Queue.nStationId;
                m_pDraw->SetQueue(shown);
            }
        }
        break;
    default:
        CampEvent::SaveOrLoad(*this, &CGameplayClass::Save, &CGameplayClass::Load, nId, pPayload, nLength);
        break;
    }
}

bool CGameComponent_Craft::CGameplayClass::SenderMayCraft(uint16_t nEventId) const
{
    // The right is asked for only at the camp manager and camp buildings; on other entity types
    // anyone may craft.
    const int32_t nType = m_pEntity ? m_pEntity->GetEntityType() : -1;
    if (nType != kEntityTypeCampManager && nType != kEntityTypeCampBuilding)
        return true;
    const uint8_t nSender = CNetworkEntityEvent::GetDeliverySender();
    if (Network::CNetworkRights::Get().HasRight(nSender, Network::kRightCraftFromBuildings))
        return true;
    LogPrintf("Craft: peer %d may not craft at the station, event %d refused\n", int32_t(nSender),
              int32_t(nEventId));
    return false;
}

void CGameComponent_Craft::CGameplayClass::ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength)
{
    if (nEventId != CampRecords::e_CampEvent_CraftAdd && nEventId != CampRecords::e_CampEvent_CraftCancel &&
        nEventId != CampRecords::e_CampEvent_CraftToFront)
        return;
    if (!m_pEntity || !m_pEntity->IsSimulatedHere())
        return;
    // The table may still be empty if the draw half has not updated since the station id came in,
    // and Add, Cancel and MoveToFront ignore recipes that are not in it.
    m_pRecipes->Fill(m_Queue.nStationId);
    if (nEventId == CampRecords::e_CampEvent_CraftAdd)
    {
        CampRecords::SCraftAdd add;
        if (!CampEvent::Read(pData, nLength, add, "Craft"))
            return;
        if (!SenderMayCraft(nEventId))
            return;
        // Another peer's start and duration are not taken: the order starts now with the recipe's time,
        // so that no peer crafts at once.
        const uint8_t nSender = CNetworkEntityEvent::GetDeliverySender();
        const bool bRemote = nSender != Network::kPeerNone && nSender != GetLocalPeerId();
        if (bRemote || !std::isfinite(add.fStart) || !std::isfinite(add.fDuration))
        {
            // Zero means not given: Add then uses the current time and the recipe's full time.
            add.fStart = 0.0;
            add.fDuration = 0.0f;
        }
        Add(add.fStart, add.fDuration, add.nRecipeId);
        return;
    }
    CampRecords::SCraftAtPosition at;
    if (!CampEvent::Read(pData, nLength, at, "Craft", nEventId))
        return;
    if (!SenderMayCraft(nEventId))
        return;
    // Cancel and MoveToFront index the queue without a check of their own, so the position has to
    // be validated here.
    if (at.nPosition < 0 || at.nPosition >= m_Queue.nCount)
    {
        LogPrintf("Craft: event %d names position %d of a queue of %d, ignored\n", int32_t(nEventId), at.nPosition,
                  int32_t(m_Queue.nCount));
        return;
    }
    if (nEventId == CampRecords::e_CampEvent_CraftCancel)
        Cancel(at.nPosition, at.nRecipeId);
    else
        MoveToFront(at.nPosition, at.nRecipeId);
}

void CGameComponent_Craft::CGameplayClass::Add(double fStart, float fWantedDuration, int32_t nRecipeId)
{
    // An order for a recipe this station does not offer, or one beyond the queue's capacity, is
    // dropped without an announcement.
    if (!m_pRecipes->Find(nRecipeId) || m_Queue.nCount >= kMaxOrders)
        return;
    const int32_t p = m_Queue.nCount++;
    SOrder& order = m_Queue.aOrders[p];
    ClearOrder(order);
    order.nRecipeId = nRecipeId;
    const float fRecipeTime = RecipeTime(nRecipeId);
    // A wanted duration can only shorten the order. For a 60 s recipe, 20 gives 20 s, while 90, 0
    // or -1 gives 60 s.
    order.fDuration = fWantedDuration > 0.0f && fRecipeTime > fWantedDuration ? fWantedDuration : fRecipeTime;
    const double fNow = GetSystemTimeSeconds();
    if (p < m_Queue.nActiveSlots)
        order.fStart = fStart > 0.0 ? fStart : fNow;
    else
        Regroup(fNow);
    Announce(CampRecords::e_CampEvent_CraftAdded, m_Queue.aOrders[p]);
    Changed();
}

// Closes the gap by shifting later orders forward and starts those that enter the window. With 2
// slots and 3 orders, removing position 0 moves the running order from 1 to 0 with its start
// unchanged, and the waiting one from 2 to 1, where it starts at fNow. The queue must not be
// empty.
void CGameComponent_Craft::CGameplayClass::Remove(int32_t nPosition, double fNow)
{
    for (int32_t i = nPosition; i + 1 < m_Queue.nCount; ++i)
    {
        m_Queue.aOrders[i] = m_Queue.aOrders[i + 1];
        if (i < m_Queue.nActiveSlots && m_Queue.aOrders[i].fStart < 0.0)
            m_Queue.aOrders[i].fStart = fNow;
    }
    ClearOrder(m_Queue.aOrders[m_Queue.nCount - 1]);
    --m_Queue.nCount;
    if (m_Queue.nCount >= m_Queue.nActiveSlots)
        Regroup(fNow);
}

void CGameComponent_Craft::CGameplayClass::Cancel(int32_t nPosition, int32_t nRecipeId)
{
    const SOrder order = m_Queue.aOrders[nPosition];
    // The sender named a position in the queue as it saw it. If the queue has shifted since, the
    // recipe at that position may differ, and the request is ignored rather than hitting another
    // order.
    if (order.nRecipeId != nRecipeId || !m_pRecipes->Find(nRecipeId))
        return;
    Remove(nPosition, GetSystemTimeSeconds());
    Announce(CampRecords::e_CampEvent_CraftCancelled, order);
    Changed();
}

void CGameComponent_Craft::CGameplayClass::MoveToFront(int32_t nPosition, int32_t nRecipeId)
{
    if (m_Queue.aOrders[nPosition].nRecipeId != nRecipeId || !m_pRecipes->Find(nRecipeId))
        return;
    const double fNow = GetSystemTimeSeconds();
    SOrder taken = m_Queue.aOrders[nPosition];
    // Runs from the back so that each order is copied before its place is overwritten; the moved
    // order was saved in taken beforehand.
    for (int32_t i = nPosition; i > 0; --i)
        m_Queue.aOrders[i] = m_Queue.aOrders[i - 1];
    // The order pushed out of the active window pauses with the time it has left.
    const int32_t nLeaving = m_Queue.nActiveSlots; // its new position
    // Only a move from outside the window pushes an order out. With 2 slots, moving position 3 to
    // the front shifts the order from 1 to 2, which is the first waiting position; moving position
    // 1 just swaps places within the window.
    if (nLeaving <= nPosition)
    {
        SOrder& leaving = m_Queue.aOrders[nLeaving];
        if (leaving.fStart >= 0.0)
        {
            // Duration plus start minus now is the time left: a 60 s order started 45 s ago keeps
            // 15 s.
            leaving.fDuration = float(double(leaving.fDuration) + leaving.fStart - fNow);
            leaving.fStart = -1.0;
        }
    }
    taken.fStart = fNow;
    m_Queue.aOrders[0] = taken;
    Changed();
}

// Tries to keep different recipes in the working window by swapping a repeated one with a waiting
// order. With 2 slots, the queue A, A, B becomes A, B, A.
void CGameComponent_Craft::CGameplayClass::Regroup(double fNow)
{
    const int32_t w = std::min<int32_t>(m_Queue.nCount, m_Queue.nActiveSlots);
    // The first waiting position. It advances with each swap, so a waiting order is brought in at
    // most once per call.
    int32_t j = w;
    for (int32_t i = 0; i < w; ++i)
        for (int32_t k = i + 1; k < w; ++k)
        {
            if (m_Queue.aOrders[k].nRecipeId != m_Queue.aOrders[i].nRecipeId)
                continue;
            // Only waiting orders within the queue take a duplicate's place.
            if (j >= m_Queue.nCount)
                return;
            std::swap(m_Queue.aOrders[k], m_Queue.aOrders[j]);
            ++j;
            SOrder& moved = m_Queue.aOrders[k];
            if (moved.fStart < 0.0)
            {
                moved.fDuration = RecipeTime(moved.nRecipeId);
                moved.fStart = fNow;
            }
        }
}

void CGameComponent_Craft::CGameplayClass::Announce(uint16_t nEventId, const SOrder& order) const
{
    // Without a network id there is no entity to address the event to, so the news is not sent.
    if (!m_pEntity || m_pEntity->GetNetworkId() < 0)
        return;
    CampRecords::SCraftNews news;
    news.fStart = order.fStart;
    news.fDuration = order.fDuration;
    news.nRecipeId = order.nRecipeId;
    const NetworkRecord::COutgoing out(news);
    CGameEntity::SendNetworkEvent(m_pEntity->GetNetworkId(), nEventId, out.List(), false, false);
}

void CGameComponent_Craft::CGameplayClass::Changed()
{
    if (!m_pEntity)
        return;
    // The event needs a network id, but the steps after it do not: an entity without one is still
    // marked as changed, and the draw half of a station without a network record still gets its
    // copy.
    if (m_pEntity->GetNetworkId() >= 0)
        CGameEntity::SendNetworkEvent(m_pEntity->GetNetworkId(), CampRecords::e_CampEvent_Changed, nullptr, true,
                                      false);
    m_pEntity->SetStateChanged();
    if (!m_bNetworked && m_pDraw)
        m_pDraw->SetQueue(m_Queue);
}

void CGameComponent_Craft::CGameplayClass::Save(void* pPayload, int32_t nLength) const
{
    tinyxml2::XMLNode* pParent = CampSaveXml::Parent(pPayload, nLength);
    if (!pParent)
        return;
    tinyxml2::XMLElement* pCraft = pParent->GetDocument()->NewElement("craft");
    for (int32_t i = 0; i < m_Queue.nCount; ++i)
    {
        const SOrder& order = m_Queue.aOrders[i];
        const SRecipeRecord* pRecipe = FindRecipeById(order.nRecipeId);
        if (!pRecipe)
            continue;
        tinyxml2::XMLElement* pOrder = pCraft->InsertNewChildElement("q");
        // The readable id is written rather than the hash; Load hashes it again to find the
        // recipe. Orders whose recipe is not in the database are left out of the save.
        pOrder->SetAttribute("id", pRecipe->sId.c_str());
        pOrder->SetAttribute("t", order.fDuration);
        pOrder->SetAttribute("s", order.fStart);
    }
    pParent->InsertEndChild(pCraft);
}

void CGameComponent_Craft::CGameplayClass::Load(void* pPayload, int32_t nLength)
{
    tinyxml2::XMLNode* pParent = CampSaveXml::Parent(pPayload, nLength);
    const tinyxml2::XMLElement* pCraft = pParent ? pParent->FirstChildElement("craft") : nullptr;
    // A save without a craft element leaves the present queue as it is.
    if (!pCraft)
        return;
    const int32_t nStation = m_Queue.nStationId;
    // The slot count is carried over the clearing because Add uses it to decide which of the
    // loaded orders start at once.
    const uint16_t nSlots = m_Queue.nActiveSlots;
    m_Queue = SQueue{};
    m_Queue.nStationId = nStation;
    m_Queue.nActiveSlots = nSlots;
    m_pRecipes->Fill(m_Queue.nStationId);
    for (const tinyxml2::XMLElement* p = pCraft->FirstChildElement(); p; p = p->NextSiblingElement())
    {
        const char* pId = p->Attribute("id");
        const int32_t nRecipeId = pId ? int32_t(HashStringId(pId)) : 0;
        if (!pId || !FindRecipeById(nRecipeId))
        {
            LogPrintf("Craft: saved order of unknown recipe %s skipped\n", pId ? pId : "(none)");
            continue;
        }
        CampRecords::SCraftAdd add;
        add.nRecipeId = nRecipeId;
        // The queries leave these values alone when an attribute is missing or unreadable. The -1
        // then makes Add fall back to the recipe's time and, within the window, to the current
        // time.
        float fDuration = -1.0f;
        double fStart = -1.0;
        p->QueryFloatAttribute("t", &fDuration);
        p->QueryDoubleAttribute("s", &fStart);
        add.fDuration = std::isfinite(fDuration) ? fDuration : -1.0f;
        add.fStart = std::isfinite(fStart) ? fStart : -1.0;
        // Re-added through the add path: here when the station is simulated here, else by its owner.
        if (m_pEntity && !m_pEntity->IsSimulatedHere())
        {
            const NetworkRecord::COutgoing out(add);
            CGameEntity::SendNetworkEvent(m_pEntity->GetNetworkId(), CampRecords::e_CampEvent_CraftAdd, out.List(),
                                          true, false);
        }
        else
            Add(add.fStart, add.fDuration, add.nRecipeId);
    }
    if (m_pEntity)
        m_pEntity->SetStateChanged();
}
