// A lit level frame on the OpenGL device, through every pass of the frame: the sample crate on the menu
// level's walled floor, lit by main light 0, then by a point light and a spot light; the presented frame is
// read back.
//
// The OpenGL device runs headless (EGL surfaceless, llvmpipe without a GPU). Where no context can be made
// the tests fail with the reason; set ROOKFIELD_SKIP_GL_TESTS=1 to skip them instead on such a machine.
#include "tests/engine/render/LitLevelScene.h"

#include "engine/render/frame/views/KelvarRasterizer.h"
#include "engine/render/frame/handoff/LevelRenderList.h"
#include "engine/render/frame/passes/FramePasses.h"
#include "engine/scene/world/Rasterizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace
{
using namespace LitScene;

class LitLevelFrameTest : public ::testing::Test
{
protected:
    CLitLevelScene m_Scene;

    void SetUp() override
    {
        const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
        if (!szData || !*szData)
            GTEST_SKIP() << "no data folder given";
        std::string sWhy;
        if (m_Scene.Start(Gpu::e_DeviceOpenGL, &sWhy))
            return;
        m_Scene.Stop();
        if (std::getenv("ROOKFIELD_SKIP_GL_TESTS"))
            GTEST_SKIP() << "no OpenGL device: " << sWhy;
        FAIL() << "the lit scene cannot be made on the OpenGL device: " << sWhy;
    }
    void TearDown() override { m_Scene.Stop(); }

    // The presented frame, with no device error on the way.
    const std::vector<uint32_t>& Frame()
    {
        const std::vector<uint32_t>& frame = m_Scene.DrawFrame();
        for (const Gpu::SDeviceMessage& m : m_Scene.m_pDisplay->m_pDevice->GetMessages())
            EXPECT_NE(m.m_nSeverity, Gpu::e_MessageError) << m.m_sText;
        EXPECT_EQ(frame.size(), size_t(m_Scene.m_nWidth) * size_t(m_Scene.m_nHeight));
        return frame;
    }
    std::array<int, 3> Pixel(const std::vector<uint32_t>& frame, std::array<int, 2> xy) const
    {
        const uint32_t v = frame[size_t(xy[1]) * size_t(m_Scene.m_nWidth) + size_t(xy[0])];
        return std::array<int, 3>{int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)};
    }
    std::array<int, 3> At(const std::vector<uint32_t>& frame, float x, float y, float z) const
    {
        return Pixel(frame, m_Scene.Project(x, y, z));
    }
    static int Sum(std::array<int, 3> c) { return c[0] + c[1] + c[2]; }
};

TEST_F(LitLevelFrameTest, CrateOnTheMenuFloorIsLitWhereTheLightReachesIt)
{
    // Main light 0 shines down from behind the crate, towards the camera: the crate's top is lit, its face
    // towards the camera is not.
    m_Scene.SetSun(0.0f, -0.894427f, -0.447214f);
    const std::vector<uint32_t>& frame = Frame();
    ASSERT_EQ(frame.size(), size_t(m_Scene.m_nWidth) * size_t(m_Scene.m_nHeight));
    const auto top = At(frame, 0.3f, 2.0f, 0.3f), front = At(frame, 0.3f, 1.2f, -1.0f);
    const auto floor = At(frame, 4.0f, 0.0f, -4.0f), sky = Pixel(frame, {m_Scene.m_nWidth / 2, 2});
    // The crate's brown where it stands, lit on top, darker on the face the light does not reach.
    EXPECT_GT(top[0], top[1]) << "top " << top[0] << "," << top[1] << "," << top[2];
    EXPECT_GT(top[1], top[2]) << "top " << top[0] << "," << top[1] << "," << top[2];
    EXPECT_GT(Sum(top), 150);
    EXPECT_GE(front[0], front[2]) << "front " << front[0] << "," << front[1] << "," << front[2];
    EXPECT_GT(Sum(front), 0);
    EXPECT_LT(Sum(front) * 3, Sum(top)) << "front " << Sum(front) << " top " << Sum(top);
    // The floor in its grey, lit from above.
    EXPECT_NEAR(floor[0], floor[1], 3);
    EXPECT_NEAR(floor[1], floor[2], 3);
    EXPECT_GT(floor[0], 100);
    // Over the far wall: nothing drawn, the G-buffer's clear colour.
    EXPECT_EQ(Sum(sky), 0) << sky[0] << "," << sky[1] << "," << sky[2];
}

