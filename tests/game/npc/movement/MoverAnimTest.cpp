// The root-motion driver: a mover mesh whose mover bone walks 100 units along the character's facing in one
// second (and one that turns a quarter round on the spot) moves a character by the bone's motion, taken in
// the character's own frame; a start shows no motion in its own frame, the bone is read once per frame
// however often it is asked, a finished animation stops moving and counts as over.
#include "game/npc/movement/MoverAnim.h"

#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/anim/AnimStoreWriter.h"
#include "engine/scene/mesh/MeshTestFixture.h"
#include "engine/scene/world/Rasterizer.h"
#include "game/entities/session/MainGameValues.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/level/DataFolders.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "tools/mesh_samples/MeshSamples.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>

namespace
{
constexpr float kFrame = 1.0f / 60.0f;
constexpr float kHalfPi = 1.5707963f;
enum EMoverAnims : int32_t
{
    e_Walk = 0, // 100 units forward in 1 s, then 0.1 s at rest
    e_Turn = 1, // a quarter turn towards the right in 1 s, in place, then 0.1 s at rest
};

// The rotation of a bone whose X, Y and Z axes are the given rows (an orthonormal frame).
void QuaternionOfRows(const SVec3& x, const SVec3& y, const SVec3& z, float* q)
{
    const float w = std::sqrt(std::fmax(1.0f + x.x + y.y + z.z, 0.0f)) * 0.5f;
    q[0] = (y.z - z.y) / (4.0f * w);
    q[1] = (z.x - x.z) / (4.0f * w);
    q[2] = (x.y - y.x) / (4.0f * w);
    q[3] = w;
}

// The mover bone stands for a character facing (sin a, 0, cos a) of the mesh: right, backward, up.
BoneTransform MoverKey(float fAngle, float fForward)
{
    const SVec3 f(std::sin(fAngle), 0.0f, std::cos(fAngle));
    BoneTransform t = kBoneIdentity;
    QuaternionOfRows(SVec3(f.z, 0.0f, -f.x), -f, SVec3(0.0f, 1.0f, 0.0f), t.m_aRotation);
    t.m_aPosition[2] = fForward;
    return t;
}

SAnimStoreAnim MoverTrack(bool bTurn)
{
    SAnimStoreAnim a;
    a.m_aNodeNames = {"SK_Mover"};
    // Keys every 0.1 s; the last interval is held, so the motion ends at key 10 (1 s) and the
    // animation 0.1 s later.
    a.m_fSampleRate = 10.0f;
    a.m_fLastInterval = 0.1f;
    a.m_nKeyCount = 12;
    a.m_fLength = 1.1f;
    SAnimStoreTrack track;
    track.m_nFlags = e_AnimTrackPosition | e_AnimTrackRotation;
    for (int32_t k = 0; k < 12; ++k)
    {
        const float f = float(std::min(k, 10)) / 10.0f;
        track.m_aKeys.push_back(bTurn ? MoverKey(kHalfPi * f, 0.0f) : MoverKey(0.0f, 100.0f * f));
    }
    a.m_aTracks.push_back(track);
    return a;
}

// A character standing where the test puts it, its instance turned to its facing.
class CStander : public CCharacterMessage
{
public:
    void SetPosition(const float* p, bool) override { m_vPosition = SVec3(p[0], p[1], p[2]); }
    void GetDirection(float* pOut) override { std::memcpy(pOut, &m_vFacing.x, sizeof(float) * 3); }
    void SetDirection(const float* p) override
    {
        m_vFacing = SVec3(p[0], p[1], p[2]);
        const float a[9] = {m_vFacing.z, 0.0f, -m_vFacing.x, 0.0f, 1.0f, 0.0f, m_vFacing.x, 0.0f, m_vFacing.z};
        std::memcpy(m_mOrientation, a, sizeof(a));
    }
    float GetRadius() override { return 40.0f; }
    float GetHeight() override { return 180.0f; }
    SVec3 m_vFacing{0.0f, 0.0f, 1.0f};
};

class MoverAnim : public AssetTablesTest
{
protected:
    void SetUp() override
    {
        AssetTablesTest::SetUp();
        m_fFrameBefore = GetGameFrameTime();
        m_fAnimTimeBefore = GetAnimEngineTime();
        SetGameFrameTime(kFrame);
        SetAnimEngineTime(m_fTime);
        ClearDataFolders();
        AddDataFolder(m_sFolder.c_str());
        const float c[3] = {0, 90, 0}, h[3] = {25, 90, 15};
        const std::vector<MeshSamples::SSampleBone> bones = {{"SK_Root", -1, {0, 0, 0}}, {"SK_Mover", 0, {0, 0, 0}}};
        const std::vector<MeshSamples::SSampleBone> rootOnly = {{"SK_Root", -1, {0, 0, 0}}};
        for (const char* szExtension : {".p3m", ".cmh"})
        {
            const bool bSwapped = std::strcmp(szExtension, ".p3m") == 0;
            const std::string s = szExtension;
            ASSERT_TRUE(MeshSamples::SkinnedMesh(bones, c, h, "Default", "", bSwapped).Save(Path("Mover" + s).c_str()));
            ASSERT_TRUE(MeshSamples::SkinnedMesh(rootOnly, c, h, "Default", "", bSwapped).Save(Path("Root" + s).c_str()));
        }
        std::ofstream(m_dir / "Default.mat") << "<material type=\"default\"/>\n";
        ASSERT_TRUE(WriteAnimStoreFile(Path("Mover.anim").c_str(), {MoverTrack(false), MoverTrack(true)}));
        m_pRasterizer = std::make_unique<CRasterizer>(16);
        m_pRasterizer->m_nFrameCounter = 500;
        CMorvaInstanceTable::Create().Init();
    }
    void TearDown() override
    {
        m_pMover.reset();
        CMorvaInstanceTable::Destroy();
        m_pRasterizer.reset();
        ClearDataFolders();
        SetGameFrameTime(m_fFrameBefore);
        SetAnimEngineTime(m_fAnimTimeBefore);
        AssetTablesTest::TearDown();
    }
    CMoverAnim& Mover(const char* pMesh = "/Mover.cmh")
    {
        m_pMover = std::make_unique<CMoverAnim>();
        EXPECT_TRUE(m_pMover->Init(pMesh, "/Mover.anim", CMoverAnim::kMoverBone, 2));
        return *m_pMover;
    }
    void NextFrame()
    {
        ++m_pRasterizer->m_nFrameCounter;
        m_fTime += kFrame;
        SetAnimEngineTime(m_fTime);
    }
    // n frames of root motion applied to P and D.
    void Frames(CMoverAnim& mover, int n, SVec3& P, SVec3& D)
    {
        for (int i = 0; i < n; ++i)
        {
            NextFrame();
            mover.ApplyRootMotion(P, D);
        }
    }

