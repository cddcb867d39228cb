/*
 * Exercises the logging calls: debug output, the screen log, the main log file, message boxes and
 * the log channels. They work on process-wide state, so small guard objects install and remove the
 * debug sink and the message box handler, and the LogTest fixture closes the log and restores the
 * switches after each test. Tests that write files create a CTestFolder first and then read the
 * results back from disk.
 */
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/ZorvFile.h"
#include "platform/process/DebugOutput.h"
#include "platform/dialog/MessageBox.h"

#include "tests/engine/foundation/FoundationTestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstring>

namespace fs = std::filesystem;

namespace
{
// The log file keeps a pointer to its file object for the rest of the process.
CZorvFile s_logFile;

class CCaptureDebug
{
public:
    CCaptureDebug() { SetDebugOutputSink(&CCaptureDebug::Sink, this); }
    ~CCaptureDebug() { SetDebugOutputSink(nullptr, nullptr); }
    std::string m_sText;

private:
    // A static function has no object of its own, so the user pointer carries it. Text is
    // appended, which lets output that arrives in several pieces add up.
    static void Sink(const char* p, void* pUser) { static_cast<CCaptureDebug*>(pUser)->m_sText += p; }
};

// Answers at once, so no test waits for a user. It keeps only the latest caption, text and type,
// so these must be checked before another box opens.
class CCountingBox : public IMessageBoxHandler
{
public:
    CCountingBox() { SetMessageBoxHandler(this); }
    ~CCountingBox() override { SetMessageBoxHandler(nullptr); }
    int Show(const char* pCaption, const char* pText, uint32_t nType) override
    {
        ++m_nShown;
        m_sCaption = pCaption;
        m_sText = pText;
        m_nType = nType;
        return e_AnswerOk;
    }
    int m_nShown = 0;
    std::string m_sCaption;
    std::string m_sText;
    uint32_t m_nType = 0;
};

// Keeps the log switches of one test from reaching the next.
class LogTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        CloseLog();
        SetDatedLogging(true);
        // 50 * 1024 * 1024 bytes, the 50 MB that the dated log test counts on.
        SetLogFolderLimit(52428800);
        SetMessageBoxesEnabled(true);
        SetEngineMessagesEnabled(true);
        ScreenLogReset(true);
    }
};

// Makes a file of a given size and age. The time is set last, because creating and resizing the
// file would change it again.
void MakeLogFile(const std::string& sName, uint64_t nSize, int nAgeSeconds)
{
    WriteText(sName, "");
    fs::resize_file(sName, nSize); // sparse: costs no disk
    fs::last_write_time(sName, fs::file_time_type::clock::now() - std::chrono::seconds(nAgeSeconds));
}

// Counts only names that begin with "Log " including the space, so Log.txt.bak is left out.
uint64_t DatedLogBytes()
{
    uint64_t n = 0;
    for (const auto& entry : fs::directory_iterator("Logs"))
    {
        const std::string sName = entry.path().filename().string();
        if (sName.rfind("Log ", 0) == 0)
            n += entry.file_size();
    }
    return n;
}
} // namespace

TEST_F(LogTest, DebugLinesEndWithOneNewline)
{
    struct SCase
    {
        bool bPlain;
        const char* pText;
        std::string sExpected;
    };
    // DebugPrintf puts a newline in front and DebugPrintfPlain does not. Both add a closing
    // newline only if the text lacks one, so an empty plain text becomes a single newline.
    const SCase aCases[] = {
        {false, "abc", "\nabc\n"},
        {false, "abc\n", "\nabc\n"},
        {true, "abc\n", "abc\n"},
        {true, "abc", "abc\n"},
        {true, "", "\n"},
    };
    for (const SCase& c : aCases)
    {
        // A new capture for each case, so the text compared holds the output of that case alone.
        CCaptureDebug capture;
        if (c.bPlain)
            DebugPrintfPlain("%s", c.pText);
        else
            DebugPrintf("%s", c.pText);
        EXPECT_EQ(c.sExpected, capture.m_sText) << c.pText;
    }
    // Longer output is cut and still ends with a newline.
    const std::string sLong(10000, 'y');
    CCaptureDebug capture;
    DebugPrintfPlain("%s", sLong.c_str());
    // 8190 characters of the text are kept and the newline makes 8191.
    ASSERT_EQ(8191u, capture.m_sText.size());
    EXPECT_EQ('\n', capture.m_sText.back());
    EXPECT_EQ(std::string(8190, 'y'), capture.m_sText.substr(0, 8190));
}

