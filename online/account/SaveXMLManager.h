#pragma once
// The save manager: every file the game keeps in its save folder ("<data folder>Save").
// - the character saves of four slots ("<base>_slot<n>.ynm", enciphered XML) with a backup of the previous
//   file, a guard against going back to an older save counter or a lower level, and a copy of a file that
//   does not parse under "Logs" (then the backup is loaded in its place);
// - the camp save ("<camp base>.ynm"), written at least 5 s apart and never before the camp was loaded;
// - "last_used.sav" (the slot and character base name last used), "options.xml", "menus.xml" and
//   "favorites.xml";
// - history copies of every save written, in "Save/../Save_History", kept under 30 MiB.
// The manager does not know what a camp or a character holds: the game's saved objects write and read their
// documents through the ISaveGameContent the shell installs. Every file is written whole through a
// temporary file beside it (PlatformWriteFileDurably): an interrupted save keeps the previous file.
//
// Process-wide, made at start-up and never destroyed. The frame step also runs on the "LoadResource" thread
// while a level loads, beside the load's level and load steps on the main thread: every step, request and
// save takes m_Lock.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "online/account/SaveWriter.h"

class ISaveGameContent;
namespace tinyxml2
{
class XMLDocument;
}

// A record kept in one XML file of the save folder (the player options, the menu preferences): it writes
// itself into a new document and reads itself back from a loaded one, keeping its values for whatever the
// document lacks.
class ISaveXmlOwner
{
public:
    virtual ~ISaveXmlOwner() = default;
    virtual void SaveXml(tinyxml2::XMLDocument& document) const = 0;
    // False when the document holds nothing of the record (its values are then kept).
    virtual bool LoadXml(const tinyxml2::XMLDocument& document) = 0;
    // True while the record holds a secret: its file is then readable by its owner only.
    virtual bool HoldsSecret() const = 0;
};

// The manager's operations in the order of its interface; CSaveXMLManagerPC gives them their behaviour.
class CSaveXMLManager
{
public:
    virtual ~CSaveXMLManager() = default;
    virtual void RealSaveBase() = 0;
    virtual void RealSaveCharacter() = 0;
    virtual bool IsReady() const = 0;
    // The per-frame step: requested character saves, then a requested camp save when the last one is at
    // least 5 s old (2 s while the connect-session screen is on top).
    void Process();
    virtual bool SaveOptions() = 0;
    virtual bool SaveFavorites() = 0;
    virtual bool SaveMenus() = 0;
    // Times and flags back to their start: no request, no file seen, camp not loaded.
    void Init();
    virtual int32_t GetCharacterLevel(int32_t /*nSlot*/) { return -1; }
    virtual bool LoadCharacter() = 0;
    virtual void LoadBase() = 0;
    virtual bool LoadOptions() = 0;
    virtual bool LoadFavorites() = 0;
    virtual bool LoadMenus() = 0;
    virtual void LoadLastUsed() = 0;
    virtual void DeleteSave(int32_t n) = 0;
    virtual void ScanCharacterSlots() = 0;
    virtual void CheckBaseExists() = 0;

    bool HasCharacterSaveRequest() const;
    // The character saves of the slots whose request is set, each for the local players of that slot.
    void RunCharacterSaves();

protected:
    CSaveXMLManager() = default;

    std::recursive_mutex m_Lock;
    bool m_bBaseSaveRequested = false;
    double m_fNextProcessTime = 0.0; // seconds of the steady clock
    bool m_abCharacterSaveRequested[4] = {};
    bool m_abSlotExists[4] = {};
    bool m_bBaseExists = false;
    int32_t m_nInvalidTries = 0; // counts up to kMaxInvalidTries
    std::atomic<bool> m_bSaveValid{true};
    std::atomic<bool> m_bCharacterWritten{false};
    bool m_bCampLoaded = false;
};

class CSaveXMLManagerPC : public CSaveXMLManager
{
public:
    static constexpr int32_t kSlotCount = 4;
    static constexpr double kBaseSaveSpacing = 5.0;            // seconds between camp saves
    static constexpr double kConnectScreenSpacingBonus = 3.0;  // seconds taken off while it is on top
    static constexpr int32_t kMaxInvalidTries = 10;
    static constexpr uint32_t kSaveCounterWrapFrom = 2000000000u;
    static constexpr uint32_t kSaveCounterWrapTo = 1000u;
    static constexpr uint32_t kRollbackErrorTextId = 0x102300D;
    static constexpr size_t kNameCapacity = 512;               // base names, with their zero
    static constexpr size_t kMaxCampTextBytes = 102400;        // with the terminating zero
    static constexpr size_t kMaxLastUsedBytes = 2047;
    static constexpr uint64_t kHistoryBudgetBytes = 31457280;  // 30 MiB
    static constexpr size_t kMaxSaveFileBytes = 64u << 20;
    static constexpr const char* kDefaultCharacterPrefix = "SaveCharF";
    static constexpr const char* kDefaultCampPrefix = "SaveBaseF";
    static constexpr const char* kLastUsedFileName = "last_used.sav";
    static constexpr const char* kOptionsFileName = "options.xml";
    static constexpr const char* kMenusFileName = "menus.xml";
    static constexpr const char* kFavoritesFileName = "favorites.xml";
    static constexpr const char* kHistoryFolder = "/../Save_History";
    static constexpr const char* kLogsFolder = "Logs";
    static constexpr const char* kTimeFormat = " %Y-%m-%d %Hh %Mm %Ss";
    static constexpr size_t kMaxOptionsFileBytes = 1u << 20;

