// Physic props: hits and blasts take their life and break them into debris, fallen debris leaves the
// simulation, and the bodies replicate a few records at a time.
#include "game/levels/objects/props/PhysicInstance.h"

#include "game/entities/hits/HitInfo.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/network/NetworkInstance.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/instances/InstanceGameVisibleInterface.h"
#include "engine/scene/world/WorldEvent.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/resources/MaterialTable.h"
#include "engine/render/effects/EffectFramework.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/scene/anim/AnimTestData.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/mesh/MeshTable.h"
#include "game/levels/instances/MorvaInstanceGame.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "game/levels/objects/PhysicsTestBodies.h"
#include "net/object/NetworkChannels.h"
#include "net/session/NetworkSessions.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
using levelstest::CMemoryBodies;

// The least a character needs to stand in the living list. Only its position matters here: its
// height decides how far debris may fall before it is dropped. It always faces along x, and
// SetDirection is ignored.
class CTestPlayer : public CCharacterMessage
{
public:
    CTestPlayer() { m_nTypeWord = 1; }
    void SetPosition(const float* p, bool) override { m_vPosition = {p[0], p[1], p[2]}; }
    void GetDirection(float* pOut) override { pOut[0] = 1, pOut[1] = 0, pOut[2] = 0; }
    void SetDirection(const float*) override {}
    float GetRadius() override { return 30.0f; }
    float GetHeight() override { return 180.0f; }
};

// Props and body sets are held by the fixture, and tests work with raw pointers to them. The
// bodies are plain memory, so a test can place them and read back velocities and flags without a
// physics engine.
class PhysicInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_nPeer = GetLocalPeerId();
        SetLocalPeerId(Network::kPeerNone);
        m_fFrameTime = GetGameFrameTime();
        // Ten updates make one second. 0.1 has no exact binary form, so tests that wait for a
        // timer run an update more than the bare sum.
        SetGameFrameTime(0.1f);
        CCharacterMessage::ResetCharacterLists();
        CCharacterMessage::SwapFrameLists();
    }
    void TearDown() override
    {
        // Props are destroyed while their body sets still exist; m_bodies is freed only with the
        // fixture.
        m_props.clear();
        CNetworkInstance::ResetIds();
        DestroyInstanceEvent();
        // A test's player is a local and already gone here, so the lists are reset and swapped
        // before another test can read an entry for it.
        CCharacterMessage::ResetCharacterLists();
        CCharacterMessage::SwapFrameLists();
        CCharacterMessage::SwapFrameLists();
        SetGameFrameTime(m_fFrameTime);
        SetLocalPeerId(m_nPeer);
    }
    // A prop at the position with an intact set of nIntact bodies and, when nDebris > 0, a debris set.
    CPhysicInstance* Make(float x, int nIntact, int nDebris)
    {
        // After this call m_bodies.back() is the debris set when there is one, and the intact set
        // otherwise; tests rely on that to reach the debris before the prop breaks. The sets are
        // held by pointer, so growing the vector does not move them.
        auto p = std::make_unique<CPhysicInstance>();
        p->Reset();
        p->m_vPosition = {x, 0.0f, 0.0f};
        m_bodies.push_back(std::make_unique<CMemoryBodies>(nIntact));
        CMemoryBodies* pIntact = m_bodies.back().get();
        CMemoryBodies* pDebris = nullptr;
        if (nDebris > 0)
        {
            m_bodies.push_back(std::make_unique<CMemoryBodies>(nDebris));
            pDebris = m_bodies.back().get();
        }
        p->AttachBodySets(pIntact, nullptr, pDebris, nullptr);
        m_props.push_back(std::move(p));
        return m_props.back().get();
    }
    // Packs the hit and delivers it as a network event, so the check on who may handle hits is run
    // too. The kind is melee unless a test needs another.
    static void Hit(CPhysicInstance* p, float fDamage, bool bBonus, uint8_t nKind = e_HitKind_Melee)
    {
        HitInfo hit;
        hit.m_fDamage = fDamage;
        hit.m_bAttackerFlag = bBonus ? 1 : 0;
        hit.m_nHitKind = nKind;
        uint8_t payload[kHitInfoPayloadBytes];
        ASSERT_EQ(hit.Pack(payload, sizeof(payload)), int32_t(kHitInfoPayloadBytes));
        p->GetVisibleInterface()->ProcessNetworkEvent(CPhysicInstance::kEventHit, payload, sizeof(payload));
    }
    // Puts a and b in arguments 1 and 2 and leaves argument 0 at its default. The handler is
    // expected to return false for every message sent this way, known or not.
    static void Message(CPhysicInstance* p, uint32_t nId, int32_t a = 0, int32_t b = 0)
    {
        SWorldEvent e;
        e.m_nId = nId;
        e.m_nArgCount = 3;
        e.m_aArgs[1] = static_cast<uint32_t>(a);
        e.m_aArgs[2] = static_cast<uint32_t>(b);
        EXPECT_FALSE(p->HandleMessage(&e));
    }
    // The centre moves only along x and fields not given here keep their defaults, so distances in
    // the tests are plain differences of x.
    static SPhysicBlast Blast(float x, float fStrength, float fDamage)
    {
        SPhysicBlast blast;
        blast.m_vCentre[0] = x;
        blast.m_fStrength = fStrength;
        blast.m_fDamage = fDamage;
        return blast;
    }

    uint8_t m_nPeer = 0;
    float m_fFrameTime = 0.0f;
    std::vector<std::unique_ptr<CMemoryBodies>> m_bodies;
    std::vector<std::unique_ptr<CPhysicInstance>> m_props;
};

