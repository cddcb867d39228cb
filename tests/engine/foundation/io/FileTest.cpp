/*
 * Exercises two file classes, CZorvFile and CFile, together with the path, search-folder, gzip and
 * logging code under them. Tests write small files into a test folder, open them by relative name
 * and compare sizes, bytes and internal counters. Packed mode and the search folders are
 * process-wide, so the fixture resets both around each test. With packed mode on, a read of a name
 * goes to its ".gz" companion if there is one, and sizes and bytes are then those of the unpacked
 * data.
 */
#include "engine/foundation/io/File.h"
#include "engine/foundation/io/ZorvCompression.h"
#include "engine/foundation/io/ZorvDecompression.h"
#include "engine/foundation/io/ZorvFile.h"

#include "tests/engine/foundation/FoundationTestFolder.h"
#include "platform/process/KelvarThread.h"

#include <gtest/gtest.h>

#include <cstring>

using MorvaEngine::CFile;

namespace
{
// Restores the process-wide file settings after each test.
class FileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Reset here as well as in TearDown, since tests outside this fixture share the same
        // process-wide settings.
        SetPackedData(false);
        ClearSearchFolders();
    }
    void TearDown() override
    {
        SetPackedData(false);
        ClearSearchFolders();
    }
    CTestFolder m_folder;
};

// Collects the file in pieces of up to nChunk bytes. A short count does not end the loop, only 0
// does, so nChunk must be above zero or the result is empty.
std::vector<uint8_t> ReadAll(CZorvFile& file, uint32_t nChunk)
{
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(nChunk);
    for (;;)
    {
        uint32_t n = file.Read(buffer.data(), nChunk);
        if (n == 0)
            return out;
        out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    }
}
} // namespace

TEST_F(FileTest, NormalisePathJoinsAndCollapsesSeparators)
{
    struct SCase
    {
        const char* pName;
        const char* pFolder;
        int nCapacity;
        const char* pExpected;
        bool bComplete;
    };
    // Capacity counts the terminating zero: with 4, "abcdef" is cut to "abc" and the call reports
    // false. Separators are also collapsed across the join, so "folder//" and "/x" give
    // "folder/x", while a leading "../" is kept as it is.
    const SCase aCases[] = {
        {"Data\\\\Meshes//a.xml", "../", 1025, "../Data/Meshes/a.xml", true},
        {"a.xml", nullptr, 1025, "a.xml", true},
        {"", nullptr, 1025, "", true},
        {"/x", "folder//", 1025, "folder/x", true},
        {"abcdef", nullptr, 4, "abc", false},
    };
    for (const SCase& c : aCases)
    {
        char sOut[1025];
        EXPECT_EQ(c.bComplete, NormalisePath(sOut, c.nCapacity, c.pName, c.pFolder)) << c.pName;
        EXPECT_STREQ(c.pExpected, sOut);
    }
    // Folder and name together are limited to 1,024 characters.
    const std::string sLong(1100, 'n');
    char sOut[2048];
    // The buffer has room for all 1,100 characters, so the cut at 1,024 comes from the path limit
    // and not from the capacity.
    EXPECT_FALSE(NormalisePath(sOut, sizeof(sOut), sLong.c_str(), nullptr));
    EXPECT_EQ(1024u, std::strlen(sOut));
}

TEST_F(FileTest, CompanionNameDropsTrailingSeparators)
{
    char sOut[64];
    ASSERT_TRUE(MakeCompanionName(sOut, sizeof(sOut), "a.xml"));
    EXPECT_STREQ("a.xml.gz", sOut);
    ASSERT_TRUE(MakeCompanionName(sOut, sizeof(sOut), "dir/\\/"));
    EXPECT_STREQ("dir.gz", sOut);
    // "a.xml.gz" is 8 characters and needs 9 bytes with its terminator, so a capacity of 8 is one
    // too small.
    EXPECT_FALSE(MakeCompanionName(sOut, 8, "a.xml"));
}

