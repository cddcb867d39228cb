// Engine services used by the animation code.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/foundation/io/File.h"
#include "engine/foundation/core/LoaderModes.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/scene/anim/AnimLog_local.h"
#include "engine/scene/anim/AnimStore_local.h"

namespace
{
// Counts the lines of all threads together, whereas the last line is kept per thread.
std::atomic<uint32_t> g_nLogCount{0};
thread_local char g_szLastLine[512];  // the calling thread's last line
}  // namespace

void AnimLog(const char* szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    // Longer lines are cut to 511 characters plus the terminating zero.
    std::vsnprintf(g_szLastLine, sizeof(g_szLastLine), szFormat, args);
    va_end(args);
    ++g_nLogCount;
    // The finished text goes in as an argument, so a percent sign in a file name is not taken for
    // a format.
    LogPrintf("%s", g_szLastLine);
}

uint32_t AnimLogCount() { return g_nLogCount.load(); }
const char* AnimLogLastLine() { return g_szLastLine; }

int32_t AnimNameId(const char* szName) { return RegisterName(szName); }

bool ReadAnimFile(const char* szPath, std::vector<uint8_t>& bytes)
{
    // Cleared first, so a failed open leaves no bytes from an earlier file.
    bytes.clear();
    if (!szPath)
        return false;
    auto pFile = std::make_unique<MorvaEngine::CFile>();
    if (!pFile->Open(szPath, MorvaEngine::e_FileRead | MorvaEngine::e_FileBinary, false))
        return false;
    // The size only spares reallocations; the loop below decides how much is read.
    bytes.reserve(pFile->GetSize());
    uint8_t aChunk[51200];
    uint32_t n;
    while ((n = pFile->Read(aChunk, sizeof(aChunk))) > 0)
        bytes.insert(bytes.end(), aChunk, aChunk + n);
    pFile->Close();
    return true;
}

MorvaEngine::CMixedAllocator* GetAnimArena() { return MorvaEngine::GetResourceArena(); }

namespace
{
std::atomic<float> g_fEngineTime{0.0f};
}

// Relaxed order is enough because no other data is published along with the time.
float GetAnimEngineTime() { return g_fEngineTime.load(std::memory_order_relaxed); }
void SetAnimEngineTime(float fSeconds) { g_fEngineTime.store(fSeconds, std::memory_order_relaxed); }

namespace AnimStoreLocal
{
void* AllocSetBytes(uint64_t nBytes, uint32_t nAlign)
{
    MorvaEngine::CMixedAllocator* pArena = GetAnimArena();
    // Null also means a request for zero bytes, so callers whose size may be zero must check it
    // before treating null as a failure.
    if (!pArena || nBytes == 0)
        return nullptr;
    return pArena->AllocRaw(nBytes, nAlign, 0, nullptr);
}
}  // namespace AnimStoreLocal
