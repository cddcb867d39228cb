/*
 * Connects the mesh, bitmap and texture handle tables to engine start-up and to the level's life.
 * Installation hands the module hooks their init functions and registers a listener for level
 * resource mode. That listener passes each mode change to the tables, and a separate release call
 * empties out what the level loaded.
 */
#include "engine/scene/AssetTables.h"

#include "engine/foundation/EngineModules.h"
#include "engine/scene/AssetLoaderSettings.h"
#include "engine/scene/BitmapTable.h"
#include "engine/scene/MeshTable.h"
#include "engine/scene/PosedCpuMesh.h"
#include "engine/scene/Semantic.h"
#include "engine/scene/TextureHandle.h"

namespace
{
bool s_bInstalled = false; // start-up, main thread

bool InitMeshTableHook(int nMaxMeshes, int nTableSize)
{
    return InitMeshTable(nMaxMeshes, nTableSize);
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
    // Only switching on marks a level start; switching off releases nothing.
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
    // Released after the texture handles, which refer to bitmaps by handle.
    ReleaseLevelBitmaps();
    ClearGlobalSemantics();
}

void InstallAssetTableHooks()
{
    SEngineModuleHooks& h = GetEngineModuleHooks();
    h.pfnInitMeshTable = &InitMeshTableHook;
    h.pfnInitBitmapTable = &InitBitmapTableHook;
    h.pfnInitTextureHandleTable = &InitTextureHandleTableHook;
    SetMeshDebugDrawHook(&DrawCpuMeshDebug);
    // The assignments above can be repeated, but registration happens on the first call only.
    if (!s_bInstalled)
    {
        s_bInstalled = true;
        RegisterLevelResourceModeListener(&AssetTablesFollowLevelMode);
        RegisterEngineSemanticsOnce();
    }
}