// The luminosity setting (the brightness option) scales the composed frame from the next frame on, within
// the open level; it is left as found.
TEST_F(LitLevelFrameTest, TheLuminositySettingScalesTheNextFrame)
{
    m_Scene.SetSun(0.0f, -0.894427f, -0.447214f);
    const float fWas = GetLuminositySetting();
    SetLuminositySetting(100.0f);
    const auto normal = At(Frame(), 4.0f, 0.0f, -4.0f);
    SetLuminositySetting(50.0f);
    const auto dim = At(Frame(), 4.0f, 0.0f, -4.0f);
    SetLuminositySetting(std::numeric_limits<float>::quiet_NaN()); // refused: the setting stays 50
    const auto still = At(Frame(), 4.0f, 0.0f, -4.0f);
    SetLuminositySetting(fWas);
    ASSERT_GT(normal[0], 100);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(dim[i] * 2, normal[i], 6) << i;
        EXPECT_EQ(still[i], dim[i]) << i;
    }
}

// Frames follow each other on one frame arena: the second frame, drawn after the arena was reset, shows
// what the first did, shadow included.
TEST_F(LitLevelFrameTest, TheNextFrameDrawsTheSameScene)
{
    m_Scene.SetSun(-0.5f, -0.866025f, 0.0f);
    m_Scene.EnableSunShadow(120.0f);
    const std::vector<uint32_t> first = Frame();
    const std::vector<uint32_t>& second = Frame();
    ASSERT_EQ(second.size(), first.size());
    size_t nDiffering = 0;
    for (size_t i = 0; i < first.size(); ++i)
        nDiffering += first[i] != second[i];
    EXPECT_EQ(nDiffering, 0u);
    EXPECT_NEAR(At(second, -1.6f, 0.0f, 0.0f)[0], 24, 8);
}

// The sun shines steeply from the crate's right: the crate's shadow darkens the floor on its left, down to
// the ambient light, while the floor as far away on its right stays lit.
TEST_F(LitLevelFrameTest, TheCrateCastsTheSunsShadowOnTheFloor)
{
    m_Scene.SetSun(-0.5f, -0.866025f, 0.0f);
    m_Scene.EnableSunShadow(120.0f);
    const std::vector<uint32_t>& frame = Frame();
    ASSERT_EQ(frame.size(), size_t(m_Scene.m_nWidth) * size_t(m_Scene.m_nHeight));
    const auto shadowed = At(frame, -1.6f, 0.0f, 0.0f), lit = At(frame, 1.6f, 0.0f, 0.0f);
    const auto open = At(frame, -4.0f, 0.0f, -4.0f), top = At(frame, 0.3f, 2.0f, 0.3f);
    EXPECT_GT(lit[0], 100) << lit[0];
    EXPECT_NEAR(shadowed[0], 24, 8) << shadowed[0];
    // Past the shadow's end the floor is lit again, and the crate's top, nearest the light, shadows nothing.
    EXPECT_NEAR(open[0], lit[0], 6) << open[0] << " " << lit[0];
    EXPECT_GT(Sum(top), 150);
}

// A point light over the crate's right edge with its shadow (the paraboloid map below the light): the
// floor just past the crate's far edge is in the crate's shadow, down to the ambient light, while the floor
// as far beside the crate is lit.
TEST_F(LitLevelFrameTest, TheCrateCastsAPointLightsShadow)
{
    const float aPoint[3] = {1.5f, 6.0f, 0.0f};
    m_Scene.EnableShadow(CLitLevelScene::AddLight(3, aPoint, 20.0f), 1);
    const std::vector<uint32_t>& frame = Frame();
    ASSERT_EQ(frame.size(), size_t(m_Scene.m_nWidth) * size_t(m_Scene.m_nHeight));
    const auto shadowed = At(frame, -1.3f, 0.0f, 0.0f), lit = At(frame, -1.3f, 0.0f, -2.8f);
    EXPECT_NEAR(shadowed[0], 24, 8) << shadowed[0];
    EXPECT_GT(lit[0], 2 * 24 + 10) << lit[0];
}

