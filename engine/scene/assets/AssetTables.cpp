#include "engine/scene/assets/AssetTables.h"

#include "engine/foundation/core/EngineModules.h"
#include "engine/scene/assets/AssetLoaderSettings.h"
#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/mesh/CpuMesh.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/mesh/PosedCpuMesh.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/texture/TextureHandle.h"

namespace
{
bool s_bInstalled = false; // start-up, main thread

bool InitMeshTableHook(int nMaxMeshes, int nTableSize)
{
    return InitMeshTable(nMaxMeshes, nTableSize);
}
// Each engine start has its own CPU mesh table, as large as the mesh table: the handles of an earlier
// start (a game run before this one in the process) are not carried over.
bool InitCpuMeshTableHook(int nMaxMeshes, int nTableSize)
{
    return InitCpuMeshTable(nMaxMeshes, nTableSize);
}
bool InitBitmapTableHook(int nCount)
{
    return InitBitmapTable(nCount);
}
bool InitTextureHandleTableHook(int nCount)
{
    return InitTextureHandleTable(nCount);
}
} // namespace

void AssetTablesFollowLevelMode(bool bOn)
{
    BitmapSetLevelResourceMode(bOn);
    SetTextureHandleLevelResourceMode(bOn);
    if (bOn)
    {
        RecordBitmapLevelStart();
        TextureHandleBeginLevel();
        MeshBeginLevel();
    }
}

void ReleaseLevelAssetTables()
{
    MeshReleaseLevelMeshes();
    ReleaseLevelTextureHandles();
    ReleaseLevelBitmaps();
    ClearGlobalSemantics();
}

void InstallAssetTableHooks()
{
    SEngineModuleHooks& h = GetEngineModuleHooks();
    h.pfnInitMeshTable = &InitMeshTableHook;
    h.pfnInitCpuMeshTable = &InitCpuMeshTableHook;
    h.pfnFreeCpuMeshTable = &FreeCpuMeshTable;
    h.pfnInitBitmapTable = &InitBitmapTableHook;
    h.pfnInitTextureHandleTable = &InitTextureHandleTableHook;
    SetMeshDebugDrawHook(&DrawCpuMeshDebug);
    if (!s_bInstalled)
    {
        s_bInstalled = true;
        RegisterLevelResourceModeListener(&AssetTablesFollowLevelMode);
        RegisterEngineSemanticsOnce();
    }
}