TEST_F(PhysicInstanceTest, HitsTakeLifeAndBreakIntoDebris)
{
    CPhysicInstance* p = Make(0.0f, 1, 3);
    // Fetched before anything breaks: afterwards GetBodySet returns the debris, and the intact set
    // could no longer be reached through the prop.
    auto* pIntact = static_cast<CMemoryBodies*>(p->GetBodySet());
    CMemoryBodies* pDebris = m_bodies.back().get();
    // One piece sits at the origin and two are offset along different axes, so each throw can be
    // told apart: 10 along x gives 100, 20 along y gives 200, and no offset gives no speed.
    pDebris->position = {{0, 0, 0}, {10, 0, 0}, {0, 20, 0}};

    // 1 - 0.4 leaves 0.6, still standing, and moves the damage stage to 1.
    Hit(p, 0.4f, false);
    EXPECT_FALSE(p->IsBroken());
    EXPECT_FLOAT_EQ(p->GetLife(), 0.6f);
    EXPECT_EQ(p->GetDamageStage(), 1);

    // 0.5 with the bonus takes 1.5.
    Hit(p, 0.5f, true);
    ASSERT_TRUE(p->IsBroken());
    EXPECT_EQ(p->GetBodySet(), pDebris);
    EXPECT_FALSE(pIntact->GetFlag(MorvaEngine::CPhysicsMeshData::e_FlagCollides));
    EXPECT_TRUE(pDebris->GetFlag(MorvaEngine::CPhysicsMeshData::e_FlagCollides));
    EXPECT_TRUE(pDebris->GetFlag(MorvaEngine::CPhysicsMeshData::e_FlagDynamic));
    EXPECT_FLOAT_EQ(p->GetFreezeTimer(), 4.0f);
    // Each piece is thrown away from the first body's position, 10 times its offset.
    EXPECT_FLOAT_EQ(pDebris->linear[1][0], 100.0f);
    EXPECT_FLOAT_EQ(pDebris->linear[2][1], 200.0f);
    EXPECT_FLOAT_EQ(pDebris->linear[0][0], 0.0f);

    // An effect hit leaves broken debris alone; any other hit throws it again.
    pDebris->linear[1] = {0, 0, 0};
    Hit(p, 0.1f, false, e_HitKind_Effect);
    EXPECT_EQ(pDebris->linear[1][0], 0.0f);
    EXPECT_EQ(p->GetDamageStage(), 2);
    Hit(p, 0.1f, false);
    EXPECT_FLOAT_EQ(pDebris->linear[1][0], 100.0f);

    // The freeze timer stops the debris after 4 seconds of game time.
    for (int i = 0; i < 41; ++i)
        p->Update();
    // 41 updates of 0.1 s make about 4.1 s, just past the 4 s timer whatever the rounding.
    EXPECT_FALSE(pDebris->GetFlag(MorvaEngine::CPhysicsMeshData::e_FlagDynamic));

    // Hits are the host's: a client ignores them.
    CPhysicInstance* q = Make(0.0f, 1, 1);
    // Any peer id that is not the host's makes this side a client. The hit of 5 would break a prop
    // of life 1 at once if it were handled.
    SetLocalPeerId(2);
    Hit(q, 5.0f, false);
    EXPECT_FALSE(q->IsBroken());
    EXPECT_FLOAT_EQ(q->GetLife(), 1.0f);
}

