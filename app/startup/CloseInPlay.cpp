/*
 * Closes the game after a given amount of game time in play, set on the command line.
 * ApplyCloseInPlayCommandLine arms one shared state, StepCloseInPlay adds up the frames and raises
 * the window's close request, and ResetCloseInPlay disarms it. Time out of play starts the count
 * again, so the limit applies to one unbroken stretch.
 */
#include "app/startup/CloseInPlay.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "app/MainGame.h"
#include "app/startup/CommandLine.h"
#include "app/startup/WindowThread.h"
#include "engine/foundation/debug/Log.h"
#include "game/entities/session/MainGameValues.h"

namespace
{
constexpr float kMaxSeconds = 3600.0f;

struct SCloseInPlay
{
    float fSeconds = -1.0f; // negative: off
    float fInPlay = 0.0f;   // game time in play since the last load or video
    bool bWasInPlay = false;
    bool bAsked = false;
};
SCloseInPlay s_Close; // main thread
} // namespace

bool ApplyCloseInPlayCommandLine(const std::vector<std::string>& args)
{
    s_Close = SCloseInPlay{};
    bool bGiven = false;
    for (const std::string& arg : args)
        bGiven = bGiven || arg == "-closeinplay";
    if (!bGiven)
        return false;
    const std::string value = FindCommandLineValue(args, "-closeinplay");
    char* pEnd = nullptr;
    errno = 0;
    const float f = value.empty() ? -1.0f : std::strtof(value.c_str(), &pEnd);
    // Trailing text such as "10s" is refused, as are NaN and infinity. 0 is valid and closes on
    // the first frame in play.
    if (value.empty() || errno != 0 || !pEnd || *pEnd != '\0' || !std::isfinite(f) || f < 0.0f || f > kMaxSeconds)
    {
        LogPrintf("-closeinplay \"%s\" is not a number of seconds from 0 to 3600: the game does not close by itself\n",
                  value.c_str());
        return false;
    }
    s_Close.fSeconds = f;
    LogPrintf("The game closes after %.1f s of game time in play\n", double(f));
    return true;
}

void ResetCloseInPlay()
{
    s_Close = SCloseInPlay{};
}

bool StepCloseInPlay(bool bInPlay, float fFrameSeconds)
{
    // Once asked, later steps return false, so the caller sees true a single time until the state
    // is reset.
    if (s_Close.fSeconds < 0.0f || s_Close.bAsked)
        return false;
    if (!bInPlay)
    {
        s_Close.fInPlay = 0.0f;
        s_Close.bWasInPlay = false;
        return false;
    }
    // The frame that brings the game into play counts for nothing: its time went to the load.
    if (s_Close.bWasInPlay)
        s_Close.fInPlay += std::max(fFrameSeconds, 0.0f);
    // Set after the sum, so the first frame adds nothing: with a limit of 1 s and frames of 0.5 s,
    // the third frame closes the game.
    s_Close.bWasInPlay = true;
    if (s_Close.fInPlay < s_Close.fSeconds)
        return false;
    s_Close.bAsked = true;
    LogPrintf("In play for %.1f s of game time: the game closes, as asked on the command line\n",
              double(s_Close.fSeconds));
    WindowCloseRequested().store(true);
    return true;
}

bool IsGameInPlayForPicture(const CMainGame& game)
{
    const int32_t nState = game.GetState();
    // An open menu state counts as play too, but a level still loading or initialising does not.
    return game.IsLevelLoaded() && !game.IsInitialising() &&
           (nState == IMainGameValues::e_StatePlay || nState == IMainGameValues::e_StateMenu);
}
