#include "support/RunFolder.h"

#include "platform/process/CallTrace.h"
#include "platform/process/DebugOutput.h"
#include "platform/dialog/MessageBox.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>

namespace testsupport
{
namespace
{
// The recorder's lists: written by the main and window threads, read by the test.
std::mutex s_lock;
std::vector<std::string> s_calls;
std::vector<std::string> s_boxes;

void OnCall(const char* pName, void*)
{
    std::lock_guard<std::mutex> guard(s_lock);
    s_calls.emplace_back(pName);
}

class CRecordingBox : public IMessageBoxHandler
{
public:
    int Show(const char* pCaption, const char* pText, uint32_t) override
    {
        std::lock_guard<std::mutex> guard(s_lock);
        s_boxes.push_back(std::string(pCaption ? pCaption : "") + "|" + (pText ? pText : ""));
        return e_AnswerOk;
    }
};
CRecordingBox s_box;

void QuietDebugOutput(const char*, void*) {}

// The folders of this process that exist now, each with the process that made it. A process that ends
// through exit() while a folder exists (a death test's child, which runs the test's set-up again and then
// ends the program) removes the folders it made; a forked child leaves its parent's folders alone.
struct SLiveFolders
{
    std::mutex lock;
    std::vector<std::pair<std::filesystem::path, pid_t>> folders;
};
SLiveFolders& LiveFolders()
{
    static SLiveFolders s_live;
    return s_live;
}
void RemoveFoldersLeftAtExit()
{
    SLiveFolders& live = LiveFolders();
    std::lock_guard<std::mutex> guard(live.lock);
    for (const auto& [path, pid] : live.folders)
        if (pid == ::getpid())
        {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    live.folders.clear();
}
// "<suite>.<test>" of the running test ("" outside a test), reduced to letters, digits, '.' and '_'.
std::string RunningTestName()
{
    const ::testing::TestInfo* pInfo = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!pInfo)
        return "";
    std::string s = std::string(pInfo->test_suite_name()) + "." + pInfo->name();
    for (char& c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.')
            c = '_';
    return s;
}
} // namespace

void RemoveFolderAtExit(const std::filesystem::path& path)
{
    SLiveFolders& live = LiveFolders();
    static const bool s_bRemovalAtExit = std::atexit(RemoveFoldersLeftAtExit) == 0;
    (void)s_bRemovalAtExit;
    std::lock_guard<std::mutex> guard(live.lock);
    live.folders.emplace_back(path, ::getpid());
}
void ForgetFolderAtExit(const std::filesystem::path& path)
{
    SLiveFolders& live = LiveFolders();
    std::lock_guard<std::mutex> guard(live.lock);
    for (size_t i = 0; i < live.folders.size(); ++i)
        if (live.folders[i].first == path)
        {
            live.folders.erase(live.folders.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
}

CTempRunFolder::CTempRunFolder()
{
    std::random_device rd;
    m_previous = std::filesystem::current_path();
    // The test's name says whose folder a leftover is; the process id and a random number keep the tests of
    // parallel runs, and two folders of one test, apart.
    m_path = std::filesystem::temp_directory_path() / ("rookfield_" + RunningTestName() + "_" + std::to_string(::getpid()) +
                                                       "_" + std::to_string(rd()));
    std::filesystem::create_directories(m_path);
    RemoveFolderAtExit(m_path);
}

CTempRunFolder::~CTempRunFolder()
{
    std::error_code ec;
    std::filesystem::current_path(m_previous, ec);
    std::filesystem::remove_all(m_path, ec);
    ForgetFolderAtExit(m_path);
}

CRecorder::CRecorder()
{
    {
        std::lock_guard<std::mutex> guard(s_lock);
        s_calls.clear();
        s_boxes.clear();
    }
    SetCallTraceSink(OnCall, nullptr);
    SetMessageBoxHandler(&s_box);
    SetDebugOutputSink(QuietDebugOutput, nullptr);
}

CRecorder::~CRecorder()
{
    SetCallTraceSink(nullptr, nullptr);
    SetMessageBoxHandler(nullptr);
    SetDebugOutputSink(nullptr, nullptr);
}

std::vector<std::string> CRecorder::Calls() const
{
    std::lock_guard<std::mutex> guard(s_lock);
    return s_calls;
}

std::vector<std::string> CRecorder::Boxes() const
{
    std::lock_guard<std::mutex> guard(s_lock);
    return s_boxes;
}

int CRecorder::Count(const char* pName) const
{
    std::lock_guard<std::mutex> guard(s_lock);
    int n = 0;
    for (const std::string& c : s_calls)
        n += c == pName;
    return n;
}

int CRecorder::Find(const char* pName, int nFrom) const
{
    std::lock_guard<std::mutex> guard(s_lock);
    for (size_t i = nFrom < 0 ? 0 : static_cast<size_t>(nFrom); i < s_calls.size(); ++i)
        if (s_calls[i] == pName)
            return static_cast<int>(i);
    return -1;
}

std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> MakeConfigBytes(uint32_t nMagic, size_t nBlockBytes)
{
    std::vector<uint8_t> bytes = {uint8_t(nMagic), uint8_t(nMagic >> 8), uint8_t(nMagic >> 16), uint8_t(nMagic >> 24)};
    for (size_t i = 0; i < nBlockBytes; ++i)
        bytes.push_back(static_cast<uint8_t>(i & 0xFF));
    return bytes;
}

void WriteScript(const std::string& path, const std::string& body)
{
    {
        std::ofstream out(path, std::ios::trunc);
        out << "#!/bin/sh\n" << body << "\n";
    }
    std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                           std::filesystem::perms::others_exec);
}

} // namespace testsupport