    float m_fFrameBefore = 0.0f;
    float m_fAnimTimeBefore = 0.0f;
    float m_fTime = 50.0f;
    std::unique_ptr<CRasterizer> m_pRasterizer;
    std::unique_ptr<CMoverAnim> m_pMover;
};

TEST_F(MoverAnim, TheWalkCarriesTheCharacterAlongItsFacingWhereverItStands)
{
    const struct
    {
        SVec3 vStart;
        SVec3 vFacing;
    } cases[] = {{SVec3(0, 0, 0), SVec3(0, 0, 1)},
                 {SVec3(300, 20, -50), SVec3(1, 0, 0)},
                 {SVec3(-40, 0, 10), SVec3(-0.6f, 0, 0.8f)}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.vStart.x);
        CStander npc;
        npc.SetPosition(&c.vStart.x, false);
        npc.SetDirection(&c.vFacing.x);
        CMoverAnim& mover = Mover();
        mover.Start(npc, e_Walk, 1.0f);
        EXPECT_EQ(mover.GetState(), 1);
        SVec3 P = c.vStart, D = c.vFacing;
        mover.ApplyRootMotion(P, D);
        EXPECT_NEAR(Length(P - c.vStart), 0.0f, 1e-3f) << "no motion in the frame of the start";
        Frames(mover, 30, P, D);
        const SVec3 vHalf = c.vStart + c.vFacing * 50.0f;
        EXPECT_NEAR(P.x, vHalf.x, 0.05f);
        EXPECT_NEAR(P.y, vHalf.y, 0.05f);
        EXPECT_NEAR(P.z, vHalf.z, 0.05f);
        EXPECT_NEAR(Dot(D, c.vFacing), 1.0f, 1e-4f) << "no turn";
        EXPECT_NEAR(mover.GetSpeed(), 100.0f, 0.5f) << "units per second";
        Frames(mover, 40, P, D);
        EXPECT_NEAR(Length(P - c.vStart), 100.0f, 0.1f) << "the whole walk, then nothing";
        EXPECT_EQ(mover.GetState(), 0) << "held on its last frame";
        const SVec3 vEnd = P;
        Frames(mover, 5, P, D);
        EXPECT_NEAR(Length(P - vEnd), 0.0f, 1e-3f);
    }
}

TEST_F(MoverAnim, TheMotionFollowsTheCharactersFacingOfTheFrame)
{
    CStander player;
    CMoverAnim& mover = Mover();
    mover.Start(player, e_Walk, 1.0f);
    SVec3 P, D(0, 0, 1);
    Frames(mover, 30, P, D);
    ASSERT_NEAR(P.z, 50.0f, 0.05f);
    // Turned to the right half way: the rest of the walk goes that way.
    D = SVec3(1, 0, 0);
    Frames(mover, 40, P, D);
    EXPECT_NEAR(P.x, 50.0f, 0.1f);
    EXPECT_NEAR(P.z, 50.0f, 0.1f);
}