// A spot light straight above the crate's right edge, shining down: with its shadow, the floor just past
// the crate's far edge is in the crate's shadow, down to the ambient light, while the floor beside the crate,
// within the cone, keeps the light it had without the shadow.
TEST_F(LitLevelFrameTest, TheCrateCastsASpotLightsShadow)
{
    const float aSpot[3] = {1.5f, 6.0f, 0.0f};
    const int32_t nSpot = CLitLevelScene::AddLight(5, aSpot, 20.0f, 1.6f);
    const std::array<float, 3> kShadowed = {-1.3f, 0.0f, 0.0f}, kBeside = {-1.3f, 0.0f, -2.8f}, kRight = {3.5f, 0.0f, 0.0f};
    auto at = [&](const std::vector<uint32_t>& frame, const std::array<float, 3>& p) { return At(frame, p[0], p[1], p[2])[0]; };
    const std::vector<uint32_t> unshadowed = Frame();
    ASSERT_EQ(unshadowed.size(), size_t(m_Scene.m_nWidth) * size_t(m_Scene.m_nHeight));
    EXPECT_GT(at(unshadowed, kShadowed), 24 + 10) << "the spot light reaches the floor left of the crate";
    m_Scene.EnableShadow(nSpot, 2);
    const std::vector<uint32_t>& frame = Frame();
    ASSERT_EQ(frame.size(), unshadowed.size());
    EXPECT_NEAR(at(frame, kShadowed), 24, 8);
    for (const auto& p : {kBeside, kRight})
        EXPECT_NEAR(at(frame, p), at(unshadowed, p), 6) << "at " << p[0] << ", " << p[2];
    EXPECT_GT(at(frame, kRight), 2 * 24 + 10);
}

// The same spot light and shadow, the crate's render instance keeping it out of the light's shadow view
// (as the player keeps itself out of its own flashlight's): the crate casts no shadow for that light, yet is
// still drawn; kept out of another light's view instead, its shadow stays.
TEST_F(LitLevelFrameTest, AnInstanceOutOfALightsShadowViewCastsNoShadowForIt)
{
    const float aSpot[3] = {1.5f, 6.0f, 0.0f};
    const int32_t nSpot = CLitLevelScene::AddLight(5, aSpot, 20.0f, 1.6f);
    const std::array<float, 3> kShadowed = {-1.3f, 0.0f, 0.0f}, kCrateTop = {0.3f, 2.0f, 0.3f};
    auto at = [&](const std::vector<uint32_t>& frame, const std::array<float, 3>& p) { return At(frame, p[0], p[1], p[2])[0]; };
    const LightsManagerLight* pRecord = m_Scene.EnableShadow(nSpot, 2);
    CMorvaInstance crate;
    m_Scene.m_pCrateInstance = &crate;
    const std::vector<uint32_t> shadowed = Frame();
    ASSERT_EQ(shadowed.size(), size_t(m_Scene.m_nWidth) * size_t(m_Scene.m_nHeight));
    EXPECT_NEAR(at(shadowed, kShadowed), 24, 8) << "the crate's shadow";
    const int32_t nView = pRecord->m_nViewIndex;
    ASSERT_GE(nView, CMorvaInstance::kFirstLightView);
    ASSERT_LT(nView, CMorvaInstance::kLastLightView);

    crate.SetLightMaskBit(nView + 1, false);
    EXPECT_NEAR(at(Frame(), kShadowed), 24, 8) << "another light's view masked: the shadow stays";

    crate.m_nLightMask = ~0u;
    crate.SetLightMaskBit(nView, false);
    const std::vector<uint32_t>& frame = Frame();
    EXPECT_GT(at(frame, kShadowed), 24 + 10) << "no shadow of the crate in this light";
    EXPECT_NEAR(at(frame, kCrateTop), at(shadowed, kCrateTop), 6) << "the crate is still drawn and lit";
    m_Scene.m_pCrateInstance = nullptr;
}