TEST_F(PhysicInstanceTest, BlastsPushOrDamageBySubtype)
{
    CPhysicInstance* p = Make(100.0f, 2, 2);
    auto* pIntact = static_cast<CMemoryBodies*>(p->GetBodySet());
    // Both bodies lie at x = 100 and the blast at 0, so a push away from the centre must show as a
    // positive x velocity.
    pIntact->position = {{{100, 0, 0}}, {{100, 0, 0}}};

    // Without blast damage a plain prop is only pushed, away from the centre and upwards.
    p->OnNearbyBlast(Blast(0.0f, 2.0f, 0.3f));
    EXPECT_FLOAT_EQ(p->GetLife(), 1.0f);
    EXPECT_GT(pIntact->linear[0][0], 0.0f);
    EXPECT_GT(pIntact->linear[0][1], 0.0f);

    // With it, it only takes damage (and flashes).
    pIntact->linear[0] = {0, 0, 0};
    // This message switches the prop from being pushed to taking damage. The same blast is then
    // repeated, so the difference in outcome comes from the switch alone.
    Message(p, CPhysicInstance::e_MsgBlastDamage);
    p->OnNearbyBlast(Blast(0.0f, 2.0f, 0.3f));
    // 1 - 0.3. The next blast of 0.8 is more than the 0.7 left and breaks the prop.
    EXPECT_FLOAT_EQ(p->GetLife(), 0.7f);
    EXPECT_EQ(pIntact->linear[0][0], 0.0f);
    EXPECT_FLOAT_EQ(p->GetFlashTimer(), 0.3f);
    p->OnNearbyBlast(Blast(0.0f, 2.0f, 0.8f));
    EXPECT_TRUE(p->IsBroken());

    // The level's list: strictly inside the radius, and only props in the world.
    CPhysicInstance* a = Make(300.0f, 1, 0);
    CPhysicInstance* b = Make(299.0f, 1, 0);
    CPhysicInstance* c = Make(10.0f, 1, 0);
    for (CPhysicInstance* q : {a, b})
    {
        // A floor zone of 0 puts the prop in the world as far as the blast list is concerned; the
        // third prop is left without one.
        q->m_nFloorZone = 0;
        Message(q, CPhysicInstance::e_MsgBlastDamage);
    }
    EXPECT_TRUE(CPhysicInstance::BlastPhysicInstances(Blast(0.0f, 1.0f, 0.25f), 300.0f));
    EXPECT_FLOAT_EQ(a->GetLife(), 1.0f) << "exactly at the radius";
    EXPECT_FLOAT_EQ(b->GetLife(), 0.75f);
    EXPECT_FLOAT_EQ(c->GetLife(), 1.0f) << "not in the world";
}