TEST_F(LogTest, ScreenLogKeeps255LinesAndRereadsWithoutClear)
{
    ScreenLogReset(true);
    for (int i = 0; i < 256; ++i)
        ScreenPrintf("line %d", i);
    int nRead = 0;
    std::string sLast;
    while (const char* p = ScreenLogNext())
    {
        sLast = p;
        ++nRead;
    }
    EXPECT_EQ(255, nRead);
    EXPECT_EQ("line 254", sLast);
    // With false only the read position goes back to the start and the lines stay; with true they
    // are dropped too.
    ScreenLogReset(false);
    ASSERT_NE(nullptr, ScreenLogNext());
    ScreenLogReset(true);
    EXPECT_EQ(nullptr, ScreenLogNext());
    ScreenPrintf("%s", std::string(400, 'z').c_str());
    const char* p = ScreenLogNext();
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(254u, std::strlen(p));
}

TEST_F(LogTest, OpenLogWritesBannerAndCloseLogEndsWriting)
{
    CTestFolder folder;
    // With dated logging off the file is Log.txt in the current folder; otherwise it would get a
    // name of its own under Logs.
    SetDatedLogging(false);
    // With no log open the line is dropped, not held back until OpenLog.
    LogPrintf("before open\n");
    OpenLog(&s_logFile);
    ASSERT_TRUE(s_logFile.IsOpen());
    LogPrintf("value %d", 42);
    CloseLog();
    LogPrintf("after close\n");
    const std::string sLog = ReadText("Log.txt");
    EXPECT_EQ(0u, sLog.find("**************************************************************\n"
                            "******************** Log file\n"
                            "******************** Compilation date : "));
    EXPECT_NE(std::string::npos, sLog.find(" \n**************************************************************\n\n\n\nvalue 42\n"
                                           "\n\n\n**************************************************************\n"
                                           "******************** Close log file.\n"));
    EXPECT_EQ(std::string::npos, sLog.find("before open"));
    EXPECT_EQ(std::string::npos, sLog.find("after close"));
    EXPECT_EQ('\n', sLog.back());
}

TEST_F(LogTest, DatedLogPrunesOldestDatedFilesToTheLimit)
{
    CTestFolder folder;
    fs::create_directory("Logs");
    const uint64_t nMB = 1024 * 1024;
    // 60 MB of dated logs, oldest first by age; other files are never counted or deleted.
    for (int i = 0; i < 12; ++i)
        MakeLogFile("Logs/Log old " + std::to_string(i) + ".txt", 5 * nMB, 1000 - i);
    // These two are older than the dated logs, so pruning by age without looking at the name would
    // take them first.
    MakeLogFile("Logs/keep.dat", 30 * nMB, 5000);
    MakeLogFile("Logs/Log.txt.bak", 30 * nMB, 5000);
    WriteText("Log.txt", "previous run");

    // 12 files of 5 MB make 60 MB against a limit of 50 MB. Deleting the two oldest, 0 and 1,
    // reaches the limit exactly, so number 2 stays.
    OpenLog(&s_logFile);
    LogPrintf("dated");
    CloseLog();

    EXPECT_FALSE(fs::exists("Logs/Log old 0.txt"));
    EXPECT_FALSE(fs::exists("Logs/Log old 1.txt"));
    EXPECT_TRUE(fs::exists("Logs/Log old 2.txt"));
    EXPECT_TRUE(fs::exists("Logs/keep.dat"));
    EXPECT_TRUE(fs::exists("Logs/Log.txt.bak"));
    EXPECT_FALSE(fs::exists("Log.txt"));
    int nNew = 0;
    for (const auto& entry : fs::directory_iterator("Logs"))
    {
        const std::string sName = entry.path().filename().string();
        // The date in the new name begins with the 2 of the year, which tells it apart from the
        // "Log old" files.
        if (sName.rfind("Log 2", 0) == 0)
        {
            ++nNew;
            EXPECT_NE(std::string::npos, ReadText(entry.path().string()).find("dated\n"));
        }
    }
    EXPECT_EQ(1, nNew);
    // The extra 4096 bytes allow for the new log, which comes on top of the 50 MB left after
    // pruning.
    EXPECT_LE(DatedLogBytes(), 50 * nMB + 4096);
}