// The renderer asks every instance of the level's render list for its draw, when the frame's update
// reaches the scene's submit step (SubmitSceneDraws, through the registered views): the crate's render
// instance, listed and nowhere else submitted, is drawn where it stands once its request is granted;
// disabled (flag 0x40) it is not drawn and not counted; a second pass in the same frame grants nothing more.
TEST_F(LitLevelFrameTest, TheLevelListDrawsAnInstanceWhoseDrawRequestIsGranted)
{
    m_Scene.SetSun(0.0f, -0.894427f, -0.447214f);
    const std::vector<uint32_t> direct = Frame(); // the crate submitted by the scene itself
    ASSERT_EQ(direct.size(), size_t(m_Scene.m_nWidth) * size_t(m_Scene.m_nHeight));
    const std::array<float, 3> kTop = {0.3f, 2.0f, 0.3f}, kFloorBeside = {-2.5f, 0.0f, 0.0f};
    auto at = [&](const std::vector<uint32_t>& frame, const std::array<float, 3>& p) { return At(frame, p[0], p[1], p[2]); };

    CRasterizer frameContext(64);
    frameContext.SetViews(CKelvarRasterizer::Get()); // as the renderer registers itself with the frame context
    CMorvaInstance crate;
    crate.m_nMesh = m_Scene.GetCrateMesh();
    crate.m_vPosition = SVec3(0.0f, 1.0f, 0.0f);
    crate.m_nId = 7; // a slot: the draws find the crate's material texture through the instance's mesh
    struct SListGuard
    {
        ~SListGuard() { CLevelRenderList::Destroy(); }
    } guard;
    CLevelRenderList& list = CLevelRenderList::Create();
    list.Add(&crate);
    int32_t nSecondPass = -1;
    m_Scene.m_bSubmitCrate = false;
    m_Scene.m_fnSubmitMore = [&] {
        SubmitSceneDraws();
        nSecondPass = list.SubmitRequested();
    };

    crate.m_nFlags |= CMorvaInstance::kDisabledFlag;
    frameContext.AdvanceFrame(1.0f / 30.0f, 1.0f / 30.0f);
    const std::vector<uint32_t> disabled = Frame();
    EXPECT_EQ(frameContext.GetStatistic(RASTERIZER_STAT_DRAW_REQUESTS), 0);
    // Where the crate's brown top was, the grey floor behind it.
    const auto hidden = at(disabled, kTop);
    EXPECT_GT(at(direct, kTop)[0], at(direct, kTop)[2] + 40) << "the crate's brown";
    EXPECT_NEAR(hidden[0], hidden[2], 3) << "a disabled crate is not drawn: " << hidden[0] << "," << hidden[2];

    crate.m_nFlags &= ~CMorvaInstance::kDisabledFlag;
    frameContext.AdvanceFrame(1.0f / 30.0f, 1.0f / 30.0f);
    const std::vector<uint32_t>& drawn = Frame();
    EXPECT_EQ(nSecondPass, 0) << "already submitted this frame";
    EXPECT_EQ(frameContext.GetStatistic(RASTERIZER_STAT_DRAW_REQUESTS), 1);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(at(drawn, kTop)[size_t(c)], at(direct, kTop)[size_t(c)], 6) << "the crate's lit top, channel " << c;
    EXPECT_NEAR(Sum(at(drawn, kFloorBeside)), Sum(at(direct, kFloorBeside)), 9) << "the floor beside it";
    m_Scene.m_fnSubmitMore = nullptr;
    m_Scene.m_bSubmitCrate = true;
}

