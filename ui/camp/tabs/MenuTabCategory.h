#pragma once
// The tab bars of the character menus (CMenuPersoCategory, menu index 31: "Infos", "Inventory", "Skills",
// "Craft") and of the camp (CMenuCampCategory, menu index 35: "Infos", "Skills"). Each tab names up to five
// screens; choosing a tab closes the screens of the others and, once all are closed, pushes the new tab's
// screens in the bar's layer. Tabs are chosen by their captions or stepped with the shoulder buttons L1
// and R1 (pad goals 14 and 15), wrapping. Main thread only.
#include <cstdint>
#include <memory>

#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CEIHM_Menu;

class CMenuTabCategory : public CGameMenu
{
public:
    static constexpr int32_t kMaxTabs = 4;
    static constexpr int32_t kScreensPerTab = 5;
    static constexpr int32_t kPreviousGoal = 14;
    static constexpr int32_t kNextGoal = 15;
    static constexpr float kTabX = 1178.0f, kTabY = 28.0f, kTabStep = 105.0f, kTabSize = 100.0f;
    // The shoulder prompts "L1" and "R1" (centred on their x, their top at kPromptY) on the tabs' row.
    static constexpr float kPreviousPromptX = 1125.5f, kPromptY = kTabY + 8.0f, kPromptSize = 30.0f;

    void Open() override;
    void Update(float dt) override;
    // 0..tabs-1 choose a tab; tabs steps back, tabs + 1 forward (wrapping); -2 closes with every tab screen.
    void SelectMenu(int32_t nCode) override;
    void OnClosed() override;
    void DrawMain() override;

    int32_t GetTabCount() const { return m_nTabs; }
    int32_t GetCurrentTab() const { return m_nCurrentTab; }
    int32_t PreviousCode() const { return m_nTabs; }
    int32_t NextCode() const { return m_nTabs + 1; }

    // A tab: its caption and the menu indices of its screens.
    struct STab
    {
        const char* pCaption;
        int32_t anScreens[kScreensPerTab];
        int32_t nScreens;
    };

protected:
    CMenuTabCategory(const STab* pTabs, int32_t nTabs, int32_t nFirstTab, float fNextX);
    // The tab screens are given their data (the bar's opening, before any is pushed).
    virtual void FillScreens() {}
    // After the bar and its screens have closed.
    virtual void AfterClose() {}

private:
    CEIHM_Menu* Screen(int32_t nTab, int32_t i) const;

    const STab* m_pTabs;
    int32_t m_nTabs;
    int32_t m_nFirstTab;
    float m_fNextX;
    int32_t m_nCurrentTab = 0;
};

class CMenuPersoCategory final : public CMenuTabCategory
{
public:
    static constexpr int32_t kMenuIndex = kMenuPersoCategory;
    static constexpr int32_t kCloseGoal = 30;
    CMenuPersoCategory();
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuPersoCategory>(); }
    void Update(float dt) override;
    // The screen pushed again once the bar has closed, instead of play resuming; -1 none. It holds for
    // one closing.
    void SetReturnMenu(int32_t nMenu) { m_nReturnMenu = nMenu; }

protected:
    // The first local player's level-up, skills (type 0), inventory and equipment; play stops.
    void FillScreens() override;
    // Play resumes, or the screen that opened the bar comes back.
    void AfterClose() override;

private:
    int32_t m_nReturnMenu = -1;
};

class CMenuCampCategory final : public CMenuTabCategory
{
public:
    static constexpr int32_t kMenuIndex = kMenuCampCategory;
    CMenuCampCategory();
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuCampCategory>(); }

protected:
    // The camp's skills (type 1, the camp manager's entity); play stops.
    void FillScreens() override;
    // The pause menu opens again.
    void AfterClose() override;
};
