#pragma once
// The main game's display steps: creating the process-wide display from the settings, and saving its last
// frame when the game closes. The device and swap chain belong to the renderer, which also presents
// (FrameRenderer.h); these steps keep what the shell relies on (the back-buffer size, the full-screen state).
#include <cstdint>
#include <string>

class CDisplay;
struct SDisplaySettings;

// Creates the display for the window (opaque) with the size, windowed and vertical-sync flags checked
// from the settings, and makes it the process-wide display. Null when it cannot be made.
CDisplay* CreateGameDisplay(void* pWindow, const SDisplaySettings& display);
// Destroys a display made by CreateGameDisplay; it stops being the process-wide display.
void DestroyGameDisplay(CDisplay* pDisplay);

// Each frame before the hand-off: the display takes a pending full-screen switch and toggles full screen on
// its keyboard chord, read from the first keyboard (its modifiers held, its toggle key pressed this frame, so
// a held chord switches once). Main thread; nothing without a display.
void UpdateDisplayFullScreen(CDisplay* pDisplay);

// Where the last presented frame is saved as a PNG when the game closes (DestroyGameDisplay, or the close
// from outside before the log closes); empty for nowhere.
void SetLastFramePngPath(const std::string& sPath);
// Saves the display's last presented frame where SetLastFramePngPath asked, once; logs the path.
void SaveLastFrameIfAsked(CDisplay* pDisplay);

// Tests: makes the next creations fail.
void SetGameDisplayCreationFails(bool bFail);
