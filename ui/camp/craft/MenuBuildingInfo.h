#pragma once
// The building information (menu index 10): the first tab a camp building shows when a player uses it. It
// shows the building's name, picture, level and life, and offers three actions: level it up and repair it,
// both paid with items of the player's inventory and the camp's chests and sent as requests of the
// multi-chest craft manager, and destroy it (asked first; event 287 to the building's owner, the building
// recycled, and every other screen of the same layer closed). Levelling up needs the right to level up
// buildings (9), destroying the right to destroy them (4); repairing needs none. The state is read again
// every 0.2 s. What the screen reads of the game and asks of it goes through its sources (the game's by
// default). Main thread only.
#include <cstdint>
#include <memory>

#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CGameEntity;
class CGameComponent_Inventory;
struct SBuildingRecord;
struct SCraftMultiChestRequest;
struct SUpgradeLevel;

class CMenuBuildingInfo final : public CGameMenu
{
public:
    static constexpr int32_t kMenuIndex = kMenuBuildingInfo;
    static constexpr int32_t kMaxInventories = 60;
    static constexpr int32_t kMaxUpgradeSlots = 6;
    static constexpr int32_t kMaxRepairSlots = 4;
    static constexpr float kRefreshPeriod = 0.2f; // seconds
    static constexpr int32_t kNoCampLevel = 100;  // the required camp level at opening
    // Button codes.
    static constexpr int32_t kCodeUpgrade = 10;
    static constexpr int32_t kCodeRepair = 11;
    static constexpr int32_t kCodeDestroy = 12;
    static constexpr int32_t kCodeSetZeroLife = 13;
    // Rights.
    // Texts: the no-right pop-up, the destroy question, the level notices.
    static constexpr int32_t kTextNoRight = 0x1023815;
    static constexpr int32_t kTextDestroyQuestion = 0x102319c;
    static constexpr int32_t kTextTopLevel = 0x1023818;
    static constexpr int32_t kTextCampLevelTooLow = 0x10200ad;
    static constexpr int32_t kTextCampLevelRequired = 0x1023817;
    static constexpr int32_t kSoundRequest = 258;
    // Layout (design units): the panel, the sections, the cost slots.
    static constexpr float kPanelX = 60.0f, kPanelY = 150.0f, kPanelWidth = 880.0f, kPanelHeight = 770.0f;
    static constexpr float kSectionX = 80.0f, kSectionWidth = 840.0f;
    static constexpr float kSlotPitch = 105.0f; // 90 and a gap of 15
    static constexpr float kSlotCentreX = 400.0f;
    static constexpr float kUpgradeSlotY = 425.0f, kRepairSlotY = 600.0f, kSlotSize = 70.0f;
    static constexpr float kActionX = 755.0f, kActionSize = 165.0f;
    static constexpr float kUpgradeY = 390.0f, kRepairY = 565.0f, kDestroyY = 740.0f;

    // A building as its messages answer it.
    struct SBuildingReading
    {
        int32_t nNetworkId = -1;
        int32_t nBuildingId = 0;
        int32_t nLevel = 0;
        float fLife = 0.0f;
        float fMaxLife = 0.0f;
    };
    struct SSources
    {
        // The building's id, level and life; false when the entity answers nothing.
        bool (*pfnReadBuilding)(CGameEntity* pBuilding, SBuildingReading* pOut) = nullptr;
        const SBuildingRecord* (*pfnFindRecord)(int32_t nBuildingId) = nullptr;
        int32_t (*pfnGetCampLevel)() = nullptr;
        bool (*pfnHasRight)(int32_t nRight) = nullptr;
        // The first stack of the object in the inventory (0 without); whether the inventory is a chest's
        // (its owner is not a player).
        int32_t (*pfnFirstStackCount)(const CGameComponent_Inventory* pInventory, int32_t nObject) = nullptr;
        bool (*pfnIsChest)(const CGameComponent_Inventory* pInventory) = nullptr;
        // The owning entity of the inventory when it is a player's, else null.
        CGameEntity* (*pfnPlayerOf)(const CGameComponent_Inventory* pInventory) = nullptr;
        bool (*pfnQueueRequest)(const SCraftMultiChestRequest& request) = nullptr;
        // The confirmation pop-up with the text; its answer handed to the function once it has closed.
        void (*pfnAskConfirmation)(int32_t nTextId, void (*pfnAnswer)(int32_t)) = nullptr;
        // Event 287 to the building's owner and the building's network id recycled.
        void (*pfnDestroy)(CGameEntity* pBuilding, int32_t nNetworkId) = nullptr;
        // Event 1 (a hit of that damage) to the building.
        void (*pfnHit)(CGameEntity* pBuilding, float fDamage) = nullptr;
        double (*pfnClock)() = nullptr; // seconds
        int32_t (*pfnNetworkIdOf)(const CGameEntity* pEntity) = nullptr;
    };
    static SSources GameSources();
    static SSources SetSources(const SSources& sources);

