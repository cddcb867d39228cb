// The modules screen's weapon turned by hand: the mouse's second button grabs the model when pressed over
// it and drags it round by the mouse's motion; pad 0's right stick (goals 6 and 7) turns it past a dead
// zone; both hold the turning by itself back for three seconds of game time.
#include "ui/MenuInputTest.h"

#include "engine/foundation/input/Mouse.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/scene/mesh/MeshTable.h"
#include "ui/camp/items/MenuModules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace modules_turn_test
{
constexpr int kStickLeft = 42, kStickRight = 43; // the pad's right stick, left and right
constexpr int kBackScan = 0x01;                   // Escape

class MenuModulesTurnTest : public menutest::CMenuInputTest
{
protected:
    void SetUp() override
    {
        SetUpInput({{CGameMenu::kGoalCancel, kBackScan}});
        ASSERT_TRUE(m_pads.SetLinkPad(0, CMenuModules::kGoalTurnLeft, kStickLeft));
        ASSERT_TRUE(m_pads.SetLinkPad(0, CMenuModules::kGoalTurnRight, kStickRight));
        m_pads.CreatePeripheral(CDevice::e_Type_Pad, 1);
        m_input.m_backend.m_abPadConnected[0] = true;
        ASSERT_TRUE(m_menus.Register(CMenuModules::kMenuIndex, CMenuModules::CreateScreen()));
        Reopen();
    }
    void TearDown() override
    {
        m_menus.ClearStack();
        menutest::CMenuInputTest::TearDown();
    }
    void UpdateMenu() override { m_menus.Update(kFrame); }
    CMenuModules& Modules() { return *static_cast<CMenuModules*>(m_menus.GetMenu(CMenuModules::kMenuIndex)); }
    void Reopen()
    {
        m_menus.ClearStack();
        ASSERT_EQ(m_menus.PushMenu(CMenuModules::kMenuIndex, 1, 1), CEIHM_MenuList::kDone);
        for (int i = 0; i < 15; ++i)
            Frame();
        ASSERT_EQ(Modules().GetState(), e_MenuState_Open);
        ASSERT_TRUE(Modules().IsAutoRotating());
    }
    // One frame with the mouse's second button held or not and moved by nMoveX.
    void MouseFrame(bool bHeld, int32_t nMoveX)
    {
        m_input.m_backend.m_Mouse.aButtons[1] = bHeld ? 0x80 : 0;
        m_input.m_backend.m_Mouse.nMoveX = nMoveX;
        Frame();
    }
    // The right stick pushed across (-1 left to 1 right).
    void Stick(float x)
    {
        SPadStatePC& pad = m_input.m_backend.m_aPads[0];
        pad.nThumbRX = int16_t(std::lround(x * 32767.0f));
        ++pad.nPacket;
    }
    // The turn from one angle to another, in -pi..pi.
    static float Turned(float fFrom, float fTo)
    {
        float d = std::fmod(fTo - fFrom, CMenuModules::kTwoPi);
        if (d > 0.5f * CMenuModules::kTwoPi)
            d -= CMenuModules::kTwoPi;
        if (d < -0.5f * CMenuModules::kTwoPi)
            d += CMenuModules::kTwoPi;
        return d;
    }
    // Frames until the weapon turns by itself again; -1 past 5 s.
    int FramesUntilAutoRotation()
    {
        for (int i = 1; i <= 250; ++i)
        {
            Frame();
            if (Modules().IsAutoRotating())
                return i;
        }
        return -1;
    }
};

TEST_F(MenuModulesTurnTest, ThePressOverTheModelDragsItByTheMouseMotion)
{
    struct SCase
    {
        float x, y;
        bool bOverModel;
    };
    const SCase cases[] = {
        {500.0f, 400.0f, true},   // the model
        {940.0f, 155.0f, true},   // its top right corner
        {1300.0f, 400.0f, false}, // the list
        {500.0f, 700.0f, false},  // the statistics under the model
    };
    CMouseZozUre* pMouse = CMouseZozUre::Get(0);
    ASSERT_NE(pMouse, nullptr);
    pMouse->m_Cursor.m_fSensibility = 2.0f;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "press at " << c.x << ", " << c.y);
        Reopen();
        MouseAt(c.x, c.y);
        MouseFrame(true, 0);
        EXPECT_EQ(Modules().IsDragging(), c.bOverModel);
        EXPECT_EQ(Modules().IsAutoRotating(), !c.bOverModel);
        EXPECT_EQ(Modules().GetAutoRotateDelay(), CMenuModules::kAutoRotateDelay) << "held: the delay stays full";
        // Three frames of 40 units at sensitivity 2: 3 x 40 x 2 / 1000 x 5 radians; off the model the weapon
        // goes on turning at a radian a second.
        const float fBefore = Modules().GetRotation();
        for (int i = 0; i < 3; ++i)
            MouseFrame(true, 40);
        EXPECT_NEAR(Turned(fBefore, Modules().GetRotation()), c.bOverModel ? 1.2f : 3.0f * kFrame, 1e-4f);
        // Released: the drag ends, the motion no longer turns it.
        MouseFrame(false, 0);
        EXPECT_FALSE(Modules().IsDragging());
        if (!c.bOverModel)
            continue;
        const float fReleased = Modules().GetRotation();
        MouseFrame(false, 60);
        EXPECT_EQ(Modules().GetRotation(), fReleased);
        // The turning resumes three seconds after the button was last held.
        EXPECT_NEAR(FramesUntilAutoRotation() * kFrame, 3.0f, 2.5f * kFrame);
    }
    // A press begun beside the model and carried over it does not grab it.
    Reopen();
    MouseAt(1300.0f, 400.0f);
    MouseFrame(true, 0);
    m_input.m_backend.m_nCursorX = 500 * 1280 / 1920;
    MouseFrame(true, 0);
    MouseFrame(true, 40);
    EXPECT_FALSE(Modules().IsDragging());
    EXPECT_TRUE(Modules().IsAutoRotating());
    MouseFrame(false, 0);
    pMouse->m_Cursor.m_fSensibility = 1.0f;
}