TEST_F(FileTest, SearchFoldersAreTriedInOrderAndLimitedToEight)
{
    WriteText("second/a.txt", "2");
    WriteText("third/a.txt", "3");
    // "first/" holds no a.txt and is passed over; "second/" then wins over "third/" because it was
    // added earlier. A folder is accepted without having to contain anything.
    EXPECT_TRUE(AddSearchFolder("first/", 0));
    EXPECT_TRUE(AddSearchFolder("second/", 0));
    EXPECT_TRUE(AddSearchFolder("third/", 0));
    char sOut[1024];
    EXPECT_TRUE(FindInSearchFolders(sOut, sizeof(sOut), "a.txt"));
    EXPECT_STREQ("second/a.txt", sOut);
    EXPECT_FALSE(FindInSearchFolders(sOut, sizeof(sOut), "missing.txt"));
    // On a miss the output still receives the plain name, so the caller has a usable string along
    // with the false result.
    EXPECT_STREQ("missing.txt", sOut);
    // Three folders are already in the list, so this fills it up to the limit. Adding the same
    // folder again takes a new slot each time.
    for (int i = 3; i < kMaxSearchFolders; ++i)
        EXPECT_TRUE(AddSearchFolder("more/", 0));
    EXPECT_FALSE(AddSearchFolder("ninth/", 0));
    EXPECT_EQ(kMaxSearchFolders, GetSearchFolderCount());

    CZorvFile file;
    // Open goes through the search folders too: the name has no folder, and the byte read is the
    // '2' from "second/a.txt".
    ASSERT_TRUE(file.Open("a.txt", e_ZorvRead, false));
    char c = 0;
    EXPECT_EQ(1u, file.Read(&c, 1));
    EXPECT_EQ('2', c);
}

TEST_F(FileTest, DataNamesResolveIgnoringCaseAndBackslashes)
{
    WriteText("Data/Meshes/Crate.xml", "crate");
    CZorvFile zorv;
    ASSERT_TRUE(zorv.Open("data\\meshes\\CRATE.XML", e_ZorvRead, false));
    EXPECT_EQ(5u, zorv.GetSize());
    // GetPath gives the spelling found on disk, not the one the caller passed.
    EXPECT_STREQ("Data/Meshes/Crate.xml", zorv.GetPath());
    CFile file;
    ASSERT_TRUE(file.Open("DATA/meshes/crate.xml", MorvaEngine::e_FileRead | MorvaEngine::e_FileBinary, false));
    EXPECT_EQ(5u, file.GetSize());
    EXPECT_TRUE(CFile::Exists("crate.XML", "data\\MESHES\\"));
    EXPECT_TRUE(CZorvFile::Exists("crate.XML", "data/MESHES/"));
    EXPECT_FALSE(CFile::Exists("other.xml", "Data/Meshes/"));
    // A new file in a folder named with other case lands in the existing folder.
    CZorvFile out;
    // Only the folder part can be matched against the disk here; the new file's own name is kept
    // as given.
    ASSERT_TRUE(out.Open("data/meshes/new.txt", e_ZorvWrite, false));
    EXPECT_STREQ("Data/Meshes/new.txt", out.GetPath());
}

TEST_F(FileTest, OverLongNamesAreRefused)
{
    const std::string sLong(3000, 'x');
    CZorvFile zorv;
    // 3,000 characters exceed the 1,024 that NormalisePath keeps. The open has to fail, since
    // going on would mean using a cut-off name.
    EXPECT_FALSE(zorv.Open(sLong.c_str(), e_ZorvWrite, false));
    EXPECT_FALSE(zorv.IsOpen());
    CFile file;
    EXPECT_FALSE(file.Open(sLong.c_str(), MorvaEngine::e_FileWrite, false));
    EXPECT_FALSE(CFile::Exists(sLong.c_str(), nullptr));
    EXPECT_FALSE(CZorvFile::Exists(sLong.c_str(), nullptr));
}

