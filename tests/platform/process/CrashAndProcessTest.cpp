// The crash filter in a child process, and starting helper programs without a shell.
#include "platform/process/CrashHandlerPC.h"
#include "platform/process/ProcessPC.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace
{
std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The random number in the name keeps runs from sharing a folder. The caller owns the folder and
// removes it at the end of its test.
std::filesystem::path MakeTempFolder(const char* pTag)
{
    std::random_device rd;
    auto path = std::filesystem::temp_directory_path() / (std::string(pTag) + std::to_string(rd()));
    std::filesystem::create_directories(path);
    return path;
}

TEST(CrashFilter, FatalSignalWritesTheRecordAndCopiesTheLogBeforeDying)
{
    const std::filesystem::path folder = MakeTempFolder("rookfield_crash_");
    const std::filesystem::path previous = std::filesystem::current_path();
    GTEST_FLAG_SET(death_test_style, "fast"); // the child shares the folder made above
    for (int sig : {SIGSEGV, SIGABRT})
    {
        // Without this the SIGABRT round could pass on the record left by the SIGSEGV round.
        std::filesystem::remove(folder / "proc.dmp");
        // The braces run in a forked child, so its handlers and folder changes never reach the
        // test process. The temporary ofstream closes at its semicolon, so the log is written out
        // before the signal. KilledBySignal demands death by the signal itself, so a filter that
        // ended with exit() would fail; the text is matched against the child's stderr.
        EXPECT_EXIT(
            {
                std::filesystem::current_path(folder);
                std::ofstream(folder / "Logs_current.txt") << "line one\nline two\n";
                InstallCrashFilter("proc.dmp", "log_dump.txt");
                SetCrashLogSource("Logs_current.txt");
                // A later change of working folder does not move the crash files.
                std::filesystem::current_path(previous);
                std::raise(sig);
            },
            ::testing::KilledBySignal(sig), "Game will crash");
        const std::string dump = ReadAll(folder / "proc.dmp");
        EXPECT_NE(dump.find(sig == SIGSEGV ? "SIGSEGV" : "SIGABRT"), std::string::npos) << dump;
        EXPECT_NE(dump.find("backtrace:\n"), std::string::npos);
        EXPECT_EQ(ReadAll(folder / "log_dump.txt"), "line one\nline two\n");
    }
    std::filesystem::remove_all(folder);
}

TEST(CrashFilter, OverLongPathsAreRefused)
{
    std::string longPath(5000, 'a');
    EXPECT_FALSE(InstallCrashFilter(longPath.c_str(), "log_dump.txt"));
    EXPECT_FALSE(SetCrashLogSource(longPath.c_str()));
}

TEST(RunProgram, RunsTheFileItselfWithoutAShell)
{
    const std::filesystem::path folder = MakeTempFolder("rookfield_spawn_");
    // The list holds neither the program's name nor a closing null. The shell gets -c and then the
    // command, so its exit code 3 comes back.
    const char* args[] = {"-c", "exit 3"};
    EXPECT_EQ(RunProgramAndWait("/bin/sh", args, 2), 3);

    // Shell syntax in the path is part of the file name, never a command.
    const std::string tricky = "/bin/true; touch " + (folder / "made").string();
    // A shell would split this at the semicolon, run the touch and leave the file behind; taken as
    // one name, it matches no program and gives -1.
    EXPECT_EQ(RunProgramAndWait(tricky.c_str(), nullptr, 0), -1);
    EXPECT_FALSE(std::filesystem::exists(folder / "made"));
    EXPECT_EQ(RunProgramAndWait("true", nullptr, 0), -1) << "no search of PATH";
    EXPECT_EQ(RunProgramAndWait("", nullptr, 0), -1);
    std::filesystem::remove_all(folder);
}
} // namespace
