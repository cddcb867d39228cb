/*
 * Builds the showcase's moving slab in code and describes its placement in the level.
 * WriteShowcaseLift saves the box mesh in two forms and then the one-track animation, while
 * ShowcaseLift returns the record that names the mesh and animation by the same path constants.
 * Mesh and track both use the name "lift", so a rename must change them together.
 */
#include "tools/sample_data/ShowcaseLift.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "engine/scene/anim/AnimStore.h"
#include "engine/scene/anim/AnimStoreWriter.h"
#include "engine/scene/mesh/MeshFileWriter.h"
#include "tools/mesh_samples/MeshSamples.h"
#include "tools/sample_data/SampleData.h"

namespace SampleData
{
namespace
{
constexpr float kLiftSampleRate = 10.0f; // keys a second

CMeshFileWriter LiftMesh(bool bSwapped)
{
    // With a half side of 75 and a half thickness of 5, the box is centred at y = 5 and spans 0 to
    // 10, so its underside lies at the bone's origin.
    const float h = kShowcaseLiftHalf, y = kShowcaseLiftThickness / 2;
    const float c[3] = {0.0f, y, 0.0f}, e[3] = {h, y, h};
    CMeshFileWriter w;
    w.Header(c, std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]), e, 1);
    w.NodeNames({"lift"}, {-1});
    w.BoneNames({"lift"});
    w.BindBlock({{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}}, {{0, 0, 0}});
    w.MaterialPaths({{"crate", kCrateFolder}});
    w.SubMesh(MeshSamples::QuadSubMesh(MeshSamples::BoxQuads(c, e), 0, 2.0f * h, 1.0f, bSwapped));
    // The hull's corners come from the same centre and half extents as the drawn box, which keeps
    // what is stood on level with what is seen.
    std::vector<MeshSamples::SVertex> corners;
    for (const float* k : MeshSamples::kBoxCorners)
        corners.push_back({c[0] + k[0] * e[0], c[1] + k[1] * e[1], c[2] + k[2] * e[2]});
    std::vector<MeshSamples::SQuad> faces;
    for (const uint16_t* f : MeshSamples::kBoxFaces)
        faces.push_back({f[0], f[1], f[2], f[3]});
    MeshSamples::AddQuadNode(w, 0, "col_lift", corners, faces);
    w.End();
    return w;
}

// The bone rises and falls once per period, easing at both ends: (1 - cos) / 2 of the rise.
SAnimStoreAnim LiftRide()
{
    // The extra key closes the cycle: 4 s at 10 keys a second gives 41 keys, 40 intervals and a
    // length of 4.0 s.
    const int32_t nKeys = int32_t(kShowcaseLiftPeriod * kLiftSampleRate) + 1;
    SAnimStoreAnim anim;
    anim.m_aNodeNames = {"lift"};
    anim.m_fSampleRate = kLiftSampleRate;
    anim.m_fLastInterval = 1.0f / kLiftSampleRate;
    anim.m_nKeyCount = nKeys;
    anim.m_fLength = float(nKeys - 1) / kLiftSampleRate;
    SAnimStoreTrack track;
    track.m_nFlags = e_AnimTrackPosition | e_AnimTrackRotation | e_AnimTrackPackedRotation | e_AnimTrackConstScale;
    for (int32_t k = 0; k < nKeys; ++k)
    {
        const float t = float(k) / float(nKeys - 1);
        BoneTransform key = kBoneIdentity;
        // Key 0 gives height 0, key 10 gives 60, key 20 the full 120 and key 40 0 again, so a
        // repeat has no jump.
        key.m_aPosition[1] = kShowcaseLiftRise * 0.5f * (1.0f - std::cos(2.0f * float(M_PI) * t));
        track.m_aKeys.push_back(key);
    }
    anim.m_aTracks.push_back(track);
    return anim;
}
} // namespace

bool WriteShowcaseLift(const std::filesystem::path& root)
{
    bool bOk = true;
    std::error_code error;
    std::filesystem::create_directories(root / kShowcaseLiftFolder, error);
    const std::string sBase = (root / kShowcaseLiftMesh).replace_extension().string();
    // A failed save clears the result but doesn't stop the rest, so one run reports each file that
    // failed.
    for (const bool bSwapped : {true, false})
    {
        const std::string sPath = sBase + (bSwapped ? ".p3m" : ".cmh");
        if (!LiftMesh(bSwapped).Save(sPath.c_str()))
        {
            std::fprintf(stderr, "sample data: cannot write the lift's mesh (%s)\n", sPath.c_str());
            bOk = false;
        }
    }
    const std::string sAnimation = (root / kShowcaseLiftAnimation).string();
    if (!WriteAnimStoreFile(sAnimation.c_str(), {LiftRide()}))
    {
        std::fprintf(stderr, "sample data: cannot write the lift's animation (%s)\n", sAnimation.c_str());
        bOk = false;
    }
    return bOk;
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
