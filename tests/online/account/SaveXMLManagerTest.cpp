// The save manager on real files: camp and character saves through the saved content, enciphered on disk,
// the counter and level guard, corrupted files and their backup, the history folder, "last_used.sav" and
// interrupted writes.
#include "online/account/SaveXMLManager.h"

#include "game/data/database/EncipheredFiles.h"
#include "game/data/database/SaveSlots.h"
#include "online/account/SaveGameContent.h"
#include "online/http/SaveHttp.h"
#include "platform/process/FileSystem.h"
#include "support/LogCapture.h"
#include "support/RunFolder.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace
{
namespace fs = std::filesystem;

// A game with one camp value and one character per slot: what the saved objects would write and read.
class CTestContent final : public ISaveGameContent
{
public:
    // Each call is counted, so a test can tell how often the manager asked before it wrote or gave
    // up. The answer itself is whatever the test put in m_bValid.
    bool IsValid() override
    {
        ++m_nValidityChecks;
        return m_bValid;
    }
    // The save id and the camp are inserted side by side at the top of the document, not one
    // inside the other. LoadBase therefore looks for the camp as a direct child of the document.
    void SaveBase(tinyxml2::XMLDocument& document) override
    {
        tinyxml2::XMLElement* pId = document.NewElement("saveId");
        pId->SetAttribute("id", m_nCampSaveId);
        document.InsertEndChild(pId);
        tinyxml2::XMLElement* pCamp = document.NewElement("camp");
        pCamp->SetAttribute("wood", m_nWood);
        // The filler is empty by default. A test fills it to push the camp text over the manager's
        // size limit.
        pCamp->SetText(m_sCampFiller.c_str());
        document.InsertEndChild(pCamp);
    }
    // Counting the loads tells "never called" apart from "called with nothing useful". Without a
    // camp element the wood keeps its value, while a camp element without a readable wood
    // attribute gives -1.
    void LoadBase(tinyxml2::XMLDocument& document) override
    {
        ++m_nBaseLoads;
        if (const tinyxml2::XMLElement* pCamp = document.FirstChildElement("camp"))
            m_nWood = pCamp->IntAttribute("wood", -1);
    }
    void SaveCharacter(tinyxml2::XMLDocument& document) override
    {
        // With nobody in the slot the document stays empty, and CountCharacterSaved below is not
        // reached either.
        if (m_nPlayersInSlot == 0)
            return;
        tinyxml2::XMLElement* pCharacter = document.NewElement("character");
        // The element goes into the document before the save id is added, because
        // AddCharacterSaveId is handed the document and not this element.
        document.InsertEndChild(pCharacter);
        tinyxml2::XMLElement* pLevel = document.NewElement("globalLevel");
        pLevel->SetAttribute("level", m_nLevel);
        pCharacter->InsertEndChild(pLevel);
        CSaveXMLManagerPC::AddCharacterSaveId(document, m_nSaveId);
        CSaveXMLManagerPC::Get().CountCharacterSaved();
    }
    // Reads through the manager's own static readers and keeps the results. A test that clears
    // m_nLoadedId first can then tell from a remaining 0 that the manager never got this far.
    void LoadCharacter(tinyxml2::XMLDocument& document) override
    {
        m_nLoadedId = CSaveXMLManagerPC::ReadCharacterSaveId(document);
        m_nLoadedLevel = CSaveXMLManagerPC::ReadCharacterLevel(document);
    }
    bool IsLevelClosing() const override { return m_bClosing; }
    bool IsCampLevel() const override { return m_bCamp; }
    bool IsLocalGame() const override { return true; }
    // The same count is returned for every slot, so setting m_nPlayersInSlot to 0 empties them all
    // at once.
    int32_t CountLocalPlayersInSlot(int32_t /*nSlot*/) const override { return m_nPlayersInSlot; }
    bool IsConnectScreenOnTop() const override { return false; }
    // Keeps only the last text id. A test that runs several cases has to clear m_nShownError
    // between them.
    void ShowStartMenuError(uint32_t nTextId) override { m_nShownError = nTextId; }
    bool MakeSlotName(char* pName, size_t nSize, int32_t nSlotNumber) const override
    {
        return MakeSlotSavePath(pName, nSize, nSlotNumber);
    }
    // RC4 combines the bytes with a key stream, so the same call both enciphers and deciphers, in
    // place and without changing the length. It works only if both sides pass the same path as the
    // key.
    void CipherBytes(void* pBytes, size_t nLength, const char* pStoredPath) override
    {
        RC4Transform(pBytes, pBytes, nLength, pStoredPath);
    }

    // The defaults describe a game in which saving is allowed: valid content, no closing level, a
    // camp level and one player per slot. A test changes just the condition it is about.
    bool m_bValid = true;
    bool m_bClosing = false;
    bool m_bCamp = true;
    int32_t m_nPlayersInSlot = 1;
    int32_t m_nWood = 12;
    uint32_t m_nCampSaveId = 7;
    std::string m_sCampFiller;
    uint32_t m_nSaveId = 1;
    uint32_t m_nLevel = 1;
    // Zero stands for "nothing loaded", which works because the counters saved by the tests start
    // at 1.
    uint32_t m_nLoadedId = 0;
    uint32_t m_nLoadedLevel = 0;
    uint32_t m_nShownError = 0;
    int32_t m_nValidityChecks = 0;
    int32_t m_nBaseLoads = 0;
};

// A durable write held until the test lets it go, and whether any write ran on the test's own thread.
std::atomic<bool> s_bHoldWrites{false};
std::atomic<bool> s_bWroteOnCaller{false};
// Not atomic: a test sets it before it posts the first write, so the writer thread only ever reads
// a settled value.
std::thread::id s_CallerThread;
// Called during a durable write, on whichever thread does the writing. Returning true lets the
// write go on, and FailTheWrite below shows the other answer.
bool HoldingWriteHook(const char* /*pTemporaryPath*/)
{
    if (std::this_thread::get_id() == s_CallerThread)
    {
        s_bWroteOnCaller = true;
        return true; // never held: the caller would wait for itself
    }
    // Spins until the flag is cleared, so the writer thread makes no progress before then. Whoever
    // sets the flag must clear it before waiting for the writer, or both sides wait for ever.
    while (s_bHoldWrites.load())
        std::this_thread::yield();
    return true;
}

// Time stands still between steps, so the five-second spacing and the retries of the camp save are
// checked without sleeping.
double s_fNow = 100.0; // the stepped steady clock
double SteppedNow()
{
    return s_fNow;
}

// The manager is a single object reached through Get, so its folder, content, clock and file names
// outlive a test. SetUp remembers the folder and the content it replaces, and TearDown puts them
// back.
class SaveXMLManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CSaveXMLManagerPC& saves = CSaveXMLManagerPC::Get();
        m_sPreviousFolder = saves.GetSaveFolder();
        m_pPreviousContent = saves.SetContent(&m_content);
        s_fNow = 100.0;
        saves.SetNowFunction(&SteppedNow);
        m_sFolder = (m_run.Path() / "Data" / "Save").string();
        // Only the parent folder is made here. A test that puts a file into the save folder before
        // the manager has saved anything creates that folder itself.
        fs::create_directories(m_run.Path() / "Data");
        PlatformSetWorkingFolder(m_run.Path().string().c_str()); // restored by the run folder
        saves.SetSaveFolder(m_sFolder.c_str());
        saves.ResetSaveFileNames();
        saves.Init();
    }
    void TearDown() override
    {
        CSaveXMLManagerPC& saves = CSaveXMLManagerPC::Get();
        // The hold is released before the writer is stopped, because StopWriter returns only once
        // the posted writes are done and a held write would never finish. This also covers a test
        // that ended early on a failed assertion.
        s_bHoldWrites = false;
        saves.StopWriter();
        // The manager holds a pointer to m_content, a member of this fixture, so it has to be
        // handed back before the fixture is destroyed.
        saves.SetContent(m_pPreviousContent);
        saves.SetNowFunction(nullptr);
        saves.SetSaveFolder(m_sPreviousFolder.c_str());
        saves.ResetSaveFileNames();
        saves.SetCurrentSaveSlot(0);
        saves.Init();
        // A test may end with its hook still installed, as the first writer test does. Left in
        // place, it would take part in the durable writes of the next test.
        SetDurableWriteHook(nullptr);
    }

    // Deciphered text of a stored file (a backup is keyed by the name of the file it copies).
    std::string ReadStoredText(const std::string& storedPath, const std::string& keyPath = std::string())
    {
        std::string text;
        // The limit is 1 << 20, or 1048576 bytes. EXPECT is used because a fatal ASSERT cannot be
        // used in a function that returns a value, so after a failed read the caller still gets a
        // string.
        EXPECT_TRUE(PlatformReadWholeFile(storedPath.c_str(), 1u << 20, text)) << storedPath;
        // The key is the file's own path unless keyPath is given. A backup has to be read with the
        // path of its slot file, since its bytes were enciphered for that one.
        RC4Transform(text.data(), text.data(), text.size(), (keyPath.empty() ? storedPath : keyPath).c_str());
        return text;
    }
    // A durable write first fills a file ending in .tmp, so this counts the writes that were left
    // unfinished. The save folder must exist, because the iterator throws otherwise.
    size_t CountTemporaryFiles()
    {
        size_t n = 0;
        for (const auto& entry : fs::directory_iterator(m_sFolder))
            n += entry.path().extension() == ".tmp" ? 1 : 0;
        return n;
    }
    // The text is taken by value because it is enciphered in place. The key is the path written
    // to, so this cannot make a backup or a history copy, and the tests that need one encipher it
    // by hand. A failed ASSERT leaves only this helper, not the calling test.
    void WriteStoredText(const std::string& storedPath, std::string text)
    {
        RC4Transform(text.data(), text.data(), text.size(), storedPath.c_str());
        ASSERT_TRUE(PlatformWriteFileDurably(storedPath.c_str(), text.data(), text.size()));
    }
    // Saves the character at that counter and level into slot 0 (the request runs at once).
    void SaveCharacterAt(uint32_t nId, uint32_t nLevel)
    {
        m_content.m_nSaveId = nId;
        m_content.m_nLevel = nLevel;
        // True means that the request was taken, not that a file was written. The tests below get
        // true as well when the guard refuses the counter, when nobody is in the slot and when the
        // write fails, so they check the file itself.
        ASSERT_TRUE(CSaveXMLManagerPC::Get().RequestSaveCharacter(0));
    }
    // A folder that does not exist counts as 0 instead of throwing, and subfolders are not
    // counted.
    size_t CountFiles(const fs::path& folder)
    {
        size_t n = 0;
        if (fs::exists(folder))
            for (const auto& entry : fs::directory_iterator(folder))
                n += entry.is_regular_file() ? 1 : 0;
        return n;
    }

    testsupport::CTempRunFolder m_run; // also the working folder ("Logs" lies in it)
    CTestContent m_content;
    std::string m_sFolder;
    std::string m_sPreviousFolder;
    ISaveGameContent* m_pPreviousContent = nullptr;
};

