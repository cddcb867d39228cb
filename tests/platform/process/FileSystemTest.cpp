/*
 * Checks the file, debug text, message box and call stack helpers against the real system. The
 * file tests build a small tree in a temporary folder, pass full paths to the helpers and compare
 * what comes back, refusals included. The debug sink and the message box handler outlast a single
 * test, so one test removes its sink at the end and the other clears the handler first.
 */
#include "platform/process/CallStack.h"
#include "platform/process/DebugOutput.h"
#include "platform/process/FileSystem.h"
#include "platform/dialog/MessageBox.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// A temporary folder removed at the end of the test.
class CTempFolder
{
public:
    CTempFolder()
    {
        // mkdtemp writes the unique name over the X's, so this must be a writable array, not a
        // pointer to a literal.
        char sTemplate[] = "/tmp/platform_fs_XXXXXX";
        const char* p = mkdtemp(sTemplate);
        m_sPath = p ? p : "";
    }
    ~CTempFolder()
    {
        // With an error code a failed removal is ignored; an exception leaving the destructor
        // would end the program.
        std::error_code ec;
        std::filesystem::remove_all(m_sPath, ec);
    }
    const std::string& Path() const { return m_sPath; }

private:
    std::string m_sPath;
};

// Writes nBytes letters, or an empty file for 0. A failed ASSERT returns from this function only,
// so the calling test goes on without the file.
void Touch(const std::string& sPath, size_t nBytes = 0)
{
    FILE* pFile = std::fopen(sPath.c_str(), "wb");
    ASSERT_NE(nullptr, pFile) << sPath;
    std::string sData(nBytes, 'a');
    std::fwrite(sData.data(), 1, sData.size(), pFile);
    std::fclose(pFile);
}
} // namespace

TEST(PlatformFileSystem, ResolvesNamesIgnoringCase)
{
    CTempFolder folder;
    const std::string& sRoot = folder.Path();
    ASSERT_TRUE(PlatformCreateFolder((sRoot + "/Data").c_str()));
    ASSERT_TRUE(PlatformCreateFolder((sRoot + "/Data/Meshes").c_str()));
    Touch(sRoot + "/Data/Meshes/Crate.XML");

    struct SCase
    {
        std::string sAsked;
        bool bFound;
        std::string sReal;
    };
    // The third case shows a doubled slash folded into one: /DATA//Meshes/crate.xml comes back as
    // /Data/Meshes/Crate.XML. The last two miss at the file and at the first folder below the
    // root.
    const SCase aCases[] = {
        {"/Data/Meshes/Crate.XML", true, "/Data/Meshes/Crate.XML"},
        {"/data/meshes/crate.xml", true, "/Data/Meshes/Crate.XML"},
        {"/DATA//Meshes/crate.xml", true, "/Data/Meshes/Crate.XML"},
        {"/data/meshes/missing.xml", false, ""},
        {"/nothing/crate.xml", false, ""},
    };
    for (const SCase& c : aCases)
    {
        char sOut[512];
        const bool bFound = PlatformResolvePathCase((sRoot + c.sAsked).c_str(), sOut, sizeof(sOut));
        EXPECT_EQ(c.bFound, bFound) << c.sAsked;
        if (c.bFound && bFound)
        {
            EXPECT_EQ(sRoot + c.sReal, sOut);
        }
    }
    // A result that does not fit is refused.
    char sSmall[8];
    EXPECT_FALSE(PlatformResolvePathCase((sRoot + "/data/meshes/crate.xml").c_str(), sSmall, sizeof(sSmall)));
}

TEST(PlatformFileSystem, ExactNameWinsOverCaseVariant)
{
    CTempFolder folder;
    const std::string& sRoot = folder.Path();
    // The two names must be separate files, which needs a file system that tells case apart.
    Touch(sRoot + "/a.txt");
    Touch(sRoot + "/A.txt");
    char sOut[512];
    ASSERT_TRUE(PlatformResolvePathCase((sRoot + "/A.txt").c_str(), sOut, sizeof(sOut)));
    EXPECT_EQ(sRoot + "/A.txt", sOut);
}