TEST_F(PhysicInstanceTest, ABlastFlashesTheLitSubMeshesOfTheModelAndTheGlowFadesOut)
{
    // A model of two sub-meshes: one of a lit material, one drawn plainly.
    ASSERT_TRUE(AnimTest::InitEngine());
    ASSERT_TRUE(MorvaEngine::CreateLevelArena(1u << 20));
    ASSERT_TRUE(InitMaterialTable(4));
    // The two materials differ in their draw function, which is how the flash can tell a lit
    // sub-mesh from a plain one.
    const int nLit = MaterialCreate("lit"), nPlain = MaterialCreate("plain");
    ASSERT_GE(nLit, 0);
    ASSERT_GE(nPlain, 0);
    GetMaterial(nLit)->m_pfnDraw = &DrawChainDiffuse;
    GetMaterial(nPlain)->m_pfnDraw = &DrawChainDefault;
    ASSERT_TRUE(InitMeshTable(4, 1));
    MeshRecord* pMesh = MeshGetRecord(0);
    ASSERT_NE(pMesh, nullptr);
    // Sub-mesh 0 gets the lit material and sub-mesh 1 the plain one; the callbacks checked below
    // use the same indices.
    pMesh->m_nSubMeshCount = 2;
    pMesh->m_aSubMeshes.assign(2, SubMeshRecord());
    pMesh->m_aSubMeshes[0].m_nMaterial = nLit;
    pMesh->m_aSubMeshes[1].m_nMaterial = nPlain;
    ASSERT_TRUE(InitInstanceDrawCallbackTable(16));
    // The semantics are global to the process and another test may have registered them already,
    // so they are registered only when no base is set.
    if (GetGameSemanticBase() < 0)
        GetGameSemanticList()->RegisterAll();
    CMorvaInstanceTable::Create().Init();
    CMorvaInstanceGame model;
    model.m_nMesh = 0;
    // The id 5 is the key under which draw callbacks and semantic values are read back below. The
    // handle 0x1000005 carries the same 5 in its low bits.
    model.m_nId = 5;
    ASSERT_TRUE(CMorvaInstanceTable::GetTable()->Set(0x1000005, &model));

    CPhysicInstance* p = Make(0.0f, 1, 0);
    // Ties the prop to the model in the table, which the flash needs to find the sub-meshes.
    p->SetEngineHandle(0x1000005);
    Message(p, CPhysicInstance::e_MsgBlastDamage);
    // Damage of 0.2 leaves the prop standing with 0.8, so it is the intact model that flashes.
    SPhysicBlast blast = Blast(0.0f, 1.0f, 0.2f);
    blast.m_vFlashColour[0] = 1.0f, blast.m_vFlashColour[1] = 0.5f, blast.m_vFlashColour[2] = 0.0f;
    blast.m_fFlashIntensity = 2.0f;
    p->OnNearbyBlast(blast);
    p->Update(); // 0.1 s of the 0.3 s flash
    EXPECT_EQ(GetInstanceDrawCallback(5, 0), &DrawChainOstrelLight) << "the lit sub-mesh glows";
    EXPECT_EQ(GetInstanceDrawCallback(5, 1), nullptr) << "the plain one keeps its own draw";
    // Values come back as untyped pointers into the instance's data, so the cast has to match how
    // each one is stored: one float for 126 and 128, four for the colour in 127.
    const auto* pPercent = static_cast<const float*>(GetInstanceSemanticValue(GameSemantic(126), 5));
    const auto* pColour = static_cast<const float*>(GetInstanceSemanticValue(GameSemantic(127), 5));
    const auto* pBloom = static_cast<const float*>(GetInstanceSemanticValue(GameSemantic(128), 5));
    ASSERT_TRUE(pPercent && pColour && pBloom);
    // After one update 0.2 s of 0.3 s are left: 0.2 / 0.3 * 2 is about 1.33. The next update
    // halves it to about 0.67.
    EXPECT_NEAR(*pPercent, 0.2f / 0.3f * 2.0f, 1e-5f) << "time left over the duration, times the intensity";
    EXPECT_FLOAT_EQ(pColour[0], 1.0f);
    EXPECT_FLOAT_EQ(pColour[1], 0.5f);
    EXPECT_FLOAT_EQ(pColour[3], 2.0f) << "the intensity as the fourth value";
    EXPECT_FLOAT_EQ(*pBloom, 0.3f);
    p->Update();
    EXPECT_NEAR(*static_cast<const float*>(GetInstanceSemanticValue(GameSemantic(126), 5)), 0.1f / 0.3f * 2.0f,
                1e-5f);
    p->Update();
    p->Update(); // past the 0.3 s, whatever the rounding of the frame times
    EXPECT_EQ(p->GetFlashTimer(), 0.0f);
    EXPECT_EQ(GetInstanceDrawCallback(5, 0), nullptr) << "every sub-mesh's callback cleared";

    // The prop refers to the model by handle, so it goes before the instance table. The rest is
    // released in the reverse order of its creation, and TearDown then finds no props left.
    m_props.clear();
    CMorvaInstanceTable::Destroy();
    FreeInstanceDrawCallbackTable();
    MeshReleaseTable();
    DestroyMaterialTable();
    MorvaEngine::DestroyGlobalArenas();
    AnimTest::RestoreEngine();
}

