#pragma once
// CMenuInventory: the items of one inventory as a scrolling list, and the moves between two of them. Two
// screens exist: 14 (mode 0, the panel on the right half: the player's bag or the camp's stock) and 15
// (mode 1, the left half: a chest or another container). Whoever opens them fills them with SetData first.
// A row dragged from one list and released on the other's drop zone moves the stack: a single item at
// once, a larger stack after the quantity screen (53). The move itself is asked of the peer that owns
// the source inventory (event 292), followed by a save request (268) to both owners; both lists show the
// result when they rebuild. Main thread only.
#include <cstdint>
#include <memory>

#include "ui/camp/items/PlayerTooltipOwner.h"
#include "ui/framework/buttons/PopUpObject.h"
#include "ui/framework/menus/GameMenu.h"

class CButtonListInventory;
class CGameComponent_Inventory;
class CGameEntity;
class CGamePopUp;
class CMenuFilter;

class CMenuInventory : public CGameMenu
{
public:
    static constexpr int32_t kRows = 1040;
    static constexpr float kPanelY = 150.0f, kPanelWidth = 880.0f, kPanelHeight = 850.0f;
    static constexpr float kRowWidth = 730.0f, kRowHeight = 80.0f, kRowSpacing = 5.0f;
    static constexpr float kRowStep = kRowHeight + kRowSpacing;
    static constexpr float kListTop = 200.0f;
    static constexpr float kListWidth = 828.0f;   // the list's clip zone: list left to list left + 828,
    static constexpr float kListBottom = 980.0f;  // list top to 980
    static constexpr float kListClipFeather = 0.1f;
    static constexpr float kRefreshPeriod = 1.0f;
    static constexpr int32_t kFullTextId = 0x102300D;
    static constexpr int32_t kNoRightsTextId = 0x1023815;
    static constexpr uint32_t kNoRightsColour = 0xFF801010u;
    static constexpr int32_t kStoreAllTextId = 0x10237D2;
    static constexpr int32_t kStoreAllSprite = 211;
    static constexpr uint32_t kLockedColour = 0xFF660000u; // a row above the player's level
    static constexpr int32_t kTakeRight = 7; // may take items from the camp's buildings
    static constexpr int32_t kPlaceBuildingEvent = 251;
    static constexpr int32_t kWaitingQuantity = 2;
    static constexpr float kWeightGaugeX = 0.8f, kWeightGaugeY = 110.0f; // of the panel's width; design units
    // The waiting box while the contents have not arrived: the spinner (three quarters of its size, turning
    // at 6 rad/s in steps of 0.5233334 rad) and the text in white, on a dark box centred on the panel.
    static constexpr int32_t kWaitingTextId = 0x102316F;
    static constexpr float kSpinnerScale = 0.75f, kSpinnerSpeed = 6.0f, kSpinnerStep = 0.5233334f;
    static constexpr float kWaitMarginX = 60.0f, kWaitMarginY = 40.0f, kWaitTextSize = 25.0f;
    static constexpr uint32_t kWaitBoxColour = 0xE5000000u;
    // The spinner's turn after that many seconds of waiting.
    static float SpinnerAngle(float fSeconds);

    // Flags of SetData.
    enum EFlag : int32_t
    {
        e_Flag_Draggable = 1 << 0,
        e_Flag_EventItems = 1 << 1,
        e_Flag_AboveLevel = 1 << 2,
    };
    // Actions of a button code (4 x list position + action).
    enum EAction : int32_t
    {
        e_Action_Row = 0,
        e_Action_Option = 1,
        e_Action_Drop = 2,
        e_Action_StoreAll = 3,
    };

    explicit CMenuInventory(int32_t nMode);
    ~CMenuInventory() override;
    static std::unique_ptr<CGameMenu> CreateScreen(int32_t nMode) { return std::make_unique<CMenuInventory>(nMode); }

    // Filled by the opener before the screens are pushed: the inventory's owner (network id), the
    // inventory, the owning entity (for a player owner), the paired filter screen, the flags and the menu
    // name hash of the filters ("ID_PLAYER" or "ID_CAMP").
    void SetData(int32_t nOwnerId, CGameComponent_Inventory* pInventory, CGameEntity* pOwner, CMenuFilter* pFilterMenu,
                 int32_t nFlags, uint32_t nMenuNameHash);
    void ClearData() override;
    void Open() override;
    void Update(float dt) override;
    void SelectMenu(int32_t nCode) override;
    void OnClosed() override;
    void DrawMain() override;

    // Rebuilds the rows from the inventory (under the filter screen's current tab).
    void RefreshList();
    // Asks the source screen's owner to give this screen's owner nCount items of the pending source row.
    void TransferFrom(int32_t nDefinition, int32_t nCount);
    // Every shown row not in use goes to the chest screen's inventory (only while 15 is stacked).
    void StoreAll();

