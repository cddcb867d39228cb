// Particle draw descriptions: a camera-facing quad turned to the view's basis, with its colour, texture
// coordinates and blend layer; nothing for an inactive view. Through the effects installed for the levels,
// a movable object shows how many players it needs: a white icon 210 above it in the frame.
#include "game/fx/pools/FxParticles.h"

#include "engine/render/effects/GameSemantics.h"
#include "engine/render/effects/MaterialLibrary.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/render/frame/views/Viewports.h"
#include "game/data/database/DataChecksum.h"
#include "game/data/DataTestSupport.h"
#include "game/data/GameDataFixture.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/fx/pools/FxLevelEffects.h"
#include "game/fx/screen/FxScreenEffects.h"
#include "game/levels/objects/props/MovableObject.h"
#include "game/levels/objects/props/ExplosionBlast.h"
#include "tests/engine/render/FrameFixture.h"

#include "game/levels/objects/props/SwitchDestructible.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace
{
// Draws particle quads and reads their corners, texture coordinates and colours back from the
// frame's dynamic geometry, then ends and publishes the frame to see which draw layer received
// them. The second fixture builds on the first: it writes and reloads a small world database,
// installs the effects and passes a movable object one state and one update, so that its icon
// becomes the first quad of the buffer. The tests share process-wide state (view bases, viewports,
// the free camera, the installed effects), which the fixtures and tests put back. Stream contents
// are read while the geometry frame is still open.
class FxParticlesTest : public FrameFixture
{
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        // Bases left by an earlier test would turn the quads; after the reset a view looks along
        // +z, which the expected corners assume.
        ResetBillboardViewBases();
        DynamicGeometry::BeginFrame();
    }
    void TearDown() override
    {
        // Tests that check the draw layers have already ended the frame themselves, so it is ended
        // here only if the buffer is still mapped.
        if (DynamicGeometry::IsMapped())
            DynamicGeometry::EndFrame();
        ResetBillboardViewBases();
        ViewportReset();
        FrameFixture::TearDown();
    }
    // Stream 0 holds three position floats a vertex, stream 9 two texture coordinates and stream
    // 11 one 32-bit colour, which gives the strides 3 * v, 2 * v and v in the checks.
    static const void* Stream(const DynamicDraw* pDraw, int32_t n)
    {
        return DynamicGeometry::Address(pDraw->m_apStreams[n], pDraw->m_aOffsets[n]);
    }
    // The size is the full edge of the quad: 50 around (100, 200, 300) puts the corners at x 75 or
    // 125 and y 175 or 225.
    static CFxParticleDesc Sprite()
    {
        CFxParticleDesc desc{};
        CFxParticleDesc::Init(&desc);
        desc.m_vPos[0] = 100.0f, desc.m_vPos[1] = 200.0f, desc.m_vPos[2] = 300.0f;
        // Four different bytes, so that any swapped channel shows up in the packed word
        // 0x40102030.
        desc.m_Color[0] = 0x10, desc.m_Color[1] = 0x20, desc.m_Color[2] = 0x30, desc.m_Color[3] = 0x40;
        desc.m_fSize = 50.0f;
        desc.m_nTexture = -1;
        desc.m_nTransparency = 4;
        return desc;
    }
};

