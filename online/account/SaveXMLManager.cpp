// [SECTION] making the manager, names and paths
// [SECTION] requests and the per-frame step
// [SECTION] camp save and load
// [SECTION] character save and load
// [SECTION] last used, slots, delete
// [SECTION] option and preference files
// [SECTION] history
// [SECTION] document helpers
#include "online/account/SaveXMLManager.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "online/account/SaveGameContent.h"
#include "online/http/SaveHttp.h"
#include "platform/process/CallTrace.h"
#include "platform/process/FileSystem.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
constexpr const char* kStoredExtension = "ynm";
constexpr const char* kBackupInsert = "_backup";
constexpr size_t kLogPrefixChars = 30;

// The path with its last three characters replaced by "ynm" (unchanged when shorter).
std::string MakeStoredName(std::string path)
{
    // "Camp_Local.sav" becomes "Camp_Local.ynm"; the dot is not looked for, so the name has to end
    // in a three-letter extension.
    if (path.size() >= 3)
        path.replace(path.size() - 3, 3, kStoredExtension);
    return path;
}

// "<stem>_backup<.ext>": "_backup" before the extension of the path's file name.
std::string MakeBackupName(const std::string& storedPath)
{
    const size_t nSlash = storedPath.find_last_of("/\\");
    const size_t nDot = storedPath.find_last_of('.');
    // A dot that stands in a folder name is not an extension: "a.b/save" becomes
    // "a.b/save_backup", while "a/save.ynm" becomes "a/save_backup.ynm".
    if (nDot == std::string::npos || (nSlash != std::string::npos && nDot < nSlash))
        return storedPath + kBackupInsert;
    return storedPath.substr(0, nDot) + kBackupInsert + storedPath.substr(nDot);
}

std::string LocalTimeText()
{
    char text[64] = {};
    // The fallback starts with a space because ParseNewestHistoryCopy expects one between the stem
    // and the time; without it, a copy made while the time text fails would not be found again.
    if (!PlatformFormatLocalTime(text, sizeof(text), CSaveXMLManagerPC::kTimeFormat))
        return " unknown-time";
    return text;
}

std::string PrintDocument(const tinyxml2::XMLDocument& document)
{
    tinyxml2::XMLPrinter printer; // indented, not compact
    document.Print(&printer);
    // CStrSize counts the closing zero, so one is taken off; the guard keeps a size of 0 from
    // wrapping round to a huge length.
    return std::string(printer.CStr(), static_cast<size_t>(printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0));
}

std::string FirstChars(const std::string& text)
{
    return text.substr(0, kLogPrefixChars);
}

// A base name read from "last_used.sav": a plain file name ending ".sav", no folder part, no "..".
bool IsPlainSaveName(const char* pName)
{
    const size_t nLength = std::strlen(pName);
    // A bare ".sav" has four characters and is refused. LoadLastUsed copies the name into
    // m_szCharacterName on the strength of the upper limit, which leaves room for the closing
    // zero.
    if (nLength <= 4 || nLength >= CSaveXMLManagerPC::kNameCapacity)
        return false;
    if (std::strcmp(pName + nLength - 4, ".sav") != 0)
        return false;
    return !std::strchr(pName, '/') && !std::strchr(pName, '\\') && !std::strstr(pName, "..");
}
} // namespace

// [SECTION] making the manager, names and paths

CSaveXMLManagerPC::CSaveXMLManagerPC()
{
    Init();
    ResetSaveFileNames();
}

CSaveXMLManagerPC& CSaveXMLManagerPC::Get()
{
    static CSaveXMLManagerPC s_Manager; // process-wide, never destroyed before exit
    return s_Manager;
}

CSaveXMLManagerPC& CSaveXMLManagerPC::Create()
{
    CSaveXMLManagerPC& manager = Get();
    // Starts the state afresh on the shared object, then takes the slot and the character name
    // from the last run. The save folder has to be set before this call, as LoadLastUsed returns
    // early without one.
    manager.Init();
    manager.LoadLastUsed();
    return manager;
}

// The pointer is only kept, so the content has to outlive its use; the previous one is returned so
// that a caller can put it back. Without content no slot file can be named and camp saves are
// refused.
ISaveGameContent* CSaveXMLManagerPC::SetContent(ISaveGameContent* pContent)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    ISaveGameContent* pPrevious = m_pContent;
    m_pContent = pContent;
    return pPrevious;
}

double CSaveXMLManagerPC::Now() const
{
    return m_pNow ? m_pNow() : GetPerfTimeSeconds();
}

void CSaveXMLManager::Init()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // The first camp save may go out as soon as the clock passes this moment; the spacing applies
    // only after a save attempt. Names, folder and content are left as they are.
    m_fNextProcessTime = static_cast<CSaveXMLManagerPC*>(this)->Now();
    m_nInvalidTries = 0;
    for (int32_t i = 0; i < CSaveXMLManagerPC::kSlotCount; ++i)
    {
        m_abCharacterSaveRequested[i] = false;
        m_abSlotExists[i] = false;
    }
    m_bBaseExists = false;
    m_bBaseSaveRequested = false;
    m_bCampLoaded = false;
    m_bSaveValid = true;
}

void CSaveXMLManagerPC::ResetSaveFileNames()
{
    std::snprintf(m_szCharacterName, sizeof(m_szCharacterName), "%s_%s.sav", kDefaultCharacterPrefix, "Public");
    std::snprintf(m_szCampName, sizeof(m_szCampName), "%s_%s.sav", kDefaultCampPrefix, "Local");
    m_bCloudNames = false;
}

// Names both files after n, or the camp alone when the character is the public one: for n = 42 the
// camp name ends in "_42.sav". With m_bCloudNames set, LoadBase takes the camp from the cloud data
// or starts without one.
void CSaveXMLManagerPC::SetSaveFileNames(uint32_t n, bool bPublicCharacter)
{
    if (bPublicCharacter)
        std::snprintf(m_szCharacterName, sizeof(m_szCharacterName), "%s_%s.sav", kDefaultCharacterPrefix, "Public");
    else
        std::snprintf(m_szCharacterName, sizeof(m_szCharacterName), "%s_%u.sav", kDefaultCharacterPrefix, n);
    std::snprintf(m_szCampName, sizeof(m_szCampName), "%s_%u.sav", kDefaultCampPrefix, n);
    m_bCloudNames = true;
}

void CSaveXMLManagerPC::SetCampSaveFileNames(uint32_t n)
{
    std::snprintf(m_szCharacterName, sizeof(m_szCharacterName), "%s_%s.sav", kDefaultCharacterPrefix, "Public");
    std::snprintf(m_szCampName, sizeof(m_szCampName), "%s_%u.sav", kDefaultCampPrefix, n);
    m_bCloudNames = true;
}

