// A mesh file, swapped ("p3m") and native ("cmh"), loaded as the level loads a mesh by name; what loads is
// drawn and its bone palettes, bones and collision mesh are read.
#include "engine/scene/instance/RenderRecord.h"
#include "engine/scene/mesh/MeshFile.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/fuzz/scene/SceneFuzzSetup.h"

namespace fuzz_mesh
{
void UseMesh(MeshHandle h)
{
    RenderRecord record;
    record.m_nViewMask = 1;
    MeshSubmitDraw(h, &record, 0xFFFFFFFF, nullptr);
    int64_t nSum = 0;
    for (uint32_t s = 0; s < MeshGetSubMeshCount(h); ++s)
    {
        const int32_t* pPalette = MeshGetSubMeshIndices(h, int32_t(s));
        for (uint32_t k = 0; pPalette && k < MeshGetSubMeshIndexCount(h, int32_t(s)); ++k)
            nSum += pPalette[k];
        nSum += MeshGetSubMeshMaterial(h, int32_t(s));
    }
    const int32_t nBones = MeshGetBoneCount(h);
    if (const float* pBones = MeshGetBoneTransforms(h); pBones && nBones > 0)
        nSum += int64_t(pBones[nBones * 12 - 1]);
    nSum += MeshGetCpuMesh(h) + MeshGetHierarchy(h);
    (void)nSum;
}
} // namespace fuzz_mesh

ROOKFIELD_FUZZ_SEEDS(Mesh)
{
    // The sample writer's meshes: the collision box, the bat (bones, helpers), the crate and the hair.
    fuzzsupport::FuzzSeeds seeds;
    for (const char* szPath : {"Objects/Collisions/Collision1x1/Collision1x1.p3m", "ObjetCommun/Objects/Props/Crate/crate.p3m",
                               "ObjetCommun/Objects/Weapons/BaseballBat/BaseballBat.cmh",
                               "ObjetCommun/Characters/MaleWhite/CharacterHair.cmh"})
        seeds.push_back(fuzzsupport::DataSeed(szPath));
    return seeds;
}

ROOKFIELD_FUZZ_TARGET(Mesh)
{
    for (int nMode : {1, 0})
    {
        if (!fuzzscene::ResetAssetTables())
            return 0;
        SetMeshFormatMode(nMode);
        fuzzsupport::WriteFuzzFile(nMode == 1 ? "fuzz.p3m" : "fuzz.cmh", pData, nSize);
        const MeshHandle h = LoadMesh("fuzz.xxx");
        if (h >= 0)
            fuzz_mesh::UseMesh(h);
    }
    return 0;
}
