// Engine log store: channels bound to files, lines kept in a 4 MB arena and written by section.
#include "engine/foundation/debug/Log.h"

#include "engine/foundation/io/File.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/core/PerfTime.h"
#include "platform/process/KelvarThread.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace MorvaEngine
{
// One pending line of a kept channel.
struct SLogToken
{
    SLogToken* m_pNext = nullptr;
    uint32_t m_nFlags = 0;           // bit 0 frame prefix, bit 1 time prefix
    uint32_t m_nFrame = 0;
    double m_fTime = 0.0;            // seconds (GetPerfTimeSeconds)
    // Sort key of the flush: lower sections are written first, and lines of one section keep the
    // order in which they were added.
    int32_t m_nSection = 0;
    const char* m_pText = nullptr;   // 0-terminated, in store memory
};

// One channel.
struct SLog
{
    SLog* m_pNext = nullptr;
    int32_t m_nMode = 0;             // 0: each line at once; other: kept until flushed
    CFile* m_pFile = nullptr;        // in store memory
    SLogToken* m_pFirst = nullptr;

    ~SLog() { Flush(); }
    void Flush();
};
} // namespace MorvaEngine

using MorvaEngine::CFile;
using MorvaEngine::CMixedAllocator;
using MorvaEngine::SLog;
using MorvaEngine::SLogToken;

namespace
{
constexpr uint64_t kStoreSize = 4 * 1024 * 1024;
constexpr int kStoreLineBuffer = 1024;

// The store, its channels and their pending lines belong to the store lock: asset loads on the job workers
// may add lines while the main thread does. The lock is made with the first channel, during static
// initialisation, and lives until the process ends.
CKelvarMutex* s_pStoreLock = nullptr;
// Holds the channels, their files, the kept tokens and the copied texts, so pointers to them are
// valid only until DestroyLogStore deletes it.
CMixedAllocator* s_pStore = nullptr;
SLog* s_pChannels = nullptr;
// Atomic because SetLogFrameNumber writes it without the store lock while another thread may be
// adding a line.
std::atomic<uint32_t> s_nFrameNumber{0};

// The index is the position in the list: 0 is the head, and with two channels 2 walks off the end
// and gives null. The caller holds the store lock.
SLog* FindChannel(int nChannel)
{
    if (nChannel < 0)
        return nullptr;
    SLog* pLog = s_pChannels;
    for (int i = 0; pLog && i < nChannel; ++i)
        pLog = pLog->m_pNext;
    return pLog;
}

// Time goes before frame: with both flags, 65.25 seconds and frame 12, the line starts
// "[00:01:05.250] [F:12] ".
void WriteToken(CFile* pFile, const SLogToken& token)
{
    char sPrefix[64];
    if (token.m_nFlags & 2)
    {
        FormatLogTimePrefix(token.m_fTime, sPrefix, sizeof(sPrefix));
        pFile->Write(sPrefix, static_cast<uint32_t>(std::strlen(sPrefix)));
    }
    if (token.m_nFlags & 1)
    {
        int n = std::snprintf(sPrefix, sizeof(sPrefix), "[F:%u] ", token.m_nFrame);
        pFile->Write(sPrefix, static_cast<uint32_t>(n));
    }
    // Verbatim: the text never passes through a format.
    pFile->Write(token.m_pText, static_cast<uint32_t>(std::strlen(token.m_pText)));
}

// Registers debug.log and engine.log before the program's entry runs, and writes them at exit.
struct SProgramChannels
{
    SProgramChannels()
    {
        // The order fixes the indices: debug.log becomes channel 0, which EngineLogLine and the
        // EngineLogPrintf functions name directly, and engine.log channel 1, which
        // EngineLogSection names.
        CreateLogChannel("debug.log", 0);
        CreateSectionedLogChannel("engine.log");
        std::atexit(&DestroyLogStore);
    }
};
SProgramChannels s_programChannels;
} // namespace