    // The manager (made on first use; Create at start-up makes it explicitly and reads "last_used.sav").
    static CSaveXMLManagerPC& Create();
    static CSaveXMLManagerPC& Get();

    // What the game saves and loads (null: nothing is saved or loaded). Returns the previous content.
    ISaveGameContent* SetContent(ISaveGameContent* pContent);
    ISaveGameContent* GetContent() const { return m_pContent; }
    // The steady clock the camp saves are spaced by (tests step it); null: the performance counter.
    using NowFunction = double (*)();
    void SetNowFunction(NowFunction pNow) { m_pNow = pNow; }

    // Asks for a camp save: refused, logged, while a level close is pending, outside a camp level, or
    // before the camp was loaded since start-up. The save itself runs in Process.
    void RequestSaveBase();
    // -1: all four slots; 0..3 one of them; others are refused (false, logged). Runs at once when ready.
    bool RequestSaveCharacter(int32_t nSlot);
    void SetCharacterSaveRequest(int32_t nSlot, bool bRequested);
    bool CanSave() const;
    bool IsSlotUsed(int32_t nSlot) const;
    bool BaseExists() const { return m_bBaseExists; }
    bool IsCampLoaded() const { return m_bCampLoaded; }

    // The level flow's steps: a level step at each load with its start flag, a close step, the load step
    // of a host entering a level (the camp is loaded then).
    void LevelStep();
    void CloseStep();
    void LoadStep();
    // The per-frame step (Process).
    void FrameStep();
    void SetStartFlag(bool bStart) { m_bStartFlag.store(bStart); }
    bool GetStartFlag() const { return m_bStartFlag.load(); }

    // The current slot (0-3) the next character save, load, delete or level query works on, and the slot
    // of the last character file loaded or recorded.
    void SetCurrentSaveSlot(int32_t nSlot) { m_nCurrentSaveSlot.store(nSlot); }
    int32_t GetCurrentSaveSlot() const { return m_nCurrentSaveSlot.load(); }
    int32_t GetLastUsedSlot() const { return m_nLastUsedSlot.load(); }
    // The save-valid flag: set before the saved objects write; one of them clears it to cancel the save.
    void SetSaveSucceeded(bool bSucceeded) { m_bSaveValid.store(bSucceeded); }
    bool HasSaveSucceeded() const { return m_bSaveValid.load(); }
    // A player character wrote its document (the character-written flag), counted.
    void CountCharacterSaved();
    int32_t GetCharactersSaved() const { return m_nCharactersSaved.load(); }

    // The save names (logical ".sav" names; each stored as ".ynm").
    void ResetSaveFileNames();
    void SetSaveFileNames(uint32_t n, bool bPublicCharacter);
    void SetCampSaveFileNames(uint32_t n);
    const char* GetCharacterBaseName() const { return m_szCharacterName; }
    const char* GetCampBaseName() const { return m_szCampName; }
    bool HasCloudNames() const { return m_bCloudNames; }

    // The save folder ("<data folder>Save"), set at start-up; leftovers of interrupted writes in it are
    // removed then.
    void SetSaveFolder(const char* pFolder);
    const std::string& GetSaveFolder() const { return m_sSaveFolder; }
    std::string GetOptionsPath() const;
    // The stored paths of a slot's file and its backup, and of the camp file.
    std::string GetSlotStoredPath(int32_t nSlot) const;
    std::string GetSlotBackupPath(int32_t nSlot) const;
    std::string GetCampStoredPath() const;
    // The records the option and preference files hold (the shell installs them); return the previous.
    ISaveXmlOwner* SetOptionsOwner(ISaveXmlOwner* pOwner);
    ISaveXmlOwner* SetMenusOwner(ISaveXmlOwner* pOwner);
    ISaveXmlOwner* SetFavoritesOwner(ISaveXmlOwner* pOwner);