void CSaveXMLManagerPC::SetSaveFolder(const char* pFolder)
{
    m_sSaveFolder = pFolder ? pFolder : "";
    // StoredPath and the others add their own slash. The size test keeps a root folder of one "/"
    // from becoming empty, which would mean that no folder is set.
    while (m_sSaveFolder.size() > 1 && (m_sSaveFolder.back() == '/' || m_sSaveFolder.back() == '\\'))
        m_sSaveFolder.pop_back();
    // A write interrupted in an earlier run left its temporary file beside its target: the target is whole.
    if (!m_sSaveFolder.empty() && PlatformFolderExists(m_sSaveFolder.c_str()))
    {
        const int32_t nRemoved = PlatformRemoveTemporaryFiles(m_sSaveFolder.c_str());
        if (nRemoved > 0)
            LogPrintf("Save folder : %d unfinished write(s) of an earlier run removed\n", nRemoved);
    }
}

std::string CSaveXMLManagerPC::GetOptionsPath() const
{
    return m_sSaveFolder + "/" + kOptionsFileName;
}

bool CSaveXMLManagerPC::EnsureSaveFolder() const
{
    return !m_sSaveFolder.empty() && PlatformCreateFolder(m_sSaveFolder.c_str());
}

std::string CSaveXMLManagerPC::StoredPath(const char* pLogicalName) const
{
    return MakeStoredName(m_sSaveFolder + "/" + pLogicalName);
}

std::string CSaveXMLManagerPC::SlotLogicalName(int32_t nSlot) const
{
    return SlotLogicalName(m_szCharacterName, nSlot);
}

std::string CSaveXMLManagerPC::SlotLogicalName(const char* pBaseName, int32_t nSlot) const
{
    // Slots are counted from 0 and file names from 1, so slot 0 asks for number 1. The extra 32
    // characters leave room for the slot part that is added in place. An empty result means that
    // the slot cannot be named, and callers test for it before building a path.
    char name[kNameCapacity + 32];
    std::snprintf(name, sizeof(name), "%s", pBaseName);
    if (!m_pContent || !m_pContent->MakeSlotName(name, sizeof(name), nSlot + 1))
        return std::string();
    return name;
}

std::string CSaveXMLManagerPC::GetSlotStoredPath(int32_t nSlot) const
{
    const std::string logical = SlotLogicalName(nSlot);
    return logical.empty() ? std::string() : StoredPath(logical.c_str());
}

std::string CSaveXMLManagerPC::GetSlotBackupPath(int32_t nSlot) const
{
    const std::string stored = GetSlotStoredPath(nSlot);
    return stored.empty() ? std::string() : MakeBackupName(stored);
}

std::string CSaveXMLManagerPC::GetCampStoredPath() const
{
    return StoredPath(m_szCampName);
}

// [SECTION] requests and the per-frame step

void CSaveXMLManagerPC::RequestSaveBase()
{
    // Only raises a flag; Process writes the camp later, when the spacing and the upload allow it.
    // A request made outside a camp level, during a level close or before a load is dropped, not
    // kept for later.
    TraceCall("CSaveXMLManagerPC::RequestSaveBase");
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    ++m_nBaseSaveRequests;
    LogPrintf("%.3f -- SaveBase : Save requested\n", static_cast<double>(GetEngineClockTime()));
    const bool bClosing = m_pContent && m_pContent->IsLevelClosing();
    const bool bNotCamp = !m_pContent || !m_pContent->IsCampLevel();
    if (bClosing || bNotCamp)
    {
        LogPrintf("ERROR : Level is loading (%d) and/or level is not camp (%d)\n", bClosing ? 1 : 0, bNotCamp ? 1 : 0);
        return;
    }
    // A camp that was not loaded first would be written over the player's good save, so LoadBase
    // has to come before any request.
    if (!m_bCampLoaded)
    {
        LogPrintf("ERROR : tried to save base without loaded it first !\n");
        return;
    }
    m_bBaseSaveRequested = true;
}

// Sets or clears the request of one slot, or of all slots for -1; another number matches none and
// changes nothing. RequestSaveCharacter already holds the lock when it calls this, which works
// because the mutex is recursive.
void CSaveXMLManagerPC::SetCharacterSaveRequest(int32_t nSlot, bool bRequested)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    for (int32_t i = 0; i < kSlotCount; ++i)
        if (nSlot == -1 || nSlot == i)
            m_abCharacterSaveRequested[i] = bRequested;
}

bool CSaveXMLManagerPC::RequestSaveCharacter(int32_t nSlot)
{
    // -1 passes and stands for all slots. True means that the request was accepted, not that a
    // file was written: RealSaveCharacter may still refuse.
    if (nSlot < -1 || nSlot >= kSlotCount)
    {
        LogPrintf("Save of character %d refused\n", nSlot);
        return false;
    }
    TraceCall("CSaveXMLManagerPC::RequestSaveCharacter");
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    ++m_nCharacterSaveRequests;
    SetCharacterSaveRequest(nSlot, true);
    // When ready, the save is built at once on this thread; otherwise the flags stay up and
    // Process tries again on a later frame step.
    if (IsReady())
        RunCharacterSaves();
    return true;
}

bool CSaveXMLManager::HasCharacterSaveRequest() const
{
    for (bool bRequested : m_abCharacterSaveRequested)
        if (bRequested)
            return true;
    return false;
}

void CSaveXMLManager::RunCharacterSaves()
{
    CSaveXMLManagerPC& self = static_cast<CSaveXMLManagerPC&>(*this);
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    for (int32_t i = 0; i < CSaveXMLManagerPC::kSlotCount; ++i)
    {
        if (!m_abCharacterSaveRequested[i])
            continue;
        // Lowered before the save is tried, so a refused or failed save is not repeated by itself.
        // A slot without a local player loses its request as well, which matters after a request
        // for all slots.
        m_abCharacterSaveRequested[i] = false;
        if (self.m_pContent && self.m_pContent->CountLocalPlayersInSlot(i) > 0)
        {
            // RealSaveCharacter takes no slot: the file name and the players that write come from
            // the current slot.
            self.SetCurrentSaveSlot(i);
            RealSaveCharacter();
        }
    }
    // Slot 0 is current afterwards, whichever slot was current before the call.
    self.SetCurrentSaveSlot(0);
}

bool CSaveXMLManagerPC::CanSave() const
{
    return SaveHTTP::IsIdle() && !m_bBaseSaveRequested && IsReady();
}

bool CSaveXMLManagerPC::IsSlotUsed(int32_t nSlot) const
{
    return nSlot >= 0 && nSlot < kSlotCount && m_abSlotExists[nSlot];
}

