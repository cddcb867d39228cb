/*
 * Lists the recipes an owner knows with the stock of their ingredients, and turns button presses
 * into crafts and queue changes. SetData names the owner and the inventories, Refresh builds the
 * rows from them, and the Sync methods copy the rows into a grid of buttons made once by the
 * constructor. A craft has two stages: RequestCraft sends the ingredients off and notes the craft
 * in s_aPendingCrafts, then OnCraftDone receives the note's number and places the order in the
 * station's queue. Game access runs through the replaceable table s_CraftSources. Static buffers
 * are shared between calls, so everything stays on the main thread.
 */
#include "ui/camp/craft/MenuCraft.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "game/camp/containers/Craft.h"
#include "game/camp/containers/CraftMultiChest.h"
#include "game/data/camp/RecipeRecords.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/data/items/ItemRecords.h"
#include "game/data/database/TextTable.h"
#include "game/entities/buildings/BuildingComponent.h"
#include "game/data/camp/BuildingRecords.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/player/actions/PersoPlacement.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/session/MainGameValues.h"
#include "net/object/NetworkObject.h"
#include "net/session/NetworkRights.h"
#include "online/stats/AchievementProgress.h"
#include "game/player/save/PersoItemsLog.h"
#include "online/stats/Trophy.h"
#include "game/player/character/Personnage.h"
#include "ui/camp/craft/ButtonMaterial.h"
#include "ui/camp/tabs/CharacterScreens.h"
#include "ui/camp/items/MenuFilter.h"
#include "ui/camp/items/PlayerTooltipOwner.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/buttons/GameButtons.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/MenuClipZones.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/camp/services/CampEventRecords.h"
#include "game/entities/network/EventRecord.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>
#include <utility>

namespace
{
constexpr int32_t kCraftLevelMessage = 125;
constexpr int32_t kCraftStackScan = 10; // stacks of one object read per inventory
constexpr int32_t kCraftPotionTrophy = 41;

int32_t CraftGameLevel(CGameEntity* pOwner)
{
    // Preset to 1, so an owner that does not write the payload counts as level 1.
    int32_t aPayload[2] = {1, 0};
    pOwner->SendDrawMessage(kCraftLevelMessage, aPayload, int32_t(sizeof(aPayload)));
    return aPayload[0];
}

// Writes recipe indices in the order of the owner's list. CraftWaiting counts by the same
// positions, and Refresh keeps them as nListPosition, so the order must not change on the way.
int32_t CraftKnownRecipes(CGameEntity* pOwner, int32_t* pIndices, int32_t nCapacity)
{
    CGameComponent_Craft::SView view;
    pOwner->SendDrawMessage(CGameComponent_Craft::kMessageView, &view, int32_t(sizeof(view)));
    if (!view.pRecipes)
        return 0;
    int32_t n = 0;
    for (int32_t i = 0; i < view.pRecipes->nCount && n < nCapacity; ++i)
        pIndices[n++] = view.pRecipes->aEntries[i].nIndex;
    return n;
}

// Gives null for an index outside the table or while no game data is loaded; callers skip such
// recipes.
const SRecipeRecord* CraftRecipe(int32_t nIndex)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData && nIndex >= 0 && nIndex < pData->GetRecipeCount() ? pData->GetRecipe(nIndex) : nullptr;
}

// Reads at most ten stacks, so twelve stacks of 20 count as 200. Stacks of kind e_StackCraft add
// nothing but still use up one of the ten places.
int64_t CraftStock(const CGameComponent_Inventory* pInventory, int32_t nObject)
{
    const SInventory& inventory = pInventory->GetInventory();
    int32_t anHandles[kCraftStackScan];
    const int32_t nStacks = inventory.GetItems(nObject, anHandles, kCraftStackScan);
    int64_t nTotal = 0;
    for (int32_t i = 0; i < nStacks; ++i)
        if (const SItemStack* pStack = inventory.GetItem(anHandles[i]); pStack && pStack->nKind != e_StackCraft)
            nTotal += pStack->GetCount();
    return nTotal;
}

// CraftStock for every object below nObjects in one pass over the slots: at most kCraftStackScan stacks of
// one object are read, craft-in-progress stacks among them but not counted.
void CraftAddStock(const CGameComponent_Inventory* pInventory, int64_t* pCounts, int32_t nObjects)
{
    static std::vector<uint8_t> s_Seen; // main thread: stacks of each object read in this inventory
    // Clears the counters for this inventory and reuses the vector's memory from call to call.
    s_Seen.assign(size_t(std::max(nObjects, 0)), 0);
    const SInventory& inventory = pInventory->GetInventory();
    for (int32_t i = 0; i < inventory.GetHighWater(); ++i)
    {
        const SItemStack& stack = inventory.Slot(i);
        // The range tests stand first because the definition serves as index into s_Seen. A
        // counter stops at ten, well within its eight bits.
        if (stack.nDefinition < 0 || stack.nDefinition >= nObjects || s_Seen[size_t(stack.nDefinition)] >= kCraftStackScan)
            continue;
        // Counted before the kind is looked at, so that a craft stack takes a place here just as
        // it does in CraftStock and both ways of counting agree.
        ++s_Seen[size_t(stack.nDefinition)];
        // Adds to what is already there; the caller has to zero the array when it wants this
        // inventory alone.
        if (stack.nKind != e_StackCraft)
            pCounts[stack.nDefinition] += stack.GetCount();
    }
}

// Null for a null entity, for one without an inventory component, or when the component found is
// of another class.
CGameComponent_Inventory* CraftInventoryOf(CGameEntity* pEntity)
{
    const int32_t n = pEntity ? pEntity->FindComponentIndex(e_ComponentKind_Inventory) : -1;
    return n >= 0 ? dynamic_cast<CGameComponent_Inventory*>(pEntity->GetComponent(n)) : nullptr;
}

// A false result tells RequestCraft that no answer will come, and it frees the pending slot at
// once.
bool CraftQueueRequest(const SCraftMultiChestRequest& request)
{
    CCraftMultiChestManager* pManager = CCraftMultiChestManager::Get();
    return pManager && pManager->Enqueue(request);
}

// Counts the orders in the queue by position in the recipe list, active ones included. For recipe
// ids 7 and 9 and the orders 9, 7, 9 the counts are 1 and 2. Without a view the function returns 0
// and leaves pCounts alone.
int32_t CraftWaiting(CGameEntity* pOwner, int32_t* pCounts, int32_t nCapacity)
{
    CGameComponent_Craft::SView view;
    pOwner->SendDrawMessage(CGameComponent_Craft::kMessageView, &view, int32_t(sizeof(view)));
    if (!view.pRecipes || !view.pQueue)
        return 0;
    const int32_t nPositions = std::min(view.pRecipes->nCount, nCapacity);
    for (int32_t i = 0; i < nPositions; ++i)
        pCounts[i] = 0;
    // Bounded by the array size too, so a count beyond it cannot lead the loop past the orders.
    const int32_t nOrders = std::min<int32_t>(view.pQueue->nCount, CGameComponent_Craft::kMaxOrders);
    for (int32_t o = 0; o < nOrders; ++o)
        for (int32_t i = 0; i < nPositions; ++i)
            if (view.pRecipes->aEntries[i].nId == view.pQueue->aOrders[o].nRecipeId)
            {
                ++pCounts[i];
                // An order belongs to the first list entry with its id, so it is counted once even
                // if the id were listed twice.
                break;
            }
    return nPositions;
}

bool CraftSendEvent(int32_t nNetworkId, uint16_t nEventId, const SItemTransferEvent* pItems, bool bToOwnerOnly)
{
    return CGameEntity::SendNetworkEvent(nNetworkId, nEventId, pItems ? &pItems->m_PackList : nullptr, bToOwnerOnly,
                                         false);
}

// The station's owner adds the order to its queue (a start and duration of 0: now, with the recipe's time).
bool CraftQueueOrder(int32_t nStation, int32_t nRecipeId)
{
    // Takes the recipe's id, not the index that rows and pending crafts carry; OnCraftDone
    // converts one into the other.
    CampRecords::SCraftAdd add;
    add.nRecipeId = nRecipeId;
    const NetworkRecord::COutgoing out(add);
    return CGameEntity::SendNetworkEvent(nStation, CampRecords::e_CampEvent_CraftAdd, out.List(), true, false);
}