TEST_F(LogTest, PruningSumsSizesBeyondFourGigabytes)
{
    CTestFolder folder;
    fs::create_directory("Logs");
    MakeLogFile("Logs/Log huge.txt", 5ull << 30, 100);   // a 32-bit sum would see 1 GB
    MakeLogFile("Logs/Log small.txt", 1000, 10);
    // Deleting the older, huge file is enough: the 1000 bytes left are within the limit.
    PruneLogFolder("Logs", 52428800);
    EXPECT_FALSE(fs::exists("Logs/Log huge.txt"));
    EXPECT_TRUE(fs::exists("Logs/Log small.txt"));
    // A folder that cannot be made is left alone.
    WriteText("NotAFolder", "x");
    PruneLogFolder("NotAFolder", 0);
    EXPECT_TRUE(fs::exists("NotAFolder"));
}

TEST_F(LogTest, MessageBoxesFollowTheirSwitches)
{
    CCountingBox box;
    MessageBoxPrintf("hello %d", 1);
    EXPECT_EQ(1, box.m_nShown);
    EXPECT_EQ("ZorvIO message", box.m_sCaption);
    EXPECT_EQ("hello 1", box.m_sText);
    SetMessageBoxesEnabled(false);
    MessageBoxPrintf("hidden");
    EXPECT_EQ(1, box.m_nShown);

    // The switch turned off above covers MessageBoxPrintf only, so an engine error still opens the
    // box and passes its answer back.
    EXPECT_EQ(e_AnswerOk, EngineErrorPrintf("engine %s", "error"));
    EXPECT_EQ(2, box.m_nShown);
    EXPECT_EQ(uint32_t(e_MessageBoxOk), box.m_nType);
    SetEngineMessagesEnabled(false);
    // With engine messages off the caller still gets an answer, 1, although no box was opened.
    EXPECT_EQ(1, EngineErrorPrintf("hidden"));
    EXPECT_EQ(2, box.m_nShown);
}

TEST_F(LogTest, TimePrefixFormat)
{
    char s[32];
    // 3725.5 seconds are 3600 for one hour, 120 for two minutes and 5.5 left over, with the
    // fraction written as three digits.
    FormatLogTimePrefix(3725.5, s, sizeof(s));
    EXPECT_STREQ("[01:02:05.500] ", s);
    FormatLogTimePrefix(0.0, s, sizeof(s));
    EXPECT_STREQ("[00:00:00.000] ", s);
}

TEST_F(LogTest, SectionedChannelWritesSectionsInOrder)
{
    CTestFolder folder;
    const int nChannel = CreateSectionedLogChannel("sections.log");
    ASSERT_GE(nChannel, 2); // debug.log and engine.log come first
    // Section 2 is filled before 0 and 1 to show that the file follows the section numbers and not
    // the order of the calls.
    LogChannelAdd(nChannel, 2, "Bitmap Handles\t\t= 3 / 10  (Max ID = 2)\n", false, false);
    LogChannelAdd(nChannel, 0, "device 100%\n", false, false);
    LogChannelAdd(nChannel, 1, "perf a\n", false, false);
    // The number appears only on lines that ask for it: the fourth argument adds "[F:77] " and the
    // fifth a time in brackets.
    SetLogFrameNumber(77);
    LogChannelAdd(nChannel, 0, "device b\n", true, false);
    LogChannelAdd(nChannel, 1, "timed\n", false, true);
    EXPECT_EQ("", ReadText("sections.log")); // kept until flushed
    LogChannelFlush(nChannel);
    const std::string sLog = ReadText("sections.log");
    const size_t nDevice = sLog.find("\n[Device Info]\n\n");
    const size_t nPerf = sLog.find("\n[Performance Info]\n\n");
    const size_t nMemory = sLog.find("\n[Memory Info]\n\n");
    ASSERT_NE(std::string::npos, nDevice);
    ASSERT_NE(std::string::npos, nPerf);
    ASSERT_NE(std::string::npos, nMemory);
    // The first heading opens the file. The comparisons that follow place each line after its own
    // heading and before the next one.
    EXPECT_EQ(0u, nDevice);
    EXPECT_LT(nDevice, sLog.find("device 100%\n[F:77] device b\n"));
    EXPECT_LT(sLog.find("device b"), nPerf);
    EXPECT_LT(nPerf, sLog.find("perf a\n["));
    EXPECT_LT(sLog.find("timed\n"), nMemory);
    EXPECT_LT(nMemory, sLog.find("Bitmap Handles\t\t= 3 / 10  (Max ID = 2)\n"));
    // A flushed line is written once.
    LogChannelFlush(nChannel);
    // With nothing new to write, the second flush does not repeat the headings either.
    EXPECT_EQ(sLog, ReadText("sections.log"));
}