TEST_F(MenuModulesTurnTest, TheRightStickTurnsTheWeaponPastItsDeadZone)
{
    struct SCase
    {
        float fStick;
        float fLow, fHigh; // the band the pressure difference must lie in for the case
    };
    const SCase cases[] = {
        {0.2f, -0.25f, 0.0f},   // a light push: the weapon keeps turning by itself
        {-0.28f, 0.26f, 0.3f},  // past 0.25: the turning stops, inside the dead zone nothing turns
        {-0.65f, 0.6f, 0.7f},   // a half push turns it forward
        {1.0f, -1.0f, -0.99f},  // full right turns it back at 3 radians a second
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "stick " << c.fStick);
        Reopen();
        Stick(c.fStick);
        Frame();
        const float d = m_pads.GetPressure(0, CMenuModules::kGoalTurnLeft) -
                        m_pads.GetPressure(0, CMenuModules::kGoalTurnRight);
        ASSERT_GE(d, c.fLow);
        ASSERT_LE(d, c.fHigh);
        const bool bStops = std::fabs(d) > CMenuModules::kPadStopThreshold;
        const float fBefore = Modules().GetRotation();
        Frame();
        EXPECT_EQ(Modules().IsAutoRotating(), !bStops);
        float fWant = bStops ? 0.0f : kFrame;
        if (std::fabs(d) > CMenuModules::kPadDeadZone)
            fWant = kFrame * 3.0f * (std::fabs(d) - 0.3f) / 0.7f * (d < 0.0f ? -1.0f : 1.0f);
        EXPECT_NEAR(Turned(fBefore, Modules().GetRotation()), fWant, 1e-4f);
        Stick(0.0f);
        if (bStops)
        {
            EXPECT_NEAR(FramesUntilAutoRotation() * kFrame, 3.0f, 2.5f * kFrame);
        }
    }
}