TEST_F(PhysicInstanceTest, EngineMessagesConfigureTheProp)
{
    CPhysicInstance* p = Make(0.0f, 1, 0);
    // The integer argument sets both the life and its maximum.
    Message(p, CPhysicInstance::e_MsgLife, 3);
    EXPECT_FLOAT_EQ(p->GetLife(), 3.0f);
    EXPECT_FLOAT_EQ(p->GetMaxLife(), 3.0f);
    // With the arguments 0 and 1 the prop stops being dynamic and leaves the simulation as well.
    Message(p, CPhysicInstance::e_MsgDynamic, 0, 1);
    EXPECT_FALSE(p->IsDynamic());
    EXPECT_FALSE(p->IsSimulated());
    // A model path that cannot be resolved is ignored, and so are unknown messages.
    const std::string sLog = testsupport::CaptureLog([&] {
        // Arguments 2 and 3 lead to no path here, so the load is logged and dropped and the prop
        // keeps having no engine instance.
        Message(p, CPhysicInstance::e_MsgLoadIntact, 2, 3);
        Message(p, 9999, 1, 1);
    });
    EXPECT_NE(sLog.find("without a model path"), std::string::npos) << sLog;
    EXPECT_EQ(p->GetEngineInstance(), nullptr);
    Message(p, CPhysicInstance::e_MsgExplode);
    EXPECT_TRUE(p->IsBroken());
    // Takes effect at once, with no update in between.
    p->RestoreNow();
    EXPECT_FALSE(p->IsBroken());
}

TEST_F(PhysicInstanceTest, FallenDebrisLeavesTheSimulationAndTheBounds)
{
    CTestPlayer player;
    player.m_vPosition = {0.0f, 200.0f, 0.0f};
    // The living list is filled for a frame and read after the swap; without the swap
    // RefreshBounds would not find this player.
    player.AddToLivingList();
    CCharacterMessage::SwapFrameLists();

    CPhysicInstance* p = Make(0.0f, 1, 3);
    CMemoryBodies* pDebris = m_bodies.back().get();
    // The player stands at 200: debris below -800 has fallen out of the level.
    pDebris->position = {{0, 0, 0}, {100, 0, 0}, {0, -799, 0}};
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    // Breaking makes the debris the current body set, which is the one RefreshBounds measures.
    p->Explode(1.0f, zero, 0.0f);
    p->RefreshBounds();
    EXPECT_FALSE(p->IsBodyRemoved(2));
    // -799 is one unit above the limit, so the piece still counts. The centre is the middle of the
    // extents, (0 - 799) / 2 = -399.5, and not the mean of the three positions, which would be
    // about -266.
    EXPECT_FLOAT_EQ(p->GetBoundsCentre()[1], -399.5f);

    // One unit below the limit of 200 - 1000 = -800.
    pDebris->position[2] = {0, -801, 0};
    p->RefreshBounds();
    EXPECT_TRUE(p->IsBodyRemoved(2));
    EXPECT_FALSE(pDebris->BodyFlag(2, MorvaEngine::CPhysicsMeshData::e_FlagCollides));
    EXPECT_FALSE(pDebris->BodyFlag(2, MorvaEngine::CPhysicsMeshData::e_FlagDynamic));
    // Only the pieces at x = 0 and x = 100 are left, hence a centre of 50 and a radius of 50. Were
    // the fallen piece still counted, y would be -400.5.
    EXPECT_FLOAT_EQ(p->GetBoundsCentre()[0], 50.0f);
    EXPECT_FLOAT_EQ(p->GetBoundsCentre()[1], 0.0f);
    EXPECT_FLOAT_EQ(p->GetBoundsRadius(), 50.0f);

    // Restored, every body counts again.
    p->Restore();
    // The removal mark belongs to one breaking of the prop; if it outlived Restore, the body would
    // stay left out of the bounds.
    EXPECT_FALSE(p->IsBodyRemoved(2));
}

