#pragma once
// The save manager of the game: asked to save the camp (the base) or characters, and stepped by the level
// flow (a level step at each load with its start flag, a close step, the load step of a host entering a
// level) and, once per main-loop turn, its frame step. Writing the save files comes with the saves; this
// keeps the requests and counts the steps.
// Process-wide. The frame step also runs on the "LoadResource" thread while a level loads, beside the
// load's level and load steps on the main thread: every step and the start flag take m_Lock.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace tinyxml2
{
class XMLDocument;
}

// A record kept in one XML file of the save folder (the player options): it writes itself into a new
// document and reads itself back from a loaded one, keeping its values for whatever the document lacks.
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

class CSaveXMLManagerPC
{
public:
    // The manager (made on first use; Create at start-up makes it explicitly).
    static CSaveXMLManagerPC& Create();
    static CSaveXMLManagerPC& Get() { return Create(); }

    void RequestSaveBase();
    // -1: all four characters; 0..3 one of them; others are refused (false, logged).
    bool RequestSaveCharacter(int32_t nCharacter);
    void LevelStep();
    void CloseStep();
    void LoadStep();
    // The per-frame step (pending saves and their transfers).
    void FrameStep();
    void SetStartFlag(bool bStart) { m_bStartFlag.store(bStart); }
    bool GetStartFlag() const { return m_bStartFlag.load(); }

    // The character saves: the save slot of the local player being saved or loaded, the success flag of
    // the save in progress (a failed one is discarded), the number of characters saved, and whether the
    // profile's saves may be read and written now (always, until saves go to the cloud).
    void SetCurrentSaveSlot(int32_t nSlot) { m_nCurrentSaveSlot.store(nSlot); }
    int32_t GetCurrentSaveSlot() const { return m_nCurrentSaveSlot.load(); }
    void SetSaveSucceeded(bool bSucceeded) { m_bSaveSucceeded.store(bSucceeded); }
    bool HasSaveSucceeded() const { return m_bSaveSucceeded.load(); }
    void CountCharacterSaved() { ++m_nCharactersSaved; }
    int32_t GetCharactersSaved() const { return m_nCharactersSaved.load(); }
    bool CanSave() const { return true; }

    // The save folder ("<data folder>Save"), set at start-up; the option files live in it.
    static constexpr const char* kOptionsFileName = "options.xml";
    static constexpr size_t kMaxOptionsFileBytes = 1u << 20;
    void SetSaveFolder(const char* pFolder);
    const std::string& GetSaveFolder() const { return m_sSaveFolder; }
    std::string GetOptionsPath() const;
    // The record that "options.xml" holds (the shell installs the player options); returns the previous.
    ISaveXmlOwner* SetOptionsOwner(ISaveXmlOwner* pOwner);
    // Writes the owner's document to "options.xml" in the save folder (made when missing), beside the old
    // file first and then over it, so a failed write keeps the previous file. False, logged, when there is
    // no owner or the file cannot be written.
    bool SaveOptions();
    // Reads "options.xml" into the owner. A missing, oversized or unreadable file leaves the owner's
    // values as they are: false with a log line.
    bool LoadOptions();

    int32_t m_nBaseSaveRequests = 0;
    int32_t m_nCharacterSaveRequests = 0;
    int32_t m_nLevelSteps = 0;
    int32_t m_nCloseSteps = 0;
    int32_t m_nLoadSteps = 0;
    int32_t m_nFrameSteps = 0;

private:
    std::mutex m_Lock;
    std::atomic<bool> m_bStartFlag{false};
    std::atomic<int32_t> m_nCurrentSaveSlot{0};
    std::atomic<bool> m_bSaveSucceeded{true};
    std::atomic<int32_t> m_nCharactersSaved{0};
    // Main thread.
    std::string m_sSaveFolder;
    ISaveXmlOwner* m_pOptionsOwner = nullptr;
};
