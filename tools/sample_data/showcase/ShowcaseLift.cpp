/*
 * Builds two sample props in memory, a slab whose bone goes up and down and a post with a chain of
 * small blocks, and saves them under a root folder. WriteShowcaseLift drives it: it builds each
 * mesh twice, swapped and unswapped, then writes one animation per prop, and a failed file does
 * not stop the others. ShowcaseRope and ShowcaseLift write nothing: they return placement records
 * that name the same path constants, so files and placements agree as long as both use the
 * constants.
 */
#include "tools/sample_data/showcase/ShowcaseLift.h"

#include <algorithm>
#include <array>
#include <utility>
#include <cmath>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "engine/scene/anim/AnimStore.h"
#include "engine/scene/anim/AnimStoreWriter.h"
#include "engine/scene/mesh/MeshFileWriter.h"
#include "tools/mesh_samples/MeshSamples.h"
#include "tools/sample_data/CampWell.h"
#include "tools/sample_data/SampleData.h"

namespace SampleData
{
namespace
{
constexpr float kLiftSampleRate = 10.0f; // keys a second

CMeshFileWriter LiftMesh(bool bSwapped)
{
    return CrateSlabMesh("lift", kShowcaseLiftHalf, kShowcaseLiftThickness, "col_lift", bSwapped);
}

// The bone rises and falls once per period, easing at both ends: (1 - cos) / 2 of the rise.
SAnimStoreAnim LiftRide()
{
    // The extra key closes the cycle: 4 s at 10 keys a second gives 40 intervals and so 41 keys,
    // and the length below comes back as 40 / 10 = 4 s.
    const int32_t nKeys = int32_t(kShowcaseLiftPeriod * kLiftSampleRate) + 1;
    SAnimStoreAnim anim;
    // The name LiftMesh passes for the slab; the single track below belongs to it.
    anim.m_aNodeNames = {"lift"};
    anim.m_fSampleRate = kLiftSampleRate;
    anim.m_fLastInterval = 1.0f / kLiftSampleRate;
    anim.m_nKeyCount = nKeys;
    anim.m_fLength = float(nKeys - 1) / kLiftSampleRate;
    SAnimStoreTrack track;
    track.m_nFlags = e_AnimTrackPosition | e_AnimTrackRotation | e_AnimTrackPackedRotation | e_AnimTrackConstScale;
    for (int32_t k = 0; k < nKeys; ++k)
    {
        // Divided by the last index, not the count, so t reaches exactly 1. The first and last
        // keys then both have height 0 and the loop closes without a jump; key 10 is at 60 units,
        // key 20 at the full 120, key 30 at 60 again.
        const float t = float(k) / float(nKeys - 1);
        BoneTransform key = kBoneIdentity;
        key.m_aPosition[1] = kShowcaseLiftRise * 0.5f * (1.0f - std::cos(2.0f * float(M_PI) * t));
        track.m_aKeys.push_back(key);
    }
    anim.m_aTracks.push_back(track);
    return anim;
}
CMeshFileWriter RopeMesh(bool bSwapped)
{
    // names, parents and positions run in parallel: index 0 is the post, index k + 1 is SK_Spring
    // k. The same index serves as parent number and as palette entry further down, so an insertion
    // must go into all three.
    std::vector<std::string> names = {"post"};
    std::vector<int32_t> parents = {-1};
    std::vector<std::array<float, 3>> positions = {{0, 0, 0}};
    for (int k = 0; k < kShowcaseRopeBones; ++k)
    {
        names.push_back("SK_Spring" + std::to_string(k));
        parents.push_back(k); // the post, then the bone before
        // Positions are in the mesh's space, not relative to the parent: the bones stand at x = 0,
        // 30, 60, 90 and 120, the first right on the post's top.
        positions.push_back({kShowcaseRopeLink * float(k), kShowcaseRopeHeight, 0});
    }
    // The bones have no rotation at rest, so the inverse of each is just its negated position in
    // the fourth column; SK_Spring2 at (60, 150, 0) gives -60, -150, 0.
    std::vector<std::array<float, 12>> inverseBinds;
    for (const auto& p : positions)
        inverseBinds.push_back({1, 0, 0, -p[0], 0, 1, 0, -p[1], 0, 0, 1, -p[2]});
    // Centre and half extents of a box around the rest pose: x from -30 to 150 and y from -10 to
    // 160, which holds the last block (up to x = 126, y = 156). The radius passed to Header is the
    // box's half diagonal, about 124.
    const float c[3] = {kShowcaseRopeLink * 2, kShowcaseRopeHeight / 2, 0};
    const float e[3] = {kShowcaseRopeLink * 3, kShowcaseRopeHeight / 2 + 10, 10};
    CMeshFileWriter w;
    w.Header(c, std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]), e, uint32_t(names.size()));
    w.NodeNames(names, parents);
    w.BoneNames(names);
    w.BindBlock(inverseBinds, positions);
    w.MaterialPaths({{"crate", kCrateFolder}});
    const float postCentre[3] = {0, kShowcaseRopeHeight / 2, 0}, postHalf[3] = {5, kShowcaseRopeHeight / 2, 5};
    CMeshFileWriter::SSubMesh post = MeshSamples::BoxSubMesh(postCentre, postHalf, bSwapped);
    post.m_aPalette = {0};
    w.SubMesh(post);
    // Starts at 1 because the post has its own box above. Each block lists one bone in its palette
    // and so follows that bone alone.
    for (uint32_t k = 1; k < names.size(); ++k)
    {
        const float* p = positions[k].data();
        const float half[3] = {6, 6, 6};
        CMeshFileWriter::SSubMesh link = MeshSamples::BoxSubMesh(p, half, bSwapped);
        link.m_aPalette = {k};
        w.SubMesh(link);
    }
    w.End();
    return w;
}