// The owner's queue as its presentation half holds it: the orders' recipe ids in queue order.
int32_t CraftQueueOrders(CGameEntity* pOwner, int32_t* pIds, int32_t nCapacity, int32_t* pActive)
{
    CGameComponent_Craft::SView view;
    pOwner->SendDrawMessage(CGameComponent_Craft::kMessageView, &view, int32_t(sizeof(view)));
    *pActive = view.nActiveSlots;
    if (!view.pQueue)
        return 0;
    // Three limits at once: the orders present, the size of the queue's array and the room in the
    // caller's buffer.
    const int32_t nOrders = std::min({int32_t(view.pQueue->nCount), CGameComponent_Craft::kMaxOrders, nCapacity});
    for (int32_t i = 0; i < nOrders; ++i)
        pIds[i] = view.pQueue->aOrders[i].nRecipeId;
    return nOrders;
}

// Cancel (290) or move to the front (291) the order at a position, asked of the station's owner.
bool CraftChangeOrder(int32_t nStation, uint16_t nEventId, int32_t nPosition, int32_t nRecipeId)
{
    // Carries the recipe id along with the position, so the event names both the place in the
    // queue and the recipe expected there.
    CampRecords::SCraftAtPosition change;
    change.nPosition = nPosition;
    change.nRecipeId = nRecipeId;
    const NetworkRecord::COutgoing out(change);
    return CGameEntity::SendNetworkEvent(nStation, nEventId, out.List(), true, false);
}

// The building's own craft-button sprite: the "CraftIcon" of its description, found by the id it answers to
// message 171; -1 for an owner that is no building or a description without one.
int32_t CraftButtonIcon(CGameEntity* pOwner)
{
    const int32_t nType = pOwner->GetEntityType();
    if (nType != kEntityTypeCampBuilding && nType != kEntityTypeSpecialBuilding)
        return -1;
    SBuildingInfo info;
    // Cleared first, so an owner that gives no answer is looked up under id 0 and not under an
    // uninitialised value.
    info.nBuildingId = 0;
    pOwner->SendDrawMessage(e_MsgBuildingInfo, &info, int32_t(sizeof(info)));
    const SBuildingRecord* pRecord = FindBuildingById(uint32_t(info.nBuildingId));
    return pRecord ? pRecord->nCraftIcon : -1;
}

// Trophy 41 for a potion that does something (not food); the recipe's id joins the crafting list of its
// product's kind: weapons 0, armour 1, potions 2, food 3.
void CraftAchievements(const SRecipeRecord& recipe)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    if (!pData)
        return;
    // Filters are stored as hashed ids, so the name is hashed once ahead of the loop.
    const uint32_t nFood = HashStringId("FILTER_FOOD");
    for (const SRecipeResult& product : recipe.results)
    {
        const SObjectRecord* pObject = pData->GetObjectRecord(product.nObjectIndex);
        if (!pObject)
            continue;
        const bool bFood = pObject->filters.Contains(nFood);
        const SGameplayModifier& potion = pObject->potion;
        // One of three things makes a potion count: healing, a lasting effect, or at least one
        // stat bonus.
        const bool bPotionValue = potion.fHeal != 0.0f || potion.fEffectTime != 0.0f || !potion.statBonuses.empty();
        if (pObject->nKind == e_ItemPotion && bPotionValue && !bFood)
            CTrophy::Trigger(kCraftPotionTrophy);
        // Stays -1 for products of other kinds, which join no list. A potion with the food filter
        // goes to list 3 and does not reach the trophy; without it, list 2. A recipe with products
        // of two kinds can enter two lists.
        int32_t nList = -1;
        if (pObject->nKind == e_ItemWeapon)
            nList = 0;
        else if (pObject->nKind == e_ItemArmor)
            nList = 1;
        else if (pObject->nKind == e_ItemPotion)
            nList = bFood ? 3 : 2;
        if (nList >= 0)
            CAchievementProgress::Get().AddListEntry(recipe.nId, nList, true);
    }
}

// The crafts queued by the screen and not answered yet: what the answer needs, under the number the
// request carries as its context (main thread). When every slot waits, the oldest is given up (its answer,
// should it still come, is then ignored).
struct SPendingCraft
{
    uint64_t nNumber = 0; // 0: free
    int32_t nRecipe = -1;
    int32_t nReceiver = -1; // network id of the entity that receives the products
    int32_t nStation = -1;  // network id of the station whose queue crafts them
};
SPendingCraft s_aPendingCrafts[CMenuCraft::kMaxPendingCrafts];
// Starts at 1 because 0 marks a free slot. Numbers are handed out in rising order, so the smallest
// one in the table is the oldest craft, and the answer to a craft that was given up matches none
// of the later ones.
uint64_t s_nNextCraftNumber = 1;

// Returns the first free slot, else the one with the smallest number. The slot is not marked as
// taken here: the caller has to write a number into it before asking for another.
SPendingCraft& TakePendingCraft()
{
    SPendingCraft* pOldest = &s_aPendingCrafts[0];
    for (SPendingCraft& pending : s_aPendingCrafts)
    {
        if (pending.nNumber == 0)
            return pending;
        if (pending.nNumber < pOldest->nNumber)
            pOldest = &pending;
    }
    LogPrintf("CMenuCraft: %d crafts wait for their answer, the oldest (recipe %d) is given up\n",
              CMenuCraft::kMaxPendingCrafts, pOldest->nRecipe);
    return *pOldest;
}

CMenuCraft::SSources s_CraftSources = CMenuCraft::GameSources(); // main thread
// Lets the static OnCraftDone reach the screen, since its context carries a craft number and no
// object. It is null when no screen exists, and callers test for that.
CMenuCraft* s_pCraftScreen = nullptr;                             // main thread: the one registered screen

int32_t CraftItemsLog(CGameEntity* pPlayer, const SItemsLogRow** ppRows, int32_t nCapacity)
{
    SItemsLogList list;
    list.ppRows = ppRows;
    list.nCapacity = nCapacity;
    pPlayer->SendGameplayMessage(CPersoComponent_ItemsLog::kMessageList, &list, int32_t(sizeof(list)));
    // The count comes from the message's receiver, so it is bounded before ReadSourceQuests uses
    // it to walk the row array.
    return std::clamp(list.nCount, 0, nCapacity);
}

// Stock is summed in 64 bits; the slots take 32-bit numbers, so the value is held between 0 and
// the largest count shown.
int32_t CraftClamped(int64_t n)
{
    return int32_t(std::clamp<int64_t>(n, 0, CMenuCraft::kMaxShownCount));
}
} // namespace

CMenuCraft::SSources CMenuCraft::GameSources()
{
    SSources s;
    s.pfnLevel = &CraftGameLevel;
    s.pfnKnownRecipes = &CraftKnownRecipes;
    s.pfnRecipe = &CraftRecipe;
    s.pfnStock = &CraftStock;
    s.pfnAddStock = &CraftAddStock;
    // The constness is dropped because the owner found this way may become the player of a craft
    // request, which takes a modifiable entity.
    s.pfnOwnerOf = [](const CGameComponent_Inventory* p) { return const_cast<CGameEntity*>(p->GetEntity()); };
    s.pfnEntityType = [](const CGameEntity* p) { return p->GetEntityType(); };
    s.pfnInventoryOf = &CraftInventoryOf;
    s.pfnHasRight = [](int32_t nRight) { return Network::CNetworkRights::Get().HasRight(GetLocalPeerId(), nRight); };
    s.pfnInventoryFull = [](const CGameComponent_Inventory* p) { return p->GetInventory().IsFull(); };
    s.pfnQueueRequest = &CraftQueueRequest;
    s.pfnShowError = [](int32_t nTextId) { MainGameShowStartMenuError(uint32_t(nTextId)); };
    s.pfnClock = [] { return double(GetEngineClockTime()); };
    s.pfnWaitingCrafts = &CraftWaiting;
    s.pfnNetworkId = [](const CGameEntity* p) { return p->GetNetworkId(); };
    s.pfnSendEvent = &CraftSendEvent;
    s.pfnQueueOrder = &CraftQueueOrder;
    s.pfnCraftAchievements = &CraftAchievements;
    s.pfnItemsLog = &CraftItemsLog;
    s.pfnPlayerLevel = &CPlayerTooltipOwner::QueryLevel;
    s.pfnQueueOrders = &CraftQueueOrders;
    s.pfnChangeOrder = &CraftChangeOrder;
    s.pfnCraftIcon = &CraftButtonIcon;
    return s;
}

