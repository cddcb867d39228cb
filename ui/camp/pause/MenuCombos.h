#pragma once
// The combo list (menu index 61): the melee weapons the first player carries (right panel) and, for the
// chosen one, every attack sequence its combo set allows (left panel) as a row of short and long presses
// with a run or rush badge, under a legend of the symbols. The pause menu opens it and it opens the
// pause menu again when it closes. The equipped weapon's row starts selected; choosing a row lists its
// combos. The weapons come from the installed collector (the first local player's inventory unless a
// test installs its own). Main thread only.
#include <cstdint>
#include <memory>

#include "ui/camp/pause/ComboList.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CButtonListInventory;

class CMenuCombos final : public CGameMenu
{
public:
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuCombos>(); }
    static CMenuCombos* Get();
    static constexpr int32_t kMenuIndex = kMenuCombos;
    static constexpr int32_t kMaxRows = 1024;
    static constexpr int32_t kCodeClose = 1025;

    // Layout (design units).
    static constexpr float kRightPanelX = 970.0f, kRightPanelY = 150.0f, kRightPanelW = 880.0f, kRightPanelH = 850.0f;
    static constexpr float kLeftPanelX = 50.0f, kLeftPanelY = 150.0f, kLeftPanelW = 700.0f, kLeftPanelH = 850.0f;
    static constexpr float kRowX = 990.0f, kRowY = 200.0f, kRowW = 825.0f, kRowH = 70.0f, kRowGap = 5.0f;
    static constexpr float kListTop = 530.0f, kListStep = 58.0f;
    static constexpr float kListClipTop = 500.0f, kListClipBottom = 975.0f;
    static constexpr uint32_t kRowTexture = 0x1042Fu;
    static constexpr uint32_t kSelectedRowTexture = 0x10434u;
    static constexpr int32_t kAttackButtonSprite = 113;   // menu sprite table entries
    static constexpr int32_t kHoldRingSprite = 158;
    static constexpr int32_t kRunBadgeSprite = MenuSprites::kRunBadge;
    static constexpr int32_t kRushBadgeSprite = MenuSprites::kRushBadge;
    static constexpr float kPressScale = 0.3f, kBadgeScale = 0.8f;
    static constexpr uint32_t kSymbolTint = 0x808080u;
    static constexpr uint32_t kWeaponNameColour = 0x6E6222u;
    static constexpr int32_t kTextCloseButton = 0x1023E95;
    static constexpr int32_t kTextLegendFirst = 0x1023E90; // short, long, run, rush
    static constexpr int32_t kTextListTitle = 0x1023E94;
    static constexpr int32_t kTextRightTitle = 0x1023E8F;
    static constexpr int32_t kTextLeftTitle = 0x1023E8E;

    // One melee weapon the player carries.
    struct SWeapon
    {
        int32_t nItemIndex = -1;   // the object record's index in the game database
        int32_t nComboSet = -1;    // its melee combo set
        int32_t nNameTextId = -1;
        int32_t nIcon = -1;        // packed sprite id, -1 none
    };
    // Fills at most nCapacity weapons in inventory order; the item index of the equipped melee weapon in
    // *pEquipped (-1 none). Returns the number written.
    using WeaponCollector = int32_t (*)(SWeapon* pOut, int32_t nCapacity, int32_t* pEquipped);
    // Installs a collector (null: the first local player's inventory); returns the previous one.
    static WeaponCollector SetWeaponCollector(WeaponCollector pfn);
    // Whether the menus' player plays with keyboard and mouse (the presses then show the attack key's
    // prompt); null: the first local player's mode. Returns the previous source.
    using KeyboardModeSource = bool (*)();
    static KeyboardModeSource SetKeyboardModeSource(KeyboardModeSource pfn);
    static constexpr float kPromptSize = 25.0f;
    static constexpr float kPromptGap = 5.0f;

    CMenuCombos();
    void Open() override;
    void OnClosed() override;
    void SelectMenu(int32_t nCode) override;
    void OnCloseStart(float fTime) override;
    void DrawMain() override;

    // The combos of the item's set (none for a negative index), and the weapon's name.
    void BuildComboList(int32_t nItemIndex);
    void SelectWeaponRow(int32_t nRow);
    int32_t GetSelectedRow() const { return m_nSelectedRow; }
    int32_t GetRowCount() const { return m_nRowCount; }
    const CComboList& GetCombos() const { return m_Combos; }
    CButtonListInventory* GetRow(int32_t nRow) const;

private:
    SWeapon m_aWeapons[kMaxRows];
    int32_t m_nRowCount = 0;
    int32_t m_nSelectedRow = -1;
    int32_t m_nWeaponNameText = -1;
    CComboList m_Combos;
};