TEST_F(FileTest, ZorvReadAheadArithmetic)
{
    // Reads below 128 KB (131,072 bytes) go through a read-ahead buffer of that size. The steps
    // check both the bytes returned and how many reads were issued to get them, so a change in
    // buffering shows up even when the data stays right.
    const std::vector<uint8_t> data = Pattern(1000000);
    WriteBytes("big.bin", data);
    std::vector<uint8_t> buffer(600000);

    struct SStep
    {
        uint32_t nRequest;
        uint32_t nReadsAfter;     // reads issued to the C library so far
        uint32_t nLeftAfter;      // bytes left in the read-ahead buffer
    };
    struct SCase
    {
        const char* pName;
        std::vector<SStep> steps;
        bool bBuffer;
    };
    // Worked case with two refills: 331,062 takes the 131,062 buffered bytes and still needs
    // 200,000. One refill gives 131,072, the next supplies the last 68,928 and leaves 62,144,
    // which is 2 * 131,072 - 200,000. In the direct case, 400,000 - 131,062 = 268,938 is above
    // 262,144, so one read fetches it and the buffer ends empty.
    const SCase aCases[] = {
        // The first small read fills 128 KB; the second takes the 131,062 left and refills for 68,938.
        {"small then large", {{10, 1, 131062}, {200000, 2, 131072 - 68938}}, true},
        // A first read of 128 KB or more bypasses the buffer entirely.
        {"first read bypasses", {{300000, 1, 0}}, false},
        // A remainder of 256 KB or more is read directly.
        {"large remainder direct", {{10, 1, 131062}, {400000, 2, 0}}, true},
        // A remainder between 128 and 256 KB takes two refills.
        {"remainder above buffer", {{10, 1, 131062}, {331062, 3, 131072 * 2 - 200000}}, true},
        {"exact drain", {{10, 1, 131062}, {131062, 1, 0}, {5, 2, 131067}}, true},
    };
    for (const SCase& c : aCases)
    {
        // A new object for each case, because the read count and the buffer carry over from step
        // to step.
        CZorvFile file;
        ASSERT_TRUE(file.Open("big.bin", e_ZorvRead, false));
        size_t nOffset = 0;
        for (const SStep& step : c.steps)
        {
            ASSERT_EQ(step.nRequest, file.Read(buffer.data(), step.nRequest)) << c.pName;
            EXPECT_EQ(0, std::memcmp(buffer.data(), data.data() + nOffset, step.nRequest)) << c.pName;
            // Steps read on from one another, so the expected bytes start where the previous step
            // stopped.
            nOffset += step.nRequest;
            EXPECT_EQ(step.nReadsAfter, file.GetFileReadCount()) << c.pName;
            EXPECT_EQ(step.nLeftAfter, file.GetBytesLeftInBuffer()) << c.pName;
        }
        // The buffer exists only once a read has needed it: a file read by one large request never
        // gets one.
        EXPECT_EQ(c.bBuffer, file.HasReadAheadBuffer()) << c.pName;
    }
}

TEST_F(FileTest, ReadsStopAtTheEndOfPlainFiles)
{
    const std::vector<uint8_t> data = Pattern(70000);
    WriteBytes("end.bin", data);
    CZorvFile zorv;
    ASSERT_TRUE(zorv.Open("end.bin", e_ZorvRead, false));
    // 70,000 bytes in pieces of 4,000 make 17 full reads, one of 2,000, and then the 0 that ends
    // ReadAll.
    EXPECT_EQ(data, ReadAll(zorv, 4000));
    EXPECT_EQ(0u, zorv.Read(std::vector<uint8_t>(10).data(), 10));

    CFile file("end.bin", MorvaEngine::e_FileRead | MorvaEngine::e_FileBinary, false);
    ASSERT_TRUE(file.IsOpen());
    std::vector<uint8_t> out(100000);
    EXPECT_EQ(60000u, file.Read(out.data(), 60000));
    // Asks for more than is left. The result is the 10,000 remaining bytes, counted in bytes and
    // not in elements.
    EXPECT_EQ(10000u, file.ReadElements(out.data() + 60000, 40000, 16));
    out.resize(70000);
    EXPECT_EQ(data, out);
}

namespace
{
// Five files open at once on a thread of the smallest stack there is.
class CFiveFilesWorker : public CKelvarThreadWorker
{
public:
    explicit CFiveFilesWorker(const std::vector<uint8_t>& expected) : m_expected(expected) {}
    void Run() override
    {
        // The array keeps all five objects alive, and their files open, until Run returns. Their
        // combined size is what loads the stack.
        CFile files[5];
        std::vector<uint8_t> out(m_expected.size());
        for (CFile& file : files)
        {
            // An early return leaves m_bAllRead false, which is how a failure on this thread
            // reaches the test.
            if (!file.Open("stack.bin", MorvaEngine::e_FileRead | MorvaEngine::e_FileBinary, false))
                return;
            if (file.Read(out.data(), static_cast<uint32_t>(out.size())) != out.size() || out != m_expected)
                return;
        }
        m_bAllRead = true;
    }
    void RequestStop() override {}
    // A reference, not a copy: the vector must outlive the worker and stay unchanged while the
    // thread runs.
    const std::vector<uint8_t>& m_expected;
    bool m_bAllRead = false;
};
} // namespace