void CSaveXMLManager::Process()
{
    CSaveXMLManagerPC& self = static_cast<CSaveXMLManagerPC&>(*this);
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // While the connect screen is on top the waiting time is shortened, for this step only: the
    // stored time is not changed.
    double fNext = m_fNextProcessTime;
    if (self.m_pContent && self.m_pContent->IsConnectScreenOnTop())
        fNext -= CSaveXMLManagerPC::kConnectScreenSpacingBonus;
    // Character saves come before the camp's tests and do not wait for its spacing.
    if (IsReady() && HasCharacterSaveRequest())
        RunCharacterSaves();
    const double fNow = self.Now();
    // A request that comes too early, or while a transfer runs, stays raised and is looked at
    // again on the next step. With a next time of 100.0, a clock of exactly 100.0 still waits.
    if (!m_bBaseSaveRequested || !(fNow > fNext) || !SaveHTTP::IsIdle())
        return;
    // Lowered before RealSaveBase, which raises it again when the content is not ready; lowering
    // it afterwards would lose that retry.
    m_bBaseSaveRequested = false;
    // The level may have changed since RequestSaveBase made the same test, so it is made again; a
    // request that fails here is gone.
    const bool bClosing = self.m_pContent && self.m_pContent->IsLevelClosing();
    const bool bNotCamp = !self.m_pContent || !self.m_pContent->IsCampLevel();
    if (bClosing || bNotCamp)
        LogPrintf("%.3f -- CSaveXMLManager::Process Error : Level is loading (%d) and/or level is not camp (%d)\n",
                  static_cast<double>(GetEngineClockTime()), bClosing ? 1 : 0, bNotCamp ? 1 : 0);
    else
        RealSaveBase();
    // Also set after a refused or invalid save, so retries are one spacing apart rather than one
    // frame.
    m_fNextProcessTime = fNow + CSaveXMLManagerPC::kBaseSaveSpacing;
}

void CSaveXMLManagerPC::LevelStep()
{
    TraceCall("CSaveXMLManagerPC::LevelStep");
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    ++m_nLevelSteps;
}

void CSaveXMLManagerPC::CloseStep()
{
    TraceCall("CSaveXMLManagerPC::CloseStep");
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    ++m_nCloseSteps;
}

void CSaveXMLManagerPC::LoadStep()
{
    TraceCall("CSaveXMLManagerPC::LoadStep");
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    ++m_nLoadSteps;
    // The host entering a level starts it from the camp save.
    if (m_pContent)
        LoadBase();
}

void CSaveXMLManagerPC::FrameStep()
{
    TraceCall("CSaveXMLManagerPC::FrameStep");
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    ++m_nFrameSteps;
    Process();
}

void CSaveXMLManagerPC::CountCharacterSaved()
{
    // Called by the content from inside SaveCharacter, under the lock RealSaveCharacter holds.
    // Without this call RealSaveCharacter takes the document for empty and writes nothing.
    ++m_nCharactersSaved;
    m_bCharacterWritten = true;
}

// [SECTION] camp save and load

bool CSaveXMLManagerPC::ReadStored(const std::string& storedPath, std::string& text) const
{
    // No save folder yet: no save file is read (the names would fall back to the file system's root).
    if (m_sSaveFolder.empty() || !PlatformReadWholeFile(storedPath.c_str(), kMaxSaveFileBytes, text))
        return false;
    // The cipher is its own inverse, so reading uses the same call as writing, with the same path.
    // Without content the bytes are handed back still enciphered.
    if (m_pContent && !text.empty())
        m_pContent->CipherBytes(text.data(), text.size(), storedPath.c_str());
    return true;
}

int CSaveXMLManagerPC::ParseStored(const std::string& storedPath, tinyxml2::XMLDocument& document) const
{
    std::string text;
    // A file refused for its size or one that cannot be read also counts as not found, so callers
    // do not treat it as damaged. An empty file does get to the parser and comes back as an error,
    // which they do treat as damage.
    if (!ReadStored(storedPath, text))
        return tinyxml2::XML_ERROR_FILE_NOT_FOUND;
    return document.Parse(text.data(), text.size());
}

void CSaveXMLManagerPC::EncipherStored(const std::string& storedPath, std::string& text) const
{
    // Has no test for missing content: a caller must have checked m_pContent, directly or through
    // a slot name that was not empty.
    m_pContent->CipherBytes(text.data(), text.size(), storedPath.c_str());
}

bool CSaveXMLManagerPC::WriteStored(const std::string& storedPath, std::string text)
{
    // The parameter is a copy, so the caller's string stays readable. This writes on the calling
    // thread, past the queue, so earlier posted writes have to be finished first.
    EncipherStored(storedPath, text);
    return PlatformWriteFileDurably(storedPath.c_str(), text.data(), text.size());
}

// [SECTION] writes behind the frame

bool CSaveXMLManagerPC::StartWriter()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return m_Writer.Start();
}

void CSaveXMLManagerPC::StopWriter()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // Waits for the queued jobs with m_Lock held. A job that took m_Lock would block against this
    // wait, so the jobs work on captured values and take no manager lock.
    m_Writer.Stop();
}

void CSaveXMLManagerPC::WaitForWrites()
{
    // Must not be called from inside a job, which would wait for itself. The callers here hold
    // m_Lock, so that another thread cannot post a new save between the wait and their file
    // access.
    m_Writer.Drain();
}

void CSaveXMLManagerPC::RealSaveBase()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    LogPrintf("CSaveXMLManagerPC::RealSaveBase -- Start saving. ClockTime %f\n", static_cast<double>(GetEngineClockTime()));
    if (!m_pContent)
    {
        LogPrintf("CSaveXMLManagerPC::RealSaveBase -- nothing to save the camp from, save canceled\n");
        return;
    }
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    // Not ready yet is different from failed: the request is raised again and Process comes back
    // after its spacing, up to kMaxInvalidTries times. The counter goes back to 0 with the first
    // valid state.
    if (!m_pContent->IsValid())
    {
        LogPrintf("CSaveXMLManagerPC::RealSaveBase -- Save is invalid ! Current try : %d\n", m_nInvalidTries);
        if (m_nInvalidTries < kMaxInvalidTries)
        {
            m_bBaseSaveRequested = true;
            ++m_nInvalidTries;
        }
        return;
    }
    m_nInvalidTries = 0;
    // Raised before SaveBase and read after it, so that a step of the save can call the whole save
    // off.
    m_bSaveValid = true;
    m_pContent->SaveBase(document);
    if (!m_bSaveValid)
    {
        LogPrintf("Save base aborted\n");
        return;
    }
    if (!EnsureSaveFolder())
    {
        LogPrintf("CSaveXMLManagerPC::RealSaveBase -- the save folder \"%s\" cannot be made, save canceled\n",
                  m_sSaveFolder.c_str());
        return;
    }
    SaveHTTP::WaitIdle();
    const std::string text = PrintDocument(document);
    if (text.size() + 1 > kMaxCampTextBytes)
    {
        // Cutting the text would store a camp that does not parse: the previous save is kept whole.
        LogPrintf("CSaveXMLManagerPC::RealSaveBase -- the camp text is %zu bytes, more than %zu: save canceled\n",
                  text.size() + 1, kMaxCampTextBytes);
        return;
    }
    SaveHTTP::Upload(text.c_str(), text.size() + 1, ReadCampSaveId(text.c_str(), text.size()));
    LogPrintf("RealSaveBase : The XML file is complete and being written on disk (first chars : '%s')\n",
              FirstChars(text).c_str());
    const std::string path = GetCampStoredPath();
    if (IsWellFormedXml(text.data(), text.size()))
    {
        std::string bytes = text;
        EncipherStored(path, bytes);
        // Asked now, on the calling thread: the job may run when the play mode has already
        // changed. The job carries its own path and bytes for the same reason.
        const bool bHistory = m_pContent->IsLocalGame();
        m_Writer.Post([this, path, bytes = std::move(bytes), bHistory]() {
            // The history copy is taken from the file on disk, so it is made only after a
            // successful write; after a failure it would store the previous save under a new time.
            if (!PlatformWriteFileDurably(path.c_str(), bytes.data(), bytes.size()))
                LogPrintf("CSaveXMLManagerPC::RealSaveBase -- %s could not be written, the previous save is kept\n",
                          path.c_str());
            else if (bHistory)
                AddToSaveHistory(path);
        });
    }
    else
        LogPrintf("CSaveXMLManagerPC::RealSaveBase -- The string was invalid to be saved as XML, save canceled\n");
    LogPrintf("CSaveXMLManagerPC::RealSaveBase -- End saving.\n");
}