TEST_F(FxParticlesTest, AQuadFacesTheViewWithItsColourAndTextureCorners)
{
    const CFxParticleDesc desc = Sprite();
    // For the first corner A is (25, 0, 0) and B is (0, -25, 0), so P - A - B is (75, 225, 300).
    const DynamicDraw* pDraw = CFxParticleDesc::Draw(&desc, 0);
    ASSERT_NE(pDraw, nullptr);
    EXPECT_EQ(pDraw->m_nPrimitiveType, 1) << "one strip";
    ASSERT_EQ(pDraw->m_nVertexCount, 4);
    const auto* p = static_cast<const float*>(Stream(pDraw, 0));
    const auto* t = static_cast<const float*>(Stream(pDraw, 9));
    const auto* c = static_cast<const uint32_t*>(Stream(pDraw, 11));
    // Without a camera the view looks along +z: right +x, up +y. Corner order P-A-B, P-A+B, P+A-B, P+A+B
    // with A along the right axis and B down the up axis; texture (0,0) is left of and above the centre.
    const float aExpected[4][5] = {{75, 225, 300, 0, 0}, {75, 175, 300, 0, 1}, {125, 225, 300, 1, 0},
                                   {125, 175, 300, 1, 1}};
    for (int v = 0; v < 4; ++v)
    {
        EXPECT_FLOAT_EQ(p[3 * v], aExpected[v][0]) << v;
        EXPECT_FLOAT_EQ(p[3 * v + 1], aExpected[v][1]) << v;
        EXPECT_FLOAT_EQ(p[3 * v + 2], aExpected[v][2]) << v;
        EXPECT_FLOAT_EQ(t[2 * v], aExpected[v][3]) << v;
        EXPECT_FLOAT_EQ(t[2 * v + 1], aExpected[v][4]) << v;
        EXPECT_EQ(c[v], 0x40102030u) << "alpha, red, green, blue";
    }
}

TEST_F(FxParticlesTest, AQuarterTurnAndARotatedViewTurnTheQuad)
{
    // A view looking along -x: right is +z, up +y.
    struct SCase
    {
        int32_t nAngle;
        // Three rows: the right axis, the up axis and the viewing direction.
        float aBasis[9];
        float aFirst[3]; // the first corner, P - A - B
    };
    // A full turn is 512 units, so 128 is a quarter and 640 wraps to 128. In the first case A is
    // (0, 0, 25) and B is (0, -25, 0), which gives (100, 225, 275). After the quarter turn A is
    // (0, 25, 0) and B is (25, 0, 0), which gives (75, 175, 300).
    const SCase aCases[] = {
        {0, {0, 0, 1, 0, 1, 0, -1, 0, 0}, {100, 225, 275}},
        {128, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {75, 175, 300}},       // a quarter turn: A up, B along +x
        {512 + 128, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {75, 175, 300}}, // only the low 9 bits count
    };
    for (const SCase& k : aCases)
    {
        // The view bases follow the cameras at each effect update.
        CKelvarCamera_Free* pCamera = CKelvarCamera::GetFreeCamera(0);
        float aKept[9];
        // The camera is shared, so its orientation is put back at once. The bases updated in
        // between keep the case's axes, and the draw below uses those rather than the camera.
        std::memcpy(aKept, pCamera->m_aOrientation, sizeof(aKept));
        std::memcpy(pCamera->m_aOrientation, k.aBasis, sizeof(k.aBasis));
        UpdateBillboardViewBases();
        std::memcpy(pCamera->m_aOrientation, aKept, sizeof(aKept));
        CFxParticleDesc desc = Sprite();
        desc.m_nAngle = k.nAngle;
        const DynamicDraw* pDraw = CFxParticleDesc::Draw(&desc, 0);
        ASSERT_NE(pDraw, nullptr);
        const auto* p = static_cast<const float*>(Stream(pDraw, 0));
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(p[i], k.aFirst[i], 1e-3f) << "angle " << k.nAngle << " axis " << i;
    }
}

