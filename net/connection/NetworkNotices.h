#pragma once
// The on-screen network error notices: the last three socket errors, each shown for 20 s at the bottom of
// the screen, the newest on the last line. A text wider than 1,000 at font size 30 is drawn smaller, down
// to 19.5, and scrolls when it is still too wide. Main thread only.
#include <cstdint>
#include <functional>

namespace Network
{
struct SNetworkNotice
{
    uint32_t nCode = 0; // 0: empty
    char sText[256] = {};
    float fTimeLeft = -1.0f;  // seconds
    float fFontSize = 30.0f;
    float fWidth = 0.0f;
    bool bScrolling = false;
    float fScroll = 0.0f;
};

constexpr int kNetworkNoticeSlots = 3;
constexpr float kNetworkNoticeSeconds = 20.0f;
constexpr float kNetworkNoticeFontSize = 30.0f;
constexpr float kNetworkNoticeMinFontSize = 20.0f;
constexpr float kNetworkNoticeSizeStep = 1.5f; // 5 % of 30
constexpr float kNetworkNoticeMaxWidth = 1000.0f;
constexpr uint32_t kNetworkNoticeColour = 0xFF00A5FF;

// How wide a text is at a font size, and how a notice line is drawn (the shell installs both; without a
// measure, 0.5 of the size per character; without a drawer nothing is drawn).
using NoticeMeasure = std::function<float(const char* pText, float fSize)>;
using NoticeDraw = std::function<void(const char* pText, float fX, float fY, float fSize, uint32_t nColour)>;
void SetNetworkNoticeRenderer(const NoticeMeasure& measure, const NoticeDraw& draw);

// Takes the socket manager's last error (and clears it), ages the notices and draws them.
void UpdateNetworkNotices(float fSeconds);
// The same with an error code given (0: none); the socket path calls it.
void UpdateNetworkNoticesWithError(float fSeconds, int32_t nError);
const SNetworkNotice& GetNetworkNotice(int nSlot);
int GetNewestNetworkNotice();
void ResetNetworkNotices();
} // namespace Network
