#pragma once
// What the scene readers need before each input, as the engine sets it up at start: fresh arenas, the name
// dictionary, the material, mesh, bitmap and texture-handle tables, the engine's semantics and the XML
// parser, with the asset folders pointing at the fuzz folder. Made again for every input, so that one
// input's records never meet the next one's.
#include <string>

#include "engine/foundation/core/LoaderModes.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/resources/MaterialTable.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/scene/assets/AssetLoaderSettings.h"
#include "engine/scene/assets/SceneGpu.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/mesh/CpuMesh.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/texture/TextureHandle.h"
#include "tests/fuzz/FuzzTarget.h"

namespace fuzzscene
{
// False when a table cannot be made (the input is then skipped).
inline bool ResetAssetTables()
{
    if (!MorvaEngine::CreateMainArena(8u << 20) || !MorvaEngine::CreateLevelArena(8u << 20) ||
        !MorvaEngine::CreateFrameArena(1u << 20, 1))
        return false;
    DestroyMaterialTable();
    MeshClearRecords();
    FreeCpuMeshTable();
    MeshReleaseTable();
    if (!InitMaterialTable(64) || !InitNameDictionary(64, 4096) || !InitMeshTable(64, 4) || !InitBitmapTable(64) ||
        !InitTextureHandleTable(64))
        return false;
    InitCpuMeshTable(16, 32);
    ClearGlobalSemantics();
    RegisterEngineSemanticsOnce();
    if (!InitXmlParser())
        return false;
    SetThreadedLoading(false);
    SetLevelResourceFlag(true);
    SetTextureSearchMode(0);
    GetSceneGpuRecorder()->Clear();
    static const std::string s_sFolder = fuzzsupport::FuzzFolder();
    for (int i = 0; i < kAssetFolderSlots; ++i)
    {
        SetMeshFolder(i, i == 0 ? s_sFolder.c_str() : nullptr);
        SetMaterialFolder(i, i == 0 ? s_sFolder.c_str() : nullptr);
        SetTextureFolder(i, i == 0 ? s_sFolder.c_str() : nullptr);
        SetShaderFolder(i, i == 0 ? s_sFolder.c_str() : nullptr);
    }
    return true;
}
} // namespace fuzzscene
