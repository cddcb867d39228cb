/*
 * Creates, presents and destroys the game's display on the main thread. Creation takes the size
 * and window mode from the general settings and registers the display with SetDisplay; destruction
 * withdraws that. Presenting counts frames and paces the caller by the clock.
 */
#include "app/GameDisplay.h"

#include "app/GeneralConfig.h"
#include "engine/render/Display.h"
#include "platform/CallTrace.h"

#include <chrono>
#include <thread>

namespace
{
bool s_bFailCreation = false; // main thread
int s_nPresents = 0;          // main thread
} // namespace

CDisplay* CreateGameDisplay(void* pWindow)
{
    TraceCall("CreateGameDisplay");
    (void)pWindow;
    if (s_bFailCreation)
        return nullptr;
    const SGeneralSettings& settings = GetGeneralSettings();
    CDisplay* pDisplay = new CDisplay();
    // A width or height of zero or less in the settings falls back to 1280 by 720.
    pDisplay->m_nBackBufferWidth = settings.m_aEntries[e_SettingWidth] > 0 ? settings.m_aEntries[e_SettingWidth] : 1280;
    pDisplay->m_nBackBufferHeight = settings.m_aEntries[e_SettingHeight] > 0 ? settings.m_aEntries[e_SettingHeight] : 720;
    pDisplay->m_bFullScreen.store(settings.m_aEntries[e_SettingWindowed] == 0);
    SetDisplay(pDisplay);
    return pDisplay;
}

void DestroyGameDisplay(CDisplay* pDisplay)
{
    if (!pDisplay)
        return;
    // Another display may be registered by now, and its registration must stay.
    if (GetDisplay() == pDisplay)
        SetDisplay(nullptr);
    delete pDisplay;
}

void PresentGameDisplay(CDisplay* pDisplay, int nSyncInterval)
{
    if (!pDisplay)
        return;
    ++s_nPresents;
    if (nSyncInterval > 0)
    {
        using namespace std::chrono;
        // Sleeps to the next multiple of 1/60 s: at 40 ms, 40 / 16.67 gives 2, so it wakes at
        // period 3, 50 ms. A larger interval waits no longer.
        const auto period = duration_cast<steady_clock::duration>(duration<double>(1.0 / 60.0));
        const auto now = steady_clock::now().time_since_epoch();
        std::this_thread::sleep_until(steady_clock::time_point((now / period + 1) * period));
    }
}

int GetPresentCount()
{
    return s_nPresents;
}

void SetGameDisplayCreationFails(bool bFail)
{
    s_bFailCreation = bFail;
}
