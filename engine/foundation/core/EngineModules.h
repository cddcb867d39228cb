#pragma once
// Engine-module initialisation: brings up the arenas, the asset tables, the name dictionary, the material
// table and the renderer's tables in one fixed order from a table of sizes.
//
// The scene and renderer modules sit above this library, so their steps are hooks that those libraries
// install (InstallSceneEngineModules of engine/scene/assets/SceneEngineModules.h, and the renderer's own); a step
// without a hook has nothing to bring up and counts as done.
#include <cstdint>

struct SEngineSizeTable
{
    uint32_t m_nFrameArenaSize = 8388608;     // bytes per sub-buffer
    uint32_t m_nFrameArenaCount = 1;          // sub-buffers (2 when the renderer runs on its own thread)
    uint32_t m_nLevelArenaSize = 125829120;   // bytes
    uint32_t m_nMainArenaSize = 31457280;     // bytes
    int32_t m_nMaxMeshes = 500;               // also the maximum number of named hierarchies
    int32_t m_nMeshTableSize = 500;
    int32_t m_nCpuMeshTableSize = 16;
    int32_t m_nMaxNames = 1024;
    int32_t m_aUnused[3] = {2000, 500, 1000};
    int32_t m_nBitmapHandles = 1000;
    int32_t m_nTextureHandles = 1000;
    int32_t m_nMaterials = 500;
    int32_t m_nAnimComposers = 500;
    int32_t m_nComposerPoolBytes = 2000000;
    int32_t m_nGpuResources = 5000;
    uint32_t m_nRandomSeed = 0;               // the default table uses its own address
    int32_t m_nDynamicBufferSize0 = 2097152;  // bytes
    int32_t m_nDynamicBufferSize1 = 524288;   // bytes
    int32_t m_nDynamicBufferCount = 1;
    uint8_t m_bRendererOption = 0;
};

// Steps of the modules above the foundation. Each returns false when its module cannot come up.
struct SEngineModuleHooks
{
    bool (*pfnInitXmlParser)() = nullptr;
    bool (*pfnInitMeshTable)(int nMaxMeshes, int nTableSize) = nullptr;
    bool (*pfnInitCpuMeshTable)(int nMaxMeshes, int nTableSize) = nullptr;
    // The engine's shutdown: the CPU mesh table's records live in the arenas about to go.
    void (*pfnFreeCpuMeshTable)() = nullptr;
    bool (*pfnInitBitmapTable)(int nCount) = nullptr;
    bool (*pfnInitTextureHandleTable)(int nCount) = nullptr;
    bool (*pfnInitAnimationComposerPools)(int nComposers, int nPoolBytes) = nullptr;
    bool (*pfnInitGpuResourceTable)(int nCount) = nullptr;
    bool (*pfnInitDynamicBufferRings)(int nSize0, int nSize1, int nCount) = nullptr;
    bool (*apfnInitRendererTables[4])() = {nullptr, nullptr, nullptr, nullptr};
    void (*pfnSetDefaultRenderState)() = nullptr;
};

// The hooks that InitEngineModules calls; installers fill their own fields before it runs.
SEngineModuleHooks& GetEngineModuleHooks();

// Runs every step in order with the table (the defaults above when null), stopping with false and a log
// line at the first step that fails (nothing is undone). An arena whose block cannot be had fails its
// step. On success logs "Engine modules initialized" and returns true.
bool InitEngineModules(const SEngineSizeTable* pTable);

// The engine's shutdown: the tables that point into the arenas forget them, then the arenas run their
// destructor records and give their blocks back. InitEngineModules may run again afterwards.
void ShutdownEngineModules();