TEST(PlatformFileSystem, ListsFilesWithSizesAndFolders)
{
    CTempFolder folder;
    const std::string& sRoot = folder.Path();
    Touch(sRoot + "/one", 10);
    Touch(sRoot + "/two", 2000);
    ASSERT_TRUE(PlatformCreateFolder((sRoot + "/sub").c_str()));
    EXPECT_TRUE(PlatformCreateFolder((sRoot + "/sub").c_str())); // existing is fine
    struct SSeen
    {
        std::vector<std::string> names;
        uint64_t nBytes = 0;
        int nFolders = 0;
    } seen;
    ASSERT_TRUE(PlatformListFolder(sRoot.c_str(), [](const SFolderEntry& e, void* p) {
        SSeen* s = static_cast<SSeen*>(p);
        s->names.push_back(e.sName);
        s->nBytes += e.bFolder ? 0 : e.nSize;
        s->nFolders += e.bFolder ? 1 : 0;
    }, &seen));
    // The files one and two and the folder sub make three, so the . and .. entries must not be
    // reported. The bytes are 10 + 2000, with the folder's own size left out.
    EXPECT_EQ(3u, seen.names.size());
    EXPECT_EQ(2010u, seen.nBytes);
    EXPECT_EQ(1, seen.nFolders);
    EXPECT_FALSE(PlatformListFolder((sRoot + "/none").c_str(), [](const SFolderEntry&, void*) {}, nullptr));
    EXPECT_TRUE(PlatformDeleteFile((sRoot + "/one").c_str()));
    EXPECT_FALSE(PlatformFileExists((sRoot + "/one").c_str()));
}

TEST(PlatformFileSystem, ExecutableFolderEndsWithSlash)
{
    char sFolder[1024];
    ASSERT_TRUE(PlatformGetExecutableFolder(sFolder, sizeof(sFolder)));
    const std::string s = sFolder;
    EXPECT_EQ('/', s.back());
    char sTiny[2];
    EXPECT_FALSE(PlatformGetExecutableFolder(sTiny, sizeof(sTiny)));
}

TEST(PlatformDebugOutput, SinkCapturesTextAsSent)
{
    std::string sCaptured;
    SetDebugOutputSink([](const char* p, void* pUser) { *static_cast<std::string*>(pUser) += p; }, &sCaptured);
    OutputDebugText("abc");
    OutputDebugText("\n");
    // The sink holds a pointer to sCaptured, so it must be removed before that string goes out of
    // scope.
    SetDebugOutputSink(nullptr, nullptr);
    EXPECT_EQ("abc\n", sCaptured);
}

TEST(PlatformMessageBox, DefaultAnswersWithoutBlocking)
{
    SetMessageBoxHandler(nullptr);
    EXPECT_EQ(e_AnswerOk, ShowMessageBox("caption", "text", e_MessageBoxOk));
    EXPECT_EQ(e_AnswerIgnore, ShowMessageBox("caption", "text", e_MessageBoxAbortRetryIgnore | e_MessageBoxIconError));
}

namespace
{
__attribute__((noinline)) int CaptureHere(void** pFrames, int nMax)
{
    return CaptureCallStack(pFrames, nMax);
}
} // namespace

// Exported so that dladdr can name it.
__attribute__((noinline)) void CallStackProbeFunction(void** pFrames, int* pCount)
{
    *pCount = CaptureCallStack(pFrames, 16);
}

TEST(PlatformCallStack, InnermostFrameIsTheCallerAndIsNamed)
{
    void* apFrames[16];
    int nCount = 0;
    CallStackProbeFunction(apFrames, &nCount);
    ASSERT_GT(nCount, 1);
    SCallStackSymbol symbol;
    ASSERT_TRUE(LookupCallStackSymbol(apFrames[0], &symbol));
    // The name is searched, not compared, because it may come back in mangled form with the plain
    // name inside.
    EXPECT_NE(nullptr, std::strstr(symbol.sName, "CallStackProbeFunction")) << symbol.sName;
    // nStart is the function's entry, not the captured address, which lies inside the body.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&CallStackProbeFunction), symbol.nStart);
    EXPECT_EQ(0, CaptureHere(apFrames, 0));
    EXPECT_FALSE(LookupCallStackSymbol(nullptr, &symbol));
    // A failed lookup still fills in a printable name.
    EXPECT_STREQ("???", symbol.sName);
}
