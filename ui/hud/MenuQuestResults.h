#pragma once
// The quest results (menu index 26): when a quest ends during a raid the quest tracker opens it with a copy
// of its state. It shows the description, which objectives were completed, the rewards earned and the
// experience: the base (the completed objectives' experience times the level's reward factor), the
// factor, the players' penalty and the final amount. Continue takes the party back to the camp; once the
// session change is accepted, GrantRewards gives every active local player the experience (event 309),
// each earned reward (295), the quest's result (310) and the tutorial of a finished quest. An AutoEnd
// quest grants at once without showing the screen. Main thread only.
#include <cstdint>
#include <memory>

#include "game/entities/quests/QuestTracker.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/hud/QuestPanelDraw.h"
#include "game/entities/session/MenuIds.h"

class CButtonMenu;
class CButtonSprite;
class CButtonListInventory;

class CMenuQuestResults final : public CGameMenu
{
public:
    static constexpr int32_t kMenuIndex = kMenuQuestResults;
    static constexpr int32_t kMatrixDescription = 2, kMatrixObjectives = 3;
    static constexpr int32_t kCodeContinue = 0;
    static constexpr int32_t kCodeClose = 1;
    static constexpr int32_t kCodeElite = 4;
    static constexpr int32_t kStateSucceeded = 2;
    static constexpr int32_t kObjectiveDone = 2;
    static constexpr int16_t kReasonQuest = 17;
    static constexpr float kThreatWindow = 60.0f; // seconds around the success while threats hide continue
    static constexpr float kThreatRange = 1500.0f; // world units: an NPC this near targeting a local player
    static constexpr int32_t kQuestStateEnded = 3;
    static constexpr int32_t kCodeRewards = 5;
    static constexpr int32_t kRewardEntries = QuestPanel::kRewardEntries;
    static constexpr int32_t kTextContinue = 0x10231B0, kTextContinueFailed = 0x10200CF, kTextClose = 0x10200BC;

    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuQuestResults>(); }
    static CMenuQuestResults* Get();
    CMenuQuestResults();

    // The tracker's result (the screen pushed first): its player's entity, the quest (-1 keeps the last),
    // mode 0 (continue shown) or 1, a copy of its state.
    void SetResult(int32_t nEntityId, int32_t nQuestIndex, int32_t nMode, const SQuestTrackerState& state);
    // Grants the shown result to the active local players; nothing once cleared or for a failed quest.
    static void GrantRewards();

    // The completed objectives' experience times the loaded level's reward factor; 0 unless succeeded.
    int32_t GetBaseExperience() const;
    // The base less the players' penalty (0..100 %), in integers.
    int32_t GetFinalExperience() const;
    // The final experience from a base and a penalty percentage (clamped to 0..100).
    static int32_t ApplyPenalty(int32_t nBase, int32_t nPercent);
    // The penalty line's percentage: (1 - final / base) x 100, 0 without base experience.
    static float PenaltyShown(int32_t nBase, int32_t nFinal);

    int32_t GetQuestIndex() const { return m_nQuestIndex; }
    int32_t GetMode() const { return m_nMode; }
    bool IsContinueShown() const;
    // The Elite badge (shown for an Elite quest) and the reward list's entries (shown for the rewards earned).
    const CButtonSprite* GetEliteBadge() const { return m_pElite; }
    const CButtonListInventory* GetRewardEntry(int32_t n) const
    {
        return n >= 0 && n < kRewardEntries ? m_apRewards[n] : nullptr;
    }
    // Whether an NPC within kThreatRange of an active local player targets that player.
    static bool IsLocalPartyThreatened();
    // Whether a listed character in play within kThreatRange of the point targets the network id.
    static bool IsTargetedNear(int32_t nNetworkId, const float* pPoint3);
    // The continue button's rule: hidden while the party is threatened within kThreatWindow seconds of the
    // success (either way), unless the quest has ended; shown otherwise.
    static bool ShowsContinue(int32_t nResultState, float fNow, float fSuccessTime, bool bThreatened);

    void Open() override;
    void Update(float dt) override;
    void SelectMenu(int32_t nCode) override;
    void OnCloseStart(float fTime) override;
    void OnClosed() override;
    void ClearData() override;
    void DrawMain() override;

private:
    const SQuestRecord* Quest() const;
    int32_t ObjectiveState(int32_t nObjective) const;
    // The reward entries of the earned rewards (entry k for the quest's reward k), the others hidden.
    void FillRewardList();

    int32_t m_nDescriptionLines = 0;
    int32_t m_nResultState = 0;
    int32_t m_nRequestEntity = -1;
    int32_t m_nQuestIndex = -1;
    int32_t m_nMode = 1;
    SQuestTrackerState m_State{};
    CButtonMenu* m_pContinue = nullptr;
    CButtonMenu* m_pClose = nullptr;
    CButtonSprite* m_pElite = nullptr;
    CButtonListInventory* m_apRewards[kRewardEntries] = {};
    GlyphCode m_aRewardLabels[kRewardEntries][64] = {};
    GlyphCode m_aContinueCaption[32] = {};
    GlyphCode m_aCloseCaption[32] = {};
};