void CSaveXMLManagerPC::LoadBase()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    WaitForWrites(); // the files as the last save left them
    LogPrintf("CSaveXMLManagerPC::LoadBase -- Start loading.\n");
    tinyxml2::XMLDocument document;
    SaveHTTP::WaitIdle();
    // Cloud data wins over a file, whichever names are set. With cloud names and no data nothing
    // is read from disk, and the camp starts without a document.
    const std::string& cloud = SaveHTTP::GetCloudSaveData();
    int nResult = tinyxml2::XML_ERROR_FILE_NOT_FOUND;
    if (!cloud.empty())
        nResult = document.Parse(cloud.data(), cloud.size());
    else if (!m_bCloudNames)
    {
        const std::string path = GetCampStoredPath();
        nResult = ParseStored(path, document);
        // A missing file is the normal state of a new camp and does not touch the history; only a
        // file that is there but does not parse does.
        if (nResult != tinyxml2::XML_SUCCESS && nResult != tinyxml2::XML_ERROR_FILE_NOT_FOUND)
        {
            // A damaged camp save: the newest good copy of the history takes its place (the next camp
            // save writes the file whole again).
            const char* pError = tinyxml2::XMLDocument::ErrorIDToName(static_cast<tinyxml2::XMLError>(nResult));
            const std::string copy = ParseNewestHistoryCopy(path, document);
            if (!copy.empty())
            {
                LogPrintf("CSaveXMLManagerPC::LoadBase -- %s does not parse (%s), its newest good copy %s is loaded\n",
                          path.c_str(), pError, copy.c_str());
                nResult = tinyxml2::XML_SUCCESS;
            }
            else
                LogPrintf("CSaveXMLManagerPC::LoadBase -- %s does not parse (%s) and the save history holds no good "
                          "copy of it, the camp starts empty\n", path.c_str(), pError);
        }
    }
    if (nResult == tinyxml2::XML_SUCCESS && m_pContent)
        m_pContent->LoadBase(document);
    // Set even when nothing could be read, since a new camp has no file and RequestSaveBase would
    // otherwise go on refusing its first save.
    m_bCampLoaded = true;
    LogPrintf("CSaveXMLManagerPC::LoadBase -- End loading.\n");
}

// Tries the copies from newest to oldest and leaves the first one that parses in document,
// returning its path; an empty path means that none did, and document is then empty too.
std::string CSaveXMLManagerPC::ParseNewestHistoryCopy(const std::string& storedPath,
                                                      tinyxml2::XMLDocument& document) const
{
    // The copies are "<stem><time text><extension>" in the history folder beside the save folder.
    const size_t nSlash = storedPath.find_last_of("/\\");
    const std::string folder = nSlash == std::string::npos ? std::string() : storedPath.substr(0, nSlash);
    const std::string name = nSlash == std::string::npos ? storedPath : storedPath.substr(nSlash + 1);
    if (name.size() < 4 || m_sSaveFolder.empty())
        return std::string();
    struct SCopies
    {
        // The space added to the stem keeps names apart: "Camp_1 " does not match a copy of
        // "Camp_12".
        std::string stem;
        std::string extension;
        std::vector<std::pair<int64_t, std::string>> found; // write time, name
    } copies{name.substr(0, name.size() - 4) + " ", name.substr(name.size() - 4), {}};
    const std::string history = folder + kHistoryFolder;
    PlatformListFolder(
        history.c_str(),
        [](const SFolderEntry& entry, void* pUser) {
            auto& state = *static_cast<SCopies*>(pUser);
            const std::string entryName = entry.sName;
            // The length must exceed both parts together, so a match has some time text and the
            // two parts cannot overlap.
            if (!entry.bFolder && entryName.size() > state.stem.size() + state.extension.size() &&
                entryName.compare(0, state.stem.size(), state.stem) == 0 &&
                entryName.compare(entryName.size() - state.extension.size(), std::string::npos, state.extension) == 0)
                state.found.emplace_back(entry.nWriteTime, entryName);
        },
        &copies);
    // Newest first (the time in the name breaks ties of the write time).
    std::sort(copies.found.begin(), copies.found.end(), [](const auto& a, const auto& b) { return a > b; });
    for (const auto& [nTime, copyName] : copies.found)
    {
        const std::string copyPath = history + "/" + copyName;
        std::string text;
        if (!PlatformReadWholeFile(copyPath.c_str(), kMaxSaveFileBytes, text) || text.empty())
            continue;
        // A copy holds the stored file's bytes, so it is deciphered with the stored path it came
        // from, not with its own.
        if (m_pContent)
            m_pContent->CipherBytes(text.data(), text.size(), storedPath.c_str());
        document.Clear();
        if (document.Parse(text.data(), text.size()) == tinyxml2::XML_SUCCESS)
            return copyPath;
        LogPrintf("CSaveXMLManagerPC::LoadBase -- the history copy %s does not parse either\n", copyPath.c_str());
    }
    document.Clear();
    return std::string();
}

// [SECTION] character save and load