TEST_F(FxParticlesTest, BlendModesChooseTheirLayerAndTransparencyAndAnInactiveViewDrawsNothing)
{
    struct SCase
    {
        int32_t nMode, nTransparency, nLayer, nType;
        bool bZFade;
    };
    // In layer 7 transparency 4 gives type 1 and 5 gives type 2. Modes 11 and -3 lie outside the
    // listed run and get the same layer and types as mode 0. Modes 1, 8 and 9 also ask for the
    // depth fade.
    const SCase aCases[] = {
        {0, 4, 7, 1, false},  {0, 5, 7, 2, false},  {1, 4, 7, 1, true},   {2, 5, 21, 2, false},
        {3, 4, 23, 1, false}, {4, 5, 25, 5, false}, {5, 4, 25, 6, false}, {6, 5, 26, 3, false},
        {8, 4, 26, 4, true},  {9, 5, 21, 2, true},  {11, 4, 7, 1, false}, {-3, 5, 7, 2, false},
    };
    for (const SCase& k : aCases)
    {
        const SFxBlendChoice blend = FxChooseBlend(k.nMode, k.nTransparency);
        EXPECT_EQ(blend.nLayer, k.nLayer) << k.nMode;
        EXPECT_EQ(blend.nTransparencyType, k.nType) << k.nMode;
        EXPECT_EQ(blend.bZFade, k.bZFade) << k.nMode;
    }

    CFxParticleDesc desc = Sprite();
    ViewportDeactivate(0);
    EXPECT_EQ(CFxParticleDesc::Draw(&desc, 0), nullptr) << "view 0 is not active";
    // The view must be active again before the last draw, and before the next test. View 4 is
    // refused even though view 0 is now active.
    ViewportActivate(0);
    EXPECT_EQ(CFxParticleDesc::Draw(&desc, 4), nullptr) << "no view 4";
    EXPECT_NE(CFxParticleDesc::Draw(&desc, 0), nullptr);
    // The layer query looks at the published frame, so the geometry is ended and the list
    // published first.
    DynamicGeometry::EndFrame();
    DrawList::Get()->PublishFrame();
    EXPECT_TRUE(DrawList::Get()->HasCommands(e_DrawLayers, DrawLayerBit(7))) << "the quad waits in layer 7";
}

// A movable object of the game database, its presentation half and the effects the levels see.
TEST_F(FxParticlesTest, AColouredParticleIsAnUntexturedHalfTurnedSquareInItsColour)
{
    // A base below 0 means that the semantics are not registered yet. Tests in one process share
    // the list, so the check stops a second registration.
    if (GetGameSemanticBase() < 0)
        GetGameSemanticList()->RegisterAll(); // as start-up does, once a process
    const float vPos[3] = {100.0f, 200.0f, 300.0f};
    const uint8_t aRgba[4] = {0x10, 0x20, 0x30, 0x40};
    struct SCase
    {
        int32_t nEffect, nLayer;
        float fType; // the alpha-type variant of the effect's blend
    };
    // The types agree with the blend test's rows for transparency 4: layer 7 has type 1, layer 25
    // type 6 and layer 26 type 4.
    const SCase aCases[] = {{0, 7, 1.0f}, {4, 25, 6.0f}, {6, 26, 4.0f}};
    for (const SCase& k : aCases)
    {
        const DynamicDraw* pDraw = DrawColouredParticle(vPos, 50.0f, k.nEffect, aRgba);
        ASSERT_NE(pDraw, nullptr);
        ASSERT_EQ(pDraw->m_nVertexCount, 4);
        const auto* p = static_cast<const float*>(Stream(pDraw, 0));
        const auto* t = static_cast<const float*>(Stream(pDraw, 9));
        const auto* c = static_cast<const uint32_t*>(Stream(pDraw, 11));
        // Half a turn from the unturned quad: texture (0,0) is right of and below the centre.
        const float aExpected[4][4] = {{125, 175, 0, 0}, {125, 225, 0, 1}, {75, 175, 1, 0}, {75, 225, 1, 1}};
        // Half a turn negates both A and B, so the first corner moves from (75, 225) to (125,
        // 175). The turn is about the viewing axis, so z stays exactly 300, while x and y get a
        // small tolerance.
        for (int v = 0; v < 4; ++v)
        {
            EXPECT_NEAR(p[3 * v], aExpected[v][0], 1e-3f) << v;
            EXPECT_NEAR(p[3 * v + 1], aExpected[v][1], 1e-3f) << v;
            EXPECT_FLOAT_EQ(p[3 * v + 2], 300.0f) << v;
            EXPECT_FLOAT_EQ(t[2 * v], aExpected[v][2]) << v;
            EXPECT_FLOAT_EQ(t[2 * v + 1], aExpected[v][3]) << v;
            EXPECT_EQ(c[v], 0x40102030u) << "alpha, red, green, blue";
        }
        const void* pType = FindSemanticInList(pDraw->m_pParameters, EngineSemantic(e_EngineTransparencyType));
        ASSERT_NE(pType, nullptr);
        float fType = 0.0f;
        // The list returns an untyped pointer to the value, so its bytes are copied into a float
        // after the null check.
        std::memcpy(&fType, pType, sizeof(fType));
        EXPECT_FLOAT_EQ(fType, k.fType) << k.nEffect;
        const void* pTexture = FindSemanticInList(pDraw->m_pParameters, GameSemantic(e_GameDiffuseMap));
        ASSERT_NE(pTexture, nullptr);
        // Starts at a value that cannot pass the check, so the 0 must come from the parameter
        // itself.
        int32_t nTexture = -99;
        std::memcpy(&nTexture, pTexture, sizeof(nTexture));
        EXPECT_EQ(nTexture, 0) << "no texture";
    }
    DynamicGeometry::EndFrame();
    DrawList::Get()->PublishFrame();
    // The layers are checked in a second loop because publishing ends the frame, and all three
    // quads have to be in it by then.
    for (const SCase& k : aCases)
        EXPECT_TRUE(DrawList::Get()->HasCommands(e_DrawLayers, DrawLayerBit(k.nLayer))) << k.nEffect;
}