TEST_F(PhysicInstanceTest, BodiesReplicateInTurnsAndBadStreamsAreDropped)
{
    CPhysicInstance* writer = Make(0.0f, 7, 0);
    auto* pFrom = static_cast<CMemoryBodies*>(writer->GetBodySet());
    for (int i = 0; i < 7; ++i)
    {
        // Every x is i + 1 and so never 0, which lets a 0 on the reader's side mean that the body
        // was not sent.
        pFrom->position[size_t(i)] = {float(i + 1), 2.0f, 3.0f};
        pFrom->linear[size_t(i)] = {0.0f, float(i), 0.0f};
    }
    CPhysicInstance* reader = Make(0.0f, 7, 0);
    auto* pTo = static_cast<CMemoryBodies*>(reader->GetBodySet());

    // Room for three records (8 bytes of header room and 3 x 52) each time.
    const std::vector<std::vector<int>> turns = {{0, 1, 2}, {3, 4, 5}, {6, 0, 1}};
    for (const std::vector<int>& turn : turns)
    {
        // The reader's positions are wiped before each turn, so a value from an earlier turn
        // cannot pass for one just received.
        for (auto& v : pTo->position)
            v = {0, 0, 0};
        // 8 + 3 * 52 = 164 bytes hold three records. With seven bodies the third turn sends body 6
        // and wraps round to 0 and 1, so every body is reached however small the stream.
        Network::CNetworkStream out(8 + 3 * kPhysicBodyRecordBytes);
        ASSERT_TRUE(writer->WriteRecord(out, false));
        Network::CNetworkStream in;
        in.SetBytes(out.GetBytes());
        ASSERT_TRUE(reader->ReadRecord(in, false));
        for (int i = 0; i < 7; ++i)
        {
            const bool bSent = std::find(turn.begin(), turn.end(), i) != turn.end();
            EXPECT_EQ(pTo->position[size_t(i)][0], bSent ? float(i + 1) : 0.0f) << "body " << i;
            if (bSent)
            {
                EXPECT_EQ(pTo->linear[size_t(i)][1], float(i));
            }
        }
    }

    // The full state carries the broken flag, and a broken replica takes it.
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    // The writer is broken directly, while the reader only learns of it from the record below.
    writer->Explode(1.0f, zero, 0.0f);
    Network::CNetworkStream full;
    ASSERT_TRUE(writer->WriteRecord(full, true));
    Network::CNetworkStream in;
    in.SetBytes(full.GetBytes());
    ASSERT_TRUE(reader->ReadRecord(in, true));
    EXPECT_TRUE(reader->IsBroken());

    // Counts past the body set and short records are refused without touching the bodies.
    CPhysicInstance* small = Make(0.0f, 2, 0);
    auto* pSmall = static_cast<CMemoryBodies*>(small->GetBodySet());
    const std::string sLog = testsupport::CaptureLog([&] {
        Network::CNetworkStream forged;
        Network::WritePackedInt(forged, 0);
        // The second packed value is the number of records. Five are claimed for a set of two, and
        // the bytes for all five are supplied, so only the count can be the reason for the
        // refusal.
        Network::WritePackedInt(forged, 5);
        std::vector<uint8_t> bytes(5 * kPhysicBodyRecordBytes, 1);
        forged.Write(bytes.data(), uint32_t(bytes.size()));
        EXPECT_FALSE(small->ReadRecord(forged, false));
        Network::CNetworkStream cut;
        Network::WritePackedInt(cut, 1);
        Network::WritePackedInt(cut, 1);
        // One record is announced but only 20 of its 52 bytes follow.
        cut.Write(bytes.data(), 20);
        EXPECT_FALSE(small->ReadRecord(cut, false));
        Network::CNetworkStream empty;
        EXPECT_FALSE(small->ReadRecord(empty, true));
        // A body state that is not a number, or whose rotation has no length, is refused.
        const float fNan = std::numeric_limits<float>::quiet_NaN(), fInf = std::numeric_limits<float>::infinity();
        // A record is 13 floats: four of rotation, three of position and six more. The cases put a
        // bad value in the position, in the eighth and in the last float, then a rotation of
        // length 0, which has no direction, and one with a part that is not a number.
        const std::vector<std::vector<float>> badRecords = {
            {0, 0, 0, 1, fNan, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 1, 2, 3, fInf, 0, 0, 0, 0, 0},
            {0, 0, 0, 1, 1, 2, 3, 0, 0, 0, 0, 0, -fInf}, {0, 0, 0, 0, 1, 2, 3, 0, 0, 0, 0, 0, 0},
            {fNan, 0, 0, 1, 1, 2, 3, 0, 0, 0, 0, 0, 0}};
        for (const std::vector<float>& record : badRecords)
        {
            Network::CNetworkStream bad;
            Network::WritePackedInt(bad, 0);
            Network::WritePackedInt(bad, 1);
            bad.Write(record.data(), kPhysicBodyRecordBytes);
            EXPECT_FALSE(small->ReadRecord(bad, false));
        }
    });
    EXPECT_NE(sLog.find("dropped"), std::string::npos);
    EXPECT_NE(sLog.find("not a number or not a rotation"), std::string::npos);
    // All but the first of the bad records carry an x of 1, so a 0 here shows that nothing was
    // written before the refusal.
    EXPECT_EQ(pSmall->position[0][0], 0.0f);
    EXPECT_EQ(pSmall->position[1][0], 0.0f);
    // Refused records must not move the turn either.
    EXPECT_EQ(small->GetBodyCursor(), 0);

    // A rotation of another length than 1 is taken as its direction: (0, 0, 0, 2) turns nothing.
    pSmall->rotation[0] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    // (0, 0, 0, 2) scaled to length 1 is (0, 0, 0, 1), the identity. The matrix was zeroed just
    // before, so the identity found below can only come from this record.
    const float longer[13] = {0, 0, 0, 2, 4, 5, 6, 0, 0, 0, 0, 0, 0};
    Network::CNetworkStream scaled;
    Network::WritePackedInt(scaled, 0);
    Network::WritePackedInt(scaled, 1);
    scaled.Write(longer, kPhysicBodyRecordBytes);
    ASSERT_TRUE(small->ReadRecord(scaled, false));
    EXPECT_EQ(pSmall->position[0][0], 4.0f);
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(pSmall->rotation[0][size_t(k)], CMemoryBodies::Identity()[size_t(k)], 1e-6f) << k;
}