void CSaveXMLManagerPC::RealSaveCharacter()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    const double fClock = static_cast<double>(GetEngineClockTime());
    LogPrintf("ClockTime %f, RealSaveChar start.\n", fClock);
    if (!m_pContent)
    {
        LogPrintf("No Character to save, abort save clockTime %f\n", fClock);
        return;
    }
    tinyxml2::XMLDocument newDocument;
    tinyxml2::XMLDocument oldDocument;
    // Both flags are set for this one save: m_bCharacterWritten tells whether a player wrote
    // anything, m_bSaveValid whether the save was called off meanwhile.
    m_bSaveValid = true;
    m_bCharacterWritten = false;
    m_pContent->SaveCharacter(newDocument);
    if (!m_bCharacterWritten)
    {
        LogPrintf("No Character to save, abort save clockTime %f\n", fClock);
        return;
    }
    if (!m_bSaveValid)
    {
        LogPrintf("Save char aborted, clockTime %f\n", fClock);
        return;
    }
    const std::string path = GetSlotStoredPath(GetCurrentSaveSlot());
    if (path.empty() || !EnsureSaveFolder())
    {
        LogPrintf("Save char aborted, the slot file cannot be named or its folder made, clockTime %f\n", fClock);
        return;
    }
    // The old file is read without its backup, because a save must not put the backup in place of
    // the file it is about to replace. When there is no old file, or it does not parse, its id and
    // level read as 0, so a first save needs an id of at least 1.
    LoadCharacterFile(oldDocument, false);
    const int32_t nOldId = static_cast<int32_t>(ReadCharacterSaveId(oldDocument));
    const int32_t nOldLevel = static_cast<int32_t>(ReadCharacterLevel(oldDocument));
    const int32_t nNewId = static_cast<int32_t>(ReadCharacterSaveId(newDocument));
    const int32_t nNewLevel = static_cast<int32_t>(ReadCharacterLevel(newDocument));
    // The one jump allowed outside the rising order, at the counter's wrap. The level is not
    // compared in that case.
    const bool bLooping = nOldId == static_cast<int32_t>(kSaveCounterWrapFrom) &&
                          nNewId == static_cast<int32_t>(kSaveCounterWrapTo);
    LogPrintf("ClockTime %f, RealSaveChar : Old save id : %d. New save id : %d. Is looping : %d, file Char Level %d, "
              "Current Char Level %d\n",
              fClock, nOldId, nNewId, bLooping ? 1 : 0, nOldLevel, nNewLevel);
    // Keeps an older state from replacing a newer one. With id 7 and level 12 on disk, id 8 with
    // level 12 is written, while id 7 again, or id 8 with level 11, is refused. The ids are
    // compared as signed numbers.
    if (!((nOldId < nNewId && nNewLevel >= nOldLevel) || bLooping))
    {
        // No error box while a level closes; the refusal is then only in the log.
        if (!m_pContent->IsLevelClosing())
            m_pContent->ShowStartMenuError(kRollbackErrorTextId);
        LogPrintf("Save error : corruption detected, new values don't match\n");
        return;
    }
    const std::string text = PrintDocument(newDocument);
    LogPrintf("RealSaveChar : The XML file is complete and being written on disk (first chars : '%s')\n",
              FirstChars(text).c_str());
    const bool bWellFormed = IsWellFormedXml(text.data(), text.size());
    std::string bytes;
    // A text that does not parse is not written, but the job is still posted and can make the
    // backup.
    if (bWellFormed)
    {
        bytes = text;
        EncipherStored(path, bytes);
    }
    // The backup of the file the new one replaces, the new file and its history copy, in that order, behind
    // the frame (the old file was read above, after every earlier write).
    const bool bBackup = nOldLevel >= 1;
    m_Writer.Post([this, path, bytes = std::move(bytes), bWellFormed, bBackup]() {
        // A missing, damaged or level 0 file is not copied: it would replace a backup that may
        // still be good. With an old level of 12 the file is copied first, while it is still the
        // old one.
        if (!bBackup)
            LogPrintf("No save back up because of save corruption\n");
        else
        {
            const std::string backup = MakeBackupName(path);
            if (PlatformCopyFileDurably(path.c_str(), backup.c_str(), kMaxSaveFileBytes))
                LogPrintf("Save backup done : %s\n", backup.c_str());
            else
                LogPrintf("Save backup of %s failed, the previous backup is kept\n", path.c_str());
        }
        if (!bWellFormed)
        {
            LogPrintf("CSaveXMLManagerPC::RealSaveCharacter -- The string was invalid to be saved as XML, save canceled\n");
            return;
        }
        if (PlatformWriteFileDurably(path.c_str(), bytes.data(), bytes.size()))
        {
            LogPrintf("Save file written and closed ! (%s)\n", path.c_str());
            // Unlike the camp, which keeps history copies for the local game only, a character
            // gets one after each written save.
            AddToSaveHistory(path);
        }
        else
            LogPrintf("Save file (%s) could not be open ! No save !\n", path.c_str());
    });
}

void CSaveXMLManagerPC::LogCorruptedCopy(const std::string& storedPath, const std::string& logicalName) const
{
    LogPrintf("Load character : File is corrupted - Logging file to Logs/Save_date_time\n");
    std::string text;
    if (!ReadStored(storedPath, text))
        return;
    text.resize(std::strlen(text.c_str())); // up to its first zero
    PlatformCreateFolder(kLogsFolder);
    const std::string copy = std::string(kLogsFolder) + "/" + logicalName + LocalTimeText() + ".sav";
    if (!PlatformWriteFileDurably(copy.c_str(), text.data(), text.size()))
        LogPrintf("Load character : the corrupted file's copy %s could not be written\n", copy.c_str());
}

// Parses the file of the current slot, so SetCurrentSaveSlot comes first. A missing file just
// gives false, as for an empty slot; only a file that is there and does not parse is logged,
// copied and, if allowed, replaced by its backup.
bool CSaveXMLManagerPC::LoadCharacterFile(tinyxml2::XMLDocument& document, bool bAllowBackup)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    WaitForWrites(); // the files as the last save left them
    const std::string logical = SlotLogicalName(GetCurrentSaveSlot());
    if (logical.empty())
        return false;
    const std::string path = StoredPath(logical.c_str());
    const int nResult = ParseStored(path, document);
    if (nResult == tinyxml2::XML_SUCCESS)
        return true;
    if (nResult == tinyxml2::XML_ERROR_FILE_NOT_FOUND)
        return false;
    // The corrupted file is copied before anything replaces it.
    LogCorruptedCopy(path, logical);
    if (!bAllowBackup)
        return false;
    const std::string backup = MakeBackupName(path);
    // The backup takes the slot file's place in one rename: the slot file is either the corrupted one
    // (copied under "Logs" above) or the backup whole.
    if (!PlatformFileExists(backup.c_str()) || !PlatformRenameFile(backup.c_str(), path.c_str()))
    {
        LogPrintf("Load character : File is corrupted - no back up to load (%s)\n", backup.c_str());
        return false;
    }
    LogPrintf("Load character : File is corrupted - Loading back up\n");
    document.Clear();
    // Passing false ends the recursion after one step: if the backup is damaged too, the answer is
    // false. The backup deciphers under its new name because it was copied from a file of that
    // name.
    return LoadCharacterFile(document, false);
}

bool CSaveXMLManagerPC::LoadCharacter()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    tinyxml2::XMLDocument document;
    if (!LoadCharacterFile(document, true))
        return false;
    // Written only after the file has parsed, so a slot that failed here is not recorded for the
    // next start.
    WriteLastUsed();
    if (m_pContent)
        m_pContent->LoadCharacter(document);
    return true;
}

