/*
 * Brings the engine's modules up in a fixed order and takes them down again. InitEngineModules
 * copies a size table, creates the frame, level and main arenas, then sizes each table from it,
 * calling some modules directly and others through the hooks. The hooks must therefore be filled
 * in before it runs. The first step that fails is logged and ends the start-up with false.
 */
#include "engine/foundation/core/EngineModules.h"

#include "engine/foundation/core/EngineGlobals.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/resources/MaterialTable.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/foundation/core/PerfTime.h"

#include <cstdint>

namespace
{
SEngineModuleHooks s_hooks; // filled at start-up on the main thread
const SEngineSizeTable s_defaultTable{};

bool Fail(const char* szStep)
{
    // Returns false so that a failing step can log and leave in one statement. Steps already
    // completed are not undone.
    LogPrintf("InitEngineModules: %s failed\n", szStep);
    return false;
}

// An arena step succeeds only when the arena exists and holds its block.
bool ArenaReady(MorvaEngine::CMixedAllocator* pArena)
{
    // Checks the block as well as the object, since an arena can exist without its memory.
    return pArena != nullptr && pArena->GetBlock() != nullptr;
}
} // namespace

SEngineModuleHooks& GetEngineModuleHooks()
{
    // Hands out the live structure, so writes through the reference take effect directly.
    return s_hooks;
}

bool InitEngineModules(const SEngineSizeTable* pTable)
{
    SEngineSizeTable table;
    if (pTable == nullptr)
    {
        table = s_defaultTable;
        // The seed is the low 32 bits of an address, so it can differ between runs where load
        // addresses are randomised. Pass a table to get a fixed seed.
        table.m_nRandomSeed = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&s_defaultTable));
    }
    else
    {
        table = *pTable;
    }

    SetEngineStartTime(GetPerfTimeSeconds());
    SetRendererOption(table.m_bRendererOption);

    // Tables that point into the arenas are forgotten before the arenas are replaced (the light-instance
    // list deletes its objects while its entries are still readable).
    DestroyMaterialTable();

    // Sizes are carried in 64 bits: a frame arena of several sub-buffers may pass 4 GB in all.
    const uint64_t nFrameSize = table.m_nFrameArenaSize;
    // A count of 0 is treated as 1, so the frame arena has at least one sub-buffer.
    const uint32_t nFrameCount = table.m_nFrameArenaCount == 0 ? 1 : table.m_nFrameArenaCount;
    if (!MorvaEngine::CreateFrameArena(nFrameSize, nFrameCount) || !ArenaReady(MorvaEngine::GetFrameArena()))
        return Fail("CreateFrameArena");
    if (!MorvaEngine::CreateLevelArena(table.m_nLevelArenaSize) || !ArenaReady(MorvaEngine::GetLevelArena()))
        return Fail("CreateLevelArena");
    if (!MorvaEngine::CreateMainArena(table.m_nMainArenaSize) || !ArenaReady(MorvaEngine::GetMainArena()))
        return Fail("CreateMainArena");

    // An empty hook is skipped and counts as success; only a hook that is set and returns false
    // stops the start-up.
    const SEngineModuleHooks& h = s_hooks;
    if (h.pfnInitXmlParser && !h.pfnInitXmlParser())
        return Fail("InitXmlParser");
    if (h.pfnInitMeshTable && !h.pfnInitMeshTable(table.m_nMaxMeshes, table.m_nMeshTableSize))
        return Fail("InitMeshTable");
    if (h.pfnInitCpuMeshTable && !h.pfnInitCpuMeshTable(table.m_nMaxMeshes, table.m_nCpuMeshTableSize))
        return Fail("InitCpuMeshTable");
    // Has no hook and always runs, sharing its mesh limit with the two mesh tables above.
    if (!InitNameDictionary(table.m_nMaxMeshes, table.m_nMaxNames))
        return Fail("InitNameDictionary");
    if (h.pfnInitBitmapTable && !h.pfnInitBitmapTable(table.m_nBitmapHandles))
        return Fail("InitBitmapTable");
    if (h.pfnInitTextureHandleTable && !h.pfnInitTextureHandleTable(table.m_nTextureHandles))
        return Fail("InitTextureHandleTable");
    if (!InitMaterialTable(table.m_nMaterials))
        return Fail("InitMaterialTable");
    if (h.pfnInitAnimationComposerPools &&
        !h.pfnInitAnimationComposerPools(table.m_nAnimComposers, table.m_nComposerPoolBytes))
        return Fail("InitAnimationComposerPools");
    if (h.pfnInitGpuResourceTable && !h.pfnInitGpuResourceTable(table.m_nGpuResources))
        return Fail("InitGpuResourceTable");
    if (h.pfnInitDynamicBufferRings &&
        !h.pfnInitDynamicBufferRings(table.m_nDynamicBufferSize0, table.m_nDynamicBufferSize1,
                                     table.m_nDynamicBufferCount))
        return Fail("InitDynamicBufferRings");
    // Runs in array order, passing over empty entries; the log does not tell which one failed.
    for (auto pfn : h.apfnInitRendererTables)
        if (pfn && !pfn())
            return Fail("InitRendererTables");

    InitRandomTable(table.m_nRandomSeed);
    if (h.pfnSetDefaultRenderState)
        h.pfnSetDefaultRenderState();

    EngineLogPrintfEx(true, true, "Engine modules initialized\n");
    LogPrintf("Engine modules initialized : frame arena %llu x %u, level arena %u, main arena %u\n",
              static_cast<unsigned long long>(nFrameSize), nFrameCount, table.m_nLevelArenaSize,
              table.m_nMainArenaSize);
    return true;
}

void ShutdownEngineModules()
{
    if (s_hooks.pfnFreeCpuMeshTable)
        s_hooks.pfnFreeCpuMeshTable();
    // Destroyed before the arenas, the same order as at start-up, because its data may lie inside
    // them.
    DestroyMaterialTable();
    MorvaEngine::DestroyGlobalArenas();
}
