#pragma once
// The game-over screen (menu index 44): it covers the game when the party is dead, shows the penalties
// (in the camp the experience lost and the difficulty's percent, elsewhere the quest's experience
// penalty; an Elite quest adds its own lines), waits for any confirmation, fades to black and brings the
// players back: in the camp beside the building nearest the first player, elsewhere at a spawn point of
// the level; an Elite quest outside the camp sends the party back to the camp instead. The player
// character pushes it; what it asks of the game (the penalties, the return, the fades) goes through the
// hooks the application shell installs. Main thread only.
#include <cstdint>
#include <memory>

#include "ui/framework/drawing/MenuSpriteTable.h"
#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CMenuGameOver final : public CGameMenu
{
public:
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuGameOver>(); }
    static CMenuGameOver* Get();
    static constexpr int32_t kMenuIndex = kMenuGameOver;
    static constexpr int32_t kCodeContinue = 0;
    static constexpr float kTransitionTime = 1.5f;   // seconds, opening and closing

    static constexpr uint32_t kTextColour = 0xFF808080u;
    static constexpr float kTitleSize = 80.0f;
    static constexpr float kTextSize = 30.0f;
    static constexpr int32_t kTitleText = 0x10200D6;
    static constexpr float kTitleY = 400.0f;
    static constexpr int32_t kCampPenaltyText = 0x102007C;   // + " -%d%%" of the difficulty's penalty
    static constexpr int32_t kCampLostText = 0x102007D;      // + " %d" experience lost
    static constexpr int32_t kQuestPenaltyText = 0x102007B;  // + " -%d%%" of the quest's penalty
    static constexpr float kPenaltyY = 530.0f;
    static constexpr float kLostY = 560.0f;
    static constexpr int32_t kEliteIcon = 0x103E7;
    static constexpr float kEliteIconY = 320.0f;
    static constexpr int32_t kEliteText = 0x1024D08;
    static constexpr int32_t kEliteText2 = 0x1024D09;
    static constexpr float kEliteTextY = 648.0f;
    static constexpr int32_t kCornerShade = MenuSprites::kCornerShade;
    static constexpr float kShadeAlpha = 150.0f;             // the dark overlay's alpha at full strength
    static constexpr int32_t kLineCapacity = 256;            // glyphs of a penalty line

    // What the screen asks of the game; a null hook is skipped (and reads as 0 / false).
    struct SShellHooks
    {
        // The game-over effect at a strength 0..1.
        void (*pfnSpawnFx)(float fStrength) = nullptr;
        // The experience the first local player lost at its death.
        int32_t (*pfnGetLostExperience)() = nullptr;
        // The level is the camp (kind 1).
        bool (*pfnIsCampLevel)() = nullptr;
        // The running raid's quest has the Elite flag.
        bool (*pfnIsEliteQuest)() = nullptr;
        // The camp's death penalty percent for the difficulty.
        int32_t (*pfnGetCampPenaltyPercent)() = nullptr;
        // The party's quest experience penalty percent.
        int32_t (*pfnGetQuestPenaltyPercent)() = nullptr;
        void (*pfnDrawBlackScreen)() = nullptr;
        // Back to the camp after an Elite quest; false when the session could not start.
        bool (*pfnReturnToCamp)() = nullptr;
        // The local players revived at the return point (the camp's building or a spawn point), the
        // camera recentred and the picture faded in from black.
        void (*pfnReturnPlayers)() = nullptr;
    };
    static SShellHooks SetShellHooks(const SShellHooks& hooks);

    CMenuGameOver();
    void Open() override;
    void Update(float dt) override;
    void OnClosed() override;
    void DrawMain() override;
    int32_t GetLostExperience() const { return m_nLostExperience; }

    // The penalty lines the screen shows now (empty when none), as 8-bit text after the caption: for the
    // tests and the log.
    static void FormatPercent(char* pOut, size_t nSize, int32_t nPercent);

private:
    void DrawLine(float y, int32_t nTextId, const char* pSuffix, uint32_t nFont, float fSize);
    int32_t m_nLostExperience = 0;
};