int32_t CSaveXMLManagerPC::GetCharacterLevel(int32_t nSlot)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // LoadCharacterFile works on the current slot. The slot stays current after this call, and a
    // damaged file is replaced by its backup even though only a level was asked for.
    SetCurrentSaveSlot(nSlot);
    tinyxml2::XMLDocument document;
    if (nSlot < 0 || nSlot >= kSlotCount || !LoadCharacterFile(document, true))
        return -1;
    const tinyxml2::XMLElement* pCharacter = document.FirstChildElement("character");
    const tinyxml2::XMLElement* pLevel = pCharacter ? pCharacter->FirstChildElement("globalLevel") : nullptr;
    // -1 stands for a missing level element, as it does for an unreadable save; an element without
    // the attribute gives 0.
    return pLevel ? pLevel->IntAttribute("level", 0) : -1;
}

// [SECTION] last used, slots, delete

void CSaveXMLManagerPC::LoadLastUsed()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    WaitForWrites(); // the file as the last write left it
    m_nLastUsedSlot = 0;
    if (m_sSaveFolder.empty())
        return;
    const std::string path = m_sSaveFolder + "/" + kLastUsedFileName;
    std::FILE* pFile = std::fopen(path.c_str(), "r");
    if (!pFile)
    {
        LogPrintf("last_used.sav : none in %s, slot 0 and %s\n", m_sSaveFolder.c_str(), m_szCharacterName);
        return;
    }
    char text[kMaxLastUsedBytes + 1] = {};
    const size_t nRead = std::fread(text, 1, kMaxLastUsedBytes, pFile);
    std::fclose(pFile);
    text[nRead] = '\0';
    // "%d;%s", read without sscanf's undefined results on an out-of-range number.
    char* pEnd = nullptr;
    errno = 0;
    // From "2;Hero.sav" this takes 2 and stops at the semicolon; the name then runs to the first
    // white space or the end, so a line break after it does no harm.
    const long nParsed = std::strtol(text, &pEnd, 10);
    if (pEnd == text)
    {
        LogPrintf("last_used.sav : \"%s\" holds no slot, the defaults stay\n", path.c_str());
        return;
    }
    // The range is tested on the long, before the cast. A slot such as 9 becomes -1 here and 0
    // below, but the name after it is still used.
    int nSlot = errno == 0 && nParsed >= 0 && nParsed < kSlotCount ? static_cast<int>(nParsed) : -1;
    const char* pName = *pEnd == ';' ? pEnd + 1 : nullptr;
    char name[kMaxLastUsedBytes + 1] = {};
    size_t nName = 0;
    while (pName && pName[nName] && !std::isspace(static_cast<unsigned char>(pName[nName])))
        ++nName;
    if (pName)
        std::memcpy(name, pName, nName);
    const int nFields = nName > 0 ? 2 : 1;
    if (nSlot < 0)
    {
        LogPrintf("last_used.sav : \"%.16s\" is not a slot, slot 0 is used\n", text);
        nSlot = 0;
    }
    SetCurrentSaveSlot(nSlot);
    m_nLastUsedSlot = nSlot;
    if (nFields < 2 || !IsPlainSaveName(name))
    {
        // A name with a folder part could steer later writes out of the save folder.
        LogPrintf("last_used.sav : the character save name is not a plain \".sav\" file name, the default %s stays\n",
                  m_szCharacterName);
        return;
    }
    std::memcpy(m_szCharacterName, name, std::strlen(name) + 1); // fits: checked above
    LogPrintf("last_used.sav read : slot %d, character save %s\n", nSlot, m_szCharacterName);
}

void CSaveXMLManagerPC::WriteLastUsed()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (!EnsureSaveFolder())
        return;
    // The slot number, the semicolon and the name fit together, so nLength is the real length of
    // the line and not that of a cut one. The base name is stored, without the slot part.
    char line[kNameCapacity + 32];
    const int nLength = std::snprintf(line, sizeof(line), "%d;%s", GetCurrentSaveSlot(), m_szCharacterName);
    m_nLastUsedSlot = GetCurrentSaveSlot();
    const std::string path = m_sSaveFolder + "/" + kLastUsedFileName;
    if (nLength < 0)
    {
        LogPrintf("last_used.sav : the line cannot be made, the previous file is kept\n");
        return;
    }
    // Written behind the frame like the saves (at once while the writer does not run).
    m_Writer.Post([path, text = std::string(line, static_cast<size_t>(nLength))]() {
        if (!PlatformWriteFileDurably(path.c_str(), text.data(), text.size()))
            LogPrintf("last_used.sav : %s could not be written, the previous file is kept\n", path.c_str());
    });
}

// Finds out which slots can be played; it parses the files but changes none. The current slot is
// the last one afterwards, which is why DeleteSave sets slot 0 again.
void CSaveXMLManagerPC::ScanCharacterSlots()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    WaitForWrites(); // the files as the last save left them
    for (int32_t i = 0; i < kSlotCount; ++i)
    {
        SetCurrentSaveSlot(i);
        const std::string path = GetSlotStoredPath(i);
        m_abSlotExists[i] = !m_sSaveFolder.empty() && !path.empty() && PlatformFileExists(path.c_str());
        // A missing slot file counts as empty even if a backup exists, in line with
        // LoadCharacterFile, which uses a backup only for a damaged file.
        if (!m_abSlotExists[i])
            continue;
        // A slot whose save reads neither whole nor from its backup holds no character to play: shown empty.
        // Its files stay where they are (nothing here deletes or replaces them).
        tinyxml2::XMLDocument document;
        if (ParseStored(path, document) == tinyxml2::XML_SUCCESS)
            continue;
        // The backup is a copy of an earlier slot file, enciphered under the slot file's name.
        std::string backup;
        // Read only as a test: the backup moves into place later, when LoadCharacterFile meets the
        // damaged file.
        if (PlatformReadWholeFile(MakeBackupName(path).c_str(), kMaxSaveFileBytes, backup) && !backup.empty())
        {
            if (m_pContent)
                m_pContent->CipherBytes(backup.data(), backup.size(), path.c_str());
            document.Clear();
            if (document.Parse(backup.data(), backup.size()) == tinyxml2::XML_SUCCESS)
                continue;
        }
        m_abSlotExists[i] = false;
        LogPrintf("Character slot %d: its save does not read (nor a backup), the slot shows empty\n", i);
    }
}

void CSaveXMLManagerPC::CheckBaseExists()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    WaitForWrites(); // the files as the last save left them
    // Tests only that the file is there; one that does not parse still counts.
    m_bBaseExists = !m_sSaveFolder.empty() && PlatformFileExists(GetCampStoredPath().c_str());
}

