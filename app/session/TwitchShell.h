#pragma once
// The Twitch chat feature's view of the game: the player's options, "Interactions.xml", the HUD's notice
// feed and the poll display's drawing. Installed at start-up with the poll effects.

struct STwitchServers;

// Installs the shell, the poll effects' reader and the request timing overlay's sink, and points the chat,
// the API and the news feed at the servers of the player options.
void InstallTwitchShell();

// The chat's host and port, the API's host and CA file and the news host (after the cloud-save host chose
// the news feed, whose choice it keeps).
void ApplyTwitchServers(const STwitchServers& servers);

// The request timing overlay of the network debug display, aged by the frame time.
void DrawRequestTimingOverlay(float fFrameTime);
