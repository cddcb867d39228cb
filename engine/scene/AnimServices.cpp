// Engine services used by the animation code.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/foundation/File.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/MixedAllocator.h"
#include "engine/scene/AnimLog_local.h"
#include "engine/scene/AnimStore_local.h"

namespace
{
std::atomic<uint32_t> g_nLogCount{0};
// Being per thread, the text AnimLogLastLine returns is overwritten only by the same thread's next
// AnimLog, while g_nLogCount is shared by all threads.
thread_local char g_szLastLine[512];  // the calling thread's last line
}  // namespace

void AnimLog(const char* szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    // Cuts the line to 511 characters plus the terminator; a longer message is shortened, not
    // refused.
    std::vsnprintf(g_szLastLine, sizeof(g_szLastLine), szFormat, args);
    va_end(args);
    ++g_nLogCount;
    // The finished text goes through "%s" so that a percent sign in it is not read as a format a
    // second time.
    LogPrintf("%s", g_szLastLine);
}

uint32_t AnimLogCount() { return g_nLogCount.load(); }
const char* AnimLogLastLine() { return g_szLastLine; }

int32_t AnimNameId(const char* szName)
{
    // FNV-1a until the name dictionary is linked in.
    uint32_t h = 2166136261u;
    for (const char* p = szName; *p; ++p)
        h = (h ^ uint8_t(*p)) * 16777619u;
    // Clearing the top bit keeps the id non-negative as an int32_t.
    return int32_t(h & 0x7FFFFFFF);
}

bool ReadAnimFile(const char* szPath, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    if (!szPath)
        return false;
    auto pFile = std::make_unique<MorvaEngine::CFile>();
    if (!pFile->Open(szPath, MorvaEngine::e_FileRead | MorvaEngine::e_FileBinary, false))
        return false;
    // The size only reserves room; the loop below decides the length by reading until nothing
    // comes back, so an empty file gives true with no bytes.
    bytes.reserve(pFile->GetSize());
    uint8_t aChunk[51200];
    uint32_t n;
    while ((n = pFile->Read(aChunk, sizeof(aChunk))) > 0)
        bytes.insert(bytes.end(), aChunk, aChunk + n);
    pFile->Close();
    return true;
}

namespace
{
bool (*g_pLevelResourceMode)() = nullptr;
}

void SetAnimLevelResourceQuery(bool (*pIsLevelResourceMode)()) { g_pLevelResourceMode = pIsLevelResourceMode; }

MorvaEngine::CMixedAllocator* GetAnimArena()
{
    // Asked on every call, so the arena follows the current mode; with no query set it is the main
    // arena.
    if (g_pLevelResourceMode && g_pLevelResourceMode())
        return MorvaEngine::GetLevelArena();
    return MorvaEngine::GetMainArena();
}

namespace AnimStoreLocal
{
void* AllocSetBytes(uint64_t nBytes, uint32_t nAlign)
{
    MorvaEngine::CMixedAllocator* pArena = GetAnimArena();
    if (!pArena || nBytes == 0)
        return nullptr;
    return pArena->AllocRaw(nBytes, nAlign, 0, nullptr);
}
}  // namespace AnimStoreLocal
