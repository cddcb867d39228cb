#pragma once
// CMenuModules (menu index 34): fits modules to one weapon of a character's inventory. The left panel
// shows the weapon's five module slots (none for melee weapons and kind 16) and a table of its statistics;
// the right panel lists every module of the inventory the weapon accepts. A module dragged from the list
// onto a slot of its kind (or onto the weapon, which picks the module's own slot) is fitted, a fitted one
// dragged back onto the list is taken off; both through gameplay message 78 to the inventory's entity.
// Closing counts one statistic and an achievement when the visit fitted more than it removed. Main thread
// only.
#include <cstdint>
#include <memory>

#include "ui/framework/input/PointerDrag.h"
#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CButtonListInventory;
class CEIHM_Button;
class CGameComponent_Inventory;
class CGameEntity;
class CPlayerTooltipOwner;
class CPopUpObject;
struct SObjectRecord;

class CMenuModules final : public CGameMenu
{
public:
    static constexpr int32_t kMenuIndex = kMenuModules;
    static constexpr int32_t kSlots = 5;
    static constexpr int32_t kMaxListed = 256;
    static constexpr int32_t kListCodeBase = 1000;
    static constexpr int32_t kCodeListDrop = 5;
    static constexpr int32_t kCodeModelDrop = 6;
    static constexpr int32_t kCodeValidate = 6000;
    static constexpr int32_t kFittingStat = 174;
    static constexpr int32_t kFittingAchievement = 38;
    static constexpr int32_t kMeleeKind = 0;
    static constexpr int32_t kNoSlotsKind = 16;
    static constexpr float kAutoRotateDelay = 3.0f;
    static constexpr float kTwoPi = 6.28318530718f;
    // Turning by hand. The mouse: its second button (pressure number 5) held over the model, which lies
    // within (65, 150)-(945, 575), drags the weapon round by the mouse's horizontal motion x its
    // sensitivity / 1000 x 5 radians. The pad: goal 6 less goal 7 of the active controller, beyond 0.25
    // stopping the turning, its part beyond the dead zone 0.3 turning at up to 3 radians a second.
    static constexpr int32_t kTurnMouseButton = 1; // the input status's pointer button of pressure 5
    static constexpr float kTurnAreaLeft = 65.0f, kTurnAreaTop = 150.0f;
    static constexpr float kTurnAreaRight = 945.0f, kTurnAreaBottom = 575.0f;
    static constexpr float kMouseTurnFactor = 5.0f / 1000.0f;
    static constexpr int32_t kGoalTurnLeft = 6, kGoalTurnRight = 7;
    static constexpr float kPadStopThreshold = 0.25f;
    static constexpr float kPadDeadZone = 0.3f;
    static constexpr float kPadTurnSpeed = 3.0f;
    // Layout (design units).
    static constexpr float kListX = 990.0f, kListY = 170.0f, kListWidth = 800.0f, kListHeight = 100.0f;
    static constexpr float kListStep = 110.0f, kListBottom = 900.0f;
    static constexpr float kSlotSize = 100.0f;
    static constexpr float kSlotX[kSlots] = {845.0f, 845.0f, 845.0f, 80.0f, 80.0f};
    static constexpr float kSlotY[kSlots] = {470.0f, 340.0f, 225.0f, 420.0f, 290.0f};
    static constexpr float kModelX = 180.0f, kModelY = 220.0f, kModelWidth = 640.0f, kModelHeight = 330.0f;
    static constexpr float kListDropWidth = 825.0f, kListDropHeight = 730.0f;
    static constexpr float kListClipLeft = 970.0f, kListClipRight = 1810.0f;
    static constexpr float kStatClipLeft = 105.0f, kStatClipRight = 895.0f;
    // The slots' frames (menu sprite-table entries 94 to 98, drawn at scale 1) and the fitted module's icon
    // over them at 0.625.
    static constexpr int32_t kSlotSprites[kSlots] = {94, 95, 96, 97, 98};
    static constexpr float kItemSpriteScale = 0.625f;
    // The matrices: the list (256 x 1), the statistic rows' scrolling (no buttons), the slots with the two
    // drop zones (7 x 1) and validate.
    static constexpr int32_t kMatrixList = 0, kMatrixStats = 1, kMatrixSlots = 2, kMatrixValidate = 3;
    static constexpr int32_t kValidateText = 0x1023142;
    static constexpr float kValidateX = 1310.0f, kValidateY = 920.0f, kValidateWidth = 200.0f, kValidateHeight = 60.0f;
    static constexpr uint32_t kListNameColour = 0xFF000000u;
    // The preview stage under the weapon: sprite-table entry 203 centred on (505, 400), at 0.75, turned
    // a quarter turn clockwise.
    static constexpr int32_t kStageSprite = 203;
    static constexpr float kStageX = 505.0f, kStageY = 400.0f, kStageScale = 0.75f, kStageAngle = -1.57079633f;

