#pragma once
// The player's melee-attack input as the combo code reads it: the presses and releases of the input with
// their game-clock times (at most 256 since the last clear), the reset points of the combo timer, and where
// the weapon was at each press. Press n is the n-th press event; releases are not counted. Main thread.
#include <cstdint>

#include "engine/scene/world/SceneVector.h"
#include "game/player/character/PadGoals.h"

class CPersoWeaponTracker;

class CAttackButtonHistory
{
public:
    static constexpr int32_t kMaxEvents = 256;
    static constexpr float kTapTime = 0.2f;       // seconds: a press held at most this long is a tap
    static constexpr float kWeaponPointAlong = 0.6f;
    // The development time line of the presses, on the 1920 x 1080 reference screen.
    static constexpr float kTimelineScreenWidth = 1920.0f;  // pixels
    static constexpr float kTimelineScreenHeight = 1080.0f; // pixels
    static constexpr float kTimelineY = 960.0f;             // pixels from the top: the grey line
    static constexpr float kTimelinePixelsPerSecond = 480.0f;
    static constexpr float kTimelineHalfSecondTick = 15.0f; // pixels tall
    static constexpr float kTimelineSecondTick = 30.0f;
    static constexpr float kTimelinePressMark = 50.0f;
    static constexpr uint32_t kTimelineGrey = 0xFF808080u;
    static constexpr uint32_t kTimelineTapColour = 0xFFFF0000u;  // red
    static constexpr uint32_t kTimelineHoldColour = 0xFF000080u; // dark blue
    enum EKind : int32_t
    {
        e_Press = 0,
        e_Release = 1,
    };
    enum EPressType : int32_t
    {
        e_PressNone = 0,
        e_PressTap = 1,
        e_PressHold = 2,
    };

    CAttackButtonHistory() = default;
    void Bind(int32_t nPad, const CPersoWeaponTracker* pWeapon);
    void Clear() { m_nCount = 0; }
    // Appends an event of that kind at the current game-clock time; nothing when full. A release as the
    // first event is not kept.
    void AddEvent(int32_t nKind);
    // The frame's presses and releases of the attack input, and the weapon's point at the last press.
    void Update();
    // Marks press n as a reset point; its event index, or the number of presses when there is no press n.
    int32_t SetResetPoint(int32_t nPress);
    // The weapon point of press n; false (the output untouched) when there is no press n.
    bool GetPressPoint(int32_t nPress, SVec3* pOut) const;
    int32_t GetPressType(int32_t nPress) const;
    // Seconds from the start, or from the last reset point before it, to press n; -1e10 without press n.
    float GetPressTime(int32_t nPress) const;
    float GetLastEventTime() const;
    bool HasPendingPress() const;
    int32_t GetEventCount() const { return m_nCount; }
    // The development display: while it is on, each Update draws the presses on a time line (a grey line
    // with ticks every half second; per press a mark at its start and its end and a bar between them, red
    // for a tap, dark blue for a hold). Process-wide switch, main thread.
    static void SetTimelineDisplay(bool bOn) { s_bTimeline = bOn; }
    static bool IsTimelineDisplay() { return s_bTimeline; }
    void DrawTimeline() const;
    int32_t GetPressCount() const;

private:
    struct SEvent
    {
        float fTime = 0.0f;
        uint8_t bResetPoint = 0;
        int32_t nKind = e_Press;
        SVec3 vWeaponPoint;
    };
    // The event index of press n, -1 when there is none.
    int32_t FindPress(int32_t nPress) const;
    // The time of the first release after event i, or the clock's time when there is none.
    float PressEndTime(int32_t i) const;
    // The weapon's point stored in the last press.
    void StoreWeaponPoint();

    SEvent m_aEvents[kMaxEvents];
    int32_t m_nCount = 0;
    float m_fStartTime = 0.0f;
    int32_t m_nPad = -1;
    const CPersoWeaponTracker* m_pWeapon = nullptr; // not owned
    static inline bool s_bTimeline = false;          // main thread
};