// Loading threads have small stacks: a file object keeps its read-ahead off the stack.
TEST_F(FileTest, FilesOpenTogetherOnASmallThreadStack)
{
    const std::vector<uint8_t> data = Pattern(3000);
    WriteBytes("stack.bin", data);
    CKelvarThread* pThread = CKelvarThread::Create(1, "FileReader");
    ASSERT_NE(pThread, nullptr);
    CFiveFilesWorker worker(data);
    // The worker must be attached before Start. It is a local of this test, so Join has to come
    // before it goes out of scope, and also before m_bAllRead is read.
    worker.SetThread(pThread);
    pThread->Start();
    pThread->Join();
    CKelvarThread::Destroy(pThread);
    EXPECT_TRUE(worker.m_bAllRead);
}

TEST_F(FileTest, ZorvSeekForgetsTheReadAhead)
{
    WriteBytes("seek.bin", Pattern(1000));
    const std::vector<uint8_t> data = Pattern(1000);
    CZorvFile file;
    ASSERT_TRUE(file.Open("seek.bin", e_ZorvRead, false));
    uint8_t a[10];
    ASSERT_EQ(10u, file.Read(a, 10));
    // The first read pulled the whole 1,000-byte file into the buffer. Unless the seek drops it,
    // the next read would return bytes 10 to 19 instead of 500 to 509.
    EXPECT_EQ(0, file.Seek(500, SEEK_SET));
    ASSERT_EQ(10u, file.Read(a, 10));
    EXPECT_EQ(0, std::memcmp(a, data.data() + 500, 10));
    // Relative to the caller's position, 510, and not to the underlying file's, which the
    // read-ahead has already moved to the end at 1,000. The next read therefore starts at 520.
    EXPECT_EQ(0, file.Seek(10, SEEK_CUR));
    ASSERT_EQ(10u, file.Read(a, 10));
    EXPECT_EQ(0, std::memcmp(a, data.data() + 520, 10));
}

TEST_F(FileTest, QueryOnlyReportsTheSizeButReadsNothing)
{
    WriteBytes("q.bin", Pattern(1234));
    // A query open gives the size, but Read, Write and Printf all do nothing and return 0.
    CFile file("q.bin", MorvaEngine::e_FileQuery, false);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_TRUE(file.IsQueryOnly());
    EXPECT_EQ(1234u, file.GetSize());
    uint8_t a[16];
    EXPECT_EQ(0u, file.Read(a, 16));
    EXPECT_EQ(0u, file.Write(a, 16));
    EXPECT_EQ(0, file.Printf("x"));
}

TEST_F(FileTest, ChangeDirectoryLastsUntilTheObjectIsDestroyed)
{
    WriteText("Levels/L1/world.gel", "w");
    const std::filesystem::path start = std::filesystem::current_path();
    {
        // For CFile the last argument moves the process into the file's folder. Close leaves it
        // there; the destructor moves it back.
        CFile file("Levels/L1/world.gel", MorvaEngine::e_FileRead | MorvaEngine::e_FileBinary, true);
        ASSERT_TRUE(file.IsOpen());
        EXPECT_EQ(start / "Levels/L1", std::filesystem::current_path());
        file.Close();
        EXPECT_EQ(start / "Levels/L1", std::filesystem::current_path());
        // A second open that moves again still restores the first directory at the end.
        WriteText("L2/other.gel", "o");
        // The name is resolved from the current directory, by now Levels/L1, so the file lies in
        // Levels/L1/L2. The object must keep the directory saved by its first open, or the end of
        // the scope would return to Levels/L1.
        ASSERT_TRUE(file.Open("L2/other.gel", MorvaEngine::e_FileRead, true));
        EXPECT_EQ(start / "Levels/L1/L2", std::filesystem::current_path());
    }
    EXPECT_EQ(start, std::filesystem::current_path());
}

TEST_F(FileTest, MissingFilesLeaveTheObjectClosed)
{
    CFile file;
    EXPECT_FALSE(file.Open("none.bin", MorvaEngine::e_FileRead, false));
    EXPECT_FALSE(file.IsOpen());
    // A failed open leaves an object that can still be called: size and reads give 0.
    EXPECT_EQ(0u, file.GetSize());
    uint8_t a[4];
    EXPECT_EQ(0u, file.Read(a, 4));
    EXPECT_FALSE(file.Open(nullptr, MorvaEngine::e_FileRead, false));
    CZorvFile zorv;
    EXPECT_FALSE(zorv.Open("none.bin", e_ZorvRead, false));
    EXPECT_EQ(0u, zorv.Read(a, 4));
}