TEST_F(MoverAnim, TheTurnTurnsTheFacingInPlace)
{
    const struct
    {
        SVec3 vFacing;
        SVec3 vTurned; // a quarter turn towards the right
    } cases[] = {{SVec3(0, 0, 1), SVec3(1, 0, 0)}, {SVec3(1, 0, 0), SVec3(0, 0, -1)}};
    for (const auto& c : cases)
    {
        CStander player;
        player.SetDirection(&c.vFacing.x);
        CMoverAnim& mover = Mover();
        mover.Start(player, e_Turn, 1.0f);
        SVec3 P(10, 0, 10), D = c.vFacing;
        Frames(mover, 70, P, D);
        EXPECT_NEAR(D.x, c.vTurned.x, 1e-3f);
        EXPECT_NEAR(D.y, 0.0f, 1e-3f);
        EXPECT_NEAR(D.z, c.vTurned.z, 1e-3f);
        EXPECT_NEAR(Length(P - SVec3(10, 0, 10)), 0.0f, 1e-2f) << "on the spot";
    }
}

TEST_F(MoverAnim, TheBoneIsReadOncePerFrameHoweverOftenItIsAsked)
{
    CStander npc;
    CMoverAnim& mover = Mover();
    mover.StartNpc(npc, e_Walk, 1.0f);
    EXPECT_NEAR(Length(mover.GetDelta()), 0.0f, 1e-4f) << "the start frame";
    NextFrame();
    const SVec3 vDelta = mover.GetDelta();
    EXPECT_NEAR(vDelta.z, 100.0f * kFrame, 1e-2f);
    // The engine clock moves on without a new frame: the same answers.
    SetAnimEngineTime(m_fTime + 0.5f);
    EXPECT_NEAR(Length(mover.GetDelta() - vDelta), 0.0f, 1e-5f);
    SVec3 P, D(0, 0, 1);
    mover.ApplyRootMotion(P, D);
    mover.ApplyRootMotion(P, D);
    EXPECT_NEAR(P.z, 2.0f * vDelta.z, 1e-3f) << "each application moves by the frame's motion";
    // The NPC's mover answers the forward facing; the player's its backward axis.
    EXPECT_NEAR(mover.GetDirection().z, 1.0f, 1e-4f);
    mover.Start(npc, e_Walk, 1.0f);
    EXPECT_NEAR(mover.GetDirection().z, -1.0f, 1e-4f);
    NextFrame();
    EXPECT_NEAR(mover.GetDirection().z, -1.0f, 1e-4f);
}

TEST_F(MoverAnim, AFrameOfNoTimeAnswersTheIdleSpeed)
{
    CStander npc;
    CMoverAnim& mover = Mover();
    mover.StartNpc(npc, e_Walk, 1.0f);
    NextFrame();
    SetGameFrameTime(0.0f);
    EXPECT_FLOAT_EQ(mover.GetSpeed(), CMoverAnim::kIdleSpeed);
}

TEST_F(MoverAnim, AMoverWithoutMeshOrBoneMovesNothingOrItsRoot)
{
    // No mesh at that path: nothing to move, nothing moves.
    m_pMover = std::make_unique<CMoverAnim>();
    EXPECT_FALSE(m_pMover->Init("/Missing.cmh", "/Mover.anim", CMoverAnim::kMoverBone, 2));
    CStander npc;
    m_pMover->Start(npc, e_Walk, 1.0f);
    SVec3 P(5, 0, 5), D(0, 0, 1);
    Frames(*m_pMover, 10, P, D);
    EXPECT_EQ(P, SVec3(5, 0, 5));
    EXPECT_EQ(m_pMover->GetState(), 0);
    // Within a level a mesh that does not load is logged; outside one no mesh loads and none is said missing.
    CMoverAnim missing;
    const std::string sInLevel = testsupport::CaptureLog([&] { missing.Init("/Missing.cmh", nullptr, nullptr, 1); });
    EXPECT_NE(sInLevel.find("/Missing.cmh not loaded"), std::string::npos);
    CMorvaInstanceTable::Destroy();
    CMoverAnim outside;
    const std::string sOutside =
        testsupport::CaptureLog([&] { EXPECT_FALSE(outside.Init("/Mover.cmh", nullptr, nullptr, 1)); });
    EXPECT_EQ(sOutside.find("not loaded"), std::string::npos);
    CMorvaInstanceTable::Create().Init();
    // A mesh without the mover bone moves by its first node, which the walk does not animate.
    CMoverAnim& root = Mover("/Root.cmh");
    EXPECT_EQ(root.GetBone(), 0);
    root.Start(npc, e_Walk, 1.0f);
    Frames(root, 10, P, D);
    EXPECT_NEAR(Length(P - SVec3(5, 0, 5)), 0.0f, 1e-3f);
}
} // namespace
