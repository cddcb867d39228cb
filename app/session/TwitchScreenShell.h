#pragma once
// The Twitch screens' view of the application: the player options' chat-poll settings and token, the
// options file, the Twitch chat connection, the web service's host and the browser. Installed once the
// main game exists. Main thread.

void InstallTwitchScreens();
void UninstallTwitchScreens();
