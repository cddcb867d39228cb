#pragma once
// CMenuCraft (screen 8): the recipes one crafting owner knows (the player's character, the camp or a
// workshop), each with what the player holds of its ingredients on themself and in the camp's chests, in
// three groups: craftable, missing materials, locked by level. The craft button of a row queues a request
// with the multi-chest craft manager. The character and camp menus fill it (SetData) before the category
// bar pushes it; it is paired with filter screen 16. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CGameEntity;
class CGameComponent_Inventory;
class CEIHM_Button;
class CButtonMaterial;
class CButtonSprite;
class CPlayerTooltipOwner;
class CEIHM_ButtonPopUp;
class CMenuFilter;
struct SCraftMultiChestRequest;
struct SFilter;
struct SRecipeRecord;
struct SItemTransferEvent;
struct SItemsLogRow;

class CMenuCraft : public CGameMenu
{
public:
    static constexpr int32_t kMenuIndex = kMenuCraft;
    static constexpr int32_t kMaxRows = 350;
    static constexpr int32_t kColumns = 15;
    static constexpr int32_t kCraftColumn = 14;
    static constexpr int32_t kFirstProductColumn = 8;
    static constexpr int32_t kMaxInventories = 60;
    static constexpr int32_t kMaxIngredients = 7;
    static constexpr int32_t kMaxProducts = 6;
    static constexpr int32_t kMaxFilters = 128;
    static constexpr int32_t kMaxShownCount = 999;
    static constexpr int32_t kMaxConsumed = 10;
    static constexpr int32_t kInventoryFullTextId = 0x102300D;
    static constexpr int32_t kChestsExcludedTextId = 0x10245DD;
    static constexpr float kPanelX = 63.0f, kPanelY = 150.0f, kPanelWidth = 1790.0f, kPanelHeight = 850.0f;
    static constexpr float kRowX = 78.0f, kRowTop = 255.0f, kRowWidth = 1742.0f, kRowHeight = 180.0f;
    static constexpr float kRowStep = 185.0f;
    static constexpr float kIngredientX = 113.0f, kProductX = 983.0f, kSlotStep = 115.0f, kSlotTop = 305.0f;
    static constexpr float kIconSize = 70.0f;
    static constexpr float kCraftX = 1650.0f, kCraftTop = 260.0f, kCraftSize = 160.0f;
    static constexpr float kClipLeft = 63.0f, kClipTop = 250.0f, kClipRight = 1825.0f, kClipBottom = 980.0f;
    static constexpr double kRefreshPeriod = 2.0;
    static constexpr uint32_t kPanelSprite = 0x10430u;
    static constexpr uint32_t kRowSprite = 0x1042Fu;
    static constexpr uint32_t kCraftSprite = 0x10499u;
    static constexpr uint32_t kMissingTint = 0xEA4400u;
    static constexpr uint32_t kLockedNameColour = 0x660000u;

    enum EGroup : int16_t
    {
        e_GroupCraftable = 0,
        e_GroupMissing = 1,
        e_GroupLocked = 2,
    };

    // One ingredient or product slot as a row shows it.
    struct SSlot
    {
        bool bShown = false;
        int32_t nObject = -1;
        int32_t nSprite = 0x10000;
        int32_t nTextId = -1;
        int32_t nQuantity = 0;
        int32_t nOwn = 0;   // outside chests, 0..999
        int32_t nChest = 0; // in chests, 0..999
    };
    struct SCraftRow
    {
        int16_t nGroup = e_GroupCraftable;
        uint16_t nListPosition = 0;
        uint16_t nRecipe = 0;
        int32_t nPossible = -1; // crafts the stock allows; -1 for a recipe without ingredients
        SSlot aIngredients[kMaxIngredients];
        SSlot aProducts[kMaxProducts];
    };