// The weapon turns about its "SK_Center" bone: the centring brings that bone's place to the model's origin
// and its axes onto the model's; a mesh without the bone is not moved.
TEST(MenuModulesCentreTest, TheCentringBringsTheCentreBoneToTheOrigin)
{
    const bool bOwnArena = MorvaEngine::GetMainArena() == nullptr && MorvaEngine::GetLevelArena() == nullptr;
    if (bOwnArena)
    {
        ASSERT_TRUE(MorvaEngine::CreateMainArena(4u << 20));
        ASSERT_TRUE(MorvaEngine::CreateLevelArena(4u << 20));
    }
    ASSERT_TRUE(InitNameDictionary(16, 1024));
    MeshReleaseTable();
    ASSERT_TRUE(InitMeshTable(16, 4));
    // The root at the origin, the fire bone ahead, the centre bone at (4, -30, 25) turned a quarter about
    // the vertical (its x axis along the model's -z). Bone rows: three rows of the rotation, each ending with
    // its translation.
    const char* apNames[3] = {"SK_Root", "SK_Fire", "SK_Center"};
    const int32_t aNodes[3][2] = {{0, -1}, {1, 0}, {2, 0}};
    const float aBones[36] = {1, 0, 0, 0, 0, 1, 0, 0,   0, 0, 1, 0,  1, 0, 0, 0, 0, 1, 0, -60, 0,  0, 1, 50,
                              0, 0, 1, 4, 0, 1, 0, -30, -1, 0, 0, 25};
    SMeshRecordDesc mesh;
    mesh.m_nHierarchy = RegisterHierarchy(SHierarchyDescription{3, apNames, 3, aNodes});
    mesh.m_nBoneCount = 3;
    mesh.m_pBoneTransforms = aBones;
    const int32_t nCentred = MeshAddRecord(mesh);
    mesh.m_nHierarchy = RegisterHierarchy(SHierarchyDescription{2, apNames, 2, aNodes});
    mesh.m_nBoneCount = 2;
    const int32_t nPlain = MeshAddRecord(mesh);
    ASSERT_GE(nCentred, 0);
    ASSERT_GE(nPlain, 0);

    // A point through an affine matrix of axis rows and a translation row.
    const auto apply = [](const float* m, float x, float y, float z, float* pOut) {
        for (int32_t c = 0; c < 3; ++c)
            pOut[c] = x * m[c] + y * m[3 + c] + z * m[6 + c] + m[9 + c];
    };
    float afCentre[12], p[3];
    EXPECT_TRUE(CMenuModules::ComputeCentre(nCentred, afCentre));
    struct SCase
    {
        float afPoint[3], afWant[3];
    };
    const SCase cases[] = {
        {{4, -30, 25}, {0, 0, 0}}, // the bone's place
        {{4, -30, 24}, {1, 0, 0}}, // a unit along its x axis (the model's -z)
        {{4, -29, 25}, {0, 1, 0}}, // a unit up
        {{5, -30, 25}, {0, 0, 1}}, // a unit along its z axis (the model's x)
    };
    for (const SCase& c : cases)
    {
        apply(afCentre, c.afPoint[0], c.afPoint[1], c.afPoint[2], p);
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_NEAR(p[i], c.afWant[i], 1e-4f) << "point " << c.afPoint[0] << ", " << c.afPoint[1] << ", "
                                                   << c.afPoint[2] << " coordinate " << i;
    }
    for (const int32_t nMesh : {nPlain, -1})
    {
        EXPECT_FALSE(CMenuModules::ComputeCentre(nMesh, afCentre));
        apply(afCentre, 4.0f, -30.0f, 25.0f, p);
        EXPECT_EQ(p[0], 4.0f);
        EXPECT_EQ(p[1], -30.0f);
        EXPECT_EQ(p[2], 25.0f);
    }
    MeshClearRecords();
    MeshReleaseTable();
    if (bOwnArena)
        MorvaEngine::DestroyGlobalArenas();
}
} // namespace modules_turn_test
