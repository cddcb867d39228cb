// An animation store as the animation registry reads one: every animation that loads is evaluated on a
// skeleton at times inside and outside its length, and fires its custom keys.
#include <vector>

#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/scene/anim/AnimStore.h"
#include "tests/engine/scene/anim/AnimTestData.h"
#include "tests/fuzz/FuzzTarget.h"

ROOKFIELD_FUZZ_SEEDS(Animation)
{
    SAnimStoreAnim first = AnimTest::MovingAnim({"root", "arm"}, 4, 10.0f, e_AnimTrackPosition | e_AnimTrackRotation);
    first.m_aCustomKeys = {{0.1f, 1, {'x', 0}}};
    return {WriteAnimStore({first, AnimTest::MovingAnim({"leg", "arm"}, 3)}),
            WriteAnimStore({AnimTest::MovingAnim({"leg"}, 2, 30.0f, e_AnimTrackPosition | e_AnimTrackRotation)})};
}

ROOKFIELD_FUZZ_TARGET(Animation)
{
    static const bool s_bReady = MorvaEngine::CreateMainArena(8u << 20) && MorvaEngine::CreateLevelArena(8u << 20) &&
                                 InitNameDictionary(64, 4096);
    if (!s_bReady)
        return 0;
    MorvaEngine::GetLevelArena()->Reset();
    static AnimTest::CSkeleton s_skeleton({"root", "arm", "leg"}, {-1, 0, 0});
    AnimSet set{};
    LoadAnimStoreFromMemory(&set, pData, nSize, "fuzz");
    for (int32_t a = 0; a < set.m_nAnimCount; ++a)
    {
        const AnimData& d = set.m_pAnims[a];
        if (d.m_nNodeCount <= 0)
            continue;
        BoneTransform pose[3];
        for (float t : {0.0f, d.m_fLength * 0.5f, d.m_fLength, -1.0f, 1e9f})
            EvaluateAnimation(pose, d, s_skeleton.m_skeleton, t, nullptr);
        FireAnimCustomKeys(&set, a, 0.0f, 10000.0f, 0);
    }
    return 0;
}
