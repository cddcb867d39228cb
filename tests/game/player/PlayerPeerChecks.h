#pragma once
// Pieces shared by the player tests that watch a character from another peer's side: an NPC standing
// where the test puts it, and the check that a copy plays the animation rows its owner plays.
#include "engine/scene/anim/AnimPlayer.h"
#include "game/levels/CharacterMessage.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace playertest
{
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
