// Program log: log file, debugger output, screen log, message boxes, and pruning of the "Logs" folder.
//
// [SECTION] State and the log mutex
// [SECTION] Line formatting and the log file
// [SECTION] Screen log
// [SECTION] Message boxes
// [SECTION] Opening, pruning and closing
#include "engine/foundation/debug/Log.h"

#include "engine/foundation/io/ZorvFile.h"
#include "platform/process/DebugOutput.h"
#include "platform/process/FileSystem.h"
#include "platform/process/KelvarThread.h"
#include "platform/dialog/MessageBox.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>

// ---------------------------------------------------------------------------------------------------------
// [SECTION] State and the log mutex

namespace
{
constexpr int kLineBuffer = 8192;
constexpr int kMessageBuffer = 1024;
constexpr int kEngineMessageBuffer = 4096;
constexpr const char* kCaption = "ZorvIO message";

// Switches: set by start-up code, read by any thread: atomics.
std::atomic<bool> s_bDatedLogging{true};
std::atomic<int64_t> s_nLogFolderLimit{52428800};
std::atomic<bool> s_bMessageBoxes{true};
std::atomic<bool> s_bEngineMessages{true};

// Everything below is guarded by the log mutex.
CZorvFile* s_pLogFile = nullptr;
char s_aScreenLog[kScreenLogLines][kScreenLogLineLength];
int s_nScreenLines = 0;
int s_nScreenRead = 0;

// The one mutex of the family; made at first use, never destroyed (threads may log during exit).
CKelvarMutex* LogMutex()
{
    static CKelvarMutex* s_pMutex = CKelvarMutex::Create();
    return s_pMutex;
}

// Formats into pOut (capacity nCapacity), cutting what does not fit; makes sure the text ends with "\n"
// (the newline replaces the last character when the text fills the buffer).
void FinishLine(char* pOut, int nCapacity, const char* pPrefix, const char* pFormat, va_list args)
{
    int nPrefix = 0;
    if (pPrefix)
    {
        nPrefix = static_cast<int>(std::strlen(pPrefix));
        std::memcpy(pOut, pPrefix, nPrefix);
    }
    int n = std::vsnprintf(pOut + nPrefix, nCapacity - nPrefix, pFormat, args);
    int nLength = nPrefix + (n < 0 ? 0 : n);
    if (nLength > nCapacity - 1)
        nLength = nCapacity - 1;
    pOut[nLength] = '\0';
    if (nLength == 0 || pOut[nLength - 1] != '\n')
    {
        if (nLength >= nCapacity - 1)
            nLength = nCapacity - 2;
        pOut[nLength] = '\n';
        pOut[nLength + 1] = '\0';
    }
}

void WriteLogLine(const char* pLine)
{
    if (!s_pLogFile || !s_pLogFile->IsOpen())
        return;
    s_pLogFile->Write(pLine, static_cast<uint32_t>(std::strlen(pLine)), 1);
    s_pLogFile->Flush();
}
} // namespace

void SetDatedLogging(bool bOn) { s_bDatedLogging = bOn; }
bool IsDatedLogging() { return s_bDatedLogging; }
void SetLogFolderLimit(int64_t nBytes) { s_nLogFolderLimit = nBytes; }
int64_t GetLogFolderLimit() { return s_nLogFolderLimit; }
void SetMessageBoxesEnabled(bool bOn) { s_bMessageBoxes = bOn; }
bool AreMessageBoxesEnabled() { return s_bMessageBoxes; }
void SetEngineMessagesEnabled(bool bOn) { s_bEngineMessages = bOn; }
bool AreEngineMessagesEnabled() { return s_bEngineMessages; }

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Line formatting and the log file

void LogPrintf(const char* pFormat, ...)
{
    static char s_sLine[kLineBuffer];
    CKelvarMutexLock guard(LogMutex());
    if (!s_pLogFile || !s_pLogFile->IsOpen())
        return;
    va_list args;
    va_start(args, pFormat);
    FinishLine(s_sLine, kLineBuffer, nullptr, pFormat, args);
    va_end(args);
    WriteLogLine(s_sLine);
}

void DebugPrintf(const char* pFormat, ...)
{
    static char s_sLine[kLineBuffer + 1];
    CKelvarMutexLock guard(LogMutex());
    va_list args;
    va_start(args, pFormat);
    FinishLine(s_sLine, kLineBuffer + 1, "\n", pFormat, args);
    va_end(args);
    OutputDebugText(s_sLine);
}