TEST_F(SaveXMLManagerTest, ACampSaveIsEncipheredUnderItsStoredNameAndLoadsBackThroughTheContent)
{
    CSaveXMLManagerPC& saves = CSaveXMLManagerPC::Get();
    // A camp that was never loaded may not be saved, since it would replace a stored camp that
    // nobody has read yet.
    std::string log = testsupport::CaptureLog([&] { saves.RequestSaveBase(); });
    EXPECT_NE(log.find("ERROR : tried to save base without loaded it first !"), std::string::npos) << log;
    saves.LoadBase(); // no file yet: nothing read, the camp counts as loaded
    EXPECT_TRUE(saves.IsCampLoaded());
    EXPECT_EQ(m_content.m_nBaseLoads, 0);

    // The request only asks for a save. FrameStep carries it out, so the log is captured around
    // the frame and not around the request.
    saves.RequestSaveBase();
    s_fNow += 0.5;
    log = testsupport::CaptureLog([&] { saves.FrameStep(); });
    EXPECT_NE(log.find("CSaveXMLManagerPC::RealSaveBase -- End saving."), std::string::npos) << log;
    const std::string stored = m_sFolder + "/SaveBaseF_Local.ynm";
    ASSERT_TRUE(fs::exists(stored));
    // Only the .ynm name is written. The .sav name is the one used for the base name and must not
    // appear on disk beside it.
    EXPECT_FALSE(fs::exists(m_sFolder + "/SaveBaseF_Local.sav"));
    std::string raw;
    ASSERT_TRUE(PlatformReadWholeFile(stored.c_str(), 1u << 20, raw));
    EXPECT_EQ(raw.find("<camp"), std::string::npos) << "stored enciphered";
    EXPECT_NE(ReadStoredText(stored).find("wood=\"12\""), std::string::npos);
    EXPECT_EQ(SaveHTTP::GetLastUploadId(), 7u) << "the camp's save id goes with the text";
    EXPECT_EQ(CountFiles(m_run.Path() / "Data" / "Save_History"), 1u);

    // The value is cleared first, so that 12 can only have come from the file.
    m_content.m_nWood = 0;
    saves.LoadBase();
    EXPECT_EQ(m_content.m_nWood, 12);
    saves.CheckBaseExists();
    EXPECT_TRUE(saves.BaseExists());
}

