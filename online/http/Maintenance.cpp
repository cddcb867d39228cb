/*
 * Runs two countdowns, to the start and to the end of a maintenance, and tells the player about
 * the first. SendTimes packs the times into an owner event, OnOwnerEvent checks and stores them,
 * and Update lowers them by the frame's seconds and decides when a notice is due. The shell
 * pointer falls back to a do-nothing object, so Update can call it without a null test.
 */
#include "online/http/Maintenance.h"

#include "engine/foundation/debug/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// No screens (a tool, a test without them): no text, no feed, no pop-up; the countdown still runs.
class CNoMaintenanceShell final : public IMaintenanceShell
{
public:
    const GlyphCode* GetText(int32_t) const override { return nullptr; }
    bool IsNotificationFeedOn() const override { return false; }
    void PostNotification(const GlyphCode*, int32_t) override {}
    void OpenStartMenuPopup(int32_t) override {}
};
CNoMaintenanceShell s_NoShell;
IMaintenanceShell* s_pShell = &s_NoShell; // main thread
} // namespace

CMaintenance::CMaintenance() = default;

CMaintenance& CMaintenance::Get()
{
    static CMaintenance s_Maintenance; // main thread
    // A static initialiser runs once, so the listener is added on the first call and not again.
    static const bool s_bListening = Network::CNetworkOwnerEvent::Get().AddListener(&s_Maintenance);
    (void)s_bListening;
    return s_Maintenance;
}

IMaintenanceShell* CMaintenance::SetShell(IMaintenanceShell* pShell)
{
    // The built-in shell is answered as null, so passing the result back to SetShell restores the
    // former state in either case.
    IMaintenanceShell* pPrevious = s_pShell == &s_NoShell ? nullptr : s_pShell;
    s_pShell = pShell ? pShell : &s_NoShell;
    return pPrevious;
}

void CMaintenance::Reset()
{
    m_fLastNotice = m_fStart = m_fEnd = 0.0f;
}

void CMaintenance::OnOwnerEvent(int32_t nEventId, const void* pData, int32_t nLength)
{
    // The low 16 bits decide: 0x10156 counts as 342 (0x156) too.
    if (uint16_t(nEventId) != kEventId)
        return;
    if (!pData || nLength < kPayloadBytes)
    {
        LogPrintf("Maintenance: event of %d bytes refused (the two times take %d)\n", nLength, kPayloadBytes);
        return;
    }
    float fStart = 0.0f, fEnd = 0.0f;
    std::memcpy(&fStart, pData, 4);
    std::memcpy(&fEnd, static_cast<const uint8_t*>(pData) + 4, 4);
    // Both times are checked before either is stored, so a refused event leaves the running
    // countdowns alone.
    if (!std::isfinite(fStart) || !std::isfinite(fEnd) || fStart < 0.0f || fEnd < 0.0f)
    {
        LogPrintf("Maintenance: times start(%f) end(%f) refused\n", double(fStart), double(fEnd));
        return;
    }
    m_fStart = fStart;
    m_fEnd = fEnd;
    DebugPrintf("Maintenance time: start(%f) end(%f)\n", double(fStart), double(fEnd));
    LogPrintf("Maintenance time: start(%f) end(%f)\n", double(fStart), double(fEnd));
}

bool CMaintenance::SendTimes(float fStart, float fEnd)
{
    Get(); // listening before the event is raised
    uint8_t aPayload[kPayloadBytes];
    std::memcpy(aPayload, &fStart, 4);
    std::memcpy(aPayload + 4, &fEnd, 4);
    return Network::CNetworkOwnerEvent::Get().Send(kEventId, aPayload, kPayloadBytes);
}

void CMaintenance::ResetNotices()
{
    // Zero means no notice yet, so Update posts at once if a start is still ahead.
    m_fLastNotice = 0.0f;
    m_fEnd = 0.0f;
}

void CMaintenance::FormatTime(const GlyphCode* pText, float fSeconds, GlyphCode* pDest, size_t nCapacity)
{
    if (!pDest || nCapacity == 0)
        return;
    size_t n = 0;
    // Stops one glyph early to keep room for the terminator, which the time text then overwrites.
    for (; pText && pText[n] != kGlyphEnd && n + 1 < nCapacity; ++n)
        pDest[n] = pText[n];
    pDest[n] = kGlyphEnd;
    TextToGlyphs(pDest + n, FormatTimeText(fSeconds).c_str(), nCapacity - n);
}

std::string CMaintenance::FormatTimeText(float fSeconds)
{
    // Whole seconds first: 119.7 s reads 00h02:00, never 00h01:60; a start already passed (or a time that
    // is not a number) reads 00h00:00, never a negative hour.
    const double fWhole = std::isfinite(fSeconds) && fSeconds > 0.0f ? std::min(std::round(double(fSeconds)), 359999.0) : 0.0;
    // 3725 s gives 1 h, then 125 / 60 = 2 min, then 5 s: 01h02:05. The cap of 359999 s is
    // 99h59:59, so the hours stay at two digits.
    const int nTotal = int(fWhole);
    const int nHours = nTotal / 3600;
    const int nMinutes = (nTotal - nHours * 3600) / 60;
    const int nRest = nTotal - nHours * 3600 - nMinutes * 60;
    char aTime[48];
    std::snprintf(aTime, sizeof(aTime), " %02dh%02d:%02d", nHours, nMinutes, nRest);
    return aTime;
}

void CMaintenance::Update(float fSeconds)
{
    if (m_fEnd > 0.0f)
        m_fEnd -= fSeconds;
    if (m_fStart <= 0.0f)
        return;
    m_fStart -= fSeconds;
    // Reached once per start, as the next frame returns above. The code below still runs, so a
    // closing notice can follow; FormatTime shows its negative time as 00h00:00.
    if (m_fStart <= 0.0f)
    {
        LogPrintf("Maintenance: the maintenance begins\n");
        s_pShell->OpenStartMenuPopup(kPopupTextId);
    }
    const float L = m_fLastNotice, S = m_fStart;
    // The first notice skips the gap. Under 3 s the gap outweighs the two-thirds rule: after a
    // notice at 2 s that mark is 1.33 s, but nothing is posted before 1 s.
    if (L != 0.0f && L - S < kMinNoticeGap)
        return;
    // After a notice at 90 s this holds the next one back until about 60 s, then about 40 s.
    if (S < kRiseFactor * L && S > kFallFactor * L)
        return;
    if (!s_pShell->IsNotificationFeedOn())
        return; // tried again next frame
    GlyphCode aText[kTextCapacity];
    FormatTime(s_pShell->GetText(kNoticeTextId), S, aText, kTextCapacity);
    s_pShell->PostNotification(aText, kNoticeKind);
    LogPrintf("Maintenance: notice at %.0f s before the start\n", double(S));
    m_fLastNotice = S;
}
