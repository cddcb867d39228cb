/*
 * Shows socket errors as short-lived lines of text. An error taken from the active socket manager
 * fills a slot of a small ring, where its text is shrunk or set scrolling to fit; each update then
 * ages the slots and draws the live ones from oldest to newest. Measuring and drawing go through
 * two callbacks that may be empty.
 */
#include "net/connection/NetworkNotices.h"

#include "net/socket/SocketManager.h"

#include <cstdio>
#include <cstring>

namespace Network
{
namespace
{
SNetworkNotice s_aNotices[kNetworkNoticeSlots]; // main thread
// Starts at the last slot, so the first advance wraps to slot 0.
int s_nNewest = kNetworkNoticeSlots - 1;
NoticeMeasure s_Measure;
NoticeDraw s_Draw;

float Measure(const char* pText, float fSize)
{
    // Without a callback a character counts as half the font size: 10 characters at size 20 give
    // 100.
    return s_Measure ? s_Measure(pText, fSize) : static_cast<float>(std::strlen(pText)) * fSize * 0.5f;
}

void Fill(SNetworkNotice& notice, uint32_t nCode, float fTime)
{
    notice.nCode = nCode;
    // The system's text of the error (strerror_r's GNU form answers a pointer that may not be the buffer).
    char buffer[256] = {};
    const char* pText = strerror_r(static_cast<int>(nCode), buffer, sizeof(buffer));
    std::snprintf(notice.sText, sizeof(notice.sText), "%s", pText ? pText : "");
    notice.fTimeLeft = fTime;
    notice.fFontSize = kNetworkNoticeFontSize;
    notice.fWidth = Measure(notice.sText, notice.fFontSize);
    // Shrinks step by step until the text fits or the minimum size is reached; text still too wide
    // then scrolls.
    while (notice.fWidth > kNetworkNoticeMaxWidth && notice.fFontSize > kNetworkNoticeMinFontSize)
    {
        notice.fFontSize -= kNetworkNoticeSizeStep;
        notice.fWidth = Measure(notice.sText, notice.fFontSize);
    }
    notice.bScrolling = notice.fWidth > kNetworkNoticeMaxWidth;
    notice.fScroll = notice.bScrolling ? -0.5f : 0.0f;
}

bool Draw(SNetworkNotice& notice, float dt, int nLine)
{
    if (notice.fTimeLeft < 0.0f)
        return false;
    if (notice.bScrolling)
    {
        // The position rises by 1 every 20 seconds. For a width of 800, x starts at 1050 (-0.5),
        // falls to -150 (1), then restarts at 1450 (-1).
        notice.fScroll += dt / 20.0f;
        if (notice.fScroll > 1.0f)
            notice.fScroll = -1.0f;
    }
    if (s_Draw)
        s_Draw(notice.sText, 650.0f - notice.fScroll * notice.fWidth, 540.0f + 25.0f * static_cast<float>(nLine),
               notice.fFontSize, kNetworkNoticeColour);
    return true;
}
} // namespace

void SetNetworkNoticeRenderer(const NoticeMeasure& measure, const NoticeDraw& draw)
{
    s_Measure = measure;
    s_Draw = draw;
}

void UpdateNetworkNoticesWithError(float fSeconds, int32_t nError)
{
    if (nError != 0)
    {
        // A repeat of the newest error refreshes its slot instead of adding a line. Expiry zeroes
        // nCode, so the same error later takes a new slot.
        if (static_cast<uint32_t>(nError) != s_aNotices[s_nNewest].nCode)
            s_nNewest = (s_nNewest + 1) % kNetworkNoticeSlots;
        Fill(s_aNotices[s_nNewest], static_cast<uint32_t>(nError), kNetworkNoticeSeconds);
    }
    for (SNetworkNotice& notice : s_aNotices)
    {
        notice.fTimeLeft -= fSeconds;
        if (notice.fTimeLeft < 0.0f)
            notice.nCode = 0;
    }
    int nLine = 0;
    for (int i = 1; i <= kNetworkNoticeSlots; ++i) // oldest to newest
        if (Draw(s_aNotices[(s_nNewest + i) % kNetworkNoticeSlots], fSeconds, nLine))
            ++nLine;
}

void UpdateNetworkNotices(float fSeconds)
{
    ISocketManager& sockets = GetActiveSocketManager();
    const int32_t nError = sockets.GetLastError();
    // Cleared once read, or one failure would renew its notice every frame.
    if (nError != 0)
        sockets.ClearLastError();
    UpdateNetworkNoticesWithError(fSeconds, nError);
}

const SNetworkNotice& GetNetworkNotice(int nSlot)
{
    // An index out of range answers slot 0.
    return s_aNotices[nSlot < 0 || nSlot >= kNetworkNoticeSlots ? 0 : nSlot];
}

int GetNewestNetworkNotice()
{
    return s_nNewest;
}

void ResetNetworkNotices()
{
    for (SNetworkNotice& notice : s_aNotices)
        notice = SNetworkNotice();
    s_nNewest = kNetworkNoticeSlots - 1;
}
} // namespace Network