    // CSaveXMLManager.
    void RealSaveBase() override;
    void RealSaveCharacter() override;
    bool IsReady() const override { return true; }
    // Write the owner's document; false, logged, without owner or when it cannot be written (the previous
    // file is kept). While the writer runs, the document is taken at once and written on its thread (true
    // once posted; a failed write is logged there); the loads wait for it.
    bool SaveOptions() override;
    bool SaveFavorites() override;
    bool SaveMenus() override;
    int32_t GetCharacterLevel(int32_t nSlot) override;
    // True when the slot file (or its backup) was read and handed to the saved objects.
    bool LoadCharacter() override;
    void LoadBase() override;
    // Read the file into the owner; a missing, oversized or bad file keeps its values (false, logged).
    bool LoadOptions() override;
    bool LoadFavorites() override;
    bool LoadMenus() override;
    void LoadLastUsed() override;
    void WriteLastUsed();
    void DeleteSave(int32_t n) override;
    // Which slots hold a character: a slot file that reads, or whose backup does; a corrupted one (logged)
    // counts as empty and stays on disk.
    void ScanCharacterSlots() override;
    void CheckBaseExists() override;
    // Copies the character of slot nSourceSlot kept under the source base name into slot nDestSlot under the
    // destination base name (both plain ".sav" names), enciphered for its new file; a destination file is
    // replaced whole. Nothing is written (false, logged) for a name that is not a plain save name, a slot
    // outside 0-3, a copy onto itself, or a source that is missing or does not parse.
    bool CopyCharacterSave(const char* pDestName, const char* pSourceName, int32_t nDestSlot, int32_t nSourceSlot);

    // Reads the current slot's file into the document: true when it parsed. A file that does not parse is
    // copied deciphered under "Logs"; with bAllowBackup it is then replaced by its backup, which is read.
    bool LoadCharacterFile(tinyxml2::XMLDocument& document, bool bAllowBackup);
    // Copies the written file into the history folder beside the save folder, pruned first.
    void AddToSaveHistory(const std::string& path);
    // Deletes the oldest files of the folder until their sizes add up to at most nBudget; stops when the
    // folder cannot be listed or a delete fails (false then).
    static bool PruneFolder(const std::string& folder, uint64_t nBudget);

    static uint32_t ReadCharacterSaveId(const tinyxml2::XMLDocument& document);
    static uint32_t ReadCharacterLevel(const tinyxml2::XMLDocument& document);
    static void AddCharacterSaveId(tinyxml2::XMLDocument& document, uint32_t n);
    static uint32_t ReadCampSaveId(const char* pText, size_t nLength);
    static bool IsWellFormedXml(const char* pText, size_t nLength);

    // The writes behind the frame: once started, the camp and character saves are built and enciphered on
    // the calling thread and written (with their backup and history copies) on the "SaveWriter" thread;
    // every read, scan or delete of a save file waits for them first. The option and preference files and
    // "last_used.sav" go the same way. Stopped at shutdown, after the last
    // posted save is on disk. Not started: saves are written on the calling thread, as they are built.
    bool StartWriter();
    void StopWriter();
    // Returns once every save posted so far is written.
    void WaitForWrites();
    int32_t GetPendingWrites() const { return m_Writer.GetPendingCount(); }

    // Counters the shell's tests read.
    int32_t m_nBaseSaveRequests = 0;
    int32_t m_nCharacterSaveRequests = 0;
    int32_t m_nLevelSteps = 0;
    int32_t m_nCloseSteps = 0;
    int32_t m_nLoadSteps = 0;
    int32_t m_nFrameSteps = 0;

private:
    CSaveXMLManagerPC();
    double Now() const;
    std::string StoredPath(const char* pLogicalName) const;
    std::string SlotLogicalName(int32_t nSlot) const;
    std::string SlotLogicalName(const char* pBaseName, int32_t nSlot) const;
    bool EnsureSaveFolder() const;
    bool SaveOwnerFile(ISaveXmlOwner* pOwner, const char* pFileName, const char* pWhat);
    bool LoadOwnerFile(ISaveXmlOwner* pOwner, const char* pFileName, const char* pWhat);
    // The stored file deciphered; false when it cannot be read. ParseStored: 0 parsed, 3 missing, else the
    // parser's error.
    bool ReadStored(const std::string& storedPath, std::string& text) const;
    int ParseStored(const std::string& storedPath, tinyxml2::XMLDocument& document) const;
    bool WriteStored(const std::string& storedPath, std::string text);
    // The text enciphered for the stored file (keyed by its path), in place.
    void EncipherStored(const std::string& storedPath, std::string& text) const;
    // The newest copy of the stored file in the save history that parses, read into document (deciphered
    // under the stored file's name, as the copy was written); its path, or empty when none parses.
    std::string ParseNewestHistoryCopy(const std::string& storedPath, tinyxml2::XMLDocument& document) const;
    void LogCorruptedCopy(const std::string& storedPath, const std::string& logicalName) const;

    friend CSaveXMLManager;

    ISaveGameContent* m_pContent = nullptr;
    NowFunction m_pNow = nullptr;
    std::atomic<bool> m_bStartFlag{false};
    std::atomic<int32_t> m_nCurrentSaveSlot{0};
    std::atomic<int32_t> m_nLastUsedSlot{0};
    std::atomic<int32_t> m_nCharactersSaved{0};
    char m_szCharacterName[kNameCapacity] = {};
    char m_szCampName[kNameCapacity] = {};
    bool m_bCloudNames = false;
    // Main thread.
    std::string m_sSaveFolder;
    ISaveXmlOwner* m_pOptionsOwner = nullptr;
    ISaveXmlOwner* m_pMenusOwner = nullptr;
    ISaveXmlOwner* m_pFavoritesOwner = nullptr;
    CSaveWriter m_Writer;
};
