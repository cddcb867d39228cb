// Textures and images (DDS, TGA, BMP, PNG, JPEG) read from memory into a bitmap, as a material's texture
// and a bank's texture are, through the format search and through the TGA reader directly.
#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/texture/TextureLoad.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/fuzz/scene/SceneFuzzSetup.h"

ROOKFIELD_FUZZ_SEEDS(Image)
{
    // The sample writer's textures (uncompressed TGA and DDS).
    return {fuzzsupport::DataSeed("ObjetCommun/Objects/Props/Crate/crate_diffuse.tga"),
            fuzzsupport::DataSeed("ObjetCommun/Objects/Props/Crate/crate_diffuse.dds")};
}

ROOKFIELD_FUZZ_TARGET(Image)
{
    static const bool s_bReady = fuzzscene::ResetAssetTables();
    if (!s_bReady)
        return 0;
    const BitmapHandle h = BitmapCreate(nullptr);
    TextureFromMemory(h, pData, nSize, 0, "fuzz");
    LoadTgaFromMemory(h, pData, nSize, "fuzz");
    BitmapRelease(h);
    return 0;
}
