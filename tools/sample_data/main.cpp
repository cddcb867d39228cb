// rookfield_sample_data <out folder> [--mesh-tool PATH] [--shader NAME ...] [.eng .fre ...]
//
// Writes the game's sample data set into the folder (see SampleData.h for its files). The crate's
// meshes come from the mesh sample writer built with the project, or the one given by --mesh-tool;
// each --shader adds stub shaders of that name to those of the built-in programs and of the shaders the
// renderer registers.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/resources/MaterialTable.h"
#include "engine/scene/assets/AssetLoaderSettings.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/texture/TextureHandle.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/scene/mesh/CpuMesh.h"
#include "engine/scene/mesh/MeshTable.h"
#include "tools/resource_samples/ResourceSamples.h"
#include "tools/sample_data/SampleData.h"

int main(int argc, char** argv)
{
    if (argc < 2 || argv[1][0] == '\0' || argv[1][0] == '-')
    {
        std::fprintf(stderr, "usage: %s <out folder> [--mesh-tool PATH] [--shader NAME ...] [.eng .fre ...]\n", argv[0]);
        return 2;
    }
    SampleData::SOptions options;
    for (int i = 2; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--mesh-tool") == 0 && i + 1 < argc)
            options.m_sMeshTool = argv[++i];
        else if (std::strcmp(argv[i], "--shader") == 0 && i + 1 < argc && SampleData::IsShaderName(argv[i + 1]))
            options.m_aShaders.push_back(argv[++i]);
        else if (IsLanguageSuffix(argv[i]))
            options.m_aLanguages.push_back(argv[i]);
        else
        {
            std::fprintf(stderr, "unknown argument: %s\n", argv[i]);
            return 2;
        }
    }
    // The tables the level builds load the block meshes, their materials and textures into.
    if (!MorvaEngine::CreateMainArena(16u << 20) || !MorvaEngine::CreateLevelArena(16u << 20) ||
        !InitNameDictionary(64, 4096) || !InitMeshTable(SampleData::kMeshTableCapacity, 4) ||
        !InitCpuMeshTable(SampleData::kCpuMeshTableCapacity, 32) ||
        !InitMaterialTable(64) || !InitBitmapTable(64) || !InitTextureHandleTable(64) || !InitXmlParser())
    {
        std::fprintf(stderr, "sample data: the mesh tables cannot be set up\n");
        return 1;
    }
    RegisterEngineSemanticsOnce();
    return SampleData::Write(argv[1], options) ? 0 : 1;
}
