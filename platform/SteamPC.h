#pragma once
// Stand-in for the Steam client library: the client is never running, so every session uses plain
// sockets. The operations keep the shape the game calls.

// Tries to reach the Steam client; false when it is not running (always, here).
bool SteamApiInit();
// Runs the client's pending callbacks (nothing to run).
void SteamApiRunCallbacks();
// Releases the client (nothing held).
void SteamApiShutdown();
// True when the client's own music player exists; its playback status below.
bool SteamMusicAvailable();
// 1 while the client's music player plays, else 0.
int SteamMusicPlaybackStatus();
// The client's language name; null when the client is absent.
const char* SteamCurrentGameLanguage();
// The signed-in user's persona name. Without the client it is the system login name of the user running
// the game (empty when the system has none); at most 64 characters, main thread.
const char* SteamPersonaName();