// Swaps the whole table and returns the old one, so the caller can restore it.
CMenuCraft::SSources CMenuCraft::SetSources(const SSources& sources)
{
    return std::exchange(s_CraftSources, sources);
}

// Builds the whole grid once. Refreshes later change visibility, icons and counts of these same
// buttons, so the pointers kept in the member arrays stay valid between refreshes and no button is
// created while the list changes.
CMenuCraft::CMenuCraft() : m_pTooltipOwner(std::make_unique<CPlayerTooltipOwner>())
{
    m_fOpenTime = 0.1f;
    m_fCloseTime = 0.1f;
    // The first screen built registers itself; a further one leaves the registration alone, and
    // the destructor clears it just for the registered screen.
    if (!s_pCraftScreen)
        s_pCraftScreen = this;
    // Each row: seven ingredient slots, six product slots and the craft button, hidden until a refresh
    // shows the row; pressing one selects its code (row x 15 + column).
    // The queue controls share the rows' grid (a pad reaches them): "first" in column 7, which the slots
    // leave free, "cancel" in a last column after the craft button.
    SetMatrixCount(1);
    SetMatrix(new CGameButtonMatrix(kMaxRows, kGridColumns), 0, true);
    for (int32_t r = 0; r < kMaxRows; ++r)
    {
        const float fSlotY = kSlotTop + kRowStep * float(r);
        for (int32_t k = 0; k < kMaxIngredients + kMaxProducts; ++k)
        {
            const bool bProduct = k >= kMaxIngredients;
            // Storage and grid differ: k runs through ingredients and products without a gap,
            // while the products start at their own grid column. GetMaterialButton does the
            // reverse step.
            const int32_t nColumn = bProduct ? kFirstProductColumn + (k - kMaxIngredients) : k;
            const float x = bProduct ? kProductX + kSlotStep * float(k - kMaxIngredients) : kIngredientX + kSlotStep * float(k);
            auto* pSlot = new CButtonMaterial(x, fSlotY, bProduct);
            pSlot->ResetWithDelay(0.05f);
            pSlot->SetVisible(false);
            m_apMaterials[r][k] = pSlot;
            // The code packs row and column: row 2, column 3 gives 2 x 15 + 3 = 33, which
            // SelectMenu splits again by division and remainder.
            AddButton(pSlot, 0, r * kColumns + nColumn, r, nColumn);
        }
        auto* pCraft = new CButtonSprite(kCraftX, kCraftTop + kRowStep * float(r), kCraftSize, kCraftSize, kCraftButtonSprite);
        pCraft->m_nClickSound = kCraftClickSound;
        pCraft->SetVisible(false);
        m_apCraftButtons[r] = pCraft;
        AddButton(pCraft, 0, r * kColumns + kCraftColumn, r, kCraftColumn);
        // The row's queue controls, between its ingredients and its products.
        for (int32_t c = 0; c < 2; ++c)
        {
            const bool bCancel = c == kQueueCancelColumn;
            auto* pControl = new CButtonMenu(kQueueX, (bCancel ? kQueueCancelTop : kQueueFrontTop) + kRowStep * float(r),
                                             kDefaultFontId, CTextTable::GetText(bCancel ? kTextQueueCancel : kTextQueueFront),
                                             kQueueWidth, kQueueHeight);
            pControl->SetVisible(false);
            m_apQueueButtons[r][c] = pControl;
            // Queue controls have their own code range with two codes per row: row 3 uses base + 6
            // for moving to the front and base + 7 for cancelling. The grid column places the
            // button and does not enter the code.
            AddButton(pControl, 0, kQueueCodeBase + r * 2 + c, r, bCancel ? kQueueCancelGridColumn : kQueueFrontGridColumn);
        }
        // -1 stands for no order of this row in the queue; SyncQueueButtons keeps the matching
        // control hidden.
        m_anFrontPosition[r] = m_anCancelPosition[r] = -1;
    }
    // One pop-up serves the whole list; PlaceNoRightPopUp passes it from button to button.
    m_pNoRightPopUp = std::make_unique<CGamePopUp>(kTextNoRight, kNoRightColour, kDefaultFontId, 22.0f, nullptr, 0xFF000000u,
                                                   CEIHM_ButtonPopUp::e_PopUpSide_Below);
}

// Turns a grid column into a storage index: the first product column gives index 7, right after
// the seven ingredients. The columns of the queue controls and the craft button give null, as does
// a row outside the grid.
CButtonMaterial* CMenuCraft::GetMaterialButton(int32_t nRow, int32_t nColumn) const
{
    if (nRow < 0 || nRow >= kMaxRows)
        return nullptr;
    if (nColumn >= 0 && nColumn < kMaxIngredients)
        return m_apMaterials[nRow][nColumn];
    if (nColumn >= kFirstProductColumn && nColumn < kFirstProductColumn + kMaxProducts)
        return m_apMaterials[nRow][kMaxIngredients + nColumn - kFirstProductColumn];
    return nullptr;
}

// Prefers the owner, then takes the first inventory holder that is a player, in the order SetData
// stored them. The result serves both as the player of the request and as the character the
// tooltips compare with.
CGameEntity* CMenuCraft::FirstPlayer() const
{
    if (EntityType(m_pOwner) == kEntityTypePlayer)
        return m_pOwner;
    for (int32_t i = 0; i < m_nInventoryCount && s_CraftSources.pfnOwnerOf; ++i)
        if (CGameEntity* pHolder = s_CraftSources.pfnOwnerOf(m_apInventories[i]); EntityType(pHolder) == kEntityTypePlayer)
            return pHolder;
    return nullptr;
}

void CMenuCraft::ReadSourceQuests(CGameEntity* pPlayer)
{
    // Emptied before the early return, so without a player SyncMaterialButtons finds no entry and
    // passes on -1 for each item.
    m_SourceQuests.clear();
    if (!pPlayer || !s_CraftSources.pfnItemsLog)
        return;
    static const SItemsLogRow* s_apRows[CPersoComponent_ItemsLog::kMaxRows]; // main thread
    const int32_t nRows = s_CraftSources.pfnItemsLog(pPlayer, s_apRows, CPersoComponent_ItemsLog::kMaxRows);
    for (int32_t n = 0; n < nRows; ++n)
    {
        const SItemsLogRow* pRow = s_apRows[n];
        // The upper bound keeps a stray index from growing the table without limit. Rows without a
        // pair, or whose first pair has no count, are passed over.
        if (!pRow || pRow->nIndex < 0 || pRow->nIndex >= 0x10000 || pRow->nPairs <= 0 || pRow->aPairs[0].nCount <= 0)
            continue;
        // Grows just far enough and fills the gap with -1: index 5 in an empty table makes six
        // entries, the first five of them without a quest. A later row for the same item
        // overwrites the earlier one.
        if (size_t(pRow->nIndex) >= m_SourceQuests.size())
            m_SourceQuests.resize(size_t(pRow->nIndex) + 1, -1);
        m_SourceQuests[size_t(pRow->nIndex)] = pRow->aPairs[0].nQuestId;
    }
}

void CMenuCraft::SyncMaterialButtons()
{
    // Covers the rows shown now and those shown last time. Going from 8 rows to 3 visits all 8, so
    // the five that dropped out are hidden; rows beyond both counts are hidden already.
    const int32_t nRows = std::max(m_nRowCount, m_nMaterialRows);
    for (int32_t r = 0; r < nRows; ++r)
        for (int32_t k = 0; k < kMaxIngredients + kMaxProducts; ++k)
        {
            CButtonMaterial* pSlot = m_apMaterials[r][k];
            const bool bProduct = k >= kMaxIngredients;
            const SSlot* pData = r >= m_nRowCount ? nullptr
                                 : bProduct       ? &m_aRows[r].aProducts[k - kMaxIngredients]
                                                  : &m_aRows[r].aIngredients[k];
            if (!pData || !pData->bShown)
            {
                // Works just on the change from shown to hidden, and clears the tooltip with it so
                // that it does not keep the old item.
                if (pSlot->IsVisible())
                {
                    pSlot->SetVisible(false);
                    pSlot->SetActive(false);
                    if (CPopUpObject* pTip = pSlot->GetTooltip())
                        pTip->Clear();
                }
                continue;
            }
            // Chest counts are displayed just when the player may take items from chests, in line
            // with how Refresh counts usable stock.
            pSlot->SetShowChestCount(!m_bChestItemsExcluded);
            pSlot->SetQuantity(pData->nQuantity);
            pSlot->SetIcon(pData->nSprite);
            if (pData->nTextId != -1)
            {
                if (CPopUpMaterial* pName = pSlot->GetNamePopUp())
                {
                    const int32_t nObject = pData->nObject;
                    pName->SetSourceQuest(nObject >= 0 && nObject < int32_t(m_SourceQuests.size())
                                              ? m_SourceQuests[size_t(nObject)]
                                              : -1);
                }
                pSlot->SetNameText(pData->nTextId);
            }
            // A hidden slot's tooltip was cleared: a slot shown again takes its item again.
            if (CPopUpObject* pTip = pSlot->GetTooltip();
                pTip && (!pSlot->IsVisible() || pTip->GetRecordIndex() != pData->nObject))
                pTip->SetRecord(m_pTooltipOwner.get(), pData->nObject);
            pSlot->SetOwnCount(pData->nOwn);
            pSlot->SetChestCount(pData->nChest);
            pSlot->SetActive(true);
            // Made visible last, because the tooltip test above depends on whether the slot was
            // hidden until now.
            pSlot->SetVisible(true);
        }
    // Remembered for the next call, which needs it to find rows that have dropped out.
    m_nMaterialRows = m_nRowCount;
}