    // A cost slot as the screen shows it.
    struct SCostSlot
    {
        bool bShown = false;
        float fX = 0.0f, fY = 0.0f;
        int32_t nObject = -1;
        int32_t nSprite = 0;
        int32_t nTextId = -1;
        int32_t nQuantity = 0;
        int32_t nOwn = 0;   // in the player's inventories
        int32_t nChest = 0; // in the chests
    };
    enum EActionState : int32_t
    {
        e_Action_Hidden = 0,
        e_Action_Disabled = 1,
        e_Action_Normal = 2,
    };

    CMenuBuildingInfo() { m_fOpenTime = m_fCloseTime = 0.1f; }
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuBuildingInfo>(); }
    static CMenuBuildingInfo* Get();

    // The building and the inventories whose items pay: the building's own first (when it has one), then
    // the others', 60 in all; isBuilding shows the destroy button.
    void SetData(CGameEntity* pBuilding, CGameComponent_Inventory* pOwnInventory,
                 CGameComponent_Inventory* const* ppOthers, int32_t nOthers, bool bIsBuilding);
    void ClearData() override;

    void Open() override;
    void OnClosed() override;
    void Update(float dt) override;
    void SelectMenu(int32_t nCode) override;
    void DrawMain() override;
    // The building's state and the costs read again.
    void Refresh();
    // The destroy question's answer: 0 destroys the building.
    void AnswerDestroy(int32_t nAnswer);

    const SBuildingReading& GetReading() const { return m_Reading; }
    bool HasBuilding() const { return m_pBuilding != nullptr && m_pRecord != nullptr; }
    const SCostSlot& GetUpgradeSlot(int32_t n) const { return m_aUpgrade[n]; }
    const SCostSlot& GetRepairSlot(int32_t n) const { return m_aRepair[n]; }
    int32_t GetUpgradeState() const { return m_eUpgrade; }
    int32_t GetRepairState() const { return m_eRepair; }
    bool IsDestroyShown() const { return m_bDestroyShown; }
    bool IsRepairPossible() const { return m_bRepairPossible; }
    int32_t GetRepairAmount() const { return m_nRepairAmount; }
    int32_t GetRequiredCampLevel() const { return m_nRequiredCampLevel; }
    // The notice of the level line: 0 none, else its text id.
    int32_t GetLevelNotice() const;
    // A no-right pop-up is linked to the button (it explains instead of acting).
    bool IsUpgradeRightMissing() const { return m_bUpgradeNoRight; }
    bool IsDestroyRightMissing() const { return m_bDestroyNoRight; }

private:
    const SUpgradeLevel* FindRange(int32_t nLevel) const;
    // Fills the slots from the costs (at most nMax) with their stock; whether every one is covered
    // (bPositive: each total above 0 instead of at least its quantity).
    template <class TCost>
    bool FillSlots(const TCost& costs, SCostSlot* pSlots, int32_t nMax, float fY, bool bPositive);
    bool QueueRequest(int32_t nKind, const SUpgradeLevel& range, int16_t nLevel);

    CGameEntity* m_pBuilding = nullptr;
    const SBuildingRecord* m_pRecord = nullptr;
    CGameComponent_Inventory* m_apInventories[kMaxInventories] = {};
    int32_t m_nInventories = 0;
    SBuildingReading m_Reading;
    bool m_bDestroyShown = false;
    bool m_bRepairPossible = false;
    int32_t m_nRepairAmount = 0;
    int16_t m_nLevelRequested = 0;
    int32_t m_nRequiredCampLevel = kNoCampLevel;
    bool m_bUpgradeAllowed = false;
    bool m_bUpgradeTopLevel = false;
    double m_fNextRefresh = 0.0;
    SCostSlot m_aUpgrade[kMaxUpgradeSlots];
    SCostSlot m_aRepair[kMaxRepairSlots];
    int32_t m_eUpgrade = e_Action_Hidden;
    int32_t m_eRepair = e_Action_Disabled;
    bool m_bUpgradeNoRight = false;
    bool m_bDestroyNoRight = false;
    bool m_bAsking = false;
};
