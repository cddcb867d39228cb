#pragma once
// CMenuCampObjectives (menu index 28): the camp's current objectives, a right-aligned list over the game.
// An objective of the game data ("QuestsIntraCamp") shows while the first player has its finished quest
// (in progress or completed; none named: always) and has not its not-finished quest (none named: never
// blocks). The HUD and the feed place themselves under the list's bottom. Main thread only.
#include <cstdint>
#include <memory>

#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CMenuCampObjectives final : public CGameMenu
{
public:
    static constexpr int32_t kMenuIndex = kMenuCampObjectives;
    static constexpr int32_t kMaxLines = 64;
    static constexpr float kRightEdge = 1881.6f;
    static constexpr float kTopOnePlayer = 54.0f, kTopSplit = 324.0f;
    static constexpr float kTextSize = 25.0f;

    // The first player's state of a quest (0 known, 1 in progress, 2 completed, -1 unknown).
    using QuestStateSource = int32_t (*)(uint32_t nQuestId);
    static QuestStateSource SetQuestStateSource(QuestStateSource pfnSource);

    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuCampObjectives>(); }
    static CMenuCampObjectives* Get();
    bool IsBlocking() const override { return false; }

    void Open() override;
    void DrawMain() override;

    // The text ids of the objectives shown now, in game-data order; their number (at most nCapacity).
    static int32_t CollectShown(int32_t* pTextIds, int32_t nCapacity);
    // The design y below the last line drawn; 0 before any.
    float GetListBottom() const { return m_fListBottom; }

private:
    float m_fListBottom = 0.0f;
};