    struct SSources
    {
        // Message 78 to the inventory's entity: the weapon, the slot and the module (-1 takes it off).
        void (*pfnInstall)(CGameComponent_Inventory* pInventory, int32_t nWeaponHandle, int32_t nSlot, int32_t nModule) = nullptr;
        // The closing count of a visit with fittings: statistic 174 and achievement 38.
        void (*pfnCountFitting)() = nullptr;
        // The equipment screen shows its slots again.
        void (*pfnRefreshEquipment)() = nullptr;
    };
    static SSources GameSources();
    static SSources SetSources(const SSources& sources);

    // Where the weapon's model stands: the design point (525, 400), by default 85 deep; the depth is the
    // developer menu's value "MENU Modules weapon dist" (step 5), added the first time a model is drawn.
    static constexpr float kWeaponX = 525.0f, kWeaponY = 400.0f, kWeaponDepth = 85.0f;
    static constexpr const char* kWeaponDepthLabel = "MENU Modules weapon dist";
    static constexpr float kWeaponDepthStep = 5.0f;
    static float GetWeaponDepth();
    // How the weapon's model is shown this frame.
    struct SWeaponView
    {
        float fRotation = 0.0f;      // radians about the vertical
        float fDepth = kWeaponDepth; // in front of the camera
        // Applied to the model first: the affine matrix (x, y, z axis rows, then the translation row) that
        // brings its "SK_Center" bone to its origin.
        float afCentre[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        // The fitted modules (definitions, -1 empty) put on the model; set for a weapon entry only.
        bool bModules = false;
        int16_t anModules[kSlots] = {-1, -1, -1, -1, -1};
    };
    struct SPreviewHooks
    {
        // The weapon's turning 3D model over the left panel.
        void (*pfnDrawWeapon)(const SObjectRecord* pWeapon, const SWeaponView& view) = nullptr;
    };
    // Installs the hooks; returns the ones they replace.
    static SPreviewHooks SetPreviewHooks(const SPreviewHooks& hooks);
    // The centring of a weapon mesh: the inverse of its "SK_Center" node's rest transform taken relative to
    // its root's (affine, as SWeaponView::afCentre). Identity, and false, for a mesh without that node (or
    // its rest transforms).
    static bool ComputeCentre(int32_t nMesh, float* pOut12);
    const float* GetCentre() const { return m_afCentre; }
    // The model's scale share by weapon kind: 4 gives 0.275, 6 0.24, 9 0.315, 16 0.18, others 0.365.
    static float WeaponPreviewScale(int32_t nKind);

    CMenuModules();
    ~CMenuModules() override;
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuModules>(); }
    static CMenuModules* Get();

    void SetOwner(CGameEntity* pOwner) { m_pOwner = pOwner; }
    void SetWeapon(CGameComponent_Inventory* pInventory, int32_t nWeaponHandle);

    void Open() override;
    void Update(float dt) override;
    // -2 and 6000 close (counting the visit once); 0-4, 5, 6 are drops of the dragged button (a list entry
    // 1000 + i, or a slot 0-4) on a slot, the list or the weapon.
    void SelectMenu(int32_t nCode) override;
    void OnCloseStart(float fTime) override;
    void DrawMain() override;

    // A drag of the screen's button of that code (a list entry 1000 + i or a slot 0-4; -1 ends it) as the
    // screen's last pointer records it; a drop reads it.
    void SetDragged(int32_t nCode);
    // The list's row buttons (shown for the listed modules) and the slot buttons.
    CButtonListInventory* GetListButton(int32_t n) const { return n >= 0 && n < kMaxListed ? m_apListButtons[n] : nullptr; }
    CEIHM_Button* GetSlotButton(int32_t k) const { return k >= 0 && k < kSlots ? m_apSlotButtons[k] : nullptr; }
    // The module a slot's button shows (its icon's record), -1 none.
    int32_t GetSlotShown(int32_t k) const { return k >= 0 && k < kSlots ? m_anSlotShown[k] : -1; }

