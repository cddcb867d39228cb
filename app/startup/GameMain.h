#pragma once
// The program's start-up, main loop and shutdown, callable with a working folder and the arguments so
// tests can drive a whole run.
#include <functional>
#include <string>
#include <vector>

class CMainGame;

struct SGameStartup
{
    std::string sWorkingFolder;          // the run's folder ("general.cfg", logs); empty keeps the current one
    std::vector<std::string> args;       // the command line after the program name
    std::string sConfigToolPath;         // full path of the configuration tool; empty: beside the executable
    int nShowCommand = 1;                // 0 keeps the window hidden
    std::function<void(CMainGame&)> onFrame; // called after each frame of the main loop (tests)
    bool bRequireDefaultFont = true;     // a missing default font ends the start-up with exit code 1
    bool bLoadingQuiz = true;            // level loads show the loading quiz
};

// The configuration tool's file name, beside the game's executable.
constexpr const char* kConfigToolName = "rookfield_config";

// Runs the game: start-up, the main loop until the window closes or the game quits, shutdown.
// Returns the process's exit code: 0 only when the game ran and closed as asked; 1 when the settings are
// missing or of another version, the working folder, log or window cannot be made, or the game cannot start
// (a damaged "general.cfg" is replaced by the defaults and the game plays).
int GameMain(const SGameStartup& startup);

// Runs Steam's callbacks and keeps the game's music silent while Steam's music player plays.
void TickSteamCallbacks();