// Each pass finds the lowest section still pending, then writes and unlinks its tokens in list
// order. Sections 0, 2, 1, 2 come out as 0, 1, 2, 2. The list is empty afterwards, so a second
// flush repeats no line.
void MorvaEngine::SLog::Flush()
{
    if (!m_pFile)
        return;
    // Section by section, lowest first; sections without lines are skipped, so the walk always ends.
    while (m_pFirst)
    {
        int32_t nSection = m_pFirst->m_nSection;
        for (SLogToken* pToken = m_pFirst->m_pNext; pToken; pToken = pToken->m_pNext)
            if (pToken->m_nSection < nSection)
                nSection = pToken->m_nSection;
        // Walking the links rather than the tokens lets the head be removed like any other token.
        // After a removal the link already leads to the next token, so it advances only past
        // tokens that stay.
        SLogToken** ppLink = &m_pFirst;
        while (*ppLink)
        {
            SLogToken* pToken = *ppLink;
            if (pToken->m_nSection == nSection)
            {
                WriteToken(m_pFile, *pToken);
                *ppLink = pToken->m_pNext;
            }
            else
                ppLink = &pToken->m_pNext;
        }
    }
    m_pFile->Flush();
}

// Negative times count as zero. 3725.5 seconds gives "[01:02:05.500] "; hours do not wrap at 24,
// so 90000 seconds shows 25.
void FormatLogTimePrefix(double fSeconds, char* pOut, int nCapacity)
{
    if (fSeconds < 0.0)
        fSeconds = 0.0;
    const long long nWhole = static_cast<long long>(fSeconds);
    const int nHours = static_cast<int>(nWhole / 3600);
    const int nMinutes = static_cast<int>((nWhole / 60) % 60);
    const int nSeconds = static_cast<int>(nWhole % 60);
    // The cast truncates, so the milliseconds stay at 999 or below and never need a carry into the
    // seconds.
    const int nMilli = static_cast<int>((fSeconds - static_cast<double>(nWhole)) * 1000.0);
    std::snprintf(pOut, nCapacity, "[%02d:%02d:%02d.%03d] ", nHours, nMinutes, nSeconds, nMilli);
}

void SetLogFrameNumber(uint32_t nFrame) { s_nFrameNumber = nFrame; }
uint32_t GetLogFrameNumber() { return s_nFrameNumber; }

int CreateLogChannel(const char* pFileName, int nMode)
{
    if (!s_pStoreLock)
        s_pStoreLock = CKelvarMutex::Create();
    CKelvarMutexLock guard(s_pStoreLock);
    if (!s_pStore)
        s_pStore = new CMixedAllocator(kStoreSize, 1);

    CFile* pFile = s_pStore->Alloc<CFile>(1);
    SLog* pLog = s_pStore->Alloc<SLog>(1);
    if (!pFile || !pLog)
    {
        DebugPrintf("The engine log store is full: no channel for %s", pFileName ? pFileName : "");
        return -1;
    }
    pFile->SetUseDefaultFolder(0);
    pFile->Open(pFileName, MorvaEngine::e_FileWrite, false);
    pLog->m_nMode = nMode;
    pLog->m_pFile = pFile;

    // New channels go to the tail, so the index equals the number of channels already there and
    // earlier indices stay valid.
    int nIndex = 0;
    SLog** ppLink = &s_pChannels;
    while (*ppLink)
    {
        ppLink = &(*ppLink)->m_pNext;
        ++nIndex;
    }
    *ppLink = pLog;
    return nIndex;
}

int CreateSectionedLogChannel(const char* pFileName)
{
    int nChannel = CreateLogChannel(pFileName, 2);
    if (nChannel < 0)
        return nChannel;
    // The headers are the first lines of their sections, so each is written ahead of the lines
    // added later. They are added as 0, 2, 1 but the flush sorts them: Device, Performance,
    // Memory.
    LogChannelAdd(nChannel, 0, "\n[Device Info]\n\n", false, false);
    LogChannelAdd(nChannel, 2, "\n[Memory Info]\n\n", false, false);
    LogChannelAdd(nChannel, 1, "\n[Performance Info]\n\n", false, false);
    return nChannel;
}

