#pragma once
// CMaintenance: a planned maintenance of the game's web services. The cloud-save client announces its
// times (SendTimes), which travel to every peer as owner event 342 (two floats: seconds until the start,
// seconds until the end). Each frame the countdowns run down; while the start is ahead an in-game notice of
// the time left is posted at once, then each time the time left has fallen to two thirds of its value at the
// last notice (or risen above 1.25 times it when new times arrive), never more than once a second, and only
// while the notification feed (menu 45) is on the menu stack; when the start is reached the start-menu
// pop-up opens.
//
// What it needs of the screens (texts, the feed, the pop-up) comes through IMaintenanceShell, installed by
// the application; without one nothing is posted. Main thread only.
#include <cstdint>
#include <string>

#include "engine/foundation/text/GlyphText.h"
#include "net/object/NetworkOwnerEvent.h"

class IMaintenanceShell
{
public:
    virtual ~IMaintenanceShell() = default;
    // The text of a text id; null when there is none.
    virtual const GlyphCode* GetText(int32_t nTextId) const = 0;
    virtual bool IsNotificationFeedOn() const = 0;
    // An in-game notification of that kind.
    virtual void PostNotification(const GlyphCode* pText, int32_t nKind) = 0;
    // The start-menu pop-up with that text id, no completion callback.
    virtual void OpenStartMenuPopup(int32_t nTextId) = 0;
};

class CMaintenance final : public Network::CNetworkOwnerEvent::IListener
{
public:
    static constexpr int32_t kEventId = 342;
    static constexpr int32_t kNoticeTextId = 0x10245DA;
    static constexpr int32_t kPopupTextId = -2;
    static constexpr int32_t kNoticeKind = 2;
    static constexpr int32_t kPayloadBytes = 8;
    static constexpr float kMinNoticeGap = 1.0f;       // seconds of countdown between two notices
    static constexpr float kRiseFactor = 1.25f;
    static constexpr float kFallFactor = 2.0f / 3.0f;
    static constexpr int32_t kTextCapacity = 128;

    CMaintenance();
    // The process's instance (it listens to the owner event from its first use).
    static CMaintenance& Get();
    static IMaintenanceShell* SetShell(IMaintenanceShell* pShell);

    // Owner event 342: the two countdowns. Another id is ignored; a payload shorter than 8 bytes, or a
    // countdown that is not finite or negative, is refused (logged).
    void OnOwnerEvent(int32_t nEventId, const void* pData, int32_t nLength) override;
    // Raises owner event 342 with the times (seconds): every peer's maintenance hears it, this one at once.
    bool SendTimes(float fStart, float fEnd);
    void Update(float fSeconds);
    // After a level change into the menu state: the notice schedule starts again (the start stays).
    void ResetNotices();
    float GetTimeToEnd() const { return m_fEnd; }
    float GetTimeToStart() const { return m_fStart; }
    float GetLastNoticeTime() const { return m_fLastNotice; }
    // The text of the id followed by " %02dh%02d:%02.0f" (hours, minutes, seconds of fSeconds), in glyphs.
    static void FormatTime(const GlyphCode* pText, float fSeconds, GlyphCode* pDest, size_t nCapacity);
    // The time part alone, 8-bit.
    static std::string FormatTimeText(float fSeconds);
    // Tests: the countdowns and the notice time as at construction.
    void Reset();

private:
    float m_fLastNotice = 0.0f; // seconds to the start at the last notice; 0 none yet
    float m_fStart = 0.0f;      // seconds until the start; at most 0: none
    float m_fEnd = 0.0f;        // seconds until the end
};