    // What the screen reads of the game; tests install their own.
    struct SSources
    {
        // The owner's crafting level (message 125, preset 1).
        int32_t (*pfnLevel)(CGameEntity* pOwner) = nullptr;
        // The owner's known recipes as indices of the game data's recipe table, in list order; their number.
        int32_t (*pfnKnownRecipes)(CGameEntity* pOwner, int32_t* pIndices, int32_t nCapacity) = nullptr;
        const SRecipeRecord* (*pfnRecipe)(int32_t nIndex) = nullptr;
        // The sum of the object's stacks in the inventory (craft-in-progress stacks left out).
        int64_t (*pfnStock)(const CGameComponent_Inventory* pInventory, int32_t nObject) = nullptr;
        // The same for every object below nObjects at once, added into pCounts (one pass over the inventory);
        // optional: without it the refresh asks pfnStock for each object.
        void (*pfnAddStock)(const CGameComponent_Inventory* pInventory, int64_t* pCounts, int32_t nObjects) = nullptr;
        CGameEntity* (*pfnOwnerOf)(const CGameComponent_Inventory* pInventory) = nullptr;
        int32_t (*pfnEntityType)(const CGameEntity* pEntity) = nullptr;
        CGameComponent_Inventory* (*pfnInventoryOf)(CGameEntity* pEntity) = nullptr;
        bool (*pfnHasRight)(int32_t nRight) = nullptr;
        bool (*pfnInventoryFull)(const CGameComponent_Inventory* pInventory) = nullptr;
        bool (*pfnQueueRequest)(const SCraftMultiChestRequest& request) = nullptr;
        void (*pfnShowError)(int32_t nTextId) = nullptr;
        double (*pfnClock)() = nullptr;
        // The crafts waiting in the owner's queue for each position of its known-recipe list (message 174);
        // the number of positions filled.
        int32_t (*pfnWaitingCrafts)(CGameEntity* pOwner, int32_t* pCounts, int32_t nCapacity) = nullptr;
        // An entity's network id (-1 none), and an event sent to it.
        int32_t (*pfnNetworkId)(const CGameEntity* pEntity) = nullptr;
        bool (*pfnSendEvent)(int32_t nNetworkId, uint16_t nEventId, const SItemTransferEvent* pItems,
                             bool bToOwnerOnly) = nullptr;
        // A timed order of the recipe (its hashed id) at the station (network id), asked of the station's
        // owner (event 289); false when it could not be sent.
        bool (*pfnQueueOrder)(int32_t nStation, int32_t nRecipeId) = nullptr;
        // The achievements of a finished craft of the recipe (trophy 41, the crafting progress lists).
        void (*pfnCraftAchievements)(const SRecipeRecord& recipe) = nullptr;
        // The player's items log rows (message 100): at most nCapacity, their number.
        int32_t (*pfnItemsLog)(CGameEntity* pPlayer, const SItemsLogRow** ppRows, int32_t nCapacity) = nullptr;
        // The player's own level, against the products' requirements in their tooltips.
        int32_t (*pfnPlayerLevel)(CGameEntity* pPlayer) = nullptr;
        // The owner's queue (message 174): its orders' recipe ids in queue order (at most nCapacity), their
        // number; the active slots in *pActive.
        int32_t (*pfnQueueOrders)(CGameEntity* pOwner, int32_t* pIds, int32_t nCapacity, int32_t* pActive) = nullptr;
        // Event 290 (cancel) or 291 (to the front) for the order at the position of the station's queue,
        // asked of the station's owner; false when it could not be sent.
        bool (*pfnChangeOrder)(int32_t nStation, uint16_t nEventId, int32_t nPosition, int32_t nRecipeId) = nullptr;
        // The craft-button sprite (a packed texture id) the owner's building description names ("CraftIcon",
        // draw message 171); -1 when the owner is no building or its description names none.
        int32_t (*pfnCraftIcon)(CGameEntity* pOwner) = nullptr;
    };
    static SSources GameSources();
    // Installs the sources; returns the previous ones.
    static SSources SetSources(const SSources& sources);