void DebugPrintfPlain(const char* pFormat, ...)
{
    static char s_sLine[kLineBuffer];
    CKelvarMutexLock guard(LogMutex());
    va_list args;
    va_start(args, pFormat);
    FinishLine(s_sLine, kLineBuffer, nullptr, pFormat, args);
    va_end(args);
    OutputDebugText(s_sLine);
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Screen log

void ScreenPrintf(const char* pFormat, ...)
{
    CKelvarMutexLock guard(LogMutex());
    if (s_nScreenLines >= kScreenLogLines)
        return;
    va_list args;
    va_start(args, pFormat);
    std::vsnprintf(s_aScreenLog[s_nScreenLines], kScreenLogLineLength, pFormat, args);
    va_end(args);
    ++s_nScreenLines;
}

const char* ScreenLogNext()
{
    CKelvarMutexLock guard(LogMutex());
    if (s_nScreenRead >= s_nScreenLines)
        return nullptr;
    return s_aScreenLog[s_nScreenRead++];
}

void ScreenLogReset(bool bClear)
{
    CKelvarMutexLock guard(LogMutex());
    s_nScreenRead = 0;
    if (bClear)
        s_nScreenLines = 0;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Message boxes

void MessageBoxPrintf(const char* pFormat, ...)
{
    if (!s_bMessageBoxes)
        return;
    char sText[kMessageBuffer];
    va_list args;
    va_start(args, pFormat);
    std::vsnprintf(sText, sizeof(sText), pFormat, args);
    va_end(args);
    ShowMessageBox(kCaption, sText, e_MessageBoxOk);
}

int EngineMessageBox(uint32_t nType, const char* pFormat, va_list args)
{
    if (!s_bEngineMessages)
        return 1;
    // On the caller's stack: boxes take no lock, so a shared buffer could be overwritten by another thread.
    char sText[kEngineMessageBuffer];
    std::vsnprintf(sText, sizeof(sText), pFormat, args);
    return ShowMessageBox(kCaption, sText, nType);
}

int EngineErrorPrintf(const char* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    int nAnswer = EngineMessageBox(e_MessageBoxOk, pFormat, args);
    va_end(args);
    return nAnswer;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Opening, pruning and closing

namespace
{
// Only the dated files the log writes are counted and deleted: "Log *.txt".
bool IsDatedLogName(const char* pName)
{
    size_t n = std::strlen(pName);
    return n >= 8 && std::strncmp(pName, "Log ", 4) == 0 && std::strcmp(pName + n - 4, ".txt") == 0;
}

struct SPruneScan
{
    uint64_t m_nTotal = 0;           // bytes of the dated log files, summed in 64 bits
    bool m_bFound = false;
    int64_t m_nOldestTime = 0;
    char m_sOldest[256] = {};
};

void VisitLogEntry(const SFolderEntry& entry, void* pUser)
{
    SPruneScan* pScan = static_cast<SPruneScan*>(pUser);
    if (entry.bFolder || !IsDatedLogName(entry.sName))
        return;
    pScan->m_nTotal += entry.nSize;
    if (!pScan->m_bFound || entry.nWriteTime < pScan->m_nOldestTime)
    {
        pScan->m_bFound = true;
        pScan->m_nOldestTime = entry.nWriteTime;
        std::snprintf(pScan->m_sOldest, sizeof(pScan->m_sOldest), "%s", entry.sName);
    }
}
} // namespace

void PruneLogFolder(const char* pFolder, int64_t nLimit)
{
    if (!PlatformCreateFolder(pFolder))
    {
        DebugPrintf("Can't create the log folder %s", pFolder);
        return;
    }
    const uint64_t nLimitBytes = nLimit < 0 ? 0 : static_cast<uint64_t>(nLimit);
    for (;;)
    {
        SPruneScan scan;
        if (!PlatformListFolder(pFolder, &VisitLogEntry, &scan))
        {
            DebugPrintf("Can't list the log folder %s", pFolder);
            return;
        }
        if (!scan.m_bFound || scan.m_nTotal <= nLimitBytes)
            return;
        char sPath[1024];
        std::snprintf(sPath, sizeof(sPath), "%s/%s", pFolder, scan.m_sOldest);
        if (!PlatformDeleteFile(sPath))
        {
            DebugPrintf("Can't delete the old log %s", sPath);
            return; // never loop on a file that will not go
        }
    }
}

void OpenLog(CZorvFile* pFile)
{
    if (!pFile)
        return;
    {
        CKelvarMutexLock guard(LogMutex());
        if (!pFile->IsOpen())
        {
            char sName[1024] = "Log.txt";
            if (s_bDatedLogging)
            {
                PruneLogFolder("Logs", s_nLogFolderLimit);
                std::time_t now = std::time(nullptr);
                std::tm local;
                localtime_r(&now, &local);
                if (std::strftime(sName, sizeof(sName), "Logs/Log %Y-%m-%d %Hh %Mm %Ss.txt", &local) == 0)
                    std::snprintf(sName, sizeof(sName), "Log.txt");
                else
                    PlatformDeleteFile("Log.txt");
            }
            pFile->Open(sName, e_ZorvWrite | e_ZorvText, true);
        }
        s_pLogFile = pFile;
    }
    LogPrintf("**************************************************************\n");
    LogPrintf("******************** Log file\n");
    LogPrintf("******************** Compilation date : %s - %s \n", __DATE__, __TIME__);
    LogPrintf("**************************************************************\n");
    LogPrintf("\n\n\n");
}

void CloseLog()
{
    CKelvarMutexLock guard(LogMutex());
    LogPrintf("\n\n\n");
    LogPrintf("**************************************************************\n");
    LogPrintf("******************** Close log file.\n");
    LogPrintf("**************************************************************\n");
    if (s_pLogFile && s_pLogFile->IsOpen())
        s_pLogFile->Close();
}
