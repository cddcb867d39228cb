#pragma once
// CHUDCampAttack: the overlay of an attack on the camp, menu index 56. The camp's attack-building component
// drives it through three entry points: the countdown before an attack, the attack itself (its time left
// and the camp's state) and the result banner. At the start, at the half and at the last quarter of the
// attack, and at its end, the camp's narrator speaks a line ("Voices/<key>.ogg" in music slot 0). It never
// blocks play and has no buttons. Main thread only.
#include <cstdint>
#include <memory>

#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CHUDCampAttack final : public CGameMenu
{
public:
    static constexpr int32_t kMenuIndex = kMenuHudCampAttack;
    static constexpr int32_t kQuestTrackerIndex = 27;

    enum EPhase : int32_t
    {
        e_PhaseNone = 0,
        e_PhaseCountdown = 1,
        e_PhaseAttack = 2,
        e_PhaseResult = 3,
    };
    // Results of an ended attack: 1 and 2 defeats, 3 victory.
    static constexpr int32_t kResultVictory = 3;
    static constexpr double kBannerSeconds = 10.75;

    // The narrator's lines, by number.
    static constexpr const char* kLinePrefix = "TEXT_WDM2_CAMP_ATTACK_BARSK_";
    static constexpr const char* kLineSuffixes[8] = {
        "START_0",
        "FIRST_QUARTER_0",
        "LAST_QUARTER_0",
        "END_VICTORY_GOOD_STATE_0",
        "END_VICTORY_MEDIUM_STATE_0",
        "END_VICTORY_LOW_STATE_0",
        "END_DEFEAT_PV_0",
        "END_DEFEAT_EMITTER_0",
    };
    static constexpr int32_t kLineStart = 0;
    static constexpr int32_t kLineHalf = 1;
    static constexpr int32_t kLineLastQuarter = 2;
    static constexpr int32_t kLineVictoryGood = 3;
    static constexpr int32_t kLineVictoryMedium = 4;
    static constexpr int32_t kLineVictoryLow = 5;
    static constexpr int32_t kLineDefeatCamp = 6;
    static constexpr int32_t kLineDefeatEmitter = 7;
    static constexpr int32_t kKeyCapacity = 128;

    // Sounds.
    static constexpr int32_t kSoundAttackStart = 549;
    static constexpr int32_t kSoundAttackEnd = 548;
    static constexpr int32_t kSoundVictory = 345;
    static constexpr int32_t kSoundDefeat = 346;
    static constexpr int32_t kSoundBannerEnd = 545;

    // Drawing (1920 x 1080 design).
    static constexpr int32_t kTextAttackComing = 0x10235BF;
    static constexpr int32_t kTextTimeLeft = 0x1022FC1;
    static constexpr int32_t kTextEmitterStates[6] = {0x10235F0, 0x10235F1, 0x10235F2,
                                                      0x10235F3, 0x10235F4, 0x10235F5};
    // The result banner's two texts (the first, then the second) of results 1 to 3.
    static constexpr int32_t kTextResults[3][2] = {{0x10235B4, 0x10235B3}, {0x10235B4, 0x10235B2}, {0x1024B17, 0x10235B5}};
    static constexpr float kTextSize = 25.0f;
    static constexpr uint32_t kCountdownColour = 0xAF808080u;
    static constexpr uint32_t kAttackColour = 0xB9808080u;
    static constexpr uint32_t kAlertColour = 0xB9800000u;
    static constexpr uint32_t kShadowColour = 0xFF000000u;
    static constexpr float kBarX = 810.0f, kBarY = 66.0f, kBarWidth = 300.0f, kBarHeight = 15.0f;
    static constexpr float kFillInset = 4.0f, kFillHeight = 7.0f;
    static constexpr uint32_t kBarBackColour = 0x80000000u;
    static constexpr float kLowCampShare = 0.3f; // the bar turns red below it
    static constexpr uint32_t kCampIcon = 0x103F8u;
    static constexpr uint32_t kEmitterIcon = 0x103F9u;

    // The camp's state as the attack-building component reports it.
    struct SCampState
    {
        float fCampRatio = 0.0f;    // life of the buildings over their maximum (0 without maximum)
        float fEmitterRatio = 0.0f; // the emitter's life ratio (0 without emitter)
    };
    // What the overlay asks of the shell; a null hook is skipped.
    struct SShellHooks
    {
        double (*pfnNow)() = nullptr;                   // the game clock, seconds
        void (*pfnPlayVoice)(const char* pPath) = nullptr; // a voice file played in music slot 0
        bool (*pfnGetCampState)(SCampState& state) = nullptr;
        int32_t (*pfnRandomDigit)() = nullptr;          // 1..3 (RandomRange(1, 4)); 1 without it
    };
    static SShellHooks SetShellHooks(const SShellHooks& hooks);

    CHUDCampAttack();
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CHUDCampAttack>(); }
    // The overlay in slot 56 of the process-wide registry; null without one.
    static CHUDCampAttack* Get();

    void StartCountdown(double dEndTime);
    void StartAttack(double dEndTime);
    // Result 1 or 2 (defeats) or 3 (victory); any other is refused with a log line.
    void EndAttack(int32_t nResult);

    // The narrator's line (0-7): its key with a digit 1-3, played from "Voices/<key>.ogg". A key holding
    // '/', '\' or ".." plays nothing (one log line). False when nothing was played.
    bool PlayNarratorLine(int32_t nLine);
    // The file of a key ("Voices/<key>.ogg"); false (nothing written) for a key that leaves the folder or
    // does not fit.
    static bool MakeVoicePath(const char* pKey, char* pPath, int32_t nCapacity);
    // The camp share: the part of the camp's life above one half, 0-1.
    static float CampShare(float fCampRatio);
    // The emitter's state text by its life ratio.
    static int32_t EmitterStateText(float fEmitterRatio);
    // " %02d:%02d" of the seconds left, never below 00:00.
    static void FormatTimeLeft(double dSecondsLeft, char* pOut, int32_t nCapacity);

    void Open() override;
    void Update(float dt) override;
    void DrawMain() override;
    bool IsBlocking() const override { return false; }

    int32_t GetPhase() const { return m_nPhase; }
    int32_t GetResult() const { return m_nResult; }
    double GetEndTime() const { return m_dEndTime; }
    float GetCampRatio() const { return m_fCampRatio; }
    void SetCampRatio(float f) { m_fCampRatio = f; }

private:
    double Now() const;
    void DrawTimeLeft(float y, double dSecondsLeft, uint32_t nColour) const;
    void DrawAttack(double dNow);

    int32_t m_nPhase = e_PhaseNone;
    int32_t m_nResult = 0;
    double m_dDuration = 0.0;
    double m_dEndTime = 0.0;
    bool m_bHalfLinePlayed = false;
    bool m_bQuarterLinePlayed = false;
    float m_fCampRatio = -1.0f;
};