// Frame and time are taken when the line is added, so a kept line shows when it happened, not when
// it was flushed. After DestroyLogStore the channel list is empty and lines are dropped here.
void LogChannelAdd(int nChannel, int nSection, const char* pText, bool bFramePrefix, bool bTimePrefix)
{
    CKelvarMutexLock guard(s_pStoreLock);
    SLog* pLog = FindChannel(nChannel);
    if (!pLog || !pText)
        return;
    const uint32_t nFlags = (bFramePrefix ? 1u : 0u) | (bTimePrefix ? 2u : 0u);
    const uint32_t nFrame = s_nFrameNumber;
    const double fTime = (nFlags & 2) ? GetPerfTimeSeconds() : 0.0;

    if (pLog->m_nMode == 0)
    {
        // The token can live on the stack and point at the caller's text, because it is written
        // before the call returns.
        SLogToken token;
        token.m_nFlags = nFlags;
        token.m_nFrame = nFrame;
        token.m_fTime = fTime;
        token.m_nSection = nSection;
        token.m_pText = pText;
        if (pLog->m_pFile)
        {
            WriteToken(pLog->m_pFile, token);
            pLog->m_pFile->Flush();
        }
        return;
    }

    // A kept line outlives this call, while the text may be a stack buffer, as it is from
    // LogChannelAddv; hence the copy, terminator included.
    const size_t nLength = std::strlen(pText);
    SLogToken* pToken = s_pStore->Alloc<SLogToken>(1);
    char* pCopy = pToken ? reinterpret_cast<char*>(s_pStore->AllocBytes(static_cast<unsigned>(nLength + 1))) : nullptr;
    // Nothing is linked until both allocations succeed, so the flush never meets a token without
    // text.
    if (!pToken || !pCopy)
    {
        DebugPrintf("The engine log store is full: line dropped");
        return;
    }
    std::memcpy(pCopy, pText, nLength + 1);
    pToken->m_nFlags = nFlags;
    pToken->m_nFrame = nFrame;
    pToken->m_fTime = fTime;
    pToken->m_nSection = nSection;
    pToken->m_pText = pCopy;

    // Appending at the tail keeps the lines of a section in order; the walk grows with the number
    // of pending lines.
    SLogToken** ppLink = &pLog->m_pFirst;
    while (*ppLink)
        ppLink = &(*ppLink)->m_pNext;
    *ppLink = pToken;
}

namespace
{
// Formats one line (cut to the line buffer) and adds it to the channel.
void LogChannelAddv(int nChannel, int nSection, bool bFramePrefix, bool bTimePrefix, const char* pFormat,
                    va_list args)
{
    // A local buffer lets threads format at the same time, before LogChannelAdd takes the lock.
    // The cut at 1,023 characters applies only here; text given directly to LogChannelAdd keeps
    // its length.
    char sText[kStoreLineBuffer];
    std::vsnprintf(sText, sizeof(sText), pFormat, args);
    LogChannelAdd(nChannel, nSection, sText, bFramePrefix, bTimePrefix);
}
} // namespace

void LogChannelAddf(int nChannel, int nSection, bool bFramePrefix, bool bTimePrefix, const char* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    LogChannelAddv(nChannel, nSection, bFramePrefix, bTimePrefix, pFormat, args);
    va_end(args);
}

// An unknown index is ignored. A mode 0 channel has no pending lines, so only its file is flushed.
void LogChannelFlush(int nChannel)
{
    CKelvarMutexLock guard(s_pStoreLock);
    if (SLog* pLog = FindChannel(nChannel))
        pLog->Flush();
}

void DestroyLogStore()
{
    CKelvarMutexLock guard(s_pStoreLock);
    if (!s_pStore)
        return;
    // Kept lines must be written while the store still holds their text and the files. Mode 0
    // channels have already written theirs.
    for (SLog* pLog = s_pChannels; pLog; pLog = pLog->m_pNext)
        if (pLog->m_nMode != 0)
            pLog->Flush();
    // Cleared under the lock together with the store, so a later add finds no channel instead of
    // freed memory, and a second call returns early.
    s_pChannels = nullptr;
    delete s_pStore; // its reset runs the records: the channels' files close
    s_pStore = nullptr;
}

void EngineLogLine(const char* pText, bool bFramePrefix, bool bTimePrefix)
{
    if (AreEngineMessagesEnabled())
        LogChannelAdd(0, 0, pText, bFramePrefix, bTimePrefix);
}

void EngineLogPrintfEx(bool bFramePrefix, bool bTimePrefix, const char* pFormat, ...)
{
    // Tested before formatting, so a switched-off message costs no formatting and no lock.
    if (!AreEngineMessagesEnabled())
        return;
    va_list args;
    va_start(args, pFormat);
    LogChannelAddv(0, 0, bFramePrefix, bTimePrefix, pFormat, args);
    va_end(args);
}

void EngineLogPrintf(const char* pFormat, ...)
{
    if (!AreEngineMessagesEnabled())
        return;
    va_list args;
    va_start(args, pFormat);
    LogChannelAddv(0, 0, false, false, pFormat, args);
    va_end(args);
}

// nSection is used only as a sort key: lines given 3 would follow the Memory block without a
// header of their own.
void EngineLogSection(int nSection, bool bFramePrefix, bool bTimePrefix, const char* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    LogChannelAddv(1, nSection, bFramePrefix, bTimePrefix, pFormat, args);
    va_end(args);
}