    int32_t GetWeaponKind() const { return m_nWeaponKind; }
    int32_t GetListCount() const { return m_nListCount; }
    // The inventory handle of a listed module; -1 past the list.
    int32_t GetListHandle(int32_t n) const { return n >= 0 && n < m_nListCount ? m_anListHandles[n] : -1; }
    // The list entry shows its tag: a module of its record is fitted.
    bool IsListTagged(int32_t n) const;
    bool AreSlotsShown() const { return m_nWeaponKind != kMeleeKind && m_nWeaponKind != kNoSlotsKind; }
    // The module definition fitted in a slot, -1 none.
    int32_t GetSlotModule(int32_t nSlot) const;
    int32_t GetChanges() const { return m_nChanges; }
    float GetRotation() const { return m_fRotation; }
    bool IsAutoRotating() const { return m_bAutoRotate; }
    float GetAutoRotateDelay() const { return m_fAutoRotateDelay; }
    bool IsDragging() const { return m_ModelDrag.IsDragging(); }
    // Turns the weapon by hand (a pad's turn or a drag): auto-rotation stops for three seconds.
    void TurnByHand(float fRadians);
    // The statistic rows the weapon's kind shows.
    static int32_t StatRowCount(int32_t nKind);

    // One statistic row: its label and the weapon's value without and with its fitted modules, as the
    // owner's stats give them (its equipment and skills counted both times).
    struct SStatRow
    {
        int32_t nTextId = -1;
        float fWithout = 0.0f;
        float fWith = 0.0f;
        bool bHigherIsBetter = true;
        bool bKnown = true;          // false: no value can be given (a dash shows)
        const char* pFormat = "%.1f";
    };
    static constexpr int32_t kMaxStatRows = 16;
    static constexpr float kStatTop = 605.0f, kStatStep = 37.0f, kStatBottom = 965.0f;
    // The rows built from the weapon now (at opening, after each fitting, and each frame while open).
    void BuildStats();
    int32_t GetStatRowsBuilt() const { return m_nStatRows; }
    const SStatRow& GetStatRow(int32_t n) const { return m_aStatRows[n >= 0 && n < kMaxStatRows ? n : 0]; }

private:
    const struct SItemStack* Weapon() const;
    const SObjectRecord* Record(int32_t nDefinition) const;
    void RebuildList();
    // The slot buttons (shown, icon, presses, tooltip) and the list's tags from the weapon's modules.
    void RefreshSlots();
    // The button dragged by the screen's last pointer (its code), -1 none.
    int32_t DraggedCode() const;
    void Fit(int32_t nSlot, int32_t nModule);
    // The clip zones of the list and of the statistic rows, and the scroll views over them.
    void SetScrollViews();
    void Wrap();
    // The mouse's and the pad's turns of this frame.
    void TurnByMouse();
    void TurnByPad(float dt);

    CGameEntity* m_pOwner = nullptr;
    CGameComponent_Inventory* m_pInventory = nullptr;
    int32_t m_nWeaponHandle = -1;
    float m_afCentre[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    int32_t m_nWeaponKind = kMeleeKind;
    int32_t m_anListHandles[kMaxListed] = {};
    int32_t m_anListDefinitions[kMaxListed] = {};
    int32_t m_nListCount = 0;
    int32_t m_nChanges = 0;
    bool m_bClosed = false;
    CButtonListInventory* m_apListButtons[kMaxListed] = {};
    CPopUpObject* m_apListTooltips[kMaxListed] = {};
    CEIHM_Button* m_apSlotButtons[kSlots] = {};
    CPopUpObject* m_apSlotTooltips[kSlots] = {};
    int32_t m_anSlotShown[kSlots] = {-1, -1, -1, -1, -1};
    std::unique_ptr<CPlayerTooltipOwner> m_pTooltipOwner;
    float m_fRotation = 0.0f;
    bool m_bAutoRotate = true;
    float m_fAutoRotateDelay = 0.0f;
    CPointerDrag m_ModelDrag; // the mouse holding the model
    SStatRow m_aStatRows[kMaxStatRows];
    int32_t m_nStatRows = 0;
    // The statistics table under the weapon: the box, the column titles and the rows of its kind.
    void DrawStats(float fAlpha) const;
};