    CMenuCraft();
    ~CMenuCraft() override;
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuCraft>(); }

    // The owner, the entities whose inventories count as extra stock, the filter screen and the key of the
    // owner's filters ("ID_PLAYER", "ID_CAMP" hashed, or a building's id). Does not open the screen.
    void SetData(CGameEntity* pOwner, CGameEntity* const* ppOthers, int32_t nCount, CMenuFilter* pFilterMenu,
                 uint32_t nOwnerKey);
    void ClearData() override;
    void Open() override;
    void Update(float dt) override;
    void SelectMenu(int32_t nCode) override;
    void OnClosed() override;
    void DrawMain() override;

    // The rows again from the owner's state (nothing without an owner).
    void Refresh();
    // Queues the craft of the row's recipe; false (nothing queued) when the owner's inventory is full, the
    // row is not craftable, the player lacks the right or the manager refuses.
    bool RequestCraft(int32_t nRow);

    CGameEntity* GetOwner() const { return m_pOwner; }
    int32_t GetInventoryCount() const { return m_nInventoryCount; }
    int32_t GetRowCount() const { return m_nRowCount; }
    const SCraftRow* GetRow(int32_t n) const { return n >= 0 && n < m_nRowCount ? &m_aRows[n] : nullptr; }
    bool AreChestItemsExcluded() const { return m_bChestItemsExcluded; }
    int32_t GetFilterCount() const { return m_nFilterCount; }
    float GetContentHeight() const { return m_fContentHeight; }
    // Whether the local player may craft at this owner (a building needs right 10, the camp right 11).
    bool MayCraftHere() const;
    // The crafts of the row's recipe waiting in the owner's queue (as last drawn or refreshed).
    int32_t GetWaitingCrafts(int32_t nRow) const;
    // The craft button of a row (column 14 of the screen's matrix; null outside the table).
    CEIHM_Button* GetCraftButton(int32_t nRow) const;
    // The packed texture every row's craft button shows (0x10499 unless the owner's building names another).
    int32_t GetCraftButtonSprite() const { return m_nCraftSprite; }
    // An ingredient (columns 0..6) or product (columns 8..13) slot of a row; null elsewhere.
    CButtonMaterial* GetMaterialButton(int32_t nRow, int32_t nColumn) const;
    // The character whose level and values the products' tooltips show (the first player among the stock).
    const CPlayerTooltipOwner& GetTooltipOwner() const { return *m_pTooltipOwner; }
    // The row whose craft button carries the no-right pop-up; -1 none.
    int32_t GetNoRightRow() const { return m_nNoRightRow; }

    // The queue controls of a row whose recipe is in the owner's queue (in the row's grid row):
    // "first" moves the recipe's first order waiting outside the active slots to the front of the queue,
    // "cancel" cancels the recipe's last order. Their codes follow the craft matrix's.
    static constexpr int32_t kQueueFrontGridColumn = 7;        // the column the slots leave free
    static constexpr int32_t kQueueCancelGridColumn = kColumns; // after the craft button
    static constexpr int32_t kGridColumns = kColumns + 1;
    static constexpr int32_t kQueueFrontColumn = 0;
    static constexpr int32_t kQueueCancelColumn = 1;
    static constexpr int32_t kQueueCodeBase = kMaxRows * kColumns; // + row x 2 + column
    static constexpr float kQueueX = 878.0f, kQueueWidth = 100.0f, kQueueHeight = 36.0f;
    static constexpr float kQueueFrontTop = 300.0f, kQueueCancelTop = 345.0f; // + 185 x row
    static constexpr int32_t kTextQueueFront = 0x1022FF8;
    static constexpr int32_t kTextQueueCancel = 0x1023143;
    // The queue position a row's control acts on, as last refreshed; -1: the control is hidden.
    int32_t GetFrontPosition(int32_t nRow) const;
    int32_t GetCancelPosition(int32_t nRow) const;
    CEIHM_Button* GetQueueButton(int32_t nRow, int32_t nColumn) const;
    // Asks the station's owner to move the row's waiting order to the front (291) or to cancel its last
    // order (290), from the queue as it stands now; false when nothing was asked (no such order, no right,
    // no station).
    bool ChangeOrder(int32_t nRow, bool bCancel);
    static constexpr int32_t kCraftButtonSprite = 221; // sprite table entry
    static constexpr int32_t kCraftClickSound = 367;
    static constexpr int32_t kTextNoRight = 0x1023815;
    static constexpr uint32_t kNoRightColour = 0xFF801010u;
    static constexpr int32_t kTextWaitingCrafts = 0x1022FF7;
    static constexpr int32_t kTextIngredientsHeader = 0x1023E69;
    static constexpr int32_t kTextProductsHeader = 0x1023E6A;
    static constexpr int32_t kTextCraftHeader = 0x10200C4;
    static constexpr int32_t kTextPrompt = 0x10200C2;
    static constexpr int32_t kTextLevelCamp = 0x1022FE5;
    static constexpr int32_t kTextLevelBuilding = 0x1022FE3;
    static constexpr int32_t kTextLevelPlayer = 0x10200E7;
    static constexpr int32_t kTextPadHint = 0x10245E5;
    static constexpr uint32_t kWaitingColour = 0x725604u;
    // Crafts whose answer the screen keeps waiting for (the manager keeps at most 10 waiting); past them the
    // oldest is given up.
    static constexpr int32_t kMaxPendingCrafts = 16;
    // The manager's answer to a request this screen queued: a success gives the recipe's products to the
    // receiver (event 295 each, then the save request 268 to its owner) and counts the achievements; a
    // failure refreshes the rows. pContext is the number of the craft the request carried; an answer for
    // no waiting craft is ignored.
    static void OnCraftDone(bool bSuccess, void* pContext);