// The post stands still: one key of its rest, looped.
SAnimStoreAnim RopeStill()
{
    SAnimStoreAnim anim;
    anim.m_aNodeNames = {"post"};
    anim.m_fSampleRate = kLiftSampleRate;
    anim.m_fLastInterval = 1.0f / kLiftSampleRate;
    // Two equal keys span one interval, which gives the loop a length of 0.1 s instead of zero.
    // The SK_Spring bones have no track here.
    anim.m_nKeyCount = 2;
    anim.m_fLength = 1.0f / kLiftSampleRate;
    SAnimStoreTrack track;
    track.m_nFlags = e_AnimTrackPosition | e_AnimTrackRotation | e_AnimTrackPackedRotation | e_AnimTrackConstScale;
    track.m_aKeys = {kBoneIdentity, kBoneIdentity};
    anim.m_aTracks.push_back(track);
    return anim;
}
} // namespace

bool WriteShowcaseLift(const std::filesystem::path& root)
{
    bool bOk = true;
    std::error_code error;
    // The overload with an error code does not throw, and a folder that exists already is no
    // error.
    std::filesystem::create_directories(root / kShowcaseLiftFolder, error);
    // Without an argument replace_extension drops ".cmh", leaving a base to which the loop adds
    // the extension of each form.
    const std::string sBase = (root / kShowcaseLiftMesh).replace_extension().string();
    for (const bool bSwapped : {true, false})
    {
        const std::string sPath = sBase + (bSwapped ? ".p3m" : ".cmh");
        if (!LiftMesh(bSwapped).Save(sPath.c_str()))
        {
            std::fprintf(stderr, "sample data: cannot write the lift's mesh (%s)\n", sPath.c_str());
            bOk = false;
        }
    }
    const std::string sRopeBase = (root / kShowcaseRopeMesh).replace_extension().string();
    for (const bool bSwapped : {true, false})
    {
        const std::string sPath = sRopeBase + (bSwapped ? ".p3m" : ".cmh");
        if (!RopeMesh(bSwapped).Save(sPath.c_str()))
        {
            std::fprintf(stderr, "sample data: cannot write the rope's mesh (%s)\n", sPath.c_str());
            bOk = false;
        }
    }
    // Only the first entry spells out std::pair: it fixes the list's element type, which the plain
    // braces of the second then take.
    for (const auto& [pPath, anim] : {std::pair{kShowcaseLiftAnimation, LiftRide()}, {kShowcaseRopeAnimation, RopeStill()}})
    {
        const std::string sAnimation = (root / pPath).string();
        if (!WriteAnimStoreFile(sAnimation.c_str(), {anim}))
        {
            std::fprintf(stderr, "sample data: cannot write the animation (%s)\n", sAnimation.c_str());
            bOk = false;
        }
    }
    return bOk;
}

SPlacedMesh ShowcaseRope()
{
    SPlacedMesh rope;
    rope.sMesh = kShowcaseRopeMesh;
    std::copy(kShowcaseRopePosition, kShowcaseRopePosition + 3, rope.aPosition);
    rope.sAnimation = kShowcaseRopeAnimation; // no CPU-mesh nodes, no script ids
    return rope;
}

SPlacedMesh ShowcaseLift()
{
    SPlacedMesh lift;
    lift.sMesh = kShowcaseLiftMesh;
    std::copy(kShowcaseLiftPosition, kShowcaseLiftPosition + 3, lift.aPosition);
    lift.aNodeScripts = {-1}; // its one node, no script
    lift.sAnimation = kShowcaseLiftAnimation;
    return lift;
}
} // namespace SampleData
