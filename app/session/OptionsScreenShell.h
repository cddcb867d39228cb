#pragma once
// The options and controls screens' view of the application: the process-wide player options and
// controls, the main game's level kind, its confirmation pop-up and the menu sounds. Installed once the main
// game exists; the screens (and the choice list the screens share) open when their pages are pushed.
// Main thread.

void InstallOptionsScreens();
void UninstallOptionsScreens();