private:
    int32_t EntityType(const CGameEntity* pEntity) const;
    void CountStock(int32_t nObject, int64_t& nTotal, int64_t& nChest) const;
    // The stock of every object the known recipes name, counted once per refresh (with pfnAddStock).
    void BuildStockTables(const int32_t* pKnown, int32_t nKnown);
    void ReadWaitingCrafts();
    // The rows' queue positions (first waiting, last) from the owner's queue.
    void ReadQueuePositions();
    // The queue controls follow the rows' positions and the list's scroll.
    void SyncQueueButtons();
    // The craft buttons follow the rows (shown, normal, disabled or hidden by group) and the list's scroll.
    void SyncCraftButtons();
    // Without the right to craft here, the no-right pop-up moves to the lit craft button.
    void PlaceNoRightPopUp();
    // The ingredient and product slots follow the rows (filled, shown; the unused ones hidden).
    void SyncMaterialButtons();
    // The quest each object was found in most, from the player's items log (-1 none), by object index.
    void ReadSourceQuests(CGameEntity* pPlayer);
    // The first character among the stock's owners (null none).
    CGameEntity* FirstPlayer() const;

    CGameEntity* m_pOwner = nullptr;
    CGameComponent_Inventory* m_apInventories[kMaxInventories] = {};
    int32_t m_nInventoryCount = 0;
    bool m_abChestInventory[kMaxInventories] = {}; // held by an entity other than a player, this refresh
    std::vector<int64_t> m_StockTotal;             // by object index, this refresh
    std::vector<int64_t> m_StockChest;
    CMenuFilter* m_pFilterMenu = nullptr;
    int64_t m_nLastFilter = -1;
    const SFilter* m_apFilters[kMaxFilters] = {};
    int32_t m_nFilterCount = 0;
    SCraftRow m_aRows[kMaxRows];
    int32_t m_nRowCount = 0;
    int32_t m_nLockedLevel = -1;
    double m_fNextRefresh = 0.0;
    bool m_bChestItemsExcluded = false;
    float m_fContentHeight = 0.0f;
    float m_fScroll = 0.0f;
    int32_t m_anWaiting[kMaxRows] = {}; // by list position
    CButtonSprite* m_apCraftButtons[kMaxRows] = {}; // owned by the matrix
    CButtonMaterial* m_apMaterials[kMaxRows][kMaxIngredients + kMaxProducts] = {}; // owned by the matrix
    int32_t m_nMaterialRows = 0;                   // rows whose slots may show
    std::unique_ptr<CPlayerTooltipOwner> m_pTooltipOwner;
    std::vector<int32_t> m_SourceQuests;           // by object index, this refresh
    std::unique_ptr<CEIHM_ButtonPopUp> m_pNoRightPopUp; // while no craft button carries it
    int32_t m_nNoRightRow = -1;
    int32_t m_nClipZone = -1;
    int32_t m_nCraftSprite = int32_t(kCraftSprite);
    CEIHM_Button* m_apQueueButtons[kMaxRows][2] = {}; // owned by the matrix
    int32_t m_anFrontPosition[kMaxRows] = {};         // by row; -1 none
    int32_t m_anCancelPosition[kMaxRows] = {};
};
