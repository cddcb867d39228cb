#pragma once
// Captures what a piece of code writes to the program log.
#include <filesystem>
#include <string>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/ZorvFile.h"
#include "support/RunFolder.h"

namespace testsupport
{

// Runs the code with the program log open on "Log.txt" of a fresh folder; returns what it wrote.
template <typename F>
std::string CaptureLog(F&& run)
{
    static CZorvFile s_logFile; // the log keeps a pointer to its file object
    CTempRunFolder folder;      // restores the working folder when it goes
    std::filesystem::current_path(folder.Path());
    SetDatedLogging(false);
    OpenLog(&s_logFile);
    run();
    CloseLog();
    SetDatedLogging(true);
    return ReadFileText(folder.File("Log.txt"));
}

} // namespace testsupport
