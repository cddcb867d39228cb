#pragma once
// CMenuFilter (screens 16 and 17): the row of filter tabs above an item list, and a next-tab label. The
// paired list reads the current tab's filter every frame and shows only the items the filter names. At
// most ten tabs; the opener places the row and fills it. A tab shows its filter's alternate picture while
// it is the current one and names its filter in a pop-up; choosing a tab plays one of the three tab sounds
// (the next-tab label at most one each 0.1 s). Main thread only.
#include <cstdint>
#include <memory>

#include "engine/foundation/text/GlyphText.h"
#include "ui/framework/menus/GameMenu.h"

struct SFilter;
class CButtonFilter;
class CButtonFilterNext;

class CMenuFilter : public CGameMenu
{
public:
    static constexpr int32_t kMaxTabs = 10;
    static constexpr int32_t kNextCode = 11;
    static constexpr float kTabWidth = 80.0f; // a tab and the spacing to the next
    static constexpr float kTabHeight = 45.0f;
    static constexpr float kDefaultX = 1000.0f, kDefaultY = 210.0f;
    static constexpr float kNextDrop = 20.0f;      // the next-tab label below the row's top
    static constexpr float kParked = -1000.0f;     // the label's place while the mouse drives the menus
    static constexpr int32_t kNextSprite = 114;    // the pad button's picture in the menu sprite table
    static constexpr int32_t kNextTextId = 0x1020042;
    static constexpr int32_t kNextGoal = 43;
    static constexpr int32_t kTabPopUpText = 0x1020007; // a tab's pop-up before it names its filter
    static constexpr int32_t kTabSounds[3] = {524, 525, 526};
    static constexpr float kNextSoundGap = 0.1f;

    CMenuFilter();
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuFilter>(); }

    void Open() override;
    void Update(float dt) override;
    void SelectMenu(int32_t nCode) override;
    void DrawMain() override;

    // The row's top-left corner.
    void MoveTo(float x, float y);
    void ClearTabs();
    // A tab for the filter (kept, not owned) in the first free place; false past ten tabs.
    bool AddTab(const SFilter* pFilter);
    // As AddTab, but a filter whose id a tab already has is not added again.
    bool AddTabUnique(const SFilter* pFilter);
    int32_t GetTabCount() const { return m_nTabCount; }
    // The current tab (-1 none) and its filter's id (-1 none).
    int32_t GetCurrentTab() const { return m_nCurrent; }
    int64_t GetCurrentFilterId() const;
    void SetCurrentTab(int32_t nTab);
    float GetTabWidth() const { return kTabWidth; }
    // The filters of the game data's menu (its name hash: "ID_PLAYER", "ID_CAMP") that some item lists, in
    // filter-table order, at most nCapacity; their number.
    static int32_t CollectObjectFilters(uint32_t nMenuNameHash, const SFilter** ppOut, int32_t nCapacity);
    float GetHeight() const { return kTabHeight; }
    CButtonFilter* GetTab(int32_t nTab) const { return nTab >= 0 && nTab < kMaxTabs ? m_apTabs[nTab] : nullptr; }
    const CButtonFilterNext* GetNextLabel() const { return m_pNext; }

    // Whether the first local player drives the menus with the keyboard and the mouse (the next-tab label
    // then stands aside); installed by the shell, tests; returns the previous one.
    using KeyboardModeSource = bool (*)();
    static KeyboardModeSource SetKeyboardModeSource(KeyboardModeSource pfnSource);

private:
    // The tab's pictures: the alternate one in the normal and highlighted states while it is current.
    void PaintTab(int32_t nTab, bool bCurrent);
    void Choose(int32_t nTab);
    void PlayTabSound();

    float m_fX = kDefaultX, m_fY = kDefaultY;
    const SFilter* m_apFilters[kMaxTabs] = {};
    CButtonFilter* m_apTabs[kMaxTabs] = {}; // owned by matrix 0
    CButtonFilterNext* m_pNext = nullptr;   // owned by matrix 0
    GlyphCode m_aNextCaption[32] = {};
    int32_t m_nTabCount = 0;
    int32_t m_nCurrent = -1;
    bool m_bLayoutDirty = true;
    float m_fClock = 0.0f;          // seconds of updates since the screen was made
    float m_fLastNextSound = -1.0f; // the clock at the last next-tab sound; negative: none since opening
};