CEIHM_Button* CMenuCraft::GetCraftButton(int32_t nRow) const
{
    return nRow >= 0 && nRow < kMaxRows ? m_apCraftButtons[nRow] : nullptr;
}

// Brings the craft buttons in line with the row groups and hands the scroll position to the
// matrix. Refresh calls it after m_fContentHeight and m_fScroll have been settled, since both are
// used here.
void CMenuCraft::SyncCraftButtons()
{
    for (int32_t r = 0; r < kMaxRows; ++r)
    {
        CEIHM_Button* pCraft = m_apCraftButtons[r];
        if (r >= m_nRowCount || m_aRows[r].nGroup == e_GroupLocked)
        {
            if (pCraft->IsVisible())
            {
                // Disabled before it is hidden, so the button returns in that state and is
                // switched to normal only if its new row is craftable.
                pCraft->SetStateFromMatrix(e_ButtonState_Disabled);
                pCraft->SetVisible(false);
            }
            continue;
        }
        pCraft->SetVisible(true);
        // A button being pressed keeps its state; a timed refresh in the middle of a press would
        // otherwise cut it short.
        if (pCraft->GetState() == e_ButtonState_Pressed)
            continue;
        // The state is set just where it differs. On a craftable row a highlighted button is left
        // as it is, so the refresh does not take the highlight away.
        if (m_aRows[r].nGroup == e_GroupMissing)
        {
            if (pCraft->GetState() != e_ButtonState_Disabled)
                pCraft->SetStateFromMatrix(e_ButtonState_Disabled);
        }
        else if (pCraft->GetState() == e_ButtonState_Disabled || pCraft->GetState() == e_ButtonState_Default)
            pCraft->SetStateFromMatrix(e_ButtonState_Normal);
    }
    if (CEIHM_ButtonMatrix* pList = GetMatrix(0))
    {
        SClipZoneRect zone;
        SClipZoneRect::Set(&zone, kClipLeft, kClipTop, kClipRight, kClipBottom, 0.0f, 0.0f, e_ClipAlignCentre);
        CEIHM_ButtonMatrix::SScrollView view = pList->GetScrollView();
        view.nZone = CEIHM_ClipZone::Ensure(m_nClipZone, zone);
        // Reaches at least to the bottom of the window, so a short list does not describe an area
        // smaller than the window.
        view.content = {kClipLeft, kClipTop, kClipRight, std::max(kClipBottom, m_fContentHeight)};
        pList->SetScrollView(view);
        // ScrollBy takes a difference, and the matrix counts downward scrolling as negative. With
        // m_fScroll at 120 and the matrix at -100, the step is -20.
        pList->ScrollBy(0.0f, -m_fScroll - pList->GetScrollY());
    }
}

void CMenuCraft::PlaceNoRightPopUp()
{
    // Stays -1 when there is no owner or the player may craft here; otherwise it becomes the first
    // row whose visible craft button is highlighted.
    int32_t nLit = -1;
    if (m_pOwner && !MayCraftHere())
        for (int32_t r = 0; r < m_nRowCount && nLit < 0; ++r)
            if (m_apCraftButtons[r]->IsVisible() && m_apCraftButtons[r]->GetState() == e_ButtonState_Highlighted)
                nLit = r;
    if (nLit == m_nNoRightRow)
        return;
    // The pop-up is taken back from its old button before it goes to another one, because a single
    // owner holds it at a time: this screen or the button it is linked to.
    if (m_nNoRightRow >= 0)
        if (std::unique_ptr<CEIHM_ButtonPopUp> pPopUp = m_apCraftButtons[m_nNoRightRow]->ReleasePartner())
            m_pNoRightPopUp = std::move(pPopUp);
    m_nNoRightRow = -1;
    if (nLit >= 0 && m_pNoRightPopUp)
    {
        // release() hands ownership to the button; ReleasePartner above is the way back. The row
        // is noted so that the next call knows where the pop-up is.
        m_apCraftButtons[nLit]->LinkPartner(m_pNoRightPopUp.release());
        m_nNoRightRow = nLit;
    }
}

CMenuCraft::~CMenuCraft()
{
    // Answers may still arrive after the screen is gone; OnCraftDone then finds null and skips the
    // refresh.
    if (s_pCraftScreen == this)
        s_pCraftScreen = nullptr;
}

// A null entity or a missing source gives -1, so callers can compare the result with a type
// without testing the pointer first.
int32_t CMenuCraft::EntityType(const CGameEntity* pEntity) const
{
    return pEntity && s_CraftSources.pfnEntityType ? s_CraftSources.pfnEntityType(pEntity) : -1;
}

// Has to run before Open, which builds the tabs from the filters gathered here. The owner, the
// holders' inventories and the filter menu are kept as bare pointers, so they must stay alive
// until ClearData or the next SetData.
void CMenuCraft::SetData(CGameEntity* pOwner, CGameEntity* const* ppOthers, int32_t nCount, CMenuFilter* pFilterMenu,
                         uint32_t nOwnerKey)
{
    m_nInventoryCount = 0;
    m_pOwner = pOwner;
    // Entities without an inventory are skipped. The owner is added first, so index 0 is the
    // owner's inventory when it has one; RequestCraft tests that index for being full.
    const auto AddInventory = [&](CGameEntity* pEntity) {
        CGameComponent_Inventory* pInventory = s_CraftSources.pfnInventoryOf ? s_CraftSources.pfnInventoryOf(pEntity) : nullptr;
        if (pInventory && m_nInventoryCount < kMaxInventories)
            m_apInventories[m_nInventoryCount++] = pInventory;
    };
    if (pOwner)
        AddInventory(pOwner);
    for (int32_t n = 0; ppOthers && n < nCount; ++n)
        AddInventory(ppOthers[n]);
    m_pFilterMenu = pFilterMenu;
    // Forgets the last filter, so the next Update takes a selected tab as a change and scrolls
    // back to the top.
    m_nLastFilter = -1;
    // The recipes' filters of the owner's key, once each, in filter-table order.
    m_nFilterCount = 0;
    if (const CGameDataXML* pData = CGameDataXML::Get())
    {
        const SFilterTable& table = pData->GetFilters();
        // Marking by table index removes duplicates and restores the table's order in one go:
        // matches at 5, 2 and 5 again give the tabs 2 and 5. The scan covers the recipes of the
        // game data, not just those the owner knows.
        bool abFound[kMaxFilters] = {};
        for (int32_t r = 0; r < pData->GetRecipeCount(); ++r)
            if (const SRecipeRecord* pRecipe = pData->GetRecipe(r))
                for (const SItemFilter& entry : pRecipe->filters.entries)
                {
                    int32_t nIndex = -1;
                    if (table.Find(entry.nId, nOwnerKey, &nIndex) && nIndex >= 0 && nIndex < kMaxFilters)
                        abFound[nIndex] = true;
                }
        for (int32_t n = 0; n < kMaxFilters && n < int32_t(table.entries.size()); ++n)
            if (abFound[n])
                m_apFilters[m_nFilterCount++] = &table.entries[size_t(n)];
    }
    Refresh();
    // Every row's craft button shows the owner's craft sprite (a building may name its own); the sprite the
    // buttons are built with is only a stand-in until an owner is given.
    const int32_t nIcon = pOwner && s_CraftSources.pfnCraftIcon ? s_CraftSources.pfnCraftIcon(pOwner) : -1;
    // -1 from the source means the owner names no sprite, and the general one is used.
    m_nCraftSprite = nIcon != -1 ? nIcon : int32_t(kCraftSprite);
    for (CButtonSprite* pCraft : m_apCraftButtons)
        pCraft->SetSprite(m_nCraftSprite, false, e_ButtonState_All);
}

