// Climbing: the probe finds a wall whose top lies 60 to 130 units above the feet, refuses slanted walls,
// walls seen at a slant and spots squeezed between side walls, and the climb costs stamina, slows with
// the weight carried and ends on the top.
#include "game/player/character/Personnage.h"

#include "engine/scene/world/WorldFixture.h"
#include "game/data/config/TuningFile.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/levels/level/CharacterMessage.h"
#include "../PlayerItemsFixture.h"
#include "../PlayerPadKeys.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
constexpr float kStep = 1.0f / 60.0f;
constexpr int kKeyClimb = 0x2A;

// Ground at y = 0 before a wall 20 thick whose face at x = 100 faces the player (at x = 40, facing +x),
// its top at the height given; beyond the wall a pit 300 deep. Optional side walls along the top.
struct SClimbWorld
{
    float fTop = 100.0f;
    float fWallNormalY = 0.0f; // slants the face back by that much of its normal
    float fSideGap = 0.0f;     // walls this far apart across the top (0: none)
};

class PersoClimb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_fFrameBefore = GetGameFrameTime();
        SetGameFrameTime(kStep);
    }
    void TearDown() override
    {
        m_pPlayer.reset();
        m_pWorld.reset();
        SetGameFrameTime(m_fFrameBefore);
    }
    void Build(const SClimbWorld& w)
    {
        m_pPlayer.reset();
        m_pWorld.reset();
        CWorldBuilder builder({-400, -400, -400}, {400, 400, 400}, 4, 4, 4);
        builder.AddFloor(0.0f, -390, 100, -390, 390);
        builder.AddFloor(-300.0f, 120, 390, -390, 390);
        builder.AddFloor(w.fTop, 100, 120, -390, 390);
        const float fLean = w.fWallNormalY * w.fTop; // the face's foot lies that much nearer the player
        builder.AddPolygon({{100 - fLean, 0, -390}, {100 - fLean, 0, 390}, {100, w.fTop, 390}, {100, w.fTop, -390}});
        builder.AddWallFacingPlusX(120, -300, w.fTop, -390, 390);
        if (w.fSideGap > 0.0f)
        {
            const float z = w.fSideGap * 0.5f;
            builder.AddPolygon({{90, w.fTop, z}, {90, w.fTop + 200, z}, {130, w.fTop + 200, z}, {130, w.fTop, z}});
            builder.AddPolygon({{90, w.fTop, -z}, {130, w.fTop, -z}, {130, w.fTop + 200, -z}, {90, w.fTop + 200, -z}});
        }
        m_pWorld = std::make_unique<CKelvarWorld>(nullptr);
        m_pWorld->LoadFromData(builder.Build(), "climb");
        m_pWorld->InitInstanceTable(16);
        m_pWorld->SetInstanceCount(0);
        m_pPlayer = std::make_unique<CPersonnage>();
        m_pPlayer->SetPadIndex(0);
        const float aPosition[3] = {40.0f, 0.0f, 0.0f};
        m_pPlayer->SetPosition(aPosition, false);
        Face(0.0f);
    }
    void Face(float fDegrees)
    {
        const float a = fDegrees * 3.14159265f / 180.0f;
        const float aDirection[3] = {std::cos(a), 0.0f, std::sin(a)};
        m_pPlayer->SetDirection(aDirection);
    }

    float m_fFrameBefore = 0.0f;
    std::unique_ptr<CKelvarWorld> m_pWorld;
    std::unique_ptr<CPersonnage> m_pPlayer;
};

TEST_F(PersoClimb, TheTopMustLieSixtyToOneHundredThirtyAboveTheFeet)
{
    const struct
    {
        float fTop;
        bool bClimbable;
    } rows[] = {{59.0f, false}, {60.0f, true}, {100.0f, true}, {130.0f, true}, {131.0f, false}};
    for (const auto& r : rows)
    {
        Build(SClimbWorld{r.fTop});
        EXPECT_EQ(m_pPlayer->FindClimbSpot(), r.bClimbable) << r.fTop;
        if (r.bClimbable)
        {
            EXPECT_EQ(m_pPlayer->GetClimb().nKind, 3) << "nothing to land on beyond the wall";
            EXPECT_NEAR(m_pPlayer->GetClimb().fTop, r.fTop, 0.01f);
        }
    }
}

