#pragma once
// "-closeinplay <seconds>": the headless sample runs take their picture of the game in play. Once a level is
// loaded, no load or start-up is under way and no video covers it (the game in play or in a menu over the
// level), that many seconds of game time go by and the game is asked to close as its window's close box
// would, so "-framepng" saves a frame of the level rather than of the loading screen, however slow the
// machine. A load or video in between starts the count again. Main thread.
#include <string>
#include <vector>

class CMainGame;

// Reads the option (a number of seconds, 0 to 3600); an absent, malformed or out-of-range value leaves the
// close off (logged when the option was given). Returns whether it is on.
bool ApplyCloseInPlayCommandLine(const std::vector<std::string>& args);
// The close off and the count back to 0.
void ResetCloseInPlay();
// One frame of fFrameSeconds game time, in play or not; true on the frame the close is asked (once a run).
bool StepCloseInPlay(bool bInPlay, float fFrameSeconds);
// The level shown without a load or video over it.
bool IsGameInPlayForPicture(const CMainGame& game);
