#pragma once
// The Twitch chat feature's view of the game: the player's options, "Interactions.xml", the HUD's notice
// feed and the poll display's drawing. Installed at start-up with the poll effects.

// Installs the shell, the poll effects' reader and the request timing overlay's sink.
void InstallTwitchShell();

// The request timing overlay of the network debug display, aged by the frame time.
void DrawRequestTimingOverlay(float fFrameTime);
