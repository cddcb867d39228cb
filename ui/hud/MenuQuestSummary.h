#pragma once
// The quest briefing (menu index 25): one quest's title, description, objectives, reward items and
// experience. Mode 0, opened by the talk component after the quest's dialogue: the player picks the raid's
// level between the arrows (from the quest's minimum and five below his own level to five above it, and
// not past 50 for a player at 50 or below) and launches the raid, or joins the raid of another player on
// the same quest (at most 16 listed, full sessions left out). Mode 1, opened by the quest tracker during a
// raid: a review at the loaded level's level, closed by the same control. GetNextMenu after the close:
// -2 back, 0 launch or close. Main thread only.
#include <cstdint>
#include <memory>

#include "ui/framework/buttons/Button.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/hud/QuestMenuShell.h"
#include "ui/hud/QuestPanelDraw.h"
#include "game/entities/session/MenuIds.h"

class CGameEntity;
class CButtonMenu;
class CButtonListInventory;
class CButtonSprite;

class CMenuQuestSummary final : public CGameMenu
{
public:
    static constexpr int32_t kMenuIndex = kMenuQuestSummary;
    static constexpr int32_t kMatrixDescription = 3, kMatrixObjectives = 4;
    static constexpr int32_t kCodeLaunch = 0;
    static constexpr int32_t kCodeBack = 1;
    static constexpr int32_t kCodeRaise = 3;
    static constexpr int32_t kCodeLower = 4;
    static constexpr int32_t kCodeElite = 5;
    static constexpr int32_t kCodeRewards = 6;
    static constexpr int32_t kCodeJoin = 1000;
    static constexpr int32_t kMaxJoins = 16;
    static constexpr int32_t kMaxLevel = 50;   // a player up to it raids up to it
    static constexpr int32_t kLevelSpread = 5; // levels above and below the player's
    static constexpr int32_t kGoalReview = 40;
    static constexpr int32_t kTextLaunch = 0x102004E, kTextClose = 0x10200BC, kTextBack = 0x102004C;

    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuQuestSummary>(); }
    static CMenuQuestSummary* Get();
    CMenuQuestSummary();

    // Fills the screen (pushed first): the quest, mode 0 briefing or 1 review, the player (may be null).
    void SetQuest(int32_t nQuestIndex, int32_t nMode, CGameEntity* pPlayer);

    int32_t GetQuestIndex() const { return m_nQuestIndex; }
    int32_t GetMode() const { return m_nMode; }
    int32_t GetPlayerLevel() const { return m_nPlayerLevel; }
    int32_t GetRaidLevel() const { return m_nRaidLevel; }
    int32_t GetMinLevel() const { return m_nMinLevel; }
    int32_t GetDescriptionLines() const { return m_nDescriptionLines; }
    // The raids listed on the join buttons: owner per shown place, -1 for a hidden one.
    int32_t GetJoinOwner(int32_t n) const { return n >= 0 && n < kMaxJoins ? m_anJoinOwners[n] : -1; }
    int32_t GetJoinCount() const;
    bool IsLevelChoiceShown() const { return m_bLevelChoice; }
    // A camp-attack challenge cannot be launched now (an attack runs or the camp's buildings are at half
    // their life or below); set in the briefing's updates, kept until the next opening.
    bool IsChallengeBlocked() const { return m_bChallengeBlocked; }
    bool IsLaunchShown() const;
    // The launch button carries the missing-right warning (text 0x1023815).
    bool HasRightsWarning() const;
    static constexpr int32_t kTextNoChallengeRight = 0x1023815;
    static constexpr uint32_t kRightsWarningColour = 0xFF801010u;
    static constexpr float kChallengeLifeLimit = 0.5f;
    const CButtonSprite* GetEliteBadge() const { return m_pElite; }
    const CButtonListInventory* GetRewardEntry(int32_t n) const
    {
        return n >= 0 && n < QuestPanel::kRewardEntries ? m_apRewards[n] : nullptr;
    }
    // Refreshes the join buttons from the session tables (each update).
    void RefreshJoinList();

    void Open() override;
    void Update(float dt) override;
    void SelectMenu(int32_t nCode) override;
    void OnCloseStart(float fTime) override;
    void OnClosed() override;
    void ClearData() override;
    void DrawMain() override;

private:
    const SQuestRecord* Quest() const;

    int32_t m_nQuestIndex = -1;
    int32_t m_nMode = 0;
    int32_t m_nPlayerLevel = 1;
    int32_t m_nRaidLevel = 1;
    int32_t m_nMinLevel = 1;
    int32_t m_nDescriptionLines = 0;
    bool m_bLevelChoice = true;
    CButtonMenu* m_pLaunch = nullptr;
    CButtonMenu* m_pBack = nullptr;
    CButtonMenu* m_pRaise = nullptr;
    CButtonMenu* m_pLower = nullptr;
    CButtonMenu* m_apJoins[kMaxJoins] = {};
    CButtonSprite* m_pElite = nullptr;
    bool m_bChallengeBlocked = false;
    // The warning while it is not on the launch button (the button owns it while linked).
    std::unique_ptr<CEIHM_ButtonPopUp> m_pRightsWarning;
    void UpdateLaunch(const SQuestRecord* pQuest);
    CButtonListInventory* m_apRewards[QuestPanel::kRewardEntries] = {};
    GlyphCode m_aRewardLabels[QuestPanel::kRewardEntries][64] = {};
    GlyphCode m_aJoinNames[kMaxJoins][64] = {};
    int32_t m_anJoinOwners[kMaxJoins] = {};
    int32_t m_anJoinLevels[kMaxJoins] = {};
    GlyphCode m_aLaunchCaption[32] = {};
    GlyphCode m_aBackCaption[32] = {};
    GlyphCode m_aRaiseCaption[4] = {};
    GlyphCode m_aLowerCaption[4] = {};
};