// Red distance fog from 6 to 12 units, measured from the effects' camera position (the world's origin in
// this scene, whose views stay the identity): the floor near it keeps its grey, the far floor turns red by
// how far it lies (the scene's lights and ambient as in the first test).
TEST_F(LitLevelFrameTest, DistanceFogThickensWithTheDistance)
{
    m_Scene.SetSun(0.0f, -0.894427f, -0.447214f);
    UpdateEffectEnvironment([](SEffectEnvironment& e) {
        e.m_fFogStart = 6.0f;
        e.m_fFogEnd = 12.0f;
        const uint8_t aRed[4] = {255, 0, 0, 255};
        std::memcpy(e.m_aFogColour, aRed, sizeof(aRed));
    });
    const std::vector<uint32_t>& frame = Frame();
    ASSERT_EQ(frame.size(), size_t(m_Scene.m_nWidth) * size_t(m_Scene.m_nHeight));
    const auto nearFloor = At(frame, 4.0f, 0.0f, -4.0f), farFloor = At(frame, -6.0f, 0.0f, 8.0f);
    const auto sky = Pixel(frame, {m_Scene.m_nWidth / 2, 2});
    EXPECT_NEAR(nearFloor[0], nearFloor[1], 3) << nearFloor[0] << "," << nearFloor[1];
    // Two thirds of the way into the fog: mostly red, some of the grey left.
    EXPECT_GT(farFloor[0], 200) << farFloor[0];
    EXPECT_LT(farFloor[1], 90) << farFloor[1];
    EXPECT_GT(farFloor[1], 15) << farFloor[1];
    // The far plane lies past the fog's end.
    EXPECT_GT(sky[0], 240) << sky[0];
    EXPECT_LT(sky[1], 10) << sky[1];
}

// With the main lights dark, a point light in front of the crate and a spot light shining down on the floor
// to one side: each lights what lies within its reach, the ambient light alone shows elsewhere.
TEST_F(LitLevelFrameTest, PointAndSpotLightsLightOnlyWhatTheyReach)
{
    const float aPoint[3] = {0.0f, 1.0f, -2.2f}, aSpot[3] = {-6.0f, 4.0f, -2.0f};
    CLitLevelScene::AddLight(3, aPoint, 5.0f);
    CLitLevelScene::AddLight(5, aSpot, 8.0f);
    const std::vector<uint32_t>& frame = Frame();
    ASSERT_EQ(frame.size(), size_t(m_Scene.m_nWidth) * size_t(m_Scene.m_nHeight));
    const auto front = At(frame, 0.3f, 1.2f, -1.0f), top = At(frame, 0.3f, 2.0f, 0.3f);
    const auto nearPoint = At(frame, 1.5f, 0.0f, -3.0f), underSpot = At(frame, -6.0f, 0.0f, -2.0f);
    const auto dark = At(frame, 6.0f, 0.0f, 5.0f);
    // The ambient light alone: 0.15 of the floor's grey.
    EXPECT_NEAR(dark[0], 24, 4) << dark[0];
    // The point light faces the crate's front and lights the floor beside it; the crate's top faces away.
    // (The two pixels show different parts of the crate's picture, which the driver may filter differently.)
    EXPECT_GT(Sum(front), 5 * Sum(top) / 2) << "front " << Sum(front) << " top " << Sum(top);
    EXPECT_GT(nearPoint[0], 2 * dark[0]) << nearPoint[0];
    // The spot light's cone on the floor below it.
    EXPECT_GT(underSpot[0], 2 * dark[0]) << underSpot[0];
    EXPECT_NEAR(underSpot[0], underSpot[2], 3);
}