TEST_F(FileTest, ReopeningClosesTheFileHeldBefore)
{
    WriteText("one.txt", "1");
    WriteText("two.txt", "22");
    CFile file;
    ASSERT_TRUE(file.Open("one.txt", MorvaEngine::e_FileRead, false));
    ASSERT_TRUE(file.Open("two.txt", MorvaEngine::e_FileRead, false));
    // The files differ in length, so a size of 2 shows that the second one replaced the first.
    EXPECT_EQ(2u, file.GetSize());
    CZorvFile zorv;
    ASSERT_TRUE(zorv.Open("one.txt", e_ZorvRead, false));
    ASSERT_TRUE(zorv.Open("two.txt", e_ZorvRead, false));
    EXPECT_EQ(2u, zorv.GetSize());
}

TEST_F(FileTest, WritesAndFlagsRoundTrip)
{
    {
        // The inner scopes matter: each destructor closes its file, so the text is complete before
        // ReadText looks at it.
        CFile file("w.txt", MorvaEngine::e_FileWrite | MorvaEngine::e_FileText, false);
        ASSERT_TRUE(file.IsOpen());
        EXPECT_EQ(3u, file.Write("abc", 3));
        EXPECT_EQ(4, file.Printf("%d%%%s", 12, "x"));
    }
    EXPECT_EQ("abc12%x", ReadText("w.txt"));
    {
        // Read and write together: rb+.
        CFile file("w.txt", MorvaEngine::e_FileRead | MorvaEngine::e_FileWrite | MorvaEngine::e_FileBinary, false);
        ASSERT_TRUE(file.IsOpen());
        // Opening for read and write does not empty the file, so only the first byte changes and
        // "bc12%x" remains.
        EXPECT_EQ(1u, file.Write("Z", 1));
    }
    EXPECT_EQ("Zbc12%x", ReadText("w.txt"));
    {
        CZorvFile zorv;
        ASSERT_TRUE(zorv.Open("z.bin", e_ZorvWrite, false));
        const uint32_t a[3] = {1, 2, 3};
        // This Write returns the number of elements, 3, while 3 * 4 = 12 bytes reach the file.
        EXPECT_EQ(3u, zorv.Write(a, 3, 4));
    }
    EXPECT_EQ(12u, ReadText("z.bin").size());
}

TEST_F(FileTest, PackedDataReadsTheCompanionAndItsTrailerSize)
{
    // Plain and packed contents differ in length and seed, so size and bytes both tell which of
    // the two files was opened.
    const std::vector<uint8_t> plain = Pattern(5000, 7);
    const std::vector<uint8_t> packed = Pattern(300000, 9);
    WriteBytes("a.xml", plain);
    ASSERT_TRUE(WriteGzipFile("a.xml.gz", packed.data(), packed.size()));
    WriteBytes("only.xml", plain);

    SetPackedData(true);
    for (uint32_t nChunk : {1u, 777u, 65536u, 400000u})
    {
        CZorvFile zorv;
        ASSERT_TRUE(zorv.Open("a.xml", e_ZorvRead, false));
        EXPECT_TRUE(zorv.IsCompressed());
        // The size comes from the last four bytes of the gzip file, which store the unpacked
        // length, so it is known before anything is decoded.
        EXPECT_EQ(300000u, zorv.GetSize());
        // For single-byte reads the first 1,000 bytes are enough to check that decoding carries on
        // between calls.
        if (nChunk == 1u)
        {
            std::vector<uint8_t> head(1000);
            for (int i = 0; i < 1000; ++i)
                ASSERT_EQ(1u, zorv.Read(&head[i], 1));
            EXPECT_TRUE(std::equal(head.begin(), head.end(), packed.begin()));
            continue;
        }
        EXPECT_EQ(packed, ReadAll(zorv, nChunk)) << nChunk;
    }
    CFile file("a.xml", MorvaEngine::e_FileRead | MorvaEngine::e_FileText, false);
    ASSERT_TRUE(file.IsCompressed());
    EXPECT_EQ(300000u, file.GetSize());
    std::vector<uint8_t> out(300000);
    // A request for 0 bytes also returns 0 but does not end the stream: the next read still
    // delivers everything.
    EXPECT_EQ(0u, file.Read(out.data(), 0));
    EXPECT_EQ(300000u, file.Read(out.data(), 300000));
    EXPECT_EQ(packed, out);
    EXPECT_EQ(0u, file.Read(out.data(), 10));

    // Without a companion the plain file opens; the game's Exists looks only for the companion.
    CZorvFile only;
    ASSERT_TRUE(only.Open("only.xml", e_ZorvRead, false));
    EXPECT_FALSE(only.IsCompressed());
    EXPECT_FALSE(CZorvFile::Exists("only.xml", nullptr));
    EXPECT_TRUE(CFile::Exists("only.xml", nullptr));
    // A write never goes to the companion.
    CZorvFile writer;
    ASSERT_TRUE(writer.Open("a.xml", e_ZorvWrite, false));
    EXPECT_FALSE(writer.IsCompressed());

    SetPackedData(false);
    CZorvFile plainFile;
    // With packed mode off, a name ending in ".gz" is an ordinary file and its bytes are not
    // unpacked.
    ASSERT_TRUE(plainFile.Open("a.xml.gz", e_ZorvRead, false));
    EXPECT_FALSE(plainFile.IsCompressed());
}