bool CSaveXMLManagerPC::CopyCharacterSave(const char* pDestName, const char* pSourceName, int32_t nDestSlot,
                                          int32_t nSourceSlot)
{
    // Copies by reading and writing anew, since the cipher depends on the file's name and a plain
    // file copy would not decipher in its new place. The source has to parse before the target is
    // touched. The slot flags do not change until the next ScanCharacterSlots.
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    WaitForWrites(); // the files as the last save left them
    if (!pDestName || !pSourceName || !IsPlainSaveName(pDestName) || !IsPlainSaveName(pSourceName))
    {
        LogPrintf("CopyCharacterSave : a save name is not a plain \".sav\" file name, nothing copied\n");
        return false;
    }
    if (nDestSlot < 0 || nDestSlot >= kSlotCount || nSourceSlot < 0 || nSourceSlot >= kSlotCount)
    {
        LogPrintf("CopyCharacterSave : slot %d to slot %d refused, nothing copied\n", nSourceSlot, nDestSlot);
        return false;
    }
    const std::string sourceLogical = SlotLogicalName(pSourceName, nSourceSlot);
    const std::string destLogical = SlotLogicalName(pDestName, nDestSlot);
    if (m_sSaveFolder.empty() || sourceLogical.empty() || destLogical.empty())
    {
        LogPrintf("CopyCharacterSave : no save folder or slot names, nothing copied\n");
        return false;
    }
    const std::string source = StoredPath(sourceLogical.c_str());
    const std::string dest = StoredPath(destLogical.c_str());
    if (source == dest)
    {
        LogPrintf("CopyCharacterSave : %s onto itself, nothing copied\n", source.c_str());
        return false;
    }
    std::string text;
    if (!ReadStored(source, text))
    {
        LogPrintf("CopyCharacterSave : %s cannot be read, nothing copied\n", source.c_str());
        return false;
    }
    tinyxml2::XMLDocument document;
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
    {
        LogPrintf("CopyCharacterSave : %s does not parse, nothing copied\n", source.c_str());
        return false;
    }
    // WriteStored needs content, and the two slot names not being empty has proved that there is
    // one.
    if (!EnsureSaveFolder() || !WriteStored(dest, text))
    {
        LogPrintf("CopyCharacterSave : %s could not be written, the previous file is kept\n", dest.c_str());
        return false;
    }
    LogPrintf("CopyCharacterSave : %s copied to %s\n", sourceLogical.c_str(), destLogical.c_str());
    return true;
}

// Deletes the camp for a negative n and a character slot for 0 to 3; a larger n deletes nothing
// but still rescans. Waiting first matters: a write still in the queue would bring the deleted
// file back. Backups and history copies stay on disk.
void CSaveXMLManagerPC::DeleteSave(int32_t n)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    WaitForWrites(); // the files as the last save left them
    if (!EnsureSaveFolder())
    {
        LogPrintf("DeleteSave %d : no save folder, nothing deleted\n", n);
        return;
    }
    if (n < 0)
    {
        const std::string logical = m_sSaveFolder + "/" + m_szCampName;
        PlatformDeleteFile(logical.c_str());
        PlatformDeleteFile(MakeStoredName(logical).c_str());
        return;
    }
    if (n < kSlotCount)
    {
        SetCurrentSaveSlot(n);
        const std::string path = GetSlotStoredPath(n);
        if (!path.empty())
            PlatformDeleteFile(path.c_str());
    }
    ScanCharacterSlots();
    SetCurrentSaveSlot(0);
}

// [SECTION] option and preference files

ISaveXmlOwner* CSaveXMLManagerPC::SetOptionsOwner(ISaveXmlOwner* pOwner)
{
    // The owner is only pointed to and must outlive its use; with null, saving and loading of that
    // file are refused. The previous owner is returned so that it can be put back.
    ISaveXmlOwner* pPrevious = m_pOptionsOwner;
    m_pOptionsOwner = pOwner;
    return pPrevious;
}

ISaveXmlOwner* CSaveXMLManagerPC::SetMenusOwner(ISaveXmlOwner* pOwner)
{
    ISaveXmlOwner* pPrevious = m_pMenusOwner;
    m_pMenusOwner = pOwner;
    return pPrevious;
}

ISaveXmlOwner* CSaveXMLManagerPC::SetFavoritesOwner(ISaveXmlOwner* pOwner)
{
    ISaveXmlOwner* pPrevious = m_pFavoritesOwner;
    m_pFavoritesOwner = pOwner;
    return pPrevious;
}

