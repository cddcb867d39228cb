// A material file (".mat", XML) loaded into a material slot as a mesh's materials are, then its draw
// function and engine parameters read.
#include "engine/foundation/resources/MaterialTable.h"
#include "engine/scene/material/MaterialFile.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/fuzz/scene/SceneFuzzSetup.h"

ROOKFIELD_FUZZ_SEEDS(Material)
{
    // The sample writer's materials: a textured one with a parameter, a plain one, one with a material id.
    return {fuzzsupport::DataSeed("ObjetCommun/Objects/Props/Crate/crate.mat"),
            fuzzsupport::DataSeed("ObjetCommun/Blocks/Ground/Ground.mat"),
            fuzzsupport::DataSeed("ObjetCommun/Objects/Obstacles/Barriere/Compiled/Barriere_Fer100.mat"),
            fuzzsupport::TextSeed("<material type=\"basic\"><parameter semantic=\"ALPHA_MASK\"><float>0.5</float>"
                                  "</parameter><parameter semantic=\"TRANSPARENCY_TYPE\"><float4>1 2 3 4</float4>"
                                  "</parameter><texture semantic=\"ALPHA_MASK\"><file>none.bmp</file></texture>"
                                  "</material>")};
}

ROOKFIELD_FUZZ_TARGET(Material)
{
    if (!fuzzscene::ResetAssetTables())
        return 0;
    fuzzsupport::WriteFuzzFile("fuzz.mat", pData, nSize);
    const int32_t m = MaterialCreate("fuzz");
    if (m < 0 || !LoadMaterialFile(m, "fuzz", nullptr, nullptr))
        return 0;
    (void)GetMaterialDrawFunction(m);
    (void)GetMaterialDrawFunctionBits(m);
    return 0;
}
