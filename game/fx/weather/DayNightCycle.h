#pragma once
// The day-and-night clock of a level: the clock runs with the effect delta time from the start hour (one
// in-game day per day length of game time), the hour adds the developer and game offsets; night factors
// for ramps around the dawn and dusk hours, IsNight; the clock packet the peers exchange and the camp save's
// "nightDayInfo" (the clock is taken from a peer or a save once a level); and the frame's lighting step
// (DayNightLighting.h) that publishes the distance fog and the two ambient colours to the effects
// (engine/render/effects/EffectEnvironment.h). One per level, made and freed by the effect manager. Main
// thread.
#include <cstdint>

namespace tinyxml2
{
class XMLDocument;
class XMLElement;
} // namespace tinyxml2

class CDayNightCycle
{
public:
    // The level's cycle: null outside a level. The effect manager makes one per level (Create frees the
    // previous one) and frees it at the close (Destroy).
    static CDayNightCycle* Get();
    static CDayNightCycle* Create();
    static void Destroy();

    // The day length and start hour from the tuning file (values 2 and 3) when it gives usable ones; in
    // developer mode the developer offset is the debug menu's "Decalage Heure" (withdrawn with the cycle).
    CDayNightCycle();
    ~CDayNightCycle();
    static constexpr int kTimeBackScanCode = 0x1E;    // held in developer mode: the hour goes back
    static constexpr int kTimeForwardScanCode = 0x1F; // held: the hour goes forward (wins over back)
    static constexpr float kTimeKeyHoursPerSecond = 3.0f;
    static constexpr int32_t kClockEvent = 175;
    // The start hour and the offsets a save or a peer may give, in hours.
    static constexpr float kSavedHourMin = -24.0f;
    static constexpr float kSavedHourMax = 48.0f;
    // The hour that lights an underground level until a developer changes it (the debug menu's
    // "Underground Time x1" and "Underground Time x0.1").
    static constexpr float kUndergroundStartHour = 2.7f;
    // The underground hour as the last frame used it (process-wide; a level load keeps it), and a
    // developer's change of it (brought within the day at its next use; a value that is not finite is the
    // start hour again).
    static float GetUndergroundHour();
    static void SetUndergroundHour(float fHour);

    // The night factor with ramps of |fWidth| hours at the dawn and dusk hours: outside the day hours with
    // fWidth > 0, inside them with fWidth < 0; 0 by day, 1 at night. nFlag changes nothing. 0 without a
    // cycle.
    static float GetNightFactor(const CDayNightCycle* pCycle, float fWidth, int32_t nFlag);
    // The same factors of an hour between given day start and end hours, for a copy of the cycle's hours.
    static float NightFactorOfHour(float fHour, float fDayStart, float fDayEnd, float fWidth);
    static float NightFactorInsideOfHour(float fHour, float fDayStart, float fDayEnd, float fWidth);
    // Ramps of fWidth hours centred on the dawn and dusk hours.
    static float GetNightFactorInside(const CDayNightCycle* pCycle, float fWidth);
    // Ramps of fWidth hours ending at dawn + fWidth and starting at dusk - fWidth.
    static float GetNightFactorShrunk(const CDayNightCycle* pCycle, float fWidth);
    // False strictly between the dawn and dusk hours.
    bool IsNight() const;

    // The hour of the day, 0..24: the clock's share of the day (0 while the clock is stopped) as hours,
    // plus the start hour and both offsets, brought into 0..24 (exactly 24 stays 24).
    float GetHour() const;
    // Publishes the fog and ambient colours (every frame).
    void Update();

    // The raid's "InitialTime" as hours x 100 + minutes: 1830 gives 18.5.
    void SetStartHourHHMM(int32_t nHoursMinutes);
    static float StartHourOfHHMM(int32_t nHoursMinutes);
    // Seconds of game time a day; a length that is not a positive finite number is refused (false, logged)
    // and the previous length stays.
    bool SetDayLength(float fSeconds);
    // One frame of fDt seconds of effect time: the clock runs (wrapping once past the day length); the
    // tuning file's dawn and dusk hours, when it gives them within the day, become the day's hours; and the
    // hour (underground the underground hour instead) lights the level (the weather's cloud darkness dims
    // it), while the session has a player or in the menu level, its fog pushed out of sight underground and
    // while the developer's camera is in use. The hour used goes to the screen log.
    // In developer mode the time keys move the game offset 3 hours a second (kept within 0..24), and each
    // frame they move it the clock packet goes to the peers from the session's first player.
    void Step(float fDt);

    // The clock packet (event 175): the clock, the start hour, the developer and the game offset. Reading
    // applies whatever came before and marks the clock synchronised; a non-finite or negative clock, or an
    // hour that is not finite or outside -24..48, is refused whole (false, logged); a clock past the day
    // length is taken as its share of the day.
    void WriteClockPacket(float* pOut4) const;
    bool ReadClockPacket(const float* p4);
    // The clock packet as event 175 from the session's first player to the session (nothing without one).
    void SendClockToPeers() const;
    // "nightDayInfo" under q (under p when q is null): read once a level, unless a peer's packet came first;
    // a missing element or attribute keeps the values; a clock that is not finite or negative, or an hour out
    // of -24..48, is clamped and logged. The cycle is synchronised after, also without the element.
    void LoadXml(const tinyxml2::XMLElement* p, const tinyxml2::XMLElement* q);
    // Appends "nightDayInfo" to the parent (to the document when null).
    void SaveXml(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* pParent) const;

    float m_fDayLength = 100.0f;     // seconds of game time a day, > 0
    float m_fStartHour = 12.0f;      // the hour at clock 0
    float m_fHourOffset = 0.0f;      // hours, the developer's ("Decalage Heure")
    float m_fHourOffsetGame = 0.0f;  // hours, the developer time keys', shared with the peers
    double m_dClock = 0.0;           // seconds into the day's cycle
    float m_AmbientColor[4] = {};    // the ambient colour of the hour (0..1)
    bool m_bRunning = true;          // the hour runs
    float m_fSpeed = 1.0f;           // on the game time
    bool m_bSynchronised = false;    // the clock came from a peer or the camp save
    float m_SunColor[4] = {};        // the sun's colour as lit (0..1)

    float m_fDayStart = 6.0f;        // dawn hour D (tuning value 0)
    float m_fDayEnd = 20.0f;         // dusk hour K (tuning value 1)
    float m_fFogStart = 2000.0f;     // world units
    float m_fFogEnd = 5000.0f;
    uint8_t m_aFogColour[4] = {173, 196, 255, 128};
    float m_aAmbientColour1[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    float m_aAmbientColour2[4] = {0.1f, 0.1f, 0.1f, 1.0f};
    int32_t m_nUpdates = 0;          // Update calls (tests)
};