TEST_F(PersoClimb, SlantedWallsWallsSeenAtASlantAndNarrowSpotsAreRefused)
{
    Build(SClimbWorld{100.0f, 0.15f});
    EXPECT_FALSE(m_pPlayer->FindClimbSpot()) << "a face whose normal rises 0.15";
    Build(SClimbWorld{100.0f, 0.05f});
    EXPECT_TRUE(m_pPlayer->FindClimbSpot()) << "0.05 is nearly vertical";

    Build(SClimbWorld{100.0f});
    Face(30.0f);
    EXPECT_FALSE(m_pPlayer->FindClimbSpot()) << "seen at 30 degrees: facing . normal = -0.87";
    Face(20.0f);
    EXPECT_TRUE(m_pPlayer->FindClimbSpot()) << "at 20 degrees: -0.94";

    Build(SClimbWorld{100.0f, 0.0f, 80.0f});
    EXPECT_FALSE(m_pPlayer->FindClimbSpot()) << "side walls 80 apart";
    Build(SClimbWorld{100.0f, 0.0f, 200.0f});
    EXPECT_TRUE(m_pPlayer->FindClimbSpot()) << "side walls 200 apart";
}

TEST_F(PersoClimb, TheClimbCostsStaminaAndEndsOnTheTop)
{
    // A carrying limit of 100 (tuning 146, the default of stat 44).
    playertest::CTuningScope tuning({{110, 20.0f}, {111, 3.0f}, {146, 100.0f}, {151, 150.0f}, {152, 50.0f}});
    ASSERT_TRUE(tuning.IsLoaded());
    Build(SClimbWorld{100.0f});
    playertest::CPadKeys keys{{26, kKeyClimb}};
    EXPECT_FLOAT_EQ(m_pPlayer->GetClimbSpeed(), 1.0f) << "not overloaded";
    keys.Down(kKeyClimb);
    CCharacterMessage::SwapFrameLists();
    m_pPlayer->Update(true);
    ASSERT_EQ(m_pPlayer->GetActionState(), e_PersoState_Climb);
    EXPECT_FLOAT_EQ(m_pPlayer->GetStaminaGauge()->GetPending(), 0.2f) << "tuning 110 of the stamina";
    EXPECT_FLOAT_EQ(m_pPlayer->GetStaminaGauge()->GetRecoverDelay(), 3.0f);
    for (int i = 0; i < 120 && m_pPlayer->GetActionState() == e_PersoState_Climb; ++i)
    {
        keys.Hold();
        CCharacterMessage::SwapFrameLists();
        m_pPlayer->Update(true);
    }
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Free);
    EXPECT_NEAR(m_pPlayer->GetLogicalPosition().y, 100.0f, 1.0f) << "on the top";
    EXPECT_GT(m_pPlayer->GetLogicalPosition().x, 100.0f);

    // The end of a climb without a ledge beyond gives the landing key (8012) its climb landing, until the
    // next grounded frame.
    Build(SClimbWorld{100.0f});
    keys.Hold();
    CCharacterMessage::SwapFrameLists();
    m_pPlayer->Update(true);
    ASSERT_EQ(m_pPlayer->GetClimb().nKind, 3);
    EXPECT_NE(m_pPlayer->ResolveAnimKey(8012), 120);
    for (int i = 0; i < 120 && m_pPlayer->GetActionState() == e_PersoState_Climb; ++i)
        m_pPlayer->UpdateClimb();
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Free);
    EXPECT_EQ(m_pPlayer->ResolveAnimKey(8012), 120);

    // The weight slows the climb down to tuning 152 at the limit of tuning 151.
    const struct
    {
        float fWeight;
        float fSpeed;
    } rows[] = {{100.0f, 1.0f}, {125.0f, 0.75f}, {150.0f, 0.5f}, {200.0f, 0.5f}};
    for (const auto& r : rows)
    {
        m_pPlayer->GetInventory()->SetCarriedWeight(r.fWeight);
        EXPECT_NEAR(m_pPlayer->GetClimbSpeed(), r.fSpeed, 1e-5f) << r.fWeight;
    }
}
} // namespace
