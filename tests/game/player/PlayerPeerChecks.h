#pragma once
// Pieces shared by the player tests that watch a character from another peer's side: animations at rest
// for the character's store, an NPC standing where the test puts it, and the check that a copy plays the
// animation rows its owner plays.
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/anim/AnimPose.h"
#include "engine/scene/anim/AnimStoreWriter.h"
#include "game/levels/level/CharacterMessage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace playertest
{
// nCount animations of one second (eleven keys at 10 a second) of the root node, every node at rest.
inline std::vector<SAnimStoreAnim> RestAnimations(int nCount)
{
    std::vector<SAnimStoreAnim> anims;
    for (int i = 0; i < nCount; ++i)
    {
        SAnimStoreAnim anim;
        anim.m_aNodeNames = {"SK_Root"};
        anim.m_fSampleRate = 10.0f;
        anim.m_fLastInterval = 0.1f;
        anim.m_nKeyCount = 11;
        anim.m_fLength = 1.0f;
        SAnimStoreTrack track;
        track.m_nFlags = e_AnimTrackPackedRotation | e_AnimTrackConstPosition | e_AnimTrackConstScale;
        track.m_aKeys.assign(11, kBoneIdentity);
        anim.m_aTracks.push_back(track);
        anims.push_back(anim);
    }
    return anims;
}

// A character in the frame's character list, standing where the test puts it and facing -z.
class CStandingTestNpc : public CCharacterMessage
{
public:
    void SetPosition(const float* p, bool) override { m_vPosition = SVec3(p[0], p[1], p[2]); }
    void GetDirection(float* pOut) override { pOut[0] = 0.0f, pOut[1] = 0.0f, pOut[2] = -1.0f; }
    void SetDirection(const float*) override {}
    float GetRadius() override { return 40.0f; }
    float GetHeight() override { return 180.0f; }
};

// Every row the owner's player plays is played by the copy's: the same animation, the weight within the
// packet's 1/255 and the same speed. Returns how many rows the owner plays.
inline int32_t ExpectReplicatedRows(const CAnimPlayer* pFrom, const CAnimPlayer* pTo)
{
    int32_t nRows = 0;
    for (int32_t r = 0; r < pFrom->GetRowCount(); ++r)
    {
        if (pFrom->GetCurrentAnim(r) < 0)
            continue;
        ++nRows;
        EXPECT_EQ(pTo->GetCurrentAnim(r), pFrom->GetCurrentAnim(r)) << "row " << r;
        EXPECT_NEAR(pTo->GetCurrentWeight(r), pFrom->GetCurrentWeight(r), 1.0f / 255.0f) << "row " << r;
        EXPECT_NEAR(pTo->GetSpeed(r), pFrom->GetSpeed(r), 1e-4f) << "row " << r;
    }
    return nRows;
}
} // namespace playertest
