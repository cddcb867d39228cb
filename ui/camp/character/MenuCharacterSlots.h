#pragma once
// CMenuCharacterSlots (screen 13): the character's equipment. Thirty slot buttons (fifteen main slots and
// their vanity slots), seven check boxes that show or hide worn pieces, a drop zone over the inventory
// list and one over the preview. Items are equipped by dragging inventory rows (screen 14) onto a slot or
// the preview, moved between paired slots (weapons, arms, legs) by dragging one onto the other, and taken
// off by dragging a slot back onto the inventory list. The opener gives it the player and the player's
// equipment before the category bar stacks it. Its level release runs at every level close, before the
// world is destroyed. Main thread only.
#include <cstdint>
#include <memory>

#include "ui/framework/drawing/MenuSpriteTable.h"
#include "ui/framework/input/PointerDrag.h"
#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CEIHM_Button;
class CPersoEquipment;
class CPersonnage;
class CPopUpObject;
struct SInventory;

class CMenuCharacterSlots : public CGameMenu
{
public:
    static constexpr int32_t kMenuIndex = kMenuCharacterSlots;
    static constexpr int32_t kSlotButtons = 30;
    static constexpr int32_t kVanityOffset = 15;
    static constexpr int32_t kDropZone = 31;     // a slot dropped here is taken off
    static constexpr int32_t kPreviewDrop = 32;  // an item dropped here goes to the slot ChooseSlot finds
    static constexpr int32_t kCustomise = 33;
    static constexpr int32_t kFirstCheckBox = 34;
    static constexpr int32_t kCheckBoxes = 7;
    static constexpr int32_t kButtons = 41;
    static constexpr float kPanelX = 60.0f, kPanelY = 150.0f, kPanelWidth = 880.0f, kPanelHeight = 850.0f;
    static constexpr int32_t kNoAmmunitionKind = 16; // a weapon kind without an ammunition slot
    static constexpr int32_t kPetSlot = 14;
    static constexpr int32_t kTrophyPet = 46;      // a pet worn
    static constexpr int32_t kTrophyWearItem = 44; // the item its achievement names worn
    // The main slot each check box shows or hides.
    static constexpr int32_t kCheckBoxSlots[kCheckBoxes] = {1, 3, 4, 5, 6, 7, 8};
    // The preview turns with the pad's goals 6 (left) and 7 (right), up to 6 radians a second.
    static constexpr float kPreviewTurnSpeed = 6.0f;
    static constexpr float kPadDeadZone = 0.3f;
    static constexpr int32_t kGoalTurnLeft = 6;
    static constexpr int32_t kGoalTurnRight = 7;

    // The status part of the panel: the two survival gauges (hunger, thirst), the weight gauge and the
    // health bar.
    static constexpr int32_t kCaptionText = 0x102331E;
    static constexpr int32_t kGaugeSprites[2] = {MenuSprites::kStatusHunger, MenuSprites::kStatusThirst};
    static constexpr float kGaugeX[2] = {110.0f, 270.0f};
    static constexpr float kGaugeY = 230.0f, kGaugeTextOffset = 50.0f, kStatusTextSize = 25.0f;
    static constexpr float kWeightX = 430.0f, kWeightY = 230.0f, kWeightTextOffset = 30.0f;
    static constexpr float kHealthFrameX = 80.0f, kHealthFrameY = 170.0f;
    static constexpr float kHealthFillX = 120.0f, kHealthFillY = 174.0f, kHealthFillWidth = 430.0f;
    static constexpr float kHealthFillHeight = 22.0f, kHealthFullRatio = 0.99f;
    static constexpr float kEncumbranceRed = 0.9f;

    // The preview's two lights from the level's effect light pool (plain ones), placed by the preview at
    // offsets along the camera's right, up and forward rows; their strength is 0.7 x the night factor (0.7
    // underground).
    struct SPreviewLightSpec
    {
        float afColour[3];
        float afOffset[3];
    };
    static constexpr int32_t kPreviewLights = 2;
    static constexpr SPreviewLightSpec kPreviewLightSpecs[kPreviewLights] = {
        {{1.0f, 0.9137f, 0.7608f}, {20.0f, 40.0f, -50.0f}},
        {{0.7804f, 0.8431f, 1.0f}, {-20.0f, 0.0f, -50.0f}},
    };
    static constexpr uint8_t kPreviewLightKind = 0;
    static constexpr float kPreviewLightRange = 100.0f, kPreviewLightSecondRange = 50.0f;
    static constexpr float kPreviewLightStrength = 0.7f;
    static constexpr float kPreviewNightRamp = 1.0f; // hours of the night factor's dusk and dawn ramps
    struct SStatus
    {
        float afGauges[2] = {1.0f, 1.0f};
        float fLife = 0.0f, fMaxLife = 0.0f;
        float fWeight = 0.0f, fWeightLimit = 0.0f; // carried, and the player's WeightBonus stat
        float fEncumbrance = 0.0f;
    };
    // The player's status as its components answer; false without a player.
    static bool ReadStatus(CPersonnage* pPlayer, SStatus& out);
    // A gauge's colour at v (0..1): red (1 - v) x 128 + k, green v x 128 + k, k = 128 sin(pi v), blue 0.
    static uint32_t GaugeColour(float v, float fAlpha);
    // The weight's colour: green (1 - f) x 128 with f = clamp(e / 4, 0, 1), red 0x80 from e 0.9 (else 0x40).
    static uint32_t WeightColour(float fEncumbrance, float fAlpha);
    // The weight icon at (x, y) and "carried/limit" beside it; also drawn by the inventory screen.
    static void DrawWeightGauge(const SStatus& status, float x, float y, float fScale, float fAlpha);
    // The gauges, the weight gauge and the health bar at the screen's fade.
    void DrawStatus(const SStatus& status) const;

