#pragma once
// The character's level-up (menu index 32): the player's level and its progress in quarters, the player's
// points and a button that buys the next quarter of a level (event 325 to the player's own entity, whose
// level component takes it only when the level and progress it carries are still its own). A level is
// bought up to 100 and never above the camp's level nor the camp's highest level. One purchase is pending
// at a time: its price is taken from the points once the level component has counted the quarter (the
// screen reads the level every frame), so a refused request costs nothing. Main thread only.
#include <cstdint>
#include <memory>

#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CPersonnage;

class CMenuUpgradeLevelPerso final : public CGameMenu
{
public:
    static constexpr int32_t kMenuIndex = kMenuUpgradeLevelPerso;
    static constexpr int32_t kMaxLevel = 100;
    static constexpr int32_t kQuarters = 4;
    static constexpr int32_t kCodeLevelUp = 0;
    static constexpr int32_t kTextCampLevelTooLow = 0x10200AD;
    // Layout (design units).
    static constexpr float kPanelX = 970.0f, kPanelY = 150.0f, kPanelWidth = 880.0f, kPanelHeight = 132.0f;
    static constexpr float kButtonX = 1790.0f, kButtonY = 210.0f, kButtonSize = 60.0f;

    struct SSources
    {
        // The player's level and progress (quarters); false without an answer.
        bool (*pfnReadLevel)(CPersonnage* pPlayer, int32_t* pLevel, int32_t* pProgress) = nullptr;
        int32_t (*pfnGetPoints)(CPersonnage* pPlayer) = nullptr;
        void (*pfnAddPoints)(CPersonnage* pPlayer, int32_t nAmount) = nullptr;
        // The game data's character level curve at the level.
        float (*pfnLevelXP)(int32_t nLevel) = nullptr;
        int32_t (*pfnGetCampLevel)() = nullptr;
        int32_t (*pfnGetCampMaxLevel)() = nullptr;
        // Event 325 to the player's entity: no answer wanted, the level and progress seen.
        bool (*pfnSendLevelUp)(CPersonnage* pPlayer, int32_t nLevel, int32_t nProgress) = nullptr;
    };
    static SSources GameSources();
    static SSources SetSources(const SSources& sources);

    CMenuUpgradeLevelPerso() { m_fOpenTime = m_fCloseTime = 0.1f; }
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuUpgradeLevelPerso>(); }
    static CMenuUpgradeLevelPerso* Get();

    void SetPlayer(CPersonnage* pPlayer) { m_pPlayer = pPlayer; }
    CPersonnage* GetPlayer() const { return m_pPlayer; }

    // The price of one quarter towards level + 1; -1 past level 100.
    static int32_t QuarterPrice(int32_t nLevel);
    // Level + 1 reaches neither above the camp's level nor above the camp's highest level.
    static bool CanLevelUp(int32_t nLevel);

    void Open() override;
    // The level read; a pending purchase paid once its quarter is counted (or dropped when the level moved
    // otherwise); whether a quarter can be bought now.
    void Update(float dt) override;
    // 0 buys a quarter when one can be bought; -2 closes.
    void SelectMenu(int32_t nCode) override;
    void DrawMain() override;

    bool IsPurchasable() const { return m_bPurchasable; }
    bool IsPending() const { return m_bPending; }
    int32_t GetLevel() const { return m_nLevel; }
    int32_t GetProgress() const { return m_nProgress; }

private:
    void ReadLevel();

    CPersonnage* m_pPlayer = nullptr;
    int32_t m_nLevel = 1;
    int32_t m_nProgress = 0;
    bool m_bPurchasable = false;
    bool m_bPending = false;
    int32_t m_nPendingLevel = 0, m_nPendingProgress = 0, m_nPendingPrice = 0;
};