// Reports a default position, so an icon found at the state's position must have taken it from the
// state and not from the entity.
class CMovableIconEntity : public CGameEntity
{
public:
    CMovableIconEntity() { SetEntityType(kEntityTypeMovableObject); }
    void GetPosition(SEntityPosition* pOut) override { *pOut = SEntityPosition(); }
};

class MovableObjectIconTest : public FxParticlesTest
{
protected:
    // Changes the player count of the first movable object in the fixture world, writes the world
    // as XML and loads it back, so the count reaches the object through the real loader. The
    // return type is void because the ASSERT macros need it.
    void LoadWorld(int16_t nPlayersNeeded)
    {
        SWorldDescriptionData world = datatest::FixtureWorld();
        world.moveObjects[0].nPlayers = nPlayersNeeded;
        const std::string path = m_folder.File("WDM2_Icon.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
        m_pData = std::make_unique<CGameDataXML>();
        ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));
    }
    void TearDown() override
    {
        // The installed effects are process-wide and would reach later tests. They are cleared
        // first, then the entity goes before the database, and the base fixture closes the frame
        // last.
        SetLevelEffects(nullptr);
        SetBlastEffects(SBlastEffects());
        SetGasEffects(SGasEffects());
        m_pEntity.reset();
        m_pData.reset();
        CDataChecksum::Reset();
        FxParticlesTest::TearDown();
    }
    // Shows the object at the position for one frame through a fresh presentation half.
    void ShowOneFrame(const float* pPosition)
    {
        // Assigning a new entity destroys the one from an earlier call, so m_pComponent must be
        // replaced along with it.
        m_pEntity = std::make_unique<CMovableIconEntity>();
        m_pComponent = new CGameComponent_MovableObject();
        ASSERT_GE(m_pEntity->AddComponent(m_pComponent), 0);
        m_pEntity->Reset();
        SMovableObjectState state{};
        state.nMeshType = 0;
        state.nBodyBone = -1;
        std::memcpy(state.aPosition, pPosition, sizeof(state.aPosition));
        // With the other three parts zero this is the identity quaternion: the object is not
        // turned.
        state.aOrientation[3] = 1.0f;
        state.nObjectId = int32_t(HashStringId("MOVE_CART"));
        // The state has to be read before the update, since the update draws the icon from it.
        m_pComponent->Draw()->ReadState(&state, int32_t(sizeof(state)));
        m_pComponent->Draw()->Update();
    }
    // The frame's dynamic geometry starts at the first quad drawn this frame: 4 positions, then 4 colours.
    static const float* FirstQuadPositions()
    {
        return static_cast<const float*>(DynamicGeometry::Address(
            DynamicGeometry::GetBuffer(DynamicGeometry::GetCurrentBufferIndex()), 0));
    }
    // Stays 0 in a new frame until something is drawn, which is how a test proves that no icon
    // appeared.
    static uint32_t WrittenBytes() { return DynamicGeometry::GetWriteOffset(); }

    // Members are destroyed in reverse order, so the folder outlives the database loaded from it,
    // and the database outlives the entity.
    datatest::CTempFolder m_folder{"movable_icon"};
    std::unique_ptr<CGameDataXML> m_pData;
    std::unique_ptr<CMovableIconEntity> m_pEntity;
    // Nothing here deletes it; use it only while m_pEntity is alive.
    CGameComponent_MovableObject* m_pComponent = nullptr;
};

