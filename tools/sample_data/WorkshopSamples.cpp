/*
 * Gives building descriptions their animation and keeper, and writes the animation file that the
 * descriptions refer to by path. The still pose comes from the mesh sample writer's own bone
 * tables, so it follows the crate's skeleton when that changes.
 */
#include "tools/sample_data/WorkshopSamples.h"

#include <cstdio>
#include <string>

#include "engine/scene/anim/AnimStore.h"
#include "engine/scene/anim/AnimStoreWriter.h"
#include "tools/mesh_samples/MeshSamples.h"
#include "tools/sample_data/WalkerSamples.h"

namespace SampleData
{
void AnimateWorkshopMeshes(SBuildingData& building)
{
    // One entry is made per mesh present now, so the building's meshes must be filled in before
    // this call.
    building.meshAnims.assign(building.meshes.size(), kWorkshopAnimation);
}

void AddEmitterKeeper(SBuildingData& emitter)
{
    // The number of meshes is kept while each is replaced; the bone is then added to the existing
    // ones, but the NPC list is overwritten.
    emitter.meshes.assign(emitter.meshes.size(), kEmitterMesh);
    emitter.bones.push_back({"NPC", kEmitterKeeperBone});
    emitter.npcs = {{kEmitterKeeperBone, kCampTalkerNpc}};
}

bool WriteWorkshopAnimation(const std::filesystem::path& root)
{
    // Every bone of the crate standing still where it rests: two keys, a tenth of a second apart.
    SAnimStoreAnim still;
    still.m_fSampleRate = 10.0f;
    still.m_fLastInterval = 0.1f;
    still.m_nKeyCount = 2;
    still.m_fLength = 0.1f;
    still.m_bConstants = true; // the tracks' constant positions
    for (int i = 0; i < MeshSamples::kWorkshopBoneCount; ++i)
    {
        still.m_aNodeNames.push_back(MeshSamples::kWorkshopBones[i]);
        SAnimStoreTrack track;
        track.m_nFlags = e_AnimTrackPosition | e_AnimTrackConstPosition | e_AnimTrackRotation | e_AnimTrackPackedRotation;
        BoneTransform rest = kBoneIdentity;
        // The rest position goes both into the keys and into the track's constant position, so the
        // two agree.
        for (int k = 0; k < 3; ++k)
            rest.m_aPosition[k] = track.m_aConstPosition[k] = MeshSamples::kWorkshopBonePositions[i][k];
        track.m_aKeys = {rest, rest};
        still.m_aTracks.push_back(track);
    }
    const std::string sPath = (root / (kWorkshopAnimation + 1)).string();
    if (WriteAnimStoreFile(sPath.c_str(), {still}))
        return true;
    std::fprintf(stderr, "cannot write the workshop animation %s\n", sPath.c_str());
    return false;
}
} // namespace SampleData
