/*
 * Builds two animation stores in memory, one for the body and one for the mover, and writes them
 * to disk. Both hold one animation per EWalkerAnim value in enum order, so the same index picks
 * matching entries from each. Separately, it writes the water surface's group file and builds the
 * raid entry that uses it; the surface's id is what ties those two together.
 */
#include "tools/sample_data/WalkerSamples.h"

#include "tools/sample_data/CampMeshItems.h"
#include "tools/sample_data/CampObjectSamples.h"

#include "engine/scene/anim/AnimStore.h"
#include "game/data/database/EncipheredFiles.h"
#include <tinyxml2.h>
#include "engine/scene/anim/AnimStoreWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace SampleData
{
namespace
{
constexpr float kWalkerKeyRate = 10.0f;
constexpr int32_t kWalkerKeys = 11; // one second
// The body's sway (radians either side): at most that of the run, the gunner's a slight one.
constexpr float kWalkerMostSway = 0.09f, kGunnerSway = 0.05f;

SAnimStoreAnim WalkerTrack(const char* szNode)
{
    SAnimStoreAnim anim;
    anim.m_aNodeNames = {szNode};
    anim.m_fSampleRate = kWalkerKeyRate;
    anim.m_fLastInterval = 1.0f / kWalkerKeyRate;
    anim.m_nKeyCount = kWalkerKeys;
    // The length counts the intervals between keys, not the keys: (11 - 1) / 10 = 1.0 s, with the
    // first key at 0 and the last at 1.0 s.
    anim.m_fLength = float(kWalkerKeys - 1) / kWalkerKeyRate;
    return anim;
}

// An animation key of that kind whose data is the integer, then the float, then the further integers.
SAnimStoreCustomKey KeyOf(float fTime, uint16_t nType, std::vector<int32_t> first, std::vector<float> floats,
                          std::vector<int32_t> last = {})
{
    SAnimStoreCustomKey key;
    key.m_fTime = fTime;
    key.m_nType = nType;
    const auto put = [&key](const void* p) {
        // Integers and floats are both four bytes wide and are appended raw, without a count or
        // type mark, so the argument order is the data layout. The death's key, for example, is
        // effect, seconds, zero: 12 bytes.
        const auto* b = static_cast<const uint8_t*>(p);
        key.m_aData.insert(key.m_aData.end(), b, b + 4);
    };
    for (const int32_t& n : first)
        put(&n);
    for (const float& f : floats)
        put(&f);
    for (const int32_t& n : last)
        put(&n);
    return key;
}

// The body: a sway about the forward axis, wider the faster the gait (none standing idle, the gunner's a
// slight one), turning the root bone (its rotation keys stored packed).
std::vector<SAnimStoreAnim> WalkerBodyAnimations()
{
    std::vector<SAnimStoreAnim> anims;
    // The position in the returned list is the animation's number, so each pass must push exactly
    // one animation, even for those that stay still.
    for (int a = 0; a < e_WalkerAnimCount; ++a)
    {
        SAnimStoreAnim anim = WalkerTrack("SK_Root");
        SAnimStoreTrack track;
        track.m_nFlags = e_AnimTrackRotation | e_AnimTrackPackedRotation | e_AnimTrackConstPosition | e_AnimTrackConstScale;
        // The walk gets 0.03 * 2 = 0.06 and the run 0.09; from the strike on the product would be
        // 0.12 or more and is held at 0.09. Everything from e_GunnerWindUp up takes the gunner's
        // sway, the finishing move (33) included.
        const float fSway = a == e_WalkerIdle       ? 0.0f
                            : a < e_GunnerWindUp    ? std::min(0.03f * float(a + 1), kWalkerMostSway)
                                                    : kGunnerSway;
        for (int32_t k = 0; k < kWalkerKeys; ++k)
        {
            // One full sine wave spans the ten intervals, so the first and last keys are both
            // upright and the animation can loop without a jump. The angle is halved because a
            // quaternion stores the sine and cosine of half the rotation.
            const float fHalf = 0.5f * fSway * std::sin(6.2831853f * float(k) / float(kWalkerKeys - 1));
            BoneTransform t = kBoneIdentity;
            t.m_aRotation[2] = std::sin(fHalf);
            t.m_aRotation[3] = std::cos(fHalf);
            track.m_aKeys.push_back(t);
        }
        anim.m_aTracks.push_back(track);
        if (a == e_WalkerStrike)
        {
            anim.m_aCustomKeys.push_back(KeyOf(kWalkerTrailKeyTime, 12, {kWalkerTrailEffect}, {kWalkerTrailSeconds}));
            anim.m_aCustomKeys.push_back(
                KeyOf(kWalkerSparkKeyTime, 2, {kWalkerSparkSubtype, kWalkerSparkSlot, kWalkerSparkBone}, {}));
        }
        else if (a == e_WalkerDeath)
            anim.m_aCustomKeys.push_back(KeyOf(kWalkerBleedKeyTime, 13, {kWalkerBleedEffect}, {kWalkerBleedSeconds}, {0}));
        else if (a == e_WalkerFinish)
        {
            // The finishing move's twelve flags: blood (7), a camera shake (8) and the kill (9).
            std::vector<int32_t> flags(12, 0);
            // The array's length and the flags' positions are part of the key's layout, so the
            // unused flags are still written as zeros.
            flags[7] = flags[8] = flags[9] = 1;
            anim.m_aCustomKeys.push_back(KeyOf(kWalkerFinishKillTime, 8, flags, {}));
        }
        anims.push_back(anim);
    }
    return anims;
}

// The mover: the "SK_Mover" bone moves along the mesh's forward axis (+z) at the animation's speed; its
// axes stand for the character's right, backward and up.
std::vector<SAnimStoreAnim> WalkerMoverAnimations()
{
    std::vector<SAnimStoreAnim> anims;
    const float fHalfRoot = 0.70710678f; // rows right (1,0,0), backward (0,0,-1), up (0,1,0)
    for (int a = 0; a < e_WalkerAnimCount; ++a)
    {
        SAnimStoreAnim anim = WalkerTrack("SK_Mover");
        SAnimStoreTrack track;
        track.m_nFlags = e_AnimTrackPosition | e_AnimTrackRotation;
        for (int32_t k = 0; k < kWalkerKeys; ++k)
        {
            BoneTransform t = kBoneIdentity;
            t.m_aRotation[0] = -fHalfRoot;
            t.m_aRotation[3] = fHalfRoot;
            // Distance is speed times the key's time: the run is at 300 * 5 / 10 = 150 at key 5
            // and 300 at key 10. The speed table lists only its first sixteen values; the rest are
            // zero, so the gunner's animations and the finishing move stay in place.
            t.m_aPosition[2] = kWalkerMoverSpeeds[a] * float(k) / kWalkerKeyRate;
            // The doubled fraction reaches 1 at key 5 and is capped there: key 3 is at 60, keys 5
            // to 10 at 100, while the forward motion goes on to the end.
            if (a == e_WalkerClimb)
                t.m_aPosition[1] = kWalkerClimbRise * std::min(1.0f, 2.0f * float(k) / float(kWalkerKeys - 1));
            track.m_aKeys.push_back(t);
        }
        anim.m_aTracks.push_back(track);
        anims.push_back(anim);
    }
    return anims;
}
} // namespace

bool WriteWalkerAnimations(const std::filesystem::path& root)
{
    bool bOk = true;
    for (const auto& [szPath, anims] : {std::pair{kWalkerAnimation, WalkerBodyAnimations()},
                                        std::pair{kWalkerMoverAnimation, WalkerMoverAnimations()}})
    {
        // The constants start with a slash; it is skipped because joining root with a rooted path
        // would drop root.
        const std::string sPath = (root / (szPath + 1)).string();
        if (!WriteAnimStoreFile(sPath.c_str(), anims))
        {
            std::fprintf(stderr, "sample data: cannot write the walker's animations (%s)\n", sPath.c_str());
            bOk = false;
        }
    }
    return bOk;
}
bool WriteCampWaterSurface(const std::filesystem::path& root, std::vector<SLodGroupPlacement>* pLowPlacements)
{
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* pRoot = doc.NewElement("group");
    doc.InsertEndChild(pRoot);
    pRoot->SetAttribute("type", "surface");
    pRoot->SetAttribute("random", false);
    pRoot->SetAttribute("id", kCampWaterSurfaceId);
    pRoot->InsertNewChildElement("surface")->SetAttribute("file", kCampSurfaceMesh);
    const std::string sPath = (root / kCampWaterSurfaceGroup).string();
    if (!SaveCipheredXML(sPath.c_str(), doc))
    {
        std::fprintf(stderr, "sample data: cannot write the group file (%s)\n", sPath.c_str());
        // Leaving here keeps the placement list untouched, so it never names a group file that
        // failed to be written.
        return false;
    }
    SLodGroupPlacement& placement = pLowPlacements->emplace_back();
    placement.sGroupFile = kCampWaterSurfaceGroup;
    placement.instances.resize(1);
    std::copy(kCampWaterSurfacePosition, kCampWaterSurfacePosition + 3, placement.instances[0].aPosition);
    return true;
}

SRaidSpawnData CampSwimmerSpawn()
{
    SRaidSpawnData swimmer;
    swimmer.nKind = e_RaidEntryNpcs;
    swimmer.nTotal = 1;
    swimmer.sNpcType = kSwimmerNpc;
    // This must be the same id that WriteCampWaterSurface puts on its group.
    swimmer.types = {{kCampWaterSurfaceId, 100}};
    return swimmer;
}
} // namespace SampleData