TEST_F(SaveXMLManagerTest, WithTheWriterTheFrameLeavesTheDiskToItAndReadsWaitForTheLastSave)
{
    CSaveXMLManagerPC& saves = CSaveXMLManagerPC::Get();
    saves.LoadBase();
    ASSERT_TRUE(saves.StartWriter());
    // The thread id and both flags are set before the hook is installed and the first save is
    // requested, so the writer thread never sees them half prepared.
    s_CallerThread = std::this_thread::get_id();
    s_bWroteOnCaller = false;
    s_bHoldWrites = true;
    SetDurableWriteHook(&HoldingWriteHook);

    // The frame's camp save returns while its file is still being written behind it.
    saves.RequestSaveBase();
    s_fNow += 0.5;
    saves.FrameStep();
    const std::string stored = m_sFolder + "/SaveBaseF_Local.ynm";
    // The camp save counts as one pending write, although a history copy comes out of it too, as
    // the file count further down shows.
    EXPECT_EQ(saves.GetPendingWrites(), 1);
    EXPECT_FALSE(fs::exists(stored));
    s_bHoldWrites = false;
    // A load waits for it and reads the camp just saved.
    m_content.m_nWood = 0;
    saves.LoadBase();
    EXPECT_EQ(m_content.m_nWood, 12);
    EXPECT_EQ(saves.GetPendingWrites(), 0);
    EXPECT_EQ(CountFiles(m_run.Path() / "Data" / "Save_History"), 1u);

    // Two character saves in a row: the second reads the first one's file (its counter guard and backup).
    SaveCharacterAt(1, 1);
    SaveCharacterAt(2, 1);
    saves.WaitForWrites();
    const std::string slot = m_sFolder + "/SaveCharF_Public_slot1.ynm";
    tinyxml2::XMLDocument document;
    std::string text = ReadStoredText(slot);
    ASSERT_EQ(document.Parse(text.data(), text.size()), tinyxml2::XML_SUCCESS);
    EXPECT_EQ(CSaveXMLManagerPC::ReadCharacterSaveId(document), 2u);
    text = ReadStoredText(m_sFolder + "/SaveCharF_Public_slot1_backup.ynm", slot);
    ASSERT_EQ(document.Parse(text.data(), text.size()), tinyxml2::XML_SUCCESS);
    EXPECT_EQ(CSaveXMLManagerPC::ReadCharacterSaveId(document), 1u);
    EXPECT_FALSE(s_bWroteOnCaller.load()) << "every save file was written on the writer thread";

    // A save posted just before the stop is on disk once the stop returns; then saves write at once again.
    SaveCharacterAt(3, 1);
    saves.StopWriter();
    text = ReadStoredText(slot);
    ASSERT_EQ(document.Parse(text.data(), text.size()), tinyxml2::XML_SUCCESS);
    EXPECT_EQ(CSaveXMLManagerPC::ReadCharacterSaveId(document), 3u);
    // With the writer stopped, the save runs on this thread. The hook is still installed and
    // raises the flag, which was false until here.
    SaveCharacterAt(4, 1);
    EXPECT_TRUE(s_bWroteOnCaller.load());
}

TEST_F(SaveXMLManagerTest, ADamagedCampSaveFallsBackToTheNewestGoodCopyOfTheHistory)
{
    CSaveXMLManagerPC& saves = CSaveXMLManagerPC::Get();
    const std::string stored = m_sFolder + "/SaveBaseF_Local.ynm";
    const fs::path history = m_run.Path() / "Data" / "Save_History";
    fs::create_directories(m_sFolder);
    fs::create_directories(history);
    const std::string good = "<saveId id=\"3\"/><camp wood=\"31\">filler filler filler</camp>";
    // The text has the same two top-level elements that SaveBase writes, so it would load normally
    // if it were whole.
    WriteStoredText(stored, good);
    std::string raw;
    ASSERT_TRUE(PlatformReadWholeFile(stored.c_str(), 1u << 20, raw));
    // The 59 bytes are cut to 29. The cipher keeps each byte in its place, so the first half still
    // deciphers correctly and breaks off inside the wood attribute, which the parser refuses.
    fs::resize_file(stored, raw.size() / 2); // cut in half

    // No copy in the history: the camp starts empty, and says so.
    m_content.m_nWood = 0;
    std::string log = testsupport::CaptureLog([&] { saves.LoadBase(); });
    EXPECT_EQ(m_content.m_nBaseLoads, 0);
    EXPECT_NE(log.find("the save history holds no good copy of it, the camp starts empty"), std::string::npos) << log;

    // Copies of the camp (each enciphered under the camp's own name, as the history keeps them) and of a
    // character: the newest camp copy that parses is loaded.
    const auto writeCopy = [&](const char* pName, const std::string& text, int nMinutesAgo) {
        std::string bytes = text;
        RC4Transform(bytes.data(), bytes.data(), bytes.size(), stored.c_str());
        const std::string path = (history / pName).string();
        ASSERT_TRUE(PlatformWriteFileDurably(path.c_str(), bytes.data(), bytes.size()));
        // The copies are written within moments of each other, so their file times are set by hand
        // to give them a clear order.
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(nMinutesAgo));
    };
    // From newest to oldest the folder holds 66 (a character's file, not to be considered), 7 (cut
    // off, does not parse), 9 and 5. The load has to pass over the first two and stop at 9. The
    // times in the names and the file times give the same order.
    writeCopy("SaveBaseF_Local 2026-01-01 10h 00m 00s.ynm", "<camp wood=\"5\"/>", 30);
    writeCopy("SaveBaseF_Local 2026-01-01 10h 20m 00s.ynm", "<camp wood=\"9\"/>", 10);
    writeCopy("SaveBaseF_Local 2026-01-01 10h 25m 00s.ynm", "<camp wood=\"7\"><cut", 5);
    writeCopy("SaveCharF_Local_slot0 2026-01-01 10h 29m 00s.ynm", "<camp wood=\"66\"/>", 1);
    m_content.m_nWood = 0;
    log = testsupport::CaptureLog([&] { saves.LoadBase(); });
    EXPECT_EQ(m_content.m_nBaseLoads, 1);
    EXPECT_EQ(m_content.m_nWood, 9) << "the newest copy of the camp that parses";
    EXPECT_NE(log.find("does not parse either"), std::string::npos) << log;
    EXPECT_NE(log.find("its newest good copy " + (m_sFolder + "/../Save_History/SaveBaseF_Local 2026-01-01 10h 20m 00s.ynm") +
                       " is loaded"),
              std::string::npos)
        << log;
    EXPECT_TRUE(saves.IsCampLoaded());
}