    int32_t GetMode() const { return m_nMode; }
    int32_t GetOwnerId() const { return m_nOwnerId; }
    CGameComponent_Inventory* GetInventory() const { return m_pInventory; }
    int32_t GetShownCount() const { return m_nShownCount; }
    CButtonListInventory* GetRow(int32_t nPosition) const;
    CEIHM_Button* GetOptionButton(int32_t nPosition) const { return nPosition >= 0 && nPosition < kRows ? m_apOptions[nPosition] : nullptr; }
    // The item handle of a shown row; -1 past the shown rows.
    int32_t GetRowHandle(int32_t nPosition) const;
    bool IsRowInUse(int32_t nPosition) const;
    bool IsWaitingForQuantity() const { return m_nWaitState == kWaitingQuantity; }
    bool IsStoreAllShown() const;
    // The list position whose option button carries the no-rights pop-up; -1 none.
    int32_t GetNoRightsRow() const { return m_nNoRightsRow; }
    bool ContentsArrived() const;
    float GetPanelX() const { return m_fPanelX; }
    float GetListLeft() const { return m_fPanelX + 20.0f; }
    // The list's bottom edge as its rows fill it: 85 a row below the list top, less the last spacing.
    float GetContentBottom() const { return m_fContentBottom; }

    // The network id of the player who last opened the camp's menus (-1 none); a packed building chosen
    // from a list goes to that player. Installed by the shell; returns the previous one.
    using CampPlayerHook = int32_t (*)();
    static CampPlayerHook SetCampMenuPlayerHook(CampPlayerHook pfnHook);
    // Puts the game back in play once a packed building has been handed over; installed by the shell.
    using ReturnToPlayHook = void (*)();
    static ReturnToPlayHook SetReturnToPlayHook(ReturnToPlayHook pfnHook);

private:
    struct SRowData
    {
        int32_t nHandle = -1;
        bool bInUse = false;
        int32_t nOptionFlags = 0;
        bool bNoRights = false; // a building's row the player may not take
    };
    CEIHM_Menu* OtherScreen() const;
    CGameEntity* TooltipPlayer() const;
    int32_t QueryPlayerLevel(CGameEntity* pPlayer) const;
    // The network id of the other player nearest this screen's player owner; -1 none.
    int32_t NearestOtherPlayer() const;
    bool IsInUse(const struct SItemStack& stack, int32_t nHandle) const;
    // The list's clip zone and its content's extent, the scroll clamped to it.
    void SetListView();
    // The no-rights pop-up onto the lit option button of a row the player may not take (off any other).
    void PlaceNoRightsPopUp();
    void DropFrom(CMenuInventory& source, int32_t nSourceCode);
    void PlaceBuilding();


    int32_t m_nMode;
    float m_fPanelX;
    int32_t m_nOwnerId = -1;
    CGameComponent_Inventory* m_pInventory = nullptr;
    CGameEntity* m_pOwner = nullptr;
    CMenuFilter* m_pFilterMenu = nullptr;
    int32_t m_nFlags = 0;
    uint32_t m_nMenuNameHash = 0;
    int32_t m_nFilterIndex = -1;
    int32_t m_nShownCount = 0;
    bool m_bReportedBadItem = false; // a stack naming no item was logged since the screen was filled
    float m_fContentBottom = kListTop;
    double m_dNextRefresh = 0.0;
    float m_fWaitTime = 0.0f; // seconds the contents have been awaited while the screen is up
    CMenuInventory* m_pSourceMenu = nullptr;
    int32_t m_nSourceHandle = -1;
    int32_t m_nSourceDefinition = -1;
    int32_t m_nWaitState = 0;
    bool m_bPlaceBuilding = false;
    struct SPlaceEvent
    {
        int32_t nBuilding = 0, nHandle = -1, nDefinition = -1, nCount = 0, nInventoryId = -1;
        uint8_t nFlag = 0;
    } m_PlaceEvent;
    CPlayerTooltipOwner m_TooltipOwner;
    CButtonListInventory* m_apRows[kRows] = {};     // owned by matrix 0
    CPopUpObject* m_apTooltips[kRows] = {};        // owned by their rows
    CEIHM_Button* m_apOptions[kRows] = {};         // owned by matrix 0
    CEIHM_Button* m_pStoreAll = nullptr;           // owned by matrix 1
    SRowData m_aRowData[kRows];
    std::unique_ptr<CEIHM_ButtonPopUp> m_pNoRightsPopUp; // held while no option button carries it
    int32_t m_nNoRightsRow = -1;
};