// The row count is zeroed before the Sync calls, which then hide the craft buttons and slots still
// shown. With no owner left, PlaceNoRightPopUp takes its pop-up back and a later Refresh returns
// at once.
void CMenuCraft::ClearData()
{
    m_pOwner = nullptr;
    m_nInventoryCount = 0;
    m_nRowCount = 0;
    m_pFilterMenu = nullptr;
    SyncCraftButtons();
    SyncMaterialButtons();
    m_pTooltipOwner->SetPlayer(nullptr);
    PlaceNoRightPopUp();
}

// Reads each inventory once, so that CountStock answers from a table instead of searching the
// inventories for each ingredient. Expects pfnRecipe to be set; Refresh checks that before
// calling.
void CMenuCraft::BuildStockTables(const int32_t* pKnown, int32_t nKnown)
{
    m_StockTotal.clear();
    m_StockChest.clear();
    for (int32_t i = 0; i < m_nInventoryCount; ++i)
    {
        const CGameEntity* pHolder = s_CraftSources.pfnOwnerOf ? s_CraftSources.pfnOwnerOf(m_apInventories[i]) : nullptr;
        // Worked out before the early return below, because the slower way in CountStock needs
        // these flags as well. An inventory whose owner is not a player, or unknown, counts as a
        // chest.
        m_abChestInventory[i] = EntityType(pHolder) != kEntityTypePlayer;
    }
    // Leaves the tables empty, which is the sign for CountStock to ask pfnStock.
    if (!s_CraftSources.pfnAddStock)
        return;
    int32_t nObjects = 0;
    for (int32_t n = 0; n < nKnown; ++n)
        if (const SRecipeRecord* pRecipe = s_CraftSources.pfnRecipe(pKnown[n]))
        {
            // The table has to reach the highest item index used by a known recipe: indices 4 and
            // 17 need 18 entries.
            for (const SRecipeIngredient& ingredient : pRecipe->ingredients)
                nObjects = std::max(nObjects, ingredient.nObjectIndex + 1);
            for (const SRecipeResult& product : pRecipe->results)
                nObjects = std::max(nObjects, product.nObjectIndex + 1);
        }
    m_StockTotal.assign(size_t(nObjects), 0);
    m_StockChest.assign(size_t(nObjects), 0);
    static std::vector<int64_t> s_One; // main thread
    for (int32_t i = 0; i < m_nInventoryCount; ++i)
    {
        // Zeroed for each inventory because pfnAddStock adds to the array; the single result is
        // needed to tell chest stock from the rest.
        s_One.assign(size_t(nObjects), 0);
        s_CraftSources.pfnAddStock(m_apInventories[i], s_One.data(), nObjects);
        for (int32_t k = 0; k < nObjects; ++k)
        {
            // The chest table is a part of the total, so what the player carries is total minus
            // chest.
            m_StockTotal[size_t(k)] += s_One[size_t(k)];
            if (m_abChestInventory[i])
                m_StockChest[size_t(k)] += s_One[size_t(k)];
        }
    }
}

void CMenuCraft::CountStock(int32_t nObject, int64_t& nTotal, int64_t& nChest) const
{
    nTotal = nChest = 0;
    // With tables present, an item outside them counts as 0 and no inventory is searched.
    if (!m_StockTotal.empty())
    {
        if (nObject >= 0 && nObject < int32_t(m_StockTotal.size()))
        {
            nTotal = m_StockTotal[size_t(nObject)];
            nChest = m_StockChest[size_t(nObject)];
        }
        return;
    }
    for (int32_t i = 0; i < m_nInventoryCount && s_CraftSources.pfnStock; ++i)
    {
        const int64_t n = s_CraftSources.pfnStock(m_apInventories[i], nObject);
        nTotal += n;
        if (m_abChestInventory[i])
            nChest += n;
    }
}

// Rebuilds the list from the owner's known recipes: each is tested for level, conditions and
// filter, given its counts, and sorted into one of three groups. The groups are then joined and
// copied to the buttons. Row numbers can therefore mean another recipe after each call.
void CMenuCraft::Refresh()
{
    if (!m_pOwner || !s_CraftSources.pfnRecipe)
        return;
    m_nRowCount = 0;
    const int32_t nLevel = s_CraftSources.pfnLevel ? s_CraftSources.pfnLevel(m_pOwner) : 1;
    static int32_t s_anKnown[kMaxRows]; // main thread
    const int32_t nKnown = s_CraftSources.pfnKnownRecipes ? s_CraftSources.pfnKnownRecipes(m_pOwner, s_anKnown, kMaxRows) : 0;
    // Comes before the row loop, whose CountStock calls read these tables.
    BuildStockTables(s_anKnown, nKnown);
    const int64_t nFilter = m_pFilterMenu ? m_pFilterMenu->GetCurrentFilterId() : -1;
    const bool bChestRight = s_CraftSources.pfnHasRight && s_CraftSources.pfnHasRight(Network::kRightTakeItemsFromChest);
    m_bChestItemsExcluded = !bChestRight;
    // Sized for the case that all rows fall into one group; static, so the three arrays do not
    // weigh on the stack.
    static SCraftRow s_aGroups[3][kMaxRows]; // main thread
    int32_t anGroupCount[3] = {};
    int64_t nLockedLevel = -1;
    for (int32_t n = 0; n < nKnown; ++n)
    {
        const SRecipeRecord* pRecipe = s_CraftSources.pfnRecipe(s_anKnown[n]);
        if (!pRecipe)
            continue;
        const int64_t nRecipeLevel = int64_t(uint32_t(pRecipe->nWorkshopLevelNeeded));
        // Relies on the list being sorted by needed level. With an owner at level 2 and recipes
        // needing 1, 3, 3 and 4, the first is normal, both at 3 appear locked, and the one at 4
        // ends the loop. The level is fixed before conditions and filter are tested, so a recipe
        // they hide can still set it.
        if (nRecipeLevel > nLevel)
        {
            if (nLockedLevel < 0)
                nLockedLevel = nRecipeLevel;
            else if (nRecipeLevel > nLockedLevel)
                break;
        }
        if (!pRecipe->AllConditionsHold())
            continue;
        // Without filter tabs every recipe shows, as the inventory lists do.
        if (nFilter >= 0 && !pRecipe->filters.Contains(uint32_t(nFilter)))
            continue;
        SCraftRow row;
        row.nListPosition = uint16_t(n);
        row.nRecipe = uint16_t(s_anKnown[n]);
        // Stands for no ingredient seen yet. A recipe without ingredients keeps -1 and lands among
        // the missing ones, since a craft needs a value above 0.
        int64_t nPossible = -1;
        const int32_t nIngredients = std::min<int32_t>(int32_t(pRecipe->ingredients.size()), kMaxIngredients);
        // Runs over the complete ingredient list, not just the part with slots, so an ingredient
        // that is not shown still limits the crafts.
        for (int32_t k = 0; k < int32_t(pRecipe->ingredients.size()); ++k)
        {
            const SRecipeIngredient& ingredient = pRecipe->ingredients[size_t(k)];
            int64_t nTotal = 0, nChest = 0;
            CountStock(ingredient.nObjectIndex, nTotal, nChest);
            // A quantity of 0 can never be met: the recipe is not craftable.
            const int64_t nUsable = bChestRight ? nTotal : nTotal - nChest;
            const int64_t nCrafts = ingredient.nCount > 0 ? nUsable / ingredient.nCount : 0;
            // The scarcest ingredient decides: 17 in stock at 5 per craft gives 3, 4 at 2 per
            // craft gives 2, so the recipe can be made twice.
            nPossible = nPossible < 0 ? nCrafts : std::min(nPossible, nCrafts);
            if (k < nIngredients)
            {
                SSlot& slot = row.aIngredients[k];
                slot = {true, ingredient.nObjectIndex, ingredient.nSpriteId, ingredient.nTextId, ingredient.nCount,
                        CraftClamped(nTotal - nChest), CraftClamped(nChest)};
            }
        }
        const int32_t nProducts = std::min<int32_t>(int32_t(pRecipe->results.size()), kMaxProducts);
        for (int32_t k = 0; k < nProducts; ++k)
        {
            const SRecipeResult& product = pRecipe->results[size_t(k)];
            int64_t nTotal = 0, nChest = 0;
            CountStock(product.nObjectIndex, nTotal, nChest);
            row.aProducts[k] = {true, product.nObjectIndex, product.nSpriteId, product.nTextId, product.nCount,
                                CraftClamped(nTotal - nChest), CraftClamped(nChest)};
        }
        // Brought down to 32 bits with -1 preserved.
        row.nPossible = int32_t(std::clamp<int64_t>(nPossible, -1, 0x7FFFFFFF));
        // Being locked wins over stock: a recipe of the locked level stays locked even with its
        // ingredients at hand.
        row.nGroup = nLockedLevel >= 0 && nRecipeLevel == nLockedLevel ? e_GroupLocked
                     : nPossible > 0                                  ? e_GroupCraftable
                                                                      : e_GroupMissing;
        if (anGroupCount[row.nGroup] < kMaxRows)
            s_aGroups[row.nGroup][anGroupCount[row.nGroup]++] = row;
    }
    // Inside a group the order of the known list is kept; the groups follow one another by their
    // number.
    for (int32_t g = 0; g < 3; ++g)
        for (int32_t i = 0; i < anGroupCount[g] && m_nRowCount < kMaxRows; ++i)
            m_aRows[m_nRowCount++] = s_aGroups[g][i];
    m_nLockedLevel = int32_t(nLockedLevel);
    CGameEntity* pPlayer = FirstPlayer();
    m_pTooltipOwner->SetPlayer(pPlayer);
    m_pTooltipOwner->SetLevel(pPlayer && s_CraftSources.pfnPlayerLevel ? s_CraftSources.pfnPlayerLevel(pPlayer) : 0);
    ReadSourceQuests(pPlayer);
    // From here on the finished rows are used. ReadQueuePositions has to precede SyncQueueButtons,
    // which shows controls by the positions found.
    SyncMaterialButtons();
    ReadWaitingCrafts();
    ReadQueuePositions();
    m_fContentHeight = kRowStep * float(m_nRowCount) + 255.0f;
    // Amounts to the content height minus kClipBottom, and not below 0, so a list that fits does
    // not scroll. The clamp then pulls the view back when a filter or a lost recipe shortens the
    // list.
    const float fMaxScroll = std::max(0.0f, m_fContentHeight - (kClipBottom - kClipTop) - kClipTop);
    m_fScroll = std::clamp(m_fScroll, 0.0f, fMaxScroll);
    SyncCraftButtons();
    SyncQueueButtons();
    // Added to the old deadline, so a refresh asked for between two timed ones moves the next
    // timed one back by a period.
    m_fNextRefresh += kRefreshPeriod;
}