TEST_F(SaveXMLManagerTest, CampSavesAreRefusedOutsideACampLevelAndSpacedFiveSecondsApart)
{
    CSaveXMLManagerPC& saves = CSaveXMLManagerPC::Get();
    saves.LoadBase();
    // The second number in the log line answers "is it not a camp", so it is 0 when bCamp is true
    // and 1 when it is false.
    struct SCase
    {
        bool bClosing;
        bool bCamp;
        const char* pLine;
    } cases[] = {
        {true, true, "ERROR : Level is loading (1) and/or level is not camp (0)"},
        {false, false, "ERROR : Level is loading (0) and/or level is not camp (1)"},
    };
    for (const SCase& c : cases)
    {
        m_content.m_bClosing = c.bClosing;
        m_content.m_bCamp = c.bCamp;
        const std::string log = testsupport::CaptureLog([&] { saves.RequestSaveBase(); });
        EXPECT_NE(log.find(c.pLine), std::string::npos) << log;
        // CanSave is false while a request is waiting, as further down in this test. True
        // therefore shows that the refused request left nothing behind for a later frame.
        EXPECT_TRUE(saves.CanSave()) << "nothing requested";
    }
    m_content.m_bClosing = false;
    m_content.m_bCamp = true;

    // Two requests close together give one save now and one five seconds after it.
    int nSaves = 0;
    // Moves the clock, runs one frame and counts a save by its closing log line. The file cannot
    // be used for counting, because every save replaces the same one.
    auto step = [&](double fSeconds) {
        s_fNow += fSeconds;
        const std::string log = testsupport::CaptureLog([&] { saves.FrameStep(); });
        nSaves += log.find("RealSaveBase -- End saving.") != std::string::npos ? 1 : 0;
    };
    saves.RequestSaveBase();
    step(0.1);
    EXPECT_EQ(nSaves, 1);
    saves.RequestSaveBase();
    // A request made too early is kept waiting rather than dropped.
    EXPECT_FALSE(saves.CanSave());
    // The first save ran at 100.1. The next frames come at 101.1 and 104.9, which is 4.8 seconds
    // after it and still too early. The frame at 105.2 is 5.1 seconds after it, so the waiting
    // request is saved then.
    step(1.0);
    step(3.8);
    EXPECT_EQ(nSaves, 1) << "4.8 s after the first";
    step(0.3);
    EXPECT_EQ(nSaves, 2);
}

TEST_F(SaveXMLManagerTest, AnInvalidCampIsRetriedTenTimesThenDropped)
{
    CSaveXMLManagerPC& saves = CSaveXMLManagerPC::Get();
    saves.LoadBase();
    m_content.m_bValid = false;
    saves.RequestSaveBase();
    // Each frame steps six seconds, more than the five-second spacing, so the spacing cannot hide
    // a try. Twenty frames are more than the eleven tries need, and the rest must add no further
    // check.
    for (int i = 0; i < 20; ++i)
    {
        s_fNow += 6.0;
        saves.FrameStep();
    }
    EXPECT_EQ(m_content.m_nValidityChecks, 11) << "the first try and ten retries";
    EXPECT_FALSE(fs::exists(m_sFolder + "/SaveBaseF_Local.ynm"));
}

TEST_F(SaveXMLManagerTest, ACampTextOverItsLimitIsRefusedAndThePreviousSaveKept)
{
    CSaveXMLManagerPC& saves = CSaveXMLManagerPC::Get();
    saves.LoadBase();
    // Called directly, without a request or a frame, so two saves can follow each other without
    // the clock being moved for the spacing.
    saves.RealSaveBase();
    const std::string stored = m_sFolder + "/SaveBaseF_Local.ynm";
    const std::string before = ReadStoredText(stored);
    // The filler alone is as long as the limit, so the markup around it is what takes the text
    // over.
    m_content.m_sCampFiller.assign(CSaveXMLManagerPC::kMaxCampTextBytes, 'x');
    m_content.m_nWood = 99;
    const std::string log = testsupport::CaptureLog([&] { saves.RealSaveBase(); });
    EXPECT_NE(log.find("save canceled"), std::string::npos) << log;
    EXPECT_EQ(ReadStoredText(stored), before);
}

TEST_F(SaveXMLManagerTest, TheCounterAndLevelGuardRefusesGoingBack)
{
    struct SCase
    {
        // The guard is not a plain "greater than": going from 5 to 4 is refused, but the huge drop
        // from 2000000000 to 1000 is accepted as a wrapped counter. The level is judged
        // separately, so counter 6 over 5 is still refused when the level falls from 3 to 2.
        uint32_t nOldId, nOldLevel, nNewId, nNewLevel;
        bool bWritten;
    } cases[] = {
        {5, 3, 6, 3, true},
        {5, 3, 9, 4, true},
        {5, 3, 5, 3, false},    // an equal counter
        {5, 3, 4, 3, false},    // an older counter
        {5, 3, 6, 2, false},    // a lower level
        {2000000000u, 3, 1000, 3, true}, // the counter wrapped
        {1000, 3, 2000000000u, 3, true},
    };
    CSaveXMLManagerPC& saves = CSaveXMLManagerPC::Get();
    const std::string stored = m_sFolder + "/SaveCharF_Public_slot1.ynm";
    for (const SCase& c : cases)
    {
        // Each case starts without a slot file, or the guard would compare its first save with the
        // case before. The second case leaves counter 9, for example, and the 5 of the third would
        // be refused against it.
        fs::remove(stored);
        SaveCharacterAt(c.nOldId, c.nOldLevel);
        // Cleared after the first save, so that an error id seen below belongs to the second save
        // and not to an earlier case.
        m_content.m_nShownError = 0;
        const std::string log = testsupport::CaptureLog([&] { SaveCharacterAt(c.nNewId, c.nNewLevel); });
        tinyxml2::XMLDocument document;
        const std::string text = ReadStoredText(stored);
        ASSERT_EQ(document.Parse(text.data(), text.size()), tinyxml2::XML_SUCCESS);
        // A refused save leaves the file of the first save in place, so the old counter is what
        // reads back.
        const uint32_t nExpected = c.bWritten ? c.nNewId : c.nOldId;
        EXPECT_EQ(CSaveXMLManagerPC::ReadCharacterSaveId(document), nExpected) << c.nOldId << " -> " << c.nNewId;
        EXPECT_EQ(m_content.m_nShownError, c.bWritten ? 0u : CSaveXMLManagerPC::kRollbackErrorTextId);
        EXPECT_EQ(log.find("Save error : corruption detected, new values don't match") != std::string::npos,
                  !c.bWritten)
            << log;
    }
    EXPECT_EQ(saves.GetCurrentSaveSlot(), 0);
}