// These files are stored as plain XML, without the cipher. True means written when no writer
// thread runs, but only posted when one does; a later failure is then found in the log alone.
bool CSaveXMLManagerPC::SaveOwnerFile(ISaveXmlOwner* pOwner, const char* pFileName, const char* pWhat)
{
    if (!pOwner || m_sSaveFolder.empty())
    {
        LogPrintf("%s: nothing to save them to (no %s or no save folder)\n", pWhat, pWhat);
        return false;
    }
    if (!EnsureSaveFolder())
    {
        LogPrintf("%s: the folder \"%s\" cannot be made\n", pWhat, m_sSaveFolder.c_str());
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    tinyxml2::XMLDocument document;
    pOwner->SaveXml(document);
    std::string text = PrintDocument(document);
    const std::string path = m_sSaveFolder + "/" + pFileName;
    // A file holding the account token is closed to other users before anything is written into it.
    const bool bSecret = pOwner->HoldsSecret();
    // pWhat is captured as a pointer, so it has to live until the job has run; the callers here
    // pass string literals.
    const auto write = [path, text = std::move(text), bSecret, pWhat]() {
        if (PlatformWriteFileDurably(path.c_str(), text.data(), text.size(), bSecret))
            return true;
        LogPrintf("%s: \"%s\" cannot be written, the previous file is kept\n", pWhat, path.c_str());
        return false;
    };
    // Post would run the job at once too, but it returns nothing, and the caller would not learn
    // that the write failed.
    if (!m_Writer.IsRunning())
        return write();
    // The document is taken now (the owner's values as the caller left them); the file is written behind
    // the frame, after every save posted before it, and read back only once it is written.
    m_Writer.Post([write]() { write(); });
    return true;
}

// The owner is not called until the text has parsed, so a missing, too large or broken file leaves
// its values alone.
bool CSaveXMLManagerPC::LoadOwnerFile(ISaveXmlOwner* pOwner, const char* pFileName, const char* pWhat)
{
    if (!pOwner)
    {
        LogPrintf("%s: no %s to load\n", pWhat, pWhat);
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    WaitForWrites(); // the file as the last write left it
    const std::string path = m_sSaveFolder + "/" + pFileName;
    std::string text;
    if (m_sSaveFolder.empty() || !PlatformFileExists(path.c_str()))
    {
        LogPrintf("%s: \"%s\" cannot be read, the %s are kept\n", pWhat, path.c_str(), pWhat);
        return false;
    }
    if (!PlatformReadWholeFile(path.c_str(), kMaxOptionsFileBytes, text))
    {
        LogPrintf("%s: \"%s\" is too large or cannot be read, the %s are kept\n", pWhat, path.c_str(), pWhat);
        return false;
    }
    tinyxml2::XMLDocument document;
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
    {
        // The error's name and line only: the text may hold the account token.
        LogPrintf("%s: \"%s\" is not readable XML (%s, line %d), the %s are kept\n", pWhat, path.c_str(),
                  document.ErrorName(), document.ErrorLineNum(), pWhat);
        return false;
    }
    if (!pOwner->LoadXml(document))
    {
        LogPrintf("%s: \"%s\" holds no %s, the %s are kept\n", pWhat, path.c_str(), pWhat, pWhat);
        return false;
    }
    return true;
}

bool CSaveXMLManagerPC::SaveOptions()
{
    TraceCall("CSaveXMLManagerPC::SaveOptions");
    return SaveOwnerFile(m_pOptionsOwner, kOptionsFileName, "Options");
}

bool CSaveXMLManagerPC::LoadOptions()
{
    TraceCall("CSaveXMLManagerPC::LoadOptions");
    return LoadOwnerFile(m_pOptionsOwner, kOptionsFileName, "Options");
}

bool CSaveXMLManagerPC::SaveMenus()
{
    return SaveOwnerFile(m_pMenusOwner, kMenusFileName, "Menus");
}

bool CSaveXMLManagerPC::LoadMenus()
{
    return LoadOwnerFile(m_pMenusOwner, kMenusFileName, "Menus");
}

bool CSaveXMLManagerPC::SaveFavorites()
{
    return SaveOwnerFile(m_pFavoritesOwner, kFavoritesFileName, "Favorites");
}

bool CSaveXMLManagerPC::LoadFavorites()
{
    return LoadOwnerFile(m_pFavoritesOwner, kFavoritesFileName, "Favorites");
}

// [SECTION] history

void CSaveXMLManagerPC::AddToSaveHistory(const std::string& path)
{
    // Runs inside a writer job or, with no writer, on the saving thread. It works from path alone
    // and takes no lock.
    const size_t nSlash = path.find_last_of("/\\");
    const std::string folder = nSlash == std::string::npos ? std::string() : path.substr(0, nSlash);
    const std::string name = nSlash == std::string::npos ? path : path.substr(nSlash + 1);
    const std::string history = folder + kHistoryFolder;
    // Pruning comes first and also creates the folder the copy needs. The new copy may therefore
    // take the folder over its budget until the next save, and a failed pruning does not stop the
    // copy.
    if (!PruneFolder(history, kHistoryBudgetBytes))
        LogPrintf("Save history : %s could not be pruned\n", history.c_str());
    const std::string extension = name.size() >= 4 ? name.substr(name.size() - 4) : std::string();
    const std::string stem = name.size() >= 4 ? name.substr(0, name.size() - 4) : name;
    // The time goes between stem and extension, the pattern by which ParseNewestHistoryCopy finds
    // the copies again.
    const std::string target = history + "/" + stem + LocalTimeText() + extension;
    if (PlatformCopyFileDurably(path.c_str(), target.c_str(), kMaxSaveFileBytes))
        LogPrintf("Save file (%s) added to the history file\n", target.c_str());
    else
        LogPrintf("Save file (%s) could not be added to the history file\n", target.c_str());
}

// Deletes the oldest file until the rest fits the budget: with a budget of 100 and sizes 60, 30
// and 20 from old to new, the 60 goes and 50 remain. Camp and character copies share one folder
// and so one budget.
bool CSaveXMLManagerPC::PruneFolder(const std::string& folder, uint64_t nBudget)
{
    PlatformCreateFolder(folder.c_str());
    struct SListing
    {
        uint64_t nTotal = 0;
        bool bAny = false;
        std::string oldest;
        int64_t nOldestTime = 0;
    };
    for (;;)
    {
        // Listed anew on each turn, so the total and the oldest file match what is on disk after
        // the last deletion.
        SListing listing;
        const bool bListed = PlatformListFolder(
            folder.c_str(),
            [](const SFolderEntry& entry, void* pUser) {
                auto& state = *static_cast<SListing*>(pUser);
                if (entry.bFolder)
                    return;
                state.nTotal += entry.nSize;
                if (!state.bAny || entry.nWriteTime < state.nOldestTime)
                {
                    state.bAny = true;
                    state.oldest = entry.sName;
                    state.nOldestTime = entry.nWriteTime;
                }
            },
            &listing);
        if (!bListed)
            return false;
        if (!listing.bAny || nBudget >= listing.nTotal)
            return true;
        // Giving up here also keeps the loop from trying the same file for ever.
        if (!PlatformDeleteFile((folder + "/" + listing.oldest).c_str()))
            return false;
    }
}

// [SECTION] document helpers

uint32_t CSaveXMLManagerPC::ReadCharacterSaveId(const tinyxml2::XMLDocument& document)
{
    // 0 stands for a missing element or attribute, which RealSaveCharacter relies on when there is
    // no earlier save.
    const tinyxml2::XMLElement* pCharacter = document.FirstChildElement("character");
    const tinyxml2::XMLElement* pId = pCharacter ? pCharacter->FirstChildElement("saveId") : nullptr;
    return pId ? pId->UnsignedAttribute("value", 0) : 0;
}

uint32_t CSaveXMLManagerPC::ReadCharacterLevel(const tinyxml2::XMLDocument& document)
{
    const tinyxml2::XMLElement* pCharacter = document.FirstChildElement("character");
    const tinyxml2::XMLElement* pLevel = pCharacter ? pCharacter->FirstChildElement("globalLevel") : nullptr;
    return pLevel ? pLevel->UnsignedAttribute("level", 0) : 0;
}

void CSaveXMLManagerPC::AddCharacterSaveId(tinyxml2::XMLDocument& document, uint32_t n)
{
    tinyxml2::XMLElement* pCharacter = document.FirstChildElement("character");
    if (!pCharacter)
        return;
    // Appended at the end of the character element. An id already there would stay first and be
    // the one ReadCharacterSaveId finds, so call this once per document.
    tinyxml2::XMLElement* pId = document.NewElement("saveId");
    pId->SetAttribute("value", n);
    pCharacter->InsertEndChild(pId);
}

uint32_t CSaveXMLManagerPC::ReadCampSaveId(const char* pText, size_t nLength)
{
    tinyxml2::XMLDocument document;
    // The camp keeps its id in a top-level element with the attribute "id", unlike the
    // character's, which is nested and uses "value". A text that does not parse gives 0.
    if (!pText || document.Parse(pText, nLength) != tinyxml2::XML_SUCCESS)
        return 0;
    const tinyxml2::XMLElement* pId = document.FirstChildElement("saveId");
    return pId ? pId->UnsignedAttribute("id", 0) : 0;
}

bool CSaveXMLManagerPC::IsWellFormedXml(const char* pText, size_t nLength)
{
    // A trial parse into a document that is thrown away. An empty text fails as well, so an empty
    // file is not written in place of a save.
    tinyxml2::XMLDocument document;
    return pText && document.Parse(pText, nLength) == tinyxml2::XML_SUCCESS;
}