TEST_F(LogTest, ImmediateChannelWritesEachLineAtOnceVerbatim)
{
    CTestFolder folder;
    // The 0 makes the channel write at once, so the file can be read without a flush. The threads
    // test passes 1 and has to flush.
    const int nChannel = CreateLogChannel("now.log", 0);
    ASSERT_GE(nChannel, 0);
    // LogChannelAdd takes finished text, so percent signs reach the file unchanged; only
    // LogChannelAddf formats.
    LogChannelAdd(nChannel, 0, "100% %s %d\n", false, false);
    EXPECT_EQ("100% %s %d\n", ReadText("now.log"));
    LogChannelAddf(nChannel, 3, false, false, "n=%d\n", 5);
    EXPECT_EQ("100% %s %d\nn=5\n", ReadText("now.log"));
    // Unknown channels are ignored.
    LogChannelAdd(9999, 0, "nowhere", false, false);
    LogChannelAdd(-1, 0, "nowhere", false, false);
}

TEST_F(LogTest, ChannelsTakeLinesFromSeveralThreads)
{
    CTestFolder folder;
    const int nChannel = CreateLogChannel("threads.log", 1);
    ASSERT_GE(nChannel, 0);
    // Each thread writes to the section with its own number. However the threads interleave, the
    // file groups their lines, 4 * 200 = 800 in all.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([nChannel, t] {
            for (int i = 0; i < 200; ++i)
                LogChannelAddf(nChannel, t, false, false, "t%d %d\n", t, i);
        });
    // The threads must be done before the flush, or lines added after it would be missing from the
    // file.
    for (std::thread& t : threads)
        t.join();
    LogChannelFlush(nChannel);
    const std::string sLog = ReadText("threads.log");
    EXPECT_EQ(800, std::count(sLog.begin(), sLog.end(), '\n'));
    // Sections in order, each thread's lines in their order.
    EXPECT_EQ(0u, sLog.find("t0 0\nt0 1\n"));
    EXPECT_LT(sLog.find("t2 199\n"), sLog.find("t3 0\n"));
}

TEST(LogDeathTest, KeptChannelsAreWrittenBySectionAtExit)
{
    // A forked child shares this folder's path; its kept channels are written when it exits.
    GTEST_FLAG_SET(death_test_style, "fast");
    CTestFolder folder;
    // Built before the fork, so the child writes the same file that the parent reads.
    const std::string sPath = (folder.Path() / "exit.log").string();
    // The child ends with 0 only if the file is still empty when it calls std::exit, and with 3
    // otherwise. Code 0 and a complete file afterwards show together that the lines are written
    // during the exit.
    EXPECT_EXIT(
        {
            const int nChannel = CreateSectionedLogChannel(sPath.c_str());
            LogChannelAdd(nChannel, 2, "memory line\n", false, false);
            LogChannelAdd(nChannel, 0, "device line\n", false, false);
            LogChannelAddf(nChannel, 1, false, false, "performance %d%%\n", 50);
            std::exit(ReadText(sPath).empty() ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ("\n[Device Info]\n\ndevice line\n"
              "\n[Performance Info]\n\nperformance 50%\n"
              "\n[Memory Info]\n\nmemory line\n",
              ReadText(sPath));
}

TEST(LogDeathTest, UnopenableLogEndsWithCodeOne)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    CTestFolder folder;
    std::filesystem::create_directory("Log.txt"); // a folder cannot be opened as the log
    // No LogTest fixture restores the switches here, so they are changed only inside the child.
    EXPECT_EXIT(
        {
            SetDatedLogging(false);
            SetMessageBoxesEnabled(false);
            OpenLog(&s_logFile);
        },
        ::testing::ExitedWithCode(1), "");
}
