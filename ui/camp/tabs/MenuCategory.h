#pragma once
// CMenuCategory (screen 9): the tab bar over the camp and character menus. Each tab (entry) names up to
// five screens that open together when it is chosen and close when another is chosen; the bar's arrows
// and the pads' shoulder goals step through the tabs, wrapping. Callers push the bar, lay it out, give it
// close inputs and entries, choose a tab, and fill the tab screens with their own data. Main thread only.
#include <cstdint>
#include <memory>

#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CEIHM_Menu;

class CMenuCategory : public CGameMenu
{
public:
    static constexpr int32_t kMenuIndex = kMenuCategory;
    static constexpr int32_t kSlots = 10;
    static constexpr int32_t kScreensPerEntry = 5;
    static constexpr int32_t kCloseInputs = 5;
    static constexpr float kTabWidth = 80.0f;
    static constexpr int32_t kPreviousCode = 10;
    static constexpr int32_t kNextCode = 11;
    static constexpr int32_t kCloseSound = 264;
    static constexpr int32_t kTabSounds[2] = {511, 512};
    static constexpr uint32_t kChosenColour = 0xFFFFFFFFu;
    static constexpr uint32_t kGreyColour = 0xFF808080u;

    CMenuCategory();
    ~CMenuCategory() override;
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuCategory>(); }

    void Open() override;
    void Update(float dt) override;
    void SelectMenu(int32_t nCode) override;
    void OnClosed() override;
    void DrawMain() override;

    void Layout(float x, float y);
    // A pad goal that closes the bar while it is open; at most five.
    void GetEntry(int32_t nPad, int32_t nGoal);
    // An entry whose main screen is the one registered at nMenuIndex, its tab showing the sprite (a
    // sprite-table entry when bFromTable, else a packed sprite id), its pop-up the text (-1 keeps the
    // default); the slot, -1 when ten entries exist.
    int32_t SetEntry(int32_t nSprite, int32_t nMenuIndex, bool bFromTable, int32_t nTextId);
    // A further screen of the entry; its position, -1 when the slot is wrong or the entry holds five.
    int32_t AddSubEntry(int32_t nSlot, int32_t nMenuIndex);
    // The entry of the slot becomes the current tab; the former one the previous tab (greyed unless kept).
    void Clear(int32_t nSlot, bool bKeepPrevious);
    // Removes the entry with that sprite; false when none has it.
    bool RemoveEntry(int32_t nSprite);
    void SetSoundOnClose(bool b) { m_bCloseSound = b; }

    int32_t GetEntryCount() const { return m_nEntries; }
    // The slot of the current tab; -1 none.
    int32_t GetCurrentSlot() const;
    bool AreArrowsShown() const;
    // The sprite (an index of the menus' sprite table) of the previous or next arrow; -1 for any other code.
    int32_t GetArrowSprite(int32_t nCode) const;
    bool IsTabShown(int32_t nSlot) const;
    // The sprite key of the slot's entry (-1 for a free slot), and the menu index of its i-th screen (-1
    // past its screens).
    int32_t GetEntrySprite(int32_t nSlot) const;
    int32_t GetEntryScreen(int32_t nSlot, int32_t i) const;
    // The bar's position (the first tab's corner).
    float GetX() const { return m_fX; }
    float GetY() const { return m_fY; }

private:
    struct SEntry
    {
        CEIHM_Menu* apScreens[kScreensPerEntry] = {};
        int32_t nCount = 0;
        int32_t nSprite = -1;
    };
    void Choose(int32_t nPosition);
    void PaintTabs();
    void ShowArrows();
    void SetArrowSprites(bool bPad);
    int32_t PositionOfSlot(int32_t nSlot) const;

    SEntry m_aEntries[kSlots];
    int32_t m_nNextFree = 0;
    int32_t m_anOrder[kSlots] = {};
    int32_t m_nEntries = 0;
    int32_t m_nCurrent = -1;  // position in the order list
    int32_t m_nPrevious = -1; // position in the order list
    bool m_bKeepPrevious = false;
    bool m_bPadArrows = false; // the arrows show the pad's pair
    float m_fX = 0.0f, m_fY = 0.0f;
    int32_t m_anCloseInputs[kCloseInputs][2] = {};
    int32_t m_nCloseInputs = 0;
    bool m_bCloseSound = false;
    class CTabButton;
    CTabButton* m_apTabs[kSlots + 2] = {}; // owned by matrix 0
};