// Just two kinds of owner need a right, and each its own; at other owners crafting is open.
// Without a rights source those two are refused. The pop-up and SelectMenu both use this answer,
// so what is shown and what is done agree.
bool CMenuCraft::MayCraftHere() const
{
    const int32_t nType = EntityType(m_pOwner);
    const auto Has = [](int32_t nRight) { return s_CraftSources.pfnHasRight && s_CraftSources.pfnHasRight(nRight); };
    if (nType == kEntityTypeCampBuilding)
        return Has(Network::kRightCraftFromBuildings);
    if (nType == kEntityTypeCampManager)
        return Has(Network::kRightCraftBuildings);
    return true;
}

void CMenuCraft::Open()
{
    m_fScroll = 0.0f;
    CGameMenu::Open();
    LogOpen("CMenuCraft");
    // Set to the present before Refresh adds its period, otherwise a deadline from an earlier
    // showing would cause a refresh on each frame until it caught up.
    m_fNextRefresh = s_CraftSources.pfnClock ? s_CraftSources.pfnClock() : 0.0;
    if (m_pFilterMenu)
    {
        m_pFilterMenu->MoveTo(78.0f, 164.0f);
        // Emptied first, since the filter menu may still hold the tabs of another owner.
        m_pFilterMenu->ClearTabs();
        for (int32_t n = 0; n < m_nFilterCount; ++n)
            m_pFilterMenu->AddTab(m_apFilters[n]);
    }
    Refresh();
}

void CMenuCraft::Update(float dt)
{
    if (m_pFilterMenu && m_pFilterMenu->GetCurrentFilterId() != m_nLastFilter)
    {
        m_nLastFilter = m_pFilterMenu->GetCurrentFilterId();
        // Reset ahead of Refresh, which passes the scroll position on to the matrix.
        m_fScroll = 0.0f;
        Refresh();
    }
    if (s_CraftSources.pfnClock && s_CraftSources.pfnClock() >= m_fNextRefresh)
        Refresh();
    // Runs the matrix, which handles the scrolling. The position is read back right after it
    // because DrawMain places the row backgrounds by m_fScroll; without that they would part from
    // the buttons.
    CGameMenu::Update(dt);
    // The list scrolls with the matrix (wheel, stick, drag).
    if (const CEIHM_ButtonMatrix* pList = GetMatrix(0))
        m_fScroll = -pList->GetScrollY();
    // Comes after the base update, so that it sees the button highlights of this frame.
    PlaceNoRightPopUp();
}

// Back goes straight to the base class. Other codes are decoded to a queue control or a craft
// button; the code of a material slot matches neither and just leads to the refresh at the end.
void CMenuCraft::SelectMenu(int32_t nCode)
{
    if (nCode == kMenuCodeBack)
    {
        CGameMenu::SelectMenu(nCode);
        return;
    }
    ResetMatrices();
    PlaceNoRightPopUp();
    if (nCode >= kQueueCodeBase && nCode < kQueueCodeBase + kMaxRows * 2)
    {
        // The reverse of the packing in the constructor: base + 7 gives row 7 / 2 = 3 with
        // remainder 1, the cancel control.
        const int32_t nRow = (nCode - kQueueCodeBase) / 2;
        if (MayCraftHere())
            ChangeOrder(nRow, (nCode - kQueueCodeBase) % 2 == kQueueCancelColumn);
        else
            LogPrintf("CMenuCraft: the player may not craft at this owner, the queue is left as it is\n");
    }
    else if (nCode >= 0 && nCode % kColumns == kCraftColumn && m_pOwner)
    {
        if (MayCraftHere())
            RequestCraft(nCode / kColumns);
        else
            LogPrintf("CMenuCraft: the player may not craft at this owner, nothing queued\n");
    }
    Refresh();
}

void CMenuCraft::OnClosed()
{
    CGameMenu::OnClosed();
}

// Returns whether a request was queued. The row comes from the last Refresh, and its group is the
// check on stock, rights to the chests and level.
bool CMenuCraft::RequestCraft(int32_t nRow)
{
    const SCraftRow* pRow = GetRow(nRow);
    const SRecipeRecord* pRecipe = pRow ? s_CraftSources.pfnRecipe(pRow->nRecipe) : nullptr;
    if (!pRecipe || m_nInventoryCount == 0 || pRow->nGroup != e_GroupCraftable)
        return false;
    // Just the first inventory is tested; a full one is reported to the player and nothing is
    // sent.
    if (s_CraftSources.pfnInventoryFull && s_CraftSources.pfnInventoryFull(m_apInventories[0]))
    {
        if (s_CraftSources.pfnShowError)
            s_CraftSources.pfnShowError(kInventoryFullTextId);
        return false;
    }
    SCraftMultiChestRequest request;
    request.nKind = SCraftMultiChestRequest::e_KindCraft;
    request.nParameter = int16_t(pRow->nRecipe);
    // An ingredient that is not consumed counts towards what can be crafted but is not taken. The
    // limit keeps the writes inside the request.
    for (const SRecipeIngredient& ingredient : pRecipe->ingredients)
        if (ingredient.bConsumed && request.nIngredients < kMaxConsumed)
            request.aIngredients[request.nIngredients++] = {ingredient.nObjectIndex, ingredient.nCount};
    // The requesting player: the owner when it is a character, else the first character among the stock.
    request.pPlayer = FirstPlayer();
    request.pfnDone = &CMenuCraft::OnCraftDone;
    request.pContext = nullptr;
    if (!request.pPlayer)
    {
        LogPrintf("CMenuCraft: no player among the crafting inventories, nothing queued\n");
        return false;
    }
    // The products go to the camp when it crafts, else to the player.
    CGameEntity* pReceiver = EntityType(m_pOwner) == kEntityTypeCampManager ? m_pOwner : request.pPlayer;
    // Taken after the last check that can refuse the craft, because with a full table this gives
    // up another one's slot.
    SPendingCraft& pending = TakePendingCraft();
    // Filled in before the request is queued, so an answer that came during the call would already
    // find it. The ids are stored instead of pointers, as the entities may be gone by then.
    pending = {s_nNextCraftNumber++, int32_t(pRow->nRecipe),
               s_CraftSources.pfnNetworkId ? s_CraftSources.pfnNetworkId(pReceiver) : -1,
               s_CraftSources.pfnNetworkId ? s_CraftSources.pfnNetworkId(m_pOwner) : -1};
    // The context is the craft's number, never an address: a late or forged answer finds nothing.
    request.pContext = reinterpret_cast<void*>(static_cast<uintptr_t>(pending.nNumber));
    if (s_CraftSources.pfnQueueRequest && s_CraftSources.pfnQueueRequest(request))
        return true;
    // The request was refused, so no answer is due; the slot is freed for the next craft.
    pending.nNumber = 0;
    return false;
}

