#pragma once
// The Twitch chat feature's view of the game: the player's options, "Interactions.xml", the HUD's notice
// feed and the poll display's drawing. Installed at start-up with the poll effects.

// Installs the shell and the poll effects' reader.
void InstallTwitchShell();