    struct SPreviewHooks
    {
        // The player's turning preview, its angle in radians about the vertical.
        void (*pfnDrawPreview)(CPersonnage* pPlayer, float fAngle) = nullptr;
        // The pad pressure of a goal for the player's controller, 0..1.
        float (*pfnGetPressure)(const CPersonnage* pPlayer, int32_t nGoal) = nullptr;
        // Where the preview stands (the world point under its stage) and camera 0's rows (right, up,
        // forward); false while the camera gives no place.
        bool (*pfnGetPreviewPlace)(float* pPosition, float* pCameraRows) = nullptr;
        // Loops an animation on row 0 of the player's preview (blend 1.0), when its animations have it.
        void (*pfnPlayPreviewAnim)(CPersonnage* pPlayer, int32_t nAnim) = nullptr;
    };
    // Installs the hooks; returns the ones they replace.
    static SPreviewHooks SetPreviewHooks(const SPreviewHooks& hooks);

    CMenuCharacterSlots();
    ~CMenuCharacterSlots() override;
    // Its registered screen.
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuCharacterSlots>(); }
    static void OnLevelRelease();
    static int32_t GetLevelReleases();

    // The player (may be null: its follow-up messages are then skipped) and its equipment, whose inventory
    // holds the equipped items.
    void SetData(CPersonnage* pPlayer, CPersoEquipment* pEquipment);
    CPersonnage* GetPlayer() const { return m_pPlayer; }
    const CPersoEquipment* GetEquipment() const { return m_pEquipment; }
    void ClearData() override;
    void Open() override;
    void Update(float dt) override;
    void SelectMenu(int32_t nCode) override;
    void DrawMain() override;
    void OnClosed() override;

    // The lights placed round the preview standing at pPosition (camera rows right, up, forward); taken
    // from the pool once, skipped in a frame the pool has none free.
    void UpdatePreviewLights(const float* pPosition, const float* pCameraRows);
    // The light entry held (null when none), for the light's place and colour.
    const struct SFxLightEntry* GetPreviewLight(int32_t n) const;
    // The in-hands weapon's preview pose (its animation set's customisation animation) looped on the
    // preview, and kept there at each draw.
    void PlayWeaponPose();

    // Turns the preview as the pad's d (left minus right pressure) asks for dt seconds.
    void TurnPreviewByPad(float fLeftMinusRight, float dt);
    // The mouse's second button pressed over the panel grabs the preview; while it stays held the mouse's
    // horizontal motion turns it (sensitivity / 1000 x 5 radians a unit).
    void TurnPreviewByMouse();
    bool IsTurningByMouse() const { return m_PreviewDrag.IsDragging(); }
    static constexpr int32_t kTurnMouseButton = 1; // the input status's pointer button of pressure 5
    static constexpr float kMouseTurnFactor = 5.0f / 1000.0f;
    float GetPreviewAngle() const { return m_fPreviewAngle; }

    // The buttons from the equipment: item icons, ignored presses of empty slots, check boxes and the
    // ammunition buttons shown or hidden.
    void Refresh();
    // Whether the item of that handle may go to slot button nButton.
    bool CanEquip(int32_t nHandle, int32_t nButton) const;
    // The slot button an item dropped on the preview goes to; -1 none.
    int32_t ChooseSlot(int32_t nHandle) const;
    // Weapons 9/10 (with their ammunition 12/13), arms 3/4 and legs 5/6 exchange their items.
    void SwapPairedSlots(int32_t a, int32_t b);
    // The partner of slot t gives up the same single item.
    void ReleasePairedSlot(int32_t t, int32_t nHandle);
    // The ammunition that follows a weapon, and the weapon told of new ammunition.
    void OnSlotEquipped(int32_t t, int32_t nHandle);
    // Message 77: the weapon paired with slot t (10 for 10 and 13, else 9) loaded to its magazine capacity.
    void FillMagazine(int32_t t);

    bool IsButtonShown(int32_t nButton) const;
    // The item icon a slot button shows (-1 none).
    int32_t GetSlotIcon(int32_t nButton) const;
    bool GetCheckBoxValue(int32_t nBox) const;

private:
    SInventory* Inventory() const;
    int32_t DraggedHandle(int32_t nMenu, int32_t nCode) const;
    void DropFromInventory(int32_t nCode, int32_t nHandle);
    void TakeOff(int32_t nSlot);
    void ReleasePreviewLights();

    struct SHeldLight
    {
        struct SFxLightEntry* pEntry = nullptr;
        uint32_t nGeneration = 0; // the pool's when it was taken: another one means the pool went
    };
    SHeldLight m_aLights[kPreviewLights];
    int32_t m_nPreviewPose = -1; // the animation the preview holds, -1 none

    CPersonnage* m_pPlayer = nullptr;
    CPersoEquipment* m_pEquipment = nullptr;
    float m_fPreviewAngle = 0.0f; // radians, 0..2 pi
    CPointerDrag m_PreviewDrag; // the mouse holding the preview
    CEIHM_Button* m_apButtons[kButtons] = {}; // owned by matrix 0
    CPopUpObject* m_apTooltips[kVanityOffset] = {};
    class CTooltipLevel;
    std::unique_ptr<CTooltipLevel> m_pTooltipOwner;
};