TEST_F(PhysicInstanceTest, NetworkStateCarriesLifeAndStage)
{
    CPhysicInstance* p = Make(0.0f, 1, 1);
    Hit(p, 0.25f, false);
    uint8_t state[8];
    // The state always fills 8 bytes: life as a float at offset 0 and the stage as a 16-bit
    // integer at offset 4.
    ASSERT_EQ(p->GetNetworkState(state), 8);
    CPhysicInstance* q = Make(0.0f, 1, 1);
    q->ApplyNetworkState(state);
    EXPECT_FLOAT_EQ(q->GetLife(), 0.75f);
    EXPECT_EQ(q->GetDamageStage(), 1);
    EXPECT_FALSE(q->IsBroken());

    // A client reports a broken prop with life 0, which breaks the receiver's copy.
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    p->Explode(1.0f, zero, 0.0f);
    // The role changes before the state is read, because what a broken prop reports is checked
    // here for a client. Breaking it with Explode does not lower its life, so the 0 has to be put
    // in when the state is built.
    SetLocalPeerId(3);
    p->GetNetworkState(state);
    q->ApplyNetworkState(state);
    EXPECT_TRUE(q->IsBroken());
}

TEST_F(PhysicInstanceTest, OnlyAWholeFiniteStateIsApplied)
{
    CPhysicInstance* p = Make(0.0f, 1, 1);
    const float fNan = std::numeric_limits<float>::quiet_NaN();
    // The length is passed on its own, so it can disagree with the data.
    struct SCase
    {
        float fLife;
        int32_t nLength;
    };
    // Too short, too long, a life that is not a number: refused, nothing changes.
    for (const SCase& c : {SCase{0.0f, 6}, SCase{0.0f, 9}, SCase{fNan, 8}})
    {
        // Nine bytes, so that the longest case still reads inside the array.
        uint8_t aState[9] = {};
        std::memcpy(aState, &c.fLife, sizeof(c.fLife));
        const std::string sLog = testsupport::CaptureLog([&] {
            // Goes through the event, which knows the length; ApplyNetworkState takes only a
            // pointer. The 6-byte case does contain life and stage, yet anything but exactly 8 is
            // refused. A life of 0 would break the prop if it were applied, so IsBroken shows that
            // it was not.
            p->GetVisibleInterface()->ProcessNetworkEvent(CPhysicInstance::kEventNetworkState, aState, c.nLength);
        });
        EXPECT_NE(sLog.find("refused"), std::string::npos) << c.nLength;
        EXPECT_FLOAT_EQ(p->GetLife(), 1.0f);
        EXPECT_FALSE(p->IsBroken());
    }
    // The owner's whole state: life and stage taken.
    uint8_t aState[8] = {};
    const float fLife = 0.5f;
    const int16_t nStage = 2;
    // Same layout as GetNetworkState writes; the last two bytes stay 0.
    std::memcpy(aState, &fLife, 4);
    std::memcpy(aState + 4, &nStage, 2);
    p->GetVisibleInterface()->ProcessNetworkEvent(CPhysicInstance::kEventNetworkState, aState, 8);
    EXPECT_FLOAT_EQ(p->GetLife(), 0.5f);
    EXPECT_EQ(p->GetDamageStage(), 2);
}

