#pragma once
// Fixtures shared by the animation tests: small animation stores and skeletons.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/core/LoaderModes.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/scene/anim/AnimLog_local.h"
#include "engine/scene/anim/AnimPose.h"
#include "engine/scene/anim/AnimStore.h"
#include "engine/scene/anim/AnimStoreWriter.h"

namespace AnimTest
{
// Fresh arenas (records from the main arena) and an empty name dictionary; RestoreEngine puts back the
// program-start loader mode for the tests that follow.
inline void RestoreEngine() { SetLevelResourceFlag(true); }
inline bool InitEngine()
{
    if (!MorvaEngine::CreateMainArena(8u << 20))
        return false;
    SetLevelResourceFlag(false);
    return InitNameDictionary(64, 4096);
}

inline BoneTransform Pos(float x, float y, float z)
{
    BoneTransform t = kBoneIdentity;
    t.m_aPosition[0] = x;
    t.m_aPosition[1] = y;
    t.m_aPosition[2] = z;
    return t;
}

// One track per name, positions moving along x by one unit per key, keyCount keys at the rate.
inline SAnimStoreAnim MovingAnim(std::vector<std::string> names, int32_t nKeys, float fRate = 10.0f,
                                 uint32_t nFlags = e_AnimTrackPosition)
{
    SAnimStoreAnim a;
    a.m_aNodeNames = std::move(names);
    a.m_fSampleRate = fRate;
    a.m_fLastInterval = 1.0f / fRate;
    a.m_nKeyCount = nKeys;
    a.m_fLength = float(nKeys - 1) / fRate;
    for (size_t n = 0; n < a.m_aNodeNames.size(); ++n)
    {
        SAnimStoreTrack track;
        track.m_nFlags = nFlags;
        for (int32_t k = 0; k < nKeys; ++k)
            track.m_aKeys.push_back(Pos(float(k) + float(n) * 100.0f, 0.0f, 0.0f));
        a.m_aTracks.push_back(track);
    }
    return a;
}

// A skeleton whose nodes carry the name ids of the given names; parents as given (default: a chain).
struct CSkeleton
{
    std::vector<int32_t> m_aNameIds;
    std::vector<int32_t> m_aParents;
    std::vector<BoneTransform> m_aRest;
    SAnimSkeleton m_skeleton;

    explicit CSkeleton(const std::vector<std::string>& names, std::vector<int32_t> parents = {})
    {
        for (size_t i = 0; i < names.size(); ++i)
        {
            m_aNameIds.push_back(AnimNameId(names[i].c_str()));
            m_aRest.push_back(Pos(-1.0f, -2.0f, -3.0f));
        }
        if (parents.empty())
            for (size_t i = 0; i < names.size(); ++i)
                parents.push_back(int32_t(i) - 1);
        m_aParents = std::move(parents);
        m_skeleton.m_nNodeCount = int32_t(names.size());
        m_skeleton.m_pNameIds = m_aNameIds.data();
        m_skeleton.m_pParents = m_aParents.data();
        m_skeleton.m_pRest = m_aRest.data();
    }
};
}  // namespace AnimTest