void CMenuCraft::OnCraftDone(bool bSuccess, void* pContext)
{
    const uint64_t nNumber = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pContext));
    SPendingCraft* pPending = nullptr;
    // The number 0 is excluded, or an empty context would match a free slot.
    for (SPendingCraft& pending : s_aPendingCrafts)
        if (nNumber != 0 && pending.nNumber == nNumber)
            pPending = &pending;
    if (!pPending)
    {
        LogPrintf("CMenuCraft: an answer for no waiting craft of this screen, ignored\n");
        return;
    }
    // Copied and freed before anything else happens, so a second answer with the same number finds
    // nothing and the slot can be reused by what follows.
    const SPendingCraft craft = *pPending;
    pPending->nNumber = 0;
    if (!bSuccess)
    {
        // Nothing is ordered or given on failure; the refresh brings the counts up to date.
        if (s_pCraftScreen)
            s_pCraftScreen->Refresh();
        return;
    }
    // Looked up again by index, because the pending entry keeps no pointer to the record.
    const SRecipeRecord* pRecipe = s_CraftSources.pfnRecipe ? s_CraftSources.pfnRecipe(craft.nRecipe) : nullptr;
    if (!pRecipe || craft.nReceiver < 0)
    {
        LogPrintf("CMenuCraft: a finished craft of recipe %d has no recipe or receiver, nothing given\n", craft.nRecipe);
        return;
    }
    if (s_CraftSources.pfnCraftAchievements)
        s_CraftSources.pfnCraftAchievements(*pRecipe);
    // The ingredients are spent: the station's queue crafts the products in the recipe's time and hands
    // them to its inventory when the order ends.
    if (craft.nStation >= 0 && s_CraftSources.pfnQueueOrder &&
        s_CraftSources.pfnQueueOrder(craft.nStation, int32_t(pRecipe->nId)))
    {
        if (s_pCraftScreen)
            s_pCraftScreen->Refresh();
        return;
    }
    // No queue to take the order: the spent ingredients are not lost, the products are given at once.
    LogPrintf("CMenuCraft: recipe %d could not be queued at station %d, its products are given at once\n",
              craft.nRecipe, craft.nStation);
    // Sends one event per product, with the object's id where the rows use its index. The change
    // notice after the loop follows the products and goes without a payload.
    for (const SRecipeResult& product : pRecipe->results)
    {
        SItemTransferEvent items;
        items.nId = int32_t(product.nObjectId);
        items.nCount = product.nCount;
        if (s_CraftSources.pfnSendEvent)
            s_CraftSources.pfnSendEvent(craft.nReceiver, e_InventoryEventAdd, &items, false);
    }
    if (s_CraftSources.pfnSendEvent)
        s_CraftSources.pfnSendEvent(craft.nReceiver, CampRecords::e_CampEvent_Changed, nullptr, true);
}

void CMenuCraft::ReadWaitingCrafts()
{
    // Zeroed first because the source may fill fewer entries, or none when the owner shows no
    // queue. Entries go by position in the known list, not by row.
    std::fill(std::begin(m_anWaiting), std::end(m_anWaiting), 0);
    if (m_pOwner && s_CraftSources.pfnWaitingCrafts)
        s_CraftSources.pfnWaitingCrafts(m_pOwner, m_anWaiting, kMaxRows);
}

void CMenuCraft::ReadQueuePositions()
{
    std::fill(std::begin(m_anFrontPosition), std::end(m_anFrontPosition), -1);
    std::fill(std::begin(m_anCancelPosition), std::end(m_anCancelPosition), -1);
    if (!m_pOwner || !s_CraftSources.pfnQueueOrders || !s_CraftSources.pfnRecipe)
        return;
    int32_t anIds[CGameComponent_Craft::kMaxOrders];
    int32_t nActive = 1;
    // The returned count is bounded to the local array before it is used as a loop limit.
    const int32_t nOrders = std::clamp(s_CraftSources.pfnQueueOrders(m_pOwner, anIds, CGameComponent_Craft::kMaxOrders, &nActive),
                                       0, CGameComponent_Craft::kMaxOrders);
    for (int32_t r = 0; r < m_nRowCount; ++r)
    {
        const SRecipeRecord* pRecipe = s_CraftSources.pfnRecipe(m_aRows[r].nRecipe);
        if (!pRecipe)
            continue;
        // Finds two different orders of the recipe: the earliest that waits and the last of all.
        // With one active slot and the queue 7, 9, 7, 7, recipe 7 gets position 2 for the front
        // and position 3 for cancelling.
        for (int32_t p = 0; p < nOrders; ++p)
        {
            if (anIds[p] != int32_t(pRecipe->nId))
                continue;
            // Only an order waiting behind the active slots gains by going first.
            if (m_anFrontPosition[r] < 0 && p >= nActive && p > 0)
                m_anFrontPosition[r] = p;
            // Overwritten on each match, so the order furthest back remains, an active one just
            // when no later order exists.
            m_anCancelPosition[r] = p;
        }
    }
}

void CMenuCraft::SyncQueueButtons()
{
    for (int32_t r = 0; r < kMaxRows; ++r)
    {
        // In the order of the control columns, front then cancel. A row whose orders are all
        // active shows just the cancel control.
        const bool abShown[2] = {r < m_nRowCount && m_anFrontPosition[r] >= 0, r < m_nRowCount && m_anCancelPosition[r] >= 0};
        for (int32_t c = 0; c < 2; ++c)
            if (m_apQueueButtons[r][c]->IsVisible() != abShown[c])
                m_apQueueButtons[r][c]->SetVisible(abShown[c]);
    }
}

int32_t CMenuCraft::GetFrontPosition(int32_t nRow) const
{
    return nRow >= 0 && nRow < m_nRowCount ? m_anFrontPosition[nRow] : -1;
}

int32_t CMenuCraft::GetCancelPosition(int32_t nRow) const
{
    return nRow >= 0 && nRow < m_nRowCount ? m_anCancelPosition[nRow] : -1;
}

CEIHM_Button* CMenuCraft::GetQueueButton(int32_t nRow, int32_t nColumn) const
{
    return nRow >= 0 && nRow < kMaxRows && (nColumn == kQueueFrontColumn || nColumn == kQueueCancelColumn)
               ? m_apQueueButtons[nRow][nColumn]
               : nullptr;
}

// Does not alter the queue itself: it asks the station's owner, and the rows change when a later
// reading shows the new queue.
bool CMenuCraft::ChangeOrder(int32_t nRow, bool bCancel)
{
    const SCraftRow* pRow = GetRow(nRow);
    const SRecipeRecord* pRecipe = pRow && s_CraftSources.pfnRecipe ? s_CraftSources.pfnRecipe(pRow->nRecipe) : nullptr;
    if (!pRecipe || !m_pOwner || !MayCraftHere())
        return false;
    // The queue may have moved since the last refresh (finished crafts): the position is taken anew.
    ReadQueuePositions();
    // Can be -1 although the button was visible, when the order has finished since the last
    // refresh; the test below then drops the press.
    const int32_t nPosition = bCancel ? m_anCancelPosition[nRow] : m_anFrontPosition[nRow];
    const int32_t nStation = s_CraftSources.pfnNetworkId ? s_CraftSources.pfnNetworkId(m_pOwner) : -1;
    if (nPosition < 0 || nStation < 0 || !s_CraftSources.pfnChangeOrder)
        return false;
    return s_CraftSources.pfnChangeOrder(nStation,
                                         bCancel ? CampRecords::e_CampEvent_CraftCancel : CampRecords::e_CampEvent_CraftToFront,
                                         nPosition, int32_t(pRecipe->nId));
}