TEST_F(PhysicInstanceTest, SleepingBodiesTurnTheAsleepSwitchOnAndStopTheSends)
{
    CPhysicInstance* p = Make(0.0f, 2, 0);
    auto* pBodies = static_cast<CMemoryBodies*>(p->GetBodySet());
    // Out of view from the start, since a prop in view is sent whether its bodies sleep or not and
    // would hide the effect of the switch.
    p->SetInView(false);
    // The switch is refreshed only here, so each change of the bodies' sleep needs another call
    // before it can be seen.
    p->UpdateSkeleton(1);
    EXPECT_FALSE(p->IsAsleep());
    EXPECT_TRUE(p->WantsWrite()) << "awake bodies are sent";
    pBodies->asleep = true;
    p->UpdateSkeleton(1);
    EXPECT_TRUE(p->IsAsleep());
    EXPECT_TRUE(p->GetAsleepSwitch().IsSwitchingOn()) << "the change shows as an edge";
    EXPECT_FALSE(p->WantsWrite()) << "asleep and out of view: nothing to send";
    p->SetInView(true);
    EXPECT_TRUE(p->WantsWrite()) << "in view it is sent all the same";
    pBodies->asleep = false;
    p->UpdateSkeleton(1);
    // Waking shows as an edge of its own in the update that notices it.
    EXPECT_TRUE(p->GetAsleepSwitch().IsSwitchingOff());
    EXPECT_FALSE(p->IsAsleep());
}

TEST_F(PhysicInstanceTest, ABrokenPropsStateSaysLifeZeroSoItsCopiesBreak)
{
    // The host with peer 2 in its session: what it sends for peer 2 waits on the loopback channels.
    SetLocalPeerId(Network::kPeerHost);
    Network::CNetworkSessions::Get().SetPeerPresent(2, true);
    // The session has to count peer 2 as present and its loopback channel has to be open,
    // otherwise there would be no one to send to and nothing to collect.
    ASSERT_TRUE(Network::OpenLoopbackPeer(2));
    CPhysicInstance* p = Make(0.0f, 1, 1);
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    p->Explode(1.0f, zero, 0.0f); // broken whole: its life is kept
    // The prop is broken with its life untouched, so a 0 in the message can only come from the
    // broken flag.
    ASSERT_FLOAT_EQ(p->GetLife(), 1.0f);
    p->SendNetworkState();
    std::vector<uint8_t> state;
    for (const Network::SChannelMessage& m : Network::TakeChannelMessages(2))
        if (m.sObject == "CNetworkInstanceEvent" && m.Bytes.size() >= 8)
            state.assign(m.Bytes.end() - 8, m.Bytes.end());
    // The session is global, so peer 2 is removed before the next assertion, which would leave the
    // test early if it failed.
    Network::CloseLoopbackPeer(2);
    Network::CNetworkSessions::Get().SetPeerPresent(2, false);
    ASSERT_EQ(state.size(), 8u) << "the state went to peer 2";
    // Starts at -1 so that the 0 must have been read from the message.
    float fLife = -1.0f;
    std::memcpy(&fLife, state.data(), 4);
    EXPECT_EQ(fLife, 0.0f);
    EXPECT_TRUE(p->IsBroken()) << "and it stays broken here";
    // A standing copy takes it and breaks.
    CPhysicInstance* q = Make(0.0f, 1, 1);
    // Closes the loop: the bytes that really went out break a copy that was standing with full
    // life.
    q->ApplyNetworkState(state.data());
    EXPECT_TRUE(q->IsBroken());
}
} // namespace