// The point light's stencil passes mark the surfaces inside its volume: after the frame, bit 0 of the
// scene's stencil is set under the floor beside the light, and clear under the floor seen through the
// volume but lying past it and under the floor far from it. (The light pass draws only where the bit is
// set; outside the volume its light has fallen to nothing, so the frame's colours cannot tell.)
TEST_F(LitLevelFrameTest, PointLightStencilPassesMarkTheSurfacesInsideItsVolume)
{
    const float aPoint[3] = {0.0f, 1.0f, -2.2f};
    CLitLevelScene::AddLight(3, aPoint, 5.0f);
    const std::vector<uint32_t>& frame = Frame();
    ASSERT_EQ(frame.size(), size_t(m_Scene.m_nWidth) * size_t(m_Scene.m_nHeight));
    SceneTargets* pTargets = SceneTargets::Get();
    ASSERT_NE(pTargets, nullptr);
    const int32_t nDepth = SceneTargets::Bitmap(pTargets->m_pDepth);
    uint32_t nPitch = 0;
    const auto* pTexels = static_cast<const uint8_t*>(BitmapLock(nDepth, 0, 0, &nPitch));
    ASSERT_NE(pTexels, nullptr);
    // Depth in the low 24 bits of a texel, the stencil in its high byte.
    auto stencil = [&](float x, float y, float z) {
        const std::array<int, 2> p = m_Scene.Project(x, y, z);
        uint32_t v = 0;
        std::memcpy(&v, pTexels + size_t(p[1]) * nPitch + size_t(p[0]) * 4, 4);
        return int(v >> 24);
    };
    // Inside the sphere (2.0 from the light), past it on the floor seen through it (6.8), far beside it (9.4).
    const int nInside = stencil(1.5f, 0.0f, -3.0f), nPast = stencil(3.0f, 0.0f, 3.8f), nFar = stencil(6.0f, 0.0f, 5.0f);
    BitmapUnlock(nDepth, 0);
    EXPECT_EQ(nInside & 1, 1) << nInside;
    EXPECT_EQ(nPast & 1, 0) << nPast;
    EXPECT_EQ(nFar & 1, 0) << nFar;
}
// The single-purpose point lights (kind 0 ambient, kind 1 diffuse, kind 2 specular) add their light where their
// volume reaches. The ambient and diffuse lights: the floor under each, in the open away from the crate, is
// brighter than the ambient light alone leaves it, and the floor beyond its range is not. The specular light
// goes into light target B (the grey floor's material shows no highlight in the frame): there under it, none
// beyond it. Drawn with the draw loop's own states they wrote no pixel and the floor stayed the same to the
// value.
TEST_F(LitLevelFrameTest, SinglePurposePointLightsLightTheFloorWithinTheirReach)
{
    const float aLight[3] = {4.0f, 1.5f, -4.0f};
    const struct
    {
        const char* pName;
        int32_t nKind;
    } cases[] = {{"ambient", 0}, {"diffuse", 1}, {"specular", 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pName);
        const int32_t nId = CLitLevelScene::AddLight(c.nKind, aLight, 4.0f);
        const std::vector<uint32_t>& frame = Frame();
        ASSERT_EQ(frame.size(), size_t(m_Scene.m_nWidth) * size_t(m_Scene.m_nHeight));
        if (c.nKind == 2)
        {
            const int32_t nLightB = LightsManager::GetInstance()->m_nLightTargetB;
            uint32_t nPitch = 0;
            const auto* pTexels = static_cast<const uint8_t*>(BitmapLock(nLightB, 0, 0, &nPitch));
            ASSERT_NE(pTexels, nullptr);
            int nBrightest = 0; // red: the light is white
            for (int y = 0; y < m_Scene.m_nHeight; ++y)
                for (int x = 0; x < m_Scene.m_nWidth; ++x)
                    nBrightest = std::max(nBrightest, int(pTexels[size_t(y) * nPitch + size_t(x) * 4]));
            const std::array<int, 2> beyond = m_Scene.Project(-6.0f, 0.0f, 5.0f);
            const int nBeyond = pTexels[size_t(beyond[1]) * nPitch + size_t(beyond[0]) * 4];
            BitmapUnlock(nLightB, 0);
            EXPECT_GT(nBrightest, 5) << "its highlight on the floor";
            EXPECT_EQ(nBeyond, 0) << "none beyond its range";
        }
        else
        {
            const auto under = At(frame, 4.0f, 0.0f, -4.0f), beyond = At(frame, -6.0f, 0.0f, 5.0f);
            EXPECT_NEAR(beyond[0], 24, 4) << "beyond its range: the ambient light alone, " << beyond[0];
            EXPECT_GT(under[0], 2 * beyond[0]) << "under the light " << under[0] << ", beyond it " << beyond[0];
            EXPECT_NEAR(under[0], under[2], 3) << "white light on the grey floor";
        }
        // Out for the next case.
        if (auto* pLight = dynamic_cast<CMorvaBaseLight*>(ObjectListGet(nId)))
            pLight->SetIntensity(0.0f);
    }
}
} // namespace