TEST_F(SaveXMLManagerTest, TheFirstSaveHasNoBackupAndTheNextKeepsThePreviousFile)
{
    const std::string stored = m_sFolder + "/SaveCharF_Public_slot1.ynm";
    const std::string backup = m_sFolder + "/SaveCharF_Public_slot1_backup.ynm";
    std::string log = testsupport::CaptureLog([&] { SaveCharacterAt(1, 1); });
    // The manager logs this line also when there is simply no previous file to keep, as here on
    // the very first save.
    EXPECT_NE(log.find("No save back up because of save corruption"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(backup));
    log = testsupport::CaptureLog([&] { SaveCharacterAt(2, 1); });
    EXPECT_NE(log.find("Save backup done : " + backup), std::string::npos) << log;
    tinyxml2::XMLDocument document;
    const std::string text = ReadStoredText(backup, stored);
    ASSERT_EQ(document.Parse(text.data(), text.size()), tinyxml2::XML_SUCCESS);
    EXPECT_EQ(CSaveXMLManagerPC::ReadCharacterSaveId(document), 1u);

    // Nobody of the slot in the game: nothing is written.
    const std::string before = ReadStoredText(stored);
    m_content.m_nPlayersInSlot = 0;
    SaveCharacterAt(3, 1);
    EXPECT_EQ(ReadStoredText(stored), before);
    // The level is read from the file in the slot, so it is still 1 although nobody plays there
    // now. Slot 0 is the file whose name ends in _slot1.
    EXPECT_EQ(CSaveXMLManagerPC::Get().GetCharacterLevel(0), 1);
    EXPECT_EQ(CSaveXMLManagerPC::Get().GetCharacterLevel(2), -1) << "no file in that slot";
}

TEST_F(SaveXMLManagerTest, ACorruptedSlotFileIsCopiedUnderLogsAndItsBackupLoaded)
{
    CSaveXMLManagerPC& saves = CSaveXMLManagerPC::Get();
    // Two saves are needed, because the first one has no earlier file to keep as a backup.
    SaveCharacterAt(4, 2);
    SaveCharacterAt(5, 2); // the backup holds counter 4
    const std::string stored = m_sFolder + "/SaveCharF_Public_slot1.ynm";
    // The counter 5 is still legible, but the text breaks off inside the next element. The file is
    // judged as a whole, so nothing of it is used and the backup with counter 4 is loaded instead.
    WriteStoredText(stored, "<character><saveId value=\"5\"/><globalLevel");

    // (Not under CaptureLog, which works in a folder of its own: "Logs" is relative to the working folder.)
    EXPECT_TRUE(saves.LoadCharacter());
    EXPECT_EQ(m_content.m_nLoadedId, 4u);
    EXPECT_EQ(m_content.m_nLoadedLevel, 2u);
    ASSERT_EQ(CountFiles(m_run.Path() / "Logs"), 1u);
    // The assertion on the count comes first because dereferencing the iterator of an empty folder
    // is not allowed.
    const auto copy = *fs::directory_iterator(m_run.Path() / "Logs");
    // Searching backwards from position 0 can only match at the start, so this checks the prefix.
    // The copy carries the .sav name followed by a space, although the file on disk ends in .ynm.
    EXPECT_EQ(copy.path().filename().string().rfind("SaveCharF_Public_slot1.sav ", 0), 0u) << copy.path();
    EXPECT_EQ(testsupport::ReadFileText(copy.path().string()), "<character><saveId value=\"5\"/><globalLevel")
        << "the copy is deciphered";
    EXPECT_EQ(std::string(saves.GetCharacterBaseName()), "SaveCharF_Public.sav");
    // This file is plain text and not enciphered: the slot index, a semicolon and the base name of
    // the character saves.
    EXPECT_EQ(testsupport::ReadFileText(m_sFolder + "/last_used.sav"), "0;SaveCharF_Public.sav");

    // Corrupted again, and no backup left: the load fails and the file stays as it was.
    WriteStoredText(stored, "not xml <");
    m_content.m_nLoadedId = 0;
    // CaptureLog works in a folder of its own, so the copy does not land in this run's Logs
    // folder. This half checks the log lines instead of the copy.
    const std::string log = testsupport::CaptureLog([&] { EXPECT_FALSE(saves.LoadCharacter()); });
    EXPECT_NE(log.find("Load character : File is corrupted - Logging file to Logs/Save_date_time"), std::string::npos);
    EXPECT_NE(log.find("no back up to load"), std::string::npos) << log;
    EXPECT_EQ(m_content.m_nLoadedId, 0u) << "the saved objects are not called";
    EXPECT_EQ(ReadStoredText(stored), "not xml <");
}

TEST_F(SaveXMLManagerTest, DeletingTheCampRemovesBothNamesAndASlotRescansTheSlots)
{
    CSaveXMLManagerPC& saves = CSaveXMLManagerPC::Get();
    fs::create_directories(m_sFolder);
    // The stream is a temporary that is closed at the end of the statement, so the file is
    // complete before the manager looks at it.
    std::ofstream(m_sFolder + "/SaveBaseF_Local.sav") << "x";
    std::ofstream(m_sFolder + "/SaveBaseF_Local.ynm") << "y";
    // The slot -1 stands for the camp, while 0 and above are character slots.
    saves.DeleteSave(-1);
    EXPECT_FALSE(fs::exists(m_sFolder + "/SaveBaseF_Local.sav"));
    EXPECT_FALSE(fs::exists(m_sFolder + "/SaveBaseF_Local.ynm"));

    SaveCharacterAt(1, 1);
    // IsSlotUsed answers from the last scan, so the new save is scanned for before the slots are
    // asked about.
    saves.ScanCharacterSlots();
    EXPECT_TRUE(saves.IsSlotUsed(0));
    EXPECT_FALSE(saves.IsSlotUsed(1));
    // The character slots run from 0 to 3. A number past them is answered with false.
    EXPECT_FALSE(saves.IsSlotUsed(7));
    // No scan is called for after this one: deleting a slot rescans by itself, which the next
    // check relies on.
    saves.DeleteSave(0);
    EXPECT_FALSE(saves.IsSlotUsed(0));
    EXPECT_EQ(saves.GetCurrentSaveSlot(), 0);
}

TEST_F(SaveXMLManagerTest, TheLastUsedFileIsReadOnlyWhenItNamesAPlainSaveInTheSaveFolder)
{
    // Slot and name are judged separately. A slot out of range, negative or too large for an
    // integer becomes 0 while a good name is still taken, and a refused name leaves the default
    // while a good slot is still taken. Folders in the name, another extension, too long a name or
    // no semicolon all count as refused.
    struct SCase
    {
        std::string text;
        int32_t nSlot;
        const char* pName;
    } cases[] = {
        {"2;SaveCharF_7.sav", 2, "SaveCharF_7.sav"},
        {"9;SaveCharF_7.sav", 0, "SaveCharF_7.sav"},
        {"-1;SaveCharF_7.sav", 0, "SaveCharF_7.sav"},
        {"1;../../etc/evil.sav", 1, "SaveCharF_Public.sav"},
        {"1;..\\evil.sav", 1, "SaveCharF_Public.sav"},
        {"1;SaveCharF_7.txt", 1, "SaveCharF_Public.sav"},
        {"1;" + std::string(600, 'a') + ".sav", 1, "SaveCharF_Public.sav"},
        {"garbage", 0, "SaveCharF_Public.sav"},
        {"3;", 3, "SaveCharF_Public.sav"},
        {"99999999999999999999;SaveCharF_7.sav", 0, "SaveCharF_7.sav"},
        {"1 SaveCharF_7.sav", 1, "SaveCharF_Public.sav"},
    };
    CSaveXMLManagerPC& saves = CSaveXMLManagerPC::Get();
    fs::create_directories(m_sFolder);
    for (const SCase& c : cases)
    {
        // Every case starts from the default name and slot 0. Otherwise the name accepted in one
        // case would still be there in the next and look like its result.
        saves.ResetSaveFileNames();
        saves.SetCurrentSaveSlot(0);
        std::ofstream(m_sFolder + "/last_used.sav", std::ios::binary | std::ios::trunc) << c.text;
        saves.LoadLastUsed();
        EXPECT_EQ(saves.GetCurrentSaveSlot(), c.nSlot) << c.text;
        EXPECT_EQ(saves.GetLastUsedSlot(), c.nSlot) << c.text;
        EXPECT_EQ(std::string(saves.GetCharacterBaseName()), c.pName) << c.text;
    }
    saves.SetCurrentSaveSlot(0);
}

TEST_F(SaveXMLManagerTest, TheHistoryFolderIsPrunedOldestFirstToItsBudget)
{
    const fs::path history = m_run.Path() / "History";
    fs::create_directories(history);
    const auto base = fs::file_time_type::clock::now() - std::chrono::hours(10);
    for (int i = 0; i < 5; ++i)
    {
        const fs::path file = history / ("save" + std::to_string(i) + ".ynm");
        std::ofstream(file, std::ios::binary) << std::string(1000, 'a');
        // File i is dated 5 - i minutes after the base, so save0 is the newest at five minutes and
        // save4 the oldest at one. The base lies ten hours back, which keeps all the times in the
        // past.
        fs::last_write_time(file, base + std::chrono::minutes(5 - i)); // save4 is the oldest
    }
    fs::create_directories(history / "sub"); // folders are not counted
    // The five files hold 5000 bytes. Removing save4 and save3 leaves 3000, still over 2500, and
    // removing save2 leaves 2000, which fits. The two newest stay.
    EXPECT_TRUE(CSaveXMLManagerPC::PruneFolder(history.string(), 2500));
    EXPECT_EQ(CountFiles(history), 2u);
    EXPECT_TRUE(fs::exists(history / "save0.ynm"));
    EXPECT_TRUE(fs::exists(history / "save1.ynm"));
    // A budget of 0 empties the folder of files and still counts as success.
    EXPECT_TRUE(CSaveXMLManagerPC::PruneFolder(history.string(), 0));
    EXPECT_EQ(CountFiles(history), 0u);
    // A folder that cannot be made or listed ends the pruning at once.
    std::ofstream(m_run.Path() / "plain") << "x";
    // The name belongs to a regular file, so it can be neither created nor listed as a folder.
    EXPECT_FALSE(CSaveXMLManagerPC::PruneFolder((m_run.Path() / "plain").string(), 0));
}

// The file being written is cut short after half of its bytes.
bool FailTheWrite(const char* /*pTemporaryPath*/)
{
    // False makes the durable write give up and report a failure to its caller.
    return false;
}
bool KillTheWriter(const char* /*pTemporaryPath*/)
{
    // SIGKILL cannot be caught, so no destructor or cleanup runs and the temporary file stays
    // behind. The return below is there only for the signature.
    std::raise(SIGKILL);
    return true;
}

TEST_F(SaveXMLManagerTest, AnInterruptedSaveKeepsThePreviousFile)
{
    CSaveXMLManagerPC& saves = CSaveXMLManagerPC::Get();
    SaveCharacterAt(1, 1);
    const std::string stored = m_sFolder + "/SaveCharF_Public_slot1.ynm";
    const std::string before = ReadStoredText(stored);

    SetDurableWriteHook(&FailTheWrite);
    const std::string log = testsupport::CaptureLog([&] { SaveCharacterAt(2, 1); });
    SetDurableWriteHook(nullptr);
    EXPECT_NE(log.find("could not be open ! No save !"), std::string::npos) << log;
    EXPECT_EQ(ReadStoredText(stored), before);
    // A write that fails while the process lives on removes its own temporary file. Only a killed
    // process leaves one, as shown next.
    EXPECT_EQ(CountTemporaryFiles(), 0u);

    // A process killed in the middle of the write: the file is whole, the leftover goes at the next start.
    const std::string previousStyle = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "fast"); // the child writes into this test's folder
    // The block runs in a forked child. The hook and the content values it sets stay in the child,
    // so this process needs no reset, but the disk is shared and the child's leftover is found
    // here. The writer thread is not started in this test, so the save runs, and is killed, on the
    // child's only thread.
    EXPECT_EXIT(
        {
            SetDurableWriteHook(&KillTheWriter);
            SaveCharacterAt(3, 1);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    GTEST_FLAG_SET(death_test_style, previousStyle.c_str());
    EXPECT_EQ(ReadStoredText(stored), before);
    EXPECT_EQ(CountTemporaryFiles(), 1u);
    // Setting the save folder, even to the same path, clears the leftover temporary files. It
    // stands here for the next start of the game.
    saves.SetSaveFolder(m_sFolder.c_str());
    EXPECT_EQ(CountTemporaryFiles(), 0u);
    SaveCharacterAt(3, 1);
    EXPECT_NE(ReadStoredText(stored), before);
}

// The option files go through the same durable write and keep their values on a bad file.
class CNumberOwner final : public ISaveXmlOwner
{
public:
    void SaveXml(tinyxml2::XMLDocument& document) const override
    {
        tinyxml2::XMLElement* pElement = document.NewElement("Online");
        pElement->SetAttribute("n", m_nValue);
        document.InsertEndChild(pElement);
    }
    // The query writes to m_nValue only when the attribute is there and is a number, so a document
    // without it returns false and leaves the value as it was.
    bool LoadXml(const tinyxml2::XMLDocument& document) override
    {
        const tinyxml2::XMLElement* pElement = document.FirstChildElement("Online");
        return pElement && pElement->QueryIntAttribute("n", &m_nValue) == tinyxml2::XML_SUCCESS;
    }
    bool HoldsSecret() const override { return false; }
    int m_nValue = 3;
};

TEST_F(SaveXMLManagerTest, MenusAndFavoritesRoundTripAndABadFileKeepsTheValues)
{
    CSaveXMLManagerPC& saves = CSaveXMLManagerPC::Get();
    CNumberOwner menus;
    CNumberOwner favorites;
    // The setters return the owner they replace. The owners here are locals, so the previous ones
    // are put back at the end, before the manager is left pointing at objects that are gone.
    ISaveXmlOwner* pMenus = saves.SetMenusOwner(&menus);
    ISaveXmlOwner* pFavorites = saves.SetFavoritesOwner(&favorites);
    menus.m_nValue = 8;
    favorites.m_nValue = 9;
    EXPECT_TRUE(saves.SaveMenus());
    EXPECT_TRUE(saves.SaveFavorites());
    EXPECT_TRUE(fs::exists(m_sFolder + "/menus.xml"));
    menus.m_nValue = 0;
    favorites.m_nValue = 0;
    EXPECT_TRUE(saves.LoadMenus());
    EXPECT_TRUE(saves.LoadFavorites());
    EXPECT_EQ(menus.m_nValue, 8);
    EXPECT_EQ(favorites.m_nValue, 9);
    // The text breaks off inside the attribute and does not parse. The value has to stay 8 and
    // must not become the 4 that is still legible.
    std::ofstream(m_sFolder + "/menus.xml", std::ios::trunc) << "<Online n=\"4";
    EXPECT_FALSE(saves.LoadMenus());
    EXPECT_EQ(menus.m_nValue, 8);
    // A file that is absent is reported like a damaged one: the load returns false and the value
    // stays.
    fs::remove(m_sFolder + "/favorites.xml");
    EXPECT_FALSE(saves.LoadFavorites());
    EXPECT_EQ(favorites.m_nValue, 9);
    saves.SetMenusOwner(pMenus);
    saves.SetFavoritesOwner(pFavorites);
}

TEST_F(SaveXMLManagerTest, WithTheWriterOptionsMenusFavoritesAndTheLastUsedFileAreWrittenBehindTheFrame)
{
    CSaveXMLManagerPC& saves = CSaveXMLManagerPC::Get();
    CNumberOwner options;
    CNumberOwner menus;
    CNumberOwner favorites;
    ISaveXmlOwner* pOptions = saves.SetOptionsOwner(&options);
    ISaveXmlOwner* pMenus = saves.SetMenusOwner(&menus);
    ISaveXmlOwner* pFavorites = saves.SetFavoritesOwner(&favorites);
    ASSERT_TRUE(saves.StartWriter());
    s_CallerThread = std::this_thread::get_id();
    s_bWroteOnCaller = false;
    s_bHoldWrites = true;
    SetDurableWriteHook(&HoldingWriteHook);

    // The screens' writes return at once with the values they had; nothing reaches the disk on their thread.
    options.m_nValue = 5;
    menus.m_nValue = 6;
    favorites.m_nValue = 7;
    EXPECT_TRUE(saves.SaveOptions());
    EXPECT_TRUE(saves.SaveMenus());
    EXPECT_TRUE(saves.SaveFavorites());
    saves.SetCurrentSaveSlot(2);
    saves.WriteLastUsed();
    options.m_nValue = 50; // changed after the call: not what the file holds
    // The four are the options, the menus, the favorites and the last used file. The one held
    // inside the hook counts as pending too, since it is not finished.
    EXPECT_EQ(saves.GetPendingWrites(), 4);
    EXPECT_FALSE(fs::exists(m_sFolder + "/options.xml"));
    EXPECT_FALSE(fs::exists(m_sFolder + "/last_used.sav"));
    s_bHoldWrites = false;

    // A load waits for the posted write and reads what the call saw.
    EXPECT_TRUE(saves.LoadOptions());
    EXPECT_EQ(options.m_nValue, 5);
    // The load of the options waits for all four posted writes and not just for its own file, so
    // the last used file can be read next.
    EXPECT_EQ(saves.GetPendingWrites(), 0);
    // Set back to 0, so that the 2 below can only have come from the file.
    saves.SetCurrentSaveSlot(0);
    saves.LoadLastUsed();
    EXPECT_EQ(saves.GetCurrentSaveSlot(), 2);
    EXPECT_FALSE(s_bWroteOnCaller.load()) << "every file was written on the writer thread";

    // Written just before the writer stops (the game's exit): on disk once the stop returns.
    s_bHoldWrites = true;
    menus.m_nValue = 16;
    favorites.m_nValue = 17;
    EXPECT_TRUE(saves.SaveMenus());
    EXPECT_TRUE(saves.SaveFavorites());
    // Both writes were held until they were posted, so the stop has real work left to finish. The
    // hold must end before StopWriter is called, because that call waits for them.
    s_bHoldWrites = false;
    saves.StopWriter();
    menus.m_nValue = 0;
    favorites.m_nValue = 0;
    EXPECT_TRUE(saves.LoadMenus());
    EXPECT_TRUE(saves.LoadFavorites());
    EXPECT_EQ(menus.m_nValue, 16);
    EXPECT_EQ(favorites.m_nValue, 17);

    // A write that fails behind the frame is logged there and keeps the previous file.
    ASSERT_TRUE(saves.StartWriter());
    SetDurableWriteHook(&FailTheWrite);
    menus.m_nValue = 99;
    const std::string log = testsupport::CaptureLog([&] {
        // Still true, although the write is going to fail: with the writer running, the result
        // says only that the write was posted. The failure shows up in the log alone.
        EXPECT_TRUE(saves.SaveMenus());
        // The wait belongs inside the capture. The line is logged from the writer thread, and the
        // capture could otherwise end before it appears.
        saves.WaitForWrites();
    });
    SetDurableWriteHook(nullptr);
    EXPECT_NE(log.find("cannot be written, the previous file is kept"), std::string::npos) << log;
    EXPECT_TRUE(saves.LoadMenus());
    EXPECT_EQ(menus.m_nValue, 16);
    saves.SetOptionsOwner(pOptions);
    saves.SetMenusOwner(pMenus);
    saves.SetFavoritesOwner(pFavorites);
}
} // namespace

// A character kept under a camp's number is copied into a public slot, enciphered for its new file; bad
// names, slots and sources copy nothing and leave the destination as it was.
TEST_F(SaveXMLManagerTest, ACampCharacterIsCopiedIntoAPublicSlotAndBadCopiesWriteNothing)
{
    CSaveXMLManagerPC& saves = CSaveXMLManagerPC::Get();
    // The number becomes part of the file names, here SaveCharF_12. The call with true further
    // down switches back to the public names.
    saves.SetSaveFileNames(12, false);
    SaveCharacterAt(1, 7); // slot 0 of camp 12
    const std::string source = m_sFolder + "/SaveCharF_12_slot1.ynm";
    // The number in a file name is one above the slot index, so destination slot 2 is the file
    // ending in _slot3.
    const std::string dest = m_sFolder + "/SaveCharF_Public_slot3.ynm";
    ASSERT_TRUE(fs::exists(source));
    WriteStoredText(m_sFolder + "/SaveCharF_12_slot4.ynm", "not xml <"); // slot 3 of the camp: corrupted
    WriteStoredText(m_sFolder + "/SaveCharF_Public_slot4.ynm", "<character><globalLevel level=\"3\"/></character>");

    struct SCase
    {
        const char* pDest;
        const char* pSource;
        int32_t nDestSlot, nSourceSlot;
        const char* pWhy;
    };
    // Each row gets one thing wrong, so a refusal can be put down to the rule named in pWhy. The
    // row with the corrupted source aims at a filled slot, to show that the source is checked
    // before the destination is touched.
    const SCase bad[] = {
        {"../SaveCharF_Public.sav", "SaveCharF_12.sav", 2, 0, "a folder in the destination name"},
        {"SaveCharF_Public.sav", "/tmp/SaveCharF_12.sav", 2, 0, "a folder in the source name"},
        {"SaveCharF_Public", "SaveCharF_12.sav", 2, 0, "not a .sav name"},
        {nullptr, "SaveCharF_12.sav", 2, 0, "no destination name"},
        {"SaveCharF_Public.sav", "SaveCharF_12.sav", 4, 0, "destination slot past the last"},
        {"SaveCharF_Public.sav", "SaveCharF_12.sav", 2, -1, "negative source slot"},
        {"SaveCharF_Public.sav", "SaveCharF_12.sav", 2, 1, "an empty source slot"},
        {"SaveCharF_Public.sav", "SaveCharF_12.sav", 3, 3, "a corrupted source (onto a filled slot)"},
        {"SaveCharF_12.sav", "SaveCharF_12.sav", 0, 0, "the same file"},
    };
    // Both texts are taken before the loop and compared after every row, so a row that damages the
    // source or the filled slot is named by its own message.
    const std::string keptSource = ReadStoredText(source);
    const std::string keptFilled = ReadStoredText(m_sFolder + "/SaveCharF_Public_slot4.ynm");
    for (const SCase& c : bad)
    {
        EXPECT_FALSE(saves.CopyCharacterSave(c.pDest, c.pSource, c.nDestSlot, c.nSourceSlot)) << c.pWhy;
        EXPECT_FALSE(fs::exists(dest)) << c.pWhy;
        EXPECT_EQ(ReadStoredText(m_sFolder + "/SaveCharF_Public_slot4.ynm"), keptFilled) << c.pWhy;
        EXPECT_EQ(ReadStoredText(source), keptSource) << c.pWhy;
    }

    ASSERT_TRUE(saves.CopyCharacterSave("SaveCharF_Public.sav", "SaveCharF_12.sav", 2, 0));
    // Each file is deciphered with its own path as the key, so equal texts mean that the copy was
    // enciphered anew and not just copied byte for byte.
    EXPECT_EQ(ReadStoredText(dest), keptSource) << "the same document";
    std::string raw, rawSource;
    ASSERT_TRUE(PlatformReadWholeFile(dest.c_str(), 1u << 20, raw));
    ASSERT_TRUE(PlatformReadWholeFile(source.c_str(), 1u << 20, rawSource));
    EXPECT_NE(raw, rawSource) << "enciphered for its new name";
    // GetCharacterLevel looks under the current file names, so the public ones have to be set
    // before the copied slot can be asked for.
    saves.SetSaveFileNames(0, true);
    EXPECT_EQ(saves.GetCharacterLevel(2), 7) << "the public slot reads back through the manager";
}

// A slot whose save does not read, nor a backup of it, shows empty: logged, and its file stays on disk; a
// corrupted slot file with a good backup still holds a character.
TEST_F(SaveXMLManagerTest, ACorruptedSlotShowsEmptyAndItsFileStays)
{
    CSaveXMLManagerPC& saves = CSaveXMLManagerPC::Get();
    const std::string kGood = "<character><globalLevel level=\"3\"/></character>";
    // No file at all is an ordinary empty slot and logs nothing. A file that does not read is
    // logged only if no good backup stands in for it, and with one the slot counts as used.
    const struct
    {
        const char* pSlot;   // the slot file's text (null: no file)
        const char* pBackup; // its backup's (null: none)
        bool bUsed;
        bool bLogged;
    } kCases[] = {
        {nullptr, nullptr, false, false},
        {kGood.c_str(), nullptr, true, false},
        {"<character><globalLevel", nullptr, false, true},
        {"", nullptr, false, true},
        {"not xml <", kGood.c_str(), true, false},
        {"not xml <", "<broken", false, true},
    };
    for (const auto& c : kCases)
    {
        // The index is worked out from the address of the case, which works only because the loop
        // takes it by reference and not as a copy.
        const size_t n = size_t(&c - kCases);
        const std::string slot = m_sFolder + "/SaveCharF_Public_slot2.ynm"; // slot 1
        const std::string backup = m_sFolder + "/SaveCharF_Public_slot2_backup.ynm";
        // Both files go before each case, or a backup left by one case would rescue the damaged
        // slot file of the next.
        fs::remove(slot);
        fs::remove(backup);
        fs::create_directories(m_sFolder);
        if (c.pSlot)
            WriteStoredText(slot, c.pSlot);
        if (c.pBackup)
        {
            // A backup keeps the bytes of the slot file it copies.
            std::string text = c.pBackup;
            RC4Transform(text.data(), text.data(), text.size(), slot.c_str());
            ASSERT_TRUE(PlatformWriteFileDurably(backup.c_str(), text.data(), text.size()));
        }
        const std::string log = testsupport::CaptureLog([&] { saves.ScanCharacterSlots(); });
        EXPECT_EQ(saves.IsSlotUsed(1), c.bUsed) << n;
        // The line must appear exactly in the cases marked for it, so a needless report fails the
        // test as well.
        EXPECT_EQ(log.find("Character slot 1: its save does not read") != std::string::npos, c.bLogged) << n << log;
        EXPECT_EQ(fs::exists(slot), c.pSlot != nullptr) << n << ": the file stays";
        EXPECT_FALSE(saves.IsSlotUsed(0)) << n;
    }
}