TEST_F(FileTest, DamagedCompanionsGiveWhatWasDecodedThenNothing)
{
    // Compressible text, so that damage lands in coded blocks.
    std::vector<uint8_t> data;
    for (int i = 0; data.size() < 200000; ++i)
    {
        const std::string sLine = "line " + std::to_string(i * 7919 % 1000) + " of the sample\n";
        data.insert(data.end(), sLine.begin(), sLine.end());
    }
    data.resize(200000);
    ASSERT_TRUE(WriteGzipFile("whole.gz", data.data(), data.size(), 1));
    const std::vector<uint8_t> gz = [] {
        std::string s = ReadText("whole.gz");
        return std::vector<uint8_t>(s.begin(), s.end());
    }();

    struct SCase
    {
        const char* pName;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> corrupt = gz;
    // Flips bits in 64 bytes from the middle on, so the data before them still decodes correctly.
    for (size_t i = gz.size() / 2; i < gz.size() / 2 + 64; ++i)
        corrupt[i] ^= 0x5A;
    // Ten bytes are the fixed gzip header with no data after it; two bytes end inside that header.
    const SCase aCases[] = {
        {"truncated", std::vector<uint8_t>(gz.begin(), gz.begin() + gz.size() / 2)},
        {"corrupt", corrupt},
        {"header only", std::vector<uint8_t>(gz.begin(), gz.begin() + 10)},
        {"two bytes", std::vector<uint8_t>(gz.begin(), gz.begin() + 2)},
        {"not gzip", Pattern(5000, 11)},
        {"empty", {}},
    };
    SetPackedData(true);
    for (const SCase& c : aCases)
    {
        WriteBytes("d.bin.gz", c.bytes);
        // Both classes must behave alike: 0 runs CZorvFile and 1 runs CFile. The objects live
        // inside this loop, so they are closed before the next case rewrites the file.
        for (int nClass = 0; nClass < 2; ++nClass)
        {
            std::vector<uint8_t> got;
            std::vector<uint8_t> buffer(50000);
            uint32_t nLastRead = 1;
            int nReads = 0;
            CZorvFile zorv;
            CFile file;
            // Open succeeds even on an empty or foreign companion; damage shows only through the
            // reads.
            if (nClass == 0)
                ASSERT_TRUE(zorv.Open("d.bin", e_ZorvRead, false)) << c.pName;
            else
                ASSERT_TRUE(file.Open("d.bin", MorvaEngine::e_FileRead, false)) << c.pName;
            // nLastRead starts at 1 to enter the loop. 200,000 bytes need four reads of 50,000, so
            // the cap of 100 is reached only if a damaged stream never ends, and the assertion
            // below then fails.
            while (nLastRead != 0 && nReads++ < 100)
            {
                nLastRead = nClass == 0 ? zorv.Read(buffer.data(), 50000) : file.Read(buffer.data(), 50000);
                got.insert(got.end(), buffer.begin(), buffer.begin() + nLastRead);
            }
            ASSERT_EQ(0u, nLastRead) << c.pName;
            EXPECT_LT(got.size(), data.size()) << c.pName;
            // What was handed over is the true start of the data (a damaged block may stop it earlier).
            const size_t nCheck = std::min(got.size(), size_t(1000));
            EXPECT_TRUE(std::equal(got.begin(), got.begin() + nCheck, data.begin())) << c.pName;
            // Later reads keep returning 0.
            EXPECT_EQ(0u, nClass == 0 ? zorv.Read(buffer.data(), 10) : file.Read(buffer.data(), 10)) << c.pName;
        }
    }
}

TEST_F(FileTest, DamagedCompanionsAreLogged)
{
    static CZorvFile s_log; // the log keeps its file object for the rest of the process
    // The fixture does not reset this setting, so the test turns it back on itself after CloseLog.
    SetDatedLogging(false);
    OpenLog(&s_log);
    std::vector<uint8_t> data(100000, 'a');
    ASSERT_TRUE(WriteGzipFile("whole.gz", data.data(), data.size()));
    const std::string sGz = ReadText("whole.gz");
    // A gzip file ends in an 8-byte trailer. Cutting 6 bytes leaves the compressed data whole and
    // only the trailer short, which must still be reported as truncated.
    WriteText("cut.bin.gz", sGz.substr(0, sGz.size() - 6));
    WriteText("bad.bin.gz", "not a gzip stream at all");
    SetPackedData(true);
    for (const char* pName : {"cut.bin", "bad.bin"})
    {
        CZorvFile file;
        ASSERT_TRUE(file.Open(pName, e_ZorvRead, false));
        std::vector<uint8_t> buffer(200000);
        while (file.Read(buffer.data(), 200000) != 0) {}
    }
    // The log is closed before its text is read, so that the messages have reached Log.txt. They
    // name the ".gz" companion, not the name passed to Open.
    CloseLog();
    SetDatedLogging(true);
    const std::string sLog = ReadText("Log.txt");
    EXPECT_NE(std::string::npos, sLog.find("Truncated compressed data in cut.bin.gz\n")) << sLog;
    EXPECT_NE(std::string::npos, sLog.find("Damaged compressed data in bad.bin.gz\n")) << sLog;
}

TEST_F(FileTest, DecompressionStepsAcrossSmallInputs)
{
    const std::vector<uint8_t> data = Pattern(10000, 5);
    ASSERT_TRUE(WriteGzipFile("s.gz", data.data(), data.size()));
    const std::string gz = ReadText("s.gz");
    CZorvDecompression inflater;
    // The 16 spare bytes keep the output from filling up, so Step can report completion only by
    // reaching the end of the stream.
    std::vector<uint8_t> out(data.size() + 16);
    inflater.SetOutput(out.data(), static_cast<uint32_t>(out.size()));
    uint32_t nProduced = 0;
    EXPECT_FALSE(inflater.Step(&nProduced)); // no input yet
    size_t nOffset = 0;
    bool bDone = false;
    while (!bDone && nOffset < gz.size())
    {
        // Pieces of 7 bytes split both the 10-byte header and the 8-byte trailer, so the decoder
        // must keep its state between steps.
        const uint32_t nChunk = static_cast<uint32_t>(std::min<size_t>(7, gz.size() - nOffset));
        inflater.SetInput(reinterpret_cast<const uint8_t*>(gz.data()) + nOffset, nChunk);
        nOffset += nChunk;
        bDone = inflater.Step(&nProduced);
    }
    EXPECT_TRUE(bDone);
    // The output is set once and filled across the steps; nProduced ends as their total of 10,000,
    // not the last step's share.
    EXPECT_EQ(data.size(), nProduced);
    out.resize(data.size());
    EXPECT_EQ(data, out);
    EXPECT_TRUE(inflater.IsFinished());
    EXPECT_FALSE(inflater.HasError());
}

// For CZorvFile the last argument makes a failed open end the process, unlike CFile, where it
// changes directory. EXPECT_EXIT runs the block in a child process, so the exit does not stop the
// test run.
TEST(FileDeathTest, ZorvOpenExitsWithCodeOneWhenAsked)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    CTestFolder folder;
    EXPECT_EXIT(
        {
            CZorvFile file;
            file.Open("missing/none.txt", e_ZorvRead, true);
        },
        ::testing::ExitedWithCode(1), "");
}
