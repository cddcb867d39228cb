/*
 * Makes the game's display from the settings, hands it the keyboard each frame for the full-screen
 * switch, and saves a last picture before destroying it. The failure switch, the picture's path
 * and the key table are file-wide and have no lock, which is why calls must stay on one thread.
 * The path has to be set before the display is destroyed, since the picture is taken from the
 * living object.
 */
#include "app/frame/GameDisplay.h"

#include "engine/foundation/settings/GeneralConfig.h"
#include "engine/foundation/input/Keyboard.h"
#include "engine/render/device/Display.h"
#include "platform/process/CallTrace.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace
{
bool s_bFailCreation = false; // main thread
std::string s_sLastFramePng;  // main thread
// The chord's view of the first keyboard by scan code, rebuilt each frame. Main thread.
constexpr int kScanCodes = 256;
// One entry per scan code, 1 or 0. Static storage keeps the array alive after the call that hands
// it to the display.
int8_t s_aChordKeys[kScanCodes] = {};
} // namespace

// The caller owns the result and gives it back through DestroyGameDisplay.
CDisplay* CreateGameDisplay(void* pWindow, const SDisplaySettings& display)
{
    TraceCall("CreateGameDisplay");
    if (s_bFailCreation)
        return nullptr;
    SDisplayCreateParams params;
    params.m_Desc.m_nWidth = display.m_nWidth;
    params.m_Desc.m_nHeight = display.m_nHeight;
    // The refresh rate is a fraction: 60 / 1 asks for 60 Hz.
    params.m_Desc.m_nRefreshNumerator = 60;
    params.m_Desc.m_nRefreshDenominator = 1;
    params.m_Desc.m_pWindow = pWindow;
    params.m_Desc.m_bWindowed = display.m_bWindowed;
    params.m_bVerticalSync = display.m_bVerticalSync ? 1 : 0;
    params.m_bAssociateWindow = 1;

    CDisplay* pDisplay = new CDisplay(); // becomes the process-wide display
    // Zero means success. On any other result the object is deleted here, so the caller has
    // nothing to release.
    if (pDisplay->Create(params) != 0)
    {
        delete pDisplay;
        return nullptr;
    }
    pDisplay->m_bFullScreen.store(!params.m_Desc.m_bWindowed);
    return pDisplay;
}

void DestroyGameDisplay(CDisplay* pDisplay)
{
    if (!pDisplay)
        return;
    // Saving comes first because it reads from the display that is deleted below.
    SaveLastFrameIfAsked(pDisplay);
    // Unregistered only if it is still the current one, so destroying an older display leaves a
    // newer one in place.
    if (GetDisplay() == pDisplay)
        SetDisplay(nullptr);
    delete pDisplay;
}

void UpdateDisplayFullScreen(CDisplay* pDisplay)
{
    if (!pDisplay)
        return;
    const CKeyboardZozUre* pKeyboard = CKeyboardZozUre::GetCount() > 0 ? CKeyboardZozUre::Get(0) : nullptr;
    if (!pKeyboard)
    {
        // No keyboard: the display still takes a pending switch, with no chord down.
        std::fill(std::begin(s_aChordKeys), std::end(s_aChordKeys), int8_t(0));
        pDisplay->SetKeyboardStates(s_aChordKeys);
        pDisplay->HandleFullScreenToggle();
        return;
    }
    const SFullScreenChord& chord = pDisplay->m_Chord;
    for (int nCode = 0; nCode < kScanCodes; ++nCode)
    {
        const int nKey = KeyOfScanCode(nCode);
        // The modifiers are compared as scan codes, while the keyboard is asked by the key that
        // KeyOfScanCode gives.
        const bool bModifier = std::find(std::begin(chord.m_aModifiers), std::end(chord.m_aModifiers), nCode) !=
                               std::end(chord.m_aModifiers);
        // With a modifier held for ten frames and another key pressed in the third, the modifier
        // reads 1 in all ten and the other key 1 in the third alone.
        s_aChordKeys[nCode] = (bModifier ? pKeyboard->IsDown(nKey) : pKeyboard->WasPressed(nKey)) ? 1 : 0;
    }
    pDisplay->SetKeyboardStates(s_aChordKeys);
    pDisplay->HandleFullScreenToggle();
}

void SetLastFramePngPath(const std::string& sPath)
{
    s_sLastFramePng = sPath;
}

void SaveLastFrameIfAsked(CDisplay* pDisplay)
{
    if (pDisplay && !s_sLastFramePng.empty())
    {
        pDisplay->SaveLastFramePng(s_sLastFramePng.c_str());
        // Clearing the path makes a second call do nothing until a new path is set. Without a
        // display the path is kept.
        s_sLastFramePng.clear(); // once a run
    }
}

void SetGameDisplayCreationFails(bool bFail)
{
    s_bFailCreation = bFail;
}
