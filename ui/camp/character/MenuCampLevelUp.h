#pragma once
// The camp's level-up (menu index 36), the "Infos" tab of the camp's menus: the camp's level and its
// progress in quarters, the player's points and a button that buys the next quarter of a camp level (event
// 325 to the camp entity, the answer to the player). A quarter costs trunc(0.25 x CampLevelXP(level + 1))
// and cannot be bought past the last level step, at the camp's highest level, while the current attack
// step blocks the level, without enough points, or without the right to level up the camp (5). One request
// is pending at a time; its price is paid only when the answer says it succeeded. Main thread only.
#include <cstdint>
#include <memory>

#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CPersonnage;
struct CampGlobalDesc;

class CMenuCampLevelUp final : public CGameMenu
{
public:
    static constexpr int32_t kMenuIndex = kMenuCampLevelUp;
    static constexpr int32_t kCodeLevelUp = 0;
    static constexpr int32_t kTextMaxLevel = 0x1023322;
    static constexpr int32_t kTextBlocked1 = 0x1023320;
    static constexpr int32_t kTextBlocked2 = 0x1023321;
    static constexpr float kPanelX = 970.0f, kPanelY = 150.0f, kPanelWidth = 880.0f, kPanelHeight = 132.0f;
    static constexpr float kButtonX = 1790.0f, kButtonY = 210.0f, kButtonSize = 60.0f;

    struct SSources
    {
        // The camp's level and progress; false without a camp entity.
        bool (*pfnReadCamp)(int32_t* pLevel, int32_t* pProgress) = nullptr;
        // The current level step (the attack component's answer); -1 unknown.
        int32_t (*pfnReadStep)() = nullptr;
        const CampGlobalDesc* (*pfnGetCampDesc)() = nullptr;
        float (*pfnCampLevelXP)(int32_t nLevel) = nullptr;
        bool (*pfnHasRight)(int32_t nRight) = nullptr;
        int32_t (*pfnGetPoints)(CPersonnage* pPlayer) = nullptr;
        void (*pfnAddPoints)(CPersonnage* pPlayer, int32_t nAmount) = nullptr;
        // Event 325 to the camp entity with the player as requester and the level and progress seen.
        bool (*pfnSendLevelUp)(CPersonnage* pPlayer, int32_t nLevel, int32_t nProgress) = nullptr;
        void (*pfnRequestSave)(CPersonnage* pPlayer) = nullptr;
    };
    static SSources GameSources();
    static SSources SetSources(const SSources& sources);

    CMenuCampLevelUp() { m_fOpenTime = m_fCloseTime = 0.1f; }
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuCampLevelUp>(); }
    static CMenuCampLevelUp* Get();

    void SetPlayer(CPersonnage* pPlayer) { m_pPlayer = pPlayer; }
    // -1 past the last level step, else the quarter's price at that camp level.
    static int32_t QuarterCost(int32_t nLevel);

    void Open() override;
    void Update(float dt) override;
    // 0 asks for a quarter (nothing without the right or with a cost below 0); -2 closes.
    void SelectMenu(int32_t nCode) override;
    // The answer to the request: the price paid on success; the wait ends either way.
    void OnLevelUpAnswer(bool bSuccess);
    void DrawMain() override;

    bool CanLevelUp() const { return m_bCanLevelUp; }
    bool IsMaxLevel() const { return m_bMaxLevel; }
    bool IsBlocked() const { return m_bBlocked; }
    bool IsPending() const { return m_bPending; }
    bool IsRightMissing() const { return m_bNoRight; }
    int32_t GetLevel() const { return m_nLevel; }

private:
    void Read();

    CPersonnage* m_pPlayer = nullptr;
    int32_t m_nLevel = 1, m_nProgress = 0;
    bool m_bMaxLevel = false, m_bBlocked = false, m_bPending = false, m_bCanLevelUp = false, m_bNoRight = false;
    int32_t m_nCost = 0;
};