// Goes through nListPosition because the rows are regrouped while the counts follow the known
// list.
int32_t CMenuCraft::GetWaitingCrafts(int32_t nRow) const
{
    const SCraftRow* pRow = GetRow(nRow);
    return pRow ? m_anWaiting[pRow->nListPosition] : 0;
}

void CMenuCraft::DrawMain()
{
    const float fAlpha = GetTransitionRatio();
    CEIHM_DrawInterface& draw = GetDrawInterface();
    DrawSprite(kPanelX, kPanelY, kPanelSprite, kPanelWidth, kPanelHeight, -1, 0.0f, fAlpha, 255, false, 0xFF808080u);
    // The header bar over the ingredients, the products and the craft buttons.
    DrawSprite(78.0f, 210.0f, kBlankTexture, 1743.0f, 35.0f, -1, 0.0f, fAlpha, 229, false, 0xFF000000u);
    const uint32_t nHeaderColour = FadeColour(0xF2CF39u, 1.0f);
    if (const GlyphCode* pText = CTextTable::GetText(kTextIngredientsHeader))
        draw.DrawTextAligned(88.0f, 210.0f, e_TextAlignLeft, pText, kDefaultFontId, 25.0f, nHeaderColour);
    if (const GlyphCode* pText = CTextTable::GetText(kTextProductsHeader))
        draw.DrawTextAligned(978.0f, 210.0f, e_TextAlignLeft, pText, kDefaultFontId, 25.0f, nHeaderColour);
    if (const GlyphCode* pText = CTextTable::GetText(kTextCraftHeader))
        draw.DrawTextAligned(1775.0f, 210.0f, e_TextAlignRight, pText, kDefaultFontId, 25.0f, nHeaderColour);
    DrawButtonPrompt(kPanelX, kPanelY, kTextPrompt, false, -1);
    char szLine[48];
    if (m_bChestItemsExcluded)
    {
        if (const GlyphCode* pText = CTextTable::GetText(kChestsExcludedTextId))
            draw.DrawTextAligned(kPanelX + kPanelWidth - 35.0f, 165.0f, e_TextAlignRight, pText, kDefaultFontId, 25.0f,
                                 FadeColour(0x6F1300u, 1.0f));
    }
    // Read on each draw, so the waiting counts do not lag behind until the next refresh.
    ReadWaitingCrafts();
    // A locked row's level label by the owner: the camp's, a building's or the character's.
    const int32_t nOwnerType = EntityType(m_pOwner);
    const int32_t nLevelLabel = nOwnerType == kEntityTypeCampManager ? kTextLevelCamp
                                : nOwnerType == kEntityTypeCampBuilding || nOwnerType == kEntityTypeSpecialBuilding
                                    ? kTextLevelBuilding
                                    : kTextLevelPlayer;
    for (int32_t i = 0; i < m_nRowCount; ++i)
    {
        const float y = kRowTop + kRowStep * float(i) - m_fScroll;
        // Skips rows wholly outside the window.
        if (y + kRowHeight < kClipTop || y > kClipBottom)
            continue;
        const SCraftRow& row = m_aRows[i];
        // The crafts of this recipe waiting in the owner's queue.
        if (const int32_t nWaiting = m_anWaiting[row.nListPosition];
            nWaiting > 0 && row.nGroup != e_GroupLocked && y + 60.0f >= kClipTop && y + 84.0f <= kClipBottom)
        {
            const GlyphCode* pLabel = CTextTable::GetText(kTextWaitingCrafts);
            // Stay 0 without a label, so the number then starts where the label would have been.
            // The line itself is drawn just when its 24 units fit inside the window, from y + 60
            // to y + 84.
            float fLabelWidth = 0.0f, fLabelHeight = 0.0f;
            if (pLabel)
            {
                CEIHM_DrawInterface::MeasureText(pLabel, kDefaultFontId, 20.0f, &fLabelWidth, &fLabelHeight);
                draw.DrawText(1383.0f, y + 60.0f, pLabel, kDefaultFontId, 20.0f, FadeColour(kWaitingColour, 1.0f), 0.0f,
                              0xFF000000u);
            }
            std::snprintf(szLine, sizeof(szLine), " %d", int(nWaiting));
            draw.DrawString(1383.0f + fLabelWidth, y + 60.0f, e_TextAlignLeft, szLine, kDefaultFontId, 20.0f,
                            FadeColour(kWaitingColour, 1.0f));
        }
        // The background is cut to the window by hand: a row reaching 30 units above the top
        // starts at the top and is 30 units shorter.
        const float fRowY = std::max(y, kClipTop);
        const float fRowHeight = std::min(y + kRowHeight, kClipBottom) - fRowY;
        DrawSprite(kRowX, fRowY, kRowSprite, kRowWidth, fRowHeight, -1, 0.0f, fAlpha, 255, false,
                   row.nGroup == e_GroupLocked ? 0xFF604040u : 0xFF808080u);
        const SRecipeRecord* pRecipe = s_CraftSources.pfnRecipe ? s_CraftSources.pfnRecipe(row.nRecipe) : nullptr;
        const uint32_t nNameColour = FadeColour(row.nGroup == e_GroupLocked ? kLockedNameColour : 0x000000u, 1.0f);
        // The name is left out as soon as its upper edge passes the top of the window.
        if (y + 12.0f >= kClipTop)
        {
            const GlyphCode* pName = pRecipe && pRecipe->nTextId != -1 ? CTextTable::GetText(pRecipe->nTextId) : nullptr;
            if (pName)
                draw.DrawTextAligned(kIngredientX, y + 12.0f, e_TextAlignLeft, pName, kDefaultFontId, 20.0f, nNameColour);
            else
            {
                // Falls back to the recipe's id string when there is no translated name, and to a
                // fixed text when that is empty too.
                std::snprintf(szLine, sizeof(szLine), "%s", pRecipe && !pRecipe->sId.empty() ? pRecipe->sId.c_str() : "Error Name");
                draw.DrawString(kIngredientX, y + 12.0f, e_TextAlignLeft, szLine, kDefaultFontId, 20.0f, nNameColour);
            }
        }
        // The slots and the craft button are the matrix's; a locked row shows its level instead.
        if (row.nGroup == e_GroupLocked && y + 80.0f >= kClipTop && y + 104.0f <= kClipBottom)
        {
            const GlyphCode* pLabel = CTextTable::GetText(nLevelLabel);
            float fLabelWidth = 0.0f, fLabelHeight = 0.0f;
            if (pLabel)
                CEIHM_DrawInterface::MeasureText(pLabel, kDefaultFontId, 20.0f, &fLabelWidth, &fLabelHeight);
            std::snprintf(szLine, sizeof(szLine), " %d", int32_t(pRecipe ? pRecipe->nWorkshopLevelNeeded : 0));
            // Drawn twice, first in black one unit lower and to the right, then in the row's
            // colour on top, which gives the text a shadow.
            for (const auto& [fOffset, nColour] : {std::pair{1.0f, FadeColour(0x000000u, 1.0f)}, std::pair{0.0f, nNameColour}})
            {
                if (pLabel)
                    draw.DrawText(1563.0f + fOffset, y + 80.0f + fOffset, pLabel, kDefaultFontId, 20.0f, nColour, 0.0f,
                                  0xFF000000u);
                draw.DrawString(1563.0f + fLabelWidth + fOffset, y + 80.0f + fOffset, e_TextAlignLeft, szLine,
                                kDefaultFontId, 20.0f, nColour);
            }
        }
    }
    // Comes after the rows, so the slots and buttons lie over the row backgrounds.
    CGameMenu::DrawMain();
    // The pad hint under the panel, for a player on a pad.
    if (const CPersonnage* pCharacter = CharacterScreens::GetMenuPlayer(); pCharacter && !pCharacter->IsKeyboardMouseMode())
        DrawTitle(kPanelX, kPanelY, kPanelWidth, kPanelHeight, kTextPadHint, 2);
}
