// The life scalers: the multiplayer scaler's formula and the values it keeps the damage for, and the
// life scaler applying the level's maximum once per change.
#include "game/npc/life/NpcLifeScalers.h"

#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "tests/game/entities/EntityFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

// Checks two life scalers apart from each other, then on entities. The first test calls the static
// damage formula directly with a table of values. The second wires components to small recorder
// and answer interfaces that stand in for the life component: updates of the life scaler push a
// maximum to the recorder, while a hit sent to a second entity makes the multiplayer scaler work
// on the damage in place. The session's player list is global state, so it is swapped in for the
// hit and put back afterwards.
TEST(NpcLifeScalers, MorePlayersShrinkTheDamageUnlessAValueIsUnusable)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    // The scaled rows fit damage / (r * (1 + (players - 1) * p / 100)): 4 players at p = 25 give 1
    // + 3 * 0.25 = 1.75, and one player at r = 2 gives 100 / 2 = 50. The last row would divide by
    // 1 - 3 = -2, so the damage stays 100.
    struct
    {
        float fDamage, fMaximum;
        int32_t nPlayers;
        float p, r, fExpected;
    } const kCases[] = {
        {100.0f, 200.0f, 4, 25.0f, 1.0f, 100.0f / 1.75f}, // 57.14
        {100.0f, 200.0f, 1, 25.0f, 1.0f, 100.0f},         // one player
        {100.0f, 200.0f, 3, 50.0f, 1.0f, 50.0f},          // halved
        {100.0f, 200.0f, 1, 0.0f, 2.0f, 50.0f},           // resistance
        {100.0f, -1.0f, 4, 25.0f, 1.0f, 100.0f},          // no maximum answered
        {100.0f, 0.0f, 4, 25.0f, 1.0f, 100.0f},           // a maximum of 0
        {100.0f, 200.0f, 4, 25.0f, 0.0f, 100.0f},         // r = 0
        {100.0f, 200.0f, 4, 25.0f, -1.0f, 100.0f},        // r < 0
        {100.0f, 200.0f, 0, 25.0f, 1.0f, 100.0f},         // nobody
        {100.0f, kNaN, 4, 25.0f, 1.0f, 100.0f},
        {100.0f, 200.0f, 4, -100.0f, 1.0f, 100.0f},       // a divisor of 0 or less
    };
    for (const auto& c : kCases)
        EXPECT_NEAR(CGameComponent_Multiplayer_LifeScaler::ScaleDamage(c.fDamage, c.fMaximum, c.nPlayers, c.p, c.r),
                    c.fExpected, 0.01f)
            << c.fMaximum << " " << c.nPlayers << " " << c.p << " " << c.r;
}

namespace
{
// Records the maximum messages (28) and answers the maximum (25).
class CMaximumLog : public CGC_GameplayInterface
{
public:
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        if (nId == e_MsgLifeSetMaximum && nLength == 8)
        {
            float f;
            std::memcpy(&f, pPayload, 4);
            maximums.push_back(f);
            // The payload is a 4-byte float followed by the keep byte at offset 4, which is why
            // only messages of length 8 are taken.
            keep.push_back(static_cast<uint8_t*>(pPayload)[4]);
        }
    }
    std::vector<float> maximums;
    std::vector<uint8_t> keep;
};

class CMaximumAnswer : public CGC_DrawInterface
{
public:
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        // Only the first 4 of the 8 bytes are written; the rest of the asker's payload stays as it
        // was.
        if (nId == e_MsgLifeGetMaximum && nLength == 8)
            std::memcpy(pPayload, &fMaximum, 4);
    }
    float fMaximum = 200.0f;
};
} // namespace

TEST(NpcLifeScalers, TheLifeScalerAppliesTheMaximumOncePerChangeAndTheHitIsScaledOnMessage19)
{
    CTestEntity entity;
    auto* pLog = new CMaximumLog;
    entity.AddComponent(new CGameComponent(43, pLog, nullptr));
    SNpcParams params;
    params.SetFloat("startLife", 150.0f);
    auto* pScaler = new CGameComponent_LifeScaler(params);
    entity.AddComponent(pScaler);
    entity.Reset();
    EXPECT_EQ(pScaler->GetBaseLife(), 150.0f);
    // -1 marks that no maximum has been applied yet; Reset alone sends none.
    EXPECT_EQ(pScaler->GetAppliedMaximum(), -1.0f);
    pScaler->GetDraw()->Update();
    pScaler->GetDraw()->Update();
    // An assertion that ends the test, since the lines below index the first entry.
    ASSERT_EQ(pLog->maximums.size(), 1u) << "once while nothing changes";
    // The exact maximum is left open here; the check after the base change compares the two as a
    // ratio instead.
    EXPECT_GT(pLog->maximums[0], 0.0f);
    EXPECT_EQ(pLog->keep[0], 1);
    float fBase = 300.0f;
    entity.SendDrawMessage(kMsgLifeScalerBase, &fBase, 4);
    pScaler->GetDraw()->Update();
    ASSERT_EQ(pLog->maximums.size(), 2u);
    // The base goes from 150 to 300, so the applied maximum must double, whatever other factor it
    // carries.
    EXPECT_FLOAT_EQ(pLog->maximums[1], 2.0f * pLog->maximums[0]);

    // The multiplayer scaler on the hit: one player, no difficulty records: unchanged.
    CTestEntity npc;
    npc.AddComponent(new CGameComponent_Multiplayer_LifeScaler);
    npc.AddComponent(new CGameComponent(43, nullptr, new CMaximumAnswer));
    CTestPlayers players;
    CTestEntity player;
    players.players = {{&player, uint8_t(0)}};
    // The previous list is kept because players is a local: it must be put back before the test
    // returns, or the session would point at a dead object. The check in between is an EXPECT, so
    // a failure still reaches the restore.
    ISessionPlayers* pBefore = SetSessionPlayers(&players);
    HitInfo hit;
    hit.m_fDamage = 80.0f;
    npc.SendGameplayMessage(e_MsgLifeBeforeDamage, &hit, int32_t(sizeof(hit)));
    EXPECT_FLOAT_EQ(hit.m_fDamage, 80.0f);
    SetSessionPlayers(pBefore);
}
