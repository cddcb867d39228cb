#pragma once
// CMenuFilter (screens 16 and 17): the row of filter tabs above an item list. The paired list reads the
// current tab's filter every frame and shows only the items the filter names. At most ten tabs; the
// opener places the row and fills it. Main thread only.
#include <cstdint>
#include <memory>

#include "ui/framework/menus/GameMenu.h"

struct SFilter;
class CButtonFilter;

class CMenuFilter : public CGameMenu
{
public:
    static constexpr int32_t kPlayerScreen = 16;
    static constexpr int32_t kContainerScreen = 17;
    static constexpr int32_t kMaxTabs = 10;
    static constexpr float kTabWidth = 80.0f;
    static constexpr float kTabHeight = 45.0f;

    CMenuFilter();
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuFilter>(); }

    void SelectMenu(int32_t nCode) override;
    void DrawMain() override;

    // The row's top-left corner.
    void MoveTo(float x, float y);
    void ClearTabs();
    // A tab for the filter (kept, not owned); false past ten tabs.
    bool AddTab(const SFilter* pFilter);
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

private:
    float m_fX = 0.0f, m_fY = 0.0f;
    const SFilter* m_apFilters[kMaxTabs] = {};
    CButtonFilter* m_apTabs[kMaxTabs] = {}; // owned by matrix 0
    int32_t m_nTabCount = 0;
    int32_t m_nCurrent = -1;
};