TEST_F(MovableObjectIconTest, AnObjectNeedingTwoPlayersShowsItsWhiteIconAboveIt)
{
    LoadWorld(2);
    InstallLevelEffects();
    const float aAt[3] = {1000.0f, 50.0f, -400.0f};
    ShowOneFrame(aAt);
    EXPECT_EQ(m_pComponent->Draw()->GetIcon(), CGameComponent_MovableObject::kIconSprites[2]);
    // Four positions of 12 bytes and four colours of 4 bytes make 64 bytes, the part of the quad
    // read below.
    ASSERT_GE(WrittenBytes(), 4u * 12u + 4u * 4u) << "a quad was drawn";
    const float* p = FirstQuadPositions();
    // The bounds do not depend on corner order. Half the size is 25, so x runs from 1000 - 25 to
    // 1000 + 25, and y around 50 + 210 = 260 runs from 235 to 285.
    float aMin[3] = {1e9f, 1e9f, 1e9f}, aMax[3] = {-1e9f, -1e9f, -1e9f};
    for (int v = 0; v < 4; ++v)
        for (int i = 0; i < 3; ++i)
            aMin[i] = std::fmin(aMin[i], p[3 * v + i]), aMax[i] = std::fmax(aMax[i], p[3 * v + i]);
    EXPECT_FLOAT_EQ(aMin[0], 975.0f) << "50 across";
    EXPECT_FLOAT_EQ(aMax[0], 1025.0f);
    EXPECT_FLOAT_EQ(aMin[1], 235.0f) << "centred 210 above the object";
    EXPECT_FLOAT_EQ(aMax[1], 285.0f);
    EXPECT_FLOAT_EQ(aMin[2], -400.0f);
    // Four corners of three floats come first, so the colours start 12 floats in.
    const auto* pColours = reinterpret_cast<const uint32_t*>(p + 12);
    EXPECT_EQ(pColours[0], 0xC0FFFFFFu) << "white at alpha 192";
    DynamicGeometry::EndFrame();
    DrawList::Get()->PublishFrame();
    EXPECT_TRUE(DrawList::Get()->HasCommands(e_DrawLayers, DrawLayerBit(7)));
}

TEST_F(MovableObjectIconTest, NoIconWithoutPlayersNeededOrWithoutEffects)
{
    const float aAt[3] = {0.0f, 0.0f, 0.0f};
    LoadWorld(0);
    InstallLevelEffects();
    ShowOneFrame(aAt);
    EXPECT_EQ(WrittenBytes(), 0u) << "an object anyone can push shows no icon";

    // The old database and the checksum state are cleared before a second world is loaded in the
    // same test.
    m_pData.reset();
    CDataChecksum::Reset();
    // Nine players are more than the icons cover, so the choice stops at sprite 4.
    LoadWorld(9);
    SetLevelEffects(nullptr);
    ShowOneFrame(aAt);
    EXPECT_EQ(m_pComponent->Draw()->GetIcon(), CGameComponent_MovableObject::kIconSprites[4]) << "capped at 4";
    // Both halves share one geometry frame, so this count also relies on the first half having
    // written nothing. The icon is still chosen without effects; only its drawing is skipped.
    EXPECT_EQ(WrittenBytes(), 0u) << "without the effects layer nothing is drawn";
}
} // namespace
